#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "FilesFixture.h"
#include "platform/FileSystem.h"
#include "platform/HeldFolder.h"
#include "platform/IniFile.h"
#include "records/AccountsFile.h"
#include "records/Settings.h"

namespace fs = std::filesystem;
using testsupport::ReadWholeFile;

namespace {

// The data folder locked and held as the start-up does, let go at the end.
class HeldDataFolderTest : public ProgramFolderTest {
protected:
    void SetUp() override {
        records::HoldProgramFolder();
        ASSERT_TRUE(records::InstanceMutexHandle().Acquire(records::InstanceLockFile(Folder())));
        records::HoldDataFolder();
    }
    void TearDown() override { records::ReleaseInstanceMutex(); }
};

// Every file below the folder with its bytes.
std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        files[fs::relative(entry.path(), folder).string()] = entry.is_regular_file() ? ReadWholeFile(entry.path()) : "dir";
    return files;
}

// The names of the entries that differ between the two, or that only one
// has; empty when none.
std::string Changed(const std::map<std::string, std::string>& before, const std::map<std::string, std::string>& after) {
    std::string changed;
    for (const auto& [name, bytes] : after) {
        const auto was = before.find(name);
        if (was == before.end()) changed += " +" + name;
        else if (was->second != bytes) changed += " ~" + name;
    }
    for (const auto& [name, bytes] : before)
        if (!after.count(name)) changed += " -" + name;
    return changed;
}

}  // namespace

// The data folder moved aside and a copy put at its name (a sync tool
// restoring it): the settings and the accounts are written into the folder
// the program locked, and the copy is left as it was.
TEST_F(HeldDataFolderTest, SettingsAndAccountsGoToTheFolderLockedNotToACopyAtItsName) {
    { records::TSettings created; }
    const std::string name = Folder() + "Data";
    const std::string moved = Folder() + "Data.moved";
    fs::rename(name, moved);
    fs::copy(moved, name, fs::copy_options::recursive);
    const auto copy = Files(name);

    {
        records::TSettings settings;
        settings.SetSuspend(true);
        records::TAccountsFile accounts;
        records::TAccountRecord account;
        account.SetNewAccountDefaults();
        account.AccountName = "Home";
        account.IncomingHost = "pop.example";
        account.IncomingUserName = "me";
        ASSERT_TRUE(accounts.AddAccount(account));
    }

    EXPECT_EQ(Changed(copy, Files(name)), "");
    EXPECT_EQ(platform::TIniFile(moved + "/Mailkeep.ini").ReadString("Checking", "Suspend", ""), "1");
    EXPECT_NE(ReadWholeFile(moved + "/Accounts.dat").find("pop.example"), std::string::npos);
}

// A first start whose program folder is not there yet: it is made, and held
// from the start like any other.
TEST(HeldProgramFolder, AMissingProgramFolderIsMadeAndHeld) {
    testsupport::TempFolder root;
    const std::string saved = records::AppInfo.Folder;
    const std::string program = root / "share/Mailkeep";
    records::SetAppFolder(program + "/");
    records::HoldProgramFolder();
    EXPECT_TRUE(fs::is_directory(program));
    fs::rename(root / "share", root / "moved");
    EXPECT_TRUE(platform::WriteFileReplacing(program + "/TroubleShooting.log", "log"));
    EXPECT_EQ(ReadWholeFile(root / "moved/Mailkeep/TroubleShooting.log"), "log");
    records::ReleaseInstanceMutex();
    records::SetAppFolder(saved);
}
