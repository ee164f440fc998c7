/*
 * Checks how wildcard patterns are compiled into tokens and matched against text. A pattern
 * becomes a list of literals and wildcards stored as bytes in a filter record, and tables test
 * matching, compile limits, repeat ranges and the way back to text. Damaged records are matched
 * too and must be refused. The optimised matchers are compared with a simple recursive one on
 * small random cases, and a large repetitive text tests patterns with a huge number of possible
 * paths.
 */
#include <gtest/gtest.h>

#include <random>

#include "filtering/GeneralFilterRecord.h"
#include "records/CommonProcs.h"

using filtering::TGeneralFilterRecord;
using filtering::TPatternTest;
using filtering::TPatternToken;
using filtering::foWildcard;
using filtering::ftSubject;

using records::PosFrom;

namespace {

using R = TGeneralFilterRecord;

// Compiles into a cleared record. A pattern that fails to compile is reported here, so this is
// only for patterns expected to be valid; limits are tested by calling CompilePattern directly.
R Compiled(const std::string& pattern) {
    R r;
    r.Clear();
    r.FilterType = ftSubject;
    r.Options = foWildcard;
    EXPECT_TRUE(R::CompilePattern(r, pattern)) << pattern;
    return r;
}

// Goes through the prepared form of the pattern, whereas the tests on a record's own definition
// call functions such as PatternContains.
bool Holds(TPatternTest test, const std::string& pattern, const std::string& text) {
    return R::PatternTest(R::PreparePattern(Compiled(pattern)), test, text);
}

// The backtracking matcher exactly as first designed (recursing for every
// further occurrence of a literal), with the end-anchored final literal
// allowed to take any occurrence. Exponential, so only for small cases.
bool Reference(const std::string& t, const std::string& l, const std::vector<TPatternToken>& tokens, size_t from,
               int c, int b, bool anchored) {
    // Positions count from 1. The next literal is searched from c, and b is the last position at
    // which it may start, with -1 for no bound. A starting b of 1 therefore ties a leading literal
    // to the first character.
    const int n = static_cast<int>(t.size());
    for (size_t k = from; k < tokens.size(); ++k) {
        const auto token = tokens[k];
        // A literal, or a wildcard that needs at least one character, cannot match once the text
        // is used up. A wildcard with minimum 0 still can.
        if (token.Skip != 0 && c > n) return false;
        // A token with Skip of 0 or more is a wildcard: Skip is its minimum and Limit its maximum,
        // where 0 means no maximum. A negative Skip marks a literal.
        if (token.Skip >= 0) {
            if (token.Limit > 0)
                b = b > 0 ? b + token.Limit : c + token.Limit;
            else
                b = -1;
            c += token.Skip;
            continue;
        }
        // A literal's Skip is its negated position in the literal text, counted from 1, and Limit
        // is its length. For "ab*c" the text is "abc", and c is stored as -3 with length 1.
        const std::string s = l.substr(-token.Skip - 1, token.Limit);
        const int q = PosFrom(s, t, c);
        if (q == 0) return false;
        if (b > 0 && q > b) return false;
        const bool more = k + 1 < tokens.size();
        // Later occurrences are tried only if the next token has a nonzero Limit, or if this is
        // the final literal and must reach the end. Before an unbounded wildcard the first
        // occurrence is kept.
        if ((more && tokens[k + 1].Limit != 0) || (!more && anchored)) {
            const int q2 = PosFrom(s, t, q + 1);
            // The search starts again at the same token from the later occurrence, and so reaches
            // the ones after it as well. In "abxab-d" the first "ab" of "ab?d" would need its d at
            // 4; the second one, at 4, finds it at 7.
            if (q2 > 0 && (b <= 0 || q2 <= b) && Reference(t, l, tokens, k, q2, b, anchored)) return true;
        }
        c = q + static_cast<int>(s.size());
        // Once a literal is placed the old bound is spent. After the final literal b becomes the
        // position behind it, which the end check below relies on.
        b = more ? -1 : c;
    }
    // A closing wildcard may have skipped past the text. Position n + 1, just behind the last
    // character, is the furthest allowed: "x{2}" on "xa" reaches 4 where 3 is the most.
    if (c > n + 1) return false;
    // With the end anchored, the match must be able to stretch over the whole text. For "?" on
    // "xy" with a starting bound of 1, b becomes 2, which is not beyond the length 2, so the match
    // fails.
    if (anchored && b > 0 && b <= n) return false;
    return true;
}

}  // namespace

// A range without a second number has no upper limit, so "a{3}b" accepts five characters between a
// and b, while "a{2-3}b" accepts two or three.
TEST(WildcardPattern, ContainsTable) {
    struct Case {
        const char* pattern;
        const char* text;
        bool holds;
    } cases[] = {
        {"fr*e", "get free money", true},
        {"fr*e", "fre", true},
        {"fr*e", "fr", false},
        {"x+", "xy", true},
        {"x+", "abx", false},
        {"x*", "abx", true},
        {"x*", "xy", true},
        {"", "anything", true},
        {"", "", true},
        {"ab?d", "abxab-d", true},   // the first 'ab' leads nowhere, the second holds
        {"ab?d", "abxxd", false},
        {"?x", "ax", true},         // a leading bounded wildcard anchors at the start
        {"?x", "aax", false},
        {"*?x", "aax", false},      // the bound is measured from the position reached
        {"#x", "aax", true},
        {"^x", "x", true},
        {"^x", "ax", true},
        {"^x", "aax", false},
        {"\\*sale\\*", "big *sale* now", true},
        {"\\*sale\\*", "big sale now", false},
        {"a{2-3}b", "a12b", true},
        {"a{2-3}b", "a1b", false},
        {"a{3}b", "a12345b", true},
        {"a{3}b", "a12b", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Holds(TPatternTest::Contains, c.pattern, c.text), c.holds) << c.pattern << " in " << c.text;
}

// Both ends are fixed here, so the final literal has to move on to its last occurrence: in
// "freeze" the e at 3 and the one at 4 leave text over, and the one at 6 ends it.
TEST(WildcardPattern, EqualsTable) {
    struct Case {
        const char* pattern;
        const char* text;
        bool holds;
    } cases[] = {
        {"a{2-3}b", "axxb", true},   {"a{2-3}b", "axxxb", true}, {"a{2-3}b", "axb", false},
        {"a{2-3}b", "axxxxb", false}, {"fr*e", "free", true},    {"fr*e", "get free", false},
        {"fr*e", "freeze", true},   {"fr*e", "frees", false},   {"", "", true},             {"", "x", false},
        {"a*c", "abcxc", true},      // the final literal may be its last occurrence
        {"?", "x", true},            {"?", "xy", false},         {"#", "xy", true},
        {"#", "xyz", false},         {"abc", "abc", true},       {"abc", "abcabc", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Holds(TPatternTest::Equals, c.pattern, c.text), c.holds) << c.pattern << " = " << c.text;
}

// A wildcard at the tied end still has to find its characters: "b?" fails on "ab" because nothing
// follows the b, but holds on "abc".
TEST(WildcardPattern, StartsAndEndsWithTables) {
    struct Case {
        TPatternTest test;
        const char* pattern;
        const char* text;
        bool holds;
    } cases[] = {
        {TPatternTest::StartsWith, "abc", "abcdef", true},
        {TPatternTest::StartsWith, "abc", "xabc", false},
        {TPatternTest::StartsWith, "?bc", "abcdef", true},
        {TPatternTest::StartsWith, "*bc", "xxbc", true},
        {TPatternTest::EndsWith, "abc", "abcabc", true},   // compares the end of the text
        {TPatternTest::EndsWith, "abc", "xxabc", true},
        {TPatternTest::EndsWith, "abc", "abcx", false},
        {TPatternTest::EndsWith, "a?c", "abcabc", true},
        {TPatternTest::EndsWith, "b+", "abab", true},
        {TPatternTest::EndsWith, "b?", "ab", false},
        {TPatternTest::EndsWith, "b?", "abc", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Holds(c.test, c.pattern, c.text), c.holds) << static_cast<int>(c.test) << " " << c.pattern << " " << c.text;
}

// The single-character wildcard shows the bound at work: in " a won " the w stands at 4 and the n
// at 6 as required, while in " a woon " the n stands at 7, one too far.
TEST(WildcardPattern, ContainsWordTable) {
    // The caller frames the text with blanks after turning punctuation into blanks.
    struct Case {
        const char* pattern;
        const char* framedText;
        bool holds;
    } cases[] = {
        {"win*", " you win now ", true},
        {"win*", " windows ", true},
        {"win*", " twins ", true},  // the framing blanks are literals of their own
        {"win", " you win now ", true},
        {"win", " windows ", true},  // nor need it end before one
        {"win", " wine ", true},
        {"wan", " windows ", false},
        {"w?n", " a won ", true},
        {"w?n", " a woon ", false},
    };
    for (const auto& c : cases) EXPECT_EQ(Holds(TPatternTest::ContainsWord, c.pattern, c.framedText), c.holds) << c.pattern;
}

TEST(WildcardPattern, DefinitionTestsUseTheStoredTokens) {
    R r = Compiled("fr*e");
    EXPECT_TRUE(R::PatternContains(r, "get free"));
    EXPECT_FALSE(R::PatternEquals(r, "get free"));
    EXPECT_TRUE(R::PatternStartsWith(r, "free get"));
    EXPECT_TRUE(R::PatternEndsWith(r, "get free"));
    EXPECT_TRUE(R::PatternContainsWord(r, " a free b "));
}

TEST(WildcardPattern, CompilationLimits) {
    R r = Compiled("keep");
    const auto before = r.Pattern;
    // Each star makes a token of its own, so 31 stars reach the limit on tokens and 32 exceed it.
    EXPECT_TRUE(R::CompilePattern(r, std::string(31, '*')));
    EXPECT_FALSE(R::CompilePattern(r, std::string(32, '*')));
    EXPECT_TRUE(R::CompilePattern(r, std::string(63, 'a')));
    EXPECT_FALSE(R::CompilePattern(r, std::string(64, 'a')));
    // The limit of 63 applies to the literal characters kept, not to what was typed: the escaped
    // star takes two characters here but adds only one, the 64th.
    EXPECT_FALSE(R::CompilePattern(r, std::string(63, 'a') + "\\*"));
    // 16 literals and 15 wildcards make 31 tokens; one more literal is too many.
    std::string alternating;
    for (int i = 0; i < 15; ++i) alternating += "a?";
    EXPECT_TRUE(R::CompilePattern(r, alternating + "a"));
    R failed = Compiled("keep");
    EXPECT_FALSE(R::CompilePattern(failed, alternating + "a?b"));
    // Two records compiled from the same word hold the same bytes, so the copy taken from the
    // first serves to check the second.
    EXPECT_EQ(failed.Pattern, before) << "a failed compilation changes nothing";
    EXPECT_EQ(failed.ConditionText1, "keep");
}

// The reported length includes both braces, and a missing or zero upper number means no maximum.
// The lower number stops at 127 because its byte is read as signed, negative values marking
// literals; the upper one may use the full 255.
TEST(WildcardPattern, RepeatRanges) {
    struct Case {
        const char* text;
        bool ok;
        int n, m, length;
    } cases[] = {
        {"{2-3}", true, 2, 3, 5},   {"{3}", true, 3, 0, 3},      {"{-4}", true, 0, 4, 4},
        {"{0-0}", true, 0, 0, 5},   {"{1--2}", true, 1, 2, 6},   {"{5-3}", false, 0, 0, 0},
        {"{-}", false, 0, 0, 0},    {"{}", false, 0, 0, 0},      {"{128}", false, 0, 0, 0},
        {"{1-256}", false, 0, 0, 0}, {"{a}", false, 0, 0, 0},    {"{2", false, 0, 0, 0},
        {"{127-255}", true, 127, 255, 9},
    };
    for (const auto& c : cases) {
        // The values start at -1, which no accepted range produces. After a refusal they are not
        // looked at.
        int n = -1, m = -1, length = -1;
        EXPECT_EQ(R::ParseRepeatRange(c.text, 0, n, m, length), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(n, c.n) << c.text;
            EXPECT_EQ(m, c.m) << c.text;
            EXPECT_EQ(length, c.length) << c.text;
        }
    }
}

// The rebuilt text may differ from the typed one, since ranges with a sign of their own are
// written as that sign: {1-1} becomes "?" and {0-1} becomes "^". What must stay the same is the
// compiled result, so the rebuilt text is compiled again and its tokens and literal text are
// compared.
TEST(WildcardPattern, PatternToTextRoundTrips) {
    struct Case {
        const char* typed;
        const char* rebuilt;
    } cases[] = {
        {"\\*sale\\*", "\\*sale\\*"},
        {"{3}", "{3-0}"},
        {"{1-1}", "?"},
        {"{0-1}x{1-2}", "^x#"},
        {"a{2-3}b", "a{2-3}b"},
        {"{5-3}", "\\{5\\-3\\}"},          // not a range: literals
        {"a\\b", "a\\\\b"},                 // a lone backslash is a literal, rebuilt escaped
        {"end\\", "end\\\\"},
        {"x*y+z^?#", "x*y+z^?#"},
    };
    for (const auto& c : cases) {
        R r = Compiled(c.typed);
        const std::string rebuilt = R::PatternToText(r);
        EXPECT_EQ(rebuilt, c.rebuilt) << c.typed;
        R again = Compiled(rebuilt);
        EXPECT_EQ(again.Pattern, r.Pattern) << c.typed;
        EXPECT_EQ(again.ConditionText1, r.ConditionText1) << c.typed;
    }
    R literal = Compiled("{5-3}");
    EXPECT_EQ(literal.ConditionText1, "{5-3}");
    // The low byte of the token count: the refused range became one single literal.
    EXPECT_EQ(literal.Pattern[0], 1);
}

TEST(WildcardPattern, DamagedStoredPatternsNeverMatch) {
    // Starts from a valid pattern and changes one thing. For "ab*c" bytes 0 and 1 hold the count
    // 3, bytes 2 and 3 the literal "ab" as -1 and 2, and bytes 4 and 5 the star as 0 and 0.
    auto damaged = [](auto change) {
        R r = Compiled("ab*c");
        change(r);
        return r;
    };
    const R cases[] = {
        damaged([](R& r) { r.Pattern[0] = 32; }),                        // too many tokens
        damaged([](R& r) { r.Pattern[1] = 1; }),                         // count 259
        damaged([](R& r) { r.Pattern[2] = static_cast<uint8_t>(-60); }), // literal outside the text
        damaged([](R& r) { r.Pattern[3] = 9; }),                         // literal runs past the text
        damaged([](R& r) { r.Pattern[3] = 0; }),                         // empty literal
        damaged([](R& r) { r.Pattern[4] = 5; r.Pattern[5] = 3; }),        // range below its start
        damaged([](R& r) { r.ConditionText1 = std::string(64, 'a'); }),
    };
    for (const auto& r : cases) {
        EXPECT_FALSE(R::IsPatternValid(r));
        EXPECT_FALSE(R::PatternContains(r, "abxc ab c abc"));
        EXPECT_FALSE(R::PatternEquals(r, "abc"));
        EXPECT_FALSE(R::PatternContainsWord(r, " abc "));
        // Only the absence of an exception is required; the text built from a damaged pattern is
        // left open.
        EXPECT_NO_THROW(R::PatternToText(r));
    }
    // The unchanged pattern must pass, or the refusals above could come from the starting record
    // and not from the damage.
    EXPECT_TRUE(R::IsPatternValid(Compiled("ab*c")));
}

TEST(WildcardPattern, AgreesWithTheBacktrackingDesignOnSmallCases) {
    std::mt19937 random(20041);
    const char* pieces[] = {"a", "b", "ab", "ba", "^", "?", "#", "*", "+", "{0-2}", "{2}", "{1-3}", "{2-2}"};
    int checked = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string pattern;
        // At most five pieces and ten characters, because the recursive matcher's work grows
        // exponentially.
        const int pieceCount = static_cast<int>(random() % 6);
        for (int i = 0; i < pieceCount; ++i) pattern += pieces[random() % std::size(pieces)];
        std::string text;
        const int length = static_cast<int>(random() % 11);
        for (int i = 0; i < length; ++i) text += "ab "[random() % 3];
        R r = Compiled(pattern);
        const auto tokens = R::PatternTokens(r);
        struct {
            int bound;
            bool anchored;
        } modes[] = {{-1, false}, {1, false}, {1, true}, {-1, true}};
        for (auto mode : modes) {
            const bool expected = Reference(text, r.ConditionText1, tokens, 0, 1, mode.bound, mode.anchored);
            const auto where = [&] {
                return "pattern '" + pattern + "' text '" + text + "' bound " + std::to_string(mode.bound) +
                       " anchored " + std::to_string(mode.anchored);
            };
            EXPECT_EQ(R::MatchPattern(text, r.ConditionText1, tokens, 1, mode.bound, mode.anchored), expected)
                << where();
            EXPECT_EQ(R::MatchPatternAllPositions(text, r.ConditionText1, tokens, 1, mode.bound, mode.anchored),
                      expected)
                << where();
            const int quick = R::MatchPatternDepthFirst(text, r.ConditionText1, tokens, 1, mode.bound,
                                                        mode.anchored, 1000000);
            // The depth-first matcher has three answers: 1 for a match, -1 for none, and 0 when
            // its allowance ran out first. With a million steps these small cases must be decided.
            EXPECT_EQ(quick, expected ? 1 : -1) << where();
            const int cut = R::MatchPatternDepthFirst(text, r.ConditionText1, tokens, 1, mode.bound, mode.anchored, 2);
            // An allowance of 2 may leave the question open, but an answer given in spite of it
            // must be right.
            if (cut != 0) {
                EXPECT_EQ(cut, expected ? 1 : -1) << where();
            }
            ++checked;
        }
    }
    // 3000 rounds in four modes; the count shows that no combination was left out.
    EXPECT_EQ(checked, 12000);
}

TEST(WildcardPattern, PathologicalPatternsOnALargeText) {
    // Each '#' leaves two choices for the next 'a': following every choice
    // one at a time would take 2^15 paths from each start. The time this
    // takes on a megabyte is measured in bench/WildcardPatternBench.
    const size_t size = 64 * 1024;
    std::string pattern;
    for (int i = 0; i < 15; ++i) pattern += "a#";
    pattern += "b";
    std::string text(size, 'a');
    // The text has no b, so the search fails only at the last literal, after the choices before it
    // have been made.
    EXPECT_FALSE(Holds(TPatternTest::Contains, pattern, text));
    EXPECT_FALSE(Holds(TPatternTest::StartsWith, pattern, text));
    // The b has 19 characters behind it. The tokens before it take 30 to 45 characters, for which
    // there is ample room, so the pattern is contained but cannot end the text.
    text[text.size() - 20] = 'b';
    EXPECT_TRUE(Holds(TPatternTest::Contains, pattern, text));
    EXPECT_FALSE(Holds(TPatternTest::EndsWith, pattern, text));

    // Every blank starts a word candidate, and every 'a' after it is a choice.
    std::string words;
    while (words.size() < size) words += " aaaa";
    // Adds the closing blank of the frame that a word test expects around its text.
    words += " ";
    EXPECT_FALSE(Holds(TPatternTest::ContainsWord, "a?a?a?a?a?a?a?a?a?a?a?a?a?a?x", words));
}
