// The repairs that run on the first open of a file after a crash or a pack:
// a UIDL store left open, checked against its account's inbox; an inbox
// left open (an unclean end of the program), repaired with its UIDL store;
// and the filters file taking in "Filters.usr" again after a pack. The
// inboxes hold the records a check makes of the realistic mailbox
// (support/MailboxCorpus.h). Each iteration puts the files back as they were
// before the repair and opens the store (or the file) once. Run it with
// TMPDIR on a disk with room for the largest inbox (about 1.6 GB).
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <string>

#include "filtering/FilterVocabulary.h"
#include "filtering/FiltersFile.h"
#include "filtering/InboxFile.h"
#include "platform/FileSystem.h"
#include "records/AccountsFile.h"
#include "records/Global.h"
#include "records/SharedProcs.h"
#include "records/UidlFile.h"
#include "support/BenchFolder.h"
#include "support/MailboxCorpus.h"

using filtering::TFilterRecord;
using filtering::TFiltersFile;
using filtering::TInboxFile;
using filtering::TMessageRecord;
using filtering::ctContains;
using filtering::faKill;
using filtering::ftSubject;

using records::GetAccountInboxFileName;
using records::GetUidlFileName;
using records::TDataFileHeader;
using records::TUidlFile;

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

// An inbox of the first `messages` stored records of the realistic mailbox
// and a UIDL store with their UIDLs and a tenth more that the inbox no
// longer holds, both closed.
void MakeAccountFiles(int32_t account, int messages) {
    TInboxFile inbox(account);
    TUidlFile uidls(account);
    for (int i = 0; i < messages; ++i) {
        TMessageRecord record = bench::MailboxStoredRecord(i);
        bench::Require(inbox.Append(record), "appending a message to the inbox");
        uidls.AddUidl(record.uidl);
        if (i % 10 == 0) uidls.AddUidl("gone-" + std::to_string(i));
    }
}

std::string LeftOpen(const std::string& path) {
    std::string bytes = ReadAll(path);
    bytes[TDataFileHeader::ClosedFlagOffset] = 0;
    return bytes;
}

// The UIDL store left open by a crash, its inbox closed.
void UidlStoreRepair(benchmark::State& state) {
    const int messages = static_cast<int>(state.range(0));
    bench::MakeProgramFolder(true);
    const int32_t account = 1;
    MakeAccountFiles(account, messages);
    const std::string storeName = GetUidlFileName(account);
    const std::string crashed = LeftOpen(storeName);
    for (auto _ : state) {
        state.PauseTiming();
        WriteAll(storeName, crashed);
        state.ResumeTiming();
        TUidlFile repaired(account);
        benchmark::DoNotOptimize(repaired.IsEmpty());
    }
    state.counters["messages"] = messages;
    state.counters["inbox_MB"] = static_cast<double>(platform::FileSize(GetAccountInboxFileName(account))) / 1e6;
}
BENCHMARK(UidlStoreRepair)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Both files left open by a kill during a check: the first open of the
// inbox repairs it and its UIDL store. The inbox's size in MB is the
// argument (records of the realistic mailbox until it is reached).
void InboxUncleanClose(benchmark::State& state) {
    const int64_t bytes = state.range(0) * 1000000;
    bench::MakeProgramFolder(true);
    const int32_t account = 1;
    int messages = 0;
    {
        TInboxFile inbox(account);
        TUidlFile uidls(account);
        while (inbox.Stream.Size() < bytes) {
            TMessageRecord record = bench::MailboxStoredRecord(messages++);
            bench::Require(inbox.Append(record), "appending a message to the inbox");
            uidls.AddUidl(record.uidl);
        }
    }
    const std::string inboxName = GetAccountInboxFileName(account);
    const std::string storeName = GetUidlFileName(account);
    const std::string inboxLeftOpen = LeftOpen(inboxName);
    const std::string storeLeftOpen = LeftOpen(storeName);
    for (auto _ : state) {
        state.PauseTiming();
        WriteAll(inboxName, inboxLeftOpen);
        WriteAll(storeName, storeLeftOpen);
        state.ResumeTiming();
        TInboxFile repaired(account);
        benchmark::DoNotOptimize(repaired.IsEmpty());
    }
    state.counters["messages"] = messages;
    state.counters["inbox_MB"] = static_cast<double>(inboxLeftOpen.size()) / 1e6;
}
BENCHMARK(InboxUncleanClose)->Arg(400)->Arg(1600)->Unit(benchmark::kMillisecond)->Iterations(3);

// A crash after the inbox was extended: 1,000 stored records of the
// realistic mailbox, then a run of zero bytes (a hole, or zero bytes written
// out) of the argument's size in MiB, the file left in use. The first open
// keeps a copy and cuts the tail off; the copy's room on the disk is shown.
void InboxZeroTail(benchmark::State& state) {
    const int64_t tail = state.range(0) * 1024 * 1024;
    const bool written = state.range(1) != 0;
    bench::MakeProgramFolder(true);
    const int32_t account = 1;
    MakeAccountFiles(account, 1000);
    const std::string inboxName = GetAccountInboxFileName(account);
    const std::string storeName = GetUidlFileName(account);
    const std::string inboxLeftOpen = LeftOpen(inboxName);
    const std::string store = ReadAll(storeName);
    const std::string folder = inboxName.substr(0, inboxName.rfind('/'));
    double copyMiB = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (const auto& name : platform::ListFiles(folder))
            if (name.find(".damaged-") != std::string::npos) platform::DeleteFile(folder + "/" + name);
        WriteAll(inboxName, inboxLeftOpen);
        WriteAll(storeName, store);
        {
            platform::TFileStream s;
            s.Open(inboxName, platform::TOpenMode::ReadWrite);
            if (written) {
                const std::string zeros(1024 * 1024, '\0');
                s.Seek(s.Size());
                for (int64_t n = 0; n < tail; n += static_cast<int64_t>(zeros.size())) s.WriteBytes(zeros.data(), zeros.size());
                bench::Require(s.Flush(), "writing the zero tail");
            } else {
                bench::Require(s.Truncate(s.Size() + tail), "extending the inbox");
            }
        }
        state.ResumeTiming();
        TInboxFile repaired(account);
        benchmark::DoNotOptimize(repaired.IsEmpty());
        state.PauseTiming();
        for (const auto& name : platform::ListFiles(folder)) {
            struct stat st {};
            if (name.find(".damaged-") != std::string::npos && stat((folder + "/" + name).c_str(), &st) == 0)
                copyMiB = static_cast<double>(st.st_blocks) * 512 / (1024 * 1024);
        }
        state.ResumeTiming();
    }
    state.counters["inbox_MB"] = static_cast<double>(inboxLeftOpen.size()) / 1e6;
    state.counters["tail_MiB"] = static_cast<double>(state.range(0));
    state.counters["copy_on_disk_MiB"] = copyMiB;
}
BENCHMARK(InboxZeroTail)
    ->Args({256, 0})
    ->Args({256, 1})
    ->Args({2048, 0})
    ->ArgNames({"tail_MiB", "written"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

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
