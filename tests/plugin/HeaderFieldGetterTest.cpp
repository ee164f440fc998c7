/*
 * Pins how THeaderFieldGetter turns raw header text into field values. Each table case builds two
 * getters over one header: one looks a field up by name through GetField, the other fills Subject,
 * ContentType and XMailer during construction, and the two must agree. A further test holds both
 * ways of reading against platform::THeaderList, so a change to trimming, unfolding or joining in
 * one reader shows up as a mismatch. The last test covers the constructor flag that turns the
 * ready-made fields on.
 */
#include "plugin/HeaderFieldGetter.h"
#include "platform/HeaderList.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

using plugin::THeaderFieldGetter;
using namespace std::string_literals;

namespace {

// An empty expected value is also how an absent field reads: GetField returns plain text, with no
// separate sign that nothing was found.
struct TFieldCase {
    const char* what;
    std::string header;
    const char* name;
    std::string expected;
};

// googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// TFieldCase. Without it a failing parameter would be printed as a dump of its bytes.
void PrintTo(const TFieldCase& c, std::ostream* out) { *out << c.what; }

class HeaderFieldGetterCases : public testing::TestWithParam<TFieldCase> {};

TEST_P(HeaderFieldGetterCases, ReadsTheField) {
    const TFieldCase& c = GetParam();
    const THeaderFieldGetter fields(c.header, false);
    EXPECT_EQ(fields.GetField(c.name), c.expected) << c.what;
    // The common fields, read together in one walk, read as each alone.
    const THeaderFieldGetter common(c.header, true);
    // These three comparisons run for every case, whichever field it names. Asking for
    // "content-type" in small letters also exercises the match that ignores case.
    EXPECT_EQ(common.Subject, fields.GetField("Subject")) << c.what;
    EXPECT_EQ(common.ContentType, fields.GetField("content-type")) << c.what;
    EXPECT_EQ(common.XMailer, fields.GetField("X-Mailer")) << c.what;
}

// Repeated fields are joined by a CR LF between occurrences, not between non-empty values: "",
// "two", "" and "four" give "\r\ntwo\r\n\r\nfour". A continuation is trimmed and added after one
// blank, so "a  ", "   b " and "\t\tc" become "a b c", while one that trims to nothing adds no
// blank either. The literal "\x01" "Content-Type" is written in two pieces because a hex escape
// swallows every hex digit that follows it, and C is one.
INSTANTIATE_TEST_SUITE_P(
    Headers, HeaderFieldGetterCases,
    testing::Values(
        TFieldCase{"plain field", "From: a@b.c\r\nSubject: Hello there\r\nTo: d@e.f", "Subject", "Hello there"},
        TFieldCase{"names ignore case", "content-TYPE: text/plain", "Content-Type", "text/plain"},
        TFieldCase{"absent field", "From: a@b.c\r\nTo: d@e.f", "Subject", ""},
        TFieldCase{"empty header", "", "Subject", ""},
        TFieldCase{"value trimmed of blanks and control characters", "Subject: \t  Hi \x01\x1f  ", "Subject", "Hi"},
        TFieldCase{"no blank after the colon", "Subject:Hi", "Subject", "Hi"},
        TFieldCase{"name is the text before the first colon", "X-A: b: c", "X-A: b", ""},
        TFieldCase{"blanks and tabs before the colon", "Subject \t : Hi", "Subject", "Hi"},
        TFieldCase{"control characters around the name", "\x01" "Content-Type\x1f\x0b: text/plain", "Content-Type",
                   "text/plain"},
        TFieldCase{"DEL before the colon is part of the name", "Subject\x7f: Hi", "Subject", ""},
        TFieldCase{"a byte above 127 before the colon is part of the name", "Subject\xa0: Hi", "Subject", ""},
        TFieldCase{"a name asked for with a blank matches nothing", "Subject : Hi", "Subject ", ""},
        TFieldCase{"value keeps later colons", "X-A: b: c", "X-A", "b: c"},
        TFieldCase{"tab continuation unfolded with one blank",
                   "Content-Type: multipart/mixed;\r\n\tboundary=\"x\"\r\nTo: a", "Content-Type",
                   "multipart/mixed; boundary=\"x\""},
        TFieldCase{"several continuations, blanks trimmed", "Subject: a  \r\n   b \r\n\t\tc\r\nTo: x", "Subject",
                   "a b c"},
        TFieldCase{"LF and CR alone also break lines", "Subject: a\n b\rTo: c\nX: y", "Subject", "a b"},
        TFieldCase{"an empty line ends the field", "Subject: a\r\n\r\n b", "Subject", "a"},
        TFieldCase{"a line of another kind ends the field", "Subject: a\r\nTo: b\r\n c", "Subject", "a"},
        TFieldCase{"two lines joined by CR LF", "X-A: one\r\nTo: b\r\nX-A: two", "X-A", "one\r\ntwo"},
        TFieldCase{"an empty first value is kept", "X-A:\r\nX-A: two\r\nX-A:\r\nX-A: four", "X-A",
                   "\r\ntwo\r\n\r\nfour"},
        TFieldCase{"a folded line is no field of its own", "X-Note: see\r\n Subject: fake\r\nTo: b", "Subject", ""},
        TFieldCase{"a line without a colon is skipped", "garbage line\r\nSubject: ok", "Subject", "ok"},
        TFieldCase{"field ending the header with a line break", "Subject: end\r\n", "Subject", "end"},
        TFieldCase{"bytes above 127 are not trimmed", "Subject: \xe9t\xe9", "Subject", "\xe9t\xe9"},
        TFieldCase{"the common fields folded and repeated among others",
                   "X-Mailer: M\r\n 2\r\nSubject:\r\n\tlate\r\nContent-Type: a;\r\n  \r\n b\r\nSubject: again\r\n"
                   "X-Mailer:",
                   "Subject", "late\r\nagain"},
        TFieldCase{"a blank continuation adds nothing", "Subject: a\r\n \r\nTo: b", "Subject", "a"},
        TFieldCase{"folded right after the colon", "Subject:\r\n c\r\nTo: b", "Subject", "c"},
        TFieldCase{"a name with a colon matches nothing", "A:B: c", "A:B", ""}));

// The plug-in finds a field and reads its value as the program's own header
// list does, over folded, blank and repeated fields and names with blanks or
// control characters around them (lines broken by CR LF: the program breaks
// no line at a CR alone).
TEST(HeaderFieldGetter, ReadsValuesAsTheProgramsHeaderListDoes) {
    // The entry with \x00 needs its s suffix: a plain literal turned into a std::string ends at
    // the first NUL, which would cut that header down to "Subject".
    const std::string headers[] = {
        "Subject:\r\n c",
        "Subject: a\r\n \r\n b",
        "Subject:  \r\n\t\r\n  x  y  \r\n",
        "X-Mailer: a\r\n \r\nTo: b",
        "X-Mailer:\r\nX-Mailer: two\r\nX-Mailer:   \r\n  \r\nX-Mailer: four",
        "Content-Type:\r\n multipart/mixed;\r\n\tboundary=\"b\"",
        "content-type: a;\r\n  \r\n b\r\nSubject: s\r\nCONTENT-TYPE: \t c \r\n d",
        "Subject:\r\nSubject:\r\n",
        "To: x\r\n Subject: fake\r\nSubject: real",
        "Subject: \x01 a \x1f\r\n \x02b\x03",
        "Subject: \xe9t\xe9\r\n \xe9",
        "Subject : a\r\nContent-Type\t:\tb;\r\n c\r\nX-Mailer  \x01 :m\r\nSubject\t\t: d",
        "\x01\x02Subject: lead\r\n\x0b Content-Type : vt\r\nX-Mailer\x7f: del\r\nX-Mailer\xa0: high",
        "Subject\x00 : nul\r\nContent-Type\x1f\x7f: del"s,
        "X-Note: a\r\n Subject : fake\r\n\tContent-Type :fake\r\nSubject :real",
        "",
    };
    for (const std::string& header : headers) {
        const platform::THeaderList list(header);
        const THeaderFieldGetter common(header, true);
        const THeaderFieldGetter fields(header, false);
        for (const char* name : {"Subject", "Content-Type", "X-Mailer"}) {
            // PrintToString escapes line breaks and control bytes, so the failing header can be
            // told from its neighbours in the output.
            EXPECT_EQ(fields.GetField(name), list.Value(name)) << testing::PrintToString(header) << " " << name;
        }
        EXPECT_EQ(common.Subject, list.Value("Subject")) << testing::PrintToString(header);
        EXPECT_EQ(common.ContentType, list.Value("Content-Type")) << testing::PrintToString(header);
        EXPECT_EQ(common.XMailer, list.Value("X-Mailer")) << testing::PrintToString(header);
    }
}

TEST(HeaderFieldGetter, ReadsTheCommonFieldsOnlyWhenAsked) {
    const std::string header =
        "Subject: Hi\r\nX-Mailer: Mailer 1.0\r\nContent-Type: multipart/mixed;\r\n boundary=\"b\"";
    const THeaderFieldGetter withFields(header, true);
    EXPECT_EQ(withFields.Subject, "Hi");
    EXPECT_EQ(withFields.XMailer, "Mailer 1.0");
    EXPECT_EQ(withFields.ContentType, "multipart/mixed; boundary=\"b\"");

    // With false the three members stay empty although the header holds all three fields. GetField
    // does not depend on them and still finds X-Mailer.
    const THeaderFieldGetter withoutFields(header, false);
    EXPECT_EQ(withoutFields.Subject, "");
    EXPECT_EQ(withoutFields.XMailer, "");
    EXPECT_EQ(withoutFields.ContentType, "");
    EXPECT_EQ(withoutFields.GetField("x-mailer"), "Mailer 1.0");
}

}  // namespace
