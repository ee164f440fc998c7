// One check of one account against the local dovecot, and the UIDL look-up
// that every message of a check makes.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <memory>
#include <string>

#include "CheckHarness.h"
#include "DovecotPop3.h"
#include "ServerProcess.h"
#include "checking/CheckAccount.h"
#include "records/UidlFile.h"

using testsupport::CheckHarness;
using testsupport::DovecotPop3;

namespace {

std::string Message(int i) {
    std::string n = std::to_string(i);
    return "From: sender" + n + "@example.org\r\nTo: alice@example.net\r\nSubject: message " + n +
           "\r\nDate: Mon, 14 Dec 2026 06:00:00 +0000\r\nReceived: from relay.example.org by mx.example.net; Mon, 14 Dec "
           "2026 06:00:00 +0000\r\n\r\nHello,\r\nthis is message " + n +
           " of the benchmark mailbox.\r\nIt has a few lines of text.\r\n";
}

// A dovecot mailbox of n messages, kept for all benchmarks of that size.
DovecotPop3& Server(int n) {
    static std::map<int, std::unique_ptr<DovecotPop3>> servers;
    auto& s = servers[n];
    if (!s) {
        s = std::make_unique<DovecotPop3>(std::vector<DovecotPop3::User>{{"alice", "secret"}});
        for (int i = 0; i < n; ++i) s->AddMessage("alice", Message(i));
    }
    return *s;
}

void Cold(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    DovecotPop3& server = Server(n);
    for (auto _ : state) {
        state.PauseTiming();
        auto h = std::make_unique<CheckHarness>();
        int32_t id = h->AddAccount(server.Port(), "alice", "secret");
        state.ResumeTiming();
        auto r = h->Check(id);
        if (r.newMessages < n) state.SkipWithError("not every message was stored");
        state.PauseTiming();
        h.reset();
        state.ResumeTiming();
    }
    state.counters["messages"] = n;
}

void Warm(benchmark::State& state, int newPerCheck) {
    int n = static_cast<int>(state.range(0));
    DovecotPop3& server = Server(n);
    CheckHarness h;
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    h.Check(id);
    static int added = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (int i = 0; i < newPerCheck; ++i) server.AddMessage("alice", Message(1000000 + added++));
        state.ResumeTiming();
        auto r = h.Check(id);
        if (r.newMessages != newPerCheck) state.SkipWithError("unexpected number of new messages");
    }
}

// A cold check of n messages through a relay that delays every chunk by
// 25 ms each way (a 50 ms round trip), with the server's PIPELINING
// capability shown or hidden.
void Latency(benchmark::State& state) {
    int n = static_cast<int>(state.range(0));
    bool hide = state.range(1) != 0;
    DovecotPop3& server = Server(n);
    int port = testsupport::FreeLoopbackPort();
    std::vector<std::string> argv{testsupport::FindProgram("python3"), std::string(MAILKEEP_BENCH_SUPPORT) + "/delay_relay.py",
                                  std::to_string(port), std::to_string(server.Port()), "25"};
    if (hide) argv.push_back("--hide-pipelining");
    testsupport::ServerProcess relay(argv);
    if (!testsupport::WaitForLoopbackPort(port, 10000)) {
        state.SkipWithError("the relay did not start");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto h = std::make_unique<CheckHarness>();
        int32_t id = h->AddAccount(port, "alice", "secret");
        state.ResumeTiming();
        auto r = h->Run(checking::TCheckAccountParas(id, true, false), {}, 600000);
        if (r.newMessages < n) state.SkipWithError("not every message was stored");
        state.PauseTiming();
        h.reset();
        state.ResumeTiming();
    }
    state.counters["messages"] = n;
}

void WarmNothingNew(benchmark::State& state) { Warm(state, 0); }
void WarmTenNew(benchmark::State& state) { Warm(state, 10); }

// The look-up of one UIDL: a scan of the store, as the store itself finds it,
// against the index a check builds once.
void UidlLookup(benchmark::State& state, bool indexed) {
    int n = static_cast<int>(state.range(0));
    CheckHarness h;
    TUidlFile file(1);
    for (int i = 0; i < n; ++i) file.AddUidl("uidl-" + std::to_string(i));
    file.Flush();
    checking::TUidlIndex index;
    index.Build(file);
    int i = 0;
    for (auto _ : state) {
        // Spread over the whole store, as the UIDLs of a mailbox are.
        std::string uidl = "uidl-" + std::to_string((static_cast<int64_t>(i++) * 7919) % n);
        benchmark::DoNotOptimize(indexed ? index.Find(uidl) : file.FindUidl(uidl));
    }
}
void UidlScan(benchmark::State& state) { UidlLookup(state, false); }
void UidlIndexed(benchmark::State& state) { UidlLookup(state, true); }

}  // namespace

BENCHMARK(Cold)->Arg(1000)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(Latency)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->ArgNames({"messages", "hidden"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(WarmNothingNew)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(WarmTenNew)->Arg(1000)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(UidlScan)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(UidlIndexed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
