// Wildcard patterns that make a naive matcher follow every choice one at a
// time, on texts of 64 KiB to 1 MiB: the time must grow with the text, not
// with the choices (2^15 paths from each start).
#include <benchmark/benchmark.h>

#include <string>

#include "filtering/GeneralFilterRecord.h"

using filtering::TGeneralFilterRecord;
using filtering::TPatternTest;
using filtering::TPreparedPattern;
using filtering::foWildcard;
using filtering::ftSubject;

namespace {

using R = TGeneralFilterRecord;

// The pattern goes through CompilePattern into a cleared subject record marked foWildcard and then
// through PreparePattern, so the timed loops below measure matching alone.
TPreparedPattern Prepared(const std::string& pattern) {
    R r;
    r.Clear();
    r.FilterType = ftSubject;
    r.Options = foWildcard;
    R::CompilePattern(r, pattern);
    return R::PreparePattern(r);
}

void BM_ChoicesOnEveryLetter(benchmark::State& state) {
    std::string pattern;
    for (int i = 0; i < 15; ++i) pattern += "a#";
    // The closing b occurs once in the text, 20 letters from its end, so no start can succeed
    // before the matcher gets there. With 65536 letters that is index 65516.
    const TPreparedPattern prepared = Prepared(pattern + "b");
    std::string text(static_cast<size_t>(state.range(0)), 'a');
    text[text.size() - 20] = 'b';
    for (auto _ : state) {
        if (R::PatternTest(prepared, TPatternTest::Contains, text) != true) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("the pattern should hold near the end");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ChoicesOnEveryLetter)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

void BM_WordCandidateOnEveryBlank(benchmark::State& state) {
    // The text built below has no x, so the pattern fails at each word, and each blank offers a
    // new candidate.
    const TPreparedPattern prepared = Prepared("a?a?a?a?a?a?a?a?a?a?a?a?a?a?x");
    std::string words;
    while (words.size() < static_cast<size_t>(state.range(0))) words += " aaaa";
    // Closes the last word with a blank too. For 65536 the loop stops at 65540 bytes, and this
    // makes 65541.
    words += " ";
    for (auto _ : state) {
        if (R::PatternTest(prepared, TPatternTest::ContainsWord, words) != false) {
            state.SkipWithError("no word should hold");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_WordCandidateOnEveryBlank)->RangeMultiplier(4)->Range(64 << 10, 1 << 20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
