/*
 * Checks how header fields are taken apart into addresses, Received lines, dates and attachment
 * names. A field is chosen by a numeric type code or by name, and the code also selects which
 * Received lines count. Results come back through reference arguments, and some tests reuse their
 * lists, so a call has to replace what an earlier one left. AnalyzeReceivedField joins two steps:
 * it picks the lines for the code, then collects addresses, hosts and countries from them.
 */
#include "filtering/HeaderAnalysis.h"

#include <cmath>
#include <gtest/gtest.h>

using filtering::AnalyzeReceivedField;
using filtering::AnalyzeReceivedText;
using filtering::DateFieldToLocalTime;
using filtering::ExtractAddressesByName;
using filtering::ExtractAddressesByType;
using filtering::FillHeaderTypeNames;
using filtering::GetFileNameParameter;
using filtering::GetReceivedDate;
using filtering::GetReceivedTypeCode;
using filtering::HeaderNameHasAddresses;
using filtering::HeaderTypeCc;
using filtering::HeaderTypeComments;
using filtering::HeaderTypeFrom;
using filtering::HeaderTypeHasAddresses;
using filtering::HeaderTypeMessageId;
using filtering::HeaderTypeReceived;
using filtering::HeaderTypeTo;
using filtering::IsValidDateField;
using filtering::ReceivedDatesValid;
using filtering::SelectReceivedLines;
using filtering::StripReceivedDates;
using filtering::TStringList;

using namespace platform;

TEST(HeaderAnalysis, AddressesByKind) {
    struct Case {
        uint8_t code;
        std::string value;
        bool user, domain;
        TStringList want;
    } cases[] = {
        {HeaderTypeTo, "Ann <ann@a.example>, bob@b.example, notanaddress", true, true, {"ann@a.example", "bob@b.example"}},
        {HeaderTypeCc, "ann@a.example, bob@b.example", true, false, {"ann", "bob"}},
        {HeaderTypeFrom, "\"Spam King\" <king@spam.example>", false, true, {"spam.example"}},
        {HeaderTypeFrom, "king@spam.example", false, false, {}},
        {HeaderTypeMessageId, "<1234@mail.example.com>", true, true, {"mail.example.com"}},
        {HeaderTypeMessageId, "<1234@mail.example.com>", true, false, {}},
        {HeaderTypeComments, "someone@example.com", true, true, {}},
        {HeaderTypeReceived, "from x (helo=a@b.example) by mx.example.org", true, true, {"a@b.example"}},
        {22 /* Return-Path */, "<bounce@lists.example> <x@nodot>", false, true, {"lists.example"}},
    };
    for (const auto& c : cases) {
        // The list starts with an old entry, so the rows expecting nothing also show that the call
        // empties it. With both switches an address comes whole, with one just its user or domain;
        // a Message-ID gives its domain at most, and x@nodot is dropped for want of a dot in its
        // domain.
        TStringList got{"stale"};
        ExtractAddressesByType(c.code, c.value, got, c.user, c.domain);
        EXPECT_EQ(got, c.want) << int(c.code) << " " << c.value;
    }
    TStringList got;
    ExtractAddressesByName("REPLY-TO", "Ann <ann@a.example>", got, true, true);
    EXPECT_EQ(got, TStringList{"ann@a.example"});
    ExtractAddressesByName("X-Mailer", "ann@a.example", got, true, true);
    EXPECT_TRUE(got.empty());
}

TEST(HeaderAnalysis, KindsAndNames) {
    TStringList names;
    FillHeaderTypeNames(names);
    ASSERT_EQ(names.size(), 38u);
    EXPECT_EQ(names[0], "Cc");
    EXPECT_EQ(names[16], "Received");
    EXPECT_EQ(names[37], "X-Uidl");
    uint8_t code = 0;
    EXPECT_TRUE(GetReceivedTypeCode("Received(Only First)", code));
    EXPECT_EQ(code, 18);
    EXPECT_FALSE(GetReceivedTypeCode("From", code));
    // On failure the code is set to 255 instead of keeping the 18 of the call before.
    EXPECT_EQ(code, 255);
    bool a, d;
    EXPECT_TRUE(HeaderTypeHasAddresses(13, a, d));
    EXPECT_FALSE(a);
    EXPECT_TRUE(d);
    EXPECT_FALSE(HeaderTypeHasAddresses(25, a, d));
    EXPECT_TRUE(HeaderNameHasAddresses("X-Complain-To", a, d));
    EXPECT_TRUE(a && d);
}

TEST(HeaderAnalysis, ReceivedLines) {
    const std::string one = "from a.example by b.example; Tue, 1 Jan 2002 10:00:00 +0000";
    EXPECT_EQ(SelectReceivedLines(18, one), one);
    EXPECT_EQ(SelectReceivedLines(19, one), one);
    const std::string two = "from top.example\r\nfrom first.example";
    // Each relay puts its Received line on top, so code 18, the first hop, takes the bottom line
    // and 19 the top one.
    EXPECT_EQ(SelectReceivedLines(18, two), "from first.example");
    EXPECT_EQ(SelectReceivedLines(19, two), "from top.example");
    EXPECT_EQ(SelectReceivedLines(17, two), two);

    std::string stripped;
    EXPECT_TRUE(StripReceivedDates(one + "\r\nfrom c.example", stripped));
    // A line without a semicolon has no date to check: it is kept whole and does not make the
    // result false.
    EXPECT_EQ(stripped, "from a.example by b.example\r\nfrom c.example");
    EXPECT_FALSE(StripReceivedDates("from a; id 7; garbage", stripped))
        << "the date is everything after the first semicolon";
    EXPECT_EQ(stripped, "from a");
    bool valid = false;
    // Code 18 looks at the last line only, so the bad date above it does not count.
    ReceivedDatesValid(18, "from x; garbage\r\n" + one, valid);
    EXPECT_TRUE(valid);

    TStringList addresses, hosts, countries;
    AnalyzeReceivedText(
        "from mail.example.DE (1.2.3.256) [10.0.0.1] 10.0.0.1.5 by relay.example.com for <u@x.example.fr> "
        "host.abc a.1 x. .y 3.4",
        addresses, hosts, countries);
    EXPECT_EQ(addresses, TStringList{"u@x.example.fr"});
    EXPECT_EQ(hosts, (TStringList{"mail.example.DE", "10.0.0.1", "10.0.0.1.5", "relay.example.com", "x.example.fr",
                                  "host.abc", "a.1", "x.", ".y"}));
    EXPECT_EQ(countries, TStringList{"de"});
    AnalyzeReceivedField(18, "from top.example.uk\r\nfrom first.example.it; Tue, 1 Jan 2002 10:00:00 +0000", addresses,
                         hosts, countries);
    EXPECT_EQ(countries, TStringList{"it"});
}

TEST(HeaderAnalysis, Dates) {
    EXPECT_TRUE(IsValidDateField("Tue, 1 Jan 2002 10:00:00 +0000"));
    EXPECT_FALSE(IsValidDateField("yesterday"));
    TDateTime now = Now();
    // Dates count in days, so 1.0 / 24 allows one hour; a field without a date gives the current
    // time.
    EXPECT_LT(std::fabs(GetReceivedDate("") - now), 1.0 / 24);
    EXPECT_LT(std::fabs(GetReceivedDate("from a by b") - now), 1.0 / 24);
    TDateTime expected = DateFieldToLocalTime("Tue, 1 Jan 2002 10:00:00 +0000");
    EXPECT_EQ(GetReceivedDate("from a; Tue, 1 Jan 2002 10:00:00 +0000\r\nfrom b; Mon, 31 Dec 2001 10:00:00 +0000"),
              expected);
    int y, m, d;
    DecodeDate(expected, y, m, d);
    // The time is local, so just the year is compared: 14 hours ahead of UTC, 10:00 is already
    // midnight of 2 January.
    EXPECT_EQ(y, 2002);
}

TEST(HeaderAnalysis, FileNameParameter) {
    struct Case {
        std::string header, want;
    } cases[] = {
        {"Content-Disposition: attachment; FileName=\"C:\\Docs\\report.pdf\"; size=10", "report.pdf"},
        {"Content-Type: application/octet-stream; name=a.bin", ""},
        {"attachment; filename='../../etc/passwd'", "passwd"},
        {"attachment; filename=  plain.txt  ", "plain.txt"},
        {"attachment; filename=\"\"", ""},
    };
    // Quotes and blanks around the value go, and what stands before the last slash or backslash is
    // cut, so the result is a bare file name. A name= parameter is not used.
    for (const auto& c : cases) EXPECT_EQ(GetFileNameParameter(c.header), c.want) << c.header;
}
