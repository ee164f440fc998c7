// The shut-down: the exit maintenance of the record files.
#include <csignal>
#include <fstream>

#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include "WorkerWaitsScope.h"
#include "app/SessionEnd.h"
#include "DovecotPop3.h"
#include "OpenLockHolder.h"
#include "StallingPop3.h"
#include "TestAccounts.h"
#include "checking/CheckAccounts.h"
#include "checking/CheckThreads.h"
#include "checking/Synchronize.h"
#include "filtering/InboxFile.h"
#include "gui/MainWindowTestBase.h"
#include "platform/FileSystem.h"
#include "platform/Termination.h"
#include "records/AccountsFile.h"
#include "records/DataFileHeader.h"
#include "records/ProgramsFile.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"
#include "records/UidlFile.h"
#include "records/Global.h"
#include <cstdio>

using records::AppInfo;
using records::DataFolderName;
using records::GetAccountsFileName;
using records::GetUidlFileName;
using records::InstanceMutexHandle;
using records::ProgramsFileName;
using records::ReleaseInstanceMutex;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TDataFileWithManyRecords;
using records::TProgramRecord;
using records::TProgramsFile;
using records::TUidlFile;

using app::WatchSessionEnd;
using app::ecNormal;

using namespace testsupport;

namespace {
class ShutdownTest : public MainWindowTest {};

// Marks the first count records of the file deleted.
void DeleteFirst(TDataFileWithManyRecords& file, int count) {
    file.First();
    for (int i = 0; i < count && !file.Eof(); ++i) {
        file.Read(*file.ScanRecord);
        ASSERT_TRUE(file.DeleteCurrent());
        file.Next();
    }
    file.EndScan();
}

void MakeAccounts(int count, int deleted) {
    TAccountsFile accounts;
    for (int i = 0; i < count; ++i) {
        TAccountRecord record;
        record.SetNewAccountDefaults();
        record.AccountName = "Account " + std::to_string(i);
        record.IncomingHost = "pop" + std::to_string(i) + ".example";
        record.IncomingUserName = "user";
        ASSERT_TRUE(accounts.AddAccount(record));
    }
    DeleteFirst(accounts, deleted);
}

void MakePrograms(int count, int deleted) {
    TProgramsFile programs;
    for (int i = 0; i < count; ++i) {
        TProgramRecord record;
        record.Name = "Program " + std::to_string(i);
        record.Path = "/usr/bin/program" + std::to_string(i);
        ASSERT_TRUE(programs.AddProgram(record));
    }
    DeleteFirst(programs, deleted);
}

// An inactive account's UIDL store (inactive accounts have no inbox in the
// window, but their UIDL store is looked after too).
void MakeUidls(int count, int deleted) {
    int32_t id;
    {
        TAccountsFile accounts;
        TAccountRecord record;
        record.SetNewAccountDefaults();
        record.AccountName = "Inactive";
        record.IncomingHost = "pop.example";
        ASSERT_TRUE(accounts.AddAccount(record));
        id = record.Id;
        ASSERT_TRUE(accounts.SetAccountActive(false, id));
    }
    TUidlFile uidls(id);
    for (int i = 0; i < count; ++i) ASSERT_GE(uidls.AddUidl("uidl-" + std::to_string(i)), 0);
    DeleteFirst(uidls, deleted);
}

std::string UidlFileOfInactive() {
    TAccountsFile accounts;
    int32_t id = -1;
    accounts.FindByName("Inactive", id);
    return GetUidlFileName(id);
}
}  // namespace

TEST_F(ShutdownTest, FilesArePackedAtExitWhenTheirDeletedShareReachesTheRatio) {
    struct Case {
        const char* what;
        std::function<void(int, int)> make;
        std::function<std::string()> file;
        int deleted;
        bool packed;
    } cases[] = {
        {"accounts, 25 of 100", MakeAccounts, [] { return GetAccountsFileName(); }, 25, true},
        {"accounts, 10 of 100", MakeAccounts, [] { return GetAccountsFileName(); }, 10, false},
        {"programs, 25 of 100", MakePrograms, [] { return AppInfo.Folder + DataFolderName + ProgramsFileName; }, 25,
         true},
        {"programs, 10 of 100", MakePrograms, [] { return AppInfo.Folder + DataFolderName + ProgramsFileName; }, 10,
         false},
        {"UIDL store of an inactive account, 25 of 100", MakeUidls, UidlFileOfInactive, 25, true},
        {"UIDL store of an inactive account, 10 of 100", MakeUidls, UidlFileOfInactive, 10, false},
        {"programs without records", MakePrograms, [] { return AppInfo.Folder + DataFolderName + ProgramsFileName; },
         0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Start(), ecNormal);
        c.make(c.deleted ? 100 : 0, c.deleted);
        const std::string file = c.file();
        const int64_t before = platform::FileSize(file);
        Finish();
        const int64_t after = platform::FileSize(file);
        if (c.packed)
            EXPECT_LT(after, before);
        else
            EXPECT_EQ(after, before);
        ReleaseInstanceMutex();
        std::remove(GetAccountsFileName().c_str());
        std::remove((AppInfo.Folder + DataFolderName + ProgramsFileName).c_str());
    }
}

// The focus in the preview pane as the window goes: nothing of the window
// runs once its end has begun (its preview's focus-out would call into a
// window that is no longer one).
void FocusThePreview(QWidget& window) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 120000));
    auto* preview = window.findChild<QWidget*>("rchedtMessagePreview");
    ASSERT_NE(preview, nullptr);
    preview->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([preview] { return preview->hasFocus(); }, 120000));
}

TEST_F(ShutdownTest, ExitWithTheFocusInThePreviewPane) {
    ASSERT_EQ(Start(), ecNormal);
    FocusThePreview(*window);
    if (HasFatalFailure()) return;
    window->findChild<QAction*>("mnuFileExit")->trigger();
    Finish();
}

// A shut-down step that fails at the session's end, when nobody answers a
// box, is kept in the trouble-shooting log: here the settings cannot be
// written (a full disk that still leaves room for the log's few lines).
TEST_F(ShutdownTest, AFailureAtTheSessionsEndReachesTheTroubleShootingLog) {
    platform::ForceDirectories(ProgramFolder() + "Data");
    { TAccountsFile accounts; }  // no first use: its wizard would see the session's end of the test before
    ASSERT_EQ(Start(), ecNormal);
    ASSERT_NE(window, nullptr);
    const std::string settings = records::SettingsFileName();
    {
        std::ofstream padding(settings, std::ios::app | std::ios::binary);
        padding << "[Notes]\nText=" << std::string(8192, 'x') << "\n";
    }
    const std::string log = AppInfo.Folder + records::TroubleShootingLogFileName;
    platform::DeleteFile(log);
    ASSERT_TRUE(InstanceMutexHandle().Held());
    // What the handler of the session's end sets at once; its ending of the
    // event loops is the last test's.
    platform::RequestTermination();
    ASSERT_TRUE(app::SessionEnded());
    {
        // The shut-down as the program's end runs it, once its loop has returned.
        testsupport::FileSizeLimit full(4096);
        window->Shutdown();
    }
    EXPECT_FALSE(InstanceMutexHandle().Held());
    const std::string written = platform::FileExists(log) ? testsupport::ReadWholeFile(log) : std::string();
    EXPECT_NE(written.find("Unable to write to " + settings), std::string::npos) << written;
    Finish();
    platform::ClearTerminationRequest();
}

// An account whose exit maintenance cannot clear the deleted folder while
// the disk is full: its deleted record lies past the first 4096 bytes.
// Returns the account's id.
int32_t MakeADeletedFolderTheFullDiskKeeps() {
    const int32_t id = MakeAccount("Account");
    records::TSettings settings;
    settings.SetClearDeletedMessageOnExit(true);
    filtering::TInboxFile inbox(id);
    filtering::TMessageRecord big, deleted;
    big.SetUidl("big");
    big.SetHeaderText("Subject: big");
    big.AddPart({0, 0, "", std::string(8192, 'x')});
    deleted.SetUidl("deleted");
    deleted.SetStatus(filtering::MessageStatusDeleted);
    deleted.SetHeaderText("Subject: deleted");
    deleted.AddPart({0, 0, "", "body"});
    EXPECT_TRUE(inbox.Append(big));
    EXPECT_TRUE(inbox.Append(deleted));
    EXPECT_GT(deleted.Id, 4096);
    return id;
}

// A failure of the exit maintenance is told in a box by the shut-down the
// program runs before the window's end; a window ended without it shows no
// box from its destructor, and the trouble-shooting log keeps the failure.
TEST_F(ShutdownTest, AnExitMaintenanceFailureIsToldBeforeTheWindowsEndAndOnlyLoggedAtIt) {
    for (const bool shutDownFirst : {true, false}) {
        SCOPED_TRACE(shutDownFirst ? "the program's shut-down" : "the window's end alone");
        const int32_t id = MakeADeletedFolderTheFullDiskKeeps();
        const std::string inbox = filtering::TInboxFile::InboxFileName(id);
        ASSERT_EQ(Start(), ecNormal);
        ASSERT_NE(window, nullptr);
        const std::string log = AppInfo.Folder + records::TroubleShootingLogFileName;
        platform::DeleteFile(log);
        TestHooks().Reset();
        {
            testsupport::FileSizeLimit full(4096);
            if (shutDownFirst) window->Shutdown();
            window.reset();
        }
        QApplication::processEvents();
        const std::string told = "Unable to write to " + inbox;
        const std::vector<std::string> boxes = TestHooks().BoxTexts();
        const bool boxed = std::any_of(boxes.begin(), boxes.end(),
                                       [&](const std::string& text) { return text.find(told) != std::string::npos; });
        EXPECT_EQ(boxed, shutDownFirst);
        if (!shutDownFirst) {
            EXPECT_TRUE(boxes.empty()) << boxes.front();
        }
        const std::string written = platform::FileExists(log) ? testsupport::ReadWholeFile(log) : std::string();
        EXPECT_NE(written.find(told), std::string::npos) << written;
        // The deleted record is still there, for the next exit.
        {
            filtering::TInboxFile stillThere(id);
            int32_t total = 0, unread = 0;
            stillThere.CountFolder(filtering::MessageStatusDeleted, total, unread);
            EXPECT_EQ(total, 1);
        }
        ReleaseInstanceMutex();
        std::remove(GetAccountsFileName().c_str());
        std::remove(inbox.c_str());
    }
}

// The end of the desktop session ends every event loop at once, a box's
// too, and from then on no box waits; the shut-down runs once, at the
// window's end. The session stays ended for the rest of this program's run,
// so this test comes last in the file.
TEST_F(ShutdownTest, EndsEveryLoopAndShutsDownOnceAtTheWindowsEnd) {
    ASSERT_EQ(Start(), ecNormal);
    FocusThePreview(*window);
    if (HasFatalFailure()) return;
    QObject session;
    WatchSessionEnd(&session);
    // The signal taken inside a box, itself inside the main loop.
    QEventLoop mainLoop;
    int boxLoopEnd = -1;
    QTimer::singleShot(0, [&] {
        QEventLoop boxLoop;
        QTimer::singleShot(0, [] { ASSERT_EQ(::raise(SIGTERM), 0); });
        QTimer::singleShot(120000, &boxLoop, [&] { boxLoop.exit(1); });
        boxLoopEnd = boxLoop.exec();
    });
    QTimer::singleShot(120000, &mainLoop, [&] { mainLoop.exit(1); });
    EXPECT_EQ(mainLoop.exec(), 0);
    EXPECT_EQ(boxLoopEnd, 0);
    EXPECT_TRUE(app::SessionEnded());
    EXPECT_TRUE(InstanceMutexHandle().Held()) << "the window's end shuts down";
    window->Shutdown();
    EXPECT_FALSE(InstanceMutexHandle().Held());
    // Once: the window's end does not run it again, nor does it close.
    EXPECT_FALSE(window->close());
    Finish();
    platform::ClearTerminationRequest();
}

// A check that does not end when the shut-down stops it (it waits for the
// mail files' open lock, which something else keeps) is left behind: the
// shut-down says so in a box and goes on, keeping for the process's end the
// lock and the plug-in the check may still use. The lock let go while the
// box is open, the other accounts' counters and clean closes are written as
// at any end; the stuck account's files are left to its check. Let go, the
// check ends without reaching the window's check manager, gone by then.
TEST_F(ShutdownTest, ACheckThatDoesNotEndIsLeftBehindAndTheExitSaysSo) {
    StallingPop3 stall;
    DovecotPop3 server(std::vector<DovecotPop3::User>{{"other", "secret"}});
    for (int n = 1; n <= 3; ++n) server.AddMessage("other", "Subject: mail " + std::to_string(n) + "\r\n\r\nHello.\r\n");
    const int32_t id = MakeAccount("stuck", [&](TAccountRecord& record) {
        record.IncomingPort = stall.Port();
        record.IncomingPassword = "secret";
        record.CheckOnStartup = 0;
    });
    const int32_t other = MakeAccount("other", [&](TAccountRecord& record) {
        record.IncomingPort = server.Port();
        record.IncomingPassword = "secret";
        record.CheckOnStartup = 0;
    });
    {
        records::TSettings settings;
        settings.SetCheckAllOnStartup(false);
        settings.SetAutoMarkAsRead(false);
    }
    ASSERT_EQ(Start(), ecNormal);
    // The other account's mail stored, then all of it marked read in the
    // window: its counters of this session are in memory only, and its inbox
    // is in use.
    ASSERT_TRUE(CheckFromFileMenu(other));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !RoundRunning(); }, 120000));
    ASSERT_TRUE(SelectNode(other, 0));
    ASSERT_TRUE(Trigger("actnMessageMarkAllAsRead"));
    const TShownCounts shown = FolderCounts(other);
    ASSERT_EQ(shown.Total[0], 3);
    ASSERT_EQ(shown.Unread[0], 0);
    const std::string otherInbox = filtering::TInboxFile::InboxFileName(other);
    ASSERT_EQ(ReadWholeFile(otherInbox).at(records::TDataFileHeader::ClosedFlagOffset), 0) << "in use";

    ASSERT_TRUE(CheckFromFileMenu(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return stall.Accepted() == 1; }, 120000));
    // The check has its files open; it needs the lock again to close them.
    OpenLockHolder lock;
    TestHooks().Reset();
    const TWorkerWaitsScope waits([](platform::TWorkerWaits& w) { w.CheckStopMs = w.CheckShutdownMs = 300; });
    std::string stopped;
    WhileNextBoxIsOpen([&] {
        stopped = Log(id);
        lock.Release();
    });
    window->Shutdown();
    lock.LetGo();
    EXPECT_TRUE(window->LeftChecksBehind());
    const std::vector<std::string> boxes = TestHooks().BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], "The check of 'stuck' did not end when it was stopped. Mailkeep ends without waiting for it.");
    EXPECT_TRUE(InstanceMutexHandle().Held()) << "kept until the process ends";
    // The other account's inbox: its counters written and closed cleanly.
    const std::string bytes = ReadWholeFile(otherInbox);
    EXPECT_EQ(bytes.at(records::TDataFileHeader::ClosedFlagOffset), 1) << "closed cleanly";
    {
        filtering::TFolderCounts totals{}, unread{};
        filtering::TInboxFile(other).ReadCounters(totals, unread);
        EXPECT_EQ(totals, shown.Total);
        EXPECT_EQ(unread, shown.Unread);
    }
    // Let go, the check ends by itself (its end is told in its log, as any
    // end) and is freed.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Log(id) != stopped; }, 120000)) << Log(id);
    EXPECT_TRUE(checking::WaitForThreadsJoinedAside(120000));
    Finish();
}
