/*
 * Reads and extends the programs file on behalf of other dialogs. Listing and adding each open
 * their own TProgramsFile, so no file object is shared between calls. AddNewProgramEntries runs
 * AddNewProgramEntry for one pair after another and turns its three-way result into a flag, a
 * message box and a go-ahead for the caller.
 */
#include "config/ProgramEntries.h"

#include "config/ConfigTexts.h"
#include "platform/Hooks.h"
#include "platform/ProgramFolder.h"
#include "records/Global.h"
#include "records/ProgramsFile.h"

using records::AppInfo;
using records::ProgramNameFromPath;
using records::ProgramTypeMailProgram;
using records::ProgramsFileName;
using records::TProgramRecord;
using records::TProgramsFile;

namespace config {

std::string StartFolderOf(const std::string& path) {
    std::string folder = platform::ExtractFilePath(path);
    // "/usr/bin/app" gives "/usr/bin/", cut to "/usr/bin"; "/app" gives "/", which the size test
    // keeps.
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

std::string ProgramsWriteFailedText() { return platform::FmtLoadStr(sTheEntryCouldNotBeWritten, {ProgramsFileName}); }

std::vector<std::string> ListProgramPaths(uint8_t type) {
    std::vector<std::string> paths;
    TProgramsFile file;
    TProgramRecord record;
    for (file.First(); !file.Eof(); file.Next()) {
        file.Read(record);
        if (record.Type == type) paths.push_back(record.Path);
    }
    file.EndScan();
    return paths;
}

TNewProgramEntry AddNewProgramEntry(uint8_t type, const std::string& path) {
    if (path.empty()) return TNewProgramEntry::None;
    TProgramsFile file;
    int32_t id = -1;
    if (file.FindIdByPath(type, path, id)) return TNewProgramEntry::None;
    TProgramRecord record;
    record.Type = type;
    record.Path = path;
    if (type == ProgramTypeMailProgram) {
        record.Name = ProgramNameFromPath(path);
        record.StartFolder = platform::ExtractFilePath(path);
    } else {
        record.Name = path;
    }
    record.Name = file.MakeUniqueName(type, record.Name);
    // An empty name at this point counts as a failure too, and nothing is added.
    if (record.Name.empty() || !file.AddProgram(record)) {
        file.Stream.Clear();
        return TNewProgramEntry::Failed;
    }
    return TNewProgramEntry::Added;
}

// Entries added before a failure stay in the file, so `changed` can be true although the result is
// false. It is never reset here: the caller must initialise it.
bool AddNewProgramEntries(const std::vector<std::pair<uint8_t, std::string>>& entries, bool& changed) {
    for (const auto& [type, path] : entries) {
        switch (AddNewProgramEntry(type, path)) {
        case TNewProgramEntry::None: break;
        case TNewProgramEntry::Added: changed = true; break;
        case TNewProgramEntry::Failed:
            platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName,
                                            ProgramsWriteFailedText());
            return false;
        }
    }
    return true;
}

}  // namespace config
