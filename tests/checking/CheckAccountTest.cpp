// One check of one account, end to end, on a real worker thread against
// real servers on loopback: dovecot (POP3 with APOP), the SMTP sink, and a
// scripted POP3 peer where a server must fail a step (a refused DELE or QUIT).
#include "checking/CheckAccount.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <filesystem>
#include <iostream>
#include <unistd.h>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <set>
#include <thread>

#include "CheckHarness.h"
#include "DnsServer.h"
#include "DovecotPop3.h"
#include "RelayPorts.h"
#include "SampleMessages.h"
#include "ScriptedPeer.h"
#include "SmtpSink.h"
#include "SocksProxy.h"
#include "SmallFileSystem.h"
#include "StallingPop3.h"
#include "checking/CheckSteps.h"
#include "checking/IdPOP3.h"
#include "filtering/FiltersFile.h"
#include "filtering/InboxFile.h"
#include "netlib/DnsDiscovery.h"
#include "records/DataFile.h"
#include "records/Settings.h"
#include "records/UidlFile.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "platform/HeldFolder.h"
#include "platform/Hooks.h"
#include "platform/Process.h"
#include "platform/StringTable.h"
#include "platform/TestSeam.h"
#include "records/ComplaintsFile.h"
#include "records/Global.h"
#include "records/SharedProcs.h"

using filtering::IsKillPending;
using filtering::MessageKindComplaintSent;
using filtering::MessageKindErrorSent;
using filtering::MessageKindKillBits;
using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;
using filtering::MessageStatusInbox;
using filtering::MessageStatusKilled;
using filtering::PendingKillAction;
using filtering::PendingKillBits;
using filtering::PendingKillByUser;
using filtering::PendingKillRecipients;
using filtering::TFilterRecord;
using filtering::TFiltersFile;
using filtering::THtmlFormatMail;
using filtering::TInboxFile;
using filtering::TMessageRecord;
using filtering::ctContains;
using filtering::faKill;
using filtering::ftSubject;

using records::TAccountEvent;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TComplaintsFile;
using records::TSettings;
using records::TUidlFile;
using records::evNewMail;
using records::evPossibleSpam;

using checking::TCheckAccount;
using checking::TCheckAccountParas;
using checking::TCheckAccountResults;
using checking::TLogColour;
using testsupport::CheckHarness;
using testsupport::DovecotPop3;

namespace {

std::string Plain(const std::string& subject, const std::string& body, const std::string& from = "ann@example.org") {
    return "From: " + from + "\r\nTo: alice@example.net\r\nSubject: " + subject +
           "\r\nDate: Mon, 14 Dec 2026 06:00:00 +0000\r\n\r\n" + body;
}

std::string WithAttachment(const std::string& subject, int copies = 1) {
    return testsupport::MessageWithAttachment("From: Bad Guy <bad@spam.test>\r\n"
                                              "Reply-To: r1@spam.test, \"Two\" <r2@spam.test>, not an address\r\n"
                                              "To: alice@example.net\r\n"
                                              "Subject: " + subject + "\r\n",
                                              "report.pdf", "application/pdf", "JVBERi0xLjQKc2FtcGxl", copies);
}

// The server's UIDLs, in message order.
std::vector<std::string> ServerUidls(int port) {
    checking::TIdPOP3 pop3;
    pop3.Host = "127.0.0.1";
    pop3.Port = port;
    pop3.Username = "alice";
    pop3.Password = "secret";
    pop3.ConnectAndLogin(5000);
    std::vector<std::string> lines, uidls;
    pop3.GetUidlList(lines);
    pop3.Disconnect();
    for (const auto& l : lines) uidls.push_back(l.substr(l.find(' ') + 1));
    return uidls;
}

std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Verdicts by subject for the length of a test.
class VerdictBySubject {
public:
    struct Rule {
        std::string subjectPart;
        uint8_t verdict;
        int32_t filterId;
        uint16_t recipients;
    };
    explicit VerdictBySubject(std::vector<Rule> rules, std::function<void()> onJudge = {})
        : seam_([&rules, &onJudge](platform::TTestSeam& with) {
              with.Verdict = [rules = std::move(rules), onJudge = std::move(onJudge)](
                                 const platform::TJudgedMessage& message, int32_t& id, std::string& reason,
                                 uint16_t& recipients) -> uint8_t {
                  if (onJudge) onJudge();
                  for (const auto& r : rules) {
                      if (message.Subject.find(r.subjectPart) == std::string::npos) continue;
                      id = r.filterId;
                      reason = "rule " + r.subjectPart;
                      recipients = r.recipients;
                      return r.verdict;
                  }
                  reason.clear();
                  return 255;
              };
          }) {}

private:
    platform::TTestSeamScope seam_;
};

const TMessageRecord* BySubject(const std::vector<TMessageRecord>& inbox, const std::string& subject) {
    for (const auto& r : inbox)
        if (r.GetSubject() == subject) return &r;
    return nullptr;
}

std::string Line(int id, std::initializer_list<platform::TFormatArg> args = {}) {
    return args.size() == 0 ? platform::LoadStr(id) : platform::FmtLoadStr(id, args);
}

TComplaintsFile Template(const std::string& description, const std::string& text) {
    TComplaintsFile t;
    t.Description = description;
    t.Subject = description + " about spam";
    t.MessageText = text;
    return t;
}

// A scripted POP3 server for the paths a sound server never takes: a refused
// DELE or QUIT, a listing or STAT that lies, a connection dropped or a peer
// gone silent at a given command.
struct ScriptedPop3 {
    std::vector<std::string> messages;
    std::vector<std::string> uidls;       // "uid<n>" where not given
    std::optional<std::string> listing;   // the UIDL listing's lines, when not the true one
    int statCount = -1;                   // what STAT claims, when not the true count
    bool refuseFirstDele = false;
    bool refuseEveryDele = false;
    bool refuseQuit = false;
    int refuseQuitInSession = 0;
    bool stallGreeting = false;
    std::string greeting = "+OK ready <1.2@test>";
    bool commitDeletes = false;           // a committed QUIT removes the deleted messages for good
    std::string stallOn;  // a command (or its start) never answered: the peer waits until the client goes
    std::string dropOn;   // a command answered by closing the connection
    int dropOnlyInSession = 0;  // the session dropOn applies to (0: every one)
    bool pipelining = false;              // CAPA offers PIPELINING (without it CAPA is unknown)
    bool pipeliningOnlyLoggedOn = false;  // and only once the user is logged on (before, CAPA is unknown)
    std::string refuseRetr;               // a RETR answered "-ERR"
    std::string refusePass;               // the text of a "-ERR" to PASS, when not empty
    std::optional<std::string> sizeListing;  // the LIST listing's lines, when not the true one
    std::atomic<bool> stalled{false};
    std::atomic<int> sessions{0};
    std::atomic<int> ended{0};
    std::atomic<int> deletesCommitted{0};
    std::atomic<bool> sawRetrievalsAhead{false};  // a RETR came in before the previous one was answered
    std::atomic<int> sizeListings{0};              // LIST without a number

    std::string Uidl(size_t i) const { return i < uidls.size() ? uidls[i] : "uid" + std::to_string(i + 1); }

    void Stall(testsupport::PeerSocket& s) {
        stalled = true;
        while (!s.Eof()) s.ReadLine(200);
    }

    void Serve(testsupport::PeerSocket& s) {
        int session = ++sessions;
        struct TEnd {
            std::atomic<int>& ended;
            ~TEnd() { ++ended; }
        } end{ended};
        if (stallGreeting) return Stall(s);
        s.Send(greeting + "\r\n");
        int pendingDeletes = 0;
        bool loggedOn = false;
        std::vector<int> marked;
        std::string held;  // a line read ahead
        for (;;) {
            std::string line = held.empty() ? s.ReadLine(10000) : held;
            held.clear();
            if (s.Eof() && line.empty()) return;
            if (!dropOn.empty() && line == dropOn && (dropOnlyInSession == 0 || dropOnlyInSession == session)) {
                // Closed in order: commands already sent after this one do
                // not turn the close into a reset that loses earlier answers.
                ::shutdown(s.Fd(), SHUT_WR);
                while (!s.Eof()) s.ReadLine(200);
                return;
            }
            if (!stallOn.empty() && line.rfind(stallOn, 0) == 0) return Stall(s);
            std::string cmd = line.substr(0, line.find(' '));
            bool hasNumber = line.find(' ') != std::string::npos;
            int n = hasNumber ? std::atoi(line.c_str() + line.find(' ') + 1) : 0;
            if (cmd == "PASS" && !refusePass.empty()) {
                s.Send("-ERR " + refusePass + "\r\n");
            } else if (cmd == "USER" || cmd == "PASS" || cmd == "APOP") {
                loggedOn = loggedOn || cmd != "USER";
                s.Send("+OK\r\n");
            } else if (cmd == "STAT") {
                int count = statCount >= 0 ? statCount : static_cast<int>(messages.size());
                s.Send("+OK " + std::to_string(count) + " 100\r\n");
            } else if (cmd == "UIDL" && hasNumber) {
                if (n >= 1 && n <= static_cast<int>(messages.size()))
                    s.Send("+OK " + std::to_string(n) + " " + Uidl(n - 1) + "\r\n");
                else
                    s.Send("-ERR no such message\r\n");
            } else if (cmd == "UIDL") {
                std::string out = "+OK\r\n";
                if (listing) {
                    out += *listing;
                } else {
                    for (size_t i = 0; i < messages.size(); ++i) out += std::to_string(i + 1) + " " + Uidl(i) + "\r\n";
                }
                s.Send(out + ".\r\n");
            } else if (cmd == "CAPA" && pipelining && (loggedOn || !pipeliningOnlyLoggedOn)) {
                s.Send("+OK\r\nUIDL\r\nTOP\r\nPIPELINING\r\n.\r\n");
            } else if (cmd == "LIST" && !hasNumber) {
                ++sizeListings;
                std::string out = "+OK\r\n";
                if (sizeListing) {
                    out += *sizeListing;
                } else {
                    for (size_t i = 0; i < messages.size(); ++i)
                        out += std::to_string(i + 1) + " " + std::to_string(messages[i].size()) + "\r\n";
                }
                s.Send(out + ".\r\n");
            } else if (cmd == "RETR" && pipelining && !sawRetrievalsAhead) {
                // Looks for the next command already on its way before answering this one.
                held = s.ReadLine(300);
                if (held.rfind("RETR", 0) == 0) sawRetrievalsAhead = true;
                s.Send(line == refuseRetr ? "-ERR cannot read it\r\n"
                                          : "+OK\r\n" + messages.at(n - 1) + "\r\n.\r\n");
            } else if (cmd == "RETR" && line == refuseRetr) {
                s.Send("-ERR cannot read it\r\n");
            } else if (cmd == "LIST") {
                s.Send("+OK " + std::to_string(n) + " " + std::to_string(messages.at(n - 1).size()) + "\r\n");
            } else if (cmd == "RETR") {
                s.Send("+OK\r\n" + messages.at(n - 1) + "\r\n.\r\n");
            } else if (cmd == "DELE") {
                if (refuseEveryDele || (refuseFirstDele && session == 1)) {
                    s.Send("-ERR locked\r\n");
                } else {
                    ++pendingDeletes;
                    marked.push_back(n);
                    s.Send("+OK\r\n");
                }
            } else if (cmd == "QUIT") {
                if (refuseQuit || refuseQuitInSession == session) {
                    s.Send("-ERR cannot commit\r\n");
                } else {
                    deletesCommitted += pendingDeletes;
                    if (commitDeletes) {
                        while (uidls.size() < messages.size()) uidls.push_back(Uidl(uidls.size()));
                        std::sort(marked.rbegin(), marked.rend());
                        for (int m : marked) {
                            messages.erase(messages.begin() + (m - 1));
                            uidls.erase(uidls.begin() + (m - 1));
                        }
                    }
                    s.Send("+OK bye\r\n");
                }
                return;
            } else {
                s.Send("-ERR unknown\r\n");
            }
        }
    }
};

class CheckAccountTest : public ::testing::Test {
protected:
    DovecotPop3 server{std::vector<DovecotPop3::User>{{"alice", "secret"}}};
    CheckHarness h;
};

}  // namespace

TEST_F(CheckAccountTest, FirstCheckStoresEveryMessageAndARecheckRetrievesNothing) {
    server.AddMessage("alice", Plain("one", "first\r\n"));
    server.AddMessage("alice", WithAttachment("two"));
    server.AddMessage("alice", Plain("three", "third\r\n"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret",
                              [](TAccountRecord& a) { a.IncomingUseSecurePasswordAuth = true; });

    TCheckAccountResults r = h.Check(id);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.messagesOnServer, 3);
    EXPECT_EQ(r.newMessages, 3);
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 3u);
    // Walked from the highest number down.
    EXPECT_EQ(inbox[0].GetSubject(), "three");
    EXPECT_EQ(inbox[2].GetSubject(), "one");
    EXPECT_EQ(inbox[0].GetChosenPartText(), "third");
    const TMessageRecord& two = inbox[1];
    ASSERT_EQ(two.attachments.size(), 1u);
    EXPECT_EQ(testsupport::ReadWholeFile(two.attachments[0].path), "%PDF-1.4\nsample");
    EXPECT_EQ(Sorted(h.Uidls(id)), Sorted(ServerUidls(server.Port())));
    EXPECT_TRUE(server.WaitForLog("method=APOP", 120000)) << server.Log();
    EXPECT_EQ(h.window.counters[id].total[0], 3);
    EXPECT_EQ(h.window.counters[id].unread[0], 3);
    EXPECT_TRUE(h.window.HasLine(id, Line(1064) + Line(1066, {3}), TLogColour::clBlue)) << h.window.Dump(id);
    std::string name = "Account alice " + std::to_string(server.Port());
    EXPECT_TRUE(h.window.HasLine(-1, Line(1063, {name}) + Line(1066, {3}), TLogColour::clBlue)) << h.window.Dump(-1);

    r = h.Check(id);
    EXPECT_TRUE(r.IsSuccessful());
    EXPECT_EQ(r.newMessages, 0);
    EXPECT_EQ(h.Inbox(id).size(), 3u);
    EXPECT_TRUE(h.window.HasLine(id, Line(1064) + Line(1067), TLogColour::clBlue)) << h.window.Dump(id);
    // No message was retrieved the second time.
    for (const auto& l : h.window.Lines(id)) EXPECT_EQ(l.text.find("Retrieving"), std::string::npos) << l.text;
}

// A line handed to the window that fails there reaches the account's log
// as a red line, not only the standard error output.
TEST_F(CheckAccountTest, ALineTheWindowFailsToTakeIsARedLineOfTheCheck) {
    server.AddMessage("alice", Plain("one", "first\r\n"));
    const int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    h.window.failLineWith = Line(1060);  // "Logging on", handed over while the check runs
    const TCheckAccountResults r = h.Check(id);
    EXPECT_EQ(r.newMessages, 1);
    EXPECT_TRUE(h.window.HasLine(id, "The log cannot take the line", TLogColour::clRed)) << h.window.Dump(id);
}

TEST_F(CheckAccountTest, AFullDiskCountsOnlyTheStoredMessagesAndTheNextCheckFetchesTheRest) {
    const int total = 8;
    for (int i = 0; i < total; ++i) server.AddMessage("alice", Plain("m" + std::to_string(i), std::string(3000, 'x') + "\r\n"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    TCheckAccountResults r;
    {
        // Room for a few messages in the inbox, then the disk is full.
        testsupport::FileSizeLimit full(16000);
        r = h.Check(id);
    }
    const int stored = static_cast<int>(h.Inbox(id).size());
    ASSERT_GT(stored, 0);
    ASSERT_LT(stored, total);
    // The summary counts what was stored; the failure that stopped the
    // stores is one red line with the system's reason, not one per message.
    EXPECT_EQ(r.newMessages, stored) << h.window.Dump(id);
    EXPECT_GE(r.errors, 1);
    int failures = 0;
    for (const auto& l : h.window.Lines(id)) failures += l.text.rfind("Cannot write to file", 0) == 0 ? 1 : 0;
    EXPECT_EQ(failures, 1) << h.window.Dump(id);
    EXPECT_TRUE(h.window.HasLine(id, Line(1502, {TInboxFile::InboxFileName(id), std::strerror(EFBIG)}), TLogColour::clRed))
        << h.window.Dump(id);
    bool summarised = false;
    for (const auto& l : h.window.Lines(id)) summarised = summarised || l.text.find(Line(1066, {stored})) != std::string::npos;
    EXPECT_TRUE(summarised) << h.window.Dump(id);
    EXPECT_EQ(h.Uidls(id).size(), static_cast<size_t>(stored));

    r = h.Check(id);
    EXPECT_EQ(r.newMessages, total - stored) << h.window.Dump(id);
    EXPECT_EQ(h.Inbox(id).size(), static_cast<size_t>(total));
    EXPECT_EQ(Sorted(h.Uidls(id)), Sorted(ServerUidls(server.Port())));
}

TEST_F(CheckAccountTest, AnEmptyMailboxEmptiesTheUidlStore) {
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    {
        TUidlFile store(id);
        store.AddUidl("seen long ago");
    }
    TCheckAccountResults r = h.Check(id);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.messagesOnServer, 0);
    EXPECT_TRUE(h.Uidls(id).empty());
    EXPECT_TRUE(h.window.HasLine(id, Line(1077, {0}), TLogColour::clBlue)) << h.window.Dump(id);
}

namespace {

int Niceness() {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

// The check stand-in's owner that notes the priority of each worker's
// thread (a worker asks for its attachment folder on its own thread).
class PriorityNotingOwner : public testsupport::CheckOwner {
public:
    std::string GetAccountDirectory(int32_t accountId) const override {
        if (!platform::IsMainThread()) {
            std::lock_guard lock(mutex_);
            niceness_[accountId] = Niceness();
            threads_[accountId] = gettid();
        }
        return CheckOwner::GetAccountDirectory(accountId);
    }
    // The niceness the account's worker started with.
    std::optional<int> NicenessOf(int32_t accountId) const {
        std::lock_guard lock(mutex_);
        auto it = niceness_.find(accountId);
        return it == niceness_.end() ? std::nullopt : std::optional<int>(it->second);
    }
    // The niceness of the account's worker now (it must still run).
    int NicenessNowOf(int32_t accountId) const {
        std::lock_guard lock(mutex_);
        errno = 0;
        return getpriority(PRIO_PROCESS, static_cast<id_t>(threads_.at(accountId)));
    }

private:
    mutable std::mutex mutex_;
    mutable std::map<int32_t, int> niceness_;
    mutable std::map<int32_t, pid_t> threads_;
};

}  // namespace

// One check alone keeps normal priority; once a second runs beside it, both
// give way to the window alike: how many checks run, not the order of a
// round, decides who slows down. A check alone again keeps normal priority.
TEST_F(CheckAccountTest, ChecksBesideOthersGiveWayToTheWindowAlike) {
    const int normal = Niceness();
    if (normal >= 19) GTEST_SKIP() << "the tests run at the lowest priority already";
    testsupport::StallingPop3 stall;
    server.AddMessage("alice", Plain("one", "first\r\n"));
    const int32_t lone = h.AddAccount(stall.Port(), "bob", "secret");
    const int32_t beside = h.AddAccount(server.Port(), "alice", "secret");
    PriorityNotingOwner owner;
    owner.snapshot = h.owner.snapshot;
    owner.folderBase = h.owner.folderBase;
    auto start = [&](int32_t id) {
        TAccountsFile accounts;
        TCheckAccount::Start(owner, accounts, TCheckAccountParas(id, true, false));
    };
    auto waitFor = [](const std::function<bool()>& done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 120000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    };
    start(lone);
    ASSERT_TRUE(waitFor([&] { return stall.Accepted() == 1; }));
    EXPECT_EQ(owner.NicenessOf(lone), normal) << "a check alone keeps normal priority";
    start(beside);
    EXPECT_TRUE(waitFor([&] { return owner.finished == 1; })) << "the check beside the stalled one ended";
    ASSERT_TRUE(owner.NicenessOf(beside).has_value());
    EXPECT_GT(*owner.NicenessOf(beside), normal);
    EXPECT_EQ(owner.NicenessNowOf(lone), *owner.NicenessOf(beside)) << "the first check was lowered alike";
    stall.Release();
    ASSERT_TRUE(waitFor([&] { return owner.finished == 2; }));
    EXPECT_EQ(Niceness(), normal) << "the main thread keeps its priority";
    EXPECT_EQ(h.Inbox(beside).size(), 1u);
    start(beside);
    ASSERT_TRUE(waitFor([&] { return owner.finished == 3; }));
    EXPECT_EQ(owner.NicenessOf(beside), normal) << "a check alone again keeps normal priority";
}

TEST_F(CheckAccountTest, SizeLimitedModeUsesTopForALargeMessage) {
    std::string big;
    for (int i = 0; i < 200; ++i) big += "line " + std::to_string(i) + " of a long message body\r\n";
    server.AddMessage("alice", Plain("small", "a\r\nb\r\nc\r\n"));
    server.AddMessage("alice", Plain("big", big));
    int32_t bySize = h.AddAccount(server.Port(), "alice", "secret", [](TAccountRecord& a) {
        a.General.RetrieveMode = 0;
        a.General.RetrieveAllMaxKB = 1;
        a.General.TopLines = 2;
    });
    h.Check(bySize);
    auto inbox = h.Inbox(bySize);
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(BySubject(inbox, "small")->GetChosenPartText(), "a\r\nb\r\nc");
    EXPECT_EQ(BySubject(inbox, "big")->GetChosenPartText(), "line 0 of a long message body\r\nline 1 of a long message body");
    EXPECT_GT(BySubject(inbox, "big")->size, 1024u);
}

TEST_F(CheckAccountTest, HeaderOnlyModeTakesNoBodyLines) {
    server.AddMessage("alice", Plain("small", "a\r\nb\r\nc\r\n"));
    server.AddMessage("alice", Plain("other", "d\r\n"));
    int32_t headers = h.AddAccount(server.Port(), "alice", "secret", [](TAccountRecord& a) {
        a.AccountName = "headers only";
        a.General.RetrieveMode = 2;
    });
    TCheckAccountResults r = h.Check(headers);
    EXPECT_EQ(r.newMessages, 2);
    for (const auto& rec : h.Inbox(headers)) {
        EXPECT_EQ(rec.GetChosenPartText(), "") << rec.GetSubject();
        EXPECT_EQ(rec.GetFrom(), "ann@example.org");
    }
}

TEST_F(CheckAccountTest, FilterKillRemovesTheMessageFromTheServer) {
    VerdictBySubject verdicts({{"SPAM", 3, 500, 0}, {"maybe", 1, 600, 0}});
    server.AddMessage("alice", Plain("hello", "ham\r\n"));
    server.AddMessage("alice", WithAttachment("SPAM offer"));
    server.AddMessage("alice", Plain("maybe spam", "hm\r\n"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");

    TCheckAccountResults r = h.Check(id);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.killed, 1);
    EXPECT_EQ(r.filterKilled, 1);
    EXPECT_EQ(r.newMessages, 2);
    EXPECT_EQ(r.possibleSpams, 1);
    EXPECT_EQ(r.filterHits, (std::map<int32_t, uint32_t>{{500, 1}, {600, 1}}));
    ASSERT_TRUE(server.WaitForLog("del=1/3", 120000)) << server.Log();
    EXPECT_EQ(server.Messages("alice").size(), 2u);
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(BySubject(inbox, "SPAM offer"), nullptr);
    EXPECT_EQ(BySubject(inbox, "maybe spam")->kind, MessageKindPossibleSpam);
    EXPECT_EQ(BySubject(inbox, "maybe spam")->reason, "rule maybe");
    EXPECT_EQ(h.Uidls(id).size(), 2u);
    // The killed message was not stored: its saved attachment is gone too.
    EXPECT_TRUE(platform::ListFiles(h.AttachmentFolder(id)).empty());
    EXPECT_TRUE(h.window.HasLine(id, Line(1064) + Line(1066, {2}) + "Killed 1 mail. ", TLogColour::clBlue))
        << h.window.Dump(id);
}

TEST_F(CheckAccountTest, TheFiltersFileAndTheCountryListJudgeTheMessages) {
    int32_t killId;
    {
        TFiltersFile filters;
        TFilterRecord record;
        record.Clear();
        record.Definition.Clear();
        record.Definition.FilterType = ftSubject;
        record.Definition.ConditionType1 = ctContains;
        record.Definition.ConditionText1 = "money";
        record.Definition.FilterActionType = faKill;
        ASSERT_TRUE(filters.Append(record));
        killId = record.Id;
    }
    h.ChangeSettings([](checking::TCheckSettings& s) {
        s.categoryActive.fill(true);
        s.countryCodes = "de,fr,";
        s.countryAction = 2;
    });
    server.AddMessage("alice", Plain("free money", "x\r\n"));
    server.AddMessage("alice", "Received: from mail.example.de (mail.example.de [192.0.2.1]) by mx.example.net; Mon, 14 "
                               "Dec 2026 06:00:00 +0000\r\n" + Plain("hallo", "y\r\n"));
    server.AddMessage("alice", Plain("hello", "z\r\n"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    TCheckAccountResults r = h.Check(id);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.filterKilled, 1);
    EXPECT_EQ(r.spams, 1);
    EXPECT_EQ(r.newMessages, 2);
    EXPECT_EQ(r.filterHits, (std::map<int32_t, uint32_t>{{killId, 1}}));
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(BySubject(inbox, "free money"), nullptr);
    ASSERT_NE(BySubject(inbox, "hallo"), nullptr);
    EXPECT_EQ(BySubject(inbox, "hallo")->kind, MessageKindSpam);
    EXPECT_EQ(BySubject(inbox, "hallo")->reason, Line(1292, {"de"}));
    EXPECT_EQ(BySubject(inbox, "hello")->kind, 0);
}

TEST_F(CheckAccountTest, TheFirstPlainTextPartIsShownUnlessItIsHtmlMail) {
    const std::string message =
        "From: ann@example.org\r\nSubject: parts\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/alternative; boundary=\"b\"\r\n\r\n"
        "--b\r\nContent-Type: text/plain\r\n\r\nplain words <!-- mark -->\r\n"
        "--b\r\nContent-Type: text/html\r\n\r\n<p>html words</p>\r\n--b--\r\n";
    server.AddMessage("alice", message);
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    h.Check(id);
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 1u);
    ASSERT_EQ(inbox[0].textParts.size(), 2u);
    EXPECT_EQ(inbox[0].GetChosenPartText(), "plain words <!-- mark -->");

    // With a marker that the plain part holds, the HTML part is shown.
    h.ChangeSettings([](checking::TCheckSettings& s) {
        s.htmlMarkers = std::make_shared<THtmlFormatMail>(std::vector<std::string>{"<!-- MARK -->"});
    });
    TCheckAccountParas again(id, true, false);
    again.AddRetrieveMessage(checking::TRetrieveMessagePara(inbox[0].uidl, inbox[0].Id, 3, 0));
    h.Run(again);
    inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].GetChosenPartText(), "<p>html words</p>");
}

TEST_F(CheckAccountTest, FilterKillKeepsACopyWhenAsked) {
    VerdictBySubject verdicts({{"SPAM", 3, 500, 0}});
    h.ChangeSettings([](checking::TCheckSettings& s) { s.saveACopyOfKilledMessages = true; });
    server.AddMessage("alice", WithAttachment("SPAM offer"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    TCheckAccountResults r = h.Check(id);
    EXPECT_EQ(r.killed, 1);
    EXPECT_TRUE(server.WaitForLog("del=1/1", 120000)) << server.Log();
    EXPECT_TRUE(server.Messages("alice").empty());
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].GetStatus(), MessageStatusKilled);
    EXPECT_EQ(inbox[0].kind, MessageKindSpam);
    EXPECT_TRUE(platform::FileExists(inbox[0].attachments.at(0).path));
    EXPECT_EQ(h.Uidls(id).size(), 1u);
    EXPECT_EQ(h.window.counters[id].total[2], 1);
}

TEST_F(CheckAccountTest, AWorkerKeepsTheSettingsItStartedWith) {
    VerdictBySubject verdicts({{"SPAM", 3, 500, 0}});
    h.ChangeSettings([](checking::TCheckSettings& s) { s.saveACopyOfKilledMessages = true; });
    server.AddMessage("alice", Plain("SPAM", "x\r\n"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    h.Run(TCheckAccountParas(id, true, false), [&](TCheckAccount&) {
        // A later round's settings do not reach a running check.
        h.ChangeSettings([](checking::TCheckSettings& s) { s.saveACopyOfKilledMessages = false; });
    });
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].GetStatus(), MessageStatusKilled);
}

TEST_F(CheckAccountTest, AMessageIgnoredByAFilterIsStoredWithoutTheMarkOfThePreviousOne) {
    VerdictBySubject verdicts({{"ignored", 6, 700, 0}, {"spam", 2, 500, 0}});
    server.AddMessage("alice", Plain("ignored", "x\r\n"));
    server.AddMessage("alice", Plain("spam", "y\r\n"));  // judged first
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    TCheckAccountResults r = h.Check(id);
    EXPECT_EQ(r.newMessages, 1);
    EXPECT_EQ(r.spams, 1);
    auto inbox = h.Inbox(id);
    const TMessageRecord* ignored = BySubject(inbox, "ignored");
    ASSERT_NE(ignored, nullptr);
    EXPECT_EQ(ignored->GetStatus(), MessageStatusInbox);
    EXPECT_EQ(ignored->kind, 0);
}

TEST_F(CheckAccountTest, UserKillByUidlAndAKillWhoseMessageIsGone) {
    server.AddMessage("alice", Plain("one", "1\r\n"));
    server.AddMessage("alice", Plain("two", "2\r\n"));
    server.AddMessage("alice", Plain("three", "3\r\n"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    h.Check(id);
    auto inbox = h.Inbox(id);
    ASSERT_TRUE(BySubject(inbox, "one") && BySubject(inbox, "three"));
    const TMessageRecord one = *BySubject(inbox, "one");
    const TMessageRecord three = *BySubject(inbox, "three");

    TCheckAccountParas kill(id, true, false);
    kill.AddKillMessage(checking::TKillMessagePara(one.uidl, one.Id, 3, 0));
    kill.AddKillMessage(checking::TKillMessagePara("no-longer-there", three.Id, 3, 0));
    TCheckAccountResults r = h.Run(kill);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.killed, 1);
    EXPECT_TRUE(server.WaitForLog("del=1/3", 120000)) << server.Log();
    EXPECT_EQ(server.Messages("alice").size(), 2u);
    inbox = h.Inbox(id);
    EXPECT_EQ(BySubject(inbox, "one")->GetStatus(), MessageStatusKilled);
    EXPECT_EQ(BySubject(inbox, "three")->GetStatus(), MessageStatusKilled);  // marked without a DELE
    EXPECT_EQ(BySubject(inbox, "two")->GetStatus(), MessageStatusInbox);
    std::vector<std::string> uidls = h.Uidls(id);
    EXPECT_EQ(std::count(uidls.begin(), uidls.end(), one.uidl), 0);
    EXPECT_EQ(h.window.counters[id].total[0], 1);
    EXPECT_EQ(h.window.counters[id].total[2], 2);
    // One entry was not met on the server: the kill lines.
    EXPECT_TRUE(h.window.HasLine(id, Line(1090) + "Killed 1 mail. ", TLogColour::clBlue)) << h.window.Dump(id);
}

TEST_F(CheckAccountTest, ClearingTheServersInbox) {
    server.AddMessage("alice", Plain("one", "1\r\n"));
    server.AddMessage("alice", Plain("two", "2\r\n"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    h.Check(id);
    server.AddMessage("alice", Plain("three", "3\r\n"));  // never stored

    TCheckAccountResults r = h.Run(TCheckAccountParas(id, true, true));
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.killed, 3);
    EXPECT_EQ(r.newMessages, 0);
    EXPECT_TRUE(server.WaitForLog("del=3/3", 120000)) << server.Log();
    EXPECT_TRUE(server.Messages("alice").empty());
    EXPECT_TRUE(h.Uidls(id).empty());
    for (const auto& rec : h.Inbox(id)) EXPECT_EQ(rec.GetStatus(), MessageStatusKilled);
    EXPECT_TRUE(h.window.HasLine(id, Line(1083) + Line(1068, {3}), TLogColour::clBlue)) << h.window.Dump(id);
}

TEST_F(CheckAccountTest, RetrieveAgainStoresTheNewCopyBeforeTheOldOneGoes) {
    server.AddMessage("alice", Plain("again", "body\r\n"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret", [](TAccountRecord& a) { a.General.RetrieveMode = 2; });
    h.Check(id);
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].GetChosenPartText(), "");

    TCheckAccountParas again(id, true, false);
    again.AddRetrieveMessage(checking::TRetrieveMessagePara(inbox[0].uidl, inbox[0].Id, 3, 0));
    h.window.callbacks.clear();
    TCheckAccountResults r = h.Run(again);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.newMessages, 0);
    EXPECT_EQ(h.window.callbacks, (std::vector<std::string>{"add", "remove"}));
    inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].GetChosenPartText(), "body");
    EXPECT_EQ(h.Uidls(id).size(), 1u);
}

TEST_F(CheckAccountTest, AutomaticComplaintReachesTheSpamsAddressesWithTheTemplatesText) {
    testsupport::SmtpSink sink;
    ASSERT_TRUE(sink.Ok()) << sink.Error();
    VerdictBySubject verdicts({{"SPAM", 4, 500, 1 | 2 | 4}});
    h.ChangeSettings([](checking::TCheckSettings& s) {
        s.saveACopyOfKilledMessages = true;
        s.userComplaintTemplate = Template("User", "Dear sender, %EMAIL% does not want this.");
        s.adminComplaintTemplate = Template("Admin", "Abuse from your network, seen on %POP3%.");
    });
    server.AddMessage("alice", WithAttachment("SPAM offer"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret", [&](TAccountRecord& a) {
        a.OutgoingHost = sink.Host();
        a.OutgoingPort = sink.Port();
    });
    TCheckAccountResults r = h.Check(id);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.complaintsSent, 3);
    auto mails = sink.Messages();
    ASSERT_EQ(mails.size(), 3u);
    EXPECT_NE(mails[0].envelope.find("RCPT TO:<bad@spam.test>"), std::string::npos) << mails[0].envelope;
    EXPECT_NE(mails[0].data.find("Dear sender, alice@example.net does not want this."), std::string::npos);
    EXPECT_NE(mails[1].envelope.find("RCPT TO:<r1@spam.test>"), std::string::npos) << mails[1].envelope;
    EXPECT_NE(mails[1].envelope.find("RCPT TO:<r2@spam.test>"), std::string::npos) << mails[1].envelope;
    EXPECT_NE(mails[2].envelope.find("RCPT TO:<abuse@spam.test>"), std::string::npos) << mails[2].envelope;
    EXPECT_NE(mails[2].data.find("Abuse from your network, seen on 127.0.0.1."), std::string::npos);
    EXPECT_NE(mails[2].data.find("Subject: Admin about spam"), std::string::npos) << mails[2].data;
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].kind, MessageKindSpam | MessageKindComplaintSent);
    EXPECT_TRUE(h.window.HasLine(id, Line(1282, {"Bad Guy <bad@spam.test>"}), TLogColour::clBlue)) << h.window.Dump(id);
}

TEST_F(CheckAccountTest, NoComplaintMarkWhenNoMailWentOut) {
    testsupport::SmtpSinkOptions o;
    o.refuseRecipients = true;
    testsupport::SmtpSink sink(o);
    ASSERT_TRUE(sink.Ok()) << sink.Error();
    VerdictBySubject verdicts({{"SPAM", 5, 500, 1}});
    h.ChangeSettings([](checking::TCheckSettings& s) {
        s.saveACopyOfKilledMessages = true;
        s.errorTemplate = Template("Error", "No such user.");
    });
    server.AddMessage("alice", WithAttachment("SPAM offer"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret", [&](TAccountRecord& a) {
        a.OutgoingHost = sink.Host();
        a.OutgoingPort = sink.Port();
    });
    TCheckAccountResults r = h.Check(id);
    EXPECT_EQ(r.errorsSent, 0);
    EXPECT_EQ(r.errors, 1);
    EXPECT_TRUE(h.window.HasLine(id, Line(1283, {"Bad Guy <bad@spam.test>"}), TLogColour::clRed)) << h.window.Dump(id);
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].kind, MessageKindSpam);
}

TEST_F(CheckAccountTest, QueuedComplaintsAndAForwardWithItsAttachmentNeedNoPop3) {
    testsupport::SmtpSink sink;
    ASSERT_TRUE(sink.Ok()) << sink.Error();
    server.AddMessage("alice", WithAttachment("offer"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret", [&](TAccountRecord& a) {
        a.OutgoingHost = sink.Host();
        a.OutgoingPort = sink.Port();
    });
    h.Check(id);
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 1u);

    TComplaintsFile t = Template("Queued", "About the message of %REALNAME%.");
    t.FileName = h.folder / "queued.txt";
    ASSERT_TRUE(t.SaveToFile());
    TCheckAccountParas complain(id, false, false);
    checking::TSendComplaintMessagePara missing;
    missing.inboxPosition = inbox[0].Id;
    missing.recipient = "first@example.org";
    missing.templatePath = h.folder / "missing.txt";
    complain.AddSendComplaintMessage(missing);
    checking::TSendComplaintMessagePara valid = missing;
    valid.recipient = "second@example.org";
    valid.templatePath = t.FileName;
    valid.isError = 1;
    complain.AddSendComplaintMessage(valid);
    h.window.ClearAccountLog(id);
    TCheckAccountResults r = h.Run(complain);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.errorsSent, 1);
    auto mails = sink.Messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].envelope.find("RCPT TO:<second@example.org>"), std::string::npos);
    EXPECT_NE(mails[0].data.find("About the message of Test User."), std::string::npos) << mails[0].data;
    EXPECT_EQ(h.Inbox(id)[0].kind & MessageKindErrorSent, MessageKindErrorSent);
    EXPECT_TRUE(h.window.HasLine(id, Line(1271) + "Sent 1 error message. ", TLogColour::clBlue)) << h.window.Dump(id);
    for (const auto& l : h.window.Lines(id)) EXPECT_EQ(l.text.find("Connecting '"), std::string::npos) << l.text;

    TCheckAccountParas forward(id, false, false);
    checking::TForwardMessagePara f;
    f.inboxPosition = inbox[0].Id;
    f.to = "carol@example.org";
    f.withAttachments = 1;
    forward.AddForwardMessage(f);
    checking::TForwardMessagePara report = f;
    report.to = "reports@example.org";
    report.asReport = 1;
    report.withAttachments = 0;
    forward.AddForwardMessage(report);
    r = h.Run(forward);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.forwarded, 2);
    mails = sink.Messages();
    ASSERT_EQ(mails.size(), 3u);
    const std::string& fwd = mails[1].data;
    EXPECT_NE(mails[1].envelope.find("RCPT TO:<carol@example.org>"), std::string::npos);
    EXPECT_NE(fwd.find("report.pdf"), std::string::npos) << fwd;
    EXPECT_NE(fwd.find("JVBERi0xLjQKc2FtcGxl"), std::string::npos) << fwd;
    EXPECT_NE(fwd.find("Buy now."), std::string::npos) << fwd;
    EXPECT_NE(fwd.find("Reply-To: Bad Guy <bad@spam.test>"), std::string::npos) << fwd;
    EXPECT_NE(mails[2].data.find("Subject: Report Spam: offer"), std::string::npos) << mails[2].data;
    EXPECT_TRUE(h.window.HasLine(id, Line(1296) + Line(1295, {2}), TLogColour::clBlue)) << h.window.Dump(id);
}

TEST_F(CheckAccountTest, AStopRequestEndsTheCheckCleanly) {
    for (int i = 0; i < 5; ++i) server.AddMessage("alice", Plain("m" + std::to_string(i), "x\r\n"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    std::atomic<TCheckAccount*> worker{nullptr};
    std::atomic<bool> fired{false};
    VerdictBySubject verdicts({}, [&] {
        if (fired.exchange(true)) return;
        for (int i = 0; i < 12000 && worker.load() == nullptr; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (auto* w = worker.load()) w->Terminate();
    });
    TCheckAccountResults r = h.Run(TCheckAccountParas(id, true, false), [&](TCheckAccount& w) { worker = &w; });
    EXPECT_TRUE(r.IsCanceled());
    EXPECT_EQ(r.newMessages, 1);
    EXPECT_EQ(h.Inbox(id).size(), 1u);
    EXPECT_TRUE(h.window.HasLine(id, Line(1073) + "Checked 1 new message. ", TLogColour::clRed)) << h.window.Dump(id);
    EXPECT_TRUE(server.WaitForLog("Logged out", 120000)) << server.Log();
    // The store was not emptied and the next check takes the rest.
    r = h.Check(id);
    EXPECT_EQ(r.newMessages, 4);
}

// A stop while later messages are read and parsed ahead, and kept copies of
// killed messages wait to be stored: every copy stored before the stop has
// its DELE committed by the QUIT, nothing is stored twice, and the next
// check takes the rest.
TEST_F(CheckAccountTest, AStopWhileMessagesAndCopiesAreAheadLosesNothing) {
    const std::vector<std::string> subjects = {"m1", "SPAM2", "m3", "m4", "SPAM5", "m6", "m7", "SPAM8", "m9"};
    for (const auto& subject : subjects) server.AddMessage("alice", Plain(subject, std::string(5000, 'x') + "\r\n"));
    h.ChangeSettings([](checking::TCheckSettings& s) { s.saveACopyOfKilledMessages = true; });
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    std::atomic<TCheckAccount*> worker{nullptr};
    std::atomic<int> judged{0};
    // Walked from the last: stopped while judging m4, after SPAM8 and SPAM5.
    VerdictBySubject verdicts({{"SPAM", 3, 500, 0}}, [&] {
        if (++judged != 6) return;
        for (int i = 0; i < 12000 && worker.load() == nullptr; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (auto* w = worker.load()) w->Terminate();
    });
    TCheckAccountResults r = h.Run(TCheckAccountParas(id, true, false), [&](TCheckAccount& w) { worker = &w; });
    EXPECT_TRUE(r.IsCanceled());
    EXPECT_EQ(r.killed, 2) << h.window.Dump(id);
    EXPECT_TRUE(server.WaitForLog("Logged out", 120000)) << server.Log();
    std::vector<std::string> onServer;
    for (const auto& m : server.Messages("alice")) {
        const size_t start = m.find("Subject: ") + 9;
        onServer.push_back(m.substr(start, m.find_first_of("\r\n", start) - start));
    }
    EXPECT_EQ(Sorted(onServer), Sorted({"m1", "SPAM2", "m3", "m4", "m6", "m7", "m9"}));
    r = h.Check(id);
    EXPECT_EQ(r.killed, 1) << h.window.Dump(id);
    std::vector<std::string> stored;
    for (const auto& record : h.Inbox(id)) {
        const bool spam = record.GetSubject().rfind("SPAM", 0) == 0;
        EXPECT_EQ(record.GetStatus(), spam ? MessageStatusKilled : MessageStatusInbox) << record.GetSubject();
        stored.push_back(record.GetSubject());
    }
    EXPECT_EQ(Sorted(stored), Sorted(subjects));
    // Each message stored once with its UIDL, those still on the server among them.
    const std::vector<std::string> uidls = Sorted(h.Uidls(id));
    EXPECT_EQ(uidls.size(), subjects.size());
    const std::vector<std::string> left = Sorted(ServerUidls(server.Port()));
    EXPECT_TRUE(std::includes(uidls.begin(), uidls.end(), left.begin(), left.end()));
}

TEST_F(CheckAccountTest, AnAutomaticErrorMessageThroughTheRelayReachesTheSpamDomainsExchanger) {
    testsupport::RelayPorts ports;
    auto exchanger = ports.Exchanger();
    ASSERT_TRUE(exchanger->Ok()) << exchanger->Error();
    testsupport::DnsServer dns({testsupport::DnsServer::Mx("spam.test", "mx.spam.test", 10),
                                testsupport::DnsServer::A("mx.spam.test", exchanger->Host())},
                               ports.Dns());
    ASSERT_TRUE(dns.Ok()) << dns.Error();
    testsupport::TempFolder resolv;
    testsupport::WriteWholeFile(resolv / "resolv.conf", "nameserver " + dns.Host() + "\n");
    netlib::SetDnsDiscoveryFiles(resolv / "resolv.conf", resolv / "stub.conf");
    VerdictBySubject verdicts({{"SPAM", 5, 500, 8}});
    h.ChangeSettings([](checking::TCheckSettings& s) {
        s.useSMTPRelayWhenComplains = true;
        s.errorTemplate = Template("Error", "Mailbox unavailable.");
    });
    server.AddMessage("alice", WithAttachment("SPAM offer"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    TCheckAccountResults r = h.Check(id);
    netlib::SetDnsDiscoveryFiles("", "");
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.errorsSent, 1);
    auto mails = exchanger->Messages();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_NE(mails[0].envelope.find("RCPT TO:<postmaster@spam.test>"), std::string::npos) << mails[0].envelope;
    EXPECT_NE(mails[0].data.find("Mailbox unavailable."), std::string::npos);
    EXPECT_TRUE(h.window.HasLine(id, Line(1408), TLogColour::clBlue)) << h.window.Dump(id);
    // An automatic error message is announced with the complaint text.
    EXPECT_TRUE(h.window.HasLine(id, Line(1282, {"postmaster@spam.test"}), TLogColour::clBlue)) << h.window.Dump(id);
}

TEST_F(CheckAccountTest, TheEndOfACheckCollectsSoundsAndProgramsAndOpensTheNewMailWindow) {
    {
        TSettings settings;
        settings.SetEnableSounds(true);
        settings.SetPopupMessageBoxWhenNewMailComes(true);
    }
    VerdictBySubject verdicts({{"maybe", 1, 600, 0}});
    server.AddMessage("alice", Plain("hello", "x\r\n"));
    server.AddMessage("alice", Plain("maybe spam", "y\r\n"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret", [](TAccountRecord& a) {
        a.AccountName = "Home";
        for (auto& e : a.General.Events) e = TAccountEvent{};
        a.General.Events[evNewMail].SoundEnabled = true;
        a.General.Events[evNewMail].SoundFile = "/sounds/new.wav";
        a.General.Events[evNewMail].RunMailProgram = true;
        a.General.Events[evPossibleSpam].SoundEnabled = true;
        a.General.Events[evPossibleSpam].SoundFile = "/sounds/possible.wav";
        a.General.Events[evPossibleSpam].RunMailProgram = true;
        a.General.MailProgramPath = "/usr/bin/mailer";
    });
    h.window.hiddenInTray = true;
    TCheckAccountResults r = h.Check(id);
    // New mail and possible spam both occurred: only the possible-spam sound.
    EXPECT_EQ(r.soundFiles, std::vector<std::string>{"/sounds/possible.wav"});
    EXPECT_EQ(r.programFiles.size(), 1u);
    EXPECT_EQ(h.window.promptLines, std::vector<std::string>{Line(1121, {"Home", 2})});

    // The user closed the window during the round: no line comes back.
    h.window.promptOpen = false;
    h.window.promptAllowed = false;
    server.AddMessage("alice", Plain("later", "z\r\n"));
    h.Check(id);
    EXPECT_EQ(h.window.promptLines.size(), 1u);
}

TEST_F(CheckAccountTest, ThroughTheMailProxyAComplaintInTheWalkLeavesThePop3ConnectionUsable) {
    testsupport::SocksProxy proxy;
    ASSERT_TRUE(proxy.Ok()) << proxy.Error();
    testsupport::SmtpSink sink;
    ASSERT_TRUE(sink.Ok()) << sink.Error();
    VerdictBySubject verdicts({{"SPAM", 4, 500, 4}});
    h.ChangeSettings([&](checking::TCheckSettings& s) {
        s.mailProxyType = 3;
        s.mailProxyServer = "127.0.0.1";
        s.mailProxyPort = proxy.Port();
        s.adminComplaintTemplate = Template("Admin", "Abuse.");
    });
    server.AddMessage("alice", Plain("after", "b\r\n"));
    server.AddMessage("alice", Plain("SPAM", "a\r\n", "bad@spam.test"));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret", [&](TAccountRecord& a) {
        a.OutgoingHost = sink.Host();
        a.OutgoingPort = sink.Port();
    });
    TCheckAccountResults r = h.Check(id);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.complaintsSent, 1);
    EXPECT_EQ(r.newMessages, 1);
    EXPECT_EQ(sink.Messages().size(), 1u);
}

TEST(CheckAccountScripted, AFailedDeleIsRetriedOnAFreshConnection) {
    CheckHarness h;
    ScriptedPop3 pop3;
    pop3.messages = {Plain("ham", "fine"), Plain("SPAM", "buy")};
    pop3.refuseFirstDele = true;
    testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 2);
    VerdictBySubject verdicts({{"SPAM", 3, 500, 0}});
    int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
    TCheckAccountResults r = h.Check(id);
    EXPECT_EQ(pop3.sessions.load(), 2);
    EXPECT_EQ(pop3.deletesCommitted.load(), 1);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.killed, 1);
    EXPECT_EQ(r.filterKilled, 1);
    EXPECT_EQ(r.spams, 0);
    EXPECT_EQ(r.newMessages, 1);
    EXPECT_TRUE(h.window.HasLine(id, Line(1081, {2}), TLogColour::clRed)) << h.window.Dump(id);
    EXPECT_TRUE(h.window.HasLine(id, Line(1392, {2}), TLogColour::clBlue)) << h.window.Dump(id);
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 2u);
    EXPECT_EQ(BySubject(inbox, "SPAM")->GetStatus(), MessageStatusKilled);
    EXPECT_EQ(h.Uidls(id), std::vector<std::string>{"uid1"});
}

TEST(CheckAccountScripted, AFilterKillWhoseQuitFailedIsJudgedAgainByTheNextCheck) {
    CheckHarness h;
    ScriptedPop3 pop3;
    pop3.messages = {Plain("ham", "fine"), Plain("SPAM", "buy")};
    pop3.refuseQuit = true;
    testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 3);
    VerdictBySubject verdicts({{"SPAM", 3, 500, 0}});
    int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
    TCheckAccountResults r = h.Check(id);
    // The retry on a fresh connection was refused its QUIT too.
    EXPECT_EQ(pop3.sessions.load(), 2);
    EXPECT_EQ(r.killed, 0);
    EXPECT_EQ(r.filterKilled, 0);
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.spams, 1);
    EXPECT_EQ(r.newMessages, 2);
    EXPECT_TRUE(h.window.HasLine(id, Line(1081, {2}), TLogColour::clRed)) << h.window.Dump(id);
    EXPECT_FALSE(h.window.HasLine(id, Line(1392, {2}), TLogColour::clBlue)) << h.window.Dump(id);
    // No copy was asked for: neither a record nor the UIDL, so the next check judges it again.
    EXPECT_EQ(h.Inbox(id).size(), 1u);
    EXPECT_EQ(h.Uidls(id), std::vector<std::string>{"uid1"});
    pop3.refuseQuit = false;
    r = h.Check(id);
    EXPECT_EQ(r.filterKilled, 1);
    EXPECT_EQ(pop3.deletesCommitted.load(), 1);
}

TEST(CheckAccountScripted, AKeptCopyOfAFilterKillIsMarkedKilledOnlyOnceQuitCommitsIt) {
    struct Case {
        int refuseQuitInSession;  // 0: none
        bool refuseAll;
        uint8_t status;           // of the copy after the check
        std::vector<std::string> uidls;
        int killed, errors, spams;
    };
    const Case cases[] = {
        {0, false, MessageStatusKilled, {"uid1"}, 1, 0, 0},
        // Refused in the walk: kept for the retry, which commits it.
        {1, false, MessageStatusKilled, {}, 1, 0, 0},
        // Refused in the retry too: the copy stays in the inbox as spam, still on the server.
        {0, true, MessageStatusInbox, {"uid1"}, 0, 1, 1},
    };
    for (const Case& c : cases) {
        CheckHarness h;
        ScriptedPop3 pop3;
        pop3.messages = {Plain("SPAM", "buy")};
        pop3.refuseQuitInSession = c.refuseQuitInSession;
        pop3.refuseQuit = c.refuseAll;
        testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 2);
        VerdictBySubject verdicts({{"SPAM", 3, 500, 0}});
        h.ChangeSettings([](checking::TCheckSettings& s) { s.saveACopyOfKilledMessages = true; });
        int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
        TCheckAccountResults r = h.Check(id);
        SCOPED_TRACE(c.refuseQuitInSession);
        SCOPED_TRACE(c.refuseAll);
        EXPECT_EQ(r.killed, c.killed) << h.window.Dump(id);
        EXPECT_EQ(r.filterKilled, c.killed);
        EXPECT_EQ(r.errors, c.errors);
        EXPECT_EQ(r.spams, c.spams);
        auto inbox = h.Inbox(id);
        ASSERT_EQ(inbox.size(), 1u);
        EXPECT_EQ(inbox[0].GetStatus(), c.status);
        EXPECT_EQ(inbox[0].kind & ~MessageKindKillBits, MessageKindSpam);
        // A kill not carried out stays pending for the next check.
        EXPECT_EQ(IsKillPending(inbox[0].kind), c.status == MessageStatusInbox);
        EXPECT_EQ(h.Uidls(id), c.uidls);
        EXPECT_EQ(h.window.HasLine(id, Line(1081, {1}), TLogColour::clRed), c.refuseQuitInSession != 0 || c.refuseAll);
        EXPECT_EQ(h.window.HasLine(id, Line(1392, {1}), TLogColour::clBlue), c.refuseQuitInSession == 1);
    }
}

// A first check stores the messages; the second is asked to kill the last one.
struct UserKillFixture {
    CheckHarness h;
    ScriptedPop3 pop3;
    testsupport::ScriptedPeer peer{[this](testsupport::PeerSocket& s) { pop3.Serve(s); }, 4};
    int32_t id = 0;

    // Stores every message but the second and gives the kill request for the last.
    TCheckAccountParas Prepare(const std::vector<std::string>& subjects) {
        for (size_t i = 0; i < subjects.size(); ++i) {
            pop3.messages.push_back(Plain(subjects[i], "text"));
            pop3.uidls.push_back("u-" + subjects[i]);
        }
        id = h.AddAccount(peer.Port(), "alice", "secret");
        std::vector<std::string> messages = pop3.messages, uidls = pop3.uidls;
        if (messages.size() > 2) {
            pop3.messages.erase(pop3.messages.begin() + 1);
            pop3.uidls.erase(pop3.uidls.begin() + 1);
        }
        h.Check(id);
        pop3.messages = messages;
        pop3.uidls = uidls;
        auto inbox = h.Inbox(id);
        const TMessageRecord* last = BySubject(inbox, subjects.back());
        TCheckAccountParas kill(id, true, false);
        kill.AddKillMessage(checking::TKillMessagePara(last->uidl, last->Id, 3, 0));
        h.window.ClearAccountLog(id);
        return kill;
    }
    // The killed message is as it was: in the inbox, its UIDL stored.
    void ExpectNotKilled(const std::string& subject) {
        auto inbox = h.Inbox(id);
        ASSERT_NE(BySubject(inbox, subject), nullptr);
        EXPECT_EQ(BySubject(inbox, subject)->GetStatus(), MessageStatusInbox);
        auto uidls = h.Uidls(id);
        EXPECT_EQ(std::count(uidls.begin(), uidls.end(), "u-" + subject), 1);
    }
};

TEST(CheckAccountScripted, AUserKillIsRecordedOnlyOnceQuitCommitsIt) {
    UserKillFixture f;
    f.pop3.refuseQuitInSession = 2;
    TCheckAccountParas kill = f.Prepare({"only"});
    TCheckAccountResults r = f.h.Run(kill);
    EXPECT_EQ(r.killed, 0);
    EXPECT_EQ(r.errors, 1);
    f.ExpectNotKilled("only");
    EXPECT_TRUE(f.h.window.HasLine(f.id, Line(1081, {1}), TLogColour::clRed)) << f.h.window.Dump(f.id);
    EXPECT_TRUE(f.h.window.HasLine(f.id, Line(1092), TLogColour::clRed)) << f.h.window.Dump(f.id);
    // Still on the server and still known: a check stores nothing twice, and the kill can be asked again.
    f.h.Check(f.id);
    EXPECT_EQ(f.h.Inbox(f.id).size(), 1u);
    r = f.h.Run(kill);
    EXPECT_EQ(r.killed, 1);
    EXPECT_EQ(f.h.Inbox(f.id)[0].GetStatus(), MessageStatusKilled);
    EXPECT_TRUE(f.h.Uidls(f.id).empty());
}

TEST(CheckAccountScripted, AConnectionDroppedLaterInTheSessionUndoesItsKillsAndEndsTheWalk) {
    UserKillFixture f;
    TCheckAccountParas kill = f.Prepare({"one", "two", "three"});
    f.pop3.dropOn = "RETR 2";
    TCheckAccountResults r = f.h.Run(kill);
    EXPECT_EQ(r.killed, 0);
    EXPECT_EQ(r.newMessages, 0);
    EXPECT_EQ(r.errors, 3) << f.h.window.Dump(f.id);
    f.ExpectNotKilled("three");
    EXPECT_TRUE(f.h.window.HasLine(f.id, Line(1079, {2}), TLogColour::clRed)) << f.h.window.Dump(f.id);
    EXPECT_TRUE(f.h.window.HasLine(f.id, Line(1461, {1}), TLogColour::clRed)) << f.h.window.Dump(f.id);
    EXPECT_TRUE(f.h.window.HasLine(f.id, Line(1081, {3}), TLogColour::clRed)) << f.h.window.Dump(f.id);
}

TEST(CheckAccountScripted, AForceStopLeavesTheSessionsKillsUndone) {
    UserKillFixture f;
    TCheckAccountParas kill = f.Prepare({"one", "two", "three"});
    f.pop3.stallOn = "RETR 2";
    TCheckAccountResults r = f.h.Run(kill, [&](TCheckAccount& worker) {
        while (!f.pop3.stalled) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        worker.Terminate();
        worker.ShutdownConnections();
    });
    EXPECT_TRUE(r.IsCanceled());
    EXPECT_EQ(r.killed, 0);
    f.ExpectNotKilled("three");
    EXPECT_TRUE(f.h.window.HasLine(f.id, Line(1081, {3}), TLogColour::clRed)) << f.h.window.Dump(f.id);
    EXPECT_FALSE(f.h.window.HasLine(f.id, Line(1461, {1}), TLogColour::clRed)) << f.h.window.Dump(f.id);
}

TEST(CheckAccountScripted, ALostConnectionEndsTheWalkWithOneLine) {
    CheckHarness h;
    ScriptedPop3 pop3;
    pop3.messages = {Plain("one", "1")};
    pop3.statCount = 1000000;  // the listing then does not match and each message is asked for
    pop3.dropOn = "UIDL 1000000";
    testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 1);
    int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
    TCheckAccountResults r = h.Run(TCheckAccountParas(id, true, false), {}, 120000);
    EXPECT_EQ(r.errors, 2);
    EXPECT_TRUE(h.window.HasLine(id, Line(1130, {1000000}), TLogColour::clRed)) << h.window.Dump(id);
    EXPECT_TRUE(h.window.HasLine(id, Line(1461, {999999}), TLogColour::clRed)) << h.window.Dump(id);
    EXPECT_LT(h.window.Lines(id).size(), 20u);
}

TEST(CheckAccountScripted, AStopDuringConnectOrLogOnIsReportedAsAStop) {
    for (bool inGreeting : {true, false}) {
        CheckHarness h;
        ScriptedPop3 pop3;
        pop3.stallGreeting = inGreeting;
        pop3.stallOn = "PASS";
        testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 1);
        int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
        TCheckAccountResults r = h.Run(TCheckAccountParas(id, true, false), [&](TCheckAccount& worker) {
            while (!pop3.stalled) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            worker.Terminate();
            worker.ShutdownConnections();
        });
        SCOPED_TRACE(inGreeting);
        EXPECT_TRUE(r.IsCanceled());
        EXPECT_FALSE(r.IsConnectFailed());
        EXPECT_FALSE(r.IsLogOnFailed());
        EXPECT_TRUE(h.window.HasLine(id, Line(1073) + Line(1067), TLogColour::clRed)) << h.window.Dump(id);
    }
}

TEST(CheckAccountScripted, ASecondMessageWithTheSameUidlIsReported) {
    CheckHarness h;
    ScriptedPop3 pop3;
    pop3.messages = {Plain("first", "1"), Plain("second", "2")};
    pop3.uidls = {"same", "same"};
    testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 2);
    int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
    for (int check = 0; check < 2; ++check) {
        TCheckAccountResults r = h.Check(id);
        EXPECT_EQ(r.errors, 1);
        EXPECT_TRUE(h.window.HasLine(id, Line(1462, {1}), TLogColour::clRed)) << h.window.Dump(id);
        h.window.ClearAccountLog(id);
    }
    ASSERT_EQ(h.Inbox(id).size(), 1u);
    EXPECT_EQ(h.Inbox(id)[0].GetSubject(), "second");
}

// The same check with retrievals sent ahead and one at a time: the same
// records, UIDLs, deletions, counts and lines, also when one retrieval in the
// window is refused, the connection drops inside the window, or the size
// listing leaves a message out.
TEST(CheckAccountScripted, RetrievalsSentAheadChangeNothingTheUserSees) {
    struct Case {
        const char* name;
        std::string refuseRetr, dropOn;
        std::optional<std::string> sizeListing;
        std::vector<std::string> stored;  // subjects, in any order
        std::vector<std::pair<int, int>> redLines;  // line and message number
    };
    const std::vector<Case> cases = {
        {"sound", "", "", std::nullopt, {"s1", "s2", "s4", "s5"}, {}},
        {"refused", "RETR 2", "", std::nullopt, {"s1", "s4", "s5"}, {{1079, 2}}},
        {"dropped", "", "RETR 4", std::nullopt, {"s5"}, {{1079, 4}, {1461, 3}}},
        {"size missing", "", "", "1 90\r\n3 90\r\n4 90\r\n5 90\r\n", {"s1", "s2", "s4", "s5"}, {{1131, 2}}},
    };
    VerdictBySubject verdicts({{"kill", 3, 7, 0}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::vector<std::string>> lines(2);
        for (bool pipelining : {false, true}) {
            CheckHarness h;
            ScriptedPop3 pop3;
            pop3.messages = {Plain("s1", "1"), Plain("s2", "2"), Plain("kill", "3"), Plain("s4", "4"), Plain("s5", "5")};
            pop3.pipelining = pipelining;
            pop3.refuseRetr = c.refuseRetr;
            pop3.dropOn = c.dropOn;
            pop3.sizeListing = c.sizeListing;
            testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 1);
            int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
            TCheckAccountResults r = h.Run(TCheckAccountParas(id, true, false), {}, 120000);
            SCOPED_TRACE(pipelining);
            std::vector<std::string> subjects;
            for (const auto& record : h.Inbox(id))
                if (record.GetStatus() == MessageStatusInbox) subjects.push_back(record.GetSubject());
            EXPECT_EQ(Sorted(subjects), c.stored) << h.window.Dump(id);
            std::vector<std::string> uidls;
            for (const auto& subject : c.stored) uidls.push_back("uid" + std::string(1, subject[1]));
            EXPECT_EQ(Sorted(h.Uidls(id)), uidls);
            EXPECT_EQ(r.errors, static_cast<int>(c.redLines.size()));
            for (const auto& [lineId, number] : c.redLines)
                EXPECT_TRUE(h.window.HasLine(id, platform::FmtLoadStr(lineId, {number}), TLogColour::clRed))
                    << h.window.Dump(id);
            // The kill of message 3 is committed unless the connection was lost before QUIT.
            EXPECT_EQ(pop3.deletesCommitted.load(), c.dropOn.empty() ? 1 : 0);
            if (pipelining) {
                EXPECT_TRUE(pop3.sawRetrievalsAhead.load());
            }
            // All but the first line, which names the account by its port.
            for (const auto& line : h.window.Lines(id)) lines[pipelining].push_back(line.text);
            if (!lines[pipelining].empty()) lines[pipelining].erase(lines[pipelining].begin());
        }
        EXPECT_EQ(lines[0], lines[1]);
    }
}

// A DELE sent ahead is answered after the retrievals sent before it: a
// refused one, or one the connection never answers, makes the same failed
// kill as a DELE sent alone, and the retry on a fresh connection kills it.
TEST(CheckAccountScripted, AKillWhoseDeleFailsInsideTheWindowIsRetried) {
    struct Case {
        const char* name;
        bool pipelining;
        bool refuse;  // else the first session closes at the DELE
    };
    const Case cases[] = {
        {"refused, one at a time", false, true},
        {"refused, sent ahead", true, true},
        {"never answered, sent ahead", true, false},
    };
    VerdictBySubject verdicts({{"kill", 3, 7, 0}});
    std::vector<std::string> refusedLines[2];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CheckHarness h;
        ScriptedPop3 pop3;
        pop3.messages = {Plain("s1", "1"), Plain("s2", "2"), Plain("kill", "3"), Plain("s4", "4"), Plain("s5", "5")};
        pop3.pipelining = c.pipelining;
        pop3.refuseFirstDele = c.refuse;
        if (!c.refuse) {
            pop3.dropOn = "DELE 3";
            pop3.dropOnlyInSession = 1;
        }
        testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 2);
        int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
        TCheckAccountResults r = h.Run(TCheckAccountParas(id, true, false), {}, 120000);
        EXPECT_EQ(pop3.sessions.load(), 2);
        EXPECT_EQ(pop3.deletesCommitted.load(), 1);
        EXPECT_EQ(r.killed, 1);
        EXPECT_EQ(r.errors, 0) << h.window.Dump(id);
        EXPECT_EQ(r.newMessages, 4);
        std::vector<std::string> kept;
        for (const auto& record : h.Inbox(id)) {
            if (record.GetStatus() == MessageStatusInbox) kept.push_back(record.GetSubject());
            else EXPECT_EQ(record.GetSubject(), "kill");
        }
        EXPECT_EQ(Sorted(kept), (std::vector<std::string>{"s1", "s2", "s4", "s5"}));
        EXPECT_EQ(Sorted(h.Uidls(id)), (std::vector<std::string>{"uid1", "uid2", "uid4", "uid5"}));
        EXPECT_TRUE(h.window.HasLine(id, Line(1081, {3}), TLogColour::clRed)) << h.window.Dump(id);
        EXPECT_TRUE(h.window.HasLine(id, Line(1392, {3}), TLogColour::clBlue)) << h.window.Dump(id);
        if (c.refuse) {
            // The same lines; only the place of the failed kill's differs.
            for (const auto& line : h.window.Lines(id)) refusedLines[c.pipelining].push_back(line.text);
            refusedLines[c.pipelining].erase(refusedLines[c.pipelining].begin());
        }
    }
    EXPECT_EQ(Sorted(refusedLines[0]), Sorted(refusedLines[1]));
}

TEST(CheckAccountScripted, AMalformedListingIsReplacedByAskingEachMessage) {
    const std::string listings[] = {
        "1 uid1\r\n2 uid2 with blanks\r\n",
        "1 uid1\r\n2 " + std::string(80, 'x') + "\r\n",
        "1 uid1\r\n",
        "1 uid1\r\n3 uid2\r\n",
        "1 uid1\r\n2 uid2\r\n2 uid3\r\n",
        "one uid1\r\ntwo uid2\r\n",
    };
    for (const std::string& listing : listings) {
        CheckHarness h;
        ScriptedPop3 pop3;
        pop3.messages = {Plain("first", "1"), Plain("second", "2")};
        pop3.listing = listing;
        testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 1);
        int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
        TCheckAccountResults r = h.Check(id);
        SCOPED_TRACE(listing);
        EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
        EXPECT_EQ(Sorted(h.Uidls(id)), (std::vector<std::string>{"uid1", "uid2"}));
    }
}

// The sizes are listed only when a message may be retrieved: a re-check
// that finds nothing new sends no LIST; one new message, or one asked for
// again, is retrieved with its listed size.
TEST(CheckAccountScripted, TheSizesAreListedOnlyWhenAMessageMayBeRetrieved) {
    for (bool pipelining : {false, true}) {
        SCOPED_TRACE(pipelining);
        CheckHarness h;
        ScriptedPop3 pop3;
        pop3.messages = {Plain("first", "1"), Plain("second", "2")};
        pop3.pipelining = pipelining;
        testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 4);
        int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
        auto sessionEnded = [&](int session) {
            for (int i = 0; i < 12000 && pop3.ended.load() < session; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return pop3.ended.load() >= session;
        };
        EXPECT_EQ(h.Check(id).newMessages, 2);
        EXPECT_EQ(pop3.sizeListings.load(), 1);

        TCheckAccountResults r = h.Check(id);
        EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
        EXPECT_EQ(r.newMessages, 0);
        EXPECT_EQ(pop3.sizeListings.load(), 1);

        ASSERT_TRUE(sessionEnded(2));
        pop3.messages.push_back(Plain("third", "3"));
        r = h.Check(id);
        EXPECT_EQ(r.newMessages, 1) << h.window.Dump(id);
        EXPECT_EQ(pop3.sizeListings.load(), 2);
        auto inbox = h.Inbox(id);
        const TMessageRecord* third = BySubject(inbox, "third");
        ASSERT_NE(third, nullptr);
        EXPECT_EQ(third->size, pop3.messages[2].size());

        TCheckAccountParas again(id, true, false);
        again.AddRetrieveMessage(checking::TRetrieveMessagePara(third->uidl, third->Id, 3, 0));
        r = h.Run(again);
        EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
        EXPECT_EQ(pop3.sizeListings.load(), 3);
    }
}

// The red lines of the last check that say a write of the file failed at the
// system (any reason) and stopped the stores.
int StoreStops(const CheckHarness& h, int32_t id, const std::string& file) {
    const std::string start = "Cannot write to file '" + file + "': ";
    const std::string rest = Line(1502, {file, ""}).substr(start.size());
    int n = 0;
    for (const auto& line : h.window.Lines(id))
        n += line.colour == TLogColour::clRed && line.text.rfind(start, 0) == 0 &&
                     line.text.find(rest) != std::string::npos
                 ? 1
                 : 0;
    return n;
}

// Every later write through the open descriptors of the file fails (as on a
// full disk); reads still work. Called on the worker while it judges.
void MakeWritesFail(const std::string& fileName) {
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        std::filesystem::path target = std::filesystem::read_symlink(entry.path(), ec);
        if (ec || target.filename() != fileName) continue;
        int readOnly = ::open(target.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(readOnly, 0);
        ::dup2(readOnly, std::stoi(entry.path().filename().string()));
        ::close(readOnly);
    }
}

TEST(CheckAccountScripted, AMessageThatCannotBeStoredWithItsUidlStaysForTheNextCheck) {
    for (const std::string prefix : {"Uidl", "Inbox"}) {
        CheckHarness h;
        ScriptedPop3 pop3;
        pop3.messages = {Plain("later", "2"), Plain("first", "1")};
        testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 2);
        int32_t id = 0;
        std::atomic<bool> failWrites{true};
        VerdictBySubject verdicts({}, [&] {
            if (failWrites) MakeWritesFail(prefix + std::to_string(id) + ".dat");
        });
        id = h.AddAccount(peer.Port(), "alice", "secret");
        TCheckAccountResults r = h.Check(id);
        SCOPED_TRACE(prefix);
        // A write the system refuses stops the stores: one red line, with
        // the file and the system's reason.
        EXPECT_EQ(r.errors, 1) << h.window.Dump(id);
        const std::string file =
            prefix == "Uidl" ? records::GetUidlFileName(id) : TInboxFile::InboxFileName(id);
        EXPECT_EQ(StoreStops(h, id, file), 1) << h.window.Dump(id);
        // Neither stored: the inbox and the UIDL store stay in step.
        EXPECT_TRUE(h.Inbox(id).empty());
        EXPECT_TRUE(h.Uidls(id).empty());
        failWrites = false;
        r = h.Check(id);
        EXPECT_EQ(r.errors, 0) << h.window.Dump(id);
        EXPECT_EQ(h.Inbox(id).size(), 2u);
        EXPECT_EQ(h.Uidls(id).size(), 2u);
    }
}

// Records a busy window has not taken up yet go into the files together, one
// write for the records and one for their UIDLs; the log reads as when each
// was taken up alone. Where the files fail, the failure is told once, and
// the next check fetches every message.
TEST(CheckAccountScripted, RecordsHandedOverWhileTheWindowIsBusyAreStoredTogether) {
    const int kMessages = 4;
    auto texts = [](const auto& lines) {
        std::vector<std::string> out;
        // The account's name holds the server's port, which differs.
        for (const auto& line : lines)
            if (line.text.rfind("Connecting", 0) != 0)
                out.push_back((line.colour == TLogColour::clRed ? "red: " : "") + line.text);
        return out;
    };
    std::vector<std::string> alone;
    for (const std::string failing : {"", "", "Uidl", "Inbox"}) {
        SCOPED_TRACE("failing: " + failing + (alone.empty() ? " (taken up one by one)" : ""));
        const bool busy = !alone.empty();
        CheckHarness h;
        ScriptedPop3 pop3;
        for (int i = 1; i <= kMessages; ++i) pop3.messages.push_back(Plain("message " + std::to_string(i), "body\r\n"));
        testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 2);
        int32_t id = 0;
        std::mutex mutex;
        std::condition_variable judgedAll;
        int judged = 0;
        std::atomic<bool> failWrites{!failing.empty()};
        VerdictBySubject verdicts({}, [&] {
            std::lock_guard lock(mutex);
            if (++judged < kMessages) return;
            if (failWrites) MakeWritesFail(failing + std::to_string(id) + ".dat");
            judgedAll.notify_all();
        });
        id = h.AddAccount(peer.Port(), "alice", "secret");
        // The window is busy until the last message is judged: the records
        // before it wait to be taken up.
        TCheckAccountResults r = h.Run(TCheckAccountParas(id, true, false), [&](checking::TCheckAccount&) {
            if (!busy) return;
            std::unique_lock lock(mutex);
            ASSERT_TRUE(judgedAll.wait_for(lock, std::chrono::minutes(2), [&] { return judged >= kMessages; }));
        });
        const std::vector<std::string> lines = texts(h.window.Lines(id));
        if (busy) {
            // The records waited together, and went to the files together.
            ASSERT_FALSE(h.window.rowsOffered.empty());
            EXPECT_GE(*std::max_element(h.window.rowsOffered.begin(), h.window.rowsOffered.end()), 2u);
        }
        if (failing.empty()) {
            EXPECT_EQ(r.newMessages, kMessages) << h.window.Dump(id);
            std::vector<std::string> subjects;
            for (const auto& record : h.Inbox(id)) subjects.push_back(record.GetSubject());
            // The newest is retrieved first, and stored first.
            EXPECT_EQ(subjects, (std::vector<std::string>{"message 4", "message 3", "message 2", "message 1"}));
            EXPECT_EQ(h.Uidls(id), (std::vector<std::string>{"uid4", "uid3", "uid2", "uid1"}));
            if (busy) EXPECT_EQ(lines, alone);
            else alone = lines;
            continue;
        }
        // The write the system refused is told once, with the file and the
        // reason, not once per message.
        EXPECT_EQ(r.errors, 1) << h.window.Dump(id);
        EXPECT_EQ(r.newMessages, 0) << h.window.Dump(id);
        const std::string file =
            failing == "Uidl" ? records::GetUidlFileName(id) : TInboxFile::InboxFileName(id);
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& line) { return line.rfind("red: Cannot write", 0) == 0; }),
                  1)
            << h.window.Dump(id);
        EXPECT_EQ(StoreStops(h, id, file), 1) << h.window.Dump(id);
        // None stored: the inbox and the UIDL store stay in step, and the
        // window took back each row it was given.
        EXPECT_TRUE(h.Inbox(id).empty());
        EXPECT_TRUE(h.Uidls(id).empty());
        EXPECT_EQ(std::count(h.window.callbacks.begin(), h.window.callbacks.end(), "add"),
                  std::count(h.window.callbacks.begin(), h.window.callbacks.end(), "remove"));
        failWrites = false;
        r = h.Check(id);
        EXPECT_EQ(r.errors, 0) << h.window.Dump(id);
        EXPECT_EQ(h.Inbox(id).size(), static_cast<size_t>(kMessages));
        EXPECT_EQ(h.Uidls(id).size(), static_cast<size_t>(kMessages));
    }
}

TEST(CheckAccountScripted, AnAttachmentThatCannotBeSavedKeepsTheMessageForTheNextCheck) {
    CheckHarness h;
    ScriptedPop3 pop3;
    pop3.messages = {WithAttachment("with file"), Plain("plain", "1")};
    testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 2);
    int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
    // A file where the attachment folder should be: it can be neither made nor written into.
    std::string folder = h.AttachmentFolder(id);
    std::filesystem::remove_all(folder);
    testsupport::WriteWholeFile(folder.substr(0, folder.size() - 1), "in the way");
    TCheckAccountResults r = h.Check(id);
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(r.newMessages, 1);
    // Which file, and why.
    const std::string told = "Saving the attachments of the 1 message failed (" + folder;
    const auto lines = h.window.Lines(id);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const auto& l) {
                                return l.colour == TLogColour::clRed && l.text.rfind(told, 0) == 0 &&
                                       l.text.find(": Not a directory); the message was not stored.") !=
                                           std::string::npos;
                            }),
              1)
        << h.window.Dump(id);
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 1u);
    EXPECT_EQ(inbox[0].GetSubject(), "plain");
    EXPECT_EQ(h.Uidls(id), std::vector<std::string>{"uid2"});

    std::filesystem::remove(folder.substr(0, folder.size() - 1));
    r = h.Check(id);
    EXPECT_EQ(r.errors, 0) << h.window.Dump(id);
    inbox = h.Inbox(id);
    const TMessageRecord* withFile = BySubject(inbox, "with file");
    ASSERT_NE(withFile, nullptr);
    ASSERT_EQ(withFile->attachments.size(), 1u);
    EXPECT_TRUE(platform::FileExists(withFile->attachments[0].path));
}

// A server that offers PIPELINING only once the user is logged on is asked
// CAPA again then, and gets the retrievals sent ahead.
TEST(CheckAccountScripted, PipeliningOfferedOnlyOnceLoggedOnIsUsed) {
    CheckHarness h;
    ScriptedPop3 pop3;
    pop3.messages = {Plain("one", "first\r\n"), Plain("two", "second\r\n"), Plain("three", "third\r\n")};
    pop3.pipelining = true;
    pop3.pipeliningOnlyLoggedOn = true;
    testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 1);
    const int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
    TCheckAccountResults r = h.Check(id);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.newMessages, 3);
    EXPECT_TRUE(pop3.sawRetrievalsAhead.load());
}

// The attachment folder taken away while the check goes on (after the first
// message is judged) is made again for the next message's file.
// Also with the second message read ahead, its attachment written before
// the folder went and named after.
TEST(CheckAccountScripted, AnAttachmentFolderGoneDuringTheCheckIsMadeAgain) {
    for (bool pipelining : {false, true}) {
        SCOPED_TRACE(pipelining);
        CheckHarness h;
        ScriptedPop3 pop3;
        pop3.messages = {WithAttachment("first"), WithAttachment("second")};
        pop3.pipelining = pipelining;
        testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 1);
        int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
        const std::string folder = h.AttachmentFolder(id);
        bool removed = false;
        VerdictBySubject verdicts({}, [&] {
            if (removed) return;
            // Time for the message read ahead to be parsed beside this one.
            if (pipelining) std::this_thread::sleep_for(std::chrono::milliseconds(200));
            std::filesystem::remove_all(folder);
            removed = true;
        });
        TCheckAccountResults r = h.Check(id);
        EXPECT_EQ(r.errors, 0) << h.window.Dump(id);
        EXPECT_EQ(pop3.sawRetrievalsAhead.load(), pipelining);
        auto inbox = h.Inbox(id);
        ASSERT_EQ(inbox.size(), 2u);
        // The message judged second was saved after the folder had gone.
        int present = 0;
        for (const auto& record : inbox) {
            ASSERT_EQ(record.attachments.size(), 1u);
            if (!platform::FileExists(record.attachments[0].path)) continue;
            ++present;
            EXPECT_EQ(testsupport::ReadWholeFile(record.attachments[0].path), "%PDF-1.4\nsample");
        }
        EXPECT_EQ(present, 1);
        EXPECT_EQ(platform::ListFiles(folder).size(), 1u);
    }
}

// Messages read and parsed ahead of their turn, and killed messages whose
// copies are stored in turn with the other records before their DELEs go
// out: the same records (status, kind, attachment files), UIDLs, deletions,
// counts and lines as one message at a time, also when the connection drops
// inside the window or no copy can be stored. A drop after DELEs went out
// ahead fails their kills only once the walk has come to it, as without
// reading ahead.
TEST(CheckAccountScripted, MessagesParsedAheadAndCopiesStoredInTurnChangeNothingTheUserSees) {
    struct Case {
        const char* name;
        std::string dropOn;
        int failWritesFrom;  // writes to the inbox fail from this judged message on; -1 never
        int deletes;         // committed by the server
        bool compare;        // as one message at a time (not so when DELEs went out before the drop)
    };
    const std::vector<Case> cases = {
        {"sound", "", -1, 3, true},
        {"dropped", "RETR 8", -1, 0, true},
        {"copies not stored", "", 0, 0, true},
        {"dropped after kills", "RETR 3", -1, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        struct Seen {
            std::vector<std::string> records, uidls, lines;
            int errors = 0, killed = 0, newMessages = 0;
        } seen[2];
        for (bool pipelining : {false, true}) {
            SCOPED_TRACE(pipelining);
            CheckHarness h;
            h.ChangeSettings([](checking::TCheckSettings& s) { s.saveACopyOfKilledMessages = true; });
            ScriptedPop3 pop3;
            // Walked from the last: kills early, between and last, attachments among them.
            pop3.messages = {Plain("s1", "1"),         WithAttachment("kill a"), Plain("s3", "3"),
                             WithAttachment("s4"),     Plain("kill b", "5"),     WithAttachment("s6"),
                             Plain("s7", "7"),         WithAttachment("kill c"), Plain("s9", "9")};
            pop3.pipelining = pipelining;
            pop3.dropOn = c.dropOn;
            testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 1);
            int32_t id = 0;
            int judged = 0;
            VerdictBySubject verdicts({{"kill", 3, 7, 0}}, [&] {
                if (c.failWritesFrom >= 0 && judged++ >= c.failWritesFrom) MakeWritesFail("Inbox" + std::to_string(id) + ".dat");
            });
            id = h.AddAccount(peer.Port(), "alice", "secret");
            const TCheckAccountResults r = h.Run(TCheckAccountParas(id, true, false), {}, 120000);
            Seen& s = seen[pipelining];
            for (const auto& record : h.Inbox(id)) {
                std::string text = record.GetSubject() + " status " + std::to_string(record.GetStatus()) + " kind " +
                                   std::to_string(record.kind);
                for (const auto& a : record.attachments) {
                    // The name without its time stamp, which follows the clock.
                    text += " file " + std::filesystem::path(a.path).filename().string().substr(10);
                    EXPECT_EQ(testsupport::ReadWholeFile(a.path), "%PDF-1.4\nsample") << a.path;
                }
                s.records.push_back(text);
            }
            s.uidls = h.Uidls(id);
            // All but the first line, which names the account by its port;
            // the program folder named alike.
            for (const auto& line : h.window.Lines(id)) {
                std::string text = line.text;
                if (const size_t at = text.find(h.folder.Path()); at != std::string::npos)
                    text.replace(at, h.folder.Path().size(), "<folder>");
                s.lines.push_back(text);
            }
            if (!s.lines.empty()) s.lines.erase(s.lines.begin());
            // A store that fails is met on the main thread while the walk
            // goes on: a message it had begun by then is fetched (and not
            // stored), however fast the machine, so its line may follow.
            if (c.failWritesFrom >= 0) {
                const auto failed = std::find_if(s.lines.begin(), s.lines.end(), [](const std::string& line) {
                    return line.rfind("Cannot write to file", 0) == 0;
                });
                if (failed != s.lines.end())
                    s.lines.erase(std::remove_if(failed, s.lines.end(),
                                                 [](const std::string& line) {
                                                     return line.rfind("Retrieving the ", 0) == 0 &&
                                                            line.size() > 11 &&
                                                            line.compare(line.size() - 11, 11, " message...") == 0;
                                                 }),
                                  s.lines.end());
            }
            s.errors = r.errors;
            s.killed = r.killed;
            s.newMessages = r.newMessages;
            EXPECT_EQ(pop3.deletesCommitted.load(), c.deletes) << h.window.Dump(id);
            if (pipelining) {
                EXPECT_TRUE(pop3.sawRetrievalsAhead.load());
            }
            if (!c.compare && pipelining) {
                auto at = [&](const std::string& text) {
                    return std::find(s.lines.begin(), s.lines.end(), text) - s.lines.begin();
                };
                const auto dropped = at(platform::FmtLoadStr(1079, {3}));
                EXPECT_LT(dropped, at(platform::FmtLoadStr(1081, {8}))) << h.window.Dump(id);
                EXPECT_LT(dropped, at(platform::FmtLoadStr(1081, {5}))) << h.window.Dump(id);
                EXPECT_LT(at(platform::FmtLoadStr(1081, {5})), static_cast<long>(s.lines.size())) << h.window.Dump(id);
            }
        }
        if (!c.compare) continue;
        EXPECT_EQ(seen[1].records, seen[0].records);
        EXPECT_EQ(seen[1].uidls, seen[0].uidls);
        EXPECT_EQ(seen[1].lines, seen[0].lines);
        EXPECT_EQ(seen[1].errors, seen[0].errors);
        EXPECT_EQ(seen[1].killed, seen[0].killed);
        EXPECT_EQ(seen[1].newMessages, seen[0].newMessages);
        if (c.deletes > 0) {
            EXPECT_EQ(seen[1].killed, c.deletes);
        }
    }
}

TEST(CheckAccountScripted, ShuttingTheConnectionsDownEndsAWorkerBlockedInARead) {
    CheckHarness h;
    ScriptedPop3 pop3;
    pop3.messages = {Plain("one", "1"), Plain("two", "2")};
    pop3.stallOn = "LIST";
    testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 1);
    int32_t id = h.AddAccount(peer.Port(), "alice", "secret", [](TAccountRecord& a) { a.General.ServerTimeout = 3600; });
    TCheckAccountResults r = h.Run(TCheckAccountParas(id, true, false), [&](TCheckAccount& worker) {
        while (!pop3.stalled) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // What the manager does with a worker that does not stop in time.
        worker.Terminate();
        worker.ShutdownConnections();
    });
    EXPECT_TRUE(r.IsCanceled());
    EXPECT_TRUE(h.Inbox(id).empty());
    EXPECT_TRUE(h.window.HasLine(id, Line(1073) + Line(1067), TLogColour::clRed)) << h.window.Dump(id);
}

TEST(CheckAccountScripted, AUserKillWhoseDeleFailedIsNeitherMarkedNorForgotten) {
    CheckHarness h;
    ScriptedPop3 pop3;
    pop3.messages = {Plain("one", "1")};
    pop3.refuseEveryDele = true;
    testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 2);
    int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
    h.Check(id);
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 1u);
    TCheckAccountParas kill(id, true, false);
    kill.AddKillMessage(checking::TKillMessagePara(inbox[0].uidl, inbox[0].Id, 3, 0));
    TCheckAccountResults r = h.Run(kill);
    EXPECT_EQ(r.killed, 0);
    EXPECT_EQ(r.errors, 1);
    EXPECT_EQ(h.Inbox(id)[0].GetStatus(), MessageStatusInbox);
    EXPECT_EQ(h.Uidls(id), std::vector<std::string>{"uid1"});
    EXPECT_TRUE(h.window.HasLine(id, Line(1092) , TLogColour::clRed)) << h.window.Dump(id);
}

TEST(CheckAccountScripted, ARequestThatCannotStartIsReported) {
    CheckHarness h;
    TAccountsFile accounts;
    EXPECT_THROW(TCheckAccount::Start(h.owner, accounts, TCheckAccountParas(4711, true, false)), std::runtime_error);
    TCheckAccount::ReportCannotStart(4711, "Account 4711 cannot be read");
    ASSERT_EQ(h.window.Lines(-1).size(), 1u);
    EXPECT_EQ(h.window.Lines(-1)[0].text, Line(1460, {4711, "Account 4711 cannot be read"}));
    EXPECT_EQ(h.window.Lines(-1)[0].colour, TLogColour::clRed);
}

TEST(CheckAccountScripted, AFailedConnectEndsWithTheSummaryAfterItsCause) {
    CheckHarness h;
    int port;
    {
        testsupport::ScriptedPeer closed([](testsupport::PeerSocket&) {}, 0);
        port = closed.Port();
    }
    int32_t id = h.AddAccount(port, "alice", "secret");
    TCheckAccountResults r = h.Check(id);
    EXPECT_TRUE(r.IsConnectFailed());
    std::vector<testsupport::MainWindowDouble::LogLine> lines = h.window.Lines(id);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back().text, Line(1059));
    EXPECT_EQ(lines.back().colour, TLogColour::clRed);
    // Our own description of the cause; no "TroubleShooting.log" unless asked.
    const std::string prefix = Line(1465, {""});
    auto cause = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.text.rfind(prefix, 0) == 0; });
    ASSERT_NE(cause, lines.end()) << h.window.Dump(id);
    EXPECT_NE(cause->text.find(std::strerror(ECONNREFUSED)), std::string::npos) << cause->text;
    EXPECT_FALSE(testsupport::FileExists(h.folder / "TroubleShooting.log"));
    // The All Accounts log tells the same cause after its summary.
    const std::string all = Line(1058, {"Account alice " + std::to_string(port)}) + " " + cause->text;
    EXPECT_TRUE(h.window.HasLine(-1, all, TLogColour::clRed)) << h.window.Dump(-1);
}

TEST(CheckAccountScripted, TheCauseOfARefusedLogOnReachesTheLogsWithoutThePassword) {
    // The server's text apart from ours; the summary line keeps its own.
    CheckHarness h;
    h.ChangeSettings([](checking::TCheckSettings& s) { s.troubleShootingLogToFile = true; });
    ScriptedPop3 pop3;
    pop3.refusePass = "[AUTH] Authentication failed for secret\x01";
    testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 1);
    int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
    TCheckAccountResults r = h.Check(id);
    EXPECT_TRUE(r.IsLogOnFailed());
    const std::string server = "[AUTH] Authentication failed for ***";
    EXPECT_TRUE(h.window.HasLine(id, Line(1465, {Line(1467)}), TLogColour::clBlue)) << h.window.Dump(id);
    EXPECT_TRUE(h.window.HasLine(id, Line(1466, {server}), TLogColour::clBlue)) << h.window.Dump(id);
    EXPECT_EQ(h.window.Lines(id).back().text, Line(1488)) << "the summary names the server's reason";
    for (const auto& line : h.window.Lines(id)) EXPECT_EQ(line.text.find("secret"), std::string::npos) << line.text;
    const std::string log = testsupport::ReadWholeFile(h.folder / "TroubleShooting.log");
    EXPECT_NE(log.find(server), std::string::npos) << log;
    EXPECT_EQ(log.find("secret"), std::string::npos) << log;
}

// ---------------------------------------------------------------------------
// Log-on refusals and kills that outlive the check

TEST(CheckAccountScripted, ARefusedLogOnSaysWhy) {
    struct Case {
        const char* refusal;   // the "-ERR" text to PASS ("" for none)
        const char* greeting;  // when not the usual
        bool apop;
        bool dropOnPass;
        int text;              // the account tab's line; the all-accounts line is its twin
        int allText;
    };
    const Case cases[] = {
        {"[LOGIN-DELAY] wait 15 minutes", nullptr, false, false, 1480, 1481},
        {"[IN-USE] mailbox locked", nullptr, false, false, 1482, 1483},
        {"[sys/temp] try later", nullptr, false, false, 1484, 1485},
        {"[SYS/PERM] account disabled", nullptr, false, false, 1486, 1487},
        {"[AUTH] bad credentials", nullptr, false, false, 1488, 1489},
        {"", "+OK ready", true, false, 1490, 1491},
        {"", nullptr, false, true, 1492, 1493},
        {"invalid password", nullptr, false, false, 1062, 1061},
        // A code elsewhere in the text is no response code.
        {"wrong, not [IN-USE]", nullptr, false, false, 1062, 1061},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.refusal);
        CheckHarness h;
        ScriptedPop3 pop3;
        pop3.refusePass = c.refusal;
        if (c.greeting) pop3.greeting = c.greeting;
        if (c.dropOnPass) pop3.dropOn = "PASS secret";
        testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 1);
        int32_t id = h.AddAccount(peer.Port(), "alice", "secret",
                                  [&](TAccountRecord& a) { a.IncomingUseSecurePasswordAuth = c.apop; });
        TCheckAccountResults r = h.Check(id);
        EXPECT_TRUE(r.IsLogOnFailed());
        ASSERT_FALSE(h.window.Lines(id).empty());
        EXPECT_EQ(h.window.Lines(id).back().text, Line(c.text)) << h.window.Dump(id);
        EXPECT_EQ(h.window.Lines(id).back().colour, TLogColour::clRed);
        const std::string name = "Account alice " + std::to_string(peer.Port());
        EXPECT_TRUE(h.window.HasLine(-1, Line(c.allText, {name}), TLogColour::clRed)) << h.window.Dump(-1);
    }
}

namespace {

// A first check whose filter kills (subjects holding "SPAM", copies kept)
// the server refused every DELE of: the kills are left pending.
struct PendingKillCheck {
    PendingKillCheck(std::vector<std::string> messages, std::vector<std::string> uidls, bool commitDeletes) {
        pop3.messages = std::move(messages);
        pop3.uidls = std::move(uidls);
        pop3.refuseEveryDele = true;
        pop3.commitDeletes = commitDeletes;
        h.ChangeSettings([](checking::TCheckSettings& s) { s.saveACopyOfKilledMessages = true; });
        id = h.AddAccount(peer.Port(), "alice", "secret");
        h.Check(id);
    }

    CheckHarness h;
    ScriptedPop3 pop3;
    testsupport::ScriptedPeer peer{[this](testsupport::PeerSocket& s) { pop3.Serve(s); }, 10};
    VerdictBySubject verdicts{{{"SPAM", 3, 500, 0}}};
    int32_t id = -1;
};

}  // namespace

TEST(CheckAccountScripted, AKillLeftPendingIsCarriedOutByTheNextCheck) {
    // A filter kill whose DELE the server refused all through one check, and
    // a user's kill whose QUIT was refused: the next plain check kills both.
    PendingKillCheck first({Plain("ham", "fine"), Plain("SPAM", "buy"), Plain("mine", "x")},
                           {"u-ham", "u-spam", "u-mine"}, true);
    CheckHarness& h = first.h;
    ScriptedPop3& pop3 = first.pop3;
    const int32_t id = first.id;
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 3u);
    const TMessageRecord* spam = BySubject(inbox, "SPAM");
    EXPECT_TRUE(IsKillPending(spam->kind));
    EXPECT_EQ(PendingKillAction(spam->kind), 3);
    EXPECT_FALSE(PendingKillByUser(spam->kind));
    EXPECT_EQ(spam->kind & 7, MessageKindSpam) << "the marks stay as they were";
    // What a pending kill keeps of its action and recipients.
    const uint16_t bits = PendingKillBits(5, 16 | 2, true);
    EXPECT_EQ(PendingKillAction(bits), 5);
    EXPECT_EQ(PendingKillRecipients(bits), 18);
    EXPECT_TRUE(PendingKillByUser(bits));
    EXPECT_EQ(bits & 0x1F, 0) << "the marks are left alone";
    const TMessageRecord* mine = BySubject(inbox, "mine");
    TCheckAccountParas kill(id, true, false);
    kill.AddKillMessage(checking::TKillMessagePara(mine->uidl, mine->Id, 3, 0));
    pop3.refuseEveryDele = false;
    pop3.refuseQuit = true;
    h.Run(kill);
    EXPECT_EQ(pop3.messages.size(), 3u);
    inbox = h.Inbox(id);
    EXPECT_TRUE(PendingKillByUser(BySubject(inbox, "mine")->kind));

    pop3.refuseQuit = false;
    h.window.ClearAccountLog(id);
    TCheckAccountResults r = h.Check(id);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.killed, 2);
    EXPECT_EQ(r.filterKilled, 1) << "the user's kill is not a filter's";
    EXPECT_EQ(r.newMessages, 0);
    EXPECT_EQ(pop3.messages.size(), 1u);
    EXPECT_TRUE(h.window.HasLine(id, Line(1392, {2}), TLogColour::clBlue)) << h.window.Dump(id);
    EXPECT_TRUE(h.window.HasLine(id, Line(1392, {3}), TLogColour::clBlue)) << h.window.Dump(id);
    inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 3u);
    for (const char* subject : {"SPAM", "mine"}) {
        EXPECT_EQ(BySubject(inbox, subject)->GetStatus(), MessageStatusKilled) << subject;
        EXPECT_FALSE(IsKillPending(BySubject(inbox, subject)->kind)) << subject;
    }
    EXPECT_EQ(h.Uidls(id), std::vector<std::string>{"u-ham"});
    r = h.Check(id);
    EXPECT_EQ(r.killed, 0);
}

TEST(CheckAccountScripted, APendingKillTheServerCommittedIsMarkedKilledWithoutASecondDele) {
    PendingKillCheck first({Plain("ham", "fine"), Plain("SPAM", "buy")}, {}, false);
    CheckHarness& h = first.h;
    ScriptedPop3& pop3 = first.pop3;
    const int32_t id = first.id;
    auto inbox = h.Inbox(id);
    ASSERT_TRUE(IsKillPending(BySubject(inbox, "SPAM")->kind));
    // Gone from the server meanwhile: the kill did happen.
    pop3.messages = {Plain("ham", "fine")};
    pop3.refuseEveryDele = false;
    h.window.ClearAccountLog(id);
    TCheckAccountResults r = h.Check(id);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.killed, 0);
    EXPECT_EQ(pop3.deletesCommitted.load(), 0);
    inbox = h.Inbox(id);
    const TMessageRecord* spam = BySubject(inbox, "SPAM");
    EXPECT_EQ(spam->GetStatus(), MessageStatusKilled);
    EXPECT_FALSE(IsKillPending(spam->kind));
    EXPECT_EQ(h.Uidls(id), std::vector<std::string>{"uid1"});
}

namespace {

// Runs one check of the account in a child process that SIGKILLs itself at
// the step's occurrence; true when it ended that way. With a UIDL the check
// is the user's Re-retrieve of that stored message; with "kill-stored" it
// kills the stored spam as Apply Filters does.
bool CheckKilledAt(const std::string& folder, int32_t id, const std::string& step, int occurrence, bool keepCopies,
                   const std::string& retrieveAgain = "") {
    std::vector<std::string> args = platform::OwnProgramCommand(CHECK_KILL_CHILD);
    args.insert(args.end(), {folder, std::to_string(id), step, std::to_string(occurrence), keepCopies ? "1" : "0"});
    if (!retrieveAgain.empty()) args.push_back(retrieveAgain);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return false;
    int status = 0;
    for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; waited += 20) {
        if (waited > 120000) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

struct KillCase {
    const char* step;
    int occurrence;
    bool keepCopies;
};

const KillCase killCases[] = {
    {"inbox", 2, true},         {"uidl", 2, true},         {"dele-written", 1, true},
    {"dele-answered", 1, true}, {"quit-sent", 1, true},    {"inbox", 1, false},
    {"dele-written", 2, false}, {"dele-answered", 2, false}, {"quit-sent", 1, false},
};

// After the killed check and a new one: every message still on the server
// stored exactly once, every spam gone from the server and, with copies,
// stored once as killed with no kill left pending.
void ExpectStoredOnceAndKilled(CheckHarness& h, int32_t id, const std::vector<std::string>& serverSubjects,
                               bool keepCopies) {
    for (const auto& subject : serverSubjects) EXPECT_EQ(subject.find("SPAM"), std::string::npos) << subject;
    auto inbox = h.Inbox(id);
    for (const char* subject : {"ham1", "ham2", "ham3"}) {
        auto n = std::count_if(inbox.begin(), inbox.end(), [&](const TMessageRecord& r) { return r.GetSubject() == subject; });
        EXPECT_EQ(n, 1) << subject;
    }
    for (const char* subject : {"SPAM1", "SPAM2"}) {
        auto n = std::count_if(inbox.begin(), inbox.end(), [&](const TMessageRecord& r) { return r.GetSubject() == subject; });
        EXPECT_EQ(n, keepCopies ? 1 : 0) << subject;
        if (keepCopies && n == 1) {
            EXPECT_EQ(BySubject(inbox, subject)->GetStatus(), MessageStatusKilled) << subject;
            EXPECT_FALSE(IsKillPending(BySubject(inbox, subject)->kind)) << subject;
        }
    }
    auto uidls = h.Uidls(id);
    EXPECT_EQ(std::set<std::string>(uidls.begin(), uidls.end()).size(), uidls.size()) << "a UIDL stored twice";
}

bool HasRetryLine(const CheckHarness& h, int32_t id) {
    for (int n = 1; n <= 5; ++n)
        if (h.window.HasLine(id, Line(1392, {n}), TLogColour::clBlue)) return true;
    return false;
}

std::vector<std::string> Subjects(const std::vector<std::string>& messages) {
    std::vector<std::string> subjects;
    for (const auto& m : messages) subjects.push_back(m.substr(m.find("Subject: ") + 9, 5));
    return subjects;
}

// Whether the inbox, as the next start finds it, holds a kill still pending
// for a message the server has. Reading it is the next start's first open.
bool KillPendingOnServer(const CheckHarness& h, int32_t id, const std::vector<std::string>& serverSubjects) {
    for (const auto& r : h.Inbox(id))
        if (IsKillPending(r.kind) && std::count(serverSubjects.begin(), serverSubjects.end(), r.GetSubject()) != 0)
            return true;
    return false;
}

// Runs the killed check and the next one, and looks at what they left.
template <typename TServerSubjects>
void KillAndCheckAgain(CheckHarness& h, int32_t id, const KillCase& c, TServerSubjects serverSubjects,
                       const std::function<void()>& afterKill = {}) {
    ASSERT_TRUE(CheckKilledAt(h.folder.Path(), id, c.step, c.occurrence, c.keepCopies));
    if (afterKill) afterKill();
    const bool pending = KillPendingOnServer(h, id, serverSubjects());
    // A copy stored with its kill pending, its DELE sent: the case the table is for.
    if (c.keepCopies && std::string(c.step).rfind("dele", 0) == 0) {
        EXPECT_TRUE(pending);
    }
    TCheckAccountResults r = h.Check(id);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    ExpectStoredOnceAndKilled(h, id, serverSubjects(), c.keepCopies);
    EXPECT_EQ(HasRetryLine(h, id), pending) << h.window.Dump(id);
}

}  // namespace

TEST(CheckAccountScripted, ACheckKilledAtAnyStepLeavesNothingTwiceAndNoKillForgotten) {
    for (const KillCase& c : killCases) {
        SCOPED_TRACE(std::string(c.step) + " " + std::to_string(c.occurrence) + (c.keepCopies ? " copies" : ""));
        CheckHarness h;
        ScriptedPop3 pop3;
        pop3.pipelining = true;
        pop3.commitDeletes = true;
        for (const char* subject : {"ham1", "SPAM1", "ham2", "SPAM2", "ham3"}) pop3.messages.push_back(Plain(subject, "text"));
        testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 10);
        VerdictBySubject verdicts({{"SPAM", 3, 500, 0}});
        h.ChangeSettings([&](checking::TCheckSettings& s) { s.saveACopyOfKilledMessages = c.keepCopies; });
        int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
        KillAndCheckAgain(h, id, c, [&] { return Subjects(pop3.messages); }, [&] {
            // The server has seen the end of the killed session before anything reads it.
            for (int i = 0; i < 12000 && pop3.ended.load() < pop3.sessions.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        });
    }
}

// The kill session Apply Filters hands over (the stored spam, listed by the
// user's command) ended at any step, its commit included: the next check
// leaves every message the server deleted in Killed mails, with no kill
// pending.
TEST(CheckAccountScripted, AKillSessionOfStoredMailEndedAtAnyStepLeavesNoKillForgotten) {
    const KillCase cases[] = {{"dele-answered", 1, true}, {"dele-answered", 2, true}, {"quit-sent", 1, true},
                              {"killed-written", 1, true}, {"killed-written", 2, true}};
    for (const KillCase& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " " + std::to_string(c.occurrence));
        CheckHarness h;
        ScriptedPop3 pop3;
        pop3.pipelining = true;
        pop3.commitDeletes = true;
        for (const char* subject : {"ham1", "SPAM1", "ham2", "SPAM2", "ham3"}) pop3.messages.push_back(Plain(subject, "text"));
        testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 10);
        const int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
        ASSERT_EQ(h.Check(id).newMessages, 5) << h.window.Dump(id);
        ASSERT_TRUE(CheckKilledAt(h.folder.Path(), id, c.step, c.occurrence, true, "kill-stored"));
        for (int i = 0; i < 12000 && pop3.ended.load() < pop3.sessions.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        TCheckAccountResults r = h.Check(id);
        EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
        // A kill the session had not reached yet is lost with it: that
        // message stays on the server and in the inbox. What the server
        // deleted is in Killed mails.
        const std::vector<std::string> onServer = Subjects(pop3.messages);
        const auto inbox = h.Inbox(id);
        ASSERT_EQ(inbox.size(), 5u);
        for (const auto& record : inbox) {
            const bool kept = std::any_of(onServer.begin(), onServer.end(), [&](const std::string& subject) {
                return subject.rfind(record.GetSubject(), 0) == 0;
            });
            EXPECT_EQ(record.GetStatus(), kept ? MessageStatusInbox : MessageStatusKilled) << record.GetSubject();
            EXPECT_FALSE(IsKillPending(record.kind)) << record.GetSubject();
        }
        EXPECT_LT(onServer.size(), 5u) << "the session deleted something before it ended";
        EXPECT_EQ(h.Check(id).killed, 0) << "nothing is left for a later check";
    }
}

TEST(CheckAccountDovecot, ACheckKilledAtAnyStepLeavesNothingTwiceAndNoKillForgotten) {
    std::vector<DovecotPop3::User> users;
    for (size_t i = 0; i < std::size(killCases); ++i) users.push_back({"kill" + std::to_string(i), "secret"});
    DovecotPop3 dovecot(users);
    for (size_t i = 0; i < std::size(killCases); ++i) {
        const KillCase& c = killCases[i];
        SCOPED_TRACE(std::string(c.step) + " " + std::to_string(c.occurrence) + (c.keepCopies ? " copies" : ""));
        const std::string user = users[i].name;
        for (const char* subject : {"ham1", "SPAM1", "ham2", "SPAM2", "ham3"}) dovecot.AddMessage(user, Plain(subject, "text"));
        CheckHarness h;
        VerdictBySubject verdicts({{"SPAM", 3, 500, 0}});
        h.ChangeSettings([&](checking::TCheckSettings& s) { s.saveACopyOfKilledMessages = c.keepCopies; });
        int32_t id = h.AddAccount(dovecot.Port(), user, "secret");
        KillAndCheckAgain(h, id, c, [&] { return Subjects(dovecot.Messages(user)); }, [&] {
            // The server has ended the killed session (and committed a QUIT it read).
            for (int i = 0; i < 12000; ++i) {
                std::istringstream log(dovecot.Log());
                for (std::string line; std::getline(log, line);)
                    if (line.find("pop3(" + user + ")") != std::string::npos && line.find("Disconnected") != std::string::npos)
                        return;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
}

namespace {
// What befalls the data folder as the check's first DELE goes out: a step
// of the check, on its thread.
std::function<void()> atFirstDele;
std::atomic<bool> firstDeleSeen{false};
void OnDeleStep(int step) {
    if (step != static_cast<int>(checking::TCheckStep::DeleWritten) &&
        step != static_cast<int>(checking::TCheckStep::DeleAnswered))
        return;
    if (!firstDeleSeen.exchange(true) && atFirstDele) atFirstDele();
}
}  // namespace

// The data folder deleted while a check stores: the records of what the
// server would delete went with it, so the session ends without QUIT, the
// server keeps every message and no kill counts. Moved aside, the folder
// keeps the records, and the kill is committed as ever.
TEST(CheckAccountDovecot, AKillIsCommittedOnlyWhileItsRecordsAreInTheHeldDataFolder) {
    for (const bool deleted : {true, false}) {
        SCOPED_TRACE(deleted ? "deleted" : "moved aside");
        DovecotPop3 dovecot(std::vector<DovecotPop3::User>{{"alice", "secret"}});
        for (const char* subject : {"ham-1", "ham-2", "SPAM1"}) dovecot.AddMessage("alice", Plain(subject, "text"));
        CheckHarness h;
        struct THold {
            ~THold() { records::ReleaseInstanceMutex(); }
        } hold;
        records::HoldProgramFolder();
        ASSERT_TRUE(records::InstanceMutexHandle().Acquire(records::InstanceLockFile(records::AppInfo.Folder)));
        records::HoldDataFolder();
        VerdictBySubject verdicts({{"SPAM", 3, 500, 0}});
        const int32_t id = h.AddAccount(dovecot.Port(), "alice", "secret");
        const std::string data = records::HeldDataFolderName();
        ASSERT_NE(platform::TFolderPath(data).Dir(), AT_FDCWD) << "held";
        firstDeleSeen = false;
        atFirstDele = [&] {
            std::error_code ignored;
            if (deleted)
                std::filesystem::remove_all(data, ignored);
            else
                std::filesystem::rename(data, data + ".aside", ignored);
        };
        std::optional<platform::TTestSeamScope> steps;
        steps.emplace([](platform::TTestSeam& with) { with.CheckStep = OnDeleStep; });
        const TCheckAccountResults r = h.Check(id);
        steps.reset();
        atFirstDele = nullptr;
        ASSERT_TRUE(firstDeleSeen);
        ASSERT_EQ(platform::HeldFolderPlace(data).kind == platform::THeldFolderPlace::Deleted, deleted);
        ASSERT_TRUE(dovecot.WaitForLog("Disconnected", 120000)) << dovecot.Log();
        const bool toldGone = h.window.HasLine(id, Line(1500), TLogColour::clRed);
        if (deleted) {
            EXPECT_TRUE(toldGone) << h.window.Dump(id);
            EXPECT_EQ(r.killed, 0);
            EXPECT_EQ(r.filterKilled, 0);
            EXPECT_FALSE(r.IsSuccessful());
            EXPECT_EQ(Subjects(dovecot.Messages("alice")), (std::vector<std::string>{"ham-1", "ham-2", "SPAM1"}));
        } else {
            EXPECT_FALSE(toldGone) << h.window.Dump(id);
            EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
            EXPECT_EQ(r.killed, 1);
            EXPECT_EQ(Subjects(dovecot.Messages("alice")), (std::vector<std::string>{"ham-1", "ham-2"}));
            EXPECT_EQ(h.Inbox(id).size(), 2u) << "in the folder held, where it is now";
        }
    }
}

namespace {
// What a check forces to the disk and when it sends QUIT, in order: the sync
// of a file or folder ("sync <path>"), and "QUIT".
platform::TMutex syncOrderLock;
std::vector<std::string> syncOrder;
void OnQuitStep(int step) {
    const bool quit = step == static_cast<int>(checking::TCheckStep::QuitSent);
    if (!quit && step != static_cast<int>(checking::TCheckStep::KillMarksSynced)) return;
    std::lock_guard<platform::TMutex> guard(syncOrderLock);
    syncOrder.push_back(quit ? "QUIT" : "MARKS");
}
struct TSyncRecorder {
    // fail: the path whose sync fails with EIO ("" for none).
    explicit TSyncRecorder(std::string fail = {})
        : TSyncRecorder([fail = std::move(fail)](const std::string& path) { return path == fail; }) {}
    // fails: whether the sync of the path fails with EIO.
    explicit TSyncRecorder(std::function<bool(const std::string&)> fails)
        : seam_([&fails](platform::TTestSeam& with) {
              {
                  std::lock_guard<platform::TMutex> guard(syncOrderLock);
                  syncOrder.clear();
              }
              with.SyncFailure = [fails = std::move(fails)](const std::string& path) {
                  std::lock_guard<platform::TMutex> guard(syncOrderLock);
                  syncOrder.push_back("sync " + path);
                  return fails(path) ? EIO : 0;
              };
              with.CheckStep = OnQuitStep;
          }) {}
    // The syncs of the given paths and the marks' sync after the first QUIT.
    static std::vector<std::string> AfterQuit(const std::vector<std::string>& paths) {
        std::lock_guard<platform::TMutex> guard(syncOrderLock);
        std::vector<std::string> out;
        const auto quit = std::find(syncOrder.begin(), syncOrder.end(), "QUIT");
        for (auto event = quit; event != syncOrder.end(); ++event) {
            if (*event == "MARKS") out.push_back(*event);
            for (const auto& path : paths)
                if (*event == "sync " + path) out.push_back(*event);
        }
        return out;
    }
    // The events up to the first QUIT (all when none), of the given paths.
    static std::vector<std::string> BeforeQuit(const std::vector<std::string>& paths) {
        std::lock_guard<platform::TMutex> guard(syncOrderLock);
        std::vector<std::string> out;
        for (const auto& event : syncOrder) {
            if (event == "QUIT") {
                out.push_back(event);
                break;
            }
            for (const auto& path : paths)
                if (event == "sync " + path) out.push_back(event);
        }
        return out;
    }

private:
    platform::TTestSeamScope seam_;
};
}  // namespace

// A session that deleted messages forces the records of its deletions to the
// disk before its QUIT: the inbox's data, the UIDL store's, and their folder's
// entries, one sync each. A session that deleted nothing syncs nothing. When
// a sync fails, the session ends without QUIT: the server keeps every
// message, the log names the file and the system's reason, and the next
// check kills what this one could not.
TEST(CheckAccountDovecot, AKillIsCommittedOnlyOnceItsRecordsAreOnTheDisk) {
    enum class TFail { None, Inbox, Uidls, Folder };
    for (const TFail fail : {TFail::None, TFail::Inbox, TFail::Uidls, TFail::Folder}) {
        SCOPED_TRACE(static_cast<int>(fail));
        DovecotPop3 dovecot(std::vector<DovecotPop3::User>{{"alice", "secret"}});
        for (const char* subject : {"ham-1", "SPAM1", "ham-2", "SPAM2"}) dovecot.AddMessage("alice", Plain(subject, "text"));
        CheckHarness h;
        VerdictBySubject verdicts({{"SPAM", 3, 500, 0}});
        const int32_t id = h.AddAccount(dovecot.Port(), "alice", "secret");
        const std::string inbox = TInboxFile::InboxFileName(id);
        const std::string uidls = records::GetUidlFileName(id);
        const std::string folder = platform::FolderOf(inbox);
        ASSERT_EQ(platform::FolderOf(uidls), folder);
        // Made before: the syncs of their making are not the commit's.
        {
            TInboxFile madeInbox(id);
            records::TUidlFile madeUidls(id);
        }
        const std::string failing = fail == TFail::Inbox ? inbox : fail == TFail::Uidls ? uidls
                                  : fail == TFail::Folder ? folder : std::string();
        TCheckAccountResults r;
        {
            TSyncRecorder recorder(failing);
            r = h.Check(id);
        }
        ASSERT_TRUE(dovecot.WaitForLog("Disconnected", 5000)) << dovecot.Log();
        const std::string told = Line(1501, {failing, std::strerror(EIO)});
        if (fail == TFail::None) {
            EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
            EXPECT_EQ(r.killed, 2);
            EXPECT_EQ(TSyncRecorder::BeforeQuit({inbox, uidls, folder}),
                      (std::vector<std::string>{"sync " + inbox, "sync " + uidls, "sync " + folder, "QUIT"}));
            // The kill marks written after the QUIT reach the disk as the
            // check ends, one sync per file (not at the files' close).
            std::vector<std::string> after = TSyncRecorder::AfterQuit({inbox, uidls});
            after.resize(std::min<size_t>(after.size(), 3));
            EXPECT_EQ(after, (std::vector<std::string>{"sync " + inbox, "sync " + uidls, "MARKS"}));
            EXPECT_EQ(Subjects(dovecot.Messages("alice")), (std::vector<std::string>{"ham-1", "ham-2"}));
            // Nothing deleted: nothing synced before the QUIT.
            dovecot.AddMessage("alice", Plain("ham-3", "text"));
            {
                TSyncRecorder recorder;
                EXPECT_EQ(h.Check(id).newMessages, 1);
            }
            EXPECT_EQ(TSyncRecorder::BeforeQuit({inbox, uidls, folder}), (std::vector<std::string>{"QUIT"}));
            continue;
        }
        EXPECT_TRUE(h.window.HasLine(id, told, TLogColour::clRed)) << told << "\n" << h.window.Dump(id);
        EXPECT_FALSE(r.IsSuccessful());
        EXPECT_EQ(r.killed, 0);
        EXPECT_EQ(Subjects(dovecot.Messages("alice")), (std::vector<std::string>{"ham-1", "SPAM1", "ham-2", "SPAM2"}));
        // The system marks the pages of a failed sync written, though the
        // disk never got them: the program ends on it, told once with the
        // file and the reason.
        EXPECT_TRUE(records::ShowWaitingDiskFailure());
        EXPECT_TRUE(records::FatalErrorRaised());
        EXPECT_NE(records::FatalErrorText().find(failing), std::string::npos) << records::FatalErrorText();
        EXPECT_NE(records::FatalErrorText().find(std::strerror(EIO)), std::string::npos) << records::FatalErrorText();
        // A check that runs before the end (a timed one) commits nothing on
        // what the cache shows: a sync now would succeed without it.
        const TCheckAccountResults later = h.Check(id);
        EXPECT_EQ(later.killed, 0);
        EXPECT_TRUE(h.window.HasLine(id, Line(1503, {}), TLogColour::clRed)) << h.window.Dump(id);
        EXPECT_EQ(Subjects(dovecot.Messages("alice")), (std::vector<std::string>{"ham-1", "SPAM1", "ham-2", "SPAM2"}));
        // The next start reads the files as the disk holds them: its check
        // kills them, and stores nothing twice.
        records::ForgetFatalError();
        const TCheckAccountResults again = h.Check(id);
        EXPECT_TRUE(again.IsSuccessful()) << h.window.Dump(id);
        EXPECT_EQ(again.killed, 2);
        EXPECT_EQ(Subjects(dovecot.Messages("alice")), (std::vector<std::string>{"ham-1", "ham-2"}));
        std::multiset<std::string> stored;
        for (const auto& record : h.Inbox(id)) stored.insert(record.GetSubject());
        for (const auto& subject : stored) EXPECT_EQ(stored.count(subject), 1u) << subject;
        EXPECT_EQ(stored.count("ham-1") + stored.count("ham-2"), 2u);
    }
}

// A killed message's kept copy is whole on the disk before the QUIT lets the
// server delete it: its attachment's data and the folders that name it are
// synced with the records, and a failed attachment sync keeps the message
// on the server.
TEST(CheckAccountDovecot, AKilledMessagesKeptCopyIsOnTheDiskBeforeTheQuit) {
    // One attachment is synced as a file; many, on a disk's own file system,
    // in one sync of that file system (asked of their folder). What fails:
    // the sync of each file, of the file system, or both.
    struct TCase {
        int copies;
        bool failFiles, failFileSystem;
    };
    for (const TCase c : {TCase{1, false, false}, TCase{1, true, false}, TCase{70, false, false},
                          TCase{70, false, true}, TCase{70, true, true}}) {
        const int copies = c.copies;
        const bool fail = c.failFiles || c.failFileSystem;
        SCOPED_TRACE(testing::Message() << copies << " attachments, files fail " << c.failFiles
                                        << ", file system fails " << c.failFileSystem);
        DovecotPop3 dovecot(std::vector<DovecotPop3::User>{{"alice", "secret"}});
        dovecot.AddMessage("alice", Plain("ham", "text"));
        dovecot.AddMessage("alice", WithAttachment("SPAM offer", copies));
        CheckHarness h;
        h.ChangeSettings([](checking::TCheckSettings& s) { s.saveACopyOfKilledMessages = true; });
        VerdictBySubject verdicts({{"SPAM", 3, 500, 0}});
        const int32_t id = h.AddAccount(dovecot.Port(), "alice", "secret");
        const std::string inbox = TInboxFile::InboxFileName(id);
        const std::string uidls = records::GetUidlFileName(id);
        const std::string mail = platform::FolderOf(inbox);
        const std::string account = platform::WithoutTrailingSlashes(h.AttachmentFolder(id));
        const std::string attachments = platform::FolderOf(account);
        const bool asOne = copies > 1 && platform::SyncsAsOne(account);
        // Without a sync of the file system there is none to fail.
        if (c.failFileSystem && !asOne) continue;
        // Made before: the syncs of their making are not the commit's.
        {
            TInboxFile madeInbox(id);
            records::TUidlFile madeUidls(id);
        }
        TCheckAccountResults r;
        {
            // The syncs the case fails, with EIO.
            TSyncRecorder recorder([c, account](const std::string& path) {
                return (c.failFileSystem && path == account) ||
                       (c.failFiles && platform::FolderOf(path) == account);
            });
            r = h.Check(id);
        }
        ASSERT_TRUE(dovecot.WaitForLog("Disconnected", 120000)) << dovecot.Log();
        // The attachments' names are made by the check: the files of their folder.
        std::vector<std::string> files;
        for (const auto& name : platform::ListFiles(account)) files.push_back(account + "/" + name);
        ASSERT_EQ(files.size(), static_cast<size_t>(copies));
        if (!fail) {
            EXPECT_EQ(r.killed, 1) << h.window.Dump(id);
            std::vector<std::string> paths = files;
            paths.insert(paths.end(), {inbox, uidls, account, attachments, mail});
            std::vector<std::string> expected;
            if (asOne)
                expected.push_back("sync " + account);
            else
                for (const auto& file : files) expected.push_back("sync " + file);
            for (const auto& path : {inbox, uidls, account, attachments, mail}) expected.push_back("sync " + path);
            expected.push_back("QUIT");
            EXPECT_EQ(TSyncRecorder::BeforeQuit(paths), expected);
            EXPECT_EQ(dovecot.Messages("alice").size(), 1u) << "the spam deleted";
            continue;
        }
        EXPECT_EQ(r.killed, 0);
        // The file whose sync failed; the folder when none of them failed
        // on its own (another file of that disk did).
        const std::vector<std::string> named = c.failFiles ? files : std::vector<std::string>{account};
        EXPECT_TRUE(std::any_of(named.begin(), named.end(), [&](const std::string& path) {
            return h.window.HasLine(id, Line(1501, {path, std::strerror(EIO)}), TLogColour::clRed);
        })) << h.window.Dump(id);
        EXPECT_EQ(dovecot.Messages("alice").size(), 2u) << "the server keeps both";
        EXPECT_TRUE(records::ShowWaitingDiskFailure());
        records::ForgetFatalError();
    }
}

namespace {
// The account's red lines of the last check that name a failed write of
// the mail files (the summary and the settings' own line left out).
std::vector<std::string> FailedWrites(const CheckHarness& h, int32_t id) {
    std::vector<std::string> red;
    for (const auto& line : h.window.Lines(id))
        if (line.colour == TLogColour::clRed && line.text.find("/Mail/") != std::string::npos) red.push_back(line.text);
    return red;
}
// Fills alice's mailbox with `count` plain messages of `bodyBytes` each,
// every `spamEvery`th one "SPAM n", the others "ham n"; their subjects.
std::vector<std::string> AddHamAndSpam(DovecotPop3& dovecot, int count, int spamEvery, size_t bodyBytes) {
    std::vector<std::string> subjects;
    for (int n = 1; n <= count; ++n) {
        subjects.push_back((n % spamEvery == 0 ? "SPAM " : "ham ") + std::to_string(n));
        dovecot.AddMessage("alice", Plain(subjects.back(), std::string(bodyBytes, 'x')));
    }
    return subjects;
}
// The whole subject of each message.
std::vector<std::string> WholeSubjects(const std::vector<std::string>& messages) {
    std::vector<std::string> subjects;
    for (const auto& m : messages) {
        const size_t at = m.find("Subject: ") + 9;
        subjects.push_back(m.substr(at, m.find_first_of("\r\n", at) - at));
    }
    return subjects;
}
}  // namespace

// The data folder's disk switched read-only by the kernel (as on a disk
// error) while a check stores and kills: what was stored before is not yet
// on the disk and can no longer get there, so the session ends without QUIT
// and the server keeps every message. The log says so once, and the stores
// that failed stopped the check with one line, not one per message.
TEST(CheckAccountDovecot, ADiskSwitchedReadOnlyDuringACheckCommitsNoKill) {
    testsupport::SmallFileSystem disk(testsupport::SmallFileSystem::TKind::Ext4, 32 * 1024 * 1024);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    constexpr int kMessages = 60;
    DovecotPop3 dovecot(std::vector<DovecotPop3::User>{{"alice", "secret"}});
    const std::vector<std::string> subjects = AddHamAndSpam(dovecot, kMessages, 3, 4000);
    const testsupport::TemporaryFolderAt onDisk(disk.Path());
    CheckHarness h;
    ASSERT_EQ(h.folder.Path().rfind(disk.Path(), 0), 0u);
    VerdictBySubject verdicts({{"SPAM", 3, 500, 0}});
    const int32_t id = h.AddAccount(dovecot.Port(), "alice", "secret");
    firstDeleSeen = false;
    atFirstDele = [&disk] { ASSERT_TRUE(disk.SwitchReadOnly()); };
    std::optional<platform::TTestSeamScope> steps;
    steps.emplace([](platform::TTestSeam& with) { with.CheckStep = OnDeleStep; });
    const TCheckAccountResults r = h.Check(id);
    steps.reset();
    atFirstDele = nullptr;
    ASSERT_TRUE(firstDeleSeen);
    ASSERT_TRUE(dovecot.WaitForLog("Disconnected", 5000)) << dovecot.Log();
    EXPECT_EQ(WholeSubjects(dovecot.Messages("alice")), subjects) << "no kill committed";
    EXPECT_EQ(r.killed, 0);
    EXPECT_FALSE(r.IsSuccessful());
    const std::string inbox = TInboxFile::InboxFileName(id);
    const std::string notSynced = Line(1501, {inbox, std::strerror(EROFS)});
    // Each failure once: the stores that failed stopped the check, and the
    // kills the server keeps are not told one by one.
    const std::vector<std::string> red = FailedWrites(h, id);
    ASSERT_FALSE(red.empty()) << h.window.Dump(id);
    EXPECT_EQ(red.back(), notSynced) << h.window.Dump(id);
    EXPECT_LE(red.size(), 2u) << h.window.Dump(id);
    if (red.size() == 2) {
        EXPECT_EQ(red[0], Line(1502, {inbox, std::strerror(EROFS)}));
    }
    for (const auto& line : h.window.Lines(id))
        EXPECT_FALSE(line.colour == TLogColour::clRed && line.text.find("Killing the") != std::string::npos) << line.text;
}

// A disk that fills during a check: the check stops at the first store that
// fails, says once which file and why, and commits only the kills whose
// records are on the disk; nothing is lost or stored twice. The next check,
// the disk still full, fetches again no more than it needs to meet the
// failure; once there is room, a check stores the rest.
TEST(CheckAccountDovecot, AFullDiskStopsTheCheckAtTheFirstFailedStore) {
    constexpr int kMessages = 600;
    DovecotPop3 dovecot(std::vector<DovecotPop3::User>{{"alice", "secret"}});
    const std::vector<std::string> subjects = AddHamAndSpam(dovecot, kMessages, 4, 3000);
    // A small tmpfs where it can be mounted; else a limit on the size of
    // this process's files, which fails the inbox's growth the same way.
    testsupport::SmallFileSystem disk(testsupport::SmallFileSystem::TKind::Tmpfs, 16 * 1024 * 1024);
    std::optional<testsupport::TemporaryFolderAt> onDisk;
    if (disk.Mounted()) onDisk.emplace(disk.Path());
    std::atomic<int> judged{0};
    VerdictBySubject verdicts({{"SPAM", 3, 500, 0}}, [&judged] { judged += 1; });
    CheckHarness h;
    h.ChangeSettings([](checking::TCheckSettings& s) { s.saveACopyOfKilledMessages = true; });
    const int32_t id = h.AddAccount(dovecot.Port(), "alice", "secret");
    const std::string inbox = TInboxFile::InboxFileName(id);
    const std::string uidls = records::GetUidlFileName(id);
    std::optional<testsupport::FileSizeLimit> limit;
    int reason = ENOSPC;
    if (disk.Mounted()) {
        struct statvfs fs {};
        ASSERT_EQ(::statvfs(disk.Path().c_str(), &fs), 0);
        const uint64_t used = (fs.f_blocks - fs.f_bfree) * fs.f_frsize;
        ASSERT_TRUE(disk.Resize(used + 160 * 1024));
    } else {
        std::cerr << "no tmpfs (" << disk.Why() << "): the files' size is limited instead\n";
        limit.emplace(160 * 1024);
        reason = EFBIG;
    }
    const TCheckAccountResults first = h.Check(id);
    std::vector<std::string> red = FailedWrites(h, id);
    ASSERT_EQ(red.size(), 1u) << h.window.Dump(id);
    EXPECT_TRUE(red[0] == Line(1502, {inbox, std::strerror(reason)}) ||
                red[0] == Line(1502, {uidls, std::strerror(reason)}))
        << red[0];
    EXPECT_FALSE(first.IsSuccessful());
    EXPECT_GT(first.newMessages, 0);
    // The summary of all accounts says it too, once.
    int summaries = 0;
    for (const auto& line : h.window.Lines(-1)) {
        if (line.text.find(red[0]) == std::string::npos) continue;
        summaries += 1;
        EXPECT_EQ(line.text.find("  "), std::string::npos) << "one space between the sentences: " << line.text;
    }
    EXPECT_EQ(summaries, 1) << h.window.Dump(-1);
    // Stopped at the failure: what was fetched beyond it is no more than the
    // records handed over ahead of their stores (at most 256) and the
    // retrievals sent ahead.
    EXPECT_LT(judged.load(), first.newMessages + first.killed + 300);
    auto expectNothingLostOrTwice = [&] {
        const std::vector<std::string> onServer = WholeSubjects(dovecot.Messages("alice"));
        std::multiset<std::string> stored;
        for (const auto& record : h.Inbox(id)) stored.insert(record.GetSubject());
        EXPECT_EQ(h.Uidls(id).size(), stored.size());
        for (const auto& subject : subjects) {
            const bool kept = std::find(onServer.begin(), onServer.end(), subject) != onServer.end();
            if (subject.rfind("ham", 0) == 0) {
                EXPECT_TRUE(kept) << subject;
            }
            EXPECT_LE(stored.count(subject), 1u) << subject;
            if (!kept) {
                EXPECT_EQ(stored.count(subject), 1u) << subject << " was killed with no record";
            }
        }
    };
    expectNothingLostOrTwice();
    EXPECT_EQ(kMessages - static_cast<int>(dovecot.Messages("alice").size()), first.killed);
    // The log says it stores no more, and then tells no retrieval: what the
    // walk had begun is fetched, not stored.
    {
        const auto lines = h.window.Lines(id);
        const auto stop = std::find_if(lines.begin(), lines.end(), [&](const auto& l) { return l.text == red[0]; });
        ASSERT_NE(stop, lines.end());
        EXPECT_TRUE(std::none_of(stop, lines.end(), [](const auto& l) { return l.text.rfind("Retrieving", 0) == 0; }))
            << h.window.Dump(id);
    }
    // Still full: the next check says it once. After a failure for lack of
    // room it looks at the free space first and fetches nothing at all.
    judged = 0;
    // The sessions dovecot has logged the end of, with what they fetched.
    const auto sessionEnds = [&dovecot] {
        std::vector<std::string> ends;
        const std::string log = dovecot.Log();
        for (size_t at = log.find("retr="); at != std::string::npos; at = log.find("retr=", at + 1))
            ends.push_back(log.substr(at, log.find_first_of(",\n", at) - at));
        return ends;
    };
    const size_t sessionsBefore = sessionEnds().size();
    const TCheckAccountResults second = h.Check(id);
    red = FailedWrites(h, id);
    EXPECT_EQ(second.newMessages, 0);
    if (disk.Mounted()) {
        EXPECT_TRUE(red.empty()) << h.window.Dump(id);
        int told = 0;
        for (const auto& line : h.window.Lines(id))
            told += line.text.rfind("The disk of the mail folder ", 0) == 0 &&
                    line.text.find("too little for the next message") != std::string::npos;
        EXPECT_EQ(told, 1) << h.window.Dump(id);
        EXPECT_EQ(judged.load(), 0);
        std::vector<std::string> ends = sessionEnds();
        for (int waited = 0; ends.size() <= sessionsBefore && waited < 120000; waited += 20) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ends = sessionEnds();
        }
        ASSERT_GT(ends.size(), sessionsBefore) << dovecot.Log();
        EXPECT_EQ(ends.back(), "retr=0/0") << dovecot.Log();
    } else {
        EXPECT_EQ(red.size(), 1u) << h.window.Dump(id);
        EXPECT_LT(judged.load(), 300);
    }
    expectNothingLostOrTwice();
    // Room again: the rest is stored.
    if (disk.Mounted())
        ASSERT_TRUE(disk.Resize(16 * 1024 * 1024));
    else
        limit.reset();
    const TCheckAccountResults third = h.Check(id);
    EXPECT_TRUE(third.IsSuccessful()) << h.window.Dump(id);
    EXPECT_TRUE(FailedWrites(h, id).empty()) << h.window.Dump(id);
    expectNothingLostOrTwice();
    EXPECT_EQ(dovecot.Messages("alice").size(), static_cast<size_t>(kMessages * 3 / 4));
}

// A re-check that finds nothing new changes no file of the account: the
// inbox, the UIDL store and their clean-close notes keep their bytes and
// their times; a new message then is stored as ever.
TEST(CheckAccountDovecot, AReCheckThatFindsNothingNewLeavesTheAccountsFilesAsTheyWere) {
    DovecotPop3 dovecot(std::vector<DovecotPop3::User>{{"alice", "secret"}});
    for (const char* subject : {"ham1", "ham2", "ham3"}) dovecot.AddMessage("alice", Plain(subject, "text"));
    CheckHarness h;
    const int32_t id = h.AddAccount(dovecot.Port(), "alice", "secret");
    ASSERT_EQ(h.Check(id).newMessages, 3);
    const std::vector<std::string> files{TInboxFile::InboxFileName(id), records::GetUidlFileName(id),
                                         records::CleanCloseNoteName(TInboxFile::InboxFileName(id)),
                                         records::CleanCloseNoteName(records::GetUidlFileName(id))};
    auto state = [&files] {
        std::vector<std::string> out;
        for (const auto& path : files) {
            struct stat st {};
            EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
            out.push_back(path + " " + std::to_string(st.st_mtim.tv_sec) + "." + std::to_string(st.st_mtim.tv_nsec) +
                          " " + std::to_string(st.st_ctim.tv_sec) + "." + std::to_string(st.st_ctim.tv_nsec) + "\n" +
                          testsupport::ReadWholeFile(path));
        }
        return out;
    };
    const auto before = state();
    for (int round = 0; round < 2; ++round) {
        const auto r = h.Check(id);
        EXPECT_EQ(r.newMessages, 0);
        EXPECT_EQ(r.errors, 0);
        EXPECT_EQ(state(), before) << "round " << round;
    }
    dovecot.AddMessage("alice", Plain("ham4", "text"));
    EXPECT_EQ(h.Check(id).newMessages, 1);
    EXPECT_EQ(h.Uidls(id).size(), 4u);
    EXPECT_EQ(h.Inbox(id).size(), 4u);
    EXPECT_EQ(h.Check(id).newMessages, 0);
}

namespace {

// The user's Re-retrieve stores the message's new record before its old one
// goes: a kill -9 between the two leaves both under one UIDL, and the next
// open keeps the new one alone (its saved file with it, the old record's
// file gone), so the next check finds every message once. The account holds
// "ham1", "ham2" (with an attachment) and "ham3"; changeServer runs before
// the Re-retrieve of "ham2", checkKept sees the record kept.
void RetrieveAgainKilledBetweenItsTwoWrites(CheckHarness& h, int32_t id, const std::function<void()>& changeServer,
                                            const std::function<void(const TMessageRecord&)>& checkKept) {
    ASSERT_TRUE(h.Check(id).IsSuccessful()) << h.window.Dump(id);
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 3u);
    const TMessageRecord old = *BySubject(inbox, "ham2");
    ASSERT_EQ(old.attachments.size(), 1u);
    ASSERT_TRUE(platform::FileExists(old.attachments[0].path));
    const std::vector<std::string> uidls = h.Uidls(id);
    const std::string inboxFile = TInboxFile::InboxFileName(id);
    const size_t before = testsupport::ReadWholeFile(inboxFile).size();

    changeServer();
    ASSERT_TRUE(CheckKilledAt(h.folder.Path(), id, "inbox", 1, false, old.uidl));
    ASSERT_GT(testsupport::ReadWholeFile(inboxFile).size(), before) << "the new record was appended";

    // The next open.
    inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 3u);
    for (const char* subject : {"ham1", "ham2", "ham3"})
        EXPECT_EQ(std::count_if(inbox.begin(), inbox.end(), [&](const TMessageRecord& r) { return r.GetSubject() == subject; }), 1)
            << subject;
    const TMessageRecord* kept = BySubject(inbox, "ham2");
    ASSERT_EQ(kept->attachments.size(), 1u);
    EXPECT_NE(kept->attachments[0].path, old.attachments[0].path) << "the new record was kept";
    EXPECT_TRUE(platform::FileExists(kept->attachments[0].path));
    EXPECT_FALSE(platform::FileExists(old.attachments[0].path)) << "the old record's file went with it";
    checkKept(*kept);
    EXPECT_EQ(h.Uidls(id), uidls);

    TCheckAccountResults r = h.Check(id);
    EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
    EXPECT_EQ(r.newMessages, 0);
    EXPECT_EQ(h.Inbox(id).size(), 3u);
    EXPECT_EQ(h.Uidls(id), uidls);
}

}  // namespace

TEST(CheckAccountScripted, ARetrieveAgainKilledBetweenItsTwoWritesLeavesTheNewRecordOnce) {
    CheckHarness h;
    ScriptedPop3 pop3;
    pop3.messages = {Plain("ham1", "one"), WithAttachment("ham2"), Plain("ham3", "three")};
    testsupport::ScriptedPeer peer([&](testsupport::PeerSocket& s) { pop3.Serve(s); }, 10);
    int32_t id = h.AddAccount(peer.Port(), "alice", "secret");
    RetrieveAgainKilledBetweenItsTwoWrites(
        h, id,
        [&] {
            // The server's copy changed meanwhile: the new record tells itself apart.
            pop3.messages[1] = testsupport::MessageWithAttachment("From: ann@example.org\r\nSubject: ham2\r\n",
                                                                  "new.pdf", "application/pdf", "JVBERi0xLjQKbmV3");
        },
        [](const TMessageRecord& kept) {
            EXPECT_EQ(testsupport::ReadWholeFile(kept.attachments.at(0).path), "%PDF-1.4\nnew");
        });
}

TEST(CheckAccountDovecot, ARetrieveAgainKilledBetweenItsTwoWritesLeavesTheNewRecordOnce) {
    DovecotPop3 dovecot({DovecotPop3::User{"alice", "secret"}});
    dovecot.AddMessage("alice", Plain("ham1", "one"));
    dovecot.AddMessage("alice", WithAttachment("ham2"));
    dovecot.AddMessage("alice", Plain("ham3", "three"));
    CheckHarness h;
    int32_t id = h.AddAccount(dovecot.Port(), "alice", "secret");
    RetrieveAgainKilledBetweenItsTwoWrites(h, id, [] {}, [](const TMessageRecord&) {});
    EXPECT_EQ(dovecot.Messages("alice").size(), 3u);
}
