// The check schedule: the tick with the default and own schedules, the next
// check time, suspending, the check at start-up, the force stop, the Check,
// Run and Browse menus and the tool bar's check buttons.
#include <algorithm>
#include <functional>

#include <QCoreApplication>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QRegularExpression>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTimerEvent>

#include "StallingPop3.h"
#include "WindowAccounts.h"
#include "gui/MainWindowTestBase.h"
#include "records/ProgramsFile.h"
#include "records/Settings.h"

using records::CreateDataFolders;
using records::ProgramTypeWebpage;
using records::TAccountRecord;
using records::TProgramRecord;
using records::TProgramsFile;
using records::TSettings;

using app::ecNormal;

using namespace testsupport;
using platform::EncodeDateTime;
using platform::TDateTime;

namespace {
using Names = std::vector<std::string>;

class ScheduleTest : public MainWindowTest {
protected:
    // Times below are written as a 24-hour locale shows them.
    void SetUp() override {
        MainWindowTest::SetUp();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override {
        MainWindowTest::TearDown();
        QLocale::setDefault(QLocale::c());
    }
    // Starts the window with the schedule on the test's clock at that time.
    void StartAt(TDateTime time) {
        ASSERT_EQ(Start(), ecNormal);
        WaitUntilChecksEnded();
        now = time;
        window->SetClock([this] { return now; });
        // The start showed the next check by the system's clock. Suspending
        // and resuming restart the countdowns and the ticks, as fresh as the
        // start left them, and show it by the test's.
        ASSERT_TRUE(Trigger("mnuToolsSuspend"));
        ASSERT_TRUE(Trigger("mnuToolsSuspend"));
    }
    QTimer* CheckTimer() { return Control<QTimer>("tmrCheck"); }
    // Runs one tick of the check timer at that time; the accounts whose check
    // it started, once they have ended.
    Names TickAt(TDateTime time) {
        now = time;
        QTimer* timer = CheckTimer();
        EXPECT_TRUE(timer->isActive()) << "a tick comes from a running timer only";
        return ChecksStartedBy([timer] {
            // The timer's own event: it fires now rather than in a minute.
            QTimerEvent tick(timer->timerId());
            QCoreApplication::sendEvent(timer, &tick);
        });
    }
    // The All Accounts log: a round clears it, and each check begins with
    // its "Start checking" line there.
    QPlainTextEdit* AllAccountsLog() { return Control<QWidget>("tbshtLogAllAccounts")->findChild<QPlainTextEdit*>("LogEdit"); }
    // The accounts the All Accounts log says the last round started, by name.
    Names LoggedStarts() {
        static const QRegularExpression start("Start checking '(.*)' \\.\\.\\.$");
        Names names;
        for (const QString& line : AllAccountsLog()->toPlainText().split('\n'))
            if (const auto match = start.match(line); match.hasMatch())
                names.push_back(match.captured(1).toStdString());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Runs the action; the accounts whose check it started, once every check
    // has ended (none when the log did not change).
    Names ChecksStartedBy(const std::function<void()>& action) {
        bool written = false;
        const auto watch = QObject::connect(AllAccountsLog(), &QPlainTextEdit::textChanged, [&written] { written = true; });
        action();
        WaitUntilChecksEnded();
        QObject::disconnect(watch);
        return written ? LoggedStarts() : Names{};
    }
    // The tool bar's Stop is enabled while anything checks.
    void WaitUntilChecksEnded() {
        QAction* stop = findAction(window.get(), "tlbtnStopCheckAction");
        EXPECT_TRUE(QTest::qWaitFor([stop] { return !stop->isEnabled(); }, 120000)) << "a check did not end";
    }
    // Opens the check-log pop-up on the account's tab (-1 All Accounts).
    void OpenLogMenu(int32_t id) {
        auto* tabs = Control<QTabWidget>("pgctrCheckStatus");
        const QString page = id == -1 ? QString("tbshtLogAllAccounts") : QString("tbshtLog%1").arg(id);
        tabs->setCurrentWidget(Control<QWidget>(page.toUtf8().constData()));
        auto* menu = Control<QMenu>("pmnuCheckStatus");
        menu->popup(QPoint(0, 0));
        menu->hide();
    }
    QString NextCheckPanel() { return StatusPanelText(1); }
    void WithSettings(const std::function<void(TSettings&)>& set) {
        CreateDataFolders();
        TSettings settings;
        set(settings);
    }

    TDateTime now = 0;
};

TDateTime At(int hour, int minute, int second = 0, int day = 14) {
    return EncodeDateTime(2026, 12, day, hour, minute, second);
}
TDateTime TimeOfDay(int hour, int minute) { return EncodeDateTime(1899, 12, 30, hour, minute); }
}  // namespace

// The panel follows the locale's short time format, as the Date column does.
TEST_F(ScheduleTest, TheNextCheckTimeIsShownInTheLocalesShortTimeFormat) {
    MakeAccount("Home");
    WithSettings([](TSettings& s) {
        s.SetTimeCheck(true);
        s.SetIntervalMinutes(10);
    });
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QLocale::setDefault(us);
    StartAt(At(9, 5, 30));
    const QString text = NextCheckPanel();
    EXPECT_EQ(text, "Next check at: " + us.toString(QTime(9, 15), QLocale::ShortFormat));
    EXPECT_TRUE(text.contains("9:15") && text.contains("AM") && !text.contains("09:15")) << text.toStdString();
}

TEST_F(ScheduleTest, TheDefaultIntervalChecksEveryTenthTick) {
    MakeAccount("Home");
    WithSettings([](TSettings& s) {
        s.SetTimeCheck(true);
        s.SetIntervalMinutes(10);
    });
    StartAt(At(10, 0, 30));
    QTimer* timer = CheckTimer();
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(NextCheckPanel(), "Next check at: 10:10");
    std::vector<int> checks;
    for (int tick = 1; tick <= 20; ++tick)
        if (TickAt(At(10, tick, 30)) == Names{"Home"}) checks.push_back(tick);
    EXPECT_EQ(checks, (std::vector<int>{10, 20}));
    // The countdown began again with the check.
    EXPECT_EQ(NextCheckPanel(), "Next check at: 10:30");

    // The timer itself runs the tick: the tenth one from here checks.
    for (int tick = 21; tick <= 29; ++tick) EXPECT_EQ(TickAt(At(10, tick, 30)), Names{});
    now = At(10, 30, 30);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] { timer->stop(); }, Qt::SingleShotConnection);
    timer->start(1);
    QTRY_COMPARE_WITH_TIMEOUT(NextCheckPanel(), QString("Next check at: 10:40"), 5000);
    WaitUntilChecksEnded();
    EXPECT_EQ(LoggedStarts(), Names{"Home"});
}

TEST_F(ScheduleTest, AListedTimeChecksOnceAtTheTickThatReachesIt) {
    MakeAccount("Home");
    WithSettings([](TSettings& s) {
        s.SetCheckAtSpecifiedTime(true);
        s.SetSpecifiedTimes({TimeOfDay(8, 30)});
        // Without its switch the interval never makes a tick due.
        s.SetTimeCheck(false);
        s.SetIntervalMinutes(0);
    });
    StartAt(At(8, 27, 40));
    const Names none, home{"Home"};
    EXPECT_EQ(TickAt(At(8, 28, 40)), none);
    EXPECT_EQ(TickAt(At(8, 29, 40)), none);
    EXPECT_EQ(TickAt(At(8, 30, 40)), home);
    // A second tick in the same minute, and the next minute: nothing.
    EXPECT_EQ(TickAt(At(8, 30, 59)), none);
    EXPECT_EQ(TickAt(At(8, 31, 40)), none);
    // The next day a tick delayed across the minute still checks.
    EXPECT_EQ(TickAt(At(8, 29, 59, 15)), none);
    EXPECT_EQ(TickAt(At(8, 31, 2, 15)), home);
    // With a dialog open at 08:30 the day's check is skipped.
    EXPECT_EQ(TickAt(At(8, 29, 40, 16)), none);
    WhileADialogIsOpen([&] { EXPECT_EQ(TickAt(At(8, 30, 40, 16)), none); });
    EXPECT_EQ(TickAt(At(8, 31, 40, 16)), none);
}

TEST_F(ScheduleTest, AnIntervalRunningOutWhileADialogIsOpenChecksAtTheNextTick) {
    MakeAccount("Home");
    WithSettings([](TSettings& s) {
        s.SetTimeCheck(true);
        s.SetIntervalMinutes(5);
    });
    StartAt(At(9, 0, 10));
    const Names none, home{"Home"};
    for (int tick = 1; tick <= 4; ++tick) EXPECT_EQ(TickAt(At(9, tick, 10)), none);
    WhileADialogIsOpen([&] {
        for (int tick = 5; tick <= 7; ++tick) EXPECT_EQ(TickAt(At(9, tick, 10)), none);
    });
    EXPECT_EQ(TickAt(At(9, 8, 10)), home);
    // The countdown began again with that check.
    EXPECT_EQ(NextCheckPanel(), "Next check at: 09:13");
}

TEST_F(ScheduleTest, TheNextCheckTimeKeepsTheCandidatesDays) {
    // Tomorrow's 07:00 of one account does not beat today's 15:05 of another;
    // an account without any automatic check hides nothing.
    MakeAccount("Early", [](TAccountRecord& r) {
        r.UseOwnCheckingSettings = true;
        r.CheckAtSpecifiedTime = true;
        r.SpecifiedTime = TimeOfDay(7, 0);
    });
    MakeAccount("Later", [](TAccountRecord& r) {
        r.UseOwnCheckingSettings = true;
        r.TimeCheck = true;
        r.IntervalMinutes = 125;
    });
    MakeAccount("Manual", [](TAccountRecord& r) { r.UseOwnCheckingSettings = true; });
    StartAt(At(13, 0));
    EXPECT_EQ(NextCheckPanel(), "Next check at: 15:05");
    // Tomorrow's 07:00 is the early account's own.
    EXPECT_EQ(TickAt(At(7, 0, 30, 15)), Names{"Early"});
}

TEST_F(ScheduleTest, SuspendingStopsTheTimerAndResumingRestartsEveryCountdown) {
    MakeAccount("Own", [](TAccountRecord& r) {
        r.UseOwnCheckingSettings = true;
        r.TimeCheck = true;
        r.IntervalMinutes = 7;
    });
    MakeAccount("Default");
    WithSettings([](TSettings& s) {
        s.SetTimeCheck(true);
        s.SetIntervalMinutes(10);
    });
    StartAt(At(12, 0));
    TickAt(At(12, 1));
    TickAt(At(12, 2));
    auto* tray = Control<QSystemTrayIcon>("tiMain");

    ASSERT_TRUE(Trigger("mnuToolsSuspend"));
    EXPECT_TRUE(TSettings().GetSuspend());
    EXPECT_FALSE(CheckTimer()->isActive());
    EXPECT_EQ(NextCheckPanel(), "Next check at: Unknown");
    EXPECT_EQ(tray->toolTip(), "Mailkeep - Suspended");
    EXPECT_TRUE(findAction(window.get(), "pmnuTrayIconSuspend")->isChecked());

    ASSERT_TRUE(Trigger("pmnuTrayIconSuspend"));
    EXPECT_FALSE(TSettings().GetSuspend());
    EXPECT_FALSE(findAction(window.get(), "mnuToolsSuspend")->isChecked());
    EXPECT_TRUE(CheckTimer()->isActive());
    EXPECT_EQ(tray->toolTip(), "Mailkeep");
    EXPECT_EQ(NextCheckPanel(), "Next check at: 12:09");
    // Both countdowns began again: the own one's 7 ticks, the default's 10.
    std::vector<std::pair<int, Names>> checks;
    for (int tick = 1; tick <= 10; ++tick)
        if (Names started = TickAt(At(12, 2 + tick)); !started.empty()) checks.emplace_back(tick, started);
    EXPECT_EQ(checks, (std::vector<std::pair<int, Names>>{{7, {"Own"}}, {10, {"Default"}}}));
}

TEST_F(ScheduleTest, CheckAtStartupTakesTheOwnStartupAccountsAlways) {
    MakeAccount("Own", [](TAccountRecord& r) {
        r.UseOwnCheckingSettings = true;
        r.CheckOnStartup = true;
    });
    MakeAccount("Plain");
    // Not all accounts (the setting's default): the own start-up one only.
    ASSERT_EQ(Start(), ecNormal);
    WaitUntilChecksEnded();
    EXPECT_EQ(LoggedStarts(), Names{"Own"});
    Finish();

    WithSettings([](TSettings& s) { s.SetCheckAllOnStartup(true); });
    ASSERT_EQ(Start(), ecNormal);
    WaitUntilChecksEnded();
    EXPECT_EQ(LoggedStarts(), (Names{"Own", "Plain"}));
}

TEST_F(ScheduleTest, AForceStopAsksOnceAndNotWhileOneRuns) {
    StallingPop3 stall;
    const int32_t id = MakeAccount("Home", [&stall](TAccountRecord& r) { r.IncomingPort = stall.Port(); });
    StartAt(At(8, 0));
    OpenLogMenu(id);
    ASSERT_TRUE(Trigger("pmnuCheckStatusCheck"));
    ASSERT_TRUE(QTest::qWaitFor([&stall] { return stall.Accepted() == 1; }, 120000));
    OpenLogMenu(id);

    // Asked while the box is open, it asks nothing more.
    hooks().setNextAnswer(platform::TBoxAnswer::No);
    WhileNextBoxIsOpen([this] { EXPECT_TRUE(Trigger("pmnuCheckStatusAdvancedForceStopCheck")); });
    ASSERT_TRUE(Trigger("pmnuCheckStatusAdvancedForceStopCheck"));
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_EQ(hooks().boxes[0].text, "Stop checking this account by force? Its connection will be cut.");
    EXPECT_EQ(hooks().boxes[0].caption, "Confirm");
    EXPECT_EQ(hooks().boxes[0].buttons, platform::TBoxButtons::YesNo);
    EXPECT_TRUE(findAction(window.get(), "tlbtnStopCheckAction")->isEnabled()) << "No leaves the check running";

    // After No a new request asks again; Yes stops the check before the
    // command returns (the server lets go meanwhile, so within the wait).
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    WhileNextBoxIsOpen([&stall] { stall.Release(); });
    ASSERT_TRUE(Trigger("pmnuCheckStatusAdvancedForceStopCheck"));
    EXPECT_EQ(hooks().boxes.size(), 2u);
    EXPECT_FALSE(findAction(window.get(), "tlbtnStopCheckAction")->isEnabled());
}

TEST_F(ScheduleTest, CheckMenusAndButtonsFollowTheAccounts) {
    StartAt(At(8, 0));
    EXPECT_FALSE(findAction(window.get(), "tlbtnCheckAllAction")->isEnabled());
    EXPECT_FALSE(findAction(window.get(), "tlbtnCheckAction")->isEnabled());
    EXPECT_EQ(NextCheckPanel(), "Next check at: Unknown");
    EXPECT_EQ(findAction(window.get(), "mnuFileCheckAll")->shortcut(), QKeySequence("Ctrl+K"));
    EXPECT_EQ(findAction(window.get(), "mnuFileStopCheck")->shortcut(), QKeySequence("Ctrl+S"));

    const int32_t home = MakeAccount("Home");
    const int32_t work = MakeAccount("Work");
    dialogs.OnImportAccountsWizard = [&](QWidget*) { return std::vector<int32_t>{home, work}; };
    ASSERT_TRUE(Trigger("mnuToolsImportAccounts"));
    EXPECT_TRUE(findAction(window.get(), "tlbtnCheckAllAction")->isEnabled());
    EXPECT_TRUE(findAction(window.get(), "tlbtnCheckAction")->isEnabled());
    for (const char* name : {"mnuFileCheck", "pmnuTrayIconCheck", "pmnuCheckAccount"}) {
        auto* menu = findWidget<QMenu>(window.get(), name);
        ASSERT_EQ(menu->actions().size(), 2) << name;
        EXPECT_EQ(menu->actions()[1]->text(), "Work") << name;
    }
    const Names started = ChecksStartedBy([this] {
        findWidget<QMenu>(window.get(), "mnuFileCheck")->actions()[1]->trigger();
        EXPECT_TRUE(findAction(window.get(), "tlbtnStopCheckAction")->isEnabled());
        EXPECT_TRUE(Trigger("mnuFileStopCheck"));
    });
    EXPECT_EQ(started, Names{"Work"});
}

TEST_F(ScheduleTest, RunAndBrowseHoldTheProgramsAndPages) {
    CreateDataFolders();
    {
        TProgramsFile programs;
        TProgramRecord program;
        program.Name = "Mailer";
        program.Path = "/usr/bin/mailer";
        ASSERT_TRUE(programs.AddProgram(program));
        TProgramRecord page;
        page.Type = ProgramTypeWebpage;
        page.Name = "Webmail";
        page.Path = "https://mail.example/";
        ASSERT_TRUE(programs.AddProgram(page));
    }
    StartAt(At(8, 0));
    for (const auto& [name, caption] : std::vector<std::pair<const char*, QString>>{
             {"mnuToolsRun", "Mailer"},
             {"pmnuTrayIconRun", "Mailer"},
             {"mnuToolsBrowse", "Webmail"},
             {"pmnuTrayIconBrowse", "Webmail"}}) {
        auto* menu = findWidget<QMenu>(window.get(), name);
        ASSERT_EQ(menu->actions().size(), 1) << name;
        EXPECT_EQ(menu->actions()[0]->text(), caption) << name;
    }
}
