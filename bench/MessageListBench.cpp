// The message list over inboxes of 60,000 records a check made of the
// realistic mailbox (support/MailboxCorpus.h, its 10,000 messages six times
// over, each with its own UIDL): filling one account's Inbox and All Accounts'
// Inbox (time and added memory), sorting by Subject and Sender, selecting
// every spam, marking all as read, deleting 10,000 rows, and 1,000 arrivals
// and 1,000 kills into a shown All Accounts Inbox of 60,000 rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "TempFolder.h"
#include "app/models/FolderKinds.h"
#include "app/models/MessageListModel.h"
#include "filtering/InboxFile.h"
#include "platform/DateTime.h"
#include "records/Global.h"
#include "records/SharedProcs.h"
#include "support/BenchFolder.h"
#include "support/MailboxCorpus.h"

using app::models::MakeMessageRow;
using app::models::ReadMessageRows;
using app::models::TMessageItemData;
using app::models::TMessageListModel;
using app::models::TMessageRowsRead;
namespace folders = app::models::folders;

using filtering::MessageKindSpam;
using filtering::MessageStatusDeleted;
using filtering::MessageStatusInbox;
using filtering::TInboxFile;
using filtering::TMessageRecord;
using filtering::TStatusSet;

using records::CreateDataFolders;
using records::SetAppFolder;

namespace {

// Records of the realistic mailbox average about 29 KB: 60,000 of them make
// an inbox of about 1.75 GB, below the 2 GiB its 32-bit positions reach.
constexpr int kMessages = 60000;
constexpr int kAccounts = 4;  // All Accounts: the same total over four inboxes

// The program folder with an inbox of `count` messages for each of the ids.
struct Corpus {
    testsupport::TempFolder folder;
    Corpus() {
        SetAppFolder(folder.Path());
        CreateDataFolders();
        {
            TInboxFile one(1);
            for (int n = 0; n < kMessages; ++n) {
                TMessageRecord r = bench::MailboxStoredRecord(n);
                bench::Require(one.Append(r), "appending a record to the inbox");
            }
            bench::Require(one.Flush(), "writing the inbox");
        }
        for (int id = 2; id < 2 + kAccounts; ++id) {
            TInboxFile inbox(id);
            for (int n = 0; n < kMessages / kAccounts; ++n) {
                TMessageRecord r = bench::MailboxStoredRecord(n + id * kMessages);
                bench::Require(inbox.Append(r), "appending a record to the inbox");
            }
            bench::Require(inbox.Flush(), "writing the inbox");
        }
    }
};

Corpus& TheCorpus() {
    static Corpus corpus;
    return corpus;
}

long ResidentKb() {
    std::ifstream status("/proc/self/statm");
    long pages = 0, resident = 0;
    status >> pages >> resident;
    return resident * 4;
}

// A fill as the window makes it: read, append, one sort.
void Fill(TMessageListModel& model, const std::vector<int>& ids) {
    TMessageRecord buffer;
    TMessageRowsRead read;
    const auto selection = folders::SelectionOfKind(folders::fkInbox);
    for (int id : ids) {
        TInboxFile inbox(id);
        ReadMessageRows(inbox, id, selection, buffer, read);
    }
    model.Clear();
    model.AppendRows(std::move(read.rows));
    model.Sort();
}

const std::vector<int> kOne{1};
const std::vector<int> kAll{2, 3, 4, 5};

// Fills of the accounts' inboxes, timed; the most resident memory one fill
// added goes to the "added_MB" counter.
void MeasureFills(benchmark::State& state, const std::vector<int>& ids) {
    TheCorpus();
    long added = 0;
    for (auto _ : state) {
        const long before = ResidentKb();
        TMessageListModel model;
        Fill(model, ids);
        added = std::max(added, ResidentKb() - before);
        benchmark::DoNotOptimize(model.rowCount());
    }
    state.counters["added_MB"] = added / 1024.0;
}

void BM_FillOneAccountInbox(benchmark::State& state) {
    MeasureFills(state, kOne);
    state.counters["rows"] = kMessages;
}
BENCHMARK(BM_FillOneAccountInbox)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FillAllAccountsInbox(benchmark::State& state) { MeasureFills(state, kAll); }
BENCHMARK(BM_FillAllAccountsInbox)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Sort(benchmark::State& state) {
    TheCorpus();
    TMessageListModel model;
    Fill(model, kOne);
    const int column = static_cast<int>(state.range(0));
    int direction = 0;
    for (auto _ : state) {
        // Each sort starts from a fresh sender mode, so the sender texts are made again.
        state.PauseTiming();
        model.SetSenderMode(model.SenderMode() == 0 ? 2 : 0);
        model.SetSenderMode(0);
        state.ResumeTiming();
        model.SetSortOrder(column, direction);
        direction ^= 1;
        model.Sort();
    }
}
BENCHMARK(BM_Sort)->Arg(TMessageListModel::colSubject)->Arg(TMessageListModel::colSender)->Unit(benchmark::kMillisecond)->Iterations(3);

// The rows a select-by-mark chooses, as ranges.
void BM_SelectAllSpams(benchmark::State& state) {
    TheCorpus();
    TMessageListModel model;
    Fill(model, kOne);
    for (auto _ : state) {
        std::vector<std::pair<int, int>> ranges;
        for (int r = 0; r < model.rowCount(); ++r) {
            if (!(model.Row(r).Data.MarkWord & MessageKindSpam)) continue;
            if (!ranges.empty() && ranges.back().second + 1 == r) ranges.back().second = r;
            else ranges.emplace_back(r, r);
        }
        benchmark::DoNotOptimize(ranges.size());
    }
}
BENCHMARK(BM_SelectAllSpams)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_MarkAllAsRead(benchmark::State& state) {
    TheCorpus();
    TMessageListModel model;
    Fill(model, kOne);
    for (auto _ : state) {
        TInboxFile inbox(1);
        // As the window does: the rows in the order of their records.
        std::vector<int> rows(static_cast<size_t>(model.rowCount()));
        for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
        std::sort(rows.begin(), rows.end(),
                  [&](int a, int b) { return model.Row(a).Data.RecordPos < model.Row(b).Data.RecordPos; });
        for (int r : rows) {
            TMessageItemData& data = model.ItemData(r);
            if (data.ReadFlag) continue;
            if (!inbox.ReadReadFlagAt(data.RecordPos)) bench::Require(inbox.WriteReadFlagAt(1, data.RecordPos), "writing a read flag to the inbox");
            data.ReadFlag = 1;
        }
        bench::Require(inbox.Flush(), "writing the inbox");
        state.PauseTiming();
        for (int r = 0; r < model.rowCount(); ++r) {
            TMessageItemData& data = model.ItemData(r);
            if (r % 3) {
                bench::Require(inbox.WriteReadFlagAt(0, data.RecordPos), "writing a read flag to the inbox");
                data.ReadFlag = 0;
            }
        }
        bench::Require(inbox.Flush(), "writing the inbox");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_MarkAllAsRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DeleteTenThousandRows(benchmark::State& state) {
    TheCorpus();
    for (auto _ : state) {
        state.PauseTiming();
        TMessageListModel model;
        Fill(model, kOne);
        std::vector<int> rows;
        for (int r = 0; r < 10000; ++r) rows.push_back(r * (kMessages / 10000));
        TInboxFile inbox(1);
        state.ResumeTiming();
        // Each row moves to Deleted mails (a status write), then the rows go.
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) bench::Require(inbox.SetStatusAt(MessageStatusDeleted, model.Row(*it).Data.RecordPos), "writing a status to the inbox");
        bench::Require(inbox.Flush(), "writing the inbox");
        model.RemoveRows(rows);
        state.PauseTiming();
        // Put the records back for the next round.
        inbox.FirstFiltered(TStatusSet().set(MessageStatusDeleted), false, 0, false, 0, false);
        std::vector<int64_t> back;
        TMessageRecord buffer;
        while (!inbox.Eof()) {
            inbox.ReadCurrent(buffer, 0);
            back.push_back(buffer.Id);
        }
        for (int64_t p : back) bench::Require(inbox.SetStatusAt(MessageStatusInbox, p), "writing a status to the inbox");
        bench::Require(inbox.Flush(), "writing the inbox");
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DeleteTenThousandRows)->Unit(benchmark::kMillisecond)->Iterations(3);

// 1,000 arrivals put in their sorted place and 1,000 kills found by the index
// and removed, in a shown All Accounts Inbox of 60,000 rows sorted by date.
void BM_ArrivalsAndKills(benchmark::State& state) {
    TheCorpus();
    std::mt19937 random(11);
    for (auto _ : state) {
        state.PauseTiming();
        TMessageListModel model;
        Fill(model, kAll);
        std::vector<TMessageRecord> arrivals;
        for (int n = 0; n < 1000; ++n) {
            arrivals.push_back(bench::MailboxStoredRecord(900000 + n));
            arrivals.back().Id = 2000000000 - n;
        }
        std::vector<std::pair<int32_t, int32_t>> kills;
        for (int n = 0; n < 1000; ++n) {
            const auto& row = model.Row(static_cast<int>(random() % static_cast<unsigned>(model.rowCount()))).Data;
            kills.emplace_back(row.AccountId, row.RecordPos);
        }
        state.ResumeTiming();
        for (auto& record : arrivals) model.InsertSorted(MakeMessageRow(2, record));
        for (auto [account, position] : kills) {
            const int row = model.FindRow(account, position);
            if (row >= 0) model.RemoveRows({row});
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_ArrivalsAndKills)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
