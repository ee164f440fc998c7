#pragma once
// A program folder of its own for a test: AppInfo points at a temporary
// folder holding "Data/" and "Data/Complaints/", with the executable named
// "Mailkeep"; everything is put back at the end.
#include <string>

#include "TempFolder.h"
#include "platform/FileSystem.h"
#include "records/Global.h"

class TProgramFolderGuard {
public:
    TProgramFolderGuard() : savedFolder_(AppInfo.Folder), savedExe_(AppInfo.ExePath) {
        SetAppFolder(dir_.Path());
        AppInfo.ExePath = dir_ / "Mailkeep";
        platform::ForceDirectories(dir_ / "Data/Complaints");
    }
    ~TProgramFolderGuard() {
        AppInfo.Folder = savedFolder_;
        AppInfo.ExePath = savedExe_;
    }
    TProgramFolderGuard(const TProgramFolderGuard&) = delete;
    TProgramFolderGuard& operator=(const TProgramFolderGuard&) = delete;

    const std::string& Path() const { return dir_.Path(); }
    std::string operator/(const std::string& name) const { return dir_ / name; }

private:
    testsupport::TempFolder dir_;
    std::string savedFolder_;
    std::string savedExe_;
};
