#pragma once
// "Programs.dat": the mail programs and web pages that accounts and the
// default account properties refer to by id, and the default mail program.
// Mail programs and web pages share one id space and are told apart by their
// type; names are unique within a type ignoring case, paths exactly.
// Paths and start folders longer than their field are refused, not cut.
//
// Header extras: offset 29, 32-bit signed default mail-program id (-1 none).
// Record (1559 bytes): marker, status, id, then
//   7 type (raw byte)        8 name (260)          268 path or URL (260)
//   528 parameters (256)     784 start folder (260)  1044 run mode (raw byte)
//   1045 comment (512)       1557 end marker
#include <cstdint>
#include <string>

#include "records/RecordKind.h"

namespace records {

constexpr uint8_t ProgramTypeMailProgram = 0;
constexpr uint8_t ProgramTypeWebpage = 1;

class TProgramRecord : public TRecordKind<TProgramRecord, TRandomDataFileRecord> {
public:
    static constexpr int FirstRecordId = 0;
    static constexpr int PayloadSize = 1550;

    // The fields after the id.
    void Fields(TRecordFields& io);

    // Copies everything but id and status.
    void Assign(const TProgramRecord& other);
    // Type 0, texts empty, run mode 0; id and status stay.
    void Clear();

    uint8_t Type = ProgramTypeMailProgram;
    std::string Name;
    std::string Path;  // the program's executable, or the page's URL
    std::string Parameters;
    std::string StartFolder;
    uint8_t RunMode = 0;  // 0 normal window, 1 minimized, 2 maximized
    std::string Comment;
};

class TProgramsFileHeader : public THeaderKind<TProgramsFileHeader, TManyRecordsDataFileHeader> {
public:
    static constexpr int64_t DefaultProgramIdOffset = 29;

    TProgramsFileHeader();
    void Fields(TRecordFields& io) { io(DefaultProgramId); }

    // The id field in place; the reader gives -1 when the read fails.
    static int32_t ReadDefaultProgramId(platform::TStream& stream);
    static void WriteDefaultProgramId(platform::TStream& stream, int32_t id);

    int32_t DefaultProgramId = -1;
};

class TProgramsFile : public TKindFile<TProgramsFile, TRandomDataFile, TProgramsFileHeader, TProgramRecord> {
public:
    TProgramsFile();

    bool ExistsId(uint8_t type, int32_t id);
    bool FindIdByName(uint8_t type, const std::string& name, int32_t& id);
    // False for the empty path.
    bool FindIdByPath(uint8_t type, const std::string& path, int32_t& id);
    // False (nothing written) when an entry of the record's type has its
    // name or its path, or a path is too long for its field (the user is
    // told); else the record receives its new id.
    [[nodiscard]] bool AddProgram(TProgramRecord& record);
    // False when another entry of the record's type has its name or its
    // path, or a path is too long for its field (the user is told).
    [[nodiscard]] bool UpdateProgram(TProgramRecord& record, int32_t id);
    // Clears the entry from the default account properties and from every
    // account that refers to it, then deletes it.
    [[nodiscard]] bool DeleteProgram(int32_t id);
    // The id of the entry of that type with that path, adding one when there
    // is none; -1 when it could not be added (an entry has the derived name)
    // and for the empty path.
    int32_t FindOrAddProgram(uint8_t type, const std::string& path);
    // The header's default when an active mail program has that id, else -1.
    int32_t GetDefaultProgramId();
    [[nodiscard]] bool SetDefaultProgramId(int32_t id);
    // The name when no entry of the type has it, else the name followed by
    // 1, 2, ...; "" when the candidate reaches 260 characters.
    std::string MakeUniqueName(uint8_t type, const std::string& name);

    // Keeps the default mail program over the pack.
    [[nodiscard]] bool Pack(TFileCheckResult& result) override;
};

// A stored reference to an entry of the programs file: the entry's id in the
// file, its path and name in memory. Writing stores the id of the entry of
// that type with the path, adding one when there is none (-1 for the empty
// path); reading looks up the path and name of the entry with the id (both
// empty when there is none).
void ProgramReferenceField(TRecordFields& io, uint8_t type, int32_t& id, std::string& path, std::string& name);

// The program folder, "Data/" and "Programs.dat".
std::string GetProgramsFileName();

// The name a program is listed under: the name of its folder, or the name of
// the executable when the folder is a "bin" folder, has no name or the path
// no folder; passed through CapitalizeIfAllCapitals.
std::string ProgramNameFromPath(const std::string& path);
// False for the empty text and for a text with an ASCII small letter.
bool IsAllCapitals(const std::string& text);
// An all-capitals text with its first letter and each letter after a blank
// in capitals and the others in small letters; any other text unchanged.
std::string CapitalizeIfAllCapitals(const std::string& text);

}  // namespace records
