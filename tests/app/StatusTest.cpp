// The check-status pane, the status bar and the tray icon: log lines, the
// panels, the tray's modes, pictures and hints, the new-mail report and the
// tray and log pop-ups.
#include <algorithm>
#include <map>

#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTimerEvent>

#include "StallingPop3.h"
#include "WindowAccounts.h"
#include "checking/CheckAccountResults.h"
#include "checking/MainWindowServices.h"
#include "gui/MainWindowTestBase.h"
#include "models/RoundResults.h"
#include "records/Settings.h"

namespace folders = app::models::folders;

using filtering::MessageStatusDeleted;
using filtering::MessageStatusInbox;
using filtering::MessageStatusKilled;
using filtering::TMessageRecord;

using records::TAccountRecord;
using records::TSettings;

using app::ecNormal;

using namespace testsupport;
using checking::TLogColour;

namespace {
// Fixture for the tests that follow. Its helpers find widgets and actions by object name at each
// call, so an object renamed in the window breaks them. The tests create their accounts before
// Start(), so that the window opens with those accounts' tabs, and use the helpers after it.
class StatusTest : public MainWindowTest {
protected:
    // The window as the checking engine calls it: log lines, the state
    // panel, the tray's checking state and the new-mail report come from
    // there.
    // The engine's log and new-mail notices, as the checks call them.
    static checking::TLogServices& Log() { return *checking::LogServices(); }
    // Log() and Notices() dereference what the engine's registry returns without checking it, so
    // the tests call them only after Start() has succeeded.
    static checking::TNewMailServices& Notices() { return *checking::NewMailServices(); }
    // The log edit of the account's tab (-1 All Accounts).
    QPlainTextEdit* Log(int32_t id) {
        // Account 7 has the page "tbshtLog7"; -1 has no number of its own and maps to
        // "tbshtLogAllAccounts".
        const QString page = id == -1 ? QString("tbshtLogAllAccounts") : QString("tbshtLog%1").arg(id);
        QWidget* tab = Control<QWidget>(page.toUtf8().constData());
        // The edits share the name "LogEdit" across tabs, so the search starts at the tab and not
        // at the window. A page that is not found gives null.
        return tab ? tab->findChild<QPlainTextEdit*>("LogEdit") : nullptr;
    }
    // Opens the check-log pop-up on the tab at that index.
    void OpenLogMenu(int tab) {
        // The tab is chosen before the menu opens, because the menu's texts and enabling follow
        // the tab that is current at that moment.
        Control<QTabWidget>("pgctrCheckStatus")->setCurrentIndex(tab);
        auto* menu = Control<QMenu>("pmnuCheckStatus");
        // popup() returns at once, unlike exec(), yet still emits aboutToShow. Hiding the menu
        // straight away leaves its actions in the state just set, ready to be read.
        menu->popup(QPoint(0, 0));
        menu->hide();
    }
    // The tool bar's Stop is enabled while anything checks.
    void WaitUntilChecksEnded() {
        QAction* stop = findAction(window.get(), "tlbtnStopCheckAction");
        // qWaitFor keeps the event loop running, so the checks' notices still reach the window.
        // After two minutes it gives up, which fails the test but lets it go on to its end.
        EXPECT_TRUE(QTest::qWaitFor([stop] { return !stop->isEnabled(); }, 120000)) << "a check did not end";
    }

    QSystemTrayIcon* Tray() { return Control<QSystemTrayIcon>("tiMain"); }
    QString Hint() { return Tray()->toolTip(); }
    // Drawn at a fixed 16 x 16, so that two pictures can be compared pixel by pixel with QImage's
    // operator==.
    QImage Picture() { return Tray()->icon().pixmap(16, 16).toImage(); }
    QTimer* Animation() { return Control<QTimer>("tmrTrayAnimation"); }
    // The pictures the tray shows in turn, from the one shown now: one
    // round of the animation, its timer fired at once.
    std::vector<QImage> Pictures() {
        std::vector<QImage> shown{Picture()};
        QTimer* animation = Animation();
        // With the timer stopped the tray shows a still picture, and the result has one entry.
        if (!animation->isActive()) return shown;
        // The limit ends the loop if the first picture never comes back; the result then has 11
        // entries, which fails the callers' size checks.
        for (int step = 0; step < 10; ++step) {
            // The event must carry the timer's own id, since QTimer ignores others. Sent directly,
            // it advances the animation at once instead of after the interval, and no real tick
            // can come between.
            QTimerEvent frame(animation->timerId());
            QCoreApplication::sendEvent(animation, &frame);
            // Back at the start, so the round is complete. For pictures A, B, C the loop adds B
            // and C, sees A on the third step and stops, giving 3 entries and leaving the tray on
            // A again.
            if (Picture() == shown.front()) break;
            shown.push_back(Picture());
        }
        return shown;
    }
    // Opens the tray icon's menu as a click on the icon does; false while
    // the icon has no menu.
    bool OpenTrayMenu() {
        QMenu* menu = Tray()->contextMenu();
        // Tells the caller that there is no menu, as is the case during the exit, instead of
        // calling through null.
        if (!menu) return false;
        menu->popup(QPoint(0, 0));
        menu->hide();
        return true;
    }

    // The tests change this while the window is open, so the window has to take the setting up for
    // the next report without a restart.
    void SetReportType(int type) { TSettings().SetTrayIconReportNewMailType(static_cast<int8_t>(type)); }
};

}  // namespace

TEST_F(StatusTest, LogLinesCarryDateTimeAndColourAndScrollToTheEnd) {
    const int32_t id = MakeAccount("Home");
    ASSERT_EQ(Start(), ecNormal);
    // A small, visible window makes the 200 lines overflow the pane. Without a scroll range, value
    // and maximum would be equal at 0 and the check below would prove nothing.
    window->resize(800, 600);
    window->show();
    QPlainTextEdit* log = Log(id);
    ASSERT_NE(log, nullptr);
    for (int i = 0; i < 200; ++i) Log().AddAccountLog(id, "line " + std::to_string(i), TLogColour::clBlue);
    // Moves away from the end, so that the next line has to bring the view back down by itself.
    log->verticalScrollBar()->setValue(0);
    Log().AddAccountLog(id, "Failed.", TLogColour::clRed);
    EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());

    const QTextBlock last = log->document()->lastBlock();
    const QString text = last.text();
    EXPECT_TRUE(text.endsWith(" Failed.")) << text.toStdString();
    platform::TDateTime stamp = 0;
    // The stamp takes the first 19 characters of the line and must parse as a date with a time.
    EXPECT_TRUE(platform::TryStrToDateTime(text.left(19).toStdString(), stamp)) << text.toStdString();
    // The colour belongs to the characters, not to the block, so it is read from the line's first
    // text fragment. The first line must still be blue after a red one was added.
    EXPECT_EQ(last.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_EQ(log->document()->firstBlock().begin().fragment().charFormat().foreground().color(),
              QColor(Qt::blue));

    Log().AddLog("Round", TLogColour::clBlue);
    EXPECT_TRUE(Log(-1)->toPlainText().endsWith(" Round"));
    // Unknown ids write nothing and raise nothing.
    Log().AddAccountLog(4711, "lost", TLogColour::clBlue);
    // Clearing one account's log and clearing the All Accounts log are separate calls, each
    // checked on its own pane.
    Log().ClearAccountLog(id);
    EXPECT_TRUE(log->toPlainText().isEmpty());
    Log().ClearAllAccountsLog();
    EXPECT_TRUE(Log(-1)->toPlainText().isEmpty());
}

TEST_F(StatusTest, ALogPaneKeepsItsLastLines) {
    // The lines one log pane keeps; the oldest go first.
    constexpr int MaxLogLines = 10000;
    const int32_t id = MakeAccount("Home");
    ASSERT_EQ(Start(), ecNormal);
    for (int i = 0; i < MaxLogLines + 5; ++i)
        Log().AddAccountLog(id, "line " + std::to_string(i), TLogColour::clBlue);
    const QTextDocument* log = Log(id)->document();
    EXPECT_EQ(log->blockCount(), MaxLogLines);
    EXPECT_TRUE(log->firstBlock().text().endsWith(" line 5")) << log->firstBlock().text().toStdString();
    EXPECT_TRUE(log->lastBlock().text().endsWith(" line " + QString::number(MaxLogLines + 4)));
    // An undo history would hold on to the dropped lines, and the limit would no longer bound the
    // memory used.
    EXPECT_FALSE(log->isUndoRedoEnabled());
}

TEST_F(StatusTest, PanelsAndTheHint) {
    const int32_t id = MakeAccount("Home");
    // Inbox 5 (3 unread), Deleted 2 (1 unread), Killed 1.
    std::vector<TMessageRecord> records{
        MakeMessage("i1", MessageStatusInbox, false),   MakeMessage("i2", MessageStatusInbox, false),
        MakeMessage("i3", MessageStatusInbox, false),   MakeMessage("i4", MessageStatusInbox, true),
        MakeMessage("i5", MessageStatusInbox, true),    MakeMessage("d1", MessageStatusDeleted, false),
        MakeMessage("d2", MessageStatusDeleted, true),  MakeMessage("k1", MessageStatusKilled, true)};
    // The last argument of MakeMessage is the read flag: false on i1, i2 and i3 gives the inbox
    // its 3 unread. The messages are stored before the start, so the window opens with them.
    AppendCounted(id, records);
    ASSERT_EQ(Start(), ecNormal);
    Log().SetCheckStatePanelText("Checking mail...");
    EXPECT_EQ(StatusPanelText(2), "Checking mail...");
    // A hint comes as the status tip of what the pointer rests on.
    auto* bar = Control<QStatusBar>("stsbrMain");
    QStatusTipEvent hint("Checks every account");
    // The tip goes to the window, which passes it on to its status bar; an empty tip takes the
    // text away again.
    QCoreApplication::sendEvent(window.get(), &hint);
    EXPECT_EQ(bar->currentMessage(), "Checks every account");
    QStatusTipEvent noHint("");
    QCoreApplication::sendEvent(window.get(), &noHint);
    EXPECT_TRUE(bar->currentMessage().isEmpty());

    // -1 without a folder selects the inbox of All Accounts: the deleted and killed messages are
    // left out, giving 5 and not 8.
    ASSERT_TRUE(SelectNode(-1));
    EXPECT_EQ(StatusPanelText(0), "5 Messages, 3 Unread");
    ASSERT_TRUE(SelectNode(-1, folders::fkDeleted));
    EXPECT_EQ(StatusPanelText(0), "2 Messages, 1 Unread");
    // A view counts what its fill lists.
    ASSERT_TRUE(SelectNode(-1, folders::fkInboxUnread));
    // This view lists only the 3 unread of the 5 inbox messages, so both numbers are 3.
    EXPECT_EQ(StatusPanelText(0), "3 Messages, 3 Unread");
}

TEST_F(StatusTest, TrayModesAndHints) {
    StallingPop3 stall;
    // The account points at a server that accepts the connection and then stalls, which keeps the
    // check started further down running until Release().
    MakeAccount("Home", [&stall](TAccountRecord& r) { r.IncomingPort = stall.Port(); });
    ASSERT_EQ(Start(), ecNormal);
    EXPECT_EQ(Tray()->contextMenu(), Control<QMenu>("pmnuTrayIcon"));
    EXPECT_EQ(Hint(), "Mailkeep");
    const QImage idle = Picture();
    EXPECT_FALSE(idle.isNull());
    QTimer* animation = Animation();
    ASSERT_NE(animation, nullptr);
    EXPECT_FALSE(animation->isActive());

    // A round begins.
    Notices().UpdateTrayState(true);
    EXPECT_EQ(Hint(), "Mailkeep - Checking...");
    EXPECT_TRUE(animation->isActive());
    EXPECT_EQ(animation->interval(), 200);
    const std::vector<QImage> checking = Pictures();
    EXPECT_EQ(checking.size(), 3u);
    // Pictures() fired the timer by hand and ended on checking[0]. A change seen now comes from
    // the running timer itself.
    QTRY_VERIFY_WITH_TIMEOUT(Picture() != checking[0], 2000);

    ASSERT_TRUE(Trigger("mnuToolsSuspend"));
    EXPECT_EQ(Hint(), "Mailkeep - Suspended");
    EXPECT_FALSE(animation->isActive());
    const QImage suspended = Picture();
    EXPECT_NE(suspended, idle);
    Notices().UpdateTrayState(true);
    EXPECT_EQ(Hint(), "Mailkeep - Checking...");
    EXPECT_TRUE(animation->isActive());
    const std::vector<QImage> suspendedChecking = Pictures();
    EXPECT_EQ(suspendedChecking.size(), 3u);
    for (const QImage& picture : suspendedChecking)
        EXPECT_EQ(std::count(checking.begin(), checking.end(), picture), 0) << "the same picture as unsuspended";

    // At the exit, while the shut-down waits for a check, the tray says so
    // and has no menu.
    ASSERT_TRUE(Trigger("mnuFileCheckAll"));
    // Waits for the connection, so that a check is really under way when the shut-down begins.
    ASSERT_TRUE(QTest::qWaitFor([&stall] { return stall.Accepted() == 1; }, 120000));
    QSystemTrayIcon* tray = Tray();
    struct {
        bool seen = false;
        QString hint;
        QMenu* menu = nullptr;
        QImage picture;
        bool animated = true;
    } exiting;
    // Queued before Finish(), this runs in the event loop that the shut-down keeps going while it
    // waits. With the tray as context, the call is dropped if the icon is destroyed first.
    QTimer::singleShot(0, tray, [&] {
        exiting = {true, tray->toolTip(), tray->contextMenu(), tray->icon().pixmap(16, 16).toImage(),
                   animation->isActive()};
        // Lets the stalled check end, so that the shut-down can finish. The state is recorded
        // first, because it holds only while the shut-down waits.
        stall.Release();
    });
    Finish();
    ASSERT_TRUE(exiting.seen);
    EXPECT_EQ(exiting.hint, "Mailkeep - Exiting...");
    EXPECT_EQ(exiting.menu, nullptr);
    // Suspend was switched on above and never off, so the still picture is the suspended one.
    EXPECT_EQ(exiting.picture, suspended);
    EXPECT_FALSE(exiting.animated);
}

TEST_F(StatusTest, NewMailReportByItsType) {
    MakeAccount("Home");
    // Gives the desktop a tray before the start, so that closing the window hides it there.
    SetDesktop(true);
    ASSERT_EQ(Start(), ecNormal);
    const QImage idle = Picture();
    ASSERT_TRUE(Trigger("mnuFileClose"));
    ASSERT_TRUE(window->isHidden());
    ASSERT_TRUE(OpenTrayMenu());
    ASSERT_TRUE(findAction(window.get(), "pmnuTrayIconOpen")->isVisible()) << "hidden in the tray";
    QAction* suspend = findAction(window.get(), "pmnuTrayIconSuspend");
    QImage suspended;
    // Mode 0 the plain picture, 1 the suspended one, 4 the new-mail
    // pictures in turn (frames: 0 plain, 1 new, 2 new while suspended,
    // 3 friends, 4 possible spams, 5 spams).
    struct Case {
        // The report type: with 0 the pictures tell the kinds of new mail apart, with 1 any new
        // mail shows the one new-mail picture, and with 2 nothing is reported.
        int type;
        bool suspended;
        checking::TCheckAccountResults round;
        int mode;
        // The frames expected, in the order shown. Under type 0, 3 new of which 3 are spams give
        // {0, 5}, without frame 1, since no ordinary message is left. Likewise 1 + 2 + 3 account
        // for all 6 in the second case, giving {0, 3, 4, 5}.
        std::vector<int> frames;
    } cases[] = {
        {0, false, RoundResults(3, 3, 0, 0), 4, {0, 5}},
        {0, false, RoundResults(6, 1, 2, 3), 4, {0, 3, 4, 5}},
        {0, false, RoundResults(2, 0, 0, 0), 4, {0, 1}},
        {0, false, RoundResults(1, 0, 0, 0), 4, {0, 1}},
        {0, true, RoundResults(2, 0, 0, 0), 4, {0, 2}},
        {1, false, RoundResults(3, 3, 0, 0), 4, {0, 1}},
        {1, true, RoundResults(3, 3, 0, 0), 4, {0, 2}},
        {0, false, RoundResults(0, 0, 0, 0), 0, {0}},
        {1, true, RoundResults(0, 0, 0, 0), 1, {1}},
        {2, false, RoundResults(3, 3, 0, 0), 0, {0}},
    };
    // Each frame's picture as first seen; the plain one is the idle tray's.
    std::map<int, QImage> frames{{0, idle}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " suspended " << c.suspended << " new "
                                        << c.round.newMessages);
        SetReportType(c.type);
        // The action toggles, so it is triggered only when the state has to change.
        if (suspend->isChecked() != c.suspended) {
            ASSERT_TRUE(Trigger("pmnuTrayIconSuspend"));
            // Taken right after the first switch and before the round is reported, as the tray may
            // show new-mail frames from then on.
            if (c.suspended && suspended.isNull()) suspended = Picture();
        }
        Notices().NotifyNewMail(c.round);
        const std::vector<QImage> shown = Pictures();
        if (c.mode == 4) {
            EXPECT_EQ(Hint().toStdString(), "Mailkeep - you have " + std::to_string(c.round.newMessages) +
                                                (c.round.newMessages == 1 ? " new message" : " new messages"));
            // Fatal on a mismatch, because the loop indexes c.frames by the positions in shown.
            ASSERT_EQ(shown.size(), c.frames.size());
            for (size_t i = 0; i < shown.size(); ++i) {
                // emplace() never overwrites: the first sighting of a frame number stores its
                // picture, and later ones must equal the stored one.
                const auto [known, added] = frames.emplace(c.frames[i], shown[i]);
                EXPECT_TRUE(added || known->second == shown[i]) << "frame " << c.frames[i];
            }
        } else {
            EXPECT_EQ(Hint(), c.mode == 0 ? "Mailkeep" : "Mailkeep - Suspended");
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_TRUE(shown[0] == (c.mode == 0 ? idle : suspended));
        }
    }
    // Six different pictures.
    ASSERT_EQ(frames.size(), 6u);
    // Compares each pair once. The loop over the cases would not notice two frame numbers sharing
    // one picture.
    for (auto a = frames.begin(); a != frames.end(); ++a)
        for (auto b = std::next(a); b != frames.end(); ++b)
            EXPECT_NE(a->second, b->second) << "frames " << a->first << " and " << b->first;
}

TEST_F(StatusTest, TrayMenuEnabling) {
    MakeAccount("Home");
    SetDesktop(true);
    ASSERT_EQ(Start(), ecNormal);
    auto* close = findAction(window.get(), "pmnuTrayIconClose");
    auto* exit = findAction(window.get(), "pmnuTrayIconExit");
    auto* options = findAction(window.get(), "pmnuTrayIconOptions");
    auto* open = findAction(window.get(), "pmnuTrayIconOpen");
    auto* checkAll = findAction(window.get(), "pmnuTrayIconCheckAll");

    // The actions' state is brought up to date as the menu opens, so it is opened again before
    // each group of checks.
    ASSERT_TRUE(OpenTrayMenu());
    EXPECT_TRUE(close->isVisible());
    EXPECT_FALSE(open->isVisible());
    EXPECT_TRUE(close->isEnabled());
    EXPECT_TRUE(exit->isEnabled());
    EXPECT_TRUE(options->isEnabled());
    EXPECT_TRUE(checkAll->isEnabled());
    EXPECT_FALSE(findAction(window.get(), "pmnuTrayIconStopCheck")->isEnabled());
    EXPECT_FALSE(Control<QMenu>("pmnuTrayIconRun")->menuAction()->isEnabled());

    // A box of the window is open (no default mail program is set).
    WhileNextBoxIsOpen([&] {
        ASSERT_TRUE(OpenTrayMenu());
        EXPECT_FALSE(close->isEnabled());
        EXPECT_FALSE(exit->isEnabled());
        EXPECT_FALSE(options->isEnabled());
    });
    // The box opens inside this call, and the checks prepared above run while it is up; they have
    // to be registered first.
    ASSERT_TRUE(Trigger("mnuToolsRunDefaultMailProgram"));
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_EQ(hooks().boxes[0].text, "Please set default email program in 'Email Program Manager' first.");

    // A dialog holds automatic checks back.
    WhileADialogIsOpen([&] {
        ASSERT_TRUE(OpenTrayMenu());
        EXPECT_FALSE(checkAll->isEnabled());
    });

    ASSERT_TRUE(Trigger("pmnuTrayIconClose"));
    // The options dialog, opened from the tray.
    bool dialogSeen = false;
    AnswerNested([&](QDialog& dialog) {
        EXPECT_EQ(dialog.objectName(), "frmOptions");
        // Expectations in a callback that never ran would pass unnoticed; this flag shows that it
        // did run.
        dialogSeen = true;
        EXPECT_TRUE(OpenTrayMenu());
        EXPECT_TRUE(open->isVisible());
        EXPECT_FALSE(close->isVisible());
        // The window is in the tray, so Open takes the place of Close, but it stays disabled while
        // the dialog is open.
        EXPECT_FALSE(open->isEnabled());
        EXPECT_FALSE(exit->isEnabled());
    });
    ASSERT_TRUE(Trigger("pmnuTrayIconOptions"));
    EXPECT_TRUE(dialogSeen);
    ASSERT_TRUE(OpenTrayMenu());
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(exit->isEnabled());
    open->trigger();
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(OpenTrayMenu());
    EXPECT_TRUE(close->isVisible()) << "no longer in the tray";
}

TEST_F(StatusTest, LogPopupFollowsTheActiveTab) {
    StallingPop3 stall;
    const int32_t id = MakeAccount("Home", [&stall](TAccountRecord& r) { r.IncomingPort = stall.Port(); });
    ASSERT_EQ(Start(), ecNormal);
    auto* check = findAction(window.get(), "pmnuCheckStatusCheck");
    auto* stop = findAction(window.get(), "pmnuCheckStatusStopCheck");
    auto* forceStop = findAction(window.get(), "pmnuCheckStatusAdvancedForceStopCheck");
    QAction* advanced = Control<QMenu>("pmnuCheckStatusAdvanced")->menuAction();
    auto* advancedSepBar = findAction(window.get(), "pmnuCheckStatusAdvancedSepBar");

    // Index 0 is the All Accounts tab, whose items act on every account and have no Advanced
    // submenu.
    OpenLogMenu(0);
    EXPECT_EQ(check->text(), "C&heck All");
    EXPECT_TRUE(check->isEnabled());
    EXPECT_EQ(stop->text(), "&Stop Checking All");
    EXPECT_FALSE(stop->isEnabled());
    EXPECT_FALSE(advanced->isVisible());
    EXPECT_FALSE(advancedSepBar->isVisible());

    // The account's tab: its Check starts its check.
    OpenLogMenu(1);
    ASSERT_TRUE(Trigger("pmnuCheckStatusCheck"));
    ASSERT_TRUE(QTest::qWaitFor([&stall] { return stall.Accepted() == 1; }, 120000));
    // Opened again so that the menu reflects the check now running.
    OpenLogMenu(1);
    EXPECT_EQ(check->text(), "C&heck");
    EXPECT_EQ(stop->text(), "&Stop Checking");
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_TRUE(forceStop->isEnabled());
    EXPECT_TRUE(advanced->isVisible());
    ASSERT_TRUE(Trigger("pmnuCheckStatusStopCheck"));
    // The server is released only after Stop was asked for; the wait that follows makes sure the
    // check has ended before the log is written to.
    stall.Release();
    WaitUntilChecksEnded();

    Log().AddAccountLog(id, "copy me", TLogColour::clBlue);
    // The account's tab is still the current one, so Select All is expected to reach the end of
    // its log.
    ASSERT_TRUE(Trigger("actnEditSelectAll"));
    EXPECT_TRUE(Log(id)->textCursor().selectedText().endsWith("copy me"));
}
