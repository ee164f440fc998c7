// The check manager and its rounds with real check workers against dovecot,
// a POP3 peer that stalls, and the main-window double.
#include "WorkerWaitsScope.h"
#include "checking/CheckAccounts.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>

#include "CheckHarness.h"
#include "DovecotPop3.h"
#include "OpenLockHolder.h"
#include "FakeNmcli.h"
#include "ScriptedPeer.h"
#include "StallingPop3.h"
#include "checking/CheckAccount.h"
#include "checking/CheckThreads.h"
#include "checking/RASManager.h"
#include "filtering/CountriesFile.h"
#include "filtering/FiltersFile.h"
#include "filtering/InboxFile.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/DesktopHooks.h"
#include "platform/StringTable.h"
#include "platform/Termination.h"
#include "platform/TestSeam.h"
#include "records/AccountsFile.h"
#include "records/ComplaintsFile.h"
#include "records/DataFile.h"
#include "records/RecordTexts.h"
#include "records/Settings.h"
#include "records/UidlFile.h"

using filtering::TCountriesFile;
using filtering::TFilterRecord;
using filtering::TFiltersFile;
using filtering::TInboxFile;
using filtering::ctContains;
using filtering::faSpam;
using filtering::ftSubject;

using records::AppInfo;
using records::AttachmentsFolderName;
using records::MaxDate;
using records::SoundsFolderName;
using records::TAccountEvent;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TComplaintsFile;
using records::TSettings;
using records::TUidlFile;
using records::evNewMail;
using records::evSpam;

using namespace checking;
using testsupport::CheckHarness;
using testsupport::DovecotPop3;
using testsupport::OpenLockHolder;
using testsupport::PeerSocket;
using testsupport::ScriptedPeer;
using testsupport::StallingPop3;
using testsupport::TWorkerWaitsScope;

namespace {

std::string Mail(const std::string& subject) {
    return "From: ann@example.org\r\nTo: someone@example.net\r\nSubject: " + subject +
           "\r\nDate: Mon, 14 Dec 2026 06:00:00 +0000\r\n\r\nHello.\r\n";
}

std::string Line(int id, std::initializer_list<platform::TFormatArg> args = {}) {
    return args.size() == 0 ? platform::LoadStr(id) : platform::FmtLoadStr(id, args);
}

// A clock whose waits pass a hundred times faster than real time.
class FastClock : public platform::TTickClock {
public:
    uint32_t GetTickCount() override { return virtualMs.load(); }
    void Sleep(uint32_t ms) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        virtualMs += ms * 100;
    }
    std::atomic<uint32_t> virtualMs{1000};
};

// Four hours of the fast clock: at least a few seconds of real time.
constexpr uint32_t FastHours = 4 * 3600 * 1000;

class FastClockScope {
public:
    FastClockScope() { platform::SetTickClock(&clock); }
    ~FastClockScope() { platform::SetTickClock(nullptr); }
    FastClock clock;
};

class CheckAccountsTest : public ::testing::Test {
protected:
    void MakeManager() {
        TAccountsFile accounts;
        mgr = std::make_unique<TCheckAccounts>(accounts);
        mgr->PlaySounds = [this](const std::vector<std::string>& files) { sounds.push_back(files); };
        mgr->OpenProgram = [this](const std::string& entry) { programs.push_back(entry); };
    }
    // Processes events until nothing checks any more.
    bool WaitIdle(int timeoutMs = 120000) {
        QElapsedTimer t;
        t.start();
        while (mgr->IsChecking()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (t.elapsed() > timeoutMs) return false;
        }
        return true;
    }
    template <class Pred>
    bool WaitFor(Pred pred, int timeoutMs = 120000) {
        QElapsedTimer t;
        t.start();
        while (!pred()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (t.elapsed() > timeoutMs) return false;
        }
        return true;
    }
    int Workers() const {
        int n = 0;
        for (const auto& s : mgr->Slots()) n += s.worker ? 1 : 0;
        return n;
    }
    int Pending() const {
        int n = 0;
        for (const auto& s : mgr->Slots()) n += s.pending ? 1 : 0;
        return n;
    }
    // The All Accounts tab's texts.
    std::vector<std::string> AllLines() const {
        std::vector<std::string> out;
        for (const auto& l : h.window.Lines(-1)) out.push_back(l.text);
        return out;
    }
    std::string AccountName(int32_t id) {
        TAccountsFile accounts;
        TAccountRecord r;
        accounts.FindById(r, id);
        return r.AccountName;
    }

    CheckHarness h;
    std::unique_ptr<TCheckAccounts> mgr;
    std::vector<std::vector<std::string>> sounds;
    std::vector<std::string> programs;
};

}  // namespace

TEST_F(CheckAccountsTest, LimitOfOneRunsThreeAccountsOneAfterAnotherInOneRound) {
    DovecotPop3 server({{"alice", "secret"}, {"bob", "secret"}, {"carol", "secret"}});
    std::vector<int32_t> ids;
    for (const char* user : {"alice", "bob", "carol"}) {
        server.AddMessage(user, Mail(std::string("for ") + user));
        ids.push_back(h.AddAccount(server.Port(), user, "secret"));
    }
    h.window.maxChecks = 1;
    MakeManager();
    ASSERT_EQ(mgr->Slots().size(), 3u);
    EXPECT_EQ(mgr->RoundStart(), MaxDate) << "no round yet";
    h.window.AddLog("a line of the last round", TLogColour::clBlue);

    EXPECT_FALSE(mgr->CheckAccounts({})) << "the round goes on";
    EXPECT_EQ(Workers(), 1);
    EXPECT_EQ(Pending(), 2);
    EXPECT_TRUE(mgr->Slots()[0].worker) << "the first account in slot order starts";
    EXPECT_TRUE(h.window.exitEnabled) << "Exit is enabled again once the start call returned";
    EXPECT_EQ(h.window.statePanelText, Line(1764));
    ASSERT_TRUE(WaitIdle());

    // Each end started the next: the logins never overlapped.
    std::vector<std::string> expected;
    for (int32_t id : ids) {
        std::string name = AccountName(id);
        expected.push_back(Line(1055, {name}));
        expected.push_back(Line(1063, {name}) + "Checked 1 new message. ");
    }
    EXPECT_EQ(AllLines(), expected) << h.window.Dump(-1);
    // Dovecot writes a session's logout line a moment after the client has gone.
    ASSERT_TRUE(server.WaitForLog("pop3(carol)", 120000)) << server.Log();
    std::string log = server.Log();
    size_t at = 0;
    for (const char* user : {"alice", "bob", "carol"}) {
        size_t login = log.find(std::string("Login: user=<") + user + ">", at);
        ASSERT_NE(login, std::string::npos) << log;
        size_t logout = log.find("Logged out", login);
        ASSERT_NE(logout, std::string::npos) << log;
        at = logout;
    }

    // One round, one summary over the three checks.
    EXPECT_EQ(mgr->RoundResults().newMessages, 3);
    EXPECT_EQ(h.window.statePanelText,
              TCheckAccounts::RoundSummary(mgr->RoundStart(), false, mgr->RoundResults()));
    EXPECT_EQ(h.window.statePanelText.rfind("Last checked at ", 0), 0u) << h.window.statePanelText;
    EXPECT_NE(h.window.statePanelText.find(", found 3 new messages"), std::string::npos);
    EXPECT_EQ(h.window.trayChecking, (std::vector<bool>{true, false}));
    EXPECT_NE(mgr->RoundStart(), MaxDate);
    for (int32_t id : ids) EXPECT_EQ(h.Inbox(id).size(), 1u);
}

// A mail proxy kind the settings file names wrongly is no proxy: the check
// logs on directly. One that names a SOCKS proxy without its server says
// so in the check's cause.
TEST_F(CheckAccountsTest, AnUnknownMailProxyKindChecksWithoutAProxyAndAMissingProxyIsNamed) {
    DovecotPop3 server({DovecotPop3::User{"alice", "secret"}});
    const int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    MakeManager();
    int stored = 0;
    for (const char* kind : {"128", "2147483647", "3"}) {
        SCOPED_TRACE(kind);
        {
            platform::TIniFile ini(records::SettingsFileName());
            ASSERT_TRUE(ini.WriteString("Proxy", "MailProxyType", kind));
        }
        server.AddMessage("alice", Mail(std::string("sent with kind ") + kind));
        h.window.ClearAccountLog(id);
        mgr->CheckAccount(TCheckAccountParas(id, true, false));
        ASSERT_TRUE(WaitIdle());
        if (std::string(kind) != "3") {
            EXPECT_EQ(h.Inbox(id).size(), static_cast<size_t>(++stored)) << h.window.Dump(id);
            continue;
        }
        EXPECT_EQ(h.Inbox(id).size(), static_cast<size_t>(stored));
        EXPECT_NE(h.window.Dump(id).find("proxy"), std::string::npos) << h.window.Dump(id);
    }
}

// A check started while another thread holds the mail files' open lock (as
// a running worker does while it opens or closes its files) does not keep
// the window waiting: the thread lets go only after the window has served
// its calls twenty times one after another, and the check then starts and
// stores the mail. (A start that waited for the lock would never serve them:
// the thread gives up after two minutes, and the test fails.)
TEST_F(CheckAccountsTest, AStartDoesNotWaitForAWorkerHoldingTheFilesOpenLock) {
    DovecotPop3 server({DovecotPop3::User{"alice", "secret"}});
    server.AddMessage("alice", Mail("while the lock was held"));
    const int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    MakeManager();
    std::atomic<bool> holding{false}, gaveUp{false};
    std::atomic<int> served{0};
    std::thread worker([&] {
        records::MailFilesOpenLock().Enter();
        holding = true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (int n = 0; n < 20 && !gaveUp; ++n) {
            QMetaObject::invokeMethod(QCoreApplication::instance(), [&served] { ++served; });
            while (served <= n && !gaveUp) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (std::chrono::steady_clock::now() > deadline) gaveUp = true;
            }
        }
        records::MailFilesOpenLock().Leave();
    });
    while (!holding) std::this_thread::yield();
    mgr->CheckAccount(TCheckAccountParas(id, true, false));
    worker.join();
    EXPECT_FALSE(gaveUp) << "the start waited for the lock without serving the window's events";
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(h.Inbox(id).size(), 1u) << h.window.Dump(id);
}

TEST_F(CheckAccountsTest, RequestsMergeWhileTheCheckRunsAndStartAtItsEndInTheSameRound) {
    StallingPop3 stall;
    DovecotPop3 server({DovecotPop3::User{"alice", "secret"}});
    server.AddMessage("alice", Mail("one"));
    server.AddMessage("alice", Mail("two"));
    int32_t id = h.AddAccount(stall.Port(), "alice", "secret");
    MakeManager();

    mgr->CheckAccount(TCheckAccountParas(id, true, false));
    ASSERT_TRUE(mgr->Slots()[0].worker);
    ASSERT_TRUE(WaitFor([&] { return stall.Accepted() == 1; }));

    // Kills asked meanwhile wait in one merged request; a plain check is
    // dropped, since the running check checks mail.
    TCheckAccountParas kill1(id, true, false);
    kill1.AddKillMessage(TKillMessagePara("gone-1", -1, 3, 0));
    TCheckAccountParas kill2(id, true, false);
    kill2.AddKillMessage(TKillMessagePara("gone-2", -1, 3, 0));
    kill2.AddKillMessage(TKillMessagePara("gone-1", -1, 5, 4));
    mgr->CheckAccount(kill1);
    mgr->CheckAccount(kill2);
    mgr->CheckAccount(TCheckAccountParas(id, true, false));
    ASSERT_TRUE(mgr->Slots()[0].pending);
    const TCheckAccountParas& pending = *mgr->Slots()[0].pending;
    EXPECT_TRUE(pending.checkMail);
    ASSERT_EQ(pending.killMessages.size(), 2u);
    EXPECT_EQ(pending.killMessages[0].uidl, "gone-1");
    EXPECT_EQ(pending.killMessages[0].action, 3) << "the first entry wins";
    EXPECT_EQ(pending.killMessages[1].uidl, "gone-2");
    EXPECT_EQ(Workers(), 1);

    // The waiting request reads the account anew when it starts: point it at dovecot.
    {
        TAccountsFile accounts;
        TAccountRecord r;
        ASSERT_TRUE(accounts.FindById(r, id));
        r.IncomingPort = server.Port();
        ASSERT_TRUE(accounts.UpdateAccount(r, id));
    }
    stall.Release();
    ASSERT_TRUE(WaitIdle());

    std::string name = AccountName(id);
    auto lines = AllLines();
    ASSERT_GE(lines.size(), 4u) << h.window.Dump(-1);
    EXPECT_EQ(lines[0], Line(1055, {name}));
    EXPECT_EQ(lines[1], Line(1493, {name})) << "the first check's log-on met a closed connection";
    EXPECT_EQ(lines[2], Line(1089, {name})) << "then the queued kills started, in the same round";
    EXPECT_EQ(h.Inbox(id).size(), 2u);
    EXPECT_EQ(mgr->RoundResults().loginFailed, 1);
    EXPECT_EQ(mgr->RoundResults().newMessages, 2);
    EXPECT_EQ(h.window.trayChecking, (std::vector<bool>{true, false}));
    EXPECT_NE(h.window.statePanelText.find(", some errors occurred, found 2 new messages"), std::string::npos)
        << h.window.statePanelText;
}

TEST_F(CheckAccountsTest, AQueuedKillWaitsForItsOwnAccountNotForAnother) {
    StallingPop3 stall;
    DovecotPop3 server({DovecotPop3::User{"bob", "secret"}});
    server.AddMessage("bob", Mail("for bob"));
    int32_t a = h.AddAccount(stall.Port(), "alice", "secret");
    int32_t b = h.AddAccount(server.Port(), "bob", "secret");
    MakeManager();

    mgr->CheckAccounts({TCheckAccountParas(a, true, false), TCheckAccountParas(b, true, false)});
    ASSERT_EQ(Workers(), 2);
    TCheckAccountParas kill(a, true, false);
    kill.AddKillMessage(TKillMessagePara("x", -1, 3, 0));
    mgr->CheckAccount(kill);
    ASSERT_TRUE(WaitFor([&] { return mgr->Slots()[1].worker == nullptr; }));
    EXPECT_TRUE(mgr->Slots()[0].worker);
    EXPECT_TRUE(mgr->Slots()[0].pending) << "bob's end does not start alice's kill";
    EXPECT_TRUE(mgr->IsChecking());

    mgr->StopCheckAccount(a);
    EXPECT_FALSE(mgr->Slots()[0].pending) << "a stop drops the waiting request";
    stall.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(stall.Accepted(), 1) << "the dropped kill never ran";
}

TEST_F(CheckAccountsTest, StopByForceShutsTheConnectionDownAfterTheWaitAndLogsIt) {
    StallingPop3 stall;
    int32_t id = h.AddAccount(stall.Port(), "alice", "secret", [](TAccountRecord& r) { r.General.ServerTimeout = 60; });
    MakeManager();
    // The fast clock passes the wait after the shut-down in a few turns: a
    // bound of hours leaves the worker the time it takes to end.
    const TWorkerWaitsScope waits([](platform::TWorkerWaits& w) { w.CheckShutdownMs = FastHours; });
    mgr->CheckAccount(TCheckAccountParas(id, true, false));
    ASSERT_TRUE(WaitFor([&] { return stall.Accepted() == 1; }));

    FastClockScope fast;
    uint32_t before = fast.clock.virtualMs;
    mgr->StopCheckAccountByForce(id);
    EXPECT_GE(fast.clock.virtualMs - before, 10000u) << "the worker had its 10 s to stop";
    EXPECT_FALSE(mgr->IsChecking());
    EXPECT_TRUE(WaitFor([&] { return stall.ClosedByClient() == 1; }, 120000)) << "the connection was cut";

    std::string name = AccountName(id);
    auto own = h.window.Lines(id);
    ASSERT_GE(own.size(), 2u);
    EXPECT_EQ(own.back().text, Line(1389));
    EXPECT_EQ(own.back().colour, TLogColour::clRed);
    auto all = h.window.Lines(-1);
    ASSERT_GE(all.size(), 2u);
    EXPECT_EQ(all.back().text, Line(1390, {name}));
    EXPECT_EQ(all.back().colour, TLogColour::clRed);
    // The worker's own summary came first.
    EXPECT_EQ(all[all.size() - 2].colour, TLogColour::clRed);
    EXPECT_NE(all[all.size() - 2].text.find(name), std::string::npos);
    EXPECT_EQ(h.window.trayChecking.back(), false) << "the round ended with the worker";
}

TEST_F(CheckAccountsTest, StopByForceOfACheckThatStopsInTimeWritesNoForceLines) {
    DovecotPop3 server({DovecotPop3::User{"alice", "secret"}});
    for (int i = 0; i < 5; ++i) server.AddMessage("alice", Mail("m" + std::to_string(i)));
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    MakeManager();
    mgr->CheckAccount(TCheckAccountParas(id, true, false));
    mgr->StopCheckAccountByForce(id);
    EXPECT_FALSE(mgr->IsChecking());
    for (const auto& l : h.window.Lines(id)) EXPECT_NE(l.text, Line(1389));
    for (const auto& l : h.window.Lines(-1)) EXPECT_EQ(l.text.find("by force"), std::string::npos) << l.text;
    EXPECT_EQ(mgr->RoundResults().canceled, 1);
    EXPECT_NE(h.window.statePanelText.find(", Canceled"), std::string::npos) << h.window.statePanelText;
}

TEST_F(CheckAccountsTest, ShutDownWaitsAMinuteThenCutsABlockedWorkerLoose) {
    StallingPop3 stall;
    DovecotPop3 server({DovecotPop3::User{"bob", "secret"}});
    int32_t a = h.AddAccount(stall.Port(), "alice", "secret", [](TAccountRecord& r) { r.General.ServerTimeout = 60; });
    h.AddAccount(server.Port(), "bob", "secret");
    MakeManager();
    // As above: the worker cut loose has the time it takes to end.
    const TWorkerWaitsScope waits([](platform::TWorkerWaits& w) { w.CheckShutdownMs = FastHours; });
    mgr->CheckAccounts({});
    ASSERT_TRUE(WaitFor([&] { return stall.Accepted() == 1 && mgr->Slots()[1].worker == nullptr; }));

    FastClockScope fast;
    uint32_t before = fast.clock.virtualMs;
    mgr->StopAllAndWait();
    EXPECT_FALSE(mgr->IsChecking());
    EXPECT_TRUE(mgr->LeftBehind().empty());
    EXPECT_GE(fast.clock.virtualMs - before, 60000u);
    EXPECT_TRUE(WaitFor([&] { return stall.ClosedByClient() == 1; }, 120000)) << "the connection was cut";
    // The worker ended through its own end handler: its log-on failed, or it
    // noticed the stop.
    auto all = h.window.Lines(-1);
    ASSERT_FALSE(all.empty());
    const std::string& last = all.back().text;
    EXPECT_TRUE(last == Line(1061, {AccountName(a)}) || last.rfind(Line(1072, {AccountName(a)}), 0) == 0)
        << h.window.Dump(-1);
    EXPECT_EQ(all.back().colour, TLogColour::clRed);
    mgr.reset();  // nothing left to wait for
}

// A check that does not end even once its connection is cut (it waits for
// the mail files' open lock to close its files): a stop by force says so and
// the check keeps its slot; the shut-down returns after its bounds, leaves
// it behind and names the account, and the manager can go. The check ends
// later by itself, and is freed without reaching the manager.
TEST_F(CheckAccountsTest, ACheckThatDoesNotEndIsLeftBehindAndEndsWithoutTheManager) {
    StallingPop3 stall;
    const int32_t id =
        h.AddAccount(stall.Port(), "alice", "secret", [](TAccountRecord& r) { r.General.ServerTimeout = 60; });
    MakeManager();
    const TWorkerWaitsScope waits([](platform::TWorkerWaits& w) { w.CheckStopMs = w.CheckShutdownMs = 300; });
    mgr->CheckAccount(TCheckAccountParas(id, true, false));
    ASSERT_TRUE(WaitFor([&] { return stall.Accepted() == 1; }));
    // The worker has its files open: it needs the lock again to close them.
    OpenLockHolder lock;
    {
        FastClockScope fast;
        mgr->StopCheckAccountByForce(id);
    }
    EXPECT_TRUE(WaitFor([&] { return stall.ClosedByClient() == 1; }, 120000)) << "the connection was cut";
    EXPECT_TRUE(h.window.HasLine(id, Line(1498), TLogColour::clRed)) << h.window.Dump(id);
    EXPECT_EQ(Workers(), 1) << "the check keeps its slot: no second one starts on its files";
    EXPECT_TRUE(mgr->IsAccountChecking(id));

    mgr->StopAllAndWait();
    EXPECT_EQ(mgr->LeftBehind(), std::vector<int32_t>{id});
    EXPECT_FALSE(mgr->IsChecking());
    EXPECT_EQ(Pending(), 0);
    EXPECT_EQ(h.window.trayChecking, (std::vector<bool>{true, false})) << "the round ended without it";
    // Nor does one start after it was left behind.
    mgr->CheckAccount(TCheckAccountParas(id, true, false));
    EXPECT_EQ(Workers(), 0);
    EXPECT_EQ(h.window.Lines(-1).back().text, Line(1460, {id, Line(1499)})) << h.window.Dump(-1);
    mgr.reset();

    lock.LetGo();
    // Its end is told in the log as any end, and reaches no manager.
    const size_t startLines = h.window.Lines(-1).size();
    ASSERT_TRUE(WaitFor([&] { return h.window.Lines(-1).size() > startLines; }, 120000)) << h.window.Dump(-1);
    EXPECT_TRUE(checking::WaitForThreadsJoinedAside(120000)) << "the check was freed";
}

// A check whose end raises (its settings file cannot be written: a folder
// took its name) is handed over all the same: its slot is free, the round
// ends, its log says why, and the manager goes on as before.
TEST_F(CheckAccountsTest, ACheckWhoseEndFailsIsHandedOverAndItsLogSaysWhy) {
    DovecotPop3 server({DovecotPop3::User{"alice", "secret"}});
    server.AddMessage("alice", Mail("first"));
    const int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    MakeManager();
    const std::string ini = records::SettingsFileName();
    EXPECT_FALSE(mgr->CheckAccount(TCheckAccountParas(id, true, false)));
    ASSERT_EQ(Workers(), 1);
    // No event has run since the worker started: its end comes after this.
    std::filesystem::remove(ini);
    std::filesystem::create_directory(ini);
    const bool ended = WaitIdle();
    std::filesystem::remove(ini);
    if (!ended) {
        // The slot keeps the freed check, which the manager's end would reach.
        (void)mgr.release();
        FAIL() << "the check was not handed over\n" << h.window.Dump(id);
    }
    EXPECT_EQ(h.window.trayChecking, (std::vector<bool>{true, false})) << "the round ended";
    EXPECT_TRUE(h.window.HasLine(id, Line(records::sUnableToWriteFileBecause, {ini, std::strerror(EISDIR)}),
                                 TLogColour::clRed))
        << h.window.Dump(id);
    EXPECT_EQ(mgr->RoundResults().newMessages, 1);
    EXPECT_EQ(mgr->RoundResults().errors, 1) << "the end's failure";

    mgr->StopCheckAccount(id);
    mgr->StopAllChecks();
    server.AddMessage("alice", Mail("second"));
    mgr->CheckAccount(TCheckAccountParas(id, true, false));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(h.Inbox(id).size(), 2u) << h.window.Dump(id);
    mgr->StopAllAndWait();
    EXPECT_TRUE(mgr->LeftBehind().empty());
}

// A start that waits for the mail files' open lock is dropped by what comes
// meanwhile: a stop of its account or of all, the start guard saying no, the
// program's end asked for from outside. Once the lock is let go no check
// starts, nothing waits in the slot, and the server sees no log-on.
TEST_F(CheckAccountsTest, AStartWaitingForTheFilesOpenLockIsDroppedByAStopOrTheEnd) {
    DovecotPop3 server({DovecotPop3::User{"alice", "secret"}});
    server.AddMessage("alice", Mail("stays"));
    const int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    MakeManager();
    bool guardSays = true;
    mgr->SetStartGuard([&guardSays] { return guardSays; });
    enum class TDrop { StopAll, StopAccount, Guard, Termination };
    const struct {
        const char* what;
        bool allAccounts;
        TDrop drop;
    } cases[] = {
        {"a check of all, all stopped", true, TDrop::StopAll},
        {"a check of all, its account stopped", true, TDrop::StopAccount},
        {"a check of the account, all stopped", false, TDrop::StopAll},
        {"a check of the account, the account stopped", false, TDrop::StopAccount},
        {"the start guard says no", false, TDrop::Guard},
        {"the end asked for from outside", true, TDrop::Termination},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The start the case before dropped leaves its step for the lock
        // until the lock is free: it has run (and opened nothing) first.
        ASSERT_TRUE(WaitFor([] { return !checking::StepWaitsFor(&records::MailFilesOpenLock()); }));
        OpenLockHolder lock;
        // Runs once the start waits for the lock, then lets it go.
        bool dropped = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (dropped || !checking::StepWaitsFor(&records::MailFilesOpenLock())) return;
            dropped = true;
            switch (c.drop) {
            case TDrop::StopAll: mgr->StopAllChecks(); break;
            case TDrop::StopAccount: mgr->StopCheckAccount(id); break;
            case TDrop::Guard: guardSays = false; break;
            case TDrop::Termination: platform::RequestTermination(); break;
            }
            lock.Release();
        });
        poll.start();
        if (c.allAccounts)
            mgr->CheckAccounts({});
        else
            mgr->CheckAccount(TCheckAccountParas(id, true, false));
        poll.stop();
        lock.LetGo();
        guardSays = true;
        platform::ClearTerminationRequest();
        EXPECT_TRUE(dropped) << "the start did not wait for the lock";
        EXPECT_EQ(Workers(), 0);
        EXPECT_EQ(Pending(), 0);
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(h.window.Lines(-1).empty()) << h.window.Dump(-1);
    }
    EXPECT_EQ(server.Log().find("Login: user=<alice>"), std::string::npos) << server.Log();
    EXPECT_TRUE(h.Inbox(id).empty());
    // The next start goes ahead as ever.
    mgr->CheckAccount(TCheckAccountParas(id, true, false));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(h.Inbox(id).size(), 1u) << h.window.Dump(id);
}

TEST_F(CheckAccountsTest, StopAllDuringTheStartLoopEndsItAndLosesTheRest) {
    DovecotPop3 server({{"alice", "secret"}, {"bob", "secret"}});
    h.AddAccount(server.Port(), "alice", "secret");
    h.AddAccount(server.Port(), "bob", "secret");
    MakeManager();
    h.window.hiddenInTray = true;
    h.window.promptOpen = true;
    // Runs at the loop's first event processing, before any slot is looked at.
    QTimer::singleShot(0, [&] { mgr->StopCheckAccounts({}); });
    EXPECT_TRUE(mgr->CheckAccounts({})) << "nothing started, so the round ended at once";
    EXPECT_EQ(Workers(), 0);
    EXPECT_FALSE(mgr->IsChecking());
    EXPECT_EQ(h.window.Lines(-1).size(), 0u);
    EXPECT_EQ(h.window.statePanelText.find("Last checked at "), 0u);
    EXPECT_TRUE(h.window.exitEnabled);
    // Hidden in the tray: the new-mail notice takes the place of the normal icon.
    EXPECT_EQ(h.window.trayChecking, (std::vector<bool>{true}));
    EXPECT_EQ(h.window.notified.size(), 1u);
    EXPECT_TRUE(h.window.promptAutoClose) << "the open new-mail window may close by itself now";
}

// The main-window double that runs a call when a worker clears its log tab,
// which happens inside the manager's start loop.
class NestingWindow : public testsupport::MainWindowDouble {
public:
    void ClearAccountLog(int32_t accountId) override {
        MainWindowDouble::ClearAccountLog(accountId);
        if (auto f = std::move(onClear)) {
            onClear = nullptr;
            f();
        }
    }
    std::function<void()> onClear;
};

// The main-window double that notes, as each check's end is told, whether
// the account's files were closed by then, with their clean close noted.
class EndWatchingWindow : public testsupport::MainWindowDouble {
public:
    explicit EndWatchingWindow(int32_t accountId) : accountId_(accountId) {}
    void CheckFinished() override {
        ends.push_back(TInboxFile::OpenCount(accountId_) == 0 && TUidlFile::OpenCount(accountId_) == 0 &&
                       platform::FileExists(records::CleanCloseNoteName(TInboxFile::InboxFileName(accountId_))));
    }
    std::vector<bool> ends;

private:
    int32_t accountId_;
};

TEST_F(CheckAccountsTest, ACheckEndedOrStoppedHasClosedItsFilesCleanlyWhenItsEndIsToldOnce) {
    DovecotPop3 server({DovecotPop3::User{"alice", "secret"}});
    int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    MakeManager();
    for (bool stop : {false, true}) {
        for (int i = 0; i < 20; ++i) server.AddMessage("alice", Mail("m" + std::to_string(i)));
        platform::DeleteFile(records::CleanCloseNoteName(TInboxFile::InboxFileName(id)));
        EndWatchingWindow window(id);
        mgr->CheckAccount(TCheckAccountParas(id, true, false));
        if (stop) mgr->StopCheckAccount(id);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(window.ends, std::vector<bool>{true}) << (stop ? "stopped" : "ended");
        EXPECT_EQ(mgr->RoundResults().canceled, stop ? 1 : 0);
    }
    checking::SetWindowServices(h.window.Roles());
}

TEST_F(CheckAccountsTest, ACheckOfAllAccountsIsIgnoredWhileAnotherIsStarting) {
    DovecotPop3 server({{"alice", "secret"}, {"bob", "secret"}});
    server.AddMessage("alice", Mail("a"));
    server.AddMessage("bob", Mail("b"));
    h.AddAccount(server.Port(), "alice", "secret");
    h.AddAccount(server.Port(), "bob", "secret");
    MakeManager();
    int nested = -1;
    {
        NestingWindow window;
        window.onClear = [&] { nested = mgr->CheckAccounts({}) ? 1 : 0; };
        mgr->CheckAccounts({});
        EXPECT_EQ(nested, 0) << "the pass that is starting its workers ignores a second one";
        EXPECT_EQ(Workers(), 2);
        ASSERT_TRUE(WaitIdle());
        EXPECT_EQ(mgr->RoundResults().newMessages, 2) << "each account was checked once";
    }
    checking::SetWindowServices(h.window.Roles());
}

TEST_F(CheckAccountsTest, AWorkerOfADeletedAccountStaysBusyUntilItEnds) {
    StallingPop3 stall;
    int32_t id = h.AddAccount(stall.Port(), "alice", "secret");
    MakeManager();
    mgr->CheckAccount(TCheckAccountParas(id, true, false));
    ASSERT_TRUE(WaitFor([&] { return stall.Accepted() == 1; }));

    mgr->DeleteAccount(id);
    EXPECT_EQ(mgr->Slots()[0].accountId, -1);
    EXPECT_TRUE(mgr->HasBusySlots());
    EXPECT_TRUE(mgr->IsChecking());
    h.window.maxChecks = 1;
    EXPECT_TRUE(mgr->IsMaxCheckingReached()) << "its worker still takes a place";

    // A new account gets a new slot and its attachment folder.
    mgr->AddAccount(4711);
    EXPECT_EQ(mgr->Slots().size(), 2u);
    EXPECT_TRUE(platform::DirectoryExists(mgr->GetAccountDirectory(4711)));

    stall.Release();
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(mgr->Slots()[0].worker, nullptr);
    EXPECT_EQ(h.window.trayChecking, (std::vector<bool>{true, false}));
}

TEST_F(CheckAccountsTest, ARequestThatCannotStartIsReportedAfterTheRetries) {
    MakeManager();
    mgr->AddAccount(999);  // a slot without an account record
    FastClockScope fast;
    uint32_t before = fast.clock.virtualMs;
    EXPECT_TRUE(mgr->CheckAccount(TCheckAccountParas(999, true, false)));
    EXPECT_GE(fast.clock.virtualMs - before, 10000u);
    EXPECT_EQ(Workers(), 0);
    auto all = h.window.Lines(-1);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].text.rfind("The check of account 999 could not start", 0), 0u) << all[0].text;
    EXPECT_EQ(all[0].colour, TLogColour::clRed);
    // A request for an account without a slot does nothing.
    EXPECT_TRUE(mgr->CheckAccount(TCheckAccountParas(12345, true, false)));
    EXPECT_FALSE(mgr->IsChecking());
}

// The window's thread does not start a check's thread itself; one the system
// finds no room for is tried again, and after the retries the check ends as
// a failed one, counted in the round.
TEST_F(CheckAccountsTest, ACheckThreadIsStartedAsideAndOneThatCannotStartEndsAsAFailedCheck) {
    DovecotPop3 server({DovecotPop3::User{"alice", "secret"}});
    server.AddMessage("alice", Mail("hello"));
    const int32_t id = h.AddAccount(server.Port(), "alice", "secret");
    MakeManager();
    const std::thread::id window = std::this_thread::get_id();
    struct Case {
        int refusals;  // starts refused before one is let through (-1: all)
        bool checks;
    };
    for (Case c : {Case{2, true}, Case{-1, false}}) {
        SCOPED_TRACE(c.refusals);
        std::atomic<int> asked{0};
        std::atomic<bool> onWindowsThread{false};
        std::optional<platform::TTestSeamScope> refusing;
        refusing.emplace([&](platform::TTestSeam& with) {
            with.RefuseThreadStart = [&] {
                if (std::this_thread::get_id() == window) onWindowsThread = true;
                return c.refusals < 0 || asked++ < c.refusals;
            };
        });
        FastClockScope fast;
        const uint32_t before = fast.clock.virtualMs;
        EXPECT_FALSE(mgr->CheckAccount(TCheckAccountParas(id, true, false))) << "the round goes on";
        EXPECT_EQ(Workers(), 1) << "the check is under way while its thread is started";
        ASSERT_TRUE(WaitIdle());
        refusing.reset();
        EXPECT_FALSE(onWindowsThread);
        EXPECT_EQ(Workers(), 0);
        const std::string log = h.window.Dump(id);
        if (c.checks) {
            EXPECT_EQ(mgr->RoundResults().newMessages, 1) << log;
            EXPECT_EQ(mgr->RoundResults().errors, 0) << log;
            EXPECT_EQ(log.find("could not start"), std::string::npos) << log;
        } else {
            EXPECT_GE(fast.clock.virtualMs - before, checking::StartRetryMs) << "tried again for the retries' time";
            EXPECT_EQ(mgr->RoundResults().errors, 1) << log;
            const std::string told = "The check of account " + std::to_string(id) + " could not start";
            bool red = false;
            for (const auto& line : h.window.Lines(id))
                red = red || (line.text.rfind(told, 0) == 0 && line.colour == TLogColour::clRed);
            EXPECT_TRUE(red) << log;
        }
    }
    EXPECT_NE(server.Log().find("Login: user=<alice>"), std::string::npos) << "the first case checked";
}

// A check whose thread could not be started ends (its slot is freed, the
// round counts it) also when its red line fails; the shut-down, which waits
// for every slot, then ends too. (Were the failure to stop the check's end,
// the slot would stay busy for ever and the shut-down would never return.)
TEST_F(CheckAccountsTest, ACheckThatCouldNotStartEndsAlsoWhenItsLineFails) {
    const int32_t id = h.AddAccount(1, "alice", "secret");
    MakeManager();
    std::atomic<int> lineFailures{0};
    std::optional<platform::TTestSeamScope> failing;
    failing.emplace([&lineFailures](platform::TTestSeam& with) {
        with.RefuseThreadStart = [] { return true; };
        with.UnstartedLine = [&lineFailures] {
            ++lineFailures;
            throw std::runtime_error("no room for the line");
        };
    });
    FastClockScope fast;
    mgr->CheckAccount(TCheckAccountParas(id, true, false));
    EXPECT_EQ(Workers(), 1);
    const bool ended = WaitFor([&] { return lineFailures > 0 && Workers() == 0; }, 120000);
    failing.reset();
    if (!ended) {
        // The shut-down would wait for the slot for ever: the manager is let go unended.
        (void)mgr.release();
        FAIL() << "the check did not end";
    }
    EXPECT_EQ(lineFailures, 1);
    EXPECT_EQ(mgr->RoundResults().errors, 1);
    mgr->StopAllAndWait();
    EXPECT_FALSE(mgr->IsChecking());
}

TEST_F(CheckAccountsTest, TheRoundEndPlaysOpensAndCountsOnce) {
    DovecotPop3 server({{"alice", "secret"}, {"bob", "secret"}});
    int32_t filterId;
    {
        TFiltersFile filters;
        TFilterRecord r;
        r.Definition.Clear();
        r.Definition.FilterType = ftSubject;
        r.Definition.ConditionType1 = ctContains;
        r.Definition.ConditionText1 = "offer";
        r.Definition.FilterActionType = faSpam;
        r.HitCount = 5;
        ASSERT_TRUE(filters.Append(r));
        ASSERT_TRUE(filters.Flush());
        filterId = filters.FindEqual(r);
    }
    ASSERT_GE(filterId, 0);
    std::optional<platform::TTestSeamScope> offers;
    offers.emplace([filterId](platform::TTestSeam& with) {
        with.Verdict = [filterId](const platform::TJudgedMessage& m, int32_t& id, std::string& reason,
                                  uint16_t& recipients) -> uint8_t {
            if (m.Subject.find("offer") == std::string::npos) return 255;
            id = filterId;
            reason = "offer";
            recipients = 0;
            return 2;
        };
    });
    auto events = [](TAccountRecord& r) {
        for (auto& e : r.General.Events) e = TAccountEvent{};
        r.General.Events[evNewMail] = {true, "ding.wav", true, false};
        r.General.Events[evSpam] = {true, "alarm.wav", true, false};
        r.General.MailProgramPath = "/opt/mail/reader";
        r.General.MailProgramName = "Reader";
    };
    for (const char* user : {"alice", "bob"}) {
        server.AddMessage(user, Mail("special offer"));
        server.AddMessage(user, Mail("hello"));
        h.AddAccount(server.Port(), user, "secret", events);
    }
    MakeManager();
    mgr->CheckAccounts({});
    ASSERT_TRUE(WaitIdle());
    offers.reset();

    ASSERT_EQ(sounds.size(), 1u);
    // Spam came first, so the new-mail sound was not collected; the spam
    // sound of the two accounts plays once.
    ASSERT_EQ(sounds[0].size(), 1u);
    EXPECT_EQ(sounds[0][0], AppInfo.Folder + SoundsFolderName + "alarm.wav");
    EXPECT_EQ(programs, (std::vector<std::string>{"/opt/mail/reader"}));
    {
        TFiltersFile filters;
        EXPECT_EQ(filters.ReadHitCountAt(filterId), 7) << "two hits in the round, added once";
    }
    EXPECT_EQ(mgr->RoundResults().spams, 2);
    EXPECT_EQ(mgr->RoundResults().newMessages, 4);
}

TEST_F(CheckAccountsTest, DialsAtTheRoundStartWhenOfflineAndHangsUpAtItsEnd) {
    testsupport::FakeNmcli nmcli;
    nmcli.AddProfile("DSL", "user", "pass");
    nmcli.SetOnline(false);
    TRASManager ras;
    ASSERT_TRUE(ras.IsUsable());
    DialUpManager = &ras;
    DovecotPop3 server({DovecotPop3::User{"alice", "secret"}});
    int32_t id = h.AddAccount(server.Port(), "alice", "secret", [](TAccountRecord& r) {
        r.UseOwnConnectionSettings = true;
        r.General.ConnectionType = 1;
        r.General.DialUpIfNotConnected = true;
        r.General.DialUpEntry = "DSL";
        r.General.AutoHangUp = true;
    });
    MakeManager();
    mgr->CheckAccount(TCheckAccountParas(id, true, false));
    EXPECT_NE(nmcli.Calls().find("up|id|DSL"), std::string::npos) << nmcli.Calls();
    EXPECT_EQ(nmcli.Calls().find("down|id|DSL"), std::string::npos) << "not before the round ends";
    ASSERT_TRUE(WaitIdle());
    EXPECT_NE(nmcli.Calls().find("connection|down|id|DSL"), std::string::npos) << nmcli.Calls();

    // Online: no dial.
    nmcli.Remove("calls");
    nmcli.SetOnline(true);
    mgr->CheckAccount(TCheckAccountParas(id, true, false));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(nmcli.Calls().find("up|id"), std::string::npos) << nmcli.Calls();

    // Without a usable dial-up manager no round dials or hangs up.
    DialUpManager = nullptr;
    nmcli.SetOnline(false);
    nmcli.Remove("calls");
    mgr->CheckAccount(TCheckAccountParas(id, true, false));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(nmcli.Calls(), "");
}

// A dial that fails is a red line naming the connection, and the round does
// not go on as if it had dialled: no check starts (the machine is offline),
// nothing is hung up, the round's summary has an error. A start asked for
// while the dial waits waits for its result and goes with it.
TEST_F(CheckAccountsTest, AFailedDialIsARedLineAndTheRoundDoesNotGoOnAsDialled) {
    testsupport::FakeNmcli nmcli;
    nmcli.AddProfile("DSL", "user", "pass");
    nmcli.SetOnline(false);
    nmcli.Put("fail-up", "");
    TRASManager ras;
    ASSERT_TRUE(ras.IsUsable());
    DialUpManager = &ras;
    struct TNoManager {
        ~TNoManager() { DialUpManager = nullptr; }
    } noManager;
    DovecotPop3 server({DovecotPop3::User{"alice", "secret"}, DovecotPop3::User{"bob", "secret"}});
    const auto dialUp = [](TAccountRecord& r) {
        r.UseOwnConnectionSettings = true;
        r.General.ConnectionType = 1;
        r.General.DialUpIfNotConnected = true;
        r.General.DialUpEntry = "DSL";
        r.General.AutoHangUp = true;
    };
    const int32_t alice = h.AddAccount(server.Port(), "alice", "secret", dialUp);
    const int32_t bob = h.AddAccount(server.Port(), "bob", "secret");
    MakeManager();
    // The round's start runs from within the event loop, as the window's
    // commands and timers start it: the connection's state query and the
    // dial let the loop go on. `whileHeld` runs from the loop once the call
    // that `marker` names has begun and is held (the fake's `hold` file),
    // however long the machine takes to get there; then the call goes on.
    const auto checkAlice = [&](const std::string& hold, const std::string& marker,
                                const std::function<void()>& whileHeld) {
        nmcli.Put(hold, "");
        const size_t callsBefore = nmcli.Calls().size();
        bool ran = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (ran || nmcli.Calls().find(marker, callsBefore) == std::string::npos) return;
            ran = true;
            whileHeld();
            nmcli.Remove(hold);
        });
        QEventLoop loop;
        QTimer::singleShot(0, &loop, [&] {
            poll.start();
            mgr->CheckAccount(TCheckAccountParas(alice, true, false));
            loop.quit();
        });
        loop.exec();
        poll.stop();
        nmcli.Remove(hold);
        EXPECT_TRUE(ran) << nmcli.Calls();
    };
    // Bob's check is asked for while alice's round asks for the connection's
    // state, and again while it dials: it waits for the dial, which fails.
    for (const auto& [hold, marker] : {std::pair<std::string, std::string>{"hold-connectivity", "networking|connectivity"},
                                       {"hold-up", "connection|up"}}) {
        SCOPED_TRACE(hold);
        h.window.ClearAllAccountsLog();
        checkAlice(hold, marker, [&] { EXPECT_FALSE(mgr->CheckAccount(TCheckAccountParas(bob, true, false))); });
        ASSERT_TRUE(WaitIdle());
        EXPECT_TRUE(h.window.HasLine(-1, "Dialling the connection 'DSL' failed.", TLogColour::clRed))
            << h.window.Dump(-1);
        EXPECT_TRUE(h.window.Lines(alice).empty()) << h.window.Dump(alice);
        EXPECT_TRUE(h.window.Lines(bob).empty()) << h.window.Dump(bob);
        EXPECT_EQ(mgr->RoundResults().errors, 1);
        EXPECT_EQ(nmcli.Calls().find("down|id"), std::string::npos) << nmcli.Calls();
        EXPECT_FALSE(mgr->IsChecking());
    }

    // The same with a dial that goes through: the held request starts after it.
    nmcli.Remove("fail-up");
    checkAlice("hold-up", "connection|up", [&] {
        EXPECT_FALSE(mgr->CheckAccount(TCheckAccountParas(bob, true, false)));
        EXPECT_TRUE(h.window.Lines(bob).empty()) << "not before the dial's result";
    });
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(h.window.Lines(alice).empty());
    EXPECT_FALSE(h.window.Lines(bob).empty());
    EXPECT_NE(nmcli.Calls().find("connection|down|id|DSL"), std::string::npos) << nmcli.Calls();
}

TEST_F(CheckAccountsTest, TheSnapshotIsTakenAtTheRoundStartOnly) {
    MakeManager();
    {
        TSettings s;
        s.SetNeverAutoKillMessage(false);
        s.SetNeverAutoSendErrorMessageAndComplain(false);
        s.SetMailProxyType(3);
        s.SetMailProxyServer("proxy.local");
        s.SetMailProxyPassword("pw");
        s.SetFilterTypeActive(3, true);
    }
    testsupport::WriteWholeFile(TCountriesFile::GetCountriesFileName(),
                                "Version=1.0\r\nActionType=2\r\n\r\nde,Germany=1\r\nfr,France=0\r\nnl,Netherlands=1\r\n");
    // The default templates do not exist: nothing to complain with.
    mgr->LoadSettings();
    auto first = mgr->Settings();
    EXPECT_TRUE(first->noComplaints);
    EXPECT_EQ(first->mailProxyType, 3);
    EXPECT_EQ(first->mailProxyServer, "proxy.local");
    EXPECT_EQ(first->mailProxyPassword, "pw");
    EXPECT_EQ(first->countryCodes, "de,nl,");
    EXPECT_EQ(first->countryAction, 2);
    EXPECT_EQ(first->accountFolderBase, AppInfo.Folder + AttachmentsFolderName);
    ASSERT_TRUE(first->htmlMarkers) << "the round's HTML-mail markers";

    std::string errorPath;
    {
        TSettings s;
        errorPath = s.GetDefaultSendErrorMessageFilePathName();
        s.SetFilterTypeActive(3, false);
    }
    TComplaintsFile t(errorPath);
    t.Description = "Standard error";
    t.Subject = "Undeliverable";
    ASSERT_TRUE(t.SaveToFile());
    testsupport::WriteWholeFile(TCountriesFile::GetCountriesFileName(),
                                "Version=1.0\r\nActionType=3\r\n\r\nfr,France=1\r\n");
    mgr->LoadSettings();
    auto second = mgr->Settings();
    EXPECT_FALSE(second->noComplaints) << "a template with a description allows complaints";
    EXPECT_EQ(second->errorTemplate.Description, "Standard error");
    EXPECT_EQ(second->countryCodes, "de,nl,") << "country category off: the earlier values stay";
    EXPECT_EQ(second->countryAction, 2);
    EXPECT_TRUE(first->noComplaints) << "an earlier snapshot never changes";

    platform::DeleteFile(errorPath);
    {
        TSettings s;
        s.SetNeverAutoSendErrorMessageAndComplain(false);
    }
    mgr->LoadSettings();
    EXPECT_TRUE(mgr->Settings()->errorTemplate.Description.empty()) << "a deleted template is not carried over";
    EXPECT_TRUE(mgr->Settings()->noComplaints);
    {
        TSettings s;
        s.SetNeverAutoKillMessage(true);
    }
    ASSERT_TRUE(t.SaveToFile());
    mgr->LoadSettings();
    EXPECT_TRUE(mgr->Settings()->noComplaints);
    EXPECT_TRUE(mgr->Settings()->neverAutoKillMessage);
}

TEST(CheckRounds, KindsStatusTextsAndSummaries) {
    auto request = [](bool clear, bool kill, bool complaint, bool forward) {
        TCheckAccountParas p(1, true, clear);
        if (kill) p.AddKillMessage(TKillMessagePara("u", -1, 3, 0));
        if (complaint) {
            TSendComplaintMessagePara c;
            c.recipient = "abuse@example.org";
            p.AddSendComplaintMessage(c);
        }
        if (forward) {
            TForwardMessagePara f;
            f.to = "x@example.org";
            p.AddForwardMessage(f);
        }
        return p;
    };
    struct Case {
        std::vector<TCheckAccountParas> requests;
        TRoundKind kind;
        int text;
    } cases[] = {
        {{}, TRoundKind::Check, 1764},
        {{request(false, false, false, false)}, TRoundKind::Check, 1764},
        {{request(false, false, true, false), request(false, false, false, true)}, TRoundKind::Complaint, 1761},
        {{request(false, true, false, false), request(false, false, false, true)}, TRoundKind::Forward, 1760},
        {{request(false, true, false, false), request(true, false, false, false)}, TRoundKind::ClearInbox, 1762},
        {{request(false, true, false, false), request(false, false, false, false)}, TRoundKind::Kill, 1763},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TCheckAccounts::RoundKind(c.requests), c.kind);
        EXPECT_EQ(TCheckAccounts::RoundStatusText(c.kind), platform::LoadStr(c.text));
    }
    EXPECT_EQ(platform::LoadStr(1760), "Start forwarding messages...");
    EXPECT_EQ(platform::LoadStr(1764), "Checking mail...");

    platform::TDateTime at = platform::EncodeDateTime(2026, 12, 14, 7, 5, 30);
    TCheckAccountResults r;
    EXPECT_EQ(TCheckAccounts::RoundSummary(at, false, r), "Last checked at 07:05, no new messages arrived");
    EXPECT_EQ(TCheckAccounts::RoundSummary(at, true, r), "Last operated at 07:05");
    r.canceled = 1;
    r.errors = 2;
    r.newMessages = 3;
    r.killed = 4;
    r.complaintsSent = 1;
    r.errorsSent = 2;
    r.forwarded = 5;
    EXPECT_EQ(TCheckAccounts::RoundSummary(at, false, r),
              "Last checked at 07:05, Canceled, found 3 new messages, killed 4 messages, "
              "Sent 3 complaint or error messages, forwarded 5 messages");
    r.canceled = 0;
    r.newMessages = 0;
    EXPECT_EQ(TCheckAccounts::RoundSummary(at, true, r),
              "Last operated at 07:05, some errors occurred, killed 4 messages, Sent 3 complaint or error messages, "
              "forwarded 5 messages");
    // A count of one is told in the singular.
    r.newMessages = r.killed = r.forwarded = r.complaintsSent = 1;
    r.errorsSent = 0;
    EXPECT_EQ(TCheckAccounts::RoundSummary(at, false, r),
              "Last checked at 07:05, some errors occurred, found 1 new message, killed 1 message, "
              "Sent 1 complaint or error message, forwarded 1 message");
}

TEST(CheckRounds, CollectedEntriesOpenAsWebPagesOrPrograms) {
    // The window's hooks open them on the desktop; these record what they get.
    struct TDesktop : platform::TDesktopHooks {
        std::vector<std::string> pages, programs;
        bool OpenWebPage(const std::string& url) override {
            pages.push_back(url);
            return true;
        }
        bool StartProgram(const std::string& program) override {
            programs.push_back(program);
            return true;
        }
    } desktop;
    platform::SetDesktopHooks(&desktop);
    for (const char* entry : {"https://mail.example.org/inbox", " www.example.org ", "file:///etc/passwd",
                              "javascript://alert(1)", "", "   ", "/opt/mail reader "})
        OpenProgramOrWebPage(entry);
    platform::SetDesktopHooks(nullptr);
    EXPECT_EQ(desktop.pages, (std::vector<std::string>{"https://mail.example.org/inbox", "http://www.example.org"}));
    EXPECT_EQ(desktop.programs, std::vector<std::string>{"/opt/mail reader"}) << "started by its path, without arguments";
}
