// The built program as the desktop starts and ends it.
#include <chrono>
#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <thread>

#include <gtest/gtest.h>

#include "filtering/InboxFile.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "records/AccountsFile.h"
#include "records/Global.h"
#include "records/SharedProcs.h"
#include "ProgramProcess.h"
#include "TempFolder.h"
#include "TestAccounts.h"

using records::InstanceLockFile;
using records::TAccountRecord;
using records::TAccountsFile;

using testsupport::StartProgram;
using testsupport::WaitForExit;

TEST(ProgramProcess, EndOfSessionShutsDownAndFreesTheLock) {
    testsupport::TempFolder folder;
    // Not the first start: the main window comes up at once.
    testsupport::PrepareUsedFolder(folder.Path());
    const pid_t pid = StartProgram(folder.Path());
    ASSERT_GT(pid, 0);
    // The window is up and waits for the user.
    ASSERT_TRUE(testsupport::WaitUntilSettled(pid, std::chrono::seconds(120)));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(120)), 0);
    platform::TInstanceLock lock;
    EXPECT_TRUE(lock.Acquire(InstanceLockFile(folder.Path())));
    // The shut-down saved the layout.
    EXPECT_NE(testsupport::ReadWholeFile(folder.Path() + "Data/Mailkeep.ini").find("MainFormWindowState"),
              std::string::npos);
}

TEST(ProgramProcess, EndOfSessionDuringTheFirstUseWizardEndsTheStart) {
    testsupport::TempFolder folder;
    const pid_t pid = StartProgram(folder.Path());
    ASSERT_GT(pid, 0);
    // The accounts file appears just before the wizard opens.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!platform::FileExists(folder.Path() + "Data/Accounts.dat") && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_TRUE(platform::FileExists(folder.Path() + "Data/Accounts.dat"));
    // The wizard waits for the user.
    ASSERT_TRUE(testsupport::WaitUntilSettled(pid, std::chrono::seconds(120)));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(120)), 0);
    platform::TInstanceLock lock;
    EXPECT_TRUE(lock.Acquire(InstanceLockFile(folder.Path())));
}

// A crash left the account's inbox in use with a long run of damage behind
// its records, every other byte of which looks like the start of a record:
// the first open's repair scan keeps the main thread for long. The end of
// the session ends the start within seconds, the inbox as it was and no
// copy of it left.
TEST(ProgramProcess, EndOfSessionDuringAnInboxRepairScanEndsTheStart) {
    testsupport::TempFolder folder;
    std::string path;
    testsupport::PrepareUsedFolder(folder.Path(), [&path] {
        filtering::TInboxFile inbox(testsupport::MakeAccount("ann"));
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
    // The scan has begun once the handler of the session end is in place
    // and the program has worked for a while.
    ASSERT_TRUE(testsupport::WaitUntil(
        [pid] { return testsupport::CatchesSignal(pid, SIGTERM) && testsupport::ProcessorTime(pid) > 200; },
        std::chrono::seconds(120)));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid, std::chrono::seconds(120)), 0);
    EXPECT_TRUE(testsupport::ReadWholeFile(path) == bytes) << "the inbox is left as it was";
    for (const auto& name : platform::ListFiles(folder.Path() + "Data/Mail"))
        EXPECT_EQ(name.find(".damaged-"), std::string::npos) << name;
    platform::TInstanceLock lock;
    EXPECT_TRUE(lock.Acquire(InstanceLockFile(folder.Path())));
}

namespace {
// Starts the program on a folder with one account, waits until its window
// is up (the settings file is written), lets `fail` break a step of the
// shut-down, ends the session and answers the exit code: the end runs every
// step, and one that could not save what it had to is a failed run (2).
int EndOfSessionWith(const std::function<void(const std::string& folder, pid_t pid)>& fail) {
    testsupport::TempFolder folder;
    testsupport::PrepareUsedFolder(folder.Path(), [] { testsupport::MakeAccount("ann"); });
    // A file that may not grow fails its write (EFBIG) instead of ending the
    // program; the ignored signal is handed on to it.
    auto* const oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const pid_t pid = StartProgram(folder.Path());
    std::signal(SIGXFSZ, oldHandler);
    if (pid <= 0) return -2;
    if (!testsupport::WaitUntilSettled(pid, std::chrono::seconds(120))) return -3;
    fail(folder.Path(), pid);
    kill(pid, SIGTERM);
    return WaitForExit(pid, std::chrono::seconds(120));
}
}  // namespace

TEST(ProgramProcess, EndOfSessionEndsThroughEveryFailingShutDownStep) {
    // A UIDL store that cannot be opened at the exit maintenance.
    EXPECT_EQ(EndOfSessionWith([](const std::string& folder, pid_t) {
                  ASSERT_TRUE(platform::CreateDir(folder + "Data/Mail/Uidl1.dat"));
              }),
              2);
    // A full disk: the layout, the counters and the packs cannot be written.
    EXPECT_EQ(EndOfSessionWith([](const std::string&, pid_t pid) {
                  struct rlimit none {0, RLIM_INFINITY};
                  ASSERT_EQ(prlimit(pid, RLIMIT_FSIZE, &none, nullptr), 0);
              }),
              2);
    // The settings file with a folder in its place: the layout cannot be
    // saved (on a busy machine the start may still be reading its settings
    // then, and ends as a failed start).
    EXPECT_EQ(EndOfSessionWith([](const std::string& folder, pid_t) {
                  platform::DeleteFile(folder + "Data/Mailkeep.ini");
                  ASSERT_TRUE(platform::CreateDir(folder + "Data/Mailkeep.ini"));
              }),
              2);
}
