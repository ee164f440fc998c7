// The built program, its data folder moved from under it while it runs: a
// sync or backup tool puts an empty folder or a copy in its place, and a
// second start on the same path runs on that one.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "DovecotPop3.h"
#include "GatedPop3.h"
#include "ProgramProcess.h"
#include "TempFolder.h"
#include "FolderSnapshot.h"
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
        std::map<std::string, std::string> placed;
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
            ASSERT_TRUE(server.WaitForLog("Login: user=<bob>", 120000));
        }
        ASSERT_TRUE(WaitUntilSettled(run.second, 120s));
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
        // What the second program put there is as it left it.
        EXPECT_EQ(Changed(run.placed, Snapshot(run.folder)), "");
        kill(run.second, SIGTERM);
        EXPECT_EQ(WaitForExit(run.second, 90s), 0);
    }
}

// Six programs, each checking a mailbox of 1,000 messages at its start
// (every third killed by a filter), have their data folder changed while the
// check stores: deleted, its parent renamed, a copy put at its name, a link
// to a copy put at its name; or their mail folder: a copy put at its name,
// or moved aside alone. Each ends, failed, at the session's end (which
// answers its box): the deleted folder's check committed no kill, so the
// server keeps every message; nothing is made again at a name the folder
// left; and what was put at the name is byte for byte as it was put there.
// A mail folder changed is told in one box naming where it is now, and every
// message gone from the server has its killed record there.
TEST(RealDataFolder, AFolderChangedDuringALargeCheckGetsNothingFromTheProgram) {
    constexpr int kMessages = 1000;
    const struct {
        const char* user;
        TSwap::TKind kind;
        const char* folder = "Data";
    } cases[] = {{"cy", TSwap::Deleted},
                 {"dan", TSwap::ParentRenamed},
                 {"eve", TSwap::CopyAtName},
                 {"fay", TSwap::LinkToCopy},
                 {"gil", TSwap::CopyAtName, "Data/Mail"},
                 {"hal", TSwap::MovedAside, "Data/Mail"}};
    std::vector<DovecotPop3::User> users;
    for (const auto& c : cases) users.push_back({c.user, "secret"});
    DovecotPop3 server(users);
    struct TRun {
        TempFolder top;
        std::string folder, inbox;
        int32_t id = 0;
        pid_t program = -1;
        std::map<std::string, std::string> placed;
        // The check is held at its 200th fetch while its folder changes,
        // however fast the machine: well into the mailbox, far from its end.
        std::unique_ptr<GatedPop3> gate;
    } runs[std::size(cases)];
    for (size_t i = 0; i < std::size(cases); ++i) {
        runs[i].gate = std::make_unique<GatedPop3>(server.Port(), 200);
        for (int n = 1; n <= kMessages; ++n)
            server.AddMessage(cases[i].user, "From: a" + std::to_string(n) + "@example.org\r\nSubject: " +
                                                 (n % 3 == 0 ? "spam " : "mail ") + std::to_string(n) + "\r\n\r\n" +
                                                 std::string(2000, 'x') + "\r\n");
        TRun& run = runs[i];
        run.folder = run.top / "Mailkeep";
        PrepareUsedFolder(run.folder + "/", [&] {
            run.id = MakeAccount(cases[i].user, [&](TAccountRecord& record) {
                record.IncomingPort = run.gate->Port();
                record.IncomingPassword = "secret";
            });
            run.inbox = filtering::TInboxFile::InboxFileName(run.id);
            AddKillSpamFilter();
            TSettings settings;
            settings.SetCheckAllOnStartup(true);
            settings.SetTimeCheck(false);
        });
        run.program = StartProgram(run.folder + "/");
        ASSERT_GT(run.program, 0);
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        TRun& run = runs[i];
        SCOPED_TRACE(cases[i].user);
        // Some records stored, most of the mailbox still to come.
        ASSERT_TRUE(run.gate->WaitUntilHeld(120s));
        ASSERT_TRUE(WaitUntil([&] { return fs::exists(run.inbox) && fs::file_size(run.inbox) > 60000; }, 120s));
        const TSwap swap(cases[i].kind, run.folder, cases[i].folder);
        swap.Apply();
        if (!swap.AtName().empty()) run.placed = Snapshot(swap.AtName());
        run.gate->Release();
    }
    for (size_t i = 0; i < std::size(cases); ++i) {
        TRun& run = runs[i];
        SCOPED_TRACE(cases[i].user);
        const TSwap swap(cases[i].kind, run.folder, cases[i].folder);
        const bool mail = std::string(cases[i].folder) != "Data";
        // The program met the change, stopped its check and waits in its box.
        ASSERT_TRUE(WaitUntilSettled(run.program, 120s));
        kill(run.program, SIGTERM);
        EXPECT_EQ(WaitForExit(run.program, 90s), 2);
        if (mail) {
            // The box, kept in the trouble-shooting log too.
            const std::string log = ReadWholeFile(run.folder + "/TroubleShooting.log");
            EXPECT_EQ(Count(log, "The mail folder " + swap.data + " was moved or replaced"), 1u) << log;
            EXPECT_EQ(Count(log, "is now " + fs::canonical(swap.Held()).string() + ":"), 1u) << log;
            EXPECT_EQ(Count(log, "The data folder"), 0u) << log;
        }
        switch (cases[i].kind) {
        case TSwap::Deleted:
            EXPECT_EQ(server.Messages(cases[i].user).size(), static_cast<size_t>(kMessages)) << "no kill committed";
            EXPECT_FALSE(fs::exists(swap.data));
            break;
        case TSwap::ParentRenamed: EXPECT_FALSE(fs::exists(run.folder)); break;
        case TSwap::MovedAside: EXPECT_FALSE(fs::exists(swap.data)) << "nothing made again at the name"; break;
        case TSwap::LinkToCopy: EXPECT_TRUE(fs::is_symlink(swap.data)); [[fallthrough]];
        default: EXPECT_EQ(Changed(run.placed, Snapshot(swap.AtName())), ""); break;
        }
        swap.Undo();
        if (mail) {
            // Put back, the mail folder the program used has the killed
            // record of every message gone from the server.
            const records::TAppInfo saved = records::AppInfo;
            records::SetAppFolder(run.folder + "/");
            filtering::TFolderCounts totals{}, unread{};
            filtering::TInboxFile(run.id).ReadCounters(totals, unread);
            records::AppInfo = saved;
            const size_t onServer = server.Messages(cases[i].user).size();
            EXPECT_LT(onServer, static_cast<size_t>(kMessages)) << "kills were committed";
            EXPECT_EQ(static_cast<int32_t>(kMessages - onServer), totals[2]);
        }
    }
}

// Without a move: a check whose end cannot write the settings file (a folder
// put in its place while the check runs) hands its slot back all the same.
// The session's end then ends the program, which reaches no freed check on
// its way out: it ends with 2, as an end that could not save its settings
// does, where a sanitizer's report would end it with 1.
TEST(RealDataFolder, ACheckWhoseEndCannotWriteItsSettingsLetsTheProgramEnd) {
    DovecotPop3 server(std::vector<DovecotPop3::User>{{"gus", "secret"}});
    for (int n = 1; n <= 300; ++n)
        server.AddMessage("gus", "Subject: mail " + std::to_string(n) + "\r\n\r\n" + std::string(2000, 'x') + "\r\n");
    TempFolder top;
    const std::string folder = top / "Mailkeep";
    std::string inbox;
    // Held a third of the way through while the settings file is replaced.
    GatedPop3 gate(server.Port(), 100);
    PrepareUsedFolder(folder + "/", [&] {
        const int32_t id = MakeAccount("gus", [&](TAccountRecord& record) {
            record.IncomingPort = gate.Port();
            record.IncomingPassword = "secret";
        });
        inbox = filtering::TInboxFile::InboxFileName(id);
        TSettings settings;
        settings.SetCheckAllOnStartup(true);
        settings.SetTimeCheck(false);
    });
    const std::string settings = folder + "/Data/Mailkeep.ini";
    ASSERT_TRUE(fs::is_regular_file(settings));
    const pid_t program = StartProgram(folder + "/");
    ASSERT_GT(program, 0);
    ASSERT_TRUE(gate.WaitUntilHeld(120s));
    ASSERT_TRUE(WaitUntil([&] { return fs::exists(inbox) && fs::file_size(inbox) > 30000; }, 120s));
    fs::remove(settings);
    fs::create_directory(settings);
    gate.Release();
    ASSERT_TRUE(WaitUntilSettled(program, 120s));
    ASSERT_TRUE(server.WaitForLog("Logged out", 120000)) << "the check ended";
    kill(program, SIGTERM);
    EXPECT_EQ(WaitForExit(program, 90s), 2);
    fs::remove(settings);
}

// A program folder named with a doubled "/" (a HOME or XDG_DATA_HOME that
// ends in "/" makes such a name) is held and watched as any other: a second
// start at that name is refused, and its data folder moved aside or deleted
// is told in one box (whose text the program also writes on its standard
// error), naming the folder in its one spelling, and ends the program,
// failed, at the session's end.
TEST(RealDataFolder, AProgramFolderNamedWithADoubledSlashIsWatchedAndLocked) {
    for (const TSwap::TKind kind : {TSwap::MovedAside, TSwap::Deleted}) {
        const bool deleted = kind == TSwap::Deleted;
        SCOPED_TRACE(deleted ? "deleted" : "moved aside");
        TempFolder top;
        const std::string folder = top / "Mailkeep";
        PrepareUsedFolder(folder + "/");
        const std::string doubled = top.Path() + "/Mailkeep//";
        ASSERT_NE(doubled.find("//Mailkeep//"), std::string::npos);
        const std::string errors = top / "errors.txt";
        const pid_t first = StartProgram(doubled, {}, errors);
        ASSERT_GT(first, 0);
        ASSERT_TRUE(WaitUntilSettled(first, 120s));
        const pid_t second = StartProgram(doubled);
        ASSERT_GT(second, 0);
        ASSERT_TRUE(WaitUntil([&] { return CatchesSignal(second, SIGTERM); }, 120s));
        kill(second, SIGTERM);
        EXPECT_EQ(WaitForExit(second, 120s), 1) << "the second start is refused";

        const TSwap swap(kind, folder);
        swap.Apply();
        const std::string box = "[error box] Mailkeep: The data folder " + swap.data +
                                (deleted ? " was deleted" : " was moved or replaced");
        EXPECT_TRUE(WaitUntil([&] { return Count(ReadWholeFile(errors), box) == 1; }, 120s)) << ReadWholeFile(errors);
        kill(first, SIGTERM);
        EXPECT_EQ(WaitForExit(first, 90s), 2);
        EXPECT_EQ(Count(ReadWholeFile(errors), "[error box]"), 1u) << ReadWholeFile(errors);
        if (!deleted) {
            EXPECT_FALSE(fs::exists(swap.data)) << "nothing made again at the name";
        }
    }
}
