// The built program as the desktop starts and ends it.
#include <chrono>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include <gtest/gtest.h>

#include "filtering/InboxFile.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "records/AccountsFile.h"
#include "records/Global.h"
#include "records/SharedProcs.h"
#include "TempFolder.h"

using records::AppInfo;
using records::CreateDataFolders;
using records::InstanceMutexName;
using records::SetAppFolder;
using records::TAccountRecord;
using records::TAccountsFile;

extern char** environ;

namespace {
std::string ProgramPath() {
    const char* dir = std::getenv("MAILKEEP_PROGRAM_DIR");
    return std::string(dir ? dir : ".") + "/Mailkeep";
}

pid_t StartProgram(const std::string& folder) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("MAILKEEP_PROGRAM_FOLDER=" + folder);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    std::vector<char*> envp;
    for (auto& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::string program = ProgramPath();
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
    return pid;
}

// The exit status, or -1 when it did not end in time.
int WaitForExit(pid_t pid, std::chrono::seconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return -1;
}

// Waits until the started program wrote its settings file (after it took
// the instance lock and watches the end of the session); false when that
// did not come within a minute.
bool WaitForSettingsFile(const std::string& folder) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!platform::FileExists(folder + "Data/Mailkeep.ini") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return platform::FileExists(folder + "Data/Mailkeep.ini");
}

// Makes the program's files in the folder with one active account whose
// server nobody answers; `more` adds to them. The account's id.
int32_t MakeFolderWithOneAccount(const std::string& folder, const std::function<void(int32_t id)>& more = {}) {
    const std::string savedFolder = AppInfo.Folder;
    SetAppFolder(folder);
    CreateDataFolders();
    TAccountRecord record;
    {
        TAccountsFile accounts;
        record.SetNewAccountDefaults();
        record.AccountName = "ann";
        record.IncomingHost = "127.0.0.1";
        record.IncomingPort = 1;
        record.Active = true;
        EXPECT_TRUE(accounts.AddAccount(record));
    }
    if (more) more(record.Id);
    SetAppFolder(savedFolder);
    return record.Id;
}
}  // namespace

TEST(ProgramProcess, EndOfSessionShutsDownAndFreesTheLock) {
    testsupport::TempFolder folder;
    // Not the first start: the main window comes up at once.
    const std::string savedFolder = AppInfo.Folder;
    SetAppFolder(folder.Path());
    CreateDataFolders();
    { TAccountsFile accounts; }
    SetAppFolder(savedFolder);
    const pid_t pid = StartProgram(folder.Path());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForSettingsFile(folder.Path()));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(90)), 0);
    platform::TInstanceLock lock;
    EXPECT_TRUE(lock.Acquire(InstanceMutexName(folder.Path())));
    // The shut-down saved the layout.
    EXPECT_NE(testsupport::ReadWholeFile(folder.Path() + "Data/Mailkeep.ini").find("MainFormWindowState"),
              std::string::npos);
}

TEST(ProgramProcess, EndOfSessionDuringTheFirstUseWizardEndsTheStart) {
    testsupport::TempFolder folder;
    const pid_t pid = StartProgram(folder.Path());
    ASSERT_GT(pid, 0);
    // The accounts file appears just before the wizard opens.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!platform::FileExists(folder.Path() + "Data/Accounts.dat") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(platform::FileExists(folder.Path() + "Data/Accounts.dat"));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(90)), 0);
    platform::TInstanceLock lock;
    EXPECT_TRUE(lock.Acquire(InstanceMutexName(folder.Path())));
}

// A crash left the account's inbox in use with a long run of damage behind
// its records, every other byte of which looks like the start of a record:
// the first open's repair scan keeps the main thread for long. The end of
// the session ends the start within seconds, the inbox as it was and no
// copy of it left.
TEST(ProgramProcess, EndOfSessionDuringAnInboxRepairScanEndsTheStart) {
    testsupport::TempFolder folder;
    std::string path;
    MakeFolderWithOneAccount(folder.Path(), [&path](int32_t id) {
        filtering::TInboxFile inbox(id);
        path = inbox.FileName;
        for (const char* uidl : {"a", "b"}) {
            filtering::TMessageRecord r;
            r.SetUidl(uidl);
            r.SetHeaderText(std::string("Subject: ") + uidl);
            EXPECT_TRUE(inbox.Append(r));
        }
    });
    std::string bytes = testsupport::ReadWholeFile(path);
    bytes[20] = 0;
    for (int i = 0; i < 16 * 1024 * 1024; ++i) bytes += "yc";
    testsupport::WriteWholeFile(path, bytes);

    const pid_t pid = StartProgram(folder.Path());
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(WaitForSettingsFile(folder.Path()));
    std::this_thread::sleep_for(std::chrono::seconds(2));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(30)), 0);
    EXPECT_TRUE(testsupport::ReadWholeFile(path) == bytes) << "the inbox is left as it was";
    for (const auto& name : platform::ListFiles(folder.Path() + "Data/Mail"))
        EXPECT_EQ(name.find(".damaged-"), std::string::npos) << name;
    platform::TInstanceLock lock;
    EXPECT_TRUE(lock.Acquire(InstanceMutexName(folder.Path())));
}

namespace {
// Starts the program on a folder with one account, waits until its window
// is up (the settings file is written), lets `fail` break a step of the
// shut-down, ends the session and answers the exit code.
int EndOfSessionWith(const std::function<void(const std::string& folder, pid_t pid)>& fail) {
    testsupport::TempFolder folder;
    MakeFolderWithOneAccount(folder.Path());
    // A file that may not grow fails its write (EFBIG) instead of ending the
    // program; the ignored signal is handed on to it.
    auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const pid_t pid = StartProgram(folder.Path());
    std::signal(SIGXFSZ, oldHandler);
    if (pid <= 0) return -2;
    WaitForSettingsFile(folder.Path());
    std::this_thread::sleep_for(std::chrono::seconds(1));
    fail(folder.Path(), pid);
    kill(pid, SIGTERM);
    return WaitForExit(pid, std::chrono::seconds(90));
}
}  // namespace

TEST(ProgramProcess, EndOfSessionEndsThroughEveryFailingShutDownStep) {
    // A UIDL store that cannot be opened at the exit maintenance.
    EXPECT_EQ(EndOfSessionWith([](const std::string& folder, pid_t) {
                  ASSERT_TRUE(platform::CreateDir(folder + "Data/Mail/Uidl1.dat"));
              }),
              0);
    // A full disk: the layout, the counters and the packs cannot be written.
    EXPECT_EQ(EndOfSessionWith([](const std::string&, pid_t pid) {
                  struct rlimit none {0, RLIM_INFINITY};
                  ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &none, nullptr), 0);
              }),
              0);
    // The settings file with a folder in its place: the layout cannot be
    // saved. On a busy machine the start may still be reading its settings
    // then, and ends as a failed start (2); either way the process ends.
    const int code = EndOfSessionWith([](const std::string& folder, pid_t) {
        platform::DeleteFile(folder + "Data/Mailkeep.ini");
        ASSERT_TRUE(platform::CreateDir(folder + "Data/Mailkeep.ini"));
    });
    EXPECT_TRUE(code == 0 || code == 2) << code;
}
