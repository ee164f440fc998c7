#include "platform/DateTime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>

using namespace platform;

TEST(DateTime, DayNumbersCountFrom18991230) {
    TDateTime dt = -1;
    ASSERT_TRUE(TryEncodeDate(1899, 12, 30, dt));
    EXPECT_EQ(dt, 0);
    ASSERT_TRUE(TryEncodeDate(1, 1, 1, dt));
    EXPECT_EQ(dt, kMinDate);
    ASSERT_TRUE(TryEncodeDate(9999, 12, 31, dt));
    EXPECT_EQ(dt, kMaxDate);
    EXPECT_FALSE(TryEncodeDate(2004, 2, 30, dt));
    EXPECT_FALSE(TryEncodeDate(2004, 13, 1, dt));
}

TEST(DateTime, DecodeRoundTripsIncludingDaysBefore1899) {
    for (TDateTime dt : {EncodeDateTime(2004, 5, 6, 13, 14, 15), EncodeDateTime(1800, 1, 2, 6, 0, 0)}) {
        int y, m, d, h, n, s, ms;
        DecodeDate(dt, y, m, d);
        DecodeTime(dt, h, n, s, ms);
        EXPECT_EQ(EncodeDateTime(y, m, d, h, n, s, ms), dt);
    }
    int h, n, s, ms;
    DecodeTime(-1.25, h, n, s, ms);
    EXPECT_EQ(h, 6) << "the fraction counts forward from midnight before 1899-12-30 too";
}

TEST(DateTime, TextForms) {
    TDateTime dt = EncodeDateTime(2004, 5, 6, 7, 8, 9);
    EXPECT_EQ(DateTimeToStr(dt), "2004-05-06 07:08:09");
    TDateTime back = 0;
    ASSERT_TRUE(TryStrToDateTime("2004-05-06 07:08:09", back));
    EXPECT_EQ(back, dt);
    EXPECT_FALSE(TryStrToDateTime("yesterday", back));
    EXPECT_EQ(DayOfWeek(dt), 5);  // a Thursday
}

TEST(DateTime, DatesOutsideTheirRangeDecodeAsNoDate) {
    // A damaged stored date: never cast, every part 0.
    const TDateTime bad[] = {1e300, -1e300, kMaxDate + 1, kMinDate - 1, std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity()};
    for (TDateTime dt : bad) {
        EXPECT_FALSE(IsDateInRange(dt)) << dt;
        int y = 1, m = 1, d = 1, h = 1, n = 1, s = 1, ms = 1;
        DecodeDate(dt, y, m, d);
        DecodeTime(dt, h, n, s, ms);
        EXPECT_EQ(y + m + d + h + n + s + ms, 0) << dt;
        EXPECT_EQ(DayOfWeek(dt), 0) << dt;
        EXPECT_EQ(DateTimeToStr(dt), "0000-00-00 00:00:00") << dt;
    }
    for (TDateTime dt : {kMinDate, kMinDate - 0.5, kMaxDate + 0.999, 0.0}) EXPECT_TRUE(IsDateInRange(dt)) << dt;
    EXPECT_EQ(DateToStr(kMaxDate + 0.5), "9999-12-31");
    EXPECT_EQ(DateToStr(kMinDate - 0.5), "0001-01-01");
}

// Reads local time in the zones a test sets, and gives the process its own
// zone back however the test ends.
class TZoneSetter {
public:
    TZoneSetter() : saved_(getenv("TZ") != nullptr), savedTz_(saved_ ? getenv("TZ") : "") {}
    ~TZoneSetter() {
        saved_ ? setenv("TZ", savedTz_.c_str(), 1) : unsetenv("TZ");
        tzset();
    }
    void Set(const char* tz) {
        setenv("TZ", tz, 1);
        tzset();
    }

private:
    bool saved_;
    std::string savedTz_;
};

// The same second read again after the zone changed is read in the new zone,
// and a second read twice gives the same time.
TEST(DateTime, LocalTimeFollowsTheZoneItIsReadIn) {
    TZoneSetter zone;
    const int64_t second = 1797206400;  // 14 Dec 2026 00:00:00 UTC
    struct Case {
        const char* tz;
        int hour;
    };
    for (const Case& c : {Case{"UTC0", 0}, Case{"<+0530>-5:30", 5}, Case{"<-03>3", 21}, Case{"UTC0", 0}}) {
        zone.Set(c.tz);
        for (int twice = 0; twice < 2; ++twice) {
            int h, n, s, ms;
            DecodeTime(UnixToLocalDateTime(second), h, n, s, ms);
            EXPECT_EQ(h, c.hour) << c.tz;
        }
    }
}

// A zone set at run time is read from the next reading on, also when it
// shares its names and its standard offset with the zone before it: a
// summer second, read until its quarter is worked out from the offset, then
// read again in the zone that differs only in its summer offset or its
// summer rule, or only in its standard offset.
TEST(DateTime, LocalTimeRightAfterAZoneChangeAmongZonesOfTheSameNames) {
    TZoneSetter zone;
    const int64_t second = 1784030400;  // 14 Jul 2026 12:00:00 UTC
    struct Case {
        const char* before;
        const char* after;
        int hourAfter;
    };
    for (const Case& c : {Case{"AAA-1BBB,M3.5.0,M10.5.0/3", "AAA-1BBB-4,M3.5.0,M10.5.0/3", 16},
                          Case{"AAA-1BBB,M3.5.0,M10.5.0/3", "AAA-1BBB,M9.1.0,M10.5.0/3", 13},
                          Case{"EST5", "EST-10", 22}}) {
        zone.Set(c.before);
        for (int thrice = 0; thrice < 3; ++thrice) UnixToLocalDateTime(second);
        zone.Set(c.after);
        int h, n, s, ms;
        DecodeTime(UnixToLocalDateTime(second), h, n, s, ms);
        EXPECT_EQ(h, c.hourAfter) << c.before << " then " << c.after;
    }
    // TZ set without tzset: read in the zone TZ names, as localtime reads.
    setenv("TZ", "<+03>-3", 1);
    int h, n, s, ms;
    DecodeTime(UnixToLocalDateTime(second), h, n, s, ms);
    EXPECT_EQ(h, 15);
}

// Local time is worked out from the zone's offset over a quarter of an hour;
// every second reads as the C library reads it, across changes of the
// offset on a quarter's edge (CET to CEST) and inside a quarter (a zone of
// +5:45 whose clocks go forward at 2:07 local), before 1970, and at and
// beyond the end of the calendar.
TEST(DateTime, LocalTimeIsTheLibrarysAcrossAChangeOfTheOffset) {
    TZoneSetter zone;
    auto byLibrary = [](int64_t second) {
        const time_t at = static_cast<time_t>(second);
        struct tm lt {};
        localtime_r(&at, &lt);
        return EncodeDateTime(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
    };
    const int64_t from = 1774699200;  // 28 Mar 2026 12:00:00 UTC
    const int64_t to = 1774756800;    // 29 Mar 2026 04:00:00 UTC
    for (const char* tz : {"CET-1CEST,M3.5.0,M10.5.0/3", "<+0545>-5:45<+0645>,M3.5.0/2:07,M10.5.0/3"}) {
        zone.Set(tz);
        int changes = 0;
        for (int64_t second = from; second < to; ++second) {
            ASSERT_EQ(UnixToLocalDateTime(second), byLibrary(second)) << tz << " " << second;
            changes += byLibrary(second + 1) - byLibrary(second) > 1.5 / 86400;
        }
        EXPECT_EQ(changes, 1) << tz;
        for (int64_t second : {int64_t{-1}, int64_t{-900}, int64_t{-1577923201}, int64_t{-2208988800},
                               int64_t{253402300799}, int64_t{253402300800}, int64_t{1} << 40, -(int64_t{1} << 40)})
            EXPECT_EQ(UnixToLocalDateTime(second), byLibrary(second)) << tz << " " << second;
    }
}
