/*
 * Keeps the list of mail programs and web pages, with the default mail program in the file's
 * header. AddProgram and UpdateProgram guard the uniqueness of names and paths within a type,
 * using the lookups built on FindFirst. Other records refer to an entry through
 * ProgramReferenceField, which turns a path into an id on writing and an id back into path and
 * name on reading, so writing such a record can add an entry here. DeleteProgram clears those
 * references before the entry itself goes. The name helpers at the end derive a listed name from a
 * path.
 */
#include "records/ProgramsFile.h"

#include <climits>

#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "platform/TextCase.h"
#include "records/AccountsFile.h"
#include "records/DefaultAccountPropertiesFile.h"
#include "records/Global.h"
#include "records/SharedProcs.h"

using namespace platform;

namespace records {

namespace {

constexpr const char* kSignature = "bwkmkprograms";

}  // namespace

// ---------------------------------------------------------------------------
// TProgramRecord

void TProgramRecord::Fields(TRecordFields& io) {
    // The texts' field widths in bytes.
    constexpr int kNameWidth = 260, kPathWidth = 260, kParametersWidth = 256, kStartFolderWidth = 260;
    constexpr int kCommentWidth = 512;
    // The order and widths are the file format. They add up to PayloadSize: 1 + 260 + 260 + 256 +
    // 260 + 1 + 512 = 1550. Changing one shifts the fields behind it, and existing files would be
    // misread.
    io(Type);
    io.Text(Name, kNameWidth);
    io.Text(Path, kPathWidth);
    io.Text(Parameters, kParametersWidth);
    io.Text(StartFolder, kStartFolderWidth);
    io(RunMode);
    io.Text(Comment, kCommentWidth);
}

void TProgramRecord::Assign(const TProgramRecord& other) {
    Type = other.Type;
    Name = other.Name;
    Path = other.Path;
    Parameters = other.Parameters;
    StartFolder = other.StartFolder;
    RunMode = other.RunMode;
    Comment = other.Comment;
}

void TProgramRecord::Clear() {
    Type = ProgramTypeMailProgram;
    Name.clear();
    Path.clear();
    Parameters.clear();
    StartFolder.clear();
    RunMode = 0;
    Comment.clear();
}

// ---------------------------------------------------------------------------
// TProgramsFileHeader

TProgramsFileHeader::TProgramsFileHeader() : THeaderKind(1, 0, kSignature, 4) {}

int32_t TProgramsFileHeader::ReadDefaultProgramId(TStream& stream) {
    return ReadFieldAt<int32_t>(stream, 0, DefaultProgramIdOffset, -1);
}

void TProgramsFileHeader::WriteDefaultProgramId(TStream& stream, int32_t id) {
    WriteFieldAt(stream, 0, DefaultProgramIdOffset, id);
}

// ---------------------------------------------------------------------------
// TProgramsFile

std::string GetProgramsFileName() { return AppInfo.Folder + DataFolderName + ProgramsFileName; }

TProgramsFile::TProgramsFile() : TKindFile(GetProgramsFileName()) {
    JournalChanges();
    OpenKind();
}

namespace {

// The first active entry of one type that `match` accepts; gives its id.
template <typename Match>
bool FindFirst(TProgramsFile& file, uint8_t type, int32_t& id, Match match) {
    // The id is written on a hit alone, so callers may pass an unset variable but must test the
    // result before using it.
    TProgramRecord record;
    if (file.FindRecord(record, [&](const TProgramRecord& r) { return r.Type == type && match(r); }) < 0) return false;
    id = record.Id;
    return true;
}

}  // namespace

bool TProgramsFile::ExistsId(uint8_t type, int32_t id) {
    int32_t found;
    return FindFirst(*this, type, found, [id](const TProgramRecord& r) { return r.Id == id; });
}

bool TProgramsFile::FindIdByName(uint8_t type, const std::string& name, int32_t& id) {
    return FindFirst(*this, type, id, [&](const TProgramRecord& r) { return AnsiSameText(r.Name, name); });
}

bool TProgramsFile::FindIdByPath(uint8_t type, const std::string& path, int32_t& id) {
    // Entries without a path do not count as duplicates of each other, so AddProgram accepts
    // several of them as long as their names differ.
    if (path.empty()) return false;
    // Paths are case-sensitive: "/opt/Mail" and "/opt/mail" are two programs.
    return FindFirst(*this, type, id, [&](const TProgramRecord& r) { return r.Path == path; });
}

bool TProgramsFile::AddProgram(TProgramRecord& record) {
    int32_t id;
    if (!StoredPathFits(record.Path) || !StoredPathFits(record.StartFolder)) return false;
    if (FindIdByName(record.Type, record.Name, id) || FindIdByPath(record.Type, record.Path, id)) return false;
    return AddRecord(record);
}

bool TProgramsFile::UpdateProgram(TProgramRecord& record, int32_t id) {
    int32_t found;
    if (!StoredPathFits(record.Path) || !StoredPathFits(record.StartFolder)) return false;
    // A hit on the entry being updated is no clash: it may keep its own name or path.
    if (FindIdByName(record.Type, record.Name, found) && found != id) return false;
    if (FindIdByPath(record.Type, record.Path, found) && found != id) return false;
    return UpdateById(record, id);
}

bool TProgramsFile::DeleteProgram(int32_t id) {
    // The program stays while anything that names it could not be changed.
    {
        // References are cleared first, so a failure on the way leaves an entry that fewer records
        // name, not records that name a deleted entry. The blocks end each file object before the
        // next step.
        TDefaultAccountPropertiesFile defaults;
        if (!defaults.RemoveMailProgram(id)) return false;
    }
    {
        TAccountsFile accounts;
        if (!accounts.ClearProgramReferences(id)) return false;
    }
    return DeleteById(id);
}

int32_t TProgramsFile::FindOrAddProgram(uint8_t type, const std::string& path) {
    int32_t id;
    if (path.empty()) return -1;
    if (FindIdByPath(type, path, id)) return id;
    TProgramRecord record;
    record.Type = type;
    if (type == ProgramTypeMailProgram) {
        // Programs in one folder derive the same name: after "/opt/mail/a" is added as "mail",
        // "/opt/mail/b" is refused for its name and gives -1. A web page is listed under its whole
        // address instead.
        record.Name = ProgramNameFromPath(path);
        record.StartFolder = ExtractFilePath(path);
    } else {
        record.Name = path;
    }
    record.Path = path;
    return AddProgram(record) ? record.Id : -1;
}

int32_t TProgramsFile::GetDefaultProgramId() {
    int32_t id = TProgramsFileHeader::ReadDefaultProgramId(Stream);
    // The outcome is noted before Clear wipes it; the stream must be usable again for the search
    // in ExistsId.
    bool read = Stream.Good();
    Stream.Clear();
    if (!read || id == -1) return -1;
    // An id whose entry is gone, or belongs to a web page, counts as no default.
    return ExistsId(ProgramTypeMailProgram, id) ? id : -1;
}

bool TProgramsFile::SetDefaultProgramId(int32_t id) {
    return WriteInPlace(0, TProgramsFileHeader::DefaultProgramIdOffset, id);
}

std::string TProgramsFile::MakeUniqueName(uint8_t type, const std::string& name) {
    int32_t id;
    // A free name comes back as it is, whatever its length; the limit below concerns numbered
    // candidates.
    if (!FindIdByName(type, name, id)) return name;
    int32_t n = 1;
    std::string candidate = name + "1";
    // With "Mail" and "Mail1" taken, the second candidate "Mail2" is returned. A taken name of 259
    // characters already reaches 260 with its "1", so the loop does not search and the result is
    // empty.
    while (candidate.size() < 260 && FindIdByName(type, candidate, id) && n < INT32_MAX) {
        ++n;
        candidate = name + std::to_string(n);
    }
    if (candidate.size() >= 260 || n == INT32_MAX) return "";
    return candidate;
}

bool TProgramsFile::Pack(TFileCheckResult& result) {
    // Read before packing, while the header still holds it. With a wrong signature the header's
    // bytes cannot be taken for an id.
    int32_t kept = result.SignatureMismatch ? -1 : GetDefaultProgramId();
    bool packed = TRandomDataFile::Pack(result);
    // The default is written back if its entry survived the pack. Failing to do so makes the whole
    // call fail, even when the packing itself went well.
    if (kept != -1 && ExistsId(ProgramTypeMailProgram, kept) && !SetDefaultProgramId(kept)) {
        Stream.Clear();
        return false;
    }
    return packed;
}

void ProgramReferenceField(TRecordFields& io, uint8_t type, int32_t& id, std::string& path, std::string& name) {
    // The path decides on writing: the id in memory is replaced by the one looked up, and the name
    // is not consulted. If the entry cannot be added, -1 is stored.
    if (io.Writing() && io.Good()) {
        if (path.empty()) {
            id = -1;
        } else {
            TProgramsFile programs;
            id = programs.FindOrAddProgram(type, path);
        }
    }
    // This one call moves the id in either direction, so it must stand after the lookup for
    // writing and before the one for reading.
    io(id);
    if (io.Reading() && io.Good()) {
        path.clear();
        name.clear();
        // The type is not needed here, since mail programs and web pages share one id space.
        if (id != -1) {
            TProgramsFile programs;
            TProgramRecord entry;
            if (programs.FindById(entry, id)) {
                path = entry.Path;
                name = entry.Name;
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Program names

namespace {

std::string LastFolderName(const std::string& path) {
    std::string folder = ExtractFilePath(path);
    while (!folder.empty() && folder.back() == '/') folder.pop_back();
    return ExtractFileName(folder);
}

}  // namespace

std::string ProgramNameFromPath(const std::string& path) {
    // "/opt/MAIL/run" gives "MAIL" and in the end "Mail"; "/usr/bin/mailer" gives "bin", which is
    // dropped for "mailer". For "/bin/" the file name is empty too, so the path itself is the
    // name.
    std::string name = LastFolderName(path);
    // Programs in the system's executable folders would all be called "bin".
    if (name == "bin" || name == "sbin") name.clear();
    if (name.empty()) name = ExtractFileName(path);
    if (name.empty()) name = path;
    return CapitalizeIfAllCapitals(name);
}

bool IsAllCapitals(const std::string& text) {
    if (text.empty()) return false;
    // Digits, signs and bytes outside ASCII do not count against capitals, so "MAIL 2" and even
    // "123" pass.
    for (char c : text)
        if (c >= 'a' && c <= 'z') return false;
    return true;
}

std::string CapitalizeIfAllCapitals(const std::string& text) {
    if (!IsAllCapitals(text)) return text;
    std::string out;
    bool first = true;
    bool afterSpace = false;
    for (size_t i = 0; i < text.size();) {
        // One character: a lead byte and its continuation bytes.
        size_t j = i + 1;
        while (j < text.size() && (static_cast<unsigned char>(text[j]) & 0xC0) == 0x80) ++j;
        // Case is changed on whole UTF-8 characters, since a single byte of a longer one has no
        // case of its own.
        std::string ch = text.substr(i, j - i);
        out += (first || afterSpace) ? AnsiUpperCase(ch) : AnsiLowerCase(ch);
        first = false;
        // Just a blank starts a new word: "MY MAIL-BOX" becomes "My Mail-box".
        afterSpace = ch == " ";
        i = j;
    }
    return out;
}

}  // namespace records
