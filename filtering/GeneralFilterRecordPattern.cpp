// Wildcard patterns of TGeneralFilterRecord: compilation, the text rebuilt
// from the tokens, validation of stored patterns and the matcher.
#include <algorithm>
#include <cstring>
#include <string_view>

#include "filtering/GeneralFilterRecord.h"

namespace filtering {

namespace {

bool IsEscapable(char ch) { return std::strchr("\\{-}^?#*+", ch) != nullptr && ch != '\0'; }

bool WildcardToken(char ch, TPatternToken& token) {
    switch (ch) {
        case '^': token = {0, 1}; return true;
        case '?': token = {1, 1}; return true;
        case '#': token = {1, 2}; return true;
        case '*': token = {0, 0}; return true;
        case '+': token = {1, 0}; return true;
        default: return false;
    }
}

// A strict decimal number ("" counts as 0); -1 for anything else.
int RangeNumber(const std::string& part) {
    if (part.empty()) return 0;
    if (part.size() > 4) return -1;
    int value = 0;
    for (char ch : part) {
        if (ch < '0' || ch > '9') return -1;
        value = value * 10 + (ch - '0');
    }
    return value;
}

bool IsRangeSound(int n, int m) { return n >= 0 && n <= 127 && m >= 0 && m <= 255 && (m == 0 || m >= n); }

}  // namespace

bool TGeneralFilterRecord::ParseRepeatRange(const std::string& s, size_t position, int& n, int& m, int& length) {
    if (position >= s.size() || s[position] != '{') return false;
    size_t close = s.find('}', position);
    if (close == std::string::npos) return false;
    std::string low, high;
    bool inHigh = false;
    for (size_t i = position + 1; i < close; ++i) {
        if (s[i] == '-')
            inHigh = true;
        else
            (inHigh ? high : low) += s[i];
    }
    if (low.empty() && high.empty()) return false;
    int lowValue = RangeNumber(low);
    int highValue = RangeNumber(high);
    if (!IsRangeSound(lowValue, highValue)) return false;
    n = lowValue;
    m = highValue;
    length = static_cast<int>(close - position + 1);
    return true;
}

bool TGeneralFilterRecord::CompilePattern(TGeneralFilterRecord& definition, const std::string& s) {
    std::vector<TPatternToken> tokens;
    std::string literals;
    int runStart = -1;
    auto closeRun = [&]() {
        if (runStart < 0) return true;
        if (static_cast<int>(tokens.size()) >= MaxPatternTokens) return false;
        tokens.push_back({static_cast<int8_t>(-(runStart + 1)), static_cast<uint8_t>(literals.size() - runStart)});
        runStart = -1;
        return true;
    };
    auto addLiteral = [&](char ch) {
        if (static_cast<int>(literals.size()) >= MaxLiteralLength) return false;
        if (runStart < 0) runStart = static_cast<int>(literals.size());
        literals += ch;
        return true;
    };
    auto addToken = [&](TPatternToken token) {
        if (!closeRun() || static_cast<int>(tokens.size()) >= MaxPatternTokens) return false;
        tokens.push_back(token);
        return true;
    };
    size_t p = 0;
    while (p < s.size()) {
        char ch = s[p];
        TPatternToken token;
        int n, m, length;
        if (ch == '\\' && p + 1 < s.size() && IsEscapable(s[p + 1])) {
            if (!addLiteral(s[p + 1])) return false;
            p += 2;
        } else if (WildcardToken(ch, token)) {
            if (!addToken(token)) return false;
            ++p;
        } else if (ch == '{' && ParseRepeatRange(s, p, n, m, length)) {
            if (!addToken({static_cast<int8_t>(n), static_cast<uint8_t>(m)})) return false;
            p += static_cast<size_t>(length);
        } else {
            if (!addLiteral(ch)) return false;
            ++p;
        }
    }
    if (!closeRun()) return false;

    definition.Pattern.fill(0);
    definition.Pattern[0] = static_cast<uint8_t>(tokens.size() & 0xFF);
    definition.Pattern[1] = static_cast<uint8_t>(tokens.size() >> 8);
    for (size_t k = 0; k < tokens.size(); ++k) {
        definition.Pattern[2 + 2 * k] = static_cast<uint8_t>(tokens[k].Skip);
        definition.Pattern[3 + 2 * k] = tokens[k].Limit;
    }
    definition.ConditionText1 = literals;
    return true;
}

std::vector<TPatternToken> TGeneralFilterRecord::PatternTokens(const TGeneralFilterRecord& definition) {
    const auto& p = definition.Pattern;
    int count = std::min<int>(p[0] | (p[1] << 8), MaxPatternTokens);
    std::vector<TPatternToken> tokens;
    tokens.reserve(count);
    for (int k = 0; k < count; ++k)
        tokens.push_back({static_cast<int8_t>(p[2 + 2 * k]), p[3 + 2 * k]});
    return tokens;
}

namespace {
bool TokensValid(const std::vector<TPatternToken>& tokens, const std::string& literals) {
    for (const auto& t : tokens) {
        if (t.IsLiteral()) {
            int position = -t.Skip;
            if (t.Limit == 0 || position + t.Limit - 1 > static_cast<int>(literals.size())) return false;
        } else if (!IsRangeSound(t.Skip, t.Limit)) {
            return false;
        }
    }
    return true;
}
}  // namespace

bool TGeneralFilterRecord::IsPatternValid(const TGeneralFilterRecord& definition) {
    const auto& p = definition.Pattern;
    if ((p[0] | (p[1] << 8)) > MaxPatternTokens) return false;
    if (static_cast<int>(definition.ConditionText1.size()) > MaxLiteralLength) return false;
    return TokensValid(PatternTokens(definition), definition.ConditionText1);
}

std::string TGeneralFilterRecord::PatternToText(const TGeneralFilterRecord& definition) {
    std::string text;
    const std::string& literals = definition.ConditionText1;
    for (const auto& t : PatternTokens(definition)) {
        if (t.IsLiteral()) {
            size_t from = static_cast<size_t>(-t.Skip - 1);
            if (from >= literals.size()) continue;
            for (char ch : literals.substr(from, t.Limit)) {
                if (IsEscapable(ch)) text += '\\';
                text += ch;
            }
            continue;
        }
        if (t.Skip == 0 && t.Limit == 1)
            text += '^';
        else if (t.Skip == 1 && t.Limit == 1)
            text += '?';
        else if (t.Skip == 1 && t.Limit == 2)
            text += '#';
        else if (t.Skip == 0 && t.Limit == 0)
            text += '*';
        else if (t.Skip == 1 && t.Limit == 0)
            text += '+';
        else
            text += '{' + std::to_string(t.Skip) + '-' + std::to_string(t.Limit) + '}';
    }
    return text;
}

TPreparedPattern TGeneralFilterRecord::PreparePattern(const TGeneralFilterRecord& definition) {
    TPreparedPattern prepared;
    prepared.Valid = IsPatternValid(definition);
    if (prepared.Valid) {
        prepared.Literals = definition.ConditionText1;
        prepared.Tokens = PatternTokens(definition);
    }
    return prepared;
}

// ---------------------------------------------------------------------------
// The matcher.
//
// The pattern is walked segment by segment (the wildcards up to a literal and
// that literal). Instead of following one choice of literal occurrence at a
// time and backtracking, it carries the set of all positions reachable after
// each literal, in ascending order, so every (token, position) state is
// handled once. Where a literal may be taken at several occurrences (the next
// token limits where the following literal starts, or the literal ends an
// end-anchored test) every occurrence within the bound is a choice; otherwise
// only the first occurrence is, as the plain algorithm takes it.

namespace {

// Occurrences of one literal, asked for at ascending positions: every part of
// the text is searched at most once.
class TOccurrences {
public:
    TOccurrences(const char* text, int n, const char* literal, int length)
        : text_(text), n_(n), literal_(literal), length_(length) {}

    // The first occurrence at or after the 1-based position c; 0 when none.
    int FirstAtOrAfter(int c) {
        if (last_ >= c) return last_;
        if (exhausted_ || c < 1 || c > n_) return 0;
        const char* from = text_ + (c - 1);
        const size_t left = static_cast<size_t>(n_ - (c - 1));
        const void* found = length_ == 1 ? std::memchr(from, literal_[0], left)
                                         : memmem(from, left, literal_, static_cast<size_t>(length_));
        if (found == nullptr) {
            exhausted_ = true;
            return 0;
        }
        last_ = static_cast<int>(static_cast<const char*>(found) - text_) + 1;
        return last_;
    }

private:
    const char* text_;
    int n_;
    const char* literal_;
    int length_;
    int last_ = 0;
    bool exhausted_ = false;
};

// Applies the wildcard tokens [from, to) to a position and bound; false when
// a wildcard that must skip characters stands past the end.
bool ApplyWildcards(const std::vector<TPatternToken>& tokens, size_t from, size_t to, int n, int& c, int& b) {
    for (size_t k = from; k < to; ++k) {
        const auto& t = tokens[k];
        if (t.Skip != 0 && c > n) return false;
        if (t.Limit > 0)
            b = b > 0 ? b + t.Limit : c + t.Limit;
        else
            b = -1;
        c += t.Skip;
    }
    return true;
}

// What a run of wildcard tokens does to any position c reached after a
// literal (where no bound is in force): c + Skip, a bound of c + Bound (when
// Bounded), and no match at all for c beyond Highest.
struct TWildcardRun {
    int Skip = 0;
    bool Bounded = false;
    int Bound = 0;
    int Highest = 0;
};

TWildcardRun DescribeRun(const std::vector<TPatternToken>& tokens, size_t from, size_t to, int n) {
    TWildcardRun run;
    run.Highest = n + 1;
    for (size_t k = from; k < to; ++k) {
        const auto& t = tokens[k];
        if (t.Skip != 0) run.Highest = std::min(run.Highest, n - run.Skip);
        if (t.Limit > 0) {
            run.Bound = run.Bounded ? run.Bound + t.Limit : run.Skip + t.Limit;
            run.Bounded = true;
        } else {
            run.Bounded = false;
        }
        run.Skip += t.Skip;
    }
    return run;
}

// Stores a position behind the `size` used ones, growing the buffer by doubling.
void Put(std::vector<int>& positions, int& size, int position) {
    if (size == static_cast<int>(positions.size())) positions.resize(std::max<size_t>(16, positions.size() * 2));
    positions[size++] = position;
}

}  // namespace

namespace {

// Depth-first search over the choices of literal occurrences, earliest
// first, so that a pattern that holds early in a long text is found at once.
class TDepthFirst {
public:
    TDepthFirst(std::string_view text, const std::string& literals, const std::vector<TPatternToken>& tokens,
                bool anchored, int budget)
        : t_(text.data()), n_(static_cast<int>(text.size())), literals_(literals), tokens_(tokens),
          anchored_(anchored), budget_(budget), searches_(tokens.size()) {}

    // 1 holds, -1 fails, 0 the budget ran out.
    int Run(size_t from, int c, int b) {
        for (size_t k = from; k < tokens_.size(); ++k) {
            const auto& token = tokens_[k];
            if (token.Skip != 0 && c > n_) return -1;
            if (!token.IsLiteral()) {
                if (token.Limit > 0)
                    b = b > 0 ? b + token.Limit : c + token.Limit;
                else
                    b = -1;
                c += token.Skip;
                continue;
            }
            const char* literal = literals_.data() + (-token.Skip - 1);
            const int length = token.Limit;
            const int highest = b > 0 ? std::min(b, n_) : n_;
            const bool last = k + 1 == tokens_.size();
            if (last) {
                if (anchored_) {
                    // Only the occurrence that ends the text can hold.
                    const int q = n_ + 1 - length;
                    return q >= c && q <= highest && std::memcmp(t_ + q - 1, literal, length) == 0 ? 1 : -1;
                }
                return Find(k, c, highest) != 0 ? 1 : -1;
            }
            const bool everyOccurrence = tokens_[k + 1].Limit != 0;
            for (int q = Find(k, c, highest); q != 0; q = everyOccurrence ? Find(k, q + 1, highest) : 0) {
                if (--budget_ < 0) return 0;
                const int result = Run(k + 1, q + length, -1);
                if (result != -1) return result;
            }
            return -1;
        }
        if (c > n_ + 1) return -1;
        if (anchored_ && b > 0 && b <= n_) return -1;
        return 1;
    }

private:
    // The last search for a literal token: from, up to (the last start
    // looked at) and what it found (0: nothing in that range).
    struct TSearch {
        int From = 0, To = 0, Found = 0;
    };

    // The first occurrence of literal token k starting in [c, highest]; 0 when none.
    int Find(size_t k, int c, int highest) {
        const auto& token = tokens_[k];
        const int length = token.Limit;
        highest = std::min(highest, n_ + 1 - length);
        if (c < 1 || c > highest) return 0;
        TSearch& last = searches_[k];
        if (last.From > 0 && last.From <= c) {
            if (last.Found >= c) return last.Found <= highest ? last.Found : 0;
            if (last.Found == 0 && highest <= last.To) return 0;
        }
        const char* literal = literals_.data() + (-token.Skip - 1);
        const char* from = t_ + (c - 1);
        const size_t span = static_cast<size_t>(highest - c) + static_cast<size_t>(length);
        const void* found = length == 1 ? std::memchr(from, literal[0], span)
                                        : memmem(from, span, literal, static_cast<size_t>(length));
        const int q = found == nullptr ? 0 : static_cast<int>(static_cast<const char*>(found) - t_) + 1;
        last = {c, highest, q};
        return q;
    }

    const char* t_;
    int n_;
    const std::string& literals_;
    const std::vector<TPatternToken>& tokens_;
    bool anchored_;
    int budget_;
    std::vector<TSearch> searches_;
};

// Tries of the depth-first search before the search over all positions takes over.
constexpr int kDepthFirstBudget = 256;

}  // namespace

bool TGeneralFilterRecord::MatchPattern(std::string_view text, const std::string& literals,
                                        const std::vector<TPatternToken>& tokens, int start, int bound,
                                        bool anchored) {
    const int quick = MatchPatternDepthFirst(text, literals, tokens, start, bound, anchored, kDepthFirstBudget);
    if (quick != 0) return quick > 0;
    return MatchPatternAllPositions(text, literals, tokens, start, bound, anchored);
}

int TGeneralFilterRecord::MatchPatternDepthFirst(std::string_view text, const std::string& literals,
                                                 const std::vector<TPatternToken>& tokens, int start, int bound,
                                                 bool anchored, int budget) {
    if (!TokensValid(tokens, literals)) return -1;
    return TDepthFirst(text, literals, tokens, anchored, budget).Run(0, start, bound);
}

bool TGeneralFilterRecord::MatchPatternAllPositions(std::string_view text, const std::string& literals,
                                                    const std::vector<TPatternToken>& tokens, int start, int bound,
                                                    bool anchored) {
    if (!TokensValid(tokens, literals)) return false;
    const int n = static_cast<int>(text.size());
    const char* t = text.data();
    // Positions reached after the previous literal, ascending, without repeats.
    std::vector<int> current(1, start), following;
    int count = 1;
    size_t i = 0;

    // The first segment starts from one position with the caller's bound.
    {
        size_t j = i;
        while (j < tokens.size() && !tokens[j].IsLiteral()) ++j;
        int c = start, b = bound;
        if (!ApplyWildcards(tokens, i, j, n, c, b)) return false;
        if (j == tokens.size()) return c <= n + 1 && !(anchored && b > 0 && b <= n);
        if (c > n) return false;
        const auto& lt = tokens[j];
        const char* literal = literals.data() + (-lt.Skip - 1);
        const int length = lt.Limit;
        const bool last = j + 1 == tokens.size();
        const bool everyOccurrence = last ? anchored : tokens[j + 1].Limit != 0;
        const int highest = b > 0 ? std::min(b, n) : n;
        TOccurrences occurrences(t, n, literal, length);
        if (last) {
            if (!everyOccurrence) {
                int q = occurrences.FirstAtOrAfter(c);
                return q != 0 && q <= highest;
            }
            int q = n + 1 - length;
            return q >= c && q <= highest && std::memcmp(t + q - 1, literal, length) == 0;
        }
        count = 0;
        int q = occurrences.FirstAtOrAfter(c);
        while (q != 0 && q <= highest) {
            Put(following, count, q + length);
            if (!everyOccurrence) break;
            q = occurrences.FirstAtOrAfter(q + 1);
        }
        if (count == 0) return false;
        current.swap(following);
        i = j + 1;
    }

    // Later segments start after a literal: no bound is in force, so the run
    // of wildcards moves every position alike.
    for (;;) {
        size_t j = i;
        while (j < tokens.size() && !tokens[j].IsLiteral()) ++j;
        const TWildcardRun run = DescribeRun(tokens, i, j, n);
        const int* from = current.data();
        if (j == tokens.size()) {
            // Only wildcards left: does any position reach a sound end?
            for (int k = 0; k < count; ++k) {
                const int c = from[k];
                if (c > run.Highest || c + run.Skip > n + 1) break;
                if (anchored && run.Bounded && c + run.Bound <= n) continue;
                return true;
            }
            return false;
        }

        const auto& lt = tokens[j];
        const char* literal = literals.data() + (-lt.Skip - 1);
        const int length = lt.Limit;
        const bool last = j + 1 == tokens.size();
        const bool everyOccurrence = last ? anchored : tokens[j + 1].Limit != 0;
        const int highestStart = std::min(run.Highest, n - run.Skip);  // the literal must start within the text
        TOccurrences occurrences(t, n, literal, length);
        int produced = 0;
        int enumerated = 0;
        for (int k = 0; k < count; ++k) {
            const int origin = from[k];
            if (origin > highestStart) break;
            const int c = origin + run.Skip;
            const int highest = run.Bounded ? std::min(origin + run.Bound, n) : n;
            if (last) {
                if (!everyOccurrence) {
                    int q = occurrences.FirstAtOrAfter(c);
                    if (q != 0 && q <= highest) return true;
                    continue;
                }
                // Anchored: only the occurrence that ends the text can hold.
                int q = n + 1 - length;
                if (q >= c && q <= highest && std::memcmp(t + q - 1, literal, length) == 0) return true;
                continue;
            }
            if (!everyOccurrence) {
                int q = occurrences.FirstAtOrAfter(c);
                if (q == 0 || q > highest) continue;
                if (produced == 0 || following[produced - 1] != q + length) Put(following, produced, q + length);
                continue;
            }
            int q = occurrences.FirstAtOrAfter(c > enumerated ? c : enumerated + 1);
            while (q != 0 && q <= highest) {
                Put(following, produced, q + length);
                enumerated = q;
                q = occurrences.FirstAtOrAfter(q + 1);
            }
        }
        if (produced == 0) return false;
        current.swap(following);
        count = produced;
        i = j + 1;
    }
}

bool TGeneralFilterRecord::PatternTest(const TPreparedPattern& pattern, TPatternTest test, std::string_view text) {
    if (!pattern.Valid) return false;
    switch (test) {
        case TPatternTest::Contains: return MatchPattern(text, pattern.Literals, pattern.Tokens, 1, -1, false);
        case TPatternTest::StartsWith: return MatchPattern(text, pattern.Literals, pattern.Tokens, 1, 1, false);
        case TPatternTest::Equals: return MatchPattern(text, pattern.Literals, pattern.Tokens, 1, 1, true);
        case TPatternTest::EndsWith: return MatchPattern(text, pattern.Literals, pattern.Tokens, 1, -1, true);
        case TPatternTest::ContainsWord: {
            // The pattern framed by blanks: a literal blank before and after it.
            std::string literals = " " + pattern.Literals + " ";
            std::vector<TPatternToken> tokens;
            tokens.reserve(pattern.Tokens.size() + 2);
            tokens.push_back({-1, 1});
            for (auto t : pattern.Tokens) {
                if (t.IsLiteral()) t.Skip = static_cast<int8_t>(t.Skip - 1);
                tokens.push_back(t);
            }
            tokens.push_back({static_cast<int8_t>(-static_cast<int>(literals.size())), 1});
            return MatchPattern(text, literals, tokens, 1, -1, false);
        }
    }
    return false;
}

bool TGeneralFilterRecord::PatternContains(const TGeneralFilterRecord& d, const std::string& text) {
    return PatternTest(PreparePattern(d), TPatternTest::Contains, text);
}

bool TGeneralFilterRecord::PatternContainsWord(const TGeneralFilterRecord& d, const std::string& text) {
    return PatternTest(PreparePattern(d), TPatternTest::ContainsWord, text);
}

bool TGeneralFilterRecord::PatternEquals(const TGeneralFilterRecord& d, const std::string& text) {
    return PatternTest(PreparePattern(d), TPatternTest::Equals, text);
}

bool TGeneralFilterRecord::PatternStartsWith(const TGeneralFilterRecord& d, const std::string& text) {
    return PatternTest(PreparePattern(d), TPatternTest::StartsWith, text);
}

bool TGeneralFilterRecord::PatternEndsWith(const TGeneralFilterRecord& d, const std::string& text) {
    return PatternTest(PreparePattern(d), TPatternTest::EndsWith, text);
}

}  // namespace filtering
