// Whether one filter definition holds for one message.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include "filtering/FilterMessageContext.h"
#include "filtering/GeneralFilterRecord.h"
#include "filtering/HeaderAnalysis.h"
#include "filtering/MessageRecord.h"
#include "filtering/TextRules.h"
#include "platform/MailAddress.h"
#include "platform/TextCase.h"
#include "records/SharedProcs.h"

namespace filtering {

namespace {

// An empty value never matches, here or in the two tests below. The negated tests in TextTest
// therefore hold for an empty value.
bool StartsWith(std::string_view text, std::string_view value) {
    return !value.empty() && text.size() >= value.size() && text.substr(0, value.size()) == value;
}

// The end of the text is the value (a text that ends with its value ends
// with it, wherever else the value occurs).
bool EndsWith(std::string_view text, std::string_view value) {
    // The sizes are compared before the subtraction, which would wrap round for a text shorter
    // than the value.
    return !value.empty() && text.size() >= value.size() && text.substr(text.size() - value.size()) == value;
}

bool Contains(std::string_view text, std::string_view value) {
    return !value.empty() && !text.empty() && text.find(value) != std::string_view::npos;
}

// " " + value + " " occurs in " " + PunctuationToSpaces(text) + " ".
bool ContainsWord(std::string_view text, std::string_view value) {
    for (unsigned char c : value)
        // The converted text has no punctuation, so such a value never occurs.
        if (c != ' ' && kSeparatorBytes(c)) return false;
    // The first run of the value without blanks is found in the text as it
    // is (it holds no separator); the rest of the framed value is compared
    // around it, where a separator of the text stands for a blank and the
    // text's ends are blanks too.
    const size_t runStart = value.find_first_not_of(' ');
    if (runStart == std::string_view::npos) {
        // Blanks alone: as many separators in a row (the frame counts).
        const size_t needed = value.size() + 2;
        // The count starts at one for the blank in front of the text. A value of one blank needs
        // three in a row, which the text ", b" gives: the frame, the comma and the blank.
        size_t run = 1;
        if (run >= needed) return true;
        for (unsigned char c : text) {
            run = kSeparatorBytes(c) ? run + 1 : 0;
            if (run >= needed) return true;
        }
        // The frame's closing blank extends a run that reaches the end of the text.
        return run + 1 >= needed;
    }
    // Without a blank behind the run, find gives npos and the minimum turns it into the value's
    // end.
    const size_t runEnd = std::min(value.find(' ', runStart), value.size());
    const std::string_view run = value.substr(runStart, runEnd - runStart);
    // The framed value starts `lead` characters before the run in the text.
    const size_t lead = runStart + 1;
    const size_t framedSize = value.size() + 2;
    // Character i (0 = the frame's first blank) of " " + text + " " with
    // separators as blanks.
    auto framedAt = [&text](size_t i) -> unsigned char {
        if (i == 0 || i == text.size() + 1) return ' ';
        const auto c = static_cast<unsigned char>(text[i - 1]);
        return kSeparatorBytes(c) ? ' ' : c;
    };
    auto wantedAt = [&value](size_t k) -> unsigned char {
        return k == 0 || k == value.size() + 1 ? ' ' : static_cast<unsigned char>(value[k - 1]);
    };
    // For the value "cat" and the text "a cat." the run is found at 2, which is 3 in the framed
    // text, so the comparison starts at 2. Characters 2 and 6 of the framed text are the blank and
    // the full stop, both read as blanks, and the word is found. In "a cats" character 6 is "s"
    // and the test fails.
    for (size_t at = text.find(run); at != std::string_view::npos; at = text.find(run, at + 1)) {
        const size_t framedRun = at + 1;
        // A value with leading blanks can need more room than there is before this occurrence; a
        // later one may have it.
        if (framedRun < lead) continue;
        const size_t start = framedRun - lead;
        // Later occurrences would reach even further past the end, so the search can stop.
        if (start + framedSize > text.size() + 2) break;
        bool same = true;
        // The run itself was matched by find, so only the characters around it are compared.
        for (size_t k = 0; k < framedSize && same; ++k)
            if (k < lead || k >= lead + run.size()) same = framedAt(start + k) == wantedAt(k);
        if (same) return true;
    }
    return false;
}

// One text test: `text` as compared (lower-cased unless case sensitive),
// `original` the text as in the message (for Is uppercase).
bool TextTest(uint8_t condition, std::string_view text, const std::string& value, std::string_view original,
              const TPreparedPattern* pattern) {
    // The pattern carries its own literals, so `value` is not used in this branch. An invalid
    // pattern matches nothing, which would make the negated tests hold; Match turns such a filter
    // away before it comes to this.
    if (pattern) {
        using T = TGeneralFilterRecord;
        switch (condition) {
            case ctContains: return T::PatternTest(*pattern, TPatternTest::Contains, text);
            case ctContainsWord: {
                // The blanks at both ends let a word at the start or end of the text meet the same
                // surroundings as one in the middle.
                std::string words(1, ' ');
                words += T::PunctuationToSpaces(text);
                words += ' ';
                return T::PatternTest(*pattern, TPatternTest::ContainsWord, words);
            }
            case ctNotContains: return !T::PatternTest(*pattern, TPatternTest::Contains, text);
            case ctEquals: return T::PatternTest(*pattern, TPatternTest::Equals, text);
            case ctNotEquals: return !T::PatternTest(*pattern, TPatternTest::Equals, text);
            case ctStartsWith: return T::PatternTest(*pattern, TPatternTest::StartsWith, text);
            case ctNotStartsWith: return !T::PatternTest(*pattern, TPatternTest::StartsWith, text);
            case ctEndsWith: return T::PatternTest(*pattern, TPatternTest::EndsWith, text);
            case ctNotEndsWith: return !T::PatternTest(*pattern, TPatternTest::EndsWith, text);
            default: break;  // the tests without a value
        }
    }
    switch (condition) {
        case ctContains: return Contains(text, value);
        case ctContainsWord: return ContainsWord(text, value);
        case ctNotContains: return !Contains(text, value);
        // Two empty strings are equal here, while the contains, starts and ends tests refuse an
        // empty value.
        case ctEquals: return text == value;
        case ctNotEquals: return text != value;
        case ctStartsWith: return !text.empty() && StartsWith(text, value);
        case ctNotStartsWith: return text.empty() || !StartsWith(text, value);
        case ctStartsWithNumber: return TGeneralFilterRecord::StartsWithNumber(text);
        case ctEndsWith: return EndsWith(text, value);
        case ctNotEndsWith: return !EndsWith(text, value);
        case ctIsBlank: return text.empty();
        case ctIsNotBlank: return !text.empty();
        case ctMostlyNumbers: return TGeneralFilterRecord::IsMostlyNumbers(text);
        case ctNumeric: return TGeneralFilterRecord::IsNumeric(text);
        // Needs the text as it came, since a lower-cased one has no capitals left to find.
        case ctUppercase: return TGeneralFilterRecord::IsUppercase(original);
        default: return false;
    }
}

// Entries are compared byte for byte, so the list and the value must already be in the same case.
bool ListHas(const TStringList& list, const std::string& value) {
    for (const std::string& entry : list)
        if (entry == value) return true;
    return false;
}

// Only a range looks at `to`. It includes both ends, and one given the wrong way round, such as 9
// to 5, holds for nothing. Whole numbers of 32 bits are exact in a double, so the equality tests
// are exact for sizes and priorities.
bool CompareNumbers(uint8_t condition, double value, double from, double to) {
    switch (condition) {
        case ctEquals: return value == from;
        case ctNotEquals: return value != from;
        case ctGreater: return value > from;
        case ctGreaterOrEqual: return value >= from;
        case ctLess: return value < from;
        case ctLessOrEqual: return value <= from;
        case ctBetween: return from <= value && value <= to;
        default: return false;
    }
}

// Depends on the numeric order of the condition constants: renumbering them, or putting a new one
// inside these ranges, changes what a sender filter accepts.
bool SenderConditionOffered(uint8_t condition) {
    return condition <= ctIsNotBlank || (condition >= ctMostlyNumbers && condition <= ctUppercase);
}

// Asked by both MessageTextHolds and MessageTextLiteral, so that they agree on the conditions. The
// negated tests are not in the list, and a message text filter with one of them never holds.
bool MessageTextConditionOffered(uint8_t condition) {
    switch (condition) {
        case ctContains: case ctContainsWord: case ctNotContains: case ctEquals: case ctStartsWith:
        case ctEndsWith: case ctIsBlank: case ctUppercase: return true;
        default: return false;
    }
}

// The longest run of `text` without separators: what a word test needs to
// find in the text as it is, since only separators differ in the text with
// punctuation turned into blanks.
std::string_view LongestWordRun(std::string_view text) {
    std::string_view best;
    size_t start = 0;
    // The loop goes one step past the last character so that a run at the very end is closed too.
    // "foo-barbaz" gives "barbaz"; of runs with equal length the first is kept, and separators
    // alone give an empty result.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !kSeparatorBytes(static_cast<unsigned char>(text[i]))) continue;
        if (i - start > best.size()) best = text.substr(start, i - start);
        start = i + 1;
    }
    return best;
}

// Words (no separators) with single blanks between them, at least two.
bool IsPhrase(std::string_view value) {
    // "free money" passes. "free" has no blank inside, " free money" has one in front and "free
    // money" has two together, so these fail.
    if (value.empty() || value.front() == ' ' || value.back() == ' ' || value.find("  ") != std::string_view::npos ||
        value.find(' ') == std::string_view::npos)
        return false;
    for (unsigned char c : value)
        if (c != ' ' && kSeparatorBytes(c)) return false;
    return true;
}

// The literal that a text test that holds needs to find in its text; empty
// when the test can hold without one (negations, blank and shape tests,
// empty values).
// With `phrases` (message texts, whose bodies are also read as their words
// separated by single blanks) a word test's value of words separated by
// single blanks is itself the literal: where the test holds, those words
// stand in the body's words in a row.
std::string RequiredTextLiteral(uint8_t condition, const std::string& value, const TPreparedPattern* pattern,
                                bool phrases = false, std::vector<std::string>* others = nullptr) {
    const bool word = condition == ctContainsWord;
    // These conditions hold only where the value occurs in the text. Any other gives an empty
    // literal, which the callers report as no requirement.
    switch (condition) {
        case ctContains: case ctContainsWord: case ctEquals: case ctStartsWith: case ctEndsWith: break;
        default: return {};
    }
    if (!pattern && word && phrases && IsPhrase(value)) return value;
    // For a word test "free money" gives "money": the blank between the words can be a hyphen in
    // the text, so the whole value need not occur there as it stands.
    if (!pattern) return std::string(word ? LongestWordRun(value) : std::string_view(value));
    // Every literal of a pattern that holds occurs in the text: the longest
    // is returned, the others are added to `others`.
    std::string_view best;
    std::vector<std::string_view> all;
    for (const TPatternToken& token : pattern->Tokens) {
        if (!token.IsLiteral()) continue;
        // Skip holds the negative position counted from 1: -4 with Limit 3 takes three characters
        // from index 3, so "abcdef" gives "def". The pattern has to be valid by now, because
        // substr throws when the start lies beyond the literals.
        std::string_view literal =
            std::string_view(pattern->Literals).substr(static_cast<size_t>(-token.Skip - 1), token.Limit);
        if (word) literal = LongestWordRun(literal);
        if (literal.empty()) continue;
        all.push_back(literal);
        if (literal.size() > best.size()) best = literal;
    }
    if (others) {
        // Literals are compared by content, so one that stands twice in the pattern is left out
        // once and its second copy stays in `others`.
        bool skipped = false;  // the best one once
        for (std::string_view literal : all) {
            if (!skipped && literal == best) {
                skipped = true;
                continue;
            }
            others->emplace_back(literal);
        }
    }
    // Copies are handed out, here and in `others`, because the views point into the pattern, which
    // may be a local of RequiredLiteral that ends with that call.
    return std::string(best);
}

}  // namespace

// The literal is a necessary condition, not a sufficient one: a text without it cannot make the
// filter hold, but a text with it still has to be judged by Match. Always means that no text can
// be named whose absence rules the filter out.
TGeneralFilterRecord::TLiteralField TGeneralFilterRecord::RequiredLiteral(const TPreparedPattern* pattern,
                                                                          std::string& literal,
                                                                          std::vector<std::string>* others) const {
    literal.clear();
    if (others) others->clear();
    const TFilterKind* kind = FindFilterKind(FilterType);
    // As in Match, the wildcard option is ignored for a kind that takes no pattern, and its
    // ConditionText1 is then read as plain text.
    const bool wildcard = IsWildcard() && kind && kind->takesPattern;
    // Declared out here because `pattern` may point to it until the kind's function has returned.
    TPreparedPattern own;
    if (wildcard && !pattern) {
        own = PreparePattern(*this);
        pattern = &own;
    }
    if (wildcard && !pattern->Valid) return TLiteralField::Always;  // never holds: nothing to find
    if (!wildcard) pattern = nullptr;
    if (!kind || !kind->literal) return TLiteralField::Always;
    return kind->literal(*this, pattern, literal, others);
}

namespace judging {

namespace {

// An empty literal rules nothing out, so it must not be reported as a requirement on a field.
TFilterLiteralField Found(const std::string& literal, TFilterLiteralField field) {
    return literal.empty() ? TFilterLiteralField::Always : field;
}

}  // namespace

// Phrases stay off for subjects: in a word test only a run without separators is sure to stand in
// the subject as it is.
TFilterLiteralField SubjectLiteral(const TGeneralFilterRecord& d, const TPreparedPattern* pattern, std::string& literal,
                                   std::vector<std::string>* others) {
    literal = RequiredTextLiteral(d.ConditionType1, d.ConditionText1, pattern, false, others);
    return Found(literal, TFilterLiteralField::Subject);
}

TFilterLiteralField MessageTextLiteral(const TGeneralFilterRecord& d, const TPreparedPattern* pattern,
                                       std::string& literal, std::vector<std::string>* others) {
    // A condition that is not offered leaves `literal` empty, as RequiredLiteral cleared it before
    // the call.
    if (!MessageTextConditionOffered(d.ConditionType1)) return TFilterLiteralField::Always;
    literal = RequiredTextLiteral(d.ConditionType1, d.ConditionText1, pattern, true, others);
    return Found(literal, TFilterLiteralField::MessageText);
}

TFilterLiteralField SenderLiteral(const TGeneralFilterRecord& d, const TPreparedPattern*, std::string& literal,
                                  std::vector<std::string>*) {
    // Both tests hold for one address: either one's literal will do.
    if (d.ConditionType1 != ctNoCondition) literal = RequiredTextLiteral(d.ConditionType1, d.ConditionText1, nullptr);
    if (!literal.empty()) return TFilterLiteralField::SenderUser;
    // Reached when the user part has no condition or one that can hold without a literal. A
    // negated user test joined to an Equals domain test thus gives the domain's value.
    if (d.ConditionType2 != ctNoCondition) literal = RequiredTextLiteral(d.ConditionType2, d.ConditionText2, nullptr);
    return Found(literal, TFilterLiteralField::SenderDomain);
}

TFilterLiteralField HeaderLiteral(const TGeneralFilterRecord& d, const TPreparedPattern*, std::string& literal,
                                  std::vector<std::string>*) {
    // ConditionText2 is the name of the field to look in and gives no literal of its own.
    literal = RequiredTextLiteral(d.ConditionType1, d.ConditionText1, nullptr);
    return Found(literal, TFilterLiteralField::HeaderField);
}

TFilterLiteralField FriendAddressLiteral(const TGeneralFilterRecord& d, const TPreparedPattern*, std::string& literal,
                                         std::vector<std::string>*) {
    // FriendAddressHolds compares whole addresses with this value, so the field asks for equality,
    // not for an occurrence. The value is passed on even when it is empty, unlike the literals
    // that go through Found.
    literal = d.ConditionText1;
    return TFilterLiteralField::EqualsFromAddress;
}

TFilterLiteralField FriendDomainLiteral(const TGeneralFilterRecord& d, const TPreparedPattern*, std::string& literal,
                                        std::vector<std::string>*) {
    literal = d.ConditionText1;
    return TFilterLiteralField::EqualsFromDomain;
}

TFilterLiteralField MailingListLiteral(const TGeneralFilterRecord& d, const TPreparedPattern*, std::string& literal,
                                       std::vector<std::string>*) {
    // Has to name the same list that MailingListHolds searches; changing one alone would make the
    // requirement untrue.
    literal = d.ConditionText1;
    return TFilterLiteralField::EqualsToAddress;
}

}  // namespace judging

// One byte is replaced by one byte, so length and positions stay as they were and neighbouring
// separators are not joined: "a, b" becomes "a", two blanks and "b".
std::string TGeneralFilterRecord::PunctuationToSpaces(std::string_view text) {
    std::string result(text);
    for (char& c : result)
        if (kSeparatorBytes(static_cast<unsigned char>(c))) c = ' ';
    return result;
}

bool TGeneralFilterRecord::StartsWithNumber(std::string_view text) {
    if (text.empty() || !IsAsciiDigitByte(static_cast<unsigned char>(text[0]))) return false;
    size_t i = 0;
    while (i < text.size() && IsAsciiDigitByte(static_cast<unsigned char>(text[i]))) ++i;
    // The number must end with the text or at a separator, so "12-3" counts and "12abc" does not.
    return i == text.size() || kSeparatorBytes(static_cast<unsigned char>(text[i]));
}

bool TGeneralFilterRecord::IsMostlyNumbers(std::string_view text) {
    if (text.empty()) return false;
    size_t digits = 0;
    for (unsigned char c : text)
        if (IsAsciiDigitByte(c)) ++digits;
    // Nine digits among ten bytes are just enough, eight among nine are not. Bytes are counted, so
    // a letter that takes two bytes in UTF-8 weighs twice against the digits.
    return static_cast<double>(digits) / static_cast<double>(text.size()) >= 0.9;
}

// One byte that is neither digit nor punctuation settles the answer. "12-34" holds, while "---"
// and an empty text fail for want of a digit.
bool TGeneralFilterRecord::IsNumeric(std::string_view text) {
    bool digit = false;
    for (unsigned char c : text) {
        if (IsAsciiDigitByte(c))
            digit = true;
        else if (!IsPunctuationByte(c))
            return false;
    }
    return digit;
}

// "SALE!" holds and "SALE now" does not; a text of punctuation alone fails because no capital was
// seen. It must be given the text before lower-casing.
bool TGeneralFilterRecord::IsUppercase(std::string_view text) {
    bool capital = false;
    for (unsigned char c : text) {
        if (IsCapitalByte(c))
            capital = true;
        else if (!IsPunctuationByte(c))
            return false;
    }
    return capital;
}

// The kind found for the filter type supplies the test; this method settles the pattern first and
// asks for the description last. `description` is written only when the filter holds and otherwise
// keeps what the caller had in it.
uint8_t TGeneralFilterRecord::Match(const TMessageRecord& message, const std::string& accountAddress,
                                    std::string& description, TFilterMessageContext& context,
                                    const TPreparedPattern* prepared) const {
    const TFilterKind* kind = FindFilterKind(FilterType);
    // The country list is judged apart, and unknown types never hold.
    if (!kind || !kind->holds) return faNone;
    // The wildcard option counts for the kinds that take a pattern only;
    // their pattern must be sound, or the filter never holds.
    std::optional<TPreparedPattern> own;  // made only for a caller that has none prepared
    // Stays null for a plain filter, which is how TextTest knows to compare with the value.
    const TPreparedPattern* pattern = nullptr;
    if (IsWildcard() && kind->takesPattern) {
        // The pattern made here lives in `own` until the method returns. With null passed in, it
        // is taken apart again on each call.
        if (!prepared) prepared = &own.emplace(PreparePattern(*this));
        if (!prepared->Valid) return faNone;
        pattern = prepared;
    }
    if (!kind->holds(*this, {message, accountAddress, context, pattern, IsCaseSensitive()})) return faNone;
    description = GetDescription();
    return FilterActionType;
}

namespace judging {

bool SenderHolds(const TGeneralFilterRecord& d, const TFilterJudgement& j) {
    // With neither condition set, both halves of the test below would hold for any address, so
    // such a filter is refused.
    if ((d.ConditionType1 == ctNoCondition && d.ConditionType2 == ctNoCondition) ||
        !SenderConditionOffered(d.ConditionType1) || !SenderConditionOffered(d.ConditionType2))
        return false;
    bool holds = false;
    const auto& lists = j.context.GetAddressLists(d.ConditionExtInfo);
    // Users and domains are parallel lists, and index i means the same address in each of them.
    // When there are no addresses the loop does not run, so even negated conditions fail.
    for (size_t i = 0; i < lists.Users.size() && !holds; ++i) {
        const std::string& user = j.caseSensitive ? lists.Users[i] : lists.UsersLower[i];
        const std::string& domain = j.caseSensitive ? lists.Domains[i] : lists.DomainsLower[i];
        // Both conditions must hold for one and the same address. With "sales" at domain A and
        // "info" at domain B, a filter for "sales" at B does not hold.
        holds = (d.ConditionType1 == ctNoCondition ||
                 TextTest(d.ConditionType1, user, d.ConditionText1, lists.Users[i], nullptr)) &&
                (d.ConditionType2 == ctNoCondition ||
                 TextTest(d.ConditionType2, domain, d.ConditionText2, lists.Domains[i], nullptr));
    }
    return holds;
}

bool SubjectHolds(const TGeneralFilterRecord& d, const TFilterJudgement& j) {
    // Relies on ConditionText1 being in lower case unless the case counts, as Write stores it. A
    // value left in capitals would not be found in the lowered subject.
    return TextTest(d.ConditionType1, j.caseSensitive ? j.context.Subject : j.context.SubjectLower, d.ConditionText1,
                    j.context.Subject, j.pattern);
}

bool MessageTextHolds(const TGeneralFilterRecord& d, const TFilterJudgement& j) {
    if (!MessageTextConditionOffered(d.ConditionType1)) return false;
    bool holds = false;
    // One part that holds is enough, and the parts after it are not looked at.
    for (int part = 0; part < j.context.PartCount && !holds; ++part) {
        const std::string& body = j.message.textParts[static_cast<size_t>(part)].body;
        const std::string_view first = j.caseSensitive ? std::string_view(body) : j.context.BodyLower(part);
        holds = TextTest(d.ConditionType1, first, d.ConditionText1, body, j.pattern);
        // The converted text is asked for only after the body has failed. Is blank can hold on
        // this second try for a body that is not empty, when its converted text is. Is uppercase
        // gets the same body again and so gives the same answer.
        if (!holds && j.context.PartVariant(part) == 2) {
            const std::string_view converted =
                j.caseSensitive ? j.context.ConvertedText(part) : j.context.ConvertedTextLower(part);
            holds = TextTest(d.ConditionType1, converted, d.ConditionText1, body, j.pattern);
        }
    }
    return holds;
}

bool HeaderHolds(const TGeneralFilterRecord& d, const TFilterJudgement& j) {
    const bool lowerCase = !j.caseSensitive && d.ConditionType1 != ctUppercase;
    const auto& field = j.context.HeaderFieldText(d.ConditionText2, (d.Options & foAddressPartOnly) != 0);
    const std::string& text = lowerCase ? field.Lower : field.Value;
    // Presence is settled here because TextTest sees only the text: a field that is absent counts
    // as missing and not as blank.
    switch (d.ConditionType1) {
        case ctIsBlank: return text.empty() && field.Present;
        case ctIsMissing: return !field.Present;
        case ctIsPresent: return field.Present;
        default: return TextTest(d.ConditionType1, text, d.ConditionText1, field.Value, nullptr);
    }
}

// Draws on the definition alone, so one result serves for many messages as long as the definition
// does not change. Only the first condition and its values are used.
TNumberTest NumberTestOf(const TGeneralFilterRecord& d) {
    TNumberTest test;
    test.condition = d.ConditionType1;
    switch (d.FilterType) {
        case ftPriority:
            test.value = TNumberTest::TValue::Priority;
            test.from = d.Priority1From;
            test.to = d.Priority1To;
            break;
        case ftDate:
            test.value = TNumberTest::TValue::Date;
            test.from = d.Date1From;
            test.to = d.Date1To;
            // A date without time of day (as the date filter editor stores
            // them) means the whole day.
            test.byDay = d.Date1From == std::floor(d.Date1From) &&
                         (d.ConditionType1 != ctBetween || d.Date1To == std::floor(d.Date1To));
            break;
        case ftSize:
            test.value = TNumberTest::TValue::Size;
            // The stored field is signed, so a size of 2147483648 bytes is held as -2147483648;
            // the cast gives the large number back before it becomes a double.
            test.from = static_cast<uint32_t>(d.Size1From);
            test.to = static_cast<uint32_t>(d.Size1To);
            break;
        default:
            break;
    }
    return test;
}

bool NumberTestHolds(const TNumberTest& test, const TMessageRecord& message, TFilterMessageContext& context) {
    switch (test.value) {
        case TNumberTest::TValue::Priority:
            // The plain numbers are compared, so a range needs the smaller one in `from`, although
            // FormatCondition shows the two the other way round.
            return CompareNumbers(test.condition, message.priority, test.from, test.to);
        case TNumberTest::TValue::Date: {
            // The message's local date is compared by day where the filter's is a day.
            double value = context.MessageDate();
            // The fraction is the time of day. A message at 45000.75 becomes 45000, so it equals a
            // filter date of 45000 and is not greater than it, and a range up to 45001 takes in
            // the whole of that day.
            if (test.byDay) value = std::floor(value);
            return CompareNumbers(test.condition, value, test.from, test.to);
        }
        // Without the first test an unknown size would pass as a number, and Not equals could hold
        // for it.
        case TNumberTest::TValue::Size:
            // A message whose size the server did not give is no size at all.
            return message.size != UnknownMessageSize && CompareNumbers(test.condition, message.size, test.from, test.to);
        default:
            return false;
    }
}

bool PriorityHolds(const TGeneralFilterRecord& d, const TFilterJudgement& j) {
    return NumberTestHolds(NumberTestOf(d), j.message, j.context);
}

bool DateHolds(const TGeneralFilterRecord& d, const TFilterJudgement& j) {
    return NumberTestHolds(NumberTestOf(d), j.message, j.context);
}

bool SizeHolds(const TGeneralFilterRecord& d, const TFilterJudgement& j) {
    return NumberTestHolds(NumberTestOf(d), j.message, j.context);
}

bool AttachmentHolds(const TGeneralFilterRecord& d, const TFilterJudgement& j) {
    // Attachments can only be missing or present; any other condition makes the filter fail.
    if (d.ConditionType1 == ctIsMissing) return j.message.GetAttachmentCount() == 0;
    if (d.ConditionType1 == ctIsPresent) return j.message.GetAttachmentCount() > 0;
    return false;
}

bool FriendAddressHolds(const TGeneralFilterRecord& d, const TFilterJudgement& j) {
    return ListHas(j.context.FromAddresses(), d.ConditionText1);
}

bool FriendDomainHolds(const TGeneralFilterRecord& d, const TFilterJudgement& j) {
    // The case option plays no part here: the domains are in lower case, so the value has to be as
    // well.
    return ListHas(j.context.HeaderAddresses(TFilterMessageContext::FromHeader).DomainsLower, d.ConditionText1);
}

bool MailingListHolds(const TGeneralFilterRecord& d, const TFilterJudgement& j) {
    return ListHas(j.context.ToAddresses(), d.ConditionText1);
}

bool InvalidSenderAddressHolds(const TGeneralFilterRecord&, const TFilterJudgement& j) {
    return j.context.HasInvalidSenderAddress();
}

bool SenderNotReplyAddressHolds(const TGeneralFilterRecord&, const TFilterJudgement& j) {
    const auto& replyTo = j.context.ReplyToAddresses();
    // Only the first reply address is judged, and it must appear in neither the From nor the
    // Sender list. A message without a reply address does not hold.
    return !replyTo.empty() && !replyTo.front().empty() && !ListHas(j.context.FromAddresses(), replyTo.front()) &&
           !ListHas(j.context.SenderAddresses(), replyTo.front());
}

bool SenderEqualsRecipientHolds(const TGeneralFilterRecord&, const TFilterJudgement& j) {
    TFilterMessageContext& context = j.context;
    // The first From address is tried, then the first Sender address, each against all To
    // addresses but not against Cc. The tests for empty strings keep a blank sender from matching
    // a blank recipient.
    if (!context.FromAddresses().empty() && !context.FromAddresses().front().empty() &&
        ListHas(context.ToAddresses(), context.FromAddresses().front()))
        return true;
    return !context.SenderAddresses().empty() && !context.SenderAddresses().front().empty() &&
           ListHas(context.ToAddresses(), context.SenderAddresses().front());
}

bool RecipientNotYoursHolds(const TGeneralFilterRecord&, const TFilterJudgement& j) {
    // An account without an address does not hold; otherwise the filter would hold for nearly any
    // message. A blind copy does hold, since the account's address then stands in neither list.
    return !j.accountAddress.empty() && !ListHas(j.context.ToAddresses(), j.accountAddress) &&
           !ListHas(j.context.CcAddresses(), j.accountAddress);
}

// The definition is not looked at, so filters of this kind get the same answer for one message;
// the same goes for the Received test below.
bool InvalidDateFieldHolds(const TGeneralFilterRecord&, const TFilterJudgement& j) {
    return j.context.HasInvalidDateField();
}

bool InvalidReceivedFieldHolds(const TGeneralFilterRecord&, const TFilterJudgement& j) {
    return j.context.HasInvalidReceivedField();
}

}  // namespace judging

}  // namespace filtering
