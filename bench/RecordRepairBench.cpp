// The repairs that run on the first open of a file after a crash or a pack:
// a UIDL store left open, checked against its account's inbox, and the
// filters file taking in "Filters.usr" again after a pack. Each iteration
// puts the files back as they were before the repair and opens the store
// (or the filters file) once.
#include <benchmark/benchmark.h>

#include <string>

#include "filtering/FilterVocabulary.h"
#include "filtering/FiltersFile.h"
#include "filtering/InboxFile.h"
#include "platform/FileSystem.h"
#include "records/Global.h"
#include "records/SharedProcs.h"
#include "records/UidlFile.h"
#include "support/BenchFolder.h"

namespace {

std::string ReadAll(const std::string& path) {
    platform::TFileStream s;
    std::string bytes;
    if (!s.Open(path, platform::TOpenMode::ReadOnly)) return bytes;
    bytes.resize(static_cast<size_t>(s.Size()));
    s.ReadBytes(bytes.data(), bytes.size());
    return bytes;
}

void WriteAll(const std::string& path, const std::string& bytes) {
    platform::TFileStream s;
    s.Open(path, platform::TOpenMode::Create);
    s.WriteBytes(bytes.data(), bytes.size());
    s.Close();
}

// An inbox of `messages` messages and a UIDL store with their UIDLs and a
// tenth more that the inbox no longer holds, the store left open by a crash.
void UidlStoreRepair(benchmark::State& state) {
    const int messages = static_cast<int>(state.range(0));
    bench::MakeProgramFolder(true);
    const int32_t account = 1;
    {
        TInboxFile inbox(account);
        TUidlFile uidls(account);
        for (int i = 0; i < messages; ++i) {
            TMessageRecord record;
            record.SetUidl("uidl-" + std::to_string(i) + "-0123456789abcdef");
            record.SetHeaderText("Subject: message " + std::to_string(i) + "\r\nFrom: a@example.org\r\n");
            bench::Require(inbox.Append(record), "appending a message to the inbox");
            uidls.AddUidl(record.uidl);
            if (i % 10 == 0) uidls.AddUidl("gone-" + std::to_string(i));
        }
    }
    const std::string storeName = GetUidlFileName(account);
    std::string crashed = ReadAll(storeName);
    crashed[TDataFileHeader::ClosedFlagOffset] = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WriteAll(storeName, crashed);
        state.ResumeTiming();
        TUidlFile repaired(account);
        benchmark::DoNotOptimize(repaired.IsEmpty());
    }
    state.counters["messages"] = messages;
}
BENCHMARK(UidlStoreRepair)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A pack cleared the "user filters merged" mark: the next first open takes
// in "Filters.usr" with `filters` user filters, skipping those it holds.
void UserFiltersReimport(benchmark::State& state) {
    const int filters = static_cast<int>(state.range(0));
    bench::MakeProgramFolder(true);
    {
        TFiltersFile file;
        TFilterRecord record;
        for (int i = 0; i < filters; ++i) {
            record.Clear();
            record.Definition.FilterType = ftSubject;
            record.Definition.ConditionType1 = ctContains;
            record.Definition.ConditionText1 = "offer number " + std::to_string(i);
            record.Definition.FilterActionType = faKill;
            bench::Require(file.Append(record), "appending a filter to \"Filters.dat\"");
        }
    }
    const std::string user = ReadAll(TFiltersFile::GetFileName());
    platform::DeleteFile(TFiltersFile::GetFileName());
    {
        TFiltersFile empty;
    }
    const std::string packed = ReadAll(TFiltersFile::GetFileName());
    for (auto _ : state) {
        state.PauseTiming();
        WriteAll(TFiltersFile::GetFileName(), packed);
        WriteAll(TFiltersFile::GetUserFileName(), user);
        state.ResumeTiming();
        TFiltersFile merged;
        benchmark::DoNotOptimize(merged.GetUserFiltersMerged());
    }
    state.counters["filters"] = filters;
}
BENCHMARK(UserFiltersReimport)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
