// Messages re-filtered per second: one run over every message of an inbox of
// 10,000 stored messages, each judged by "Filters.dat" (every message hitting
// the first filter, whose hit counter is written at once), its reason and
// mark rewritten and flushed.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "checking/ApplyFilters.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FiltersFile.h"
#include "filtering/InboxFile.h"
#include "platform/FileSystem.h"
#include "records/Global.h"
#include "records/SharedProcs.h"
#include "support/BenchCorpus.h"
#include "support/BenchFolder.h"

using filtering::ReleaseFiltersDllProxy;
using filtering::TFiltersFile;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using records::TAccountRecord;
using records::TAccountsFile;

using checking::ApplyFiltersToMessage;
using checking::TApplyFilterContext;
using checking::TApplyFilterResult;

namespace {

// Sizes the inbox and also divides the totals, so items processed and hits per message stay in
// step with what was stored.
constexpr int MessageCount = 10000;

// The defaults are set first so that they cannot overwrite the fields assigned after them. The id
// is read from the record only once AddAccount has succeeded.
int32_t MakeAccount() {
    TAccountsFile accounts;
    TAccountRecord record;
    record.SetNewAccountDefaults();
    record.AccountName = "bench";
    record.IncomingHost = "pop.bench.example";
    record.IncomingUserName = "bench";
    record.EmailAddress = bench::CorpusAccount();
    bench::Require(accounts.AddAccount(record), "adding an account to \"Accounts.dat\"");
    return record.Id;
}

std::vector<int64_t> FillInbox(int32_t accountId) {
    // Removed before the inbox is opened, so that records of an earlier run cannot mix with the
    // new ones.
    platform::DeleteFile(TInboxFile::InboxFileName(accountId));
    TInboxFile inbox(accountId);
    TMessageRecord message = bench::MakeCorpusMessage(bench::TMessageKind::Plain);
    std::vector<int64_t> positions;
    positions.reserve(MessageCount);
    for (int n = 0; n < MessageCount; ++n) {
        // One message object is appended over and over; only its UIDL changes, from bench-0 to
        // bench-9999.
        message.SetUidl("bench-" + std::to_string(n));
        bench::Require(inbox.Append(message), "appending a record to the inbox");
        // Read after each Append: the record's Id is what the timed loop later passes as the
        // message's position.
        positions.push_back(message.Id);
    }
    bench::Require(inbox.Flush(), "writing the inbox");
    return positions;
}

void BM_ApplyFiltersToAll(benchmark::State& state) {
    // The statics are set up once, in this order, and shared by all three filter counts. Only the
    // filters are written anew per count, so later counts re-filter messages that earlier ones
    // have already processed.
    static const std::string folder = bench::MakeProgramFolder(false);
    ReleaseFiltersDllProxy();
    static const int32_t accountId = MakeAccount();
    static const std::vector<int64_t> positions = FillInbox(accountId);
    const std::vector<int64_t> filterIds = bench::WriteFilterMix(static_cast<int>(state.range(0)), true);
    for (auto _ : state) {
        // Context and inbox are created inside the timed loop, so opening and closing them counts
        // towards the result, while one buffer serves all messages.
        TApplyFilterContext context(0);
        TInboxFile inbox(accountId);
        TMessageRecord buffer;
        for (int64_t position : positions) {
            TApplyFilterResult result = ApplyFiltersToMessage(context, accountId, inbox, position, buffer);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(state.iterations() * MessageCount);
    // Every message hits one filter: the hits written per message.
    if (!filterIds.empty()) {
        TFiltersFile filters;
        int64_t hits = 0;
        // The ids returned by WriteFilterMix locate the counters. One hit per message sums to
        // 10,000, and 10,000 / (1 * 10,000) reports 1.
        for (int64_t id : filterIds) hits += filters.ReadHitCountAt(id);
        state.counters["hits/message"] =
            static_cast<double>(hits) / static_cast<double>(state.iterations() * MessageCount);
    }
    state.SetLabel(std::to_string(state.range(0)) + " filters, plain message");
}
// A single iteration is already 10,000 messages; the run with 0 filters gives the base cost and
// reports no hits counter.
BENCHMARK(BM_ApplyFiltersToAll)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
