// The built program on a disk that fails under it: the kernel switches the
// data folder's file system read-only during a check, as it does on a disk
// error.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "DovecotPop3.h"
#include "GatedPop3.h"
#include "ProgramProcess.h"
#include "SmallFileSystem.h"
#include "TempFolder.h"
#include "TestAccounts.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/FiltersFile.h"
#include "filtering/InboxFile.h"
#include "records/AccountsFile.h"
#include "records/Settings.h"

using records::TAccountRecord;
using records::TSettings;

using namespace std::chrono_literals;
using namespace testsupport;
namespace fs = std::filesystem;

// A third of the way through a 300-message check that kills every third
// message, the data folder's file system turns read-only. The check's kills
// were written but are not on the disk, and cannot get there: the server
// keeps every message. The program tells the cause in one box, naming the
// folder and the system's reason (the trouble-shooting log, which is on,
// no box about itself), and its exit code says that it failed.
TEST(RealFailingDisk, ADiskSwitchedReadOnlyEndsTheProgramOnceWithAFailedExit) {
    SmallFileSystem disk(SmallFileSystem::TKind::Ext4, 64 * 1024 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    constexpr int kMessages = 300;
    DovecotPop3 server(std::vector<DovecotPop3::User>{{"hal", "secret"}});
    for (int n = 1; n <= kMessages; ++n)
        server.AddMessage("hal", "From: a" + std::to_string(n) + "@example.org\r\nSubject: " +
                                     (n % 3 == 0 ? "spam " : "mail ") + std::to_string(n) + "\r\n\r\n" +
                                     std::string(2000, 'x') + "\r\n");
    TempFolder top;
    const std::string folder = disk.Path() + "Mailkeep";
    std::string inbox;
    // Held a third of the way through while the disk fails.
    GatedPop3 gate(server.Port(), 100);
    PrepareUsedFolder(folder + "/", [&] {
        const int32_t id = MakeAccount("hal", [&](TAccountRecord& record) {
            record.IncomingPort = gate.Port();
            record.IncomingPassword = "secret";
        });
        inbox = filtering::TInboxFile::InboxFileName(id);
        AddKillSpamFilter();
        TSettings settings;
        settings.SetCheckAllOnStartup(true);
        settings.SetTimeCheck(false);
        settings.SetTroubleShootingLogToFile(true);
    });
    const std::string errors = top / "stderr.txt";
    const pid_t program = StartProgram(folder + "/", {}, errors);
    ASSERT_GT(program, 0);
    ASSERT_TRUE(gate.WaitUntilHeld(120s));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(inbox) && fs::file_size(inbox) > 30000; }, 120s));
    ASSERT_TRUE(disk.SwitchReadOnly());
    gate.Release();
    // The program met the failure and waits in its box.
    ASSERT_TRUE(WaitUntilSettled(program, 120s));
    ASSERT_TRUE(server.WaitForLog("Disconnected", 60000)) << "the check ended";
    kill(program, SIGTERM);
    EXPECT_EQ(WaitForExit(program, 90s), 2) << "the fatal end is a failed run";
    const std::string told = ReadWholeFile(errors);
    EXPECT_EQ(Count(told, "[error box]"), 1u) << told;
    const size_t box = told.find("[error box]");
    ASSERT_NE(box, std::string::npos) << told;
    const std::string line = told.substr(box, told.find('\n', box) - box);
    EXPECT_NE(line.find("Read-only file system"), std::string::npos) << line;
    EXPECT_NE(line.find(folder), std::string::npos) << line;
    EXPECT_EQ(line.find("TroubleShooting.log"), std::string::npos) << line;
    EXPECT_EQ(server.Messages("hal").size(), static_cast<size_t>(kMessages)) << "no kill committed";
}
