#include "platform/DateTime.h"

#include <gtest/gtest.h>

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
