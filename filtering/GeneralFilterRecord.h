#pragma once
// One rule of the filter engine: its type, flags, up to two conditions with
// their values, options, look-in mask, action and complain-to recipients;
// its 140-byte stored form (shared by the filters file and the filter-update
// files), its equality, its description texts and its wildcard patterns.
//
// Stored form (little-endian):
//   0   FilterType          1
//   1   Flags               1
//   2   ConditionType1      1
//   3   first value area   64   priority: 2 bytes, date: 2 doubles, size: 2 x
//                               32-bit, then reserved bytes; otherwise
//                               ConditionText1, fixed-width, lower-cased
//                               unless case sensitive
//   67  ConditionType2      1
//   68  second value area  64   priority/date/size as above; wildcard: the
//                               compiled pattern; header: the field name as
//                               typed; otherwise ConditionText2 (lower-cased
//                               unless case sensitive)
//   132 Options             1
//   133 ConditionExtInfo    4
//   137 FilterActionType    1
//   138 ActionExtInfo       2
// Reserved bytes are skipped by reader and writer.
//
// Wildcard patterns: "^" zero or one character, "?" exactly one, "#" one or
// two, "*" any number, "+" one or more, "{n-m}" at least n and at most m
// (m = 0: no upper bound; "{n}" = "{n-0}", "{-m}" = "{0-m}"); a backslash
// makes any of \ { - } ^ ? # * + a literal. Compiled into Pattern (a 16-bit
// token count and 31 two-byte tokens) and ConditionText1 (the literals, one
// after the other). A token (e, f) with e < 0 is a literal: f characters of
// ConditionText1 from position -e (1-based); with e >= 0 a wildcard: skip at
// least e characters, and let the next literal start at most f characters
// further (f = 0: no limit).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "filtering/FilterVocabulary.h"
#include "platform/DateTime.h"
#include "platform/Stream.h"

namespace filtering {

class TMessageRecord;
class TFilterMessageContext;

struct TPatternToken {
    int8_t Skip = 0;     // e: < 0 literal (-position), >= 0 least characters skipped
    uint8_t Limit = 0;   // f: literal length, or how far the next literal may start
    bool IsLiteral() const { return Skip < 0; }
    bool operator==(const TPatternToken&) const = default;
};

// A pattern taken apart once, for matching it against many texts.
struct TPreparedPattern {
    bool Valid = false;          // an invalid pattern never matches
    std::string Literals;
    std::vector<TPatternToken> Tokens;
};

enum class TPatternTest { Contains, ContainsWord, Equals, StartsWith, EndsWith };

class TGeneralFilterRecord {
public:
    static constexpr int StoredSize = 140;
    static constexpr int ValueWidth = 64;
    static constexpr int MaxPatternTokens = 31;
    static constexpr int MaxLiteralLength = 63;

    TGeneralFilterRecord() { Pattern.fill(0); }

    void Assign(const TGeneralFilterRecord& source) { *this = source; }
    // The defaults of a new definition; Pattern is left as it was.
    void Clear();
    void Read(platform::TStream& stream);
    void Write(platform::TStream& stream) const;

    static bool IsEqual(const TGeneralFilterRecord& a, const TGeneralFilterRecord& b) { return Compare(a, b); }
    // Whether two definitions are the same filter: Flags, ConditionExtInfo,
    // FilterActionType and ActionExtInfo take no part.
    static bool Compare(const TGeneralFilterRecord& a, const TGeneralFilterRecord& b);
    bool IsCaseSensitive() const { return (Options & foCaseSensitive) != 0; }
    bool IsWildcard() const { return (Options & foWildcard) != 0; }
    // False for a date filter whose dates lie outside the dates there are
    // (damage): such a definition is refused, never shown or compared.
    bool HasValuesInRange() const;
    // The first value as Write stores it (lower-cased unless the case is
    // matched), before it is cut to its field: what a stored definition
    // holds when it is read back.
    std::string StoredConditionText1() const;

    // What the filter lists show and what a matched message keeps as its reason.
    std::string GetDescription() const;
    std::string GetValueText() const { return FormatCondition(false, false); }
    std::string GetValue2Text() const { return FormatCondition(true, false); }
    std::string FormatCondition(bool second, bool withName) const;
    // CR as "\r", LF as "\n".
    static std::string EscapeLineBreaks(const std::string& text);

    // Wildcard patterns.
    // False (definition unchanged) when the pattern needs more than 31 tokens
    // or more than 63 literal characters.
    static bool CompilePattern(TGeneralFilterRecord& definition, const std::string& patternText);
    static std::string PatternToText(const TGeneralFilterRecord& definition);
    // `position` is the 0-based index of the "{"; `length` counts from "{" to "}".
    static bool ParseRepeatRange(const std::string& patternText, size_t position, int& n, int& m, int& length);
    // The definition's tokens as stored (at most 31 read).
    static std::vector<TPatternToken> PatternTokens(const TGeneralFilterRecord& definition);
    // A pattern read from a file is trusted only when its token count is at
    // most 31, every literal lies within ConditionText1 and every range is sound.
    static bool IsPatternValid(const TGeneralFilterRecord& definition);
    static TPreparedPattern PreparePattern(const TGeneralFilterRecord& definition);
    // Runs the matcher from `start` (1-based) with the bound (the last position
    // at which the next literal may start; <= 0 none); `anchored` asks the
    // pattern to reach the end of the text. A short depth-first search finds
    // early matches at once; past its budget the search over all positions
    // decides, in time linear in tokens times text length.
    static bool MatchPattern(std::string_view text, const std::string& literals,
                             const std::vector<TPatternToken>& tokens, int start, int bound, bool anchored);
    // The two halves of MatchPattern: a depth-first search that tries the
    // choices in text order within a budget of tries (0 when it ran out,
    // 1 holds, -1 fails), and the search over all reachable positions at
    // once, which is linear in tokens times text length.
    static int MatchPatternDepthFirst(std::string_view text, const std::string& literals,
                                      const std::vector<TPatternToken>& tokens, int start, int bound, bool anchored,
                                      int budget);
    static bool MatchPatternAllPositions(std::string_view text, const std::string& literals,
                                         const std::vector<TPatternToken>& tokens, int start, int bound,
                                         bool anchored);
    static bool PatternTest(const TPreparedPattern& pattern, TPatternTest test, std::string_view text);
    // The five tests on the definition's own pattern; false for an invalid one.
    static bool PatternContains(const TGeneralFilterRecord& definition, const std::string& text);
    // The caller frames the text with blanks (after turning punctuation into blanks).
    static bool PatternContainsWord(const TGeneralFilterRecord& definition, const std::string& text);
    static bool PatternEquals(const TGeneralFilterRecord& definition, const std::string& text);
    static bool PatternStartsWith(const TGeneralFilterRecord& definition, const std::string& text);
    static bool PatternEndsWith(const TGeneralFilterRecord& definition, const std::string& text);

    // Matching against one message (the context is the message prepared
    // once for all filters; the account address is lower case). The action
    // when the definition holds, with its description; else 255. A
    // definition whose pattern is damaged never holds. `prepared` is the
    // definition's pattern taken apart beforehand (PreparePattern), or null.
    uint8_t Match(const TMessageRecord& message, const std::string& accountAddress, std::string& description,
                  TFilterMessageContext& context, const TPreparedPattern* prepared = nullptr) const;
    // What a message must have for the definition to hold (TFilterLiteralField).
    using TLiteralField = TFilterLiteralField;
    // `pattern` as for Match. With a pattern, `others` (when given) receives
    // the pattern's other literals, which must occur in the same text too.
    TLiteralField RequiredLiteral(const TPreparedPattern* pattern, std::string& literal,
                                  std::vector<std::string>* others = nullptr) const;

    // Every ASCII punctuation or white-space character as a blank.
    static std::string PunctuationToSpaces(std::string_view text);
    // '123 abc' and '1.' start with a number, '123abc' does not.
    static bool StartsWithNumber(std::string_view text);
    // At least nine tenths digits.
    static bool IsMostlyNumbers(std::string_view text);
    // Digits and punctuation only, at least one digit.
    static bool IsNumeric(std::string_view text);
    // Capital letters and punctuation only, at least one capital.
    static bool IsUppercase(std::string_view text);

    uint8_t FilterType = ftNone;
    uint8_t Flags = 0;
    uint8_t ConditionType1 = ctNone;
    std::string ConditionText1;
    uint8_t Priority1From = prNormal;
    uint8_t Priority1To = prNormal;
    platform::TDateTime Date1From = 0;
    platform::TDateTime Date1To = 0;
    int32_t Size1From = 0;
    int32_t Size1To = 0;
    uint8_t ConditionType2 = ctNone;
    std::array<uint8_t, 64> Pattern;
    std::string ConditionText2;
    uint8_t Priority2From = prNormal;
    uint8_t Priority2To = prNormal;
    platform::TDateTime Date2From = 0;
    platform::TDateTime Date2To = 0;
    int32_t Size2From = 0;
    int32_t Size2To = 0;
    uint8_t Options = 0;
    int32_t ConditionExtInfo = 0;
    uint8_t FilterActionType = faNone;
    uint16_t ActionExtInfo = 0;
};

}  // namespace filtering
