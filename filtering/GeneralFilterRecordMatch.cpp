// Whether one filter definition holds for one message.
#include <cmath>
#include <string_view>

#include "filtering/FilterMessageContext.h"
#include "filtering/GeneralFilterRecord.h"
#include "filtering/HeaderAnalysis.h"
#include "filtering/MessageRecord.h"
#include "platform/MailAddress.h"
#include "platform/TextCase.h"
#include "records/SharedProcs.h"

namespace {

// The plain C classes, ASCII only: characters from 128 on belong to none.
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsCapital(unsigned char c) { return c >= 'A' && c <= 'Z'; }
bool IsLetter(unsigned char c) { return IsCapital(c) || (c >= 'a' && c <= 'z'); }
bool IsPunctuation(unsigned char c) { return c > ' ' && c < 127 && !IsLetter(c) && !IsDigit(c); }
bool IsWhiteSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsSeparator(unsigned char c) { return IsPunctuation(c) || IsWhiteSpace(c); }

bool StartsWith(std::string_view text, std::string_view value) {
    return !value.empty() && text.size() >= value.size() && text.substr(0, value.size()) == value;
}

// The end of the text is the value (a text that ends with its value ends
// with it, wherever else the value occurs).
bool EndsWith(std::string_view text, std::string_view value) {
    return !value.empty() && text.size() >= value.size() && text.substr(text.size() - value.size()) == value;
}

bool Contains(std::string_view text, std::string_view value) {
    return !value.empty() && !text.empty() && text.find(value) != std::string_view::npos;
}

// " " + value + " " occurs in " " + PunctuationToSpaces(text) + " ".
bool ContainsWord(std::string_view text, std::string_view value) {
    bool hasBlank = false;
    for (unsigned char c : value) {
        // The converted text has no punctuation, so such a value never occurs.
        if (c != ' ' && IsSeparator(c)) return false;
        if (c == ' ') hasBlank = true;
    }
    if (hasBlank || value.empty()) {
        std::string framed = " " + TGeneralFilterRecord::PunctuationToSpaces(std::string(text)) + " ";
        std::string word = " " + std::string(value) + " ";
        return framed.find(word) != std::string::npos;
    }
    // A value without blanks or punctuation: its occurrences in the text as
    // it is, standing between separators or the text's ends.
    for (size_t at = text.find(value); at != std::string_view::npos; at = text.find(value, at + 1)) {
        bool before = at == 0 || IsSeparator(static_cast<unsigned char>(text[at - 1]));
        size_t end = at + value.size();
        bool after = end == text.size() || IsSeparator(static_cast<unsigned char>(text[end]));
        if (before && after) return true;
    }
    return false;
}

// One text test: `text` as compared (lower-cased unless case sensitive),
// `original` the text as in the message (for Is uppercase).
// Whether every literal of the pattern may occur in the text; a pattern
// whose literal cannot occur holds for none of the tests on that text.
bool LiteralsMayOccur(const TPreparedPattern& pattern, const TTextDigest& digest) {
    for (const TPatternToken& token : pattern.Tokens)
        if (token.IsLiteral() &&
            !digest.MayContain(std::string_view(pattern.Literals).substr(static_cast<size_t>(-token.Skip - 1), token.Limit)))
            return false;
    return true;
}

// `digest`, when given, describes `text` (a large one) and spares scanning it
// for values it cannot hold.
bool TextTest(uint8_t condition, const std::string& text, const std::string& value, const std::string& original,
              const TPreparedPattern* pattern, const TTextDigest* digest = nullptr) {
    if (pattern) {
        using T = TGeneralFilterRecord;
        if (digest && condition != ctContainsWord && !LiteralsMayOccur(*pattern, *digest)) {
            switch (condition) {
                case ctContains: case ctEquals: case ctStartsWith: case ctEndsWith: return false;
                case ctNotContains: case ctNotEquals: case ctNotStartsWith: case ctNotEndsWith: return true;
                default: break;
            }
        }
        switch (condition) {
            case ctContains: return T::PatternTest(*pattern, TPatternTest::Contains, text);
            case ctContainsWord:
                return T::PatternTest(*pattern, TPatternTest::ContainsWord, " " + T::PunctuationToSpaces(text) + " ");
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
    const bool absent = digest && !value.empty() && !digest->MayContain(value);
    switch (condition) {
        case ctContains: return !absent && Contains(text, value);
        // A value without blanks occurs as a word only where it occurs as it is.
        case ctContainsWord: return !(absent && value.find(' ') == std::string::npos) && ContainsWord(text, value);
        case ctNotContains: return absent || !Contains(text, value);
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
        case ctUppercase: return TGeneralFilterRecord::IsUppercase(original);
        default: return false;
    }
}

bool ListHas(const TStringList& list, const std::string& value) {
    for (const std::string& entry : list)
        if (entry == value) return true;
    return false;
}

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

bool SenderConditionOffered(uint8_t condition) {
    return condition <= ctIsNotBlank || (condition >= ctMostlyNumbers && condition <= ctUppercase);
}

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
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !IsSeparator(static_cast<unsigned char>(text[i]))) continue;
        if (i - start > best.size()) best = text.substr(start, i - start);
        start = i + 1;
    }
    return best;
}

// The literal that a text test that holds needs to find in its text; empty
// when the test can hold without one (negations, blank and shape tests,
// empty values).
std::string RequiredTextLiteral(uint8_t condition, const std::string& value, const TPreparedPattern* pattern) {
    const bool word = condition == ctContainsWord;
    switch (condition) {
        case ctContains: case ctContainsWord: case ctEquals: case ctStartsWith: case ctEndsWith: break;
        default: return {};
    }
    if (!pattern) return std::string(word ? LongestWordRun(value) : std::string_view(value));
    // Every literal of a pattern that holds occurs in the text.
    std::string_view best;
    for (const TPatternToken& token : pattern->Tokens) {
        if (!token.IsLiteral()) continue;
        std::string_view literal =
            std::string_view(pattern->Literals).substr(static_cast<size_t>(-token.Skip - 1), token.Limit);
        if (word) literal = LongestWordRun(literal);
        if (literal.size() > best.size()) best = literal;
    }
    return std::string(best);
}

}  // namespace

TGeneralFilterRecord::TLiteralField TGeneralFilterRecord::RequiredLiteral(const TPreparedPattern* pattern,
                                                                          std::string& literal) const {
    literal.clear();
    const bool wildcard = IsWildcard() && (FilterType == ftSubject || FilterType == ftMessageText);
    TPreparedPattern own;
    if (wildcard && !pattern) {
        own = PreparePattern(*this);
        pattern = &own;
    }
    if (wildcard && !pattern->Valid) return TLiteralField::Always;  // never holds: nothing to find
    if (!wildcard) pattern = nullptr;
    auto found = [&literal](TLiteralField field) { return literal.empty() ? TLiteralField::Always : field; };
    switch (FilterType) {
        case ftSubject:
            literal = RequiredTextLiteral(ConditionType1, ConditionText1, pattern);
            return found(TLiteralField::Subject);
        case ftMessageText:
            if (!MessageTextConditionOffered(ConditionType1)) return TLiteralField::Always;
            literal = RequiredTextLiteral(ConditionType1, ConditionText1, pattern);
            return found(TLiteralField::MessageText);
        case ftSender:
            // Both tests hold for one address: either one's literal will do.
            if (ConditionType1 != ctNoCondition) literal = RequiredTextLiteral(ConditionType1, ConditionText1, nullptr);
            if (!literal.empty()) return TLiteralField::SenderUser;
            if (ConditionType2 != ctNoCondition) literal = RequiredTextLiteral(ConditionType2, ConditionText2, nullptr);
            return found(TLiteralField::SenderDomain);
        case ftHeader:
            literal = RequiredTextLiteral(ConditionType1, ConditionText1, nullptr);
            return found(TLiteralField::HeaderField);
        case ftFriendAddress: literal = ConditionText1; return TLiteralField::EqualsFromAddress;
        case ftFriendDomain: literal = ConditionText1; return TLiteralField::EqualsFromDomain;
        case ftMailingList: literal = ConditionText1; return TLiteralField::EqualsToAddress;
        default: return TLiteralField::Always;
    }
}

std::string TGeneralFilterRecord::PunctuationToSpaces(const std::string& text) {
    std::string result = text;
    for (char& c : result)
        if (IsSeparator(static_cast<unsigned char>(c))) c = ' ';
    return result;
}

bool TGeneralFilterRecord::StartsWithNumber(const std::string& text) {
    if (text.empty() || !IsDigit(static_cast<unsigned char>(text[0]))) return false;
    size_t i = 0;
    while (i < text.size() && IsDigit(static_cast<unsigned char>(text[i]))) ++i;
    return i == text.size() || IsSeparator(static_cast<unsigned char>(text[i]));
}

bool TGeneralFilterRecord::IsMostlyNumbers(const std::string& text) {
    if (text.empty()) return false;
    size_t digits = 0;
    for (unsigned char c : text)
        if (IsDigit(c)) ++digits;
    return static_cast<double>(digits) / static_cast<double>(text.size()) >= 0.9;
}

bool TGeneralFilterRecord::IsNumeric(const std::string& text) {
    bool digit = false;
    for (unsigned char c : text) {
        if (IsDigit(c))
            digit = true;
        else if (!IsPunctuation(c))
            return false;
    }
    return digit;
}

bool TGeneralFilterRecord::IsUppercase(const std::string& text) {
    bool capital = false;
    for (unsigned char c : text) {
        if (IsCapital(c))
            capital = true;
        else if (!IsPunctuation(c))
            return false;
    }
    return capital;
}

uint8_t TGeneralFilterRecord::Match(const TMessageRecord& message, const std::string& accountAddress,
                                    std::string& description, TFilterMessageContext& context,
                                    const TPreparedPattern* prepared) const {
    const bool caseSensitive = IsCaseSensitive();
    // The wildcard option counts for subject and message-text filters only;
    // their pattern must be sound, or the filter never holds.
    TPreparedPattern own;
    const TPreparedPattern* pattern = nullptr;
    if (IsWildcard() && (FilterType == ftSubject || FilterType == ftMessageText)) {
        if (!prepared) {
            own = PreparePattern(*this);
            prepared = &own;
        }
        if (!prepared->Valid) return faNone;
        pattern = prepared;
    }

    bool holds = false;
    switch (FilterType) {
        case ftSender: {
            if ((ConditionType1 == ctNoCondition && ConditionType2 == ctNoCondition) ||
                !SenderConditionOffered(ConditionType1) || !SenderConditionOffered(ConditionType2))
                break;
            const auto& lists = context.GetAddressLists(ConditionExtInfo);
            for (size_t i = 0; i < lists.Users.size() && !holds; ++i) {
                const std::string& user = caseSensitive ? lists.Users[i] : lists.UsersLower[i];
                const std::string& domain = caseSensitive ? lists.Domains[i] : lists.DomainsLower[i];
                holds = (ConditionType1 == ctNoCondition ||
                         TextTest(ConditionType1, user, ConditionText1, lists.Users[i], nullptr)) &&
                        (ConditionType2 == ctNoCondition ||
                         TextTest(ConditionType2, domain, ConditionText2, lists.Domains[i], nullptr));
            }
            break;
        }
        case ftSubject:
            holds = TextTest(ConditionType1, caseSensitive ? context.Subject : context.SubjectLower, ConditionText1,
                             context.Subject, pattern);
            break;
        case ftMessageText: {
            if (!MessageTextConditionOffered(ConditionType1)) break;
            auto digestOf = [&](const std::string& text, int part, bool converted) -> const TTextDigest* {
                return text.size() >= TFilterMessageContext::DigestThreshold
                           ? &context.PartDigest(part, converted, !caseSensitive)
                           : nullptr;
            };
            for (int part = 0; part < context.PartCount && !holds; ++part) {
                const std::string& body = message.textParts[static_cast<size_t>(part)].body;
                const std::string& first = caseSensitive ? body : context.BodyLower(part);
                holds = TextTest(ConditionType1, first, ConditionText1, body, pattern, digestOf(first, part, false));
                if (!holds && context.PartVariant(part) == 2) {
                    const std::string& converted =
                        caseSensitive ? context.ConvertedText(part) : context.ConvertedTextLower(part);
                    holds = TextTest(ConditionType1, converted, ConditionText1, body, pattern,
                                     digestOf(converted, part, true));
                }
            }
            break;
        }
        case ftHeader: {
            const bool lowerCase = !caseSensitive && ConditionType1 != ctUppercase;
            const auto& field = context.HeaderFieldText(ConditionText2, (Options & foAddressPartOnly) != 0);
            const std::string& text = lowerCase ? field.Lower : field.Value;
            switch (ConditionType1) {
                case ctIsBlank: holds = text.empty() && field.Present; break;
                case ctIsMissing: holds = !field.Present; break;
                case ctIsPresent: holds = field.Present; break;
                default: holds = TextTest(ConditionType1, text, ConditionText1, field.Value, nullptr); break;
            }
            break;
        }
        case ftPriority:
            holds = CompareNumbers(ConditionType1, message.priority, Priority1From, Priority1To);
            break;
        case ftDate:
        {
            // A date without time of day (as the date filter editor stores
            // them) means the whole day: the message's local date is compared by day.
            double value = context.MessageDate;
            if (Date1From == std::floor(Date1From) && (ConditionType1 != ctBetween || Date1To == std::floor(Date1To)))
                value = std::floor(value);
            holds = CompareNumbers(ConditionType1, value, Date1From, Date1To);
        }
            break;
        case ftSize:
            // A message whose size the server did not give is no size at all.
            holds = message.size != UnknownMessageSize &&
                    CompareNumbers(ConditionType1, message.size, static_cast<uint32_t>(Size1From),
                                   static_cast<uint32_t>(Size1To));
            break;
        case ftAttachment:
            if (ConditionType1 == ctIsMissing)
                holds = message.GetAttachmentCount() == 0;
            else if (ConditionType1 == ctIsPresent)
                holds = message.GetAttachmentCount() > 0;
            break;
        case ftFriendAddress:
            holds = ListHas(context.FromAddresses, ConditionText1);
            break;
        case ftFriendDomain:
            holds = ListHas(context.HeaderDomainsLower[TFilterMessageContext::FromHeader], ConditionText1);
            break;
        case ftMailingList:
            holds = ListHas(context.ToAddresses, ConditionText1);
            break;
        case ftInvalidSenderAddress:
            holds = context.HasInvalidSenderAddress();
            break;
        case ftSenderNotReplyAddress: {
            const auto& replyTo = context.ReplyToAddresses;
            holds = !replyTo.empty() && !replyTo.front().empty() && !ListHas(context.FromAddresses, replyTo.front()) &&
                    !ListHas(context.SenderAddresses, replyTo.front());
            break;
        }
        case ftSenderEqualsRecipient:
            if (!context.FromAddresses.empty() && !context.FromAddresses.front().empty())
                holds = ListHas(context.ToAddresses, context.FromAddresses.front());
            if (!holds && !context.SenderAddresses.empty() && !context.SenderAddresses.front().empty())
                holds = ListHas(context.ToAddresses, context.SenderAddresses.front());
            break;
        case ftRecipientNotYours:
            holds = !accountAddress.empty() && !ListHas(context.ToAddresses, accountAddress) &&
                    !ListHas(context.CcAddresses, accountAddress);
            break;
        case ftInvalidDateField:
            holds = context.HasInvalidDateField();
            break;
        case ftInvalidReceivedField:
            holds = context.HasInvalidReceivedField();
            break;
        default:
            break;  // the country type and unknown types never hold
    }
    if (!holds) return faNone;
    description = GetDescription();
    return FilterActionType;
}
