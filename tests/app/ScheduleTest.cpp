// The check schedule: the tick with the default and own schedules, the next
// check time, suspending, the check at start-up, the force stop, the Check,
// Run and Browse menus and the tool bar's check buttons.
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include "WindowAccounts.h"
#include "checking/CheckAccounts.h"
#include "gui/MainWindowTestBase.h"
#include "records/ProgramsFile.h"
#include "records/Settings.h"

using records::CreateDataFolders;
using records::ProgramTypeWebpage;
using records::TAccountRecord;
using records::TProgramRecord;
using records::TProgramsFile;
using records::TSettings;

using namespace testsupport;
using platform::EncodeDateTime;
using platform::TDateTime;

namespace {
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
    void StartAt(TDateTime time) {
        ASSERT_EQ(Start(), ecNormal);
        now = time;
        window->CurrentTime = [this] { return now; };
    }
    // Runs one tick at that time; the accounts whose check it started.
    std::vector<int32_t> TickAt(TDateTime time) {
        now = time;
        window->tmrCheckTimer();
        std::vector<int32_t> checked;
        for (const auto& [id, info] : window->AccountInfos)
            if (id != -1 && window->CheckManager->IsAccountChecking(id)) checked.push_back(id);
        window->CheckManager->StopAllAndWait();
        return checked;
    }
    QString NextCheckPanel() {
        window->ShowNextCheckTime();
        return window->StatusPanels[1]->text();
    }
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
    const int32_t id = MakeAccount("Home");
    WithSettings([](TSettings& s) {
        s.SetTimeCheck(true);
        s.SetIntervalMinutes(10);
    });
    StartAt(At(10, 0, 30));
    EXPECT_TRUE(window->tmrCheck->isActive());
    EXPECT_EQ(window->tmrCheck->timerType(), Qt::PreciseTimer);
    EXPECT_EQ(NextCheckPanel(), "Next check at: 10:10");
    std::vector<int> checks;
    for (int tick = 1; tick <= 20; ++tick)
        if (TickAt(At(10, tick, 30)) == std::vector<int32_t>{id}) checks.push_back(tick);
    EXPECT_EQ(checks, (std::vector<int>{10, 20}));
    EXPECT_EQ(window->Schedule().DefaultCountdown(), 10);

    // The timer itself runs the tick.
    now = At(11, 0, 30);
    window->tmrCheck->start(1);
    QTRY_COMPARE_WITH_TIMEOUT(window->Schedule().LastTickTime(), now, 5000);
    window->tmrCheck->stop();
    window->CheckManager->StopAllAndWait();
}

TEST_F(ScheduleTest, AListedTimeChecksOnceAtTheTickThatReachesIt) {
    const int32_t id = MakeAccount("Home");
    WithSettings([](TSettings& s) {
        s.SetCheckAtSpecifiedTime(true);
        s.SetSpecifiedTimes({TimeOfDay(8, 30)});
        // Without its switch the interval never makes a tick due.
        s.SetTimeCheck(false);
        s.SetIntervalMinutes(0);
    });
    StartAt(At(8, 27, 40));
    const std::vector<int32_t> none, home{id};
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
    {
        THoldAutoCheck hold(*window);
        EXPECT_EQ(TickAt(At(8, 30, 40, 16)), none);
    }
    EXPECT_EQ(TickAt(At(8, 31, 40, 16)), none);
}

TEST_F(ScheduleTest, AnIntervalRunningOutWhileADialogIsOpenChecksAtTheNextTick) {
    const int32_t id = MakeAccount("Home");
    WithSettings([](TSettings& s) {
        s.SetTimeCheck(true);
        s.SetIntervalMinutes(5);
    });
    StartAt(At(9, 0, 10));
    const std::vector<int32_t> none, home{id};
    for (int tick = 1; tick <= 4; ++tick) EXPECT_EQ(TickAt(At(9, tick, 10)), none);
    {
        THoldAutoCheck hold(*window);
        for (int tick = 5; tick <= 7; ++tick) EXPECT_EQ(TickAt(At(9, tick, 10)), none);
        // A countdown that ran out shows the next tick.
        EXPECT_EQ(NextCheckPanel(), "Next check at: 09:08");
    }
    EXPECT_EQ(TickAt(At(9, 8, 10)), home);
    EXPECT_EQ(window->Schedule().DefaultCountdown(), 5);
}

TEST_F(ScheduleTest, TheNextCheckTimeKeepsTheCandidatesDays) {
    // Tomorrow's 07:00 of one account does not beat today's 15:05 of another;
    // an account without any automatic check hides nothing.
    const int32_t early = MakeAccount("Early", [](TAccountRecord& r) {
        r.UseOwnCheckingSettings = true;
        r.CheckAtSpecifiedTime = true;
        r.SpecifiedTime = TimeOfDay(7, 0);
    });
    const int32_t later = MakeAccount("Later", [](TAccountRecord& r) {
        r.UseOwnCheckingSettings = true;
        r.TimeCheck = true;
        r.IntervalMinutes = 125;
    });
    MakeAccount("Manual", [](TAccountRecord& r) { r.UseOwnCheckingSettings = true; });
    StartAt(At(13, 0));
    ASSERT_NE(window->Schedule().AccountSchedule(early), nullptr);
    EXPECT_TRUE(window->Schedule().AccountSchedule(early)->UseOwnCheckingSettings);
    EXPECT_EQ(window->Schedule().Countdown(later), 125);
    EXPECT_EQ(NextCheckPanel(), "Next check at: 15:05");
}

TEST_F(ScheduleTest, SuspendingStopsTheTimerAndResumingRestartsEveryCountdown) {
    const int32_t own = MakeAccount("Own", [](TAccountRecord& r) {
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
    EXPECT_EQ(window->Schedule().Countdown(own), 5);

    findAction(window.get(), "mnuToolsSuspend")->trigger();
    EXPECT_TRUE(window->Schedule().Suspended());
    EXPECT_TRUE(TSettings().GetSuspend());
    EXPECT_FALSE(window->tmrCheck->isActive());
    EXPECT_EQ(window->StatusPanels[1]->text(), "Next check at: Unknown");
    EXPECT_EQ(window->TrayMode, 1);
    EXPECT_TRUE(findAction(window.get(), "pmnuTrayIconSuspend")->isChecked());

    findAction(window.get(), "pmnuTrayIconSuspend")->trigger();
    EXPECT_FALSE(window->Schedule().Suspended());
    EXPECT_FALSE(findAction(window.get(), "mnuToolsSuspend")->isChecked());
    EXPECT_TRUE(window->tmrCheck->isActive());
    EXPECT_EQ(window->Schedule().Countdown(own), 7);
    EXPECT_EQ(window->Schedule().DefaultCountdown(), 10);
    EXPECT_EQ(window->TrayMode, 0);
    EXPECT_EQ(window->StatusPanels[1]->text(), "Next check at: 12:09");
}

TEST_F(ScheduleTest, CheckAtStartupTakesTheOwnStartupAccountsAlways) {
    const int32_t own = MakeAccount("Own", [](TAccountRecord& r) {
        r.UseOwnCheckingSettings = true;
        r.CheckOnStartup = true;
    });
    const int32_t plain = MakeAccount("Plain");
    StartAt(At(8, 0));
    // The start itself ran the check: stop it before looking again.
    window->CheckManager->StopAllAndWait();
    window->CheckAtStartup(false);
    EXPECT_TRUE(window->CheckManager->IsAccountChecking(own));
    EXPECT_FALSE(window->CheckManager->IsAccountChecking(plain));
    window->CheckManager->StopAllAndWait();
    window->CheckAtStartup(true);
    EXPECT_TRUE(window->CheckManager->IsAccountChecking(own));
    EXPECT_TRUE(window->CheckManager->IsAccountChecking(plain));
    window->CheckManager->StopAllAndWait();
}

TEST_F(ScheduleTest, AForceStopAsksOnceAndNotWhileOneRuns) {
    const int32_t id = MakeAccount("Home");
    StartAt(At(8, 0));
    hooks().setNextAnswer(platform::TBoxAnswer::No);
    window->ForceStopCheck(id);
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_EQ(hooks().boxes[0].text, "Stop checking this account by force? Its connection will be cut.");
    EXPECT_EQ(hooks().boxes[0].caption, "Confirm");
    EXPECT_EQ(hooks().boxes[0].buttons, platform::TBoxButtons::YesNo);
    EXPECT_TRUE(window->ForceStoppingIds.empty());

    window->ForceStoppingIds.push_back(id);
    window->ForceStopCheck(id);
    EXPECT_EQ(hooks().boxes.size(), 1u);
    window->ForceStoppingIds.clear();

    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    window->CheckAccount(id);
    window->ForceStopCheck(id);
    EXPECT_FALSE(window->CheckManager->IsAccountChecking(id));
    EXPECT_TRUE(window->ForceStoppingIds.empty());
}

TEST_F(ScheduleTest, CheckMenusAndButtonsFollowTheAccounts) {
    StartAt(At(8, 0));
    EXPECT_FALSE(window->tlbtnCheckAll->isEnabled());
    EXPECT_FALSE(window->tlbtnCheck->isEnabled());
    EXPECT_EQ(window->StatusPanels[1]->text(), "Next check at: Unknown");
    EXPECT_EQ(findAction(window.get(), "mnuFileCheckAll")->shortcut(), QKeySequence("Ctrl+K"));
    EXPECT_EQ(findAction(window.get(), "mnuFileStopCheck")->shortcut(), QKeySequence("Ctrl+S"));

    const int32_t home = MakeAccount("Home");
    const int32_t work = MakeAccount("Work");
    window->AfterAccountImport({home, work});
    EXPECT_TRUE(window->tlbtnCheckAll->isEnabled());
    EXPECT_TRUE(window->tlbtnCheck->isEnabled());
    for (const char* name : {"mnuFileCheck", "pmnuTrayIconCheck", "pmnuCheckAccount"}) {
        auto* menu = findWidget<QMenu>(window.get(), name);
        ASSERT_EQ(menu->actions().size(), 2) << name;
        EXPECT_EQ(menu->actions()[1]->text(), "Work") << name;
    }
    findWidget<QMenu>(window.get(), "mnuFileCheck")->actions()[1]->trigger();
    EXPECT_TRUE(window->CheckManager->IsAccountChecking(work));
    EXPECT_FALSE(window->CheckManager->IsAccountChecking(home));
    window->UpdateToolbar();
    EXPECT_TRUE(window->tlbtnStopCheck->isEnabled());
    ASSERT_TRUE(trigger(window.get(), "mnuFileStopCheck"));
    window->CheckManager->StopAllAndWait();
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
