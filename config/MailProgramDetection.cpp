/*
 * Looks for mail programs and, on request, stores them and picks a default. DetectMailPrograms
 * compares what the desktop and the candidate list name with the open programs file and only
 * collects entries; AutoDetectMailPrograms then adds them and may change the default. Paths are
 * compared in the form InstalledProgramPath gives them, so a path has to pass through it before it
 * is looked up. The sources come from one replaceable value shared by all calls.
 */
#include "config/MailProgramDetection.h"

#include "config/ProgramEntries.h"
#include "platform/FileSystem.h"
#include "records/CommonProcs.h"
#include "records/DefaultAccountPropertiesFile.h"
#include "records/SharedProcs.h"

using records::GetFullPathUpper;
using records::MaxStoredPathLength;
using records::ProgramNameFromPath;
using records::ProgramTypeMailProgram;
using records::ReportUnableToWrite;
using records::TDefaultAccountPropertiesFile;
using records::TDefaultAccountPropertiesRecord;
using records::TProgramRecord;
using records::TProgramsFile;

namespace config {

namespace {

// An empty optional means that the system's sources are used. As a static inside the function it
// is built on first use, so it does not depend on the order in which other statics are
// initialized.
std::optional<TMailProgramSources>& InjectedSources() {
    static std::optional<TMailProgramSources> sources;
    return sources;
}

// The program's path as entries store it; "" when no program file is there
// or its path does not fit an entry.
std::string InstalledProgramPath(const std::string& path) {
    // A path that is empty, has no file or is too long to store gives "", which the callers treat
    // as not installed. The length is measured on the full path, since that is what gets stored.
    if (path.empty() || !platform::FileExists(path)) return "";
    std::string full = GetFullPathUpper(path);
    return full.size() <= MaxStoredPathLength ? full : "";
}

TProgramRecord NewMailProgramEntry(const std::string& name, const std::string& path) {
    // Sets only the type, name, path and start folder; the other fields keep the values a new
    // record has.
    TProgramRecord record;
    record.Type = ProgramTypeMailProgram;
    record.Name = name;
    record.Path = path;
    record.StartFolder = StartFolderOf(path);
    return record;
}

}  // namespace

TMailProgramSources SystemMailProgramSources() {
    TMailProgramSources sources;
    sources.Desktop = platform::TXdgFolders::FromEnvironment();
    sources.Candidates = {{"Thunderbird", "/usr/bin/thunderbird"}, {"Evolution", "/usr/bin/evolution"}};
    return sources;
}

void SetMailProgramSources(std::optional<TMailProgramSources> sources) { InjectedSources() = std::move(sources); }

int DetectMailPrograms(TProgramsFile& programs, std::vector<TProgramRecord>& detected, std::string& defaultPath) {
    detected.clear();
    defaultPath.clear();
    const TMailProgramSources sources = InjectedSources() ? *InjectedSources() : SystemMailProgramSources();
    int32_t id;
    // Looks in the file and then in the entries collected so far, so two candidates with the same
    // path give one entry. The id is needed only as an output argument of FindIdByPath and is not
    // used afterwards.
    auto listed = [&](const std::string& path) {
        if (programs.FindIdByPath(ProgramTypeMailProgram, path, id)) return true;
        for (const TProgramRecord& entry : detected)
            if (entry.Path == path) return true;
        return false;
    };

    // The default comes first and is named after its file. If it is the program at
    // /usr/bin/thunderbird, the candidate with that path is skipped below, so there is one entry
    // and not two.
    defaultPath = InstalledProgramPath(platform::DefaultMailtoProgram(sources.Desktop));
    if (!defaultPath.empty() && !listed(defaultPath))
        detected.push_back(NewMailProgramEntry(ProgramNameFromPath(defaultPath), defaultPath));
    for (const TMailProgramCandidate& candidate : sources.Candidates) {
        const std::string path = InstalledProgramPath(candidate.Path);
        if (path.empty() || path == defaultPath || listed(path)) continue;
        detected.push_back(NewMailProgramEntry(candidate.Name, path));
    }
    return static_cast<int>(detected.size());
}

int DetectMailProgramsInto(std::vector<TProgramRecord>& detected, std::string& defaultPath) {
    TProgramsFile programs;
    return DetectMailPrograms(programs, detected, defaultPath);
}

// With add false nothing is stored, but the default can still move to an entry the file already
// has.
int AutoDetectMailPrograms(bool& defaultChanged, bool add, bool setDefault) {
    defaultChanged = false;
    TProgramsFile programs;
    std::vector<TProgramRecord> detected;
    std::string defaultPath;
    DetectMailPrograms(programs, detected, defaultPath);

    int added = 0;
    int32_t newDefaultId = -1;
    // Taken by reference, since the unique name is written into the entry and its Id is read after
    // AddProgram.
    for (TProgramRecord& entry : detected) {
        if (!add) break;
        // The name is made just before adding, so it also differs from those of the entries stored
        // earlier in this loop.
        entry.Name = programs.MakeUniqueName(ProgramTypeMailProgram, entry.Name);
        if (entry.Name.empty() || !programs.AddProgram(entry)) continue;
        ++added;
        if (entry.Path == defaultPath) newDefaultId = entry.Id;
    }

    // Only an entry that holds the desktop's default program becomes the
    // default: finding none leaves the user's choice alone.
    if (setDefault && newDefaultId == -1 && !defaultPath.empty())
        programs.FindIdByPath(ProgramTypeMailProgram, defaultPath, newDefaultId);
    // Nothing is written when the entry already is the default, so defaultChanged stays false and
    // the account properties are left alone.
    if (setDefault && newDefaultId != -1 && programs.GetDefaultProgramId() != newDefaultId &&
        programs.SetDefaultProgramId(newDefaultId)) {
        defaultChanged = true;
        TDefaultAccountPropertiesFile file;
        TDefaultAccountPropertiesRecord record;
        // The whole record is read first, so that writing it back changes only the mail program
        // path.
        file.ReadRecord(record);
        record.General.MailProgramPath = defaultPath;
        if (!file.WriteRecord(record)) ReportUnableToWrite(file);
    }
    return added;
}

}  // namespace config
