// Judging alone, on one core: messages of the realistic mailbox judged by the
// filters file (FilterMessage) with every category on, with the plug-in
// loaded (which is handed every text part lower-cased and compressed) and
// without it, with 0, 1,000 and 10,000 filters of a realistic mix. The messages
// are read and made into records before the clock runs, as a check has them
// when it judges; each iteration judges the next message of the sample.
//
// Cases: the mailbox's mix (plain, HTML, multipart), its plain messages
// alone, its messages cut to their header (what a header-only check
// judges), and its messages as an inbox keeps them: records written to an
// inbox file and read back whole, as Apply Filters reads them, judged for
// the account's lower-cased address.
//
// Instructions a message: with JUDGING_BENCH_MESSAGES=N set, every case
// judges exactly N messages (once each when N is the sample's size, 2,400),
// and under callgrind only those N judgements are counted:
//   JUDGING_BENCH_MESSAGES=2400 valgrind --tool=callgrind --instr-atstart=no
//     JudgingBench --benchmark_filter='sample:0/filters:1000/plugin:1'
// The count of the dump divided by N is the instructions a message.
//
// The portable reading: with JUDGING_BENCH_PORTABLE=1 set, the texts are
// made and scanned as on a processor without the 64-byte instructions, so
// the figures of such a machine can be seen on this one.
//
// Verdicts: with JUDGING_BENCH_VERDICTS=FILE set, every message of each
// sample is judged once by each filter count and plug-in choice, and its
// verdict, filter, recipients and reason written to FILE, one line a
// message, so that two builds can be compared; nothing is timed then.
#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_START_INSTRUMENTATION
#define CALLGRIND_STOP_INSTRUMENTATION
#define CALLGRIND_DUMP_STATS
#endif

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "filtering/FilterVocabulary.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FilterIndex.h"
#include "filtering/FiltersFile.h"
#include "filtering/InboxFile.h"
#include "filtering/LowerCaseText.h"
#include "filtering/MessageRecord.h"
#include "platform/AsciiText.h"
#include "platform/FileSystem.h"
#include "platform/MailMessage.h"
#include "platform/TextCase.h"
#include "records/Global.h"
#include "records/SharedProcs.h"
#include "support/BenchCorpus.h"
#include "support/BenchFolder.h"
#include "support/MailboxCorpus.h"

using filtering::GetFiltersDllProxy;
using filtering::IsKillAction;
using filtering::ReleaseFiltersDllProxy;
using filtering::TFiltersFile;
using filtering::TInboxFile;
using filtering::TMessageRecord;
using filtering::faNone;

using records::AppInfo;
using records::FiltersDllFileName;

namespace {

// Messages of the sample: every one of the first kSample of the mailbox.
constexpr int kSample = 2400;

// The plug-in library in the program folder, or none.
void UsePlugin(bool on) {
    bench::BenchProgramFolder();
    ReleaseFiltersDllProxy();
    const std::string target = AppInfo.Folder + FiltersDllFileName;
#ifdef MAILKEEP_BUILT_FILTERS_LIBRARY
    if (on) bench::Require(platform::CopyFileReplacing(MAILKEEP_BUILT_FILTERS_LIBRARY, target), "installing the plug-in");
    else platform::DeleteFile(target);
#else
    (void)on;
    platform::DeleteFile(target);
#endif
    GetFiltersDllProxy();
}

enum class TSample { Mix = 0, Plain = 1, HeaderOnly = 2, Stored = 3 };
constexpr int kSampleKinds = 4;

const std::vector<TMessageRecord>& Sample(TSample kind) {
    static std::map<TSample, std::vector<TMessageRecord>> samples;
    auto& sample = samples[kind];
    if (sample.empty() && kind == TSample::Stored) {
        // An account of its own: its inbox holds the sample alone.
        constexpr int32_t kAccount = 4600;
        platform::DeleteFile(TInboxFile::InboxFileName(kAccount));
        TInboxFile inbox(kAccount);
        std::vector<int64_t> positions;
        for (int i = 0; i < kSample; ++i) {
            TMessageRecord record = bench::MailboxStoredRecord(i);
            bench::Require(inbox.Append(record), "appending a record to the inbox");
            positions.push_back(record.Id);
        }
        bench::Require(inbox.Flush(), "writing the inbox");
        for (int64_t position : positions) {
            TMessageRecord record;
            inbox.ReadAt(record, filtering::ReadEverything, position);
            bench::Require(record.IsValid(), "reading a record back from the inbox");
            sample.push_back(std::move(record));
        }
    }
    if (sample.empty()) {
        for (int i = 0; i < kSample; ++i) {
            if (kind == TSample::Plain && i % 24 >= 8) continue;
            std::string raw = bench::MailboxMessage(i);
            if (kind == TSample::HeaderOnly) raw = raw.substr(0, raw.find("\r\n\r\n") + 4);
            sample.push_back(bench::MailboxRecord(raw));
        }
    }
    return sample;
}

void WriteFilters(int count) {
    static int written = -1;
    if (written == count) return;
    bench::WriteFiltersFile(bench::RealisticFilterMix(count));
    written = count;
}

void Judge(benchmark::State& state) {
    const auto kind = static_cast<TSample>(state.range(0));
    const int count = static_cast<int>(state.range(1));
    const bool plugin = state.range(2) != 0;
    UsePlugin(plugin);
    const auto& sample = Sample(kind);
    WriteFilters(count);
    if (plugin && !GetFiltersDllProxy().HasFilterEntry()) {
        state.SkipWithError("the plug-in library could not be bound");
        return;
    }
    TFiltersFile file;
    // The filters are read and the tables made once, before the clock runs,
    // as in a check that judges many messages.
    {
        int32_t id = -1;
        std::string reason;
        uint16_t recipients = 0;
        file.FilterMessage(sample.back(), bench::MailboxAccount(), id, reason, recipients);
    }
    const std::string address = platform::AnsiLowerCase(bench::MailboxAccount());
    size_t next = 0;
    int64_t kills = 0, decided = 0;
    CALLGRIND_START_INSTRUMENTATION;
    for (auto _ : state) {
        const TMessageRecord& message = sample[next];
        next = next + 1 == sample.size() ? 0 : next + 1;
        int32_t id = -1;
        std::string reason;
        uint16_t recipients = 0;
        const uint8_t verdict = file.FilterMessage(message, address, id, reason, recipients);
        if (IsKillAction(verdict)) ++kills;
        if (verdict != faNone) ++decided;
        benchmark::DoNotOptimize(verdict);
    }
    CALLGRIND_STOP_INSTRUMENTATION;
    CALLGRIND_DUMP_STATS;
    state.SetItemsProcessed(state.iterations());
    state.counters["kills%"] = 100.0 * static_cast<double>(kills) / static_cast<double>(state.iterations());
    state.counters["decided%"] = 100.0 * static_cast<double>(decided) / static_cast<double>(state.iterations());
    static const char* const names[] = {"mailbox mix", "plain", "header only", "stored records"};
    state.SetLabel(std::string(names[static_cast<int>(kind)]) + (plugin ? ", plug-in" : ", no plug-in"));
}

// Every message of every sample judged once by each filter count, with and
// without the plug-in: one line a message.
int WriteVerdicts(const char* path) {
    std::FILE* out = std::fopen(path, "w");
    if (!out) return 1;
    for (bool plugin : {true, false}) {
        UsePlugin(plugin);
        for (int count : {0, 1000, 10000}) {
            WriteFilters(count);
            TFiltersFile file;
            for (int kind = 0; kind < kSampleKinds; ++kind) {
                const auto& sample = Sample(static_cast<TSample>(kind));
                for (size_t i = 0; i < sample.size(); ++i) {
                    int32_t id = -1;
                    std::string reason;
                    uint16_t recipients = 0;
                    const uint8_t verdict =
                        file.FilterMessage(sample[i], bench::MailboxAccount(), id, reason, recipients);
                    std::fprintf(out, "plugin %d filters %d sample %d message %zu: verdict %u filter %d recipients %u %s\n",
                                 plugin ? 1 : 0, count, kind, i, verdict, id, recipients, reason.c_str());
                }
            }
        }
    }
    return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (const char* portable = std::getenv("JUDGING_BENCH_PORTABLE"); portable && std::atoi(portable) != 0) {
        filtering::TLiteralScanner::AllowBytePermutes(false);
        filtering::SetWideTextPasses(false);
    }
    if (const char* verdicts = std::getenv("JUDGING_BENCH_VERDICTS")) return WriteVerdicts(verdicts);
    auto* judge = benchmark::RegisterBenchmark("Judge", Judge)
                      ->ArgsProduct({{0, 1, 2, 3}, {0, 1000, 10000}, {1, 0}})
                      ->ArgNames({"sample", "filters", "plugin"})
                      ->Unit(benchmark::kMicrosecond);
    if (const char* messages = std::getenv("JUDGING_BENCH_MESSAGES"); messages && std::atoi(messages) > 0)
        judge->Iterations(std::atoi(messages));
    else
        judge->MinTime(2.0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
