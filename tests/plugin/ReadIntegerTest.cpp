/*
 * Checks which texts plugin::ReadInteger accepts as a 32-bit integer and what value each gives,
 * from one table where nullopt marks a text that must be refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "plugin/VirusChecks.h"

namespace {

// The worm test reads eight boundary characters as an integer the way the
// platform's conversion reads one; any other reading changes its verdicts.
TEST(ReadInteger, ReadsLikeThePlatformConversion) {
    struct TCase {
        std::string text;
        std::optional<int32_t> value;
    };
    // Leading blanks and a sign may come before the digits, but a trailing blank or a leading tab
    // is refused. Hexadecimal may fill all 32 bits, so $FFFFFFFF reads as -1, while decimal
    // 2147483648 is one past the largest value and fails.
    const TCase cases[] = {
        {"12345678", 12345678},
        {"00000000", 0},
        {"   +1234", 1234},
        {"   -1234", -1234},
        {"      -1", -1},
        {"$1A2B3c4", 0x1A2B3C4},
        {"x1f", 31},
        {"X1F", 31},
        {"0x00ABCD", 0xABCD},
        {"0X1f", 31},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", std::nullopt},
        {"$100000000", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-", std::nullopt},
        {"$", std::nullopt},
        {"0x", std::nullopt},
        {"1234 ", std::nullopt},
        {"\t1234", std::nullopt},
        {"12.5", std::nullopt},
        {"abcdefgh", std::nullopt},
        {"1A2B3C4D", std::nullopt},
        {"0-123456", std::nullopt},
    };
    for (const TCase& c : cases) {
        int32_t value = 12345;
        const bool read = plugin::ReadInteger(c.text, value);
        EXPECT_EQ(read, c.value.has_value()) << '"' << c.text << '"';
        // A wrong verdict above does not end the test, and reading an empty optional is undefined,
        // so values are compared only when both exist.
        if (read && c.value) {
            EXPECT_EQ(value, *c.value) << '"' << c.text << '"';
        }
    }
}

}  // namespace
