/*
 * Works out which accounts are due for an automatic check and when the next one comes. Schedules
 * are copied in; each Tick lowers the running interval countdowns by one and looks for listed
 * times of day in the minutes since the tick before. Accounts without own settings share one
 * default countdown. NextCheckTime reads the same countdowns without changing them. Suspending is
 * recorded and restarts countdowns, but Tick does not consult it; callers learn of it from
 * Suspended and IsAutoCheckOff.
 */
#include "app/models/CheckSchedule.h"

#include <algorithm>
#include <cmath>

#include "app/AppTexts.h"
#include "app/models/MessageTexts.h"
#include "platform/StringTable.h"

using records::TAccountSchedule;

namespace app::models {

namespace {
// Marks "no date" in two places: no tick has run yet, and no next check exists.
constexpr platform::TDateTime kEmptyDate = platform::kMinDate;
constexpr double kMinutesPerDay = 1440;

// Minutes since 1899-12-30 00:00 of a date-time, rounded down.
int64_t MinuteOf(platform::TDateTime dt) { return static_cast<int64_t>(std::floor(dt * kMinutesPerDay + 1e-6)); }

// The minute of the day (0 to 1439) of a time.
int MinuteOfDay(platform::TDateTime dt) {
    // A minute before the epoch leaves a negative remainder, which is moved into the day: -1
    // becomes 1439.
    const int64_t minute = MinuteOf(dt) % 1440;
    return static_cast<int>(minute < 0 ? minute + 1440 : minute);
}

platform::TDateTime FromMinute(int64_t minute) { return static_cast<double>(minute) / kMinutesPerDay; }

// An interval of 0 counts as one minute.
int32_t IntervalOf(int32_t minutes) { return std::max<int32_t>(1, minutes); }

// One schedule's turn at a tick: counts its interval down and tells whether
// it is due; the countdown restarts when the interval check is handed over.
bool ScheduleDue(bool timeCheck, int32_t interval, int32_t& countdown, bool listed, bool allowed) {
    // With checks held back the countdown goes on below 1, so the schedule stays due until a tick
    // is allowed; a listed time has no such memory.
    if (timeCheck) --countdown;
    const bool due = ((timeCheck && countdown < 1) || listed) && allowed;
    // An interval of 5 that reaches 0 starts again at 5. A listed check with 3 minutes left leaves
    // the 3 standing, and when both fall on one tick they make a single check.
    if (due && countdown < 1) countdown = IntervalOf(interval);
    return due;
}
}  // namespace

// ---------------------------------------------------------------------------
// Settings and accounts

void TCheckSchedule::SetDefaults(const TDefaultSchedule& defaults, bool suspended) {
    // Compared before defaults_ is overwritten. The specified times are left out, since the
    // countdown does not depend on them; storing unchanged settings therefore does not put off a
    // running interval.
    const bool changed = suspended != suspended_ || defaults.TimeCheck != defaults_.TimeCheck ||
                         defaults.IntervalMinutes != defaults_.IntervalMinutes;
    defaults_ = defaults;
    suspended_ = suspended;
    if (defaultCountdown_ == 0 || changed) RestartDefaultCountdown();
}

void TCheckSchedule::SetAccount(int32_t id, const TAccountSchedule& schedule) {
    // An unknown id gets a new entry here, whose countdown of 0 makes the test at the end start
    // it.
    TAccountEntry& entry = accounts_[id];
    entry.Schedule.UseOwnCheckingSettings = schedule.UseOwnCheckingSettings;
    // Only the switch has been stored by now; the old interval and countdown stay, ready for
    // comparison when own settings come back.
    if (!schedule.UseOwnCheckingSettings) return;
    const bool changed = schedule.TimeCheck != entry.Schedule.TimeCheck ||
                         schedule.IntervalMinutes != entry.Schedule.IntervalMinutes;
    entry.Schedule = schedule;
    if (entry.Countdown == 0 || changed) entry.Countdown = entry.Schedule.IntervalMinutes;
}

// The pointer leads into the map entry: it outlives changes to other accounts, but not the removal
// of this one, and a later SetAccount changes what it shows.
const TAccountSchedule* TCheckSchedule::AccountSchedule(int32_t id) const {
    const auto found = accounts_.find(id);
    return found == accounts_.end() ? nullptr : &found->second.Schedule;
}

int32_t TCheckSchedule::Countdown(int32_t id) const {
    const auto found = accounts_.find(id);
    return found == accounts_.end() ? 0 : found->second.Countdown;
}

void TCheckSchedule::SetSuspended(bool suspended) {
    // Accounts on the default schedule are passed over, as their own countdown is not used
    // meanwhile.
    for (auto& [id, entry] : accounts_)
        if (entry.Schedule.UseOwnCheckingSettings) entry.Countdown = entry.Schedule.IntervalMinutes;
    suspended_ = suspended;
    RestartDefaultCountdown();
}

// ---------------------------------------------------------------------------
// The tick

bool TCheckSchedule::IsListedCheckTime(const std::vector<platform::TDateTime>& times, platform::TDateTime previous,
                                       platform::TDateTime now) {
    // Due once: at the tick whose minutes since the previous tick (that
    // one's own minute excluded) contain the listed minute.
    const int64_t from = MinuteOf(previous), to = MinuteOf(now);
    // A second tick within the same minute, or a clock set back, covers no new minute.
    if (to <= from) return false;
    if (to - from >= 1440) return !times.empty();
    for (platform::TDateTime time : times) {
        const int64_t first = from + 1;
        // The minutes from the first covered one until the time of day next comes round; adding
        // 1440 keeps it from being negative. From 23:58 to 00:01 the first minute is 1439, so
        // 00:00 has offset 1 and lands on 1440, within the end at 1441.
        const int64_t offset = ((MinuteOfDay(time) - first % 1440) % 1440 + 1440) % 1440;
        if (first + offset <= to) return true;
    }
    return false;
}

std::vector<int32_t> TCheckSchedule::Tick(platform::TDateTime now) {
    // The first tick after the timer started covers its own minute only.
    const platform::TDateTime previous = lastTickTime_ == kEmptyDate ? now - 1 / kMinutesPerDay : lastTickTime_;
    // Moved on even while checks are held back, so a listed time is looked at by one tick only.
    lastTickTime_ = now;
    std::vector<int32_t> due;
    const bool defaultListed =
        defaults_.CheckAtSpecifiedTime && IsListedCheckTime(defaults_.SpecifiedTimes, previous, now);
    // Asked once, ahead of the loop: asking per account would lower the shared countdown several
    // times in one tick.
    const bool defaultDue = ScheduleDue(defaults_.TimeCheck, defaults_.IntervalMinutes, defaultCountdown_,
                                        defaultListed, autoCheckAllowed_);
    for (auto& [id, entry] : accounts_) {
        const TAccountSchedule& own = entry.Schedule;
        if (!own.UseOwnCheckingSettings) {
            if (defaultDue) due.push_back(id);
            continue;
        }
        const bool listed = own.CheckAtSpecifiedTime && IsListedCheckTime({own.SpecifiedTime}, previous, now);
        if (ScheduleDue(own.TimeCheck, own.IntervalMinutes, entry.Countdown, listed, autoCheckAllowed_))
            due.push_back(id);
    }
    return due;
}

bool TCheckSchedule::IsAutoCheckOff() const {
    if (suspended_) return true;
    const bool defaultActive =
        defaults_.TimeCheck || (defaults_.CheckAtSpecifiedTime && !defaults_.SpecifiedTimes.empty());
    // Each account is judged by the schedule it follows, so an active default counts only when
    // some account uses it. Without accounts the answer is true.
    for (const auto& [id, entry] : accounts_) {
        const TAccountSchedule& own = entry.Schedule;
        if (!own.UseOwnCheckingSettings ? defaultActive : (own.TimeCheck || own.CheckAtSpecifiedTime)) return false;
    }
    return true;
}

std::vector<int32_t> TCheckSchedule::StartupChecks(bool checkAll) const {
    std::vector<int32_t> ids;
    for (const auto& [id, entry] : accounts_)
        if (entry.Schedule.UseOwnCheckingSettings ? entry.Schedule.CheckOnStartup : checkAll) ids.push_back(id);
    return ids;
}

// ---------------------------------------------------------------------------
// The next check time

platform::TDateTime TCheckSchedule::NextCheckTimeOf(platform::TDateTime now, bool everyN, int32_t countdown,
                                                    bool atTimes, const std::vector<platform::TDateTime>& times) {
    const int64_t nowMinute = MinuteOf(now);
    // The minute number of today's midnight, to which times of day are added.
    const int64_t today = nowMinute - MinuteOfDay(now);
    platform::TDateTime result = kEmptyDate;
    // A countdown that ran out checks at the next tick.
    if (everyN) result = FromMinute(nowMinute + std::max<int32_t>(1, countdown));
    if (atTimes && !times.empty()) {
        int64_t listed = -1;
        for (platform::TDateTime time : times) {
            int64_t at = today + MinuteOfDay(time);
            // The current minute counts as past. At 14:30 the times 09:00 and 18:00 become
            // tomorrow 09:00 and today 18:00, so 18:00 is kept; with an interval countdown of 20
            // the result is still 14:50.
            if (at <= nowMinute) at += 1440;
            if (listed < 0 || at < listed) listed = at;
        }
        // On a tie the interval candidate stands.
        if (result == kEmptyDate || FromMinute(listed) < result) result = FromMinute(listed);
    }
    return result;
}

platform::TDateTime TCheckSchedule::NextCheckTime(platform::TDateTime now) const {
    platform::TDateTime result = kEmptyDate;
    // Worked out once for all accounts on the default schedule, and without effect when none
    // follows it.
    const platform::TDateTime byDefault = NextCheckTimeOf(now, defaults_.TimeCheck, defaultCountdown_,
                                                          defaults_.CheckAtSpecifiedTime, defaults_.SpecifiedTimes);
    for (const auto& [id, entry] : accounts_) {
        const TAccountSchedule& own = entry.Schedule;
        const platform::TDateTime candidate =
            own.UseOwnCheckingSettings
                ? NextCheckTimeOf(now, own.TimeCheck, entry.Countdown, own.CheckAtSpecifiedTime, {own.SpecifiedTime})
                : byDefault;
        // The empty marker is ruled out on both sides before comparing, so an account without
        // automatic checks cannot displace a real time.
        if (candidate != kEmptyDate && (result == kEmptyDate || candidate < result)) result = candidate;
    }
    return result;
}

std::string TCheckSchedule::NextCheckText(platform::TDateTime next) {
    // In the locale's own short time format, as the list's Date column.
    const std::string time =
        next == kEmptyDate ? platform::LoadStr(sUnknownTime) : messagetexts::ShortTimeText(next).toStdString();
    return platform::FmtLoadStr(sNextCheckAt, {time});
}

}  // namespace app::models
