#include "platform/DateTime.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace platform {

namespace {
using namespace std::chrono;
constexpr int kMsPerDay = 86400000;
const sys_days kEpoch = sys_days{year{1899} / December / 30};

// Only for dates in range.
int64_t DayNumber(TDateTime dt) { return static_cast<int64_t>(std::trunc(dt)); }

// Milliseconds of the day, rounded to the nearest millisecond; dates in range only.
int64_t MsOfDay(TDateTime dt) {
    double frac = std::fabs(dt - std::trunc(dt));
    auto ms = static_cast<int64_t>(std::llround(frac * kMsPerDay));
    return ms >= kMsPerDay ? kMsPerDay - 1 : ms;
}
}  // namespace

// Before 1899-12-30 the fraction counts forward from the day's midnight, so
// the first day's values reach below kMinDate.
bool IsDateInRange(TDateTime dt) { return dt > kMinDate - 1 && dt < kMaxDate + 1; }

bool TryEncodeDate(int y, int m, int d, TDateTime& dt) {
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    year_month_day ymd{year{y}, month{static_cast<unsigned>(m)}, day{static_cast<unsigned>(d)}};
    if (!ymd.ok()) return false;
    dt = static_cast<double>((sys_days{ymd} - kEpoch).count());
    return true;
}

bool TryEncodeTime(int h, int n, int s, int ms, TDateTime& dt) {
    if (h < 0 || h > 23 || n < 0 || n > 59 || s < 0 || s > 59 || ms < 0 || ms > 999) return false;
    dt = (((h * 60.0 + n) * 60.0 + s) * 1000.0 + ms) / kMsPerDay;
    return true;
}

TDateTime EncodeDateTime(int y, int m, int d, int h, int n, int s, int ms) {
    TDateTime date = 0, time = 0;
    TryEncodeDate(y, m, d, date);
    TryEncodeTime(h, n, s, ms, time);
    return date >= 0 ? date + time : date - time;
}

void DecodeDate(TDateTime dt, int& y, int& m, int& d) {
    if (!IsDateInRange(dt)) {
        y = m = d = 0;
        return;
    }
    year_month_day ymd{kEpoch + days{DayNumber(dt)}};
    y = static_cast<int>(ymd.year());
    m = static_cast<int>(static_cast<unsigned>(ymd.month()));
    d = static_cast<int>(static_cast<unsigned>(ymd.day()));
}

void DecodeTime(TDateTime dt, int& h, int& n, int& s, int& ms) {
    if (!IsDateInRange(dt)) {
        h = n = s = ms = 0;
        return;
    }
    int64_t t = MsOfDay(dt);
    ms = static_cast<int>(t % 1000);
    t /= 1000;
    s = static_cast<int>(t % 60);
    t /= 60;
    n = static_cast<int>(t % 60);
    h = static_cast<int>(t / 60);
}

int DayOfWeek(TDateTime dt) {
    if (!IsDateInRange(dt)) return 0;
    weekday wd{kEpoch + days{DayNumber(dt)}};
    return static_cast<int>(wd.c_encoding()) + 1;
}

TDateTime UnixToUtcDateTime(int64_t seconds) {
    return 25569.0 + static_cast<double>(seconds) / 86400.0;
}

namespace {

// localtime_r takes the C library's one time-zone lock, which every
// thread's clock reading shares: the window asks for the time with each log
// line while the checks ask with each message and read the dates of mail,
// and a lowered check holding the lock keeps the window waiting. A thread
// keeps the zone's offset over a quarter of an hour it read twice, checked
// at the quarter's both ends: within it the local time is worked out
// without the lock. A quarter read once costs one reading, as before; one in
// which the offset changes is read second by second.
//
// The zone is the one TZ names (unset: the system's). Each reading compares
// TZ's text with the one its quarter was read in; getenv does not race with
// the library, which only reads the environment. The library's own zone
// globals (timezone, daylight, tzname) are not read: the library writes them
// under its lock, also while converting a date of mail in a zone file, and
// they tell neither the offset of a summer second nor two zones of the same
// names apart. A TZ that reads differently is given to the library (tzset,
// as localtime does) before the quarter is read again, so that a zone set
// without tzset is not kept at the library's old reading. The offset is the
// one localtime_r returns with the time.
struct TQuarter {
    enum TState { None, ReadOnce, Steady, Changing };
    TState state = None;
    int64_t start = 0;
    bool zoneSet = false;
    std::string zone;
    long offset = 0;
};

constexpr int64_t kQuarter = 900;
// Far beyond any calendar the library reads: read as it is.
constexpr int64_t kWorkedOutWithin = int64_t{1} << 38;

bool ReadLocal(int64_t seconds, struct tm& lt) {
    const time_t at = static_cast<time_t>(seconds);
    return localtime_r(&at, &lt) != nullptr;
}

TDateTime FromFields(const struct tm& lt) {
    return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
}

// Whether TZ still reads as the quarter's zone; if not, the quarter is
// dropped, takes the zone TZ names now, and the library is told of it.
bool SameZone(TQuarter& q) {
    const char* tz = std::getenv("TZ");
    if (q.state != TQuarter::None && q.zoneSet == (tz != nullptr) && (tz == nullptr || q.zone == tz)) return true;
    q.state = TQuarter::None;
    q.zoneSet = tz != nullptr;
    q.zone = tz ? tz : "";
    tzset();
    return false;
}

TDateTime LocalInQuarter(int64_t seconds, TQuarter& q) {
    struct tm lt {};
    if (seconds <= -kWorkedOutWithin || seconds >= kWorkedOutWithin) {
        SameZone(q);
        ReadLocal(seconds, lt);
        return FromFields(lt);
    }
    const int64_t start = seconds - ((seconds % kQuarter) + kQuarter) % kQuarter;
    const bool same = SameZone(q) && q.start == start;
    if (same && q.state == TQuarter::ReadOnce) {
        struct tm first {}, end {};
        const bool steady = ReadLocal(start, first) && ReadLocal(start + kQuarter - 1, end) &&
                            first.tm_gmtoff == end.tm_gmtoff;
        q.state = steady ? TQuarter::Steady : TQuarter::Changing;
        q.offset = first.tm_gmtoff;
    }
    if (!same || q.state != TQuarter::Steady) {
        ReadLocal(seconds, lt);
        if (!same) {
            q.state = TQuarter::ReadOnce;
            q.start = start;
        }
        return FromFields(lt);
    }
    const int64_t shifted = seconds + q.offset;
    const int64_t day = shifted / 86400 - (shifted % 86400 < 0 ? 1 : 0);
    const int64_t ofDay = shifted - day * 86400;
    const year_month_day date{sys_days{days{day}}};
    return EncodeDateTime(static_cast<int>(date.year()), static_cast<int>(static_cast<unsigned>(date.month())),
                          static_cast<int>(static_cast<unsigned>(date.day())), static_cast<int>(ofDay / 3600),
                          static_cast<int>(ofDay / 60 % 60), static_cast<int>(ofDay % 60));
}

}  // namespace

TDateTime UnixToLocalDateTime(int64_t seconds) {
    // Dates of mail come and go; the clock's own quarter is kept apart (Now).
    thread_local TQuarter last;
    return LocalInQuarter(seconds, last);
}

int64_t LocalDateTimeToUnix(TDateTime dt) {
    int y, m, d, h, n, s, ms;
    DecodeDate(dt, y, m, d);
    DecodeTime(dt, h, n, s, ms);
    struct tm lt {};
    lt.tm_year = y - 1900;
    lt.tm_mon = m - 1;
    lt.tm_mday = d;
    lt.tm_hour = h;
    lt.tm_min = n;
    lt.tm_sec = s;
    lt.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&lt));
}

TDateTime Now() {
    auto now = system_clock::now();
    auto secs = duration_cast<seconds>(now.time_since_epoch()).count();
    auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    thread_local TQuarter clockQuarter;
    return LocalInQuarter(secs, clockQuarter) + static_cast<double>(ms) / kMsPerDay;
}

TDateTime Date() { return std::trunc(Now()); }

std::string DateToStr(TDateTime dt) {
    int y, m, d;
    DecodeDate(dt, y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}

std::string TimeToStr(TDateTime dt) {
    int h, n, s, ms;
    DecodeTime(dt, h, n, s, ms);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", h, n, s);
    return buf;
}

std::string ShortTimeToStr(TDateTime dt) {
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(dt, h, n, s, ms);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d", h, n);
    return buf;
}

std::string DateTimeToStr(TDateTime dt) { return DateToStr(dt) + " " + TimeToStr(dt); }

bool TryStrToDateTime(const std::string& text, TDateTime& dt) {
    int y = 0, m = 0, d = 0, h = 0, n = 0, s = 0;
    char tail = 0;
    TDateTime date = 0, time = 0;
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d:%d%c", &y, &m, &d, &h, &n, &s, &tail) == 6) {
        if (!TryEncodeDate(y, m, d, date) || !TryEncodeTime(h, n, s, 0, time)) return false;
        dt = date >= 0 ? date + time : date - time;
        return true;
    }
    if (std::sscanf(text.c_str(), "%d-%d-%d %d:%d%c", &y, &m, &d, &h, &n, &tail) == 5) {
        if (!TryEncodeDate(y, m, d, date) || !TryEncodeTime(h, n, 0, 0, time)) return false;
        dt = date >= 0 ? date + time : date - time;
        return true;
    }
    if (std::sscanf(text.c_str(), "%d-%d-%d%c", &y, &m, &d, &tail) == 3) {
        if (!TryEncodeDate(y, m, d, date)) return false;
        dt = date;
        return true;
    }
    if (std::sscanf(text.c_str(), "%d:%d:%d%c", &h, &n, &s, &tail) == 3) return TryEncodeTime(h, n, s, 0, dt);
    if (std::sscanf(text.c_str(), "%d:%d%c", &h, &n, &tail) == 2) return TryEncodeTime(h, n, 0, 0, dt);
    return false;
}

}  // namespace platform
