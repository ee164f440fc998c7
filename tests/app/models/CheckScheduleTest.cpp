// The check schedule without a window: the tick with the default and own
// schedules, holding checks back, suspending, the accounts' countdowns, the
// check at the start and the next check time with its text.
#include <gtest/gtest.h>

#include <QLocale>
#include <algorithm>
#include <map>

#include "app/models/CheckSchedule.h"
#include "platform/DateTime.h"

using app::models::TCheckSchedule;
using app::models::TDefaultSchedule;

using records::TAccountSchedule;

using platform::EncodeDateTime;
using platform::TDateTime;

namespace {
// A moment on a fixed date. The day can be given to cross midnight or to leave a gap of days
// between two ticks.
TDateTime At(int hour, int minute, int second = 0, int day = 14) {
    return EncodeDateTime(2026, 12, day, hour, minute, second);
}
// A TDateTime counts in days, so this is the tolerance for sums of fractions that need not come
// out bit for bit equal.
constexpr double kSecond = 1.0 / 86400;

// 30 December 1899 is day zero of a TDateTime, which leaves just the fraction of the day: 06:00 is
// 0.25. Listed times carry no date of their own.
TDateTime TimeOfDay(int hour, int minute) { return EncodeDateTime(1899, 12, 30, hour, minute); }

TDefaultSchedule EveryMinutes(uint16_t minutes) {
    TDefaultSchedule defaults;
    defaults.TimeCheck = true;
    defaults.IntervalMinutes = minutes;
    return defaults;
}

TAccountSchedule OwnEvery(int16_t minutes) {
    TAccountSchedule own;
    own.UseOwnCheckingSettings = true;
    own.TimeCheck = true;
    own.IntervalMinutes = minutes;
    return own;
}

// Leaves the interval check unset, so the listed time alone makes such an account due.
TAccountSchedule OwnAt(TDateTime time) {
    TAccountSchedule own;
    own.UseOwnCheckingSettings = true;
    own.CheckAtSpecifiedTime = true;
    own.SpecifiedTime = time;
    return own;
}

// The ticks from 1 to count minutes after start at which id was due.
std::vector<int> DueTicks(TCheckSchedule& schedule, int32_t id, int count, TDateTime start) {
    std::vector<int> ticks;
    for (int tick = 1; tick <= count; ++tick) {
        // Adds whole minutes as fractions of a day and keeps the seconds of start. From 08:27:40
        // the ticks fall at 08:28:40, 08:29:40 and so on.
        const std::vector<int32_t> due = schedule.Tick(start + tick / 1440.0);
        if (std::find(due.begin(), due.end(), id) != due.end()) ticks.push_back(tick);
    }
    return ticks;
}

class CheckScheduleTest : public testing::Test {
protected:
    // The texts expected below, such as "07:00", need a 24-hour clock with a leading zero. The
    // default locale belongs to the whole process, so TearDown sets it back for the tests that
    // follow.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany)); }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }
    TCheckSchedule schedule;
};
}  // namespace

TEST_F(CheckScheduleTest, DefaultAndOwnIntervalsCountDownTickByTick) {
    schedule.SetDefaults(EveryMinutes(10), false);
    // A schedule without its own settings follows the defaults, here every 10 minutes.
    schedule.SetAccount(1, TAccountSchedule{});
    schedule.SetAccount(2, OwnEvery(7));
    schedule.SetAccount(3, OwnEvery(0));  // 0 counts as one minute
    EXPECT_EQ(schedule.DefaultCountdown(), 10);
    EXPECT_EQ(schedule.Countdown(2), 7);
    EXPECT_EQ(schedule.Countdown(99), 0);
    EXPECT_EQ(schedule.AccountSchedule(99), nullptr);

    std::map<int32_t, std::vector<int>> ticks;
    for (int tick = 1; tick <= 21; ++tick)
        for (int32_t id : schedule.Tick(At(10, tick, 30))) ticks[id].push_back(tick);
    EXPECT_EQ(ticks[1], (std::vector<int>{10, 20}));
    EXPECT_EQ(ticks[2], (std::vector<int>{7, 14, 21}));
    EXPECT_EQ(ticks[3].size(), 21u);
    EXPECT_EQ(schedule.LastTickTime(), At(10, 21, 30));
    // The default countdown started again at 10 on tick 20 and lost one on tick 21. Account 2 was
    // due on tick 21 itself, so it stands at its full 7 again.
    EXPECT_EQ(schedule.DefaultCountdown(), 9);
    EXPECT_EQ(schedule.Countdown(2), 7);
}

TEST_F(CheckScheduleTest, AHeldIntervalChecksAtTheNextAllowedTickAndAHeldListedTimeIsSkipped) {
    TDefaultSchedule defaults = EveryMinutes(5);
    schedule.SetDefaults(defaults, false);
    schedule.SetAccount(1, TAccountSchedule{});
    schedule.SetAccount(2, OwnAt(TimeOfDay(9, 6)));
    const std::vector<int32_t> none, first{1}, second{2};
    // Four ticks take the countdown from 5 to 1, so nothing is due yet.
    for (int tick = 1; tick <= 4; ++tick) EXPECT_EQ(schedule.Tick(At(9, tick, 10)), none);
    schedule.SetAutoCheckAllowed(false);
    // Tick 5 would have checked account 1 and tick 6 passes account 2's 09:06. Both are held back,
    // but the ticks still go on.
    for (int tick = 5; tick <= 7; ++tick) EXPECT_EQ(schedule.Tick(At(9, tick, 10)), none);
    // The countdown ran out: the next tick is the next check.
    EXPECT_NEAR(schedule.NextCheckTime(At(9, 7, 10)), At(9, 8), kSecond);
    schedule.SetAutoCheckAllowed(true);
    // The held interval check is made up at once, while the 09:06 missed during the hold is not.
    EXPECT_EQ(schedule.Tick(At(9, 8, 10)), first);
    EXPECT_EQ(schedule.DefaultCountdown(), 5);
    // 09:06 passed while held: tomorrow's tick reaching it checks.
    EXPECT_EQ(schedule.Tick(At(9, 5, 50, 15)), none);
    // The last tick was at 09:05:50, so this one is the first to reach 09:06. Account 1 is not
    // due: the two ticks of this day took its countdown from 5 to 3, because a countdown goes by
    // ticks and not by the time between them.
    EXPECT_EQ(schedule.Tick(At(9, 6, 5, 15)), second);
}

TEST_F(CheckScheduleTest, AnAccountsCountdownRestartsOnlyWhenItsIntervalChanges) {
    schedule.SetAccount(1, OwnEvery(10));
    schedule.Tick(At(8, 1));
    schedule.Tick(At(8, 2));
    EXPECT_EQ(schedule.Countdown(1), 8);
    TAccountSchedule renamed = OwnEvery(10);
    renamed.CheckOnStartup = true;
    // The interval is the same 10 minutes, so the countdown stays at 8 although the new startup
    // setting is taken over.
    schedule.SetAccount(1, renamed);
    EXPECT_EQ(schedule.Countdown(1), 8);
    EXPECT_TRUE(schedule.AccountSchedule(1)->CheckOnStartup);
    schedule.SetAccount(1, OwnEvery(20));
    EXPECT_EQ(schedule.Countdown(1), 20);
    // Back on the default schedule the own one is kept, countdown and all.
    schedule.SetAccount(1, TAccountSchedule{});
    // The schedule passed in has an interval of 0, yet 20 stays: without own settings just the use
    // of them is switched off.
    EXPECT_FALSE(schedule.AccountSchedule(1)->UseOwnCheckingSettings);
    EXPECT_EQ(schedule.AccountSchedule(1)->IntervalMinutes, 20);
    EXPECT_EQ(schedule.Countdown(1), 20);
    // Leaving and coming back starts afresh.
    schedule.RemoveAccount(1);
    schedule.SetAccount(1, TAccountSchedule{});
    EXPECT_EQ(schedule.AccountSchedule(1)->IntervalMinutes, 0);
}

TEST_F(CheckScheduleTest, SettingsAndSuspendingRestartTheCountdowns) {
    schedule.SetDefaults(EveryMinutes(10), false);
    schedule.SetAccount(1, OwnEvery(7));
    schedule.Tick(At(12, 1));
    schedule.Tick(At(12, 2));
    // Unchanged settings keep the countdown; a new interval restarts it.
    TDefaultSchedule listed = EveryMinutes(10);
    listed.CheckAtSpecifiedTime = true;
    // Two ticks took 10 down to 8. Switching the listed times on does not touch the interval, so
    // the countdown goes on from there.
    schedule.SetDefaults(listed, false);
    EXPECT_EQ(schedule.DefaultCountdown(), 8);
    schedule.SetDefaults(EveryMinutes(15), false);
    EXPECT_EQ(schedule.DefaultCountdown(), 15);
    // 7 less two ticks: a new default interval leaves an account's own countdown alone.
    EXPECT_EQ(schedule.Countdown(1), 5);

    schedule.SetSuspended(true);
    EXPECT_TRUE(schedule.Suspended());
    EXPECT_TRUE(schedule.IsAutoCheckOff());
    // Suspending puts the countdown back from 5 to its full 7.
    EXPECT_EQ(schedule.Countdown(1), 7);
    // A tick while suspended must not use up a minute: after resuming, both countdowns are still
    // full.
    schedule.Tick(At(12, 3));
    schedule.SetSuspended(false);
    EXPECT_FALSE(schedule.IsAutoCheckOff());
    EXPECT_EQ(schedule.Countdown(1), 7);
    EXPECT_EQ(schedule.DefaultCountdown(), 15);
}

TEST_F(CheckScheduleTest, AutomaticCheckingIsOffWhenNoScheduleRuns) {
    struct Case {
        TDefaultSchedule defaults;
        std::vector<TAccountSchedule> accounts;
        bool off;
    };
    // Checking at listed times with an empty list can never come due, so it counts as no schedule.
    TDefaultSchedule listedWithoutTimes;
    listedWithoutTimes.CheckAtSpecifiedTime = true;
    TDefaultSchedule listed = listedWithoutTimes;
    listed.SpecifiedTimes = {TimeOfDay(8, 0)};
    // Own settings with neither an interval nor a listed time: this account is checked by hand
    // only, whatever the defaults say.
    TAccountSchedule ownManual;
    ownManual.UseOwnCheckingSettings = true;
    // The defaults matter just for an account that follows them, so a 5-minute default beside a
    // lone manual account is still off. In the last case one account with a time of its own is
    // enough to turn checking on.
    const Case cases[] = {
        {EveryMinutes(5), {}, true},  // no accounts
        {EveryMinutes(5), {TAccountSchedule{}}, false},
        {listedWithoutTimes, {TAccountSchedule{}}, true},
        {listed, {TAccountSchedule{}}, false},
        {EveryMinutes(5), {ownManual}, true},
        {TDefaultSchedule{}, {ownManual, OwnAt(TimeOfDay(7, 0))}, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        // A fresh schedule for each case, so that no account of an earlier case keeps checking
        // switched on.
        TCheckSchedule one;
        one.SetDefaults(c.defaults, false);
        int32_t id = 1;
        for (const TAccountSchedule& account : c.accounts) one.SetAccount(id++, account);
        EXPECT_EQ(one.IsAutoCheckOff(), c.off);
    }
}

TEST_F(CheckScheduleTest, AListedTimeIsDueOnceInTheMinutesSinceTheLastTick) {
    const std::vector<TDateTime> times{TimeOfDay(8, 30)};
    EXPECT_TRUE(TCheckSchedule::IsListedCheckTime(times, At(8, 29, 40), At(8, 30, 40)));
    // Times are compared by the minute, without the minute of the last tick but with the current
    // one. 08:30 was covered by the tick at 08:30:40, so neither this tick nor the one at 08:31:40
    // repeats it. A late tick that jumps from 08:29 to 08:31 still catches it.
    EXPECT_FALSE(TCheckSchedule::IsListedCheckTime(times, At(8, 30, 40), At(8, 30, 59)));
    EXPECT_FALSE(TCheckSchedule::IsListedCheckTime(times, At(8, 30, 59), At(8, 31, 40)));
    EXPECT_TRUE(TCheckSchedule::IsListedCheckTime(times, At(8, 29, 59), At(8, 31, 2)));
    // Across midnight, and a gap of a day or more.
    EXPECT_TRUE(TCheckSchedule::IsListedCheckTime({TimeOfDay(0, 0)}, At(23, 59, 30), At(0, 0, 30, 15)));
    // From 09:00 to 09:00 two days later every time of day has passed, so a listed time is due
    // whatever it is.
    EXPECT_TRUE(TCheckSchedule::IsListedCheckTime(times, At(9, 0), At(9, 0, 0, 16)));
    EXPECT_FALSE(TCheckSchedule::IsListedCheckTime({}, At(9, 0), At(9, 0, 0, 16)));
    // The first tick after a start covers its own minute only.
    TDefaultSchedule defaults;
    defaults.CheckAtSpecifiedTime = true;
    defaults.SpecifiedTimes = times;
    schedule.SetDefaults(defaults, false);
    schedule.SetAccount(4, TAccountSchedule{});
    // The ticks fall at 08:28:40, 08:29:40 and 08:30:40, and the third is the one that enters
    // 08:30.
    EXPECT_EQ(DueTicks(schedule, 4, 3, At(8, 27, 40)), (std::vector<int>{3}));
    EXPECT_EQ(schedule.Tick(At(8, 30, 50)), std::vector<int32_t>{});
    // Forgets the last tick, so the next one counts as a first tick and covers its own minute.
    // That makes 08:30 due a second time at 08:30:55, although 08:30:40 had already checked it.
    schedule.RestartTicks();
    EXPECT_EQ(schedule.LastTickTime(), platform::kMinDate);
    EXPECT_EQ(schedule.Tick(At(8, 30, 55)), std::vector<int32_t>{4});
}

TEST_F(CheckScheduleTest, TheNextCheckTimeKeepsTheCandidatesDaysAndItsText) {
    const auto next = [](TDateTime now, bool everyN, int countdown, bool atTimes, std::vector<TDateTime> times) {
        return platform::ShortTimeToStr(TCheckSchedule::NextCheckTimeOf(now, everyN, countdown, atTimes, times));
    };
    // Both times have passed at 13:15, so tomorrow's earlier one is next.
    EXPECT_EQ(next(At(13, 15), false, 0, true, {TimeOfDay(7, 0), TimeOfDay(12, 0)}), "07:00");
    EXPECT_EQ(next(At(23, 50), true, 5, true, {TimeOfDay(0, 10)}), "23:55");
    // 23:50 plus 30 minutes is 00:20 tomorrow. Compared without their days, 00:20 would wrongly
    // come before today's 23:58.
    EXPECT_EQ(next(At(23, 50), true, 30, true, {TimeOfDay(23, 58)}), "23:58");
    EXPECT_EQ(next(At(10, 0), true, 15, true, {TimeOfDay(10, 15)}), "10:15");
    // With both kinds of checking off, the countdown and the time passed in are ignored, and
    // kMinDate stands for "no check".
    EXPECT_EQ(TCheckSchedule::NextCheckTimeOf(At(10, 0), false, 5, false, {TimeOfDay(1, 0)}), platform::kMinDate);

    // Tomorrow's 07:00 of one account does not beat today's 15:05 of
    // another; an account without any automatic check hides nothing.
    EXPECT_EQ(schedule.NextCheckTime(At(13, 0)), platform::kMinDate);
    schedule.SetAccount(1, OwnAt(TimeOfDay(7, 0)));
    schedule.SetAccount(2, OwnEvery(125));
    TAccountSchedule manual;
    manual.UseOwnCheckingSettings = true;
    // A manual account has no next check of its own. Its kMinDate must be left out when the
    // earliest time is chosen.
    schedule.SetAccount(3, manual);
    // 13:00 plus 125 minutes is 15:05 today, ahead of account 1's 07:00 tomorrow.
    EXPECT_NEAR(schedule.NextCheckTime(At(13, 0)), At(15, 5), kSecond);
    EXPECT_EQ(TCheckSchedule::NextCheckText(schedule.NextCheckTime(At(13, 0))), "Next check at: 15:05");
    EXPECT_EQ(TCheckSchedule::NextCheckText(platform::kMinDate), "Next check at: Unknown");
}

TEST_F(CheckScheduleTest, TheStartChecksOwnStartupAccountsAlwaysAndTheOthersWhenAllAre) {
    TAccountSchedule ownStartup;
    ownStartup.UseOwnCheckingSettings = true;
    ownStartup.CheckOnStartup = true;
    TAccountSchedule ownNot = ownStartup;
    ownNot.CheckOnStartup = false;
    TAccountSchedule plain;
    plain.CheckOnStartup = true;  // not its own settings: ignored
    schedule.SetAccount(3, ownStartup);
    schedule.SetAccount(1, plain);
    schedule.SetAccount(2, ownNot);
    // Without the general startup check just account 3 is checked, which asks for it in its own
    // settings.
    EXPECT_EQ(schedule.StartupChecks(false), std::vector<int32_t>{3});
    // The general startup check adds account 1, which follows the defaults, but not account 2,
    // whose own settings decline it. The ids come in ascending order although account 3 was set
    // first.
    EXPECT_EQ(schedule.StartupChecks(true), (std::vector<int32_t>{1, 3}));
}
