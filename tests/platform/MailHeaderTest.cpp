/*
 * Tests how raw mail header text becomes UTF-8, local times, a priority from 0 to 4 and address
 * lists. The decoding tests hold one rule above all: a line break hidden in an encoded word must
 * not survive, since THeaderList splits its text at line breaks. Dates and addresses each have a
 * quick reader for the common form, a reader by the library, and a front function that callers
 * use. Those tests give the same text to all three and demand the same answer, first or only on
 * texts put together from a fixed seed.
 */
#include "platform/HeaderList.h"
#include "platform/MailAddress.h"
#include "platform/MailHeader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

using namespace platform;

namespace {
// "Hello\r\nBcc: evil@example.com" as one encoded word.
const char kEncodedCrLf[] = "=?UTF-8?B?SGVsbG8NCkJjYzogZXZpbEBleGFtcGxlLmNvbQ==?=";
}  // namespace

TEST(DecodeHeaderWords, EncodedWordsAndRawEightBitBecomeUtf8) {
    // The literal is split before the e because a hex escape takes every hex digit that follows
    // it.
    EXPECT_EQ(DecodeHeaderWords("=?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?="), "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln");
    EXPECT_EQ(DecodeHeaderWords(" =?iso-8859-1?q?caf=E9?= au lait"), " caf\xC3\xA9 au lait");
    EXPECT_EQ(DecodeHeaderWords("=?UTF-8?Q?a?= =?UTF-8?Q?b?="), "ab") << "blanks between encoded words go";
    // The byte E9 alone is not valid UTF-8 and nothing names its charset, so it is read as Latin-1
    // and becomes C3 A9.
    EXPECT_EQ(DecodeHeaderWords("caf\xE9"), "caf\xC3\xA9") << "undeclared Latin-1";
    // The tab is a control character that stays; CR, LF, NUL and 0x01 in the next test become
    // blanks.
    EXPECT_EQ(DecodeHeaderWords("a\tb"), "a\tb");
    EXPECT_EQ(DecodeHeaderWords("plain text"), "plain text");
}

TEST(DecodeHeaderWords, DecodedControlCharactersBecomeBlanks) {
    // CR and LF turn into one blank each, hence the two blanks after Hello.
    EXPECT_EQ(DecodeHeaderWords(kEncodedCrLf), "Hello  Bcc: evil@example.com");
    std::string nul = DecodeHeaderWords("=?UTF-8?B?YQBi?=");  // "a", NUL, "b"
    // Three characters show that the text is not cut off at the NUL.
    EXPECT_EQ(nul.size(), 3u);
    EXPECT_EQ(nul.find('\0'), std::string::npos);
    // The length must be given, as a string made from the bare literal would end at the NUL. These
    // control characters stand raw in the text, and the same rule holds for them.
    EXPECT_EQ(DecodeHeaderWords(std::string("a\0b\x01", 4)), "a b ");
}

// The result has no line break after its last field, even where the input had one, as the Received
// case shows.
TEST(DecodeHeaderText, EachFieldDecodedOnItsOwn) {
    // Were the decoded CR/LF kept, the list would hold three lines and find a Bcc field that the
    // sender hid in the subject.
    std::string decoded = DecodeHeaderText(std::string("Subject: ") + kEncodedCrLf + "\r\nTo: a@example.com");
    THeaderList header(decoded);
    ASSERT_EQ(header.Count(), 2u) << "an encoded CR/LF cannot make a header line";
    EXPECT_EQ(header.Line(0), "Subject: Hello  Bcc: evil@example.com");
    EXPECT_FALSE(header.Contains("Bcc"));

    // An encoded word folded over two lines decodes as one line.
    EXPECT_EQ(DecodeHeaderText("Subject: =?UTF-8?B?SMOpbGxv?=\r\n =?UTF-8?B?IHdvcmxk?=\r\nX-A: 1"),
              "Subject: H\xC3\xA9llo world\r\nX-A: 1");
    // Plain ASCII fields keep their folding; a raw NUL becomes a blank.
    EXPECT_EQ(DecodeHeaderText("Received: from a\r\n\tby b\r\n"), "Received: from a\r\n\tby b");
    // The 8 counts six characters of "X-A: a", the NUL and the b.
    EXPECT_EQ(DecodeHeaderText(std::string("X-A: a\0b", 8)), "X-A: a b");
    EXPECT_EQ(DecodeHeaderText(""), "");
}

TEST(ParseMailDate, ZonesAndOlderFormsToLocalTime) {
    // Expected times go through UnixToLocalDateTime as well, so the test does not depend on the
    // time zone of the machine.
    TDateTime dt = 0;
    ASSERT_TRUE(ParseMailDate("Tue, 1 Jan 2002 10:00:00 +0100", dt));
    EXPECT_EQ(dt, UnixToLocalDateTime(1009875600));  // 09:00 UTC
    ASSERT_TRUE(ParseMailDate("1 Jan 2002 10:00:00 GMT", dt));
    // The same clock time one zone further west is 3600 seconds later than above.
    EXPECT_EQ(dt, UnixToLocalDateTime(1009879200));
    ASSERT_TRUE(ParseMailDate("Tue, 01 Jan 02 10:00 EST", dt));
    // EST is five hours behind UTC, so 10:00 there is 15:00 UTC, 18000 seconds after the GMT case.
    // The year 02 is read as 2002, and missing seconds count as zero.
    EXPECT_EQ(dt, UnixToLocalDateTime(1009897200));
    ASSERT_TRUE(ParseMailDate("Wed, 31 Dec 1969 23:00:00 +0000", dt));
    // A time before 1970 is a negative number of seconds and still a valid date.
    EXPECT_EQ(dt, UnixToLocalDateTime(-3600));

    // The 42 shows that a failed parse leaves the caller's variable as it was.
    dt = 42;
    for (const char* bad : {"", "garbage", "Thu, 32 Jan 2002 10:00:00 +0000", "Sun, 30 Feb 2020 10:00:00 +0000"}) {
        EXPECT_FALSE(ParseMailDate(bad, dt)) << bad;
        EXPECT_EQ(dt, 42);
    }
}

// The common form is read without the library; where it is, the library
// must read the same time, and every other text is left to the library.
TEST(ParseMailDate, CommonFormReadsWhatTheLibraryReads) {
    struct {
        const char* text;
        // Tells whether the quick reader must take the text. A false row says nothing about the
        // library, which may well read it.
        bool common;
    } cases[] = {
        {"Mon, 14 Dec 2026 10:20:30 +0000", true},
        {"14 Dec 2026 10:20:30 +0000", true},
        {"  Thu, 1 Jan 1970 00:00:00 -0000\t", true},
        {"Sun, 14 Dec 2026 10:20:30 +0000", true},  // the weekday is not checked
        {"Tue,\t29 Feb 2028 23:59:59 -1430", true},
        {"Fri, 31 Dec 9999 23:59:59 +1400", true},
        {"Fri, 31 Dec 9999 23:59:59 -1400", true},
        {"Mon,14 Dec 2026 10:20:30 +0000", true},
        {"Mon, 14 Dec 2026 10:20:30 +0000 (UTC)", false},
        {"Mon, 14 Dec 2026 10:20:30 GMT", false},
        {"Mon, 14 Dec 2026 10:20 +0000", false},
        {"Mon, 14 dec 2026 10:20:30 +0000", false},
        {"mon, 14 Dec 2026 10:20:30 +0000", false},
        {"Mon 14 Dec 2026 10:20:30 +0000", false},
        {"Mon, 14 Dec 26 10:20:30 +0000", false},
        {"Mon, 014 Dec 2026 10:20:30 +0000", false},
        {"Mon, 29 Feb 2027 10:20:30 +0000", false},
        {"Mon, 31 Apr 2026 10:20:30 +0000", false},
        {"Mon, 0 Dec 2026 10:20:30 +0000", false},
        {"Mon, 14 Dec 2026 24:00:00 +0000", false},
        {"Mon, 14 Dec 2026 10:60:00 +0000", false},
        {"Mon, 14 Dec 2026 10:20:60 +0000", false},
        {"Mon, 14 Dec 2026 10:20:30 +0060", false},
        {"Mon, 14 Dec 2026 10:20:30 +1500", false},
        {"Mon, 14 Dec 2026 10:20:30 +000", false},
        {"Mon, 14 Dec 1969 10:20:30 +0000", false},
        {"Mon, 14 Dec 2026 10:20:30 +0000\r\nMon, 14 Dec 2026 10:20:30 +0000", false},
        {"Mon, 14 Dec 2026 10:20:30 +0000 x", false},
        {"", false},
    };
    for (const auto& c : cases) {
        int64_t seconds = 0;
        EXPECT_EQ(ParseCommonMailDate(c.text, seconds), c.common) << c.text;
        TDateTime byLibrary = 0, read = 0;
        const bool library = ParseMailDateByLibrary(c.text, byLibrary);
        // The front function must succeed exactly where the library does, whichever reader did the
        // work.
        EXPECT_EQ(ParseMailDate(c.text, read), library) << c.text;
        if (library) {
            EXPECT_EQ(read, byLibrary) << c.text;
        }
        // Taking a text that the library refuses would be as wrong as reading another time from
        // it, so both are checked.
        if (c.common) {
            ASSERT_TRUE(library) << c.text;
            EXPECT_EQ(UnixToLocalDateTime(seconds), byLibrary) << c.text;
        }
    }

    // Dates across the whole range, every day of the month and zone.
    static const char* const days[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // With a fixed seed a failing text turns up again on the next run. The upper bits are used
    // because the low bits of such a generator repeat after a short period.
    uint64_t state = 12345;
    auto next = [&state](uint64_t below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return (state >> 33) % below;
    };
    int common = 0;
    for (int k = 0; k < 20000; ++k) {
        // A quarter of the years spread over 1970 to 9999; the rest lie between 1999 and 2038,
        // close to the dates of real mail.
        const uint64_t year = k % 4 == 0 ? 1970 + next(8030) : 1999 + next(40);
        char text[80];
        // Several ranges go one step too far on purpose: hour 24, minute and second 60, zone
        // minute 60, and day 31 in any month. That way texts to be refused come up too. The casts
        // are needed because %d expects an int.
        std::snprintf(text, sizeof text, "%s%s%s%02d %s %04d %02d:%02d:%02d %c%02d%02d",
                      next(3) ? days[next(7)] : "", next(4) ? ", " : ",", next(2) ? "" : " ",
                      static_cast<int>(1 + next(31)), months[next(12)], static_cast<int>(year),
                      static_cast<int>(next(25)), static_cast<int>(next(61)), static_cast<int>(next(61)),
                      next(2) ? '+' : '-', static_cast<int>(next(16)), static_cast<int>(next(61)));
        std::string t = text;
        // Without a weekday the text starts with the comma, which is cut off so that it begins
        // with the day.
        if (t[0] == ',') t = t.substr(t.find_first_not_of(", "));
        // About one text in ten loses a character, either the sign of the zone or the last digit
        // of the seconds: "10:20:30 +0000" becomes "10:20:30 0000" or "10:20:3 +0000".
        if (next(10) == 0 && t.size() > 5 && t[t.size() - 5] != ' ') t.erase(t.size() - 5 - (next(2) ? 2 : 0), 1);
        int64_t seconds = 0;
        TDateTime byLibrary = 0;
        const bool library = ParseMailDateByLibrary(t, byLibrary);
        if (ParseCommonMailDate(t, seconds)) {
            ++common;
            ASSERT_TRUE(library) << t;
            ASSERT_EQ(UnixToLocalDateTime(seconds), byLibrary) << t;
        }
        TDateTime read = 0;
        ASSERT_EQ(ParseMailDate(t, read), library) << t;
        if (library) {
            ASSERT_EQ(read, byLibrary) << t;
        }
    }
    // If the quick reader refused everything, the comparisons above would pass without comparing
    // anything; this floor prevents that.
    EXPECT_GT(common, 5000);
}

TEST(HeaderPriority, XPriorityThenImportanceThenOthers) {
    // X-Priority counts from 1 and the result from 0. A number outside 1 to 5 is passed over, so
    // "9" lets Importance decide. X-Priority wins even when it stands below Importance, and 2 is
    // the result when no field says anything.
    struct {
        const char* header;
        int priority;
    } cases[] = {
        {"X-Priority: 1", 0},
        {"X-Priority: 2 (High)", 1},
        {"X-Priority: 3", 2},
        {"x-priority:4", 3},
        {"X-Priority: 5 (Lowest)", 4},
        {"X-Priority: High", 1},
        {"X-Priority: 9\r\nImportance: high", 1},
        {"X-Priority: 0\r\nImportance: Low", 3},
        {"Importance: normal\r\nX-Priority: 1", 0},
        {"X-MSMail-Priority: Highest", 0},
        {"Priority: non-urgent", 3},
        {"Priority: urgent", 1},
        {"Priority: follow-up", 2},
        {"Subject: high", 2},
        {"", 2},
    };
    for (const auto& c : cases) EXPECT_EQ(HeaderPriority(THeaderList(c.header)), c.priority) << c.header;
}

// The common lists are read without the library; where they are, the
// library must read the same, and everything else is left to it.
TEST(MailAddress, CommonListsReadWhatTheLibraryReads) {
    // The empty name must stay first, since the loop below picks names[0] for entries without a
    // name.
    const std::vector<std::string> names = {
        "", "John", "John Doe", "John  Doe", "\"Doe, John\"", "\"John Doe\"", "\" John\"", "\"\"", "J. Doe",
        "\"J. Doe\"", "=?UTF-8?Q?J=C3=B6rg?=", "\"=?UTF-8?Q?J=C3=B6rg?=\"", "Sender 12", "O'Brien", "a+b{c}",
        "\"a\\\"b\"", "\"caf\xC3\xA9\"", "(comment)", "caf\xC3\xA9", "\"Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen \xE2\x9C\x93\"",
        "Gr\xC3\xBC\xC3\x9F" "e aus M\xC3\xBCnchen \xE2\x9C\x93", "\"caf\xE9\"", "caf\xE9", "\"\xE4\xBD\xA0\xE5\xA5\xBD\"",
        "\xC3\xA9t\xC3\xA9", "\"x \xC3\""};
    // The first three must stay plain addresses: three picks in four come from them alone, so that
    // enough lists are in the common form. The others are odd or broken.
    const std::vector<std::string> addresses = {
        "a@b.example", "John.Doe@Example.COM", "user12@mail.example", "a@b", "a..b@c.example", ".a@b.example",
        "a.@b.example", "a@b..example", "a@-b.example", "a@b.example.", "a@[192.0.2.1]", "a b@c.example",
        "a@b@c.example", "noat", "\"q\"@b.example", "x_y+z@b-c.example", "a@b.ex\xC3\xA9"};
    const std::vector<std::string> joins = {", ", ",", " , ", ",, ", "; ", " "};
    uint64_t state = 99;
    auto next = [&state](size_t below) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<size_t>((state >> 33) % below);
    };
    int common = 0;
    for (int k = 0; k < 20000; ++k) {
        std::string text = next(4) == 0 ? " " : "";
        const size_t entries = 1 + next(3);
        for (size_t e = 0; e < entries; ++e) {
            // Four joins in five are the usual comma and blank; the rest come from the table and
            // include a doubled comma and a semicolon.
            if (e > 0) text += next(5) ? ", " : joins[next(joins.size())];
            const std::string& name = next(3) ? names[next(names.size())] : names[0];
            const std::string& address = next(4) ? addresses[next(3)] : addresses[next(addresses.size())];
            switch (next(4)) {
                case 0: text += address; break;
                case 1: text += "<" + address + ">"; break;
                default: text += name + (next(6) ? " " : "") + "<" + address + ">"; break;
            }
        }
        if (next(8) == 0) text += next(2) ? " " : "\t";
        TMailAddressList fast;
        const TMailAddressList byLibrary = ParseAddressListByLibrary(text);
        // What the quick reader leaves in its list counts only when it returns true.
        if (ParseCommonAddressList(text, fast)) {
            ++common;
            ASSERT_EQ(fast, byLibrary) << text;
        }
        // Checked for refused texts as well, where the front function has to end up with the
        // library's result.
        ASSERT_EQ(ParseAddressList(text), byLibrary) << text;
    }
    EXPECT_GT(common, 5000);
}

TEST(MailAddress, ListsWithNamesGroupsAndJunk) {
    TMailAddressList list = ParseAddressList(
        "\"Doe, John\" <john@x.example>, jane@y.example (Jane), Group: a@b.example, d@e.example;, "
        "=?UTF-8?Q?J=C3=B6rg?= <j@z.example>, trailing garbage");
    // The group is dissolved into its two members, and the words at the end are dropped because no
    // address belongs to them.
    ASSERT_EQ(list.size(), 5u);
    EXPECT_EQ(list[0], (TMailAddress{"Doe, John", "john@x.example"}));
    // The comment behind a bare address serves as its name.
    EXPECT_EQ(list[1], (TMailAddress{"Jane", "jane@y.example"}));
    EXPECT_EQ(list[2].address, "a@b.example");
    EXPECT_EQ(list[3].address, "d@e.example");
    EXPECT_EQ(list[4], (TMailAddress{"J\xC3\xB6rg", "j@z.example"}));

    // The quotes come back because the comma in the name would otherwise split the entry when the
    // text is parsed again.
    EXPECT_EQ(list[0].Text(), "\"Doe, John\" <john@x.example>");
    EXPECT_EQ(list[1].Text(), "Jane <jane@y.example>");
    EXPECT_EQ(list[2].Text(), "a@b.example");
    EXPECT_EQ(AddressListText({list[1], list[2]}), "Jane <jane@y.example>, a@b.example");

    TMailAddress one;
    ASSERT_TRUE(ParseAddress(std::string(kEncodedCrLf) + " <a@b.example>", one));
    EXPECT_EQ(one.name.find_first_of("\r\n"), std::string::npos);
    EXPECT_EQ(one.address, "a@b.example");
    EXPECT_FALSE(ParseAddress("", one));
    // Separators and an empty pair of brackets give no entries, not entries with an empty address.
    EXPECT_TRUE(ParseAddressList("<>, ,,;").empty());
}
