/*
 * Checks that case changes, trimming and comparison work on ASCII alone and leave the bytes of
 * UTF-8 letters as they are.
 */
#include "platform/AsciiText.h"

#include <gtest/gtest.h>

using namespace platform;

TEST(AsciiText, CaseAndBlanksTouchAsciiOnly) {
    // '@' and '[' are the neighbours of 'A' and 'Z' and show where the letter range must end.
    EXPECT_EQ(LowerCase("MiXeD \xC3\x84 Z@["), "mixed \xC3\x84 z@[");
    EXPECT_EQ(UpperCase("mixed \xC3\xA4 a`{"), "MIXED \xC3\xA4 A`{");
    EXPECT_EQ(Trim("\t\r\n \x01value with  blanks \x1F "), "value with  blanks");
    EXPECT_EQ(Trim(" \t "), "");
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0") << "bytes above 0x7F are not blanks";
}

TEST(AsciiText, ComparisonIgnoresAsciiCaseOnly) {
    EXPECT_TRUE(SameText("Content-Type", "content-TYPE"));
    EXPECT_FALSE(SameText("\xC3\x84", "\xC3\xA4"));
    EXPECT_FALSE(SameText("abc", "abcd"));
    EXPECT_LT(CompareText("ABC", "abd"), 0);
    EXPECT_GT(CompareText("b", "A"), 0);
    // "ab" ends where "ABC" goes on, and the shorter text sorts first.
    EXPECT_LT(CompareText("ab", "ABC"), 0);
    EXPECT_EQ(CompareText("", ""), 0);
    // '[' lies between the upper and the lower letters: letters compare as lower case.
    EXPECT_GT(CompareText("Z", "["), 0);
    EXPECT_TRUE(StartsText("WWW.example.org", "www."));
    EXPECT_TRUE(StartsText("abc", ""));
    EXPECT_FALSE(StartsText("ww", "www."));
}
