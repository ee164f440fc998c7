// Messages judged per second by the filter matching alone: the corpus
// messages against 0 to 5000 mixed filters, with no filter holding or the
// first one holding; and the preparation of a message (its context) alone.
#include <benchmark/benchmark.h>

#include "filtering/FilterMessageContext.h"
#include "filtering/FilterVocabulary.h"
#include "support/BenchCorpus.h"

using filtering::DefaultLookInMask;
using filtering::TFilterMessageContext;
using filtering::TGeneralFilterRecord;
using filtering::TMessageRecord;
using filtering::TPreparedPattern;
using filtering::faNone;
using filtering::faSpam;

namespace {

using bench::TMessageKind;

// One filter made ready before the clock runs. Pattern has meaning only while HasPattern is true;
// for other filters Match gets a null pointer instead.
struct TPrepared {
    TGeneralFilterRecord Definition;
    TPreparedPattern Pattern;
    bool HasPattern = false;
};

// Keeps the order of the mix, which decides how many filters are tried before the first one that
// holds.
std::vector<TPrepared> PrepareFilters(int count, bool earlyMatch) {
    std::vector<TPrepared> out;
    for (const auto& d : bench::MakeFilterMix(count, earlyMatch)) {
        TPrepared p;
        p.Definition = d;
        if (d.IsWildcard()) {
            p.Pattern = TGeneralFilterRecord::PreparePattern(d);
            p.HasPattern = true;
        }
        out.push_back(std::move(p));
    }
    return out;
}

// The context is made anew in each iteration, so no text prepared for an earlier one is reused.
void BM_ContextBuild(benchmark::State& state) {
    const auto kind = static_cast<TMessageKind>(state.range(0));
    const bool allTexts = state.range(1) != 0;
    const TMessageRecord message = bench::MakeCorpusMessage(kind);
    for (auto _ : state) {
        TFilterMessageContext context(message, DefaultLookInMask);
        if (allTexts) context.PrepareAllParts();
        benchmark::DoNotOptimize(context.PartCount);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(bench::MessageKindName(kind)) + (allTexts ? ", with lower-cased and compressed parts" : ""));
}
// The first list is cast to TMessageKind unchecked, so its numbers must be values of that enum.
BENCHMARK(BM_ContextBuild)->ArgsProduct({{0, 1, 2}, {0, 1}})->Unit(benchmark::kMicrosecond);

// Times the context and the matching together, while the patterns are prepared outside the clock.
// One context serves all filters of a message, so its cost is shared among them.
void BM_JudgeMessage(benchmark::State& state) {
    const auto kind = static_cast<TMessageKind>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const bool early = state.range(2) != 0;
    const TMessageRecord message = bench::MakeCorpusMessage(kind);
    const std::vector<TPrepared> filters = PrepareFilters(count, early);
    // Without filters nothing can match, so count 0 expects faNone even when early is set.
    const uint8_t expected = early && count > 0 ? faSpam : faNone;
    for (auto _ : state) {
        TFilterMessageContext context(message, DefaultLookInMask);
        uint8_t verdict = faNone;
        std::string reason;
        for (const TPrepared& f : filters) {
            verdict = f.Definition.Match(message, bench::CorpusAccount(), reason, context,
                                         f.HasPattern ? &f.Pattern : nullptr);
            // The first verdict other than faNone ends the search; with no match all filters are
            // tried, up to 5,000.
            if (verdict != faNone) break;
        }
        if (verdict != expected) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("unexpected verdict: the corpus and the filter mix do not fit");
            break;
        }
        benchmark::DoNotOptimize(verdict);
    }
    // One iteration judges one message, so the item rate is messages per second whatever the
    // number of filters.
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(bench::MessageKindName(kind)) + (early ? ", early match" : ", no match"));
}
// Gives 3 x 4 x 2 = 24 cases; at 0 filters both values of early do the same work.
BENCHMARK(BM_JudgeMessage)
    ->ArgsProduct({{0, 1, 2}, {0, 100, 1000, 5000}, {0, 1}})
    ->ArgNames({"message", "filters", "early"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
