// Messages judged per second by the filters file (FilterMessage): the
// definitions read from "Filters.dat" once and kept, the context built per
// message, and the plug-in asked unless a kill decided, with and without
// the plug-in library in the program folder.
#include <benchmark/benchmark.h>

#include <string>

#include "filtering/FilterMessageContext.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FiltersFile.h"
#include "platform/FileSystem.h"
#include "records/Global.h"
#include "records/SharedProcs.h"
#include "support/BenchCorpus.h"
#include "support/BenchFolder.h"

namespace {

using bench::TMessageKind;

void UsePlugin(bool on) {
    ReleaseFiltersDllProxy();
    const std::string target = AppInfo.Folder + FiltersDllFileName;
#ifdef MAILKEEP_BUILT_FILTERS_LIBRARY
    if (on) platform::CopyFileReplacing(MAILKEEP_BUILT_FILTERS_LIBRARY, target);
    else platform::DeleteFile(target);
#else
    (void)on;
    platform::DeleteFile(target);
#endif
    GetFiltersDllProxy();
}

void BM_FilterMessage(benchmark::State& state) {
    // No plug-in but the one the benchmark installs.
    static const std::string folder = bench::MakeProgramFolder(true);
    const auto kind = static_cast<TMessageKind>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const bool early = state.range(2) != 0;
    const bool plugin = state.range(3) != 0;
    bench::WriteFilterMix(count, early);
    UsePlugin(plugin);
    if (plugin && !GetFiltersDllProxy().HasFilterEntry()) {
        state.SkipWithError("the plug-in library could not be bound");
        return;
    }
    const TMessageRecord message = bench::MakeCorpusMessage(kind);
    const uint8_t expected = early && count > 0 ? faSpam : faNone;
    TFiltersFile file;
    for (auto _ : state) {
        int32_t id = -1;
        std::string reason;
        uint16_t recipients = 0;
        uint8_t verdict = file.FilterMessage(message, bench::CorpusAccount(), id, reason, recipients);
        if (verdict != expected) {
            state.SkipWithError("unexpected verdict: the corpus and the filter mix do not fit");
            break;
        }
        benchmark::DoNotOptimize(verdict);
    }
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(std::string(bench::MessageKindName(kind)) + (early ? ", early match" : ", no match") +
                   (plugin ? ", plug-in" : ", no plug-in"));
}
BENCHMARK(BM_FilterMessage)
    ->ArgsProduct({{0, 1, 2}, {0, 100, 1000, 5000}, {0, 1}, {0, 1}})
    ->ArgNames({"message", "filters", "early", "plugin"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
