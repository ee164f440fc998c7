// One check of one account against the local dovecot, and the UIDL look-up
// that every message of a check makes.
//
// The Realistic cases check the generated mailbox (support/MailboxCorpus.h)
// with every filter category on, the plug-in loaded and 0, 1,000 or 10,000
// filters of a realistic mix, whole or header only: the cold check (every
// message new, kills committed at QUIT) and then a warm re-check of the
// messages left; and the 1,000-message case through a relay that delays
// every chunk by 25 ms each way, with and without PIPELINING shown. Each
// case has a fresh mailbox. WarmRecheck re-checks that mailbox with 1,000,
// 10,000 and 50,000 messages stored; WarmRecheckBesidePeer takes turns with
// mpop's warm re-check of the same 10,000 messages. A check of one 255 MiB plain-text message gives
// the memory a message at the size cap costs. Run it with TMPDIR inside the build folder (the
// mailboxes are large): bench/run-check-bench.sh does.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CheckHarness.h"
#include "DovecotPop3.h"
#include "ServerProcess.h"
#include "checking/CheckAccount.h"
#include "checking/CheckAccounts.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/FiltersFile.h"
#include "filtering/InboxFile.h"
#include "platform/FileSystem.h"
#include "records/Global.h"
#include "records/Settings.h"
#include "records/UidlFile.h"
#include "support/BenchCorpus.h"
#include "support/BenchFolder.h"
#include "support/MailboxCorpus.h"

using filtering::TFiltersFile;

using records::AppInfo;
using records::FiltersDllFileName;
using records::TAccountRecord;
using records::TSettings;
using records::TUidlFile;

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

// A fresh dovecot mailbox of the first n messages of the realistic mailbox.
std::unique_ptr<DovecotPop3> RealisticServer(int n) {
    auto server = std::make_unique<DovecotPop3>(std::vector<DovecotPop3::User>{{"alice", "secret"}});
    for (int i = 0; i < n; ++i) server->AddMessage("alice", bench::MailboxMessage(i));
    return server;
}

// Every category on, the plug-in in the program folder, `filters` filters
// sorted as the program keeps them, and the settings a round of the program
// reads from there.
// friend: a further filter, first in the file, that takes that address as a friend's.
void RealisticSetUp(CheckHarness& h, int filters, const std::string& friendAddress = {}) {
    {
        TSettings settings;
        for (int n = 0; n < 9; ++n) settings.SetFilterTypeActive(n, true);
    }
#ifdef MAILKEEP_BUILT_FILTERS_LIBRARY
    bench::Require(platform::CopyFileReplacing(MAILKEEP_BUILT_FILTERS_LIBRARY, AppInfo.Folder + FiltersDllFileName),
                   "installing the plug-in");
#endif
    auto mix = bench::RealisticFilterMix(filters);
    if (!friendAddress.empty()) {
        filtering::TGeneralFilterRecord d;
        d.Clear();
        d.FilterType = filtering::ftFriendAddress;
        d.ConditionType1 = filtering::ctEquals;
        d.ConditionText1 = friendAddress;
        d.FilterActionType = filtering::faAccept;
        mix.insert(mix.begin(), d);
    }
    bench::WriteFiltersFile(mix);
    bench::Require(TFiltersFile().Sort(false) == filtering::TSortResult::Sorted, "sorting \"Filters.dat\"");
    const auto read = checking::TCheckAccounts::ReadSettings();
    h.ChangeSettings([&read](checking::TCheckSettings& s) {
        const std::string base = s.accountFolderBase;
        s = *read;
        s.accountFolderBase = base;
    });
}

// Fails the case on any red line of the check, and shows them.
bool NoRedLines(benchmark::State& state, const CheckHarness& h, int32_t id) {
    bool clean = true;
    for (const auto& line : h.window.Lines(id))
        if (line.colour == checking::TLogColour::clRed) {
            std::fprintf(stderr, "  %s\n", line.text.c_str());
            clean = false;
        }
    if (!clean) state.SkipWithError("the check wrote a red line");
    return clean;
}

// Processor seconds of this process's threads, and of its children that
// have ended and been waited for (a peer run through std::system).
double ProcessSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double ChildrenSeconds() {
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double Seconds(const std::function<void()>& run) {
    const auto start = std::chrono::steady_clock::now();
    run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The delay relay (25 ms each way) in front of the server; null when it did
// not listen in time (a machine under load starts Python slowly).
std::unique_ptr<testsupport::ServerProcess> StartRelay(int serverPort, bool hidePipelining, int& port) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        port = testsupport::FreeLoopbackPort();
        std::vector<std::string> argv{testsupport::FindProgram("python3"),
                                      std::string(MAILKEEP_BENCH_SUPPORT) + "/delay_relay.py", std::to_string(port),
                                      std::to_string(serverPort), "25"};
        if (hidePipelining) argv.push_back("--hide-pipelining");
        auto relay = std::make_unique<testsupport::ServerProcess>(argv);
        if (testsupport::WaitForLoopbackPort(port, 30000)) return relay;
    }
    return nullptr;
}

// With MAILKEEP_BENCH_KEEP set to a folder: the program folder as the cold
// check left it is copied there (one sub-folder per case), so that two
// builds' stored files can be compared byte for byte (run both with the
// clock frozen, e.g. under faketime).
void KeepProgramFolder(int messages, int filters, bool headerOnly) {
    const char* keep = std::getenv("MAILKEEP_BENCH_KEEP");
    if (keep == nullptr || *keep == 0) return;
    const std::filesystem::path target = std::filesystem::path(keep) / (std::to_string(messages) + "-" +
                                         std::to_string(filters) + (headerOnly ? "-header" : "-whole"));
    std::filesystem::remove_all(target);
    std::filesystem::create_directories(target);
    std::filesystem::copy(AppInfo.Folder, target, std::filesystem::copy_options::recursive);
}

// What the set-up wrote (the server's mailbox, the program's settings) goes
// to the disk before the timed check, as a real server's mail and a user's
// settings are there long before: the check's own syncs then write what the
// check wrote, not the set-up's leftovers.
void SettleDisk() { ::sync(); }

void RealisticCheck(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int filters = static_cast<int>(state.range(1));
    const bool headerOnly = state.range(2) != 0;
    auto server = RealisticServer(n);
    for (auto _ : state) {
        CheckHarness h;
        RealisticSetUp(h, filters);
        int32_t id = h.AddAccount(server->Port(), "alice", "secret", [headerOnly](TAccountRecord& a) {
            if (headerOnly) a.General.RetrieveMode = 2;
        });
        checking::TCheckAccountResults cold, warm;
        SettleDisk();
        const double cpuBefore = ProcessSeconds();
        const double coldSeconds = Seconds([&] { cold = h.Run(checking::TCheckAccountParas(id, true, false), {}, 3600000); });
        state.counters["cpu_s"] = ProcessSeconds() - cpuBefore;
        KeepProgramFolder(n, filters, headerOnly);
        const double warmSeconds = Seconds([&] { warm = h.Run(checking::TCheckAccountParas(id, true, false), {}, 600000); });
        state.SetIterationTime(coldSeconds);
        state.counters["cold_s"] = coldSeconds;
        state.counters["warm_s"] = warmSeconds;
        state.counters["killed"] = cold.killed;
        state.counters["stored"] = cold.newMessages;
        state.counters["errors"] = cold.errors;
        state.counters["msgs/s"] = n / coldSeconds;
        if (!NoRedLines(state, h, id)) break;
    }
}

// A check of n messages that all carry attachments: the realistic mailbox's
// multipart ones (one to three files each), about one in ten a spam that the
// filter mix kills, with copies kept. Every attachment is saved, and those of
// the killed copies reach the disk with their records before the QUIT.
void AttachmentCheck(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    auto server = std::make_unique<DovecotPop3>(std::vector<DovecotPop3::User>{{"alice", "secret"}});
    for (int i = 0, added = 0; added < n; ++i) {
        if (i % 24 < 11) continue;  // plain and HTML messages have no attachment
        server->AddMessage("alice", bench::MailboxMessage(i));
        ++added;
    }
    for (auto _ : state) {
        CheckHarness h;
        RealisticSetUp(h, 1000);
        h.ChangeSettings([](checking::TCheckSettings& s) { s.saveACopyOfKilledMessages = true; });
        const int32_t id = h.AddAccount(server->Port(), "alice", "secret");
        checking::TCheckAccountResults cold;
        SettleDisk();
        const double cpuBefore = ProcessSeconds();
        const double seconds = Seconds([&] { cold = h.Run(checking::TCheckAccountParas(id, true, false), {}, 3600000); });
        state.SetIterationTime(seconds);
        state.counters["cpu_s"] = ProcessSeconds() - cpuBefore;
        state.counters["cold_s"] = seconds;
        state.counters["killed"] = cold.killed;
        state.counters["stored"] = cold.newMessages;
        state.counters["attachments"] = static_cast<double>(platform::ListFiles(h.AttachmentFolder(id)).size());
        if (!NoRedLines(state, h, id)) break;
    }
}

void RealisticLatency(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const bool hide = state.range(1) != 0;
    auto server = RealisticServer(n);
    int port = 0;
    auto relay = StartRelay(server->Port(), hide, port);
    if (!relay) {
        state.SkipWithError("the relay did not start");
        return;
    }
    for (auto _ : state) {
        CheckHarness h;
        RealisticSetUp(h, 1000);
        int32_t id = h.AddAccount(port, "alice", "secret");
        checking::TCheckAccountResults r;
        const double seconds = Seconds([&] { r = h.Run(checking::TCheckAccountParas(id, true, false), {}, 3600000); });
        state.SetIterationTime(seconds);
        state.counters["killed"] = r.killed;
        state.counters["stored"] = r.newMessages;
        state.counters["errors"] = r.errors;
        if (!NoRedLines(state, h, id)) break;
    }
}

// mpop fetching alice's mail from the port, keeping its UIDLs in the file,
// to the Maildir (or to /dev/null when empty).
std::string MpopCommand(const std::string& program, int port, const std::string& uidls, const std::string& maildir) {
    return program + " --host=127.0.0.1 --port=" + std::to_string(port) +
           " --user=alice --passwordeval='echo secret' --auth=user --tls=off --pipelining=on"
           " --keep=on --only-new=on --uidls-file=" + uidls +
           (maildir.empty() ? std::string(" --delivery=mbox,/dev/null") : " --delivery=maildir," + maildir) +
           " >/dev/null 2>&1";
}

// The same mailbox fetched by the well-known peers where they are installed:
// mpop with pipelining to a Maildir (an fsync per message), directly and
// through the relay, and to /dev/null (its client work alone); mailfilter
// judging the headers (TOP n 0) with 20 rules that kill the mailbox's spam.
// Skipped when the program is missing.
void Peer(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    // 0 mpop, 1 mpop through the relay, 2 mailfilter, 3 mpop to /dev/null
    const int peer = static_cast<int>(state.range(1));
    const std::string program = testsupport::FindProgram(peer == 2 ? "mailfilter" : "mpop");
    if (program.empty()) {
        state.SkipWithError("not installed");
        return;
    }
    auto server = RealisticServer(n);
    int port = server->Port();
    std::unique_ptr<testsupport::ServerProcess> relay;
    if (peer == 1) {
        relay = StartRelay(server->Port(), false, port);
        if (!relay) {
            state.SkipWithError("the relay did not start");
            return;
        }
    }
    testsupport::TempFolder work;
    std::string command;
    if (peer == 2) {
        const std::string rc = work / "mailfilterrc";
        std::string rules = "SERVER=\"127.0.0.1\"\nUSER=\"alice\"\nPASS=\"secret\"\nPROTOCOL=\"pop3\"\nPORT=" +
                            std::to_string(port) + "\nLOGFILE=\"" + work / "mailfilter.log" + "\"\nREG_CASE=\"no\"\n";
        static const char* const words[] = {"viagra", "casino", "lottery", "winner", "mortgage", "refinance",
                                            "pharmacy", "rolex", "replica", "bitcoin", "investment", "guaranteed",
                                            "unsubscribe", "limited offer", "act now", "free money", "weight loss",
                                            "cheap meds", "no prescription", "claim your prize"};
        for (const char* word : words) rules += std::string("DENY=\"^Subject:.*") + word + "\"\n";
        testsupport::WriteWholeFile(rc, rules);
        ::chmod(rc.c_str(), 0600);
        command = program + " -M " + rc + " >/dev/null 2>&1";
    } else {
        const std::string maildir = work / "Maildir";
        for (const char* sub : {"", "/cur", "/new", "/tmp"}) platform::ForceDirectories(maildir + sub);
        command = MpopCommand(program, port, work / "uidls", peer == 3 ? std::string() : maildir);
    }
    for (auto _ : state) {
        int status = 0;
        const double cpuBefore = ChildrenSeconds();
        const double seconds = Seconds([&] { status = std::system(command.c_str()); });
        state.counters["cpu_s"] = ChildrenSeconds() - cpuBefore;
        if (status != 0) state.SkipWithError("the peer failed");
        state.SetIterationTime(seconds);
        if (peer == 0 || peer == 3) {
            // The same mailbox again: every message known, nothing fetched;
            // the median of 9 runs.
            std::vector<double> warm;
            for (int run = 0; run < 9 && status == 0; ++run)
                warm.push_back(Seconds([&] { status = std::system(command.c_str()); }));
            if (status != 0) state.SkipWithError("the peer failed");
            std::sort(warm.begin(), warm.end());
            state.counters["warm_s"] = warm[warm.size() / 2];
        }
    }
}

// A warm re-check (every message on the server known, nothing new) of an
// account whose inbox holds `stored` messages: up to 10,000 of them the
// server's (the realistic mailbox, checked once cold with 1,000 filters and
// the plug-in), the rest older records of messages the server no longer
// has. Each iteration is one re-check, as the program starts it (the inbox
// closed cleanly by the check before); warm_s is their median.
void WarmRecheck(benchmark::State& state) {
    const int stored = static_cast<int>(state.range(0));
    const int onServer = std::min(stored, 10000);
    auto server = RealisticServer(onServer);
    CheckHarness h;
    RealisticSetUp(h, 1000);
    const int32_t id = h.AddAccount(server->Port(), "alice", "secret");
    const auto cold = h.Run(checking::TCheckAccountParas(id, true, false), {}, 3600000);
    if (!NoRedLines(state, h, id)) return;
    {
        filtering::TInboxFile inbox(id);
        for (int i = onServer; i < stored; ++i) {
            filtering::TMessageRecord record = bench::MailboxStoredRecord(i);
            record.SetUidl("older-" + std::to_string(i));
            bench::Require(inbox.Append(record), "appending an older message to the inbox");
        }
    }
    std::vector<double> times;
    for (auto _ : state) {
        checking::TCheckAccountResults warm;
        const double seconds = Seconds([&] { warm = h.Run(checking::TCheckAccountParas(id, true, false), {}, 600000); });
        state.SetIterationTime(seconds);
        times.push_back(seconds);
        if (warm.newMessages != 0) state.SkipWithError("the re-check found new messages");
        if (!NoRedLines(state, h, id)) break;
    }
    std::sort(times.begin(), times.end());
    if (!times.empty()) state.counters["warm_s"] = times[times.size() / 2];  // the median
    state.counters["stored"] = stored;
    state.counters["on_server"] = onServer;
    state.counters["cold_stored"] = cold.newMessages;
    state.counters["inbox_MB"] = static_cast<double>(platform::FileSize(filtering::TInboxFile::InboxFileName(id))) / 1e6;
}

// The warm re-check of 10,000 known messages beside mpop's (to /dev/null),
// the two taking turns on the one server, so that a machine whose load
// comes and goes meets both alike: 9 pairs, who goes first alternating.
// warm_s and peer_warm_s are the medians, ratio theirs; pair_ratio is the
// median of the pairs' own ratios; cpu_s and peer_cpu_s the clients' own
// processor time (the server's not counted).
void WarmRecheckBesidePeer(benchmark::State& state) {
    const std::string program = testsupport::FindProgram("mpop");
    if (program.empty()) {
        state.SkipWithError("not installed");
        return;
    }
    const int n = static_cast<int>(state.range(0));
    auto server = RealisticServer(n);
    CheckHarness h;
    RealisticSetUp(h, 1000);
    const int32_t id = h.AddAccount(server->Port(), "alice", "secret");
    h.Run(checking::TCheckAccountParas(id, true, false), {}, 3600000);
    if (!NoRedLines(state, h, id)) return;
    testsupport::TempFolder work;
    const std::string command = MpopCommand(program, server->Port(), work / "uidls", std::string());
    if (std::system(command.c_str()) != 0) {
        state.SkipWithError("the peer failed");
        return;
    }
    std::vector<double> ours, theirs, pairs, ourCpu, peerCpu;
    for (auto _ : state) {
        for (int pair = 0; pair < 9; ++pair) {
            double mine = 0, peer = 0;
            int status = 0;
            checking::TCheckAccountResults warm;
            auto runOurs = [&] {
                const double cpu = ProcessSeconds();
                mine = Seconds([&] { warm = h.Run(checking::TCheckAccountParas(id, true, false), {}, 600000); });
                ourCpu.push_back(ProcessSeconds() - cpu);
            };
            auto runPeer = [&] {
                const double cpu = ChildrenSeconds();
                peer = Seconds([&] { status = std::system(command.c_str()); });
                peerCpu.push_back(ChildrenSeconds() - cpu);
            };
            if (pair % 2 == 0) {
                runOurs();
                runPeer();
            } else {
                runPeer();
                runOurs();
            }
            if (status != 0) state.SkipWithError("the peer failed");
            if (warm.newMessages != 0) state.SkipWithError("the re-check found new messages");
            if (status != 0 || warm.newMessages != 0 || !NoRedLines(state, h, id)) return;
            ours.push_back(mine);
            theirs.push_back(peer);
            pairs.push_back(mine / peer);
        }
        state.SetIterationTime(ours.back());
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["warm_s"] = median(ours);
    state.counters["peer_warm_s"] = median(theirs);
    state.counters["ratio"] = median(ours) / median(theirs);
    state.counters["pair_ratio"] = median(pairs);
    state.counters["cpu_s"] = median(ourCpu);  // this process's, the server's not counted
    state.counters["peer_cpu_s"] = median(peerCpu);
}

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM"); 0 when unknown.
double StatusMegabytes(const std::string& field) {
    std::FILE* f = std::fopen("/proc/self/status", "r");
    if (!f) return 0;
    char line[256];
    double kb = 0;
    while (std::fgets(line, sizeof line, f))
        if (std::string(line).rfind(field + ":", 0) == 0) kb = std::atof(line + field.size() + 1);
    std::fclose(f);
    return kb / 1024;
}

// Starts the peak resident size afresh from the present size.
void ResetPeak() {
    if (std::FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// One message just under the size cap from a friend checked whole with
// 1,000 filters and the plug-in, a plain text of the whole size or a short text with one base64
// attachment: the peak resident size of the process during the check and its
// growth over the size before it, in copies of the message.
void MessageAtTheCap(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0)) * 1024 * 1024;
    const bool plain = state.range(1) != 0;
    std::string text = plain ? "From: big@example.org\r\nTo: alice@example.net\r\nSubject: a long text\r\n"
                               "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
                             : "From: big@example.org\r\nTo: alice@example.net\r\nSubject: a big file\r\n"
                               "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n"
                               "--b\r\nContent-Type: text/plain\r\n\r\nThe file is attached.\r\n"
                               "--b\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\n"
                               "Content-Transfer-Encoding: base64\r\n\r\n";
    const std::string line = plain ? "All work and no play makes a long message, line after line after line.\r\n"
                                   : std::string(76, 'Q') + "\r\n";
    const std::string end = plain ? "" : "--b--\r\n";
    text.reserve(size);
    while (text.size() + line.size() + end.size() < size) text += line;
    text += end;
    DovecotPop3 server(std::vector<DovecotPop3::User>{{"alice", "secret"}});
    server.AddMessage("alice", text);
    // Given back, not kept as room for a next text.
    std::string().swap(text);
    for (auto _ : state) {
        CheckHarness h;
        // From a friend: the message is kept, so the plug-in is handed its
        // texts and it is stored, the costliest way through a check.
        RealisticSetUp(h, 1000, "big@example.org");
        int32_t id = h.AddAccount(server.Port(), "alice", "secret");
        ResetPeak();
        const double before = StatusMegabytes("VmRSS");
        checking::TCheckAccountResults results;
        const double seconds = Seconds([&] { results = h.Run(checking::TCheckAccountParas(id, true, false), {}, 600000); });
        state.SetIterationTime(seconds);
        const double peak = StatusMegabytes("VmHWM");
        state.counters["peak_MiB"] = peak;
        state.counters["before_MiB"] = before;
        state.counters["growth_copies"] = (peak - before) / (static_cast<double>(size) / (1024 * 1024));
        if (NoRedLines(state, h, id) && results.newMessages != 1)
            state.SkipWithError("the message was not stored");
    }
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
    bench::Require(file.Flush(), "writing the UIDL store");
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
BENCHMARK(RealisticCheck)
    ->Args({1000, 0, 0})
    ->Args({1000, 1000, 0})
    ->Args({1000, 10000, 0})
    ->Args({10000, 0, 0})
    ->Args({10000, 1000, 0})
    ->Args({10000, 1000, 1})
    ->ArgNames({"messages", "filters", "header"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(AttachmentCheck)->Arg(1000)->ArgName("messages")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(RealisticLatency)
    ->Args({1000, 0})
    ->Args({1000, 1})
    ->ArgNames({"messages", "hidden"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(Peer)
    ->Args({1000, 1})
    ->Args({10000, 0})
    ->Args({10000, 2})
    ->Args({10000, 3})
    ->ArgNames({"messages", "peer"})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(WarmRecheckBesidePeer)->Arg(10000)->ArgName("stored")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(WarmRecheck)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(50000)
    ->ArgName("stored")
    ->Iterations(9)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(MessageAtTheCap)->Args({255, 1})->Args({255, 0})->ArgNames({"MiB", "plain"})->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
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
