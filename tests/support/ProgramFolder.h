#pragma once
// A program folder of the test's own while the object lives: AppInfo points
// at a fresh temporary folder holding the data folders, with the executable
// "Mailkeep" in it too (so that no plug-in but the test's own is found);
// both are put back at the end. Header only: its users link records.
#include <string>

#include "TempFolder.h"
#include "records/Global.h"
#include "records/SharedProcs.h"

namespace testsupport {

class ProgramFolder {
public:
    ProgramFolder() : savedFolder_(records::AppInfo.Folder), savedExe_(records::AppInfo.ExePath) {
        records::SetAppFolder(dir_.Path());
        records::AppInfo.ExePath = dir_ / "Mailkeep";
        records::CreateDataFolders();
    }
    ~ProgramFolder() {
        records::SetAppFolder(savedFolder_);
        records::AppInfo.ExePath = savedExe_;
    }
    ProgramFolder(const ProgramFolder&) = delete;
    ProgramFolder& operator=(const ProgramFolder&) = delete;

    // With a trailing "/".
    const std::string& Path() const { return dir_.Path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

private:
    TempFolder dir_;
    std::string savedFolder_;
    std::string savedExe_;
};

}  // namespace testsupport
