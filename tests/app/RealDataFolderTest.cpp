// The built program, its data folder moved from under it while it runs: a
// sync or backup tool puts an empty folder or a copy in its place, and a
// second start on the same path runs on that one.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <string>

#include <gtest/gtest.h>

#include "DovecotPop3.h"
#include "ProgramProcess.h"
#include "TempFolder.h"
#include "FolderSnapshot.h"
#include "TestAccounts.h"
#include "records/AccountsFile.h"
#include "records/Settings.h"

using records::TAccountRecord;
using records::TSettings;

using namespace std::chrono_literals;
using namespace testsupport;
namespace fs = std::filesystem;

namespace {
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
}  // namespace

// Two programs, each with an account checked every minute, have their
// folders swapped a few seconds after their start, and a second program
// starts on the folder put in place: an empty one (it waits in its
// first-use wizard) and a copy (it checks the account at once). At the
// first programs' next timed check, neither checks its account again; each
// ends, failed, at the session's end, having written nothing over what the
// second program put there, while the second program runs on.
TEST(RealDataFolder, AFolderSwappedUnderTheProgramStopsItsTimedChecks) {
    DovecotPop3 server({{"ann", "secret"}, {"bob", "secret"}});
    server.AddMessage("ann", "Subject: one\r\n\r\nHello.\r\n");
    server.AddMessage("bob", "Subject: one\r\n\r\nHello.\r\n");
    struct TRun {
        const char* user = "";
        bool copy = false;
        TempFolder top;
        std::string folder, aside;
        pid_t first = -1, second = -1;
        std::map<std::string, std::string> placed, moved;
    } runs[2];
    runs[0].user = "ann";
    runs[1].user = "bob";
    runs[1].copy = true;
    for (TRun& run : runs) {
        run.folder = run.top / "Mailkeep";
        run.aside = run.top / "Mailkeep.aside";
        PrepareUsedFolder(run.folder + "/", [&] {
            MakeAccount(run.user, [&](TAccountRecord& record) {
                record.IncomingPort = server.Port();
                record.IncomingPassword = "secret";
                record.CheckOnStartup = 0;
            });
            TSettings settings;
            settings.SetCheckAllOnStartup(false);
            settings.SetTimeCheck(true);
            settings.SetIntervalMinutes(1);
        });
        run.first = StartProgram(run.folder + "/");
        ASSERT_GT(run.first, 0);
    }
    const auto started = std::chrono::steady_clock::now();
    // Swapped as soon as the first programs wait for the user, well before
    // their timers' first tick a minute after their start.
    for (TRun& run : runs) {
        ASSERT_TRUE(WaitUntilSettled(run.first, 50s));
        fs::rename(run.folder, run.aside);
    }
    for (TRun& run : runs) {
        SCOPED_TRACE(run.user);
        if (run.copy) {
            fs::copy(run.aside, run.folder, fs::copy_options::recursive);
            // The second program checks at its start, once.
            PrepareUsedFolder(run.folder + "/", [] {
                TSettings settings;
                settings.SetCheckAllOnStartup(true);
                settings.SetTimeCheck(false);
            });
        } else {
            // The second program makes its folders and waits in its
            // first-use wizard.
            fs::create_directory(run.folder);
        }
        run.second = StartProgram(run.folder + "/");
        ASSERT_GT(run.second, 0);
        if (run.copy) {
            ASSERT_TRUE(server.WaitForLog("Login: user=<bob>", 90000));
        }
        ASSERT_TRUE(WaitUntilSettled(run.second, 90s));
        run.moved = Snapshot(run.aside);
        run.placed = Snapshot(run.folder);
    }
    // The first programs' timers tick a minute after their start.
    std::this_thread::sleep_until(started + 80s);
    const std::string log = server.Log();
    EXPECT_EQ(Count(log, "Login: user=<ann>"), 0u) << log;
    EXPECT_EQ(Count(log, "Login: user=<bob>"), 1u) << log;
    for (TRun& run : runs) {
        SCOPED_TRACE(run.user);
        // Its box waits for the user; the end of the session answers it.
        kill(run.first, SIGTERM);
        EXPECT_EQ(WaitForExit(run.first, 90s), 2);
        // The folder it locked, moved aside, gets no more than the closing
        // marks of the files it held open, through their open handles.
        EXPECT_EQ(Changed(run.moved, Snapshot(run.aside), true), "");
        // What the second program put there is as it left it.
        EXPECT_EQ(Changed(run.placed, Snapshot(run.folder)), "");
        kill(run.second, SIGTERM);
        EXPECT_EQ(WaitForExit(run.second, 90s), 0);
    }
}
