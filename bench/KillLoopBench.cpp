// Checks killed at random moments: rounds of a real check of a fresh mailbox
// (1,000 messages by default, every third one spam that a filter kills, with
// copies of killed messages kept) run in a child process that is ended with
// SIGKILL after a random delay (kills before the check logged on are not
// counted), again and again, until a check runs to its
// end; then what the rounds left is counted. The loop stops once the number
// of kills that hit a running check is reached.
//
//   kill_loop_bench [kills=200] [messages=1000] [seed]
//
// Prints per round and in total: the kills, messages stored more than once,
// server messages never stored, and spam still on the server or still
// marked as a pending kill after the round's completed check (forgotten
// kills). A sound build prints 0 for the last three.
#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "CheckHarness.h"
#include "DovecotPop3.h"
#include "filtering/InboxFile.h"
#include "filtering/MessageRecord.h"

using filtering::IsKillPending;
using filtering::ReadHeaderText;
using filtering::TInboxFile;
using filtering::TMessageRecord;

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

struct TChildEnd {
    bool killed = false;  // ended by our SIGKILL while the check ran
    bool completed = false;
};

// One check of the account in a child; killed after the delay unless it ended first.
TChildEnd RunChild(const std::string& folder, int32_t id, std::chrono::milliseconds delay) {
    // A copy of the child may be named instead, so that a rebuild during a long run does not touch it.
    const char* child = std::getenv("KILL_LOOP_CHILD");
    std::vector<std::string> args = {child ? child : KILL_CHILD, folder, std::to_string(id), "none", "0", "1"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        std::perror("posix_spawn");
        std::exit(2);
    }
    const auto until = Clock::now() + delay;
    int status = 0;
    TChildEnd end;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (Clock::now() >= until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // It may have ended by itself just before the kill.
    end.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (end.killed) return end;
    end.completed = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!end.completed) std::fprintf(stderr, "the check ended with status %d\n", status);
    return end;
}

// How often the user has logged on to the server so far.
size_t LogOns(const testsupport::DovecotPop3& server, const std::string& user) {
    const std::string log = server.Log();
    const std::string mark = "Login: user=<" + user + ">";
    size_t n = 0;
    for (size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) ++n;
    return n;
}

std::string Subject(const std::string& message) {
    const size_t at = message.find("Subject: ");
    return at == std::string::npos ? std::string() : message.substr(at + 9, message.find('\r', at) - at - 9);
}

}  // namespace

int main(int argc, char** argv) {
    const int wantedKills = argc > 1 ? std::atoi(argv[1]) : 200;
    const int messages = argc > 2 ? std::atoi(argv[2]) : 1000;
    const unsigned seed = argc > 3 ? static_cast<unsigned>(std::atoi(argv[3])) : std::random_device{}();
    QCoreApplication app(argc, argv);
    std::mt19937 random(seed);
    std::printf("seed %u, %d messages a round, %d kills\n", seed, messages, wantedKills);

    const int maxRounds = 1000;
    std::vector<testsupport::DovecotPop3::User> users;
    for (int r = 0; r < maxRounds; ++r) users.push_back({"round" + std::to_string(r), "secret"});
    // Users are cheap; each round fills only its own mailbox.
    testsupport::DovecotPop3 server(std::vector<testsupport::DovecotPop3::User>(users.begin(), users.begin() + 64));

    int kills = 0, duplicates = 0, lost = 0, forgotten = 0, rounds = 0;
    // ms: the kill delays are drawn between the latest delay that still came
    // before the log-on and the longest check seen so far.
    double earliest = 100, longest = 2000;
    while (kills < wantedKills && rounds < 64) {
        const std::string user = users[static_cast<size_t>(rounds++)].name;
        std::set<std::string> hams, spams;
        for (int i = 0; i < messages; ++i) {
            const bool spam = i % 3 == 2;
            const std::string subject = (spam ? "SPAM " : "ham ") + std::to_string(i);
            (spam ? spams : hams).insert(subject);
            server.AddMessage(user, "From: sender" + std::to_string(i) + "@example.org\r\nTo: " + user +
                                        "@example.net\r\nSubject: " + subject + "\r\n\r\nText of message " +
                                        std::to_string(i) + ".\r\n" + std::string(static_cast<size_t>(200 + i % 700), 'x') +
                                        "\r\n");
        }
        testsupport::CheckHarness h;
        const int32_t id = h.AddAccount(server.Port(), user, "secret");
        int roundKills = 0, misses = 0;
        for (;;) {
            // Most kills in the first third: what is left of a killed check is done by the next one.
            std::uniform_int_distribution<int> delay(static_cast<int>(earliest),
                                                     static_cast<int>(earliest + (longest - earliest) / 3));
            const int ms = delay(random);
            const auto started = Clock::now();
            const size_t logOnsBefore = LogOns(server, user);
            TChildEnd end = RunChild(h.folder.Path(), id, std::chrono::milliseconds(ms));
            if (end.completed) {
                const double took = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
                if (took > longest) longest = took;
                break;
            }
            if (!end.killed) return 1;
            // Let dovecot end the killed session before the next one begins.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            if (LogOns(server, user) > logOnsBefore) {
                ++roundKills;
            } else {
                // Killed before it logged on: no check ran; wait longer next time.
                ++misses;
                earliest = ms;
                if (earliest * 1.5 > longest) longest = earliest * 1.5;
            }
        }
        kills += roundKills;

        std::map<std::string, int> stored;  // by subject, every folder
        int pending = 0;
        {
            TInboxFile inbox(id);
            inbox.FirstAll();
            while (!inbox.Eof()) {
                TMessageRecord r;
                inbox.ReadCurrent(r, ReadHeaderText);
                ++stored[r.GetSubject()];
                if (IsKillPending(r.kind)) ++pending;
                inbox.Next();
            }
            inbox.EndScan();
        }
        int roundDuplicates = 0, roundLost = 0, spamLeft = 0;
        for (const auto& [subject, count] : stored) roundDuplicates += count > 1 ? count - 1 : 0;
        for (const auto& subject : hams) roundLost += stored.count(subject) == 0 ? 1 : 0;
        for (const auto& subject : spams) roundLost += stored.count(subject) == 0 ? 1 : 0;
        for (const auto& message : server.Messages(user)) spamLeft += spams.count(Subject(message)) != 0 ? 1 : 0;
        duplicates += roundDuplicates;
        lost += roundLost;
        forgotten += spamLeft + pending;
        std::printf("round %d: %d kills (%d before the log-on), %d stored twice, %d never stored, %d spam left on the server, %d kills pending\n",
                    rounds, roundKills, misses, roundDuplicates, roundLost, spamLeft, pending);
        std::fflush(stdout);
    }
    std::printf("total: %d rounds, %d kills during a check, %d messages stored twice, %d never stored, %d kills forgotten\n",
                rounds, kills, duplicates, lost, forgotten);
    return duplicates == 0 && lost == 0 && forgotten == 0 ? 0 : 1;
}
