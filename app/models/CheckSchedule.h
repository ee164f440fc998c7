#pragma once
// The automatic check schedule: the program's default schedule and the
// accounts' own ones, counted down by the window's one-minute tick, with
// suspending and the hold a modal dialog puts on automatic checks. Plain
// values go in (the settings, the accounts' schedules, the time of a tick)
// and plain values come out (the accounts a tick or the start makes due, the
// next check time and its status-bar text); the window runs the checks and
// shows the text.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "records/AccountsFile.h"

namespace app::models {

// The default schedule, as the settings hold it.
struct TDefaultSchedule {
    bool TimeCheck = false;
    uint16_t IntervalMinutes = 0;
    bool CheckAtSpecifiedTime = false;
    std::vector<platform::TDateTime> SpecifiedTimes;
};

class TCheckSchedule {
public:
    // The settings' default schedule and suspend switch. The default
    // countdown restarts when it was 0 or the switch, the interval or
    // suspending changed; the accounts' countdowns stay.
    void SetDefaults(const TDefaultSchedule& defaults, bool suspended);
    const TDefaultSchedule& Defaults() const { return defaults_; }
    void RestartDefaultCountdown() { defaultCountdown_ = defaults_.IntervalMinutes; }
    // Minutes left until the default interval check.
    int32_t DefaultCountdown() const { return defaultCountdown_; }

    // An account entering the window, or its record changed: a copy of its
    // own schedule (only the time of day of SpecifiedTime counts). The
    // countdown of an account with its own settings restarts when it was 0
    // or its switch or interval changed; an account on the default schedule
    // keeps the rest of its last own schedule.
    void SetAccount(int32_t id, const records::TAccountSchedule& schedule);
    // An account leaving the window; a later SetAccount starts it afresh.
    void RemoveAccount(int32_t id) { accounts_.erase(id); }
    void RemoveAllAccounts() { accounts_.clear(); }
    // The account's copy of its schedule; nullptr for an unknown id.
    const records::TAccountSchedule* AccountSchedule(int32_t id) const;
    // Minutes left until the account's own interval check; 0 for an unknown id.
    int32_t Countdown(int32_t id) const;

    // Suspending and resuming: the default countdown and the countdowns of
    // the accounts with their own settings restart.
    void SetSuspended(bool suspended);
    bool Suspended() const { return suspended_; }
    // Whether automatic checks may start (false while a modal dialog runs).
    void SetAutoCheckAllowed(bool allowed) { autoCheckAllowed_ = allowed; }
    bool AutoCheckAllowed() const { return autoCheckAllowed_; }

    // One tick of the timer at that time: counts the intervals down and gives
    // the ids of the accounts due, ascending. A countdown that runs out while
    // automatic checks are held back checks at the first allowed tick; a
    // listed time that passes meanwhile is skipped.
    std::vector<int32_t> Tick(platform::TDateTime now);
    // The timer (re)started: its first tick covers its own minute only.
    void RestartTicks() { lastTickTime_ = platform::kMinDate; }
    // When the last tick ran; kMinDate until the first one.
    platform::TDateTime LastTickTime() const { return lastTickTime_; }

    // Suspended, or no account has any automatic check.
    bool IsAutoCheckOff() const;
    // The earliest next check of all accounts after now; kMinDate for none.
    platform::TDateTime NextCheckTime(platform::TDateTime now) const;
    // The accounts checked at the start: those with their own settings when
    // their own switch says so, the others when checkAll.
    std::vector<int32_t> StartupChecks(bool checkAll) const;

    // Whether one of the times of day lies in the minutes after the previous
    // tick's minute up to the minute of now; a gap of a day or more holds
    // every time.
    static bool IsListedCheckTime(const std::vector<platform::TDateTime>& times, platform::TDateTime previous,
                                  platform::TDateTime now);
    // One schedule's next check: the interval's (the next tick when the
    // countdown ran out) or the next listed time of day, whichever is
    // earlier; on a tie the interval's. kMinDate when neither is on.
    static platform::TDateTime NextCheckTimeOf(platform::TDateTime now, bool everyN, int32_t countdown,
                                               bool atTimes, const std::vector<platform::TDateTime>& times);
    // The status bar's text: "Next check at: " and the time in the locale's
    // short time format, or "Unknown" for kMinDate.
    static std::string NextCheckText(platform::TDateTime next);

private:
    struct TAccountEntry {
        records::TAccountSchedule Schedule;
        int32_t Countdown = 0;
    };

    TDefaultSchedule defaults_;
    int32_t defaultCountdown_ = 0;
    std::map<int32_t, TAccountEntry> accounts_;
    bool suspended_ = false;
    bool autoCheckAllowed_ = true;
    platform::TDateTime lastTickTime_ = platform::kMinDate;
};

// Holds automatic checks back while a modal dialog of the window runs.
class THoldAutoCheck {
public:
    explicit THoldAutoCheck(TCheckSchedule& schedule) : schedule_(schedule), before_(schedule.AutoCheckAllowed()) {
        schedule.SetAutoCheckAllowed(false);
    }
    ~THoldAutoCheck() { schedule_.SetAutoCheckAllowed(before_); }
    THoldAutoCheck(const THoldAutoCheck&) = delete;
    THoldAutoCheck& operator=(const THoldAutoCheck&) = delete;

private:
    TCheckSchedule& schedule_;
    bool before_;
};

}  // namespace app::models
