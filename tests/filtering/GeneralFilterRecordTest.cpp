/*
 * Pins the stored form of a filter record, its equality rule and its descriptions. The storage
 * tests fill a record with TextFilter, turn it into bytes with Stored and get it back with
 * ReadBack, comparing with literal bytes as well. A stored record takes 140 bytes: type, flags and
 * first condition, a 64-byte area, the second condition, another 64-byte area, then options, the
 * extra condition field and the action fields. What the two areas hold depends on the type and on
 * the wildcard option.
 */
#include <gtest/gtest.h>

#include "filtering/GeneralFilterRecord.h"
#include "platform/DateTime.h"
#include "platform/Stream.h"

using filtering::DefaultLookInMask;
using filtering::TGeneralFilterRecord;
using filtering::cmpAbuse;
using filtering::cmpPostmaster;
using filtering::ctBetween;
using filtering::ctContains;
using filtering::ctEndsWith;
using filtering::ctEquals;
using filtering::ctGreater;
using filtering::ctIsMissing;
using filtering::ctLess;
using filtering::ctNoCondition;
using filtering::ctNone;
using filtering::ctStartsWith;
using filtering::faAccept;
using filtering::faKill;
using filtering::faKillAfterComplaining;
using filtering::ffKillByForce;
using filtering::ffStandard;
using filtering::foCaseSensitive;
using filtering::foWildcard;
using filtering::ftDate;
using filtering::ftFriendAddress;
using filtering::ftFriendDomain;
using filtering::ftHeader;
using filtering::ftInvalidDateField;
using filtering::ftMailingList;
using filtering::ftMessageText;
using filtering::ftPriority;
using filtering::ftSender;
using filtering::ftSenderNotReplyAddress;
using filtering::ftSize;
using filtering::ftSubject;
using filtering::prHigh;
using filtering::prLow;

using namespace platform;

namespace {

std::string Zeros(size_t n) { return std::string(n, '\0'); }

std::string Le32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// The braces pick the string's initializer-list constructor and so give exactly two characters,
// low byte first. With parentheses the first value would be taken as a length.
std::string Le16(uint16_t v) { return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s += static_cast<char>(v);
    return s;
}

// The text must not be longer than 64 bytes: the subtraction is unsigned and would wrap to a huge
// length.
std::string Field64(const std::string& text) { return text + Zeros(64 - text.size()); }

// Checks the stream with EXPECT because ASSERT returns without a value and so compiles only in
// functions returning void.
std::string Stored(const TGeneralFilterRecord& r) {
    TMemoryStream s;
    r.Write(s);
    EXPECT_TRUE(s.Good());
    return s.Data();
}

// Takes the target record by value, so a caller can pass one with old contents to see what Read
// replaces, and its own object stays as it is.
TGeneralFilterRecord ReadBack(const std::string& bytes, TGeneralFilterRecord r = {}) {
    TMemoryStream s(bytes);
    r.Read(s);
    EXPECT_TRUE(s.Good());
    return r;
}

// Clear comes before the assignments, as it would reset them; what is not set here, such as the
// second condition, stays at none.
TGeneralFilterRecord TextFilter(uint8_t type, uint8_t condition, const std::string& value, uint8_t action = faKill) {
    TGeneralFilterRecord r;
    r.Clear();
    r.FilterType = type;
    r.ConditionType1 = condition;
    r.ConditionText1 = value;
    r.FilterActionType = action;
    return r;
}

}  // namespace

TEST(GeneralFilterRecord, StoredFormOfATextFilterIsByteExact) {
    TGeneralFilterRecord r = TextFilter(ftSubject, ctContains, "Free Money");
    r.Flags = ffKillByForce;
    r.ConditionExtInfo = DefaultLookInMask;
    r.FilterActionType = faKillAfterComplaining;
    r.ActionExtInfo = cmpAbuse | cmpPostmaster;
    // The first text starts at offset 3 and the second at 68, behind its condition byte at 67.
    // Options follow at 132, the 32-bit extra field at 133, the action at 137 and its 16-bit field
    // at 138. Written by hand, these bytes also catch a change made to Write and Read alike, which
    // a round trip would not show.
    const std::string expected = Bytes({1, 8, 1}) + Field64("free money") + Bytes({255}) + Zeros(64) + Bytes({0}) +
                                 Le32(164) + Bytes({4}) + Le16(12);
    ASSERT_EQ(expected.size(), 140u);
    EXPECT_EQ(Stored(r), expected);

    TGeneralFilterRecord back = ReadBack(expected);
    EXPECT_EQ(back.ConditionText1, "free money") << "stored lower-cased unless case sensitive";
    EXPECT_EQ(back.Flags, ffKillByForce);
    EXPECT_EQ(back.ConditionExtInfo, 164);
    EXPECT_EQ(back.ActionExtInfo, 12);

    // The record itself still holds "Free Money": the lowering touches the stored bytes, so
    // setting the option and storing again brings the capitals back.
    r.Options = foCaseSensitive;
    EXPECT_EQ(ReadBack(Stored(r)).ConditionText1, "Free Money");
}

TEST(GeneralFilterRecord, CaseInsensitiveValuesAreLoweredBeyondAscii) {
    TGeneralFilterRecord r = TextFilter(ftSubject, ctContains, "\xC3\x84RGER");  // ÄRGER
    EXPECT_EQ(ReadBack(Stored(r)).ConditionText1, "\xC3\xA4rger");
    TGeneralFilterRecord other = TextFilter(ftSubject, ctContains, "\xC3\xA4rger");
    EXPECT_TRUE(TGeneralFilterRecord::IsEqual(r, other));

    // A capital whose small letter is longer in UTF-8 (U+0130): the pattern's
    // literals keep their byte positions, so the pattern stays sound.
    TGeneralFilterRecord wild = TextFilter(ftSubject, ctContains, "");
    wild.Options = foWildcard;
    // The literal is split because a hex escape takes in every hex digit that follows, and b is
    // one.
    ASSERT_TRUE(TGeneralFilterRecord::CompilePattern(wild, "A\xC4\xB0" "b*C"));
    TGeneralFilterRecord back = ReadBack(Stored(wild));
    EXPECT_TRUE(TGeneralFilterRecord::IsPatternValid(back));
    // A and C are lowered in place; U+0130 stays as it is, since a longer small letter would shift
    // the literals behind it.
    EXPECT_EQ(TGeneralFilterRecord::PatternToText(back), "a\xC4\xB0" "b*c");
}

TEST(GeneralFilterRecord, SenderFilterKeepsItsDomainConditionInTheSecondArea) {
    TGeneralFilterRecord r = TextFilter(ftSender, ctEquals, "Sales");
    r.ConditionType2 = ctEndsWith;
    r.ConditionText2 = "Example.NET";
    const std::string bytes = Stored(r);
    // Offset 67 holds the second condition, 9 for ctEndsWith, and the 64 bytes behind it hold the
    // domain; 65 bytes cover both.
    EXPECT_EQ(bytes.substr(67, 65), Bytes({9}) + Field64("example.net"));
    TGeneralFilterRecord back = ReadBack(bytes);
    EXPECT_EQ(back.ConditionText1, "sales");
    EXPECT_EQ(back.ConditionText2, "example.net");
    EXPECT_TRUE(TGeneralFilterRecord::IsEqual(back, r));
}

TEST(GeneralFilterRecord, HeaderFieldNameKeepsItsCapitals) {
    TGeneralFilterRecord r = TextFilter(ftHeader, ctContains, "Bulk Mailer");
    r.ConditionText2 = "X-Mailer";
    // The option value 1 decides about the case of the value alone; the field name comes back
    // unchanged in both rounds.
    for (uint8_t options : {0, 1}) {
        r.Options = options;
        TGeneralFilterRecord back = ReadBack(Stored(r));
        EXPECT_EQ(back.ConditionText2, "X-Mailer");
        EXPECT_EQ(back.ConditionText1, options ? "Bulk Mailer" : "bulk mailer");
    }
}

TEST(GeneralFilterRecord, NumericAreasHaveTheirOwnLayoutAndNoTexts) {
    TGeneralFilterRecord priority = TextFilter(ftPriority, ctBetween, "");
    priority.Priority1From = prLow;
    priority.Priority1To = prHigh;
    const std::string p = Stored(priority);
    // Type, flags and condition come first, then the two priorities as one byte each, 3 for prLow
    // and 1 for prHigh. The other 62 bytes of the area stay zero.
    EXPECT_EQ(p.substr(0, 5), Bytes({5, 0, 22, 3, 1}));
    EXPECT_EQ(p.substr(5, 62), Zeros(62));
    EXPECT_EQ(p.substr(67, 3), Bytes({255, 2, 2}));

    // Nothing of what the reading object held before stays.
    TGeneralFilterRecord reader;
    reader.ConditionText1 = "earlier 1";
    reader.ConditionText2 = "earlier 2";
    TGeneralFilterRecord back = ReadBack(p, reader);
    EXPECT_EQ(back.Priority1From, prLow);
    EXPECT_EQ(back.Priority1To, prHigh);
    EXPECT_EQ(back.ConditionText1, "");
    EXPECT_EQ(back.ConditionText2, "");

    TGeneralFilterRecord size = TextFilter(ftSize, ctBetween, "");
    size.Size1From = 10000;
    size.Size1To = -1;
    const std::string s = Stored(size);
    EXPECT_EQ(s.substr(3, 8), Le32(10000) + Le32(0xFFFFFFFF));
    EXPECT_EQ(ReadBack(s).Size1To, -1);

    TGeneralFilterRecord date = TextFilter(ftDate, ctLess, "");
    date.Date1From = EncodeDateTime(2004, 5, 6, 12, 30);
    date.Date2To = 1.5;
    const std::string d = Stored(date);
    // The first date is an 8-byte double right behind the condition byte. Its bits are kept, so
    // comparing with EXPECT_EQ holds without a tolerance.
    TMemoryStream storedDate(d.substr(3, 8));
    EXPECT_EQ(ReadDouble(storedDate), date.Date1From) << "stored little-endian";
    TGeneralFilterRecord dateBack = ReadBack(d);
    EXPECT_EQ(dateBack.Date1From, date.Date1From);
    EXPECT_EQ(dateBack.Date2To, 1.5);
}

TEST(GeneralFilterRecord, ReservedBytesAreSkippedSoARewriteKeepsThem) {
    TGeneralFilterRecord size = TextFilter(ftSize, ctGreater, "");
    size.Size1From = 5;
    // The stream starts out full of a marker byte. Two sizes fill offsets 3 to 10, so the 56
    // marker bytes from 11 to 66 survive if Write steps over the rest of the area instead of
    // filling it.
    TMemoryStream s(std::string(140, '\x55'));
    size.Write(s);
    EXPECT_EQ(s.Data().substr(11, 56), std::string(56, '\x55'));
    EXPECT_EQ(s.Data().substr(3, 4), Le32(5));
}

TEST(GeneralFilterRecord, WildcardPatternIsStoredByteForByte) {
    TGeneralFilterRecord r = TextFilter(ftSubject, ctContains, "");
    r.Options = foWildcard;
    ASSERT_TRUE(TGeneralFilterRecord::CompilePattern(r, "Fr*E{2-5}x"));
    EXPECT_EQ(r.ConditionText1, "FrEx");
    const std::string bytes = Stored(r);
    EXPECT_EQ(bytes.substr(3, 5), std::string("frex") + '\0') << "literals lower-cased as the text is";
    // With foWildcard set, the second area at 68 holds the pattern instead of a second text.
    EXPECT_EQ(bytes.substr(68, 12), Bytes({5, 0, 0xFF, 2, 0, 0, 0xFD, 1, 2, 5, 0xFC, 1}));
    TGeneralFilterRecord back = ReadBack(bytes);
    EXPECT_EQ(back.Pattern, r.Pattern);
    EXPECT_EQ(back.ConditionText1, "frex");
    EXPECT_EQ(TGeneralFilterRecord::PatternToText(back), "fr*e{2-5}x");
}

TEST(GeneralFilterRecord, ClearThenWriteGivesNoneEverywhere) {
    TGeneralFilterRecord r = TextFilter(ftSubject, ctContains, "x");
    // The value 7 is a marker that has to be there after Clear: a reused record keeps its old
    // pattern until it is filled or compiled anew.
    r.Pattern.fill(7);
    r.Clear();
    EXPECT_EQ(r.Pattern[0], 7) << "Clear leaves the pattern";
    r.Pattern.fill(0);
    // After Clear, 255 stands for none in the type, both conditions and the action, while flags,
    // options and the extra fields are 0.
    EXPECT_EQ(Stored(r), Bytes({255, 0, 255}) + Zeros(64) + Bytes({255}) + Zeros(64) + Bytes({0}) + Le32(0) +
                             Bytes({255}) + Le16(0));
}

TEST(GeneralFilterRecord, LongValuesAreCutToTheFieldWidth) {
    // Of the 80 characters 63 are kept, which leaves the last byte of the 64-byte area for a zero.
    TGeneralFilterRecord r = TextFilter(ftSubject, ctContains, std::string(80, 'a'));
    EXPECT_EQ(ReadBack(Stored(r)).ConditionText1, std::string(63, 'a'));
}

TEST(GeneralFilterRecord, ShortReadLeavesTheStreamFailed) {
    TGeneralFilterRecord r = TextFilter(ftSubject, ctContains, "x");
    std::string bytes = Stored(r);
    // 100 bytes end inside the second area, which runs from 68 to 131. ReadBack cannot be used
    // here because it expects a good stream.
    TMemoryStream s(bytes.substr(0, 100));
    TGeneralFilterRecord back;
    back.Read(s);
    EXPECT_TRUE(s.Failed());
}

TEST(GeneralFilterRecord, EqualityIgnoresActionFlagsAndRecipients) {
    struct Case {
        const char* name;
        TGeneralFilterRecord a, b;
        bool equal;
    };
    auto sale = TextFilter(ftSubject, ctContains, "sale", faAccept);
    auto saleKill = TextFilter(ftSubject, ctContains, "SALE", faKill);
    saleKill.Flags = ffKillByForce | ffStandard;
    saleKill.ActionExtInfo = 3;
    auto saleCase = sale;
    saleCase.Options = foCaseSensitive;
    auto saleCase2 = saleCase;
    saleCase2.ConditionText1 = "Sale";
    auto size1 = TextFilter(ftSize, ctBetween, "");
    size1.Size1From = 100;
    auto size2 = size1;
    size2.Size1From = 101;
    auto sizeText = size1;
    sizeText.ConditionText1 = "ignored";
    auto check1 = TextFilter(ftInvalidDateField, ctNone, "a");
    auto check2 = TextFilter(ftInvalidDateField, ctNone, "b");
    auto wild1 = TextFilter(ftSubject, ctContains, "");
    wild1.Options = foWildcard;
    TGeneralFilterRecord::CompilePattern(wild1, "ab*c");
    auto wild2 = wild1;
    // Both patterns leave the literals "abc"; the star's place differs, so comparing the text
    // alone would call them equal.
    TGeneralFilterRecord::CompilePattern(wild2, "a*bc");
    auto otherCondition = sale;
    otherCondition.ConditionType1 = ctEquals;
    const Case cases[] = {
        {"action, flags and recipients differ", sale, saleKill, true},
        {"case-sensitive values differ in case", saleCase, saleCase2, false},
        {"sizes differ by one", size1, size2, false},
        {"numeric types ignore texts", size1, sizeText, true},
        {"fixed checks compare type and conditions only", check1, check2, true},
        {"same literals, other wildcards", wild1, wild2, false},
        {"other condition", sale, otherCondition, false},
    };
    for (const auto& c : cases) EXPECT_EQ(TGeneralFilterRecord::IsEqual(c.a, c.b), c.equal) << c.name;
}

TEST(GeneralFilterRecord, Descriptions) {
    auto subject = TextFilter(ftSubject, ctContains, "free");
    EXPECT_EQ(subject.GetDescription(), "Subject Contains 'free'");
    EXPECT_EQ(subject.GetValueText(), "Contains 'free'");

    auto sender = TextFilter(ftSender, ctEquals, "sales");
    sender.ConditionType2 = ctEndsWith;
    sender.ConditionText2 = "example.net";
    EXPECT_EQ(sender.GetDescription(), "Sender's user Equals 'sales', Sender's domain Ends with 'example.net'");
    EXPECT_EQ(sender.GetValue2Text(), "Ends with 'example.net'");
    sender.ConditionType1 = ctNoCondition;
    EXPECT_EQ(sender.GetDescription(), "Sender's domain Ends with 'example.net'");

    auto size = TextFilter(ftSize, ctBetween, "");
    size.Size1From = 10000;
    size.Size1To = 20000;
    EXPECT_EQ(size.GetDescription(), "Size between 10000 and 20000");
    EXPECT_EQ(size.GetValueText(), "Between 10000 and 20000");

    auto priority = TextFilter(ftPriority, ctBetween, "");
    priority.Priority1From = prHigh;
    priority.Priority1To = prLow;
    EXPECT_EQ(priority.GetDescription(), "Priority between Low and High");
    // prHigh is the smaller number, 1 against 3 for prLow, so ctGreater means a lower priority and
    // is worded as Under.
    priority.ConditionType1 = ctGreater;
    EXPECT_EQ(priority.GetDescription(), "Priority Under High");
    EXPECT_EQ(priority.GetValueText(), "Under High");

    auto check = TextFilter(ftSenderNotReplyAddress, ctNone, "");
    EXPECT_EQ(check.GetDescription(), "Sender's address is not the reply address");

    auto header = TextFilter(ftHeader, ctIsMissing, "");
    header.ConditionText2 = "X-Mailer";
    EXPECT_EQ(header.GetDescription(), "Header 'X-Mailer' Is missing");

    auto text = TextFilter(ftMessageText, ctContains, "line1\r\nline2");
    EXPECT_EQ(text.GetDescription(), "Message text Contains 'line1\\r\\nline2'");

    auto wild = TextFilter(ftSubject, ctStartsWith, "");
    wild.Options = foWildcard;
    // The pattern is win*\*, a wildcard star and then an escaped, literal one. The description has
    // to bring back the backslash, or the text would mean something else when compiled again.
    ASSERT_TRUE(TGeneralFilterRecord::CompilePattern(wild, "win*\\*"));
    EXPECT_EQ(wild.GetDescription(), "Subject (wildcard) Starts with 'win*\\*'");
    EXPECT_EQ(wild.GetValueText(), "(Wildcard) Starts with 'win*\\*'");

    EXPECT_EQ(TextFilter(ftFriendAddress, ctEquals, "a@b.c").GetDescription(), "From user 'a@b.c'");
    EXPECT_EQ(TextFilter(ftFriendDomain, ctEquals, "b.c").GetValueText(), "Domain is 'b.c'");
    EXPECT_EQ(TextFilter(ftMailingList, ctEquals, "l@b.c").GetDescription(), "From mailing list 'l@b.c'");

    auto date = TextFilter(ftDate, ctLess, "");
    date.Date1From = EncodeDateTime(2004, 5, 6);
    EXPECT_EQ(date.GetDescription(), "Date Earlier than " + DateToStr(date.Date1From));
}

TEST(GeneralFilterRecord, EscapeLineBreaks) {
    // Each CR and LF is replaced by itself, so CR LF becomes four characters.
    EXPECT_EQ(TGeneralFilterRecord::EscapeLineBreaks("a\rb\nc\r\n"), "a\\rb\\nc\\r\\n");
    EXPECT_EQ(TGeneralFilterRecord::EscapeLineBreaks("plain"), "plain");
}
