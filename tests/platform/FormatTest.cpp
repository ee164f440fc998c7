/*
 * Checks placeholder formatting against expected strings, from argument order and padding to
 * missing arguments.
 */
#include "platform/Format.h"

#include <gtest/gtest.h>

using platform::Format;

TEST(Format, Placeholders) {
    // Plain placeholders continue after the last explicit index: in "%1:s %0:s %s" the third takes
    // argument 1, "b". For %u, -1 wraps to 32 bits.
    struct Case {
        std::string got, want;
    } cases[] = {
        {Format("Cannot open file '%s'", {"a.dat"}), "Cannot open file 'a.dat'"},
        {Format("%0:s - you have %1:d new messages", {"Mailkeep", 3}), "Mailkeep - you have 3 new messages"},
        {Format("%1:s %0:s %s", {"a", "b"}), "b a b"},
        {Format("100%% %d", {7}), "100% 7"},
        {Format("[%5d|%-4s]", {42, "ab"}), "[   42|ab  ]"},
        {Format("%.2f %x %u", {1.005, 255, -1}), "1.00 FF 4294967295"},
        {Format("%s and %s", {"only one"}), "only one and "},
        {Format("trailing %", {}), "trailing %"},
        {Format("%n", {1234567.0}), "1,234,567.00"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}
