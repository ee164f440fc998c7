#include "platform/HeaderList.h"
#include "platform/IpAddress.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

using namespace platform;

TEST(HeaderList, FoldedAndRepeatedFieldsUnfoldedAndJoinedInOrder) {
    THeaderList header(
        "Received: from a.example.org\r\n"
        "  by b.example.net; Tue, 1 Jan 2002 10:00:00 +0000\r\n"
        "Subject: Hi\r\n"
        "received:from c.example.com\r\n"
        "\t(helo c)   \r\n"
        "X-Empty:\r\n"
        "Subject : second\r\n"
        "no colon on this line\r\n"
        "X-Folded-Empty:\r\n"
        " \r\n"
        "  value\r\n");
    EXPECT_EQ(header.Count(), 11u);
    EXPECT_EQ(header.Value("RECEIVED"),
              "from a.example.org by b.example.net; Tue, 1 Jan 2002 10:00:00 +0000\r\n"
              "from c.example.com (helo c)");
    EXPECT_EQ(header.Value("Subject"), "Hi\r\nsecond");
    EXPECT_EQ(header.FirstValue("subject"), "Hi");
    EXPECT_EQ(header.Value("X-Empty"), "");
    EXPECT_TRUE(header.Contains("x-empty"));
    EXPECT_EQ(header.Value("X-Folded-Empty"), "value");
    EXPECT_FALSE(header.Contains("Missing"));
    EXPECT_EQ(header.Value("no colon on this line"), "");

    // The names found when the text was taken serve a copy, a moved list and
    // a list given a new text alike.
    const THeaderList copy = header;
    EXPECT_EQ(copy.Value("subject"), "Hi\r\nsecond");
    THeaderList moved = std::move(header);
    EXPECT_EQ(moved.FirstValue("Received"), "from a.example.org by b.example.net; Tue, 1 Jan 2002 10:00:00 +0000");
    moved.Assign("X-Url: http://a.example:8080/x\r\nSubject:new");
    EXPECT_EQ(moved.Value("x-url"), "http://a.example:8080/x");
    EXPECT_EQ(moved.Value("Subject"), "new");
    EXPECT_FALSE(moved.Contains("Received"));
}

TEST(HeaderList, BareLineFeedsAndNoFinalBreak) {
    THeaderList header("To: a@b.c\n  , d@e.f\nFrom: x@y.z");
    EXPECT_EQ(header.Count(), 3u);
    EXPECT_EQ(header.Line(2), "From: x@y.z");
    EXPECT_EQ(header.Value("to"), "a@b.c , d@e.f");
    EXPECT_EQ(header.Value("From"), "x@y.z");
    EXPECT_EQ(THeaderList("").Count(), 0u);
    EXPECT_EQ(THeaderList("\r\n").Count(), 1u);
}

TEST(HeaderList, ManyFieldsAndNamesAlikeEachFoundInOrder) {
    // More names than a look-up has buckets, and names of the same length,
    // first and last letter ("Received", "Reserved", "RECEIVED ").
    std::string text;
    for (int i = 0; i < 150; ++i) {
        text += "X-Field-" + std::to_string(i) + ": v" + std::to_string(i) + "\r\n";
        if (i % 50 == 0) text += "Received: hop " + std::to_string(i) + "\r\n\tfolded\r\nReserved: r" + std::to_string(i) + "\r\n";
    }
    const THeaderList header(text);
    for (int i = 0; i < 150; ++i) EXPECT_EQ(header.Value("x-FIELD-" + std::to_string(i)), "v" + std::to_string(i)) << i;
    EXPECT_EQ(header.Value("received"), "hop 0 folded\r\nhop 50 folded\r\nhop 100 folded");
    EXPECT_EQ(header.Value("Reserved"), "r0\r\nr50\r\nr100");
    EXPECT_EQ(header.Value("X-Field-150"), "");
    // A list never given a text has no fields.
    EXPECT_EQ(THeaderList().Value("Received"), "");
    EXPECT_FALSE(THeaderList().Contains(""));
}

TEST(HeaderList, ValueInATextIsTheListsValue) {
    // Texts of fields, folds, blanks, bare CRs and LFs and lines without a
    // colon, drawn at random (fixed seed): read in place, a name's value is
    // what a list of the text gives.
    const char* const pieces[] = {"Content-Type", "content-type ", "X", ":", " ", "\t", "\r\n", "\n", "\r",
                                  "text/plain;", "a", "Content-Type:", "\r\n charset=x", "\r\n\r\n"};
    const char* const names[] = {"Content-Type", "X", "content-type", "Missing", ""};
    std::mt19937 random(20261215);
    for (int round = 0; round < 20000; ++round) {
        std::string text;
        for (int n = static_cast<int>(random() % 12); n > 0; --n) text += pieces[random() % std::size(pieces)];
        const THeaderList list(text);
        for (const char* name : names)
            ASSERT_EQ(THeaderList::ValueIn(text, name), list.Value(name)) << "[" << text << "] " << name;
    }
}

TEST(IpAddress, DottedQuadsOnly) {
    for (const char* ip : {"10.0.0.1", "0.0.0.0", "255.255.255.255", "192.168.001.010"})
        EXPECT_TRUE(IsValidIp(ip)) << ip;
    for (const char* ip : {"", "1.2.3", "1.2.3.256", "1..2.3", "1.2.3.4.5", "1.2.3.4.", ".1.2.3", "a.b.c.d",
                           "1.2.3.0004", " 1.2.3.4", "1.2.3.-4"})
        EXPECT_FALSE(IsValidIp(ip)) << ip;
}
