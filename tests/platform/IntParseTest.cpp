/*
 * Tests three ways to read an integer from text, which differ in what they do with doubtful input.
 * The strict reader takes the whole text or gives nullopt, the lenient one reads what stands at
 * the start and falls back to a number the caller names, and the one for settings returns a flag
 * and writes through a reference. Each test walks a table and prints the text of a failing row, so
 * a new case needs just a new row.
 */
#include "platform/IntParse.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

using namespace platform;

TEST(IntParse, StrictTakesTheWholeTextAndItsRange) {
    struct Case {
        const char* text;
        std::optional<int> expected;
    };
    // Without bounds the range is that of the type: 2147483647 is read, and one more gives nullopt
    // instead of wrapping round.
    for (const Case& c : std::initializer_list<Case>{{"0", 0},
                                                     {"42", 42},
                                                     {"-7", -7},
                                                     {"2147483647", 2147483647},
                                                     {"-2147483648", INT32_MIN},
                                                     {"2147483648", std::nullopt},
                                                     {"", std::nullopt},
                                                     {"+5", std::nullopt},
                                                     {" 5", std::nullopt},
                                                     {"5 ", std::nullopt},
                                                     {"12abc", std::nullopt},
                                                     {"-", std::nullopt},
                                                     {"0x10", std::nullopt}})
        EXPECT_EQ(ParseIntStrict<int>(c.text), c.expected) << c.text;
    // A range that starts at zero takes no sign at all, "-0" included.
    EXPECT_EQ(ParseIntStrict<int>("-0", 0), std::nullopt);
    // Both bounds belong to the range: with 1 and 3, the text "3" is read and "4" is not.
    EXPECT_EQ(ParseIntStrict<int>("3", 1, 3), 3);
    EXPECT_EQ(ParseIntStrict<int>("4", 1, 3), std::nullopt);
    // The last argument is the base. Eight f digits fill all 32 bits of the type, and no prefix is
    // needed.
    EXPECT_EQ(ParseIntStrict<uint32_t>("ffffffff", 0, UINT32_MAX, 16), 0xFFFFFFFFu);
}

TEST(IntParse, LenientReadsTheNumberAtTheStart) {
    struct Case {
        const char* text;
        int base;
        int64_t expected;
    };
    // The fallback 99 shows where no number was found. "0xg" gives 0 and not 99, because the zero
    // before the x is a number by itself; twenty nines do not fit into 64 bits and give the
    // fallback, not the largest value.
    for (const Case& c : std::initializer_list<Case>{{"12abc", 10, 12},
                                                     {"  +3", 10, 3},
                                                     {"-254", 10, -254},
                                                     {"", 10, 99},
                                                     {"abc", 10, 99},
                                                     {"--5", 10, 99},
                                                     {"-", 10, 99},
                                                     {"0x1003", 16, 0x1003},
                                                     {"0xg", 16, 0},
                                                     {"0100007F", 16, 0x0100007F},
                                                     {"99999999999999999999", 10, 99}})
        EXPECT_EQ(ParseIntLenient<int64_t>(c.text, 99, c.base), c.expected) << c.text;
    EXPECT_EQ(ParseIntLenient<int32_t>("2147483648", 0), 0) << "out of range gives the fallback";
    // The digits refused above fit with a minus sign, as int32_t reaches one further below zero.
    EXPECT_EQ(ParseIntLenient<int32_t>("-2147483648", 0), INT32_MIN);
    // A negative text for an unsigned type gives the fallback; it does not wrap to 4294967295.
    EXPECT_EQ(ParseIntLenient<uint32_t>("-1", 7u), 7u);
}

TEST(IntParse, SettingTextsTakeBlanksSignsAndHexadecimal) {
    struct Case {
        const char* text;
        bool ok;
        int32_t expected;
    };
    // Hexadecimal texts may fill all 32 bits and are taken as a bit pattern, so $FFFFFFFF is -1,
    // while $100000000 needs a 33rd bit and fails. Decimal texts keep to the signed range.
    for (const Case& c : std::initializer_list<Case>{{" 42 ", true, 42},
                                                     {"+7", true, 7},
                                                     {"-2147483648", true, INT32_MIN},
                                                     {"2147483648", false, 0},
                                                     {"$FFFFFFFF", true, -1},
                                                     {"0x10", true, 16},
                                                     {"-$10", true, -16},
                                                     {"$100000000", false, 0},
                                                     {"0x", false, 0},
                                                     {"+-5", false, 0},
                                                     {"1 2", false, 0},
                                                     {"", false, 0}}) {
        // No row expects 123, so finding it afterwards proves that a failed conversion left the
        // variable alone.
        int32_t value = 123;
        EXPECT_EQ(TryStrToInt(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.expected : 123) << c.text;
    }
}
