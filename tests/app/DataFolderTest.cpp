// The data folder moved, replaced or deleted from under the running window:
// a sync or backup tool moves it aside and puts an empty folder, a copy or a
// link to a copy at its name, renames its parent, or deletes it; a second
// program may then run on whatever is at the name.
#include <filesystem>
#include <map>
#include <string>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEventLoop>
#include <QIcon>
#include <QImage>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include "DovecotPop3.h"
#include "GatedPop3.h"
#include "FolderSnapshot.h"
#include "OpenLockHolder.h"
#include "SmallFileSystem.h"
#include "TestAccounts.h"
#include "checking/CheckAccounts.h"
#include "checking/MainThreadHooks.h"
#include "app/Application.h"
#include "checking/Synchronize.h"
#include "config/UiSupport.h"
#include "filtering/FiltersFile.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/InboxFile.h"
#include "gui/MainWindowTestBase.h"
#include "platform/Events.h"
#include "records/DataFile.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"

using filtering::TFilterRecord;
using filtering::TFiltersFile;
using filtering::TInboxFile;

using records::InstanceMutexHandle;
using records::TAccountRecord;
using records::TSettings;

using app::ecNormal;

using namespace testsupport;
namespace fs = std::filesystem;

namespace {

class DataFolderTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        top = ProgramFolder();
        top.pop_back();
        data = top + "/Data";
        records::CreateDataFolders();
        TSettings settings;
        settings.SetCheckAllOnStartup(false);
        settings.SetAutoCheckForSoftUpdates(false);
        settings.SetAutoCheckForFilterUpdates(false);
        // The counts change only by the checks.
        settings.SetAutoMarkAsRead(false);
    }

    int32_t Account(const std::string& user, int port = 0) {
        return MakeAccount(user, [&](TAccountRecord& record) {
            record.IncomingPort = port != 0 ? port : server.Port();
            record.IncomingPassword = "secret";
            record.CheckOnStartup = 0;
        });
    }

    // Every third message is spam, killed by the filter KillSpam adds.
    void AddMessages(const std::string& user, int count) {
        for (int i = 1; i <= count; ++i)
            server.AddMessage(user, "From: a" + std::to_string(i) + "@example.org\r\nSubject: " +
                                        (i % 3 == 0 ? "spam " : "mail ") + std::to_string(i) + "\r\n\r\n" +
                                        std::string(2000, 'x') + "\r\n");
    }
    static void KillSpam() {
        TFilterRecord record;
        record.Clear();
        record.Definition.FilterType = filtering::ftSubject;
        record.Definition.ConditionType1 = filtering::ctContains;
        record.Definition.ConditionText1 = "spam";
        record.Definition.FilterActionType = filtering::faKill;
        TFiltersFile filters;
        EXPECT_TRUE(filters.Append(record));
        EXPECT_TRUE(filters.Flush());
    }

    // Runs the program's main loop, as the program runs it, from `first` on;
    // its exit code, 1 when it did not end within the limit.
    static int RunMainLoop(const std::function<void()>& first, int limitMs = 60000) {
        QTimer::singleShot(0, first);
        QTimer limit;
        limit.setSingleShot(true);
        QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
        limit.start(limitMs);
        return QApplication::exec();
    }

    void CheckAndWait(int32_t id) {
        ASSERT_TRUE(CheckFromFileMenu(id));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !RoundRunning(); }, 120000));
    }

    std::string top, data;
    DovecotPop3 server{std::vector<DovecotPop3::User>{{"ann", "secret"}, {"bob", "secret"}, {"cy", "secret"},
                                                      {"dan", "secret"}, {"eve", "secret"}}};
};

}  // namespace

// Whichever meets the folder's move first (the folder's watch, the check
// timer's tick, Check All, the exit), the user is told once in a box where
// the folder the program used is now, or that it was deleted; the window ends,
// writing its end (settings, counters and the marks of a clean close) into
// that folder and nothing into whatever is at the name. Put back, the folder
// shows the counts the window showed before the move.
//
// The mail folder is met alike: its inboxes and UIDL stores are the records
// of what was fetched, and the end writes their counters into the folder the
// program used, wherever it is, and nothing into what is at its name.
TEST_F(DataFolderTest, AMovedFolderIsToldWithWhereItIsAndTheEndWritesIntoItAlone) {
    const struct {
        const char* what;
        TSwap::TKind kind;
        const char* trigger;  // the action triggered; "tmrCheck" the check timer; nullptr the folder's watch; "" the exit
        const char* folder = "Data";
    } cases[] = {
        {"an empty folder at the name, the folder's watch", TSwap::EmptyAtName, nullptr},
        {"a copy at the name, Check All", TSwap::CopyAtName, "mnuFileCheckAll"},
        {"a link to a copy at the name, the exit", TSwap::LinkToCopy, ""},
        {"the parent renamed, the check timer's tick", TSwap::ParentRenamed, "tmrCheck"},
        {"the folder deleted, the folder's watch", TSwap::Deleted, nullptr},
        {"the mail folder: a copy at its name, the folder's watch", TSwap::CopyAtName, nullptr, "Data/Mail"},
        {"the mail folder moved aside, Check All", TSwap::MovedAside, "mnuFileCheckAll", "Data/Mail"},
        {"the mail folder: a link to a copy at its name, the exit", TSwap::LinkToCopy, "", "Data/Mail"},
        {"the mail folder deleted, the check timer's tick", TSwap::Deleted, "tmrCheck", "Data/Mail"},
    };
    const int32_t id = Account("ann");
    KillSpam();
    int added = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TSwap swap(c.kind, top, c.folder);
        const bool mail = std::string(c.folder) != "Data";
        // New mail checked and stored (spam killed) since the start: the
        // counters of this session are only in memory so far.
        AddMessages("ann", 6);
        added += 6;
        ASSERT_EQ(Start(), ecNormal);
        ASSERT_NE(window, nullptr);
        CheckAndWait(id);
        const TShownCounts before = FolderCounts(id);
        ASSERT_GT(before.Total[0], 0);
        TestHooks().Reset();
        swap.Apply();
        const std::string atName = swap.AtName();
        const auto untouched = atName.empty() ? std::map<std::string, std::string>() : Snapshot(atName);

        if (c.trigger && !*c.trigger) {
            window->Shutdown();
        } else {
            EXPECT_EQ(RunMainLoop([&] {
                          if (!c.trigger)
                              return;  // the watch ticks by itself
                          if (std::string(c.trigger) == "tmrCheck")
                              window->findChild<QTimer*>("tmrCheck")->start(0);
                          else
                              EXPECT_TRUE(Trigger(c.trigger));
                      }),
                      0)
                << "the window ends";
            EXPECT_FALSE(RoundRunning());
        }
        EXPECT_TRUE(window->EndedOnMovedDataFolder());
        Finish();
        EXPECT_FALSE(InstanceMutexHandle().Held());
        const std::vector<std::string> boxes = TestHooks().BoxTexts();
        ASSERT_EQ(boxes.size(), 1u) << (boxes.empty() ? "" : boxes.back());
        EXPECT_NE(boxes[0].find((mail ? "The mail folder " : "The data folder ") + swap.data + " was"), std::string::npos)
            << boxes[0];
        if (swap.Held().empty())
            EXPECT_NE(boxes[0].find("was deleted"), std::string::npos) << boxes[0];
        else
            EXPECT_NE(boxes[0].find("is now " + fs::canonical(swap.Held()).string()), std::string::npos) << boxes[0];

        // Nothing was written at the name, nor made there again.
        if (!atName.empty()) {
            EXPECT_EQ(Changed(untouched, Snapshot(atName)), "");
        }
        if (c.kind == TSwap::LinkToCopy) {
            EXPECT_TRUE(fs::is_symlink(swap.data));
        }
        if (c.kind == TSwap::ParentRenamed) {
            EXPECT_FALSE(fs::exists(top));
        }
        if (c.kind == TSwap::Deleted || c.kind == TSwap::MovedAside) {
            EXPECT_FALSE(fs::exists(swap.data));
        }

        swap.Undo();
        if (c.kind == TSwap::Deleted && mail) {
            // A new mail folder: the account's mail is fetched again.
            records::CreateDataFolders();
            continue;
        }
        if (c.kind == TSwap::Deleted) {
            // A new folder: the account and its filter again.
            records::CreateDataFolders();
            Account("ann");
            KillSpam();
            continue;
        }
        // The folder put back shows what the window showed.
        ASSERT_EQ(Start(), ecNormal);
        const TShownCounts after = FolderCounts(id);
        EXPECT_EQ(after.Total, before.Total);
        EXPECT_EQ(after.Unread, before.Unread);
        Finish();
    }
}

// The data folder deleted while a check stores a large mailbox (or its
// parent renamed): the check ends without committing a kill whose record
// went with the folder, so the server keeps those messages; the user is
// told and the window ends, making nothing again at the name. With the
// parent renamed, the records are in the folder at its new name, and so
// every kill committed has its record there.
TEST_F(DataFolderTest, AFolderDeletedDuringACheckCommitsNoKillAndMakesNothingAtItsName) {
    const struct {
        const char* what;
        TSwap::TKind kind;
        const char* user;
    } cases[] = {
        {"deleted", TSwap::Deleted, "bob"},
        {"its parent renamed", TSwap::ParentRenamed, "cy"},
    };
    constexpr int kMessages = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TSwap swap(c.kind, top);
        records::CreateDataFolders();
        // The check is held at its 200th fetch while the folder goes,
        // however fast the machine: well into the mailbox, far from its end.
        GatedPop3 gate(server.Port(), 200);
        const int32_t id = Account(c.user, gate.Port());
        KillSpam();
        AddMessages(c.user, kMessages);
        ASSERT_EQ(Start(), ecNormal);
        TestHooks().Reset();
        const std::string inbox = TInboxFile::InboxFileName(id);
        ASSERT_TRUE(CheckFromFileMenu(id));
        // Some records stored, most of the mailbox still to come.
        ASSERT_TRUE(QTest::qWaitFor([&] { return gate.Held(); }, 120000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return fs::exists(inbox) && fs::file_size(inbox) > 60000; }, 120000));
        swap.Apply();
        gate.Release();
        EXPECT_EQ(RunMainLoop([] {}), 0) << "the window ends";
        // The end step asked the check to stop; the check ends in its own
        // time (the shut-down waits for it), its log's last line with it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !RoundRunning(); }, 120000));
        if (c.kind == TSwap::Deleted) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return Log(id).find("without QUIT") != std::string::npos; }, 120000))
                << Log(id);
        }
        Finish();
        const std::vector<std::string> boxes = TestHooks().BoxTexts();
        ASSERT_FALSE(boxes.empty());
        EXPECT_NE(boxes[0].find("The data folder " + data + " was"), std::string::npos) << boxes[0];
        const size_t onServer = server.Messages(c.user).size();
        if (c.kind == TSwap::Deleted) {
            EXPECT_EQ(onServer, static_cast<size_t>(kMessages)) << "no kill committed";
            EXPECT_FALSE(fs::exists(data)) << "nothing made again at the name";
        } else {
            EXPECT_FALSE(fs::exists(top)) << "nothing made again at the name";
            // Every message gone from the server has its killed record in
            // the folder at its new name.
            records::SetAppFolder(top + ".renamed/");
            filtering::TFolderCounts totals{}, unread{};
            TInboxFile(id).ReadCounters(totals, unread);
            records::SetAppFolder(top + "/");
            EXPECT_EQ(static_cast<int32_t>(kMessages - onServer), totals[2]);
        }
        swap.Undo();
    }
}

// No account (the first-use wizard closed): the folder is watched all the
// same, and File > Close (into the tray) leaves nothing running once it is
// met: the program ends.
TEST_F(DataFolderTest, WithoutAccountsAMovedFolderIsMetAndTheProgramEnds) {
    fs::remove(data + "/Accounts.dat");
    dialogs.OnFirstUseWizard = [] { return false; };
    SetDesktop(true);
    ASSERT_EQ(Start(), ecNormal);
    ASSERT_NE(window, nullptr);
    TestHooks().Reset();
    const TSwap swap(TSwap::EmptyAtName, top);
    swap.Apply();
    const auto untouched = Snapshot(data);
    EXPECT_EQ(RunMainLoop([this] { EXPECT_TRUE(Trigger("mnuFileClose")); }), 0) << "the program ends";
    EXPECT_TRUE(window->EndedOnMovedDataFolder());
    Finish();
    EXPECT_EQ(TestHooks().BoxTexts().size(), 1u);
    EXPECT_EQ(Changed(untouched, Snapshot(data)), "");
    swap.Undo();
}

// A check asked for while a worker holds the mail files' open lock waits for
// it; File > Stop Check meanwhile drops it: once the lock is let go, nothing
// starts and the server sees no log-on.
TEST_F(DataFolderTest, StopDropsACheckThatWaitsForTheMailFilesOpenLock) {
    Account("dan");
    AddMessages("dan", 3);
    ASSERT_EQ(Start(), ecNormal);
    auto lock = std::make_unique<OpenLockHolder>();
    // Stop is pressed once Check All waits for the lock (its start serves
    // the window's events meanwhile), and the lock is let go after that.
    bool stopped = false, waited = false;
    QTimer poll;
    poll.setInterval(5);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (stopped || !checking::StepWaitsFor(&records::MailFilesOpenLock())) return;
        stopped = true;
        waited = RoundRunning();
        EXPECT_TRUE(Trigger("mnuFileStopCheck"));
        lock->Release();
    });
    poll.start();
    EXPECT_TRUE(Trigger("mnuFileCheckAll"));
    poll.stop();
    lock.reset();
    EXPECT_TRUE(waited) << "Check All waited for the lock";
    QTest::qWait(500);
    EXPECT_FALSE(RoundRunning());
    EXPECT_FALSE(window->Checks().HasBusySlots());
    Finish();
    EXPECT_EQ(server.Log().find("user=<dan>"), std::string::npos) << server.Log();
}

// A check whose end cannot write the settings file (a folder put in its
// place while the check runs) still hands its slot back: Stop, the timer's
// tick, Check All and Exit after it reach no freed check, and the account's
// log says what failed.
TEST_F(DataFolderTest, ACheckWhoseEndCannotWriteItsSettingsIsHandedBackAll) {
    const int32_t id = Account("eve");
    AddMessages("eve", 30);
    // As the program has it: what the check tells through the hooks is told
    // on this thread.
    checking::TMainThreadUiHooks hooks(TestHooks());
    platform::SetUiHooks(&hooks);
    const std::shared_ptr<void> restore(nullptr, [this](void*) {
        Finish();
        platform::SetUiHooks(&TestHooks());
    });
    ASSERT_EQ(Start(), ecNormal);
    const std::string settings = TSettings().FileName();
    ASSERT_TRUE(CheckFromFileMenu(id));
    // The end handler runs on this thread, after this.
    fs::remove(settings);
    fs::create_directory(settings);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !RoundRunning(); }, 120000));
    EXPECT_FALSE(window->Checks().HasBusySlots());
    EXPECT_NE(Log(id).find("Unable to write to " + settings), std::string::npos) << Log(id);
    // The settings can be written again; what follows reaches the slot the
    // check had.
    fs::remove(settings);
    window->Checks().StopAllChecks();
    window->findChild<QTimer*>("tmrCheck")->start(0);
    QTest::qWait(100);
    ASSERT_TRUE(Trigger("mnuFileCheckAll"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !RoundRunning(); }, 120000));
    EXPECT_NE(Log(id).find("Checking finished"), std::string::npos) << Log(id);
}

// The end on a moved folder runs from the main loop only. Met while a wait
// below a handler serves events, or while an event loop of its own runs (as
// the program's waits for a worker do), it waits for that wait or loop to
// return: the box comes after, and then the main loop ends.
TEST_F(DataFolderTest, TheEndOnAMovedFolderWaitsForANestedWaitOrLoopToReturn) {
    const struct {
        const char* what;
        bool eventLoop;
    } cases[] = {{"a wait that serves events", false}, {"an event loop of its own (a worker's)", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Start(), ecNormal);
        TestHooks().Reset();
        const TSwap swap(TSwap::CopyAtName, top, "Data/Mail");
        size_t boxesWhenNestedReturned = 99;
        EXPECT_EQ(RunMainLoop([&] {
                      swap.Apply();
                      // The watch meets the move inside the nested wait, which
                      // then serves the end step queued by it, and more.
                      QTimer* watch = window->findChild<QTimer*>("tmrDataFolder");
                      watch->start(0);
                      bool served = false;
                      const auto serveUntil = [&](const std::function<bool()>& done) {
                          if (!c.eventLoop) {
                              while (!done()) platform::ProcessMessagesOrWait();
                              return;
                          }
                          QEventLoop loop;
                          QTimer poll;
                          QObject::connect(&poll, &QTimer::timeout, [&] {
                              if (done()) loop.quit();
                          });
                          poll.start(1);
                          loop.exec();
                      };
                      serveUntil([&] { return window->EndedOnMovedDataFolder(); });
                      // Queued after the end step: once it ran, so was that step.
                      QTimer::singleShot(0, [&] { served = true; });
                      serveUntil([&] { return served; });
                      boxesWhenNestedReturned = TestHooks().BoxTexts().size();
                  }),
                  0)
            << "the main loop ends";
        EXPECT_EQ(boxesWhenNestedReturned, 0u) << "no end inside the nested wait";
        Finish();
        const std::vector<std::string> boxes = TestHooks().BoxTexts();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("The mail folder " + swap.data + " was moved or replaced"), std::string::npos) << boxes[0];
        swap.Undo();
    }
}

// A dialog left open waits for the user, however long: the folder moved
// meanwhile is told at the watch's first tick after the move, in a box over
// the open dialog; the dialog is then closed as Cancel closes it, so what
// was changed in it is saved nowhere, and once it has returned the end runs
// from the main loop. A menu popped up is closed alike.
TEST_F(DataFolderTest, AFolderMovedWhileADialogIsOpenIsToldAtOnceOverIt) {
    const struct {
        const char* what;
        const char* folder;
    } cases[] = {{"the data folder", "Data"}, {"the mail folder", "Data/Mail"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Start(), ecNormal);
        TestHooks().Reset();
        const bool hints = TSettings().GetShowHints();
        const TSwap swap(TSwap::CopyAtName, top, c.folder);
        // What happened, in order.
        std::vector<std::string> events;
        bool moved = false;
        QTimer* watch = window->findChild<QTimer*>("tmrDataFolder");
        const QMetaObject::Connection ticks = QObject::connect(watch, &QTimer::timeout, [&] {
            if (moved) events.push_back("tick");
        });
        QDialog* open = nullptr;
        TestHooks().onBox = [&](const testsupport::TRecordedBox&) {
            events.push_back(open && QApplication::activeModalWidget() == open ? "box over the dialog" : "box");
        };
        // Once the dialog runs modally: a setting changed in it, the folder
        // moved.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (moved || !dialog || dialog->objectName() != "frmOptions" || !dialog->isVisible()) return;
            open = dialog;
            QObject::connect(dialog, &QDialog::finished,
                             [&](int result) { events.push_back("dialog ended " + std::to_string(result)); });
            auto* check = dialog->findChild<QCheckBox*>("chkShowHints");
            ASSERT_NE(check, nullptr);
            check->setChecked(!hints);
            swap.Apply();
            moved = true;
            events.push_back("moved");
        });
        const auto openOptions = [&] {
            poll.start();
            EXPECT_TRUE(Trigger("mnuToolsOptions"));
            poll.stop();
            events.push_back("dialog returned");
        };
        EXPECT_EQ(RunMainLoop(openOptions, 120000), 0) << "the main loop ends";
        QObject::disconnect(ticks);
        EXPECT_TRUE(window->EndedOnMovedDataFolder());
        Finish();
        EXPECT_EQ(events, (std::vector<std::string>{"moved", "tick", "box over the dialog",
                                                    "dialog ended " + std::to_string(QDialog::Rejected),
                                                    "dialog returned"}));
        const std::vector<std::string> boxes = TestHooks().BoxTexts();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find(" " + swap.data + " was moved or replaced"), std::string::npos) << boxes[0];
        swap.Undo();
        EXPECT_EQ(TSettings().GetShowHints(), hints) << "the dialog's change is saved nowhere";
    }
}

// A start that finds the accounts without their mail folder (moved aside
// and not put back, or deleted) does not make an empty one and fetch every
// message still on the servers again: it asks, and ends unless the user
// says so, making nothing.
TEST_F(DataFolderTest, AStartWithoutTheMailFolderAsksBeforeMakingAnEmptyOne) {
    Account("ann");
    const TSwap swap(TSwap::MovedAside, top, "Data/Mail");
    swap.Apply();
    TestHooks().Reset();
    // (Not the icon an earlier start of this process gave.)
    QApplication::setWindowIcon(QIcon());
    EXPECT_EQ(Start(), app::ecFailed) << "No, the default";
    EXPECT_EQ(window, nullptr);
    EXPECT_FALSE(fs::exists(swap.data));
    std::vector<std::string> boxes = TestHooks().BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("The mail folder " + swap.data + " is missing"), std::string::npos) << boxes[0];
    EXPECT_EQ(TestHooks().boxes[0].icon.pixmap(32).toImage(), config::ProgramIcon().pixmap(32).toImage())
        << "the question bears the program's icon";
    EXPECT_FALSE(InstanceMutexHandle().Held());

    TestHooks().Reset();
    TestHooks().setNextAnswer(platform::TBoxAnswer::Yes);
    EXPECT_EQ(Start(), ecNormal);
    EXPECT_TRUE(fs::is_directory(swap.data));
    EXPECT_EQ(TestHooks().BoxTexts().size(), 1u);
    Finish();
    swap.Undo();
}

// Check All on a data folder whose disk was switched read-only: no check can
// start (the accounts file cannot be opened), and the fatal error's box says
// why. The status bar does not say that a check was made and found nothing:
// it says that nothing was checked.
TEST_F(DataFolderTest, CheckAllOnAReadOnlyFolderIsNotReportedAsACheckMade) {
    // The data folder on a disk of its own, which the kernel then switches
    // read-only as on a disk error.
    SmallFileSystem disk(SmallFileSystem::TKind::Ext4, 16 * 1024 * 1024, data);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    records::CreateDataFolders();
    Account("ann");
    AddMessages("ann", 1);
    ASSERT_EQ(Start(), ecNormal);
    ASSERT_TRUE(disk.SwitchReadOnly());
    // As the program delivers the click: what it raises goes to the
    // window's handler of failures.
    app::DeliverSafely(window.get(), [this] { return Trigger("mnuFileCheckAll"); });
    ASSERT_TRUE(QTest::qWaitFor([this] { return !RoundRunning(); }, 120000));
    const std::vector<std::string> boxes = TestHooks().BoxTexts();
    ASSERT_FALSE(boxes.empty());
    EXPECT_NE(boxes[0].find("Read-only file system"), std::string::npos) << boxes[0];
    const std::string state = StatusPanelText(2).toStdString();
    EXPECT_EQ(state.find("Last checked"), std::string::npos) << state;
    EXPECT_EQ(state.find("no new messages"), std::string::npos) << state;
    EXPECT_EQ(state.rfind("Not checked at ", 0), 0u) << state;
    EXPECT_EQ(server.Log().find("Login: user=<ann>"), std::string::npos) << "no check reached the server";
    Finish();
}
