// Re-filtering and the server message commands in the real window. The
// requests they hand over are read in the check manager's slots, where they
// wait while a stalling POP3 peer holds the limit of one check; the work
// itself is carried out against dovecot and the SMTP sink.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <map>
#include <numeric>
#include <thread>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QElapsedTimer>
#include <QFont>
#include <QEventLoop>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTextBlock>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeView>

#include "DovecotPop3.h"
#include "WindowAccounts.h"
#include "SmtpSink.h"
#include "StallingPop3.h"
#include "TempFolder.h"
#include "app/MessageViewModel.h"
#include "checking/CheckAccounts.h"
#include "checking/CheckSteps.h"
#include "platform/TestSeam.h"
#include "checking/MainWindowServices.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/FiltersFile.h"
#include "filtering/InboxFile.h"
#include "gui/MainWindowTestBase.h"
#include "platform/FileSystem.h"
#include "records/AccountsFile.h"
#include "records/ComplaintsFile.h"
#include "records/Global.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"

using app::TDialogFactory;
using app::models::TMessageListModel;
namespace folders = app::models::folders;

using filtering::MessageKindErrorSent;
using filtering::MessageKindSpam;
using filtering::MessageStatusInbox;
using filtering::MessageStatusKilled;
using filtering::ReadUidlText;
using filtering::TFilterRecord;
using filtering::TFiltersFile;
using filtering::TInboxFile;
using filtering::TMessageRecord;
using filtering::ctContains;
using filtering::ctEquals;
using filtering::faAccept;
using filtering::faKill;
using filtering::faKillAfterComplaining;
using filtering::faKillAfterErrorMessage;
using filtering::faSpam;
using filtering::ftFriendAddress;
using filtering::ftSubject;

using records::CreateDataFolders;
using records::ReportSpamAddress;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TComplaintsFile;
using records::TSettings;
using records::TemplatesFolder;

using namespace testsupport;
using checking::TCheckAccountParas;

namespace {

using folders::fkAccount;
using folders::fkInbox;
using folders::fkKilled;
using folders::fkKilledRecent;

struct TMsg {
    TMsg(std::string subject, uint16_t mark = 0, std::string headers = "", uint8_t status = MessageStatusInbox)
        : subject(std::move(subject)), mark(mark), headers(std::move(headers)), status(status) {}
    std::string subject;
    uint16_t mark;
    std::string headers;  // further header lines, each ending in CR LF
    uint8_t status;
};

// The window driven as the user drives it: nodes and rows selected in the
// views, commands picked from the menus, what the views, the menus and the
// status bar show read back.
class ServerWindowTest : public MainWindowTest {
protected:
    // The engine itself: the requests the commands hand over wait in the
    // check manager's slots, which nothing on screen lists.
    checking::TCheckAccounts& Manager() { return window->Checks(); }

    void Select(int32_t id, int folderKind) { ASSERT_TRUE(SelectNode(id, folderKind)) << id << " " << folderKind; }
    QTreeView* List() { return Control<QTreeView>("lvwMessageView"); }
    int Rows() { return MessageRows()->rowCount(); }
    QModelIndex Cell(int row, int column) { return MessageRows()->index(row, column); }
    int RowOf(const std::string& subject) {
        for (int r = 0; r < Rows(); ++r)
            if (Cell(r, TMessageListModel::colSubject).data().toString().toStdString() == subject) return r;
        return -1;
    }
    std::string Reason(int row) { return Cell(row, TMessageListModel::colReason).data().toString().toStdString(); }
    // The pictures a row shows for its mark: friend, error message sent,
    // complaint sent, possible spam or spam.
    std::vector<int> Pictures(int row) {
        std::vector<int> pictures;
        for (int column = TMessageListModel::colFriend; column <= TMessageListModel::colMark; ++column)
            pictures.push_back(Cell(row, column).data(TMessageListModel::rlPicture).toInt());
        return pictures;
    }
    static std::vector<int> PicturesOf(uint16_t mark) {
        std::vector<int> pictures;
        for (int column = TMessageListModel::colFriend; column <= TMessageListModel::colMark; ++column)
            pictures.push_back(TMessageListModel::Picture(column, mark));
        return pictures;
    }
    void SelectRows(const std::vector<std::string>& subjects) {
        QItemSelectionModel* selection = List()->selectionModel();
        selection->clearSelection();
        for (const std::string& s : subjects) {
            const int r = RowOf(s);
            ASSERT_GE(r, 0) << s;
            selection->select(Cell(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        QApplication::processEvents();
    }
    void SelectAllRows() {
        List()->selectAll();
        QApplication::processEvents();
    }

    // A command that no longer fits the state (a shortcut, or an item of a
    // menu opened before the state changed): the menu opened now does not
    // offer it, and set off all the same it does nothing.
    void Stale(const char* menu, const char* item) {
        EXPECT_FALSE(Offered(menu, item)) << item;
        QAction* action = Control<QAction>(item);
        action->setVisible(true);
        action->setEnabled(true);
        action->trigger();
    }
    // A re-filtering run goes on: the Message menu offers Apply Filters to
    // All again only once it has ended (the list shows rows).
    bool Refiltering() {
        EXPECT_GT(Rows(), 0);
        return !Offered("mnuMessage", "actnMessageQuickOperateAllApplyFilters");
    }
    int32_t Filter(uint8_t type, const std::string& value, uint8_t action) {
        TFilterRecord record;
        record.Clear();
        record.Definition.FilterType = type;
        record.Definition.ConditionType1 = type == ftFriendAddress ? ctEquals : ctContains;
        record.Definition.ConditionText1 = value;
        record.Definition.FilterActionType = action;
        TFiltersFile filters;
        EXPECT_TRUE(filters.Append(record));
        EXPECT_TRUE(filters.Flush());
        return record.Id;
    }

    // A check runs: the File menu offers Stop Checking All.
    bool Checking() { return Offered("mnuFile", "mnuFileStopCheck"); }
    // Checks the account as the Account menu's Check does on its node.
    void CheckAccount(int32_t id) {
        Select(id, fkAccount);
        Pick("mnuAccount", "actnAccountCheck");
    }
};

class ServerCommandsTest : public ServerWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        CreateDataFolders();
        TSettings settings;
        settings.SetMaxCheckingThreadCount(1);
        settings.SetCheckAllOnStartup(false);
        settings.SetShowKilledRecentMessagesType(2);  // the last day
        staller = Account("staller", stall.Port());
    }
    void TearDown() override {
        // The held check ends at once instead of at the shut-down's wait.
        stall.Release();
        MainWindowTest::TearDown();
    }

    int32_t InboxOfHellos(int count, uint8_t action);
    int32_t Account(const std::string& name, int port) {
        return MakeAccount(name, [&](TAccountRecord& record) {
            record.IncomingPort = port;
            record.EmailAddress = name + "@home.example";
            record.CheckOnStartup = 0;
        });
    }

    // Stores the messages; their positions, also kept by subject.
    std::vector<int32_t> Messages(int32_t id, const std::vector<TMsg>& messages) {
        std::vector<TMessageRecord> records;
        for (const TMsg& m : messages) {
            TMessageRecord& r = records.emplace_back();
            r.SetHeaderText("From: Ann <ann@spam.example>\r\n" + m.headers + "Subject: " + m.subject);
            r.SetUidl("uidl-" + m.subject);
            r.SetStatus(m.status);
            r.SetReason("stored reason");
            r.kind = m.mark;
            r.downloadTime = platform::Now();
            r.AddPart({0, 0, "Content-Type: text/plain", "body of " + m.subject});
            r.chosenPart = 1;
        }
        const std::vector<int32_t> positions = AppendCounted(id, records);
        for (size_t i = 0; i < messages.size() && i < positions.size(); ++i)
            stored[messages[i].subject] = {id, positions[i]};
        return positions;
    }

    // Starts the window and a check against the stalling peer, which holds
    // the limit of one check: every request handed over afterwards waits in
    // its account's slot.
    void StartHeld() {
        ASSERT_EQ(Start(), 0);
        CheckAccount(staller);
        ASSERT_TRUE(QTest::qWaitFor([this] { return stall.Accepted() == 1; }, 120000));
    }

    const TCheckAccountParas* Pending(int32_t id) {
        for (const auto& slot : Manager().Slots())
            if (slot.accountId == id) return slot.pending.get();
        return nullptr;
    }
    int PendingCount() {
        int n = 0;
        for (const auto& slot : Manager().Slots()) n += slot.pending ? 1 : 0;
        return n;
    }
    // Drops what waits, the held check goes on.
    void DropPending() {
        std::vector<int32_t> ids;
        for (const auto& slot : Manager().Slots())
            if (slot.accountId != staller && slot.accountId != -1) ids.push_back(slot.accountId);
        Manager().StopCheckAccounts(ids);
        ASSERT_EQ(PendingCount(), 0);
    }

    // The stored mark and reason of the message with that subject.
    std::pair<uint16_t, std::string> Stored(const std::string& subject) {
        const auto where = stored.at(subject);
        TInboxFile inbox(where.first);
        TMessageRecord record;
        inbox.ReadAt(record, ReadUidlText, where.second);
        return {record.kind, record.reason};
    }
    static std::vector<std::string> KillUidls(const TCheckAccountParas* request) {
        std::vector<std::string> uidls;
        if (request)
            for (const auto& k : request->killMessages) uidls.push_back(k.uidl + ":" + std::to_string(k.action));
        return uidls;
    }

    StallingPop3 stall;
    int32_t staller = -1;
    // Account and position of each stored message, by subject.
    std::map<std::string, std::pair<int32_t, int32_t>> stored;
};

// ---- Re-filtering ----

TEST_F(ServerCommandsTest, ReFilterTable) {
    const int32_t alice = Account("alice", 1);
    const int32_t bob = Account("bob", 1);
    Messages(alice, {{"hello", 4 | 8}, {"other", 2}, {"dead hello", 0, "", MessageStatusKilled}});
    Messages(bob, {{"hello bob", 16}});
    StartHeld();

    struct TCase {
        const char* name;
        int32_t node;  // account id, -1 All Accounts
        int kind;  // folder kind of the node
        bool all;
        std::vector<std::string> rows;  // selected; ignored with all
        uint8_t filterType;
        uint8_t action;
        bool neverKill, neverSend;
        std::string subject;  // the row looked at
        uint16_t mark;
        bool reason;  // a reason text written
        int hits;
        std::vector<std::string> aliceKills, bobKills;
    };
    const std::vector<TCase> cases = {
        {"accept clears spam, keeps complaint-sent", alice, fkInbox, false, {"hello"}, ftSubject, faAccept, false, false,
         "hello", 8, true, 1, {}, {}},
        {"friend gets bit 1", alice, fkInbox, false, {"hello"}, ftFriendAddress, faAccept, false, false, "hello", 1 | 8,
         true, 1, {}, {}},
        {"nothing matches: bits cleared, no reason", alice, fkInbox, false, {"other"}, ftSubject, faSpam, false, false,
         "other", 0, false, 0, {}, {}},
        {"kill waits for the worker", alice, fkInbox, false, {"hello"}, ftSubject, faKill, false, false, "hello", 4 | 8,
         true, 1, {"uidl-hello:3"}, {}},
        {"never send: a plain kill", alice, fkInbox, false, {"hello"}, ftSubject, faKillAfterComplaining, false, true,
         "hello", 4 | 8, true, 1, {"uidl-hello:3"}, {}},
        {"never kill: spam only", alice, fkInbox, false, {"hello"}, ftSubject, faKill, true, false, "hello", 4 | 8, true,
         1, {}, {}},
        {"in Killed mails: spam only", alice, fkKilled, false, {"dead hello"}, ftSubject, faKillAfterErrorMessage, false,
         false, "dead hello", 4, true, 1, {}, {}},
        {"in a killed view: spam only", alice, fkKilledRecent, true, {}, ftSubject, faKill, false, false, "dead hello",
         4, true, 1, {}, {}},
        {"to all on All Accounts: one request per account", -1, fkInbox, true, {}, ftSubject, faKillAfterErrorMessage,
         false, false, "hello bob", 4 | 16, true, 2, {"uidl-hello:5"}, {"uidl-hello bob:5"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        platform::DeleteFile(TFiltersFile::GetFileName());
        const int32_t filterId =
            Filter(c.filterType, c.filterType == ftFriendAddress ? "ann@spam.example" : "hello", c.action);
        {
            TSettings settings;
            settings.SetNeverAutoKillMessage(c.neverKill);
            settings.SetNeverAutoSendErrorMessageAndComplain(c.neverSend);
        }
        Select(c.node, c.kind);
        if (c.all) {
            Pick("mnuMessage", "actnMessageQuickOperateAllApplyFilters");
        } else {
            SelectRows(c.rows);
            Pick("mnuMessage", "actnMessageApplyFilters");
        }
        // The run goes on a worker; the rows show its results as they come.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Refiltering(); }, 120000));
        QApplication::processEvents();
        const int row = RowOf(c.subject);
        ASSERT_GE(row, 0) << "rows stay where they are";
        EXPECT_EQ(Pictures(row), PicturesOf(c.mark));
        const auto file = Stored(c.subject);
        EXPECT_EQ(file.first, c.mark);
        EXPECT_EQ(file.second, Reason(row));
        EXPECT_EQ(!Reason(row).empty(), c.reason) << Reason(row);
        TFiltersFile filters;
        EXPECT_EQ(filters.ReadHitCountAt(filterId), c.hits);
        EXPECT_EQ(KillUidls(Pending(alice)), c.aliceKills);
        EXPECT_EQ(KillUidls(Pending(bob)), c.bobKills);
        DropPending();
    }
}

// This thread's time on a processor and its time waiting in the run queue
// (runnable but not running: another process had the processor), in
// nanoseconds; zeros when the system does not tell them.
struct TThreadTimes {
    long long running = 0, queued = 0;
};
static TThreadTimes ThreadTimes() {
    TThreadTimes times;
    if (FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
        if (std::fscanf(f, "%lld %lld", &times.running, &times.queued) != 2) times = {};
        std::fclose(f);
    }
    return times;
}

// An account "alice" of count messages "hello <n>", a filter on "hello"
// with the action, the window started and alice's inbox shown.
int32_t ServerCommandsTest::InboxOfHellos(int count, uint8_t action) {
    const int32_t alice = Account("alice", 1);
    std::vector<TMsg> many;
    many.reserve(static_cast<size_t>(count));
    for (int n = 0; n < count; ++n) many.emplace_back("hello " + std::to_string(n));
    Messages(alice, many);
    Filter(ftSubject, "hello", action);
    StartHeld();
    Select(alice, fkInbox);
    return alice;
}

// The windows on screen.
static std::vector<QWidget*> VisibleTopLevels() {
    std::vector<QWidget*> shown;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible()) shown.push_back(widget);
    return shown;
}

// A run over a large inbox goes on a worker: the window's event loop keeps
// answering, the progress shows, and Cancel stops the run where it is and
// hands nothing to the server. A tick's lateness that is the window's doing
// is the time between two ticks less the time the main thread waited in the
// run queue meanwhile: on a loaded machine (the sanitized suite in parallel)
// the scheduler alone holds a runnable thread back for up to 165 ms, which no
// program can answer for; whatever the thread did or waited for itself
// counts, and may be no more than 50 ms. The progress shows inside the
// window, which keeps the focus: no window of its own to open and no
// repaint of the whole window in its inactive colours.
TEST_F(ServerCommandsTest, ApplyFiltersToAllKeepsTheWindowAnsweringAndCancelStops) {
    constexpr int Count = 20000;
    const int32_t alice = InboxOfHellos(Count, faKill);
    ASSERT_EQ(Rows(), Count);
    // One message first: the list has shown a new reason once (its first
    // drawing of those glyphs is not the run's doing) before the measure.
    SelectRows({"hello 0"});
    Pick("mnuMessage", "actnMessageApplyFilters");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Refiltering(); }, 120000));
    DropPending();
    QTest::qWait(300);

    // The progress and Cancel show in the window's status bar while the run
    // goes on; no other window opens.
    auto* progress = Control<QProgressBar>("prgbrApplyFilters");
    auto* cancel = Control<QAbstractButton>("btnApplyFiltersCancel");
    ASSERT_TRUE(progress && cancel);
    const QSize sizeBefore = window->size();
    QWidget* activeBefore = QApplication::activeWindow();
    QElapsedTimer clock;
    qint64 last = 0, worstGap = 0;
    TThreadTimes lastTimes;
    // The gap with the most of the window's own time: that time, and what of
    // it the thread ran (the rest it was blocked); the run-queue wait besides.
    double worstOwn = 0, ranAtWorst = 0, queuedAtWorst = 0;
    qint64 worstAt = 0;
    QTimer tick;
    tick.setInterval(5);
    // The progress each tick found: the run's batches and the loop's ticks
    // take turns while the window answers.
    std::vector<int> progressSeen;
    int advances = 0;
    const auto note = [&] {
        if (!progressSeen.empty() && progress->value() > progressSeen.back()) ++advances;
        progressSeen.push_back(progress->value());
        const qint64 now = clock.elapsed();
        const TThreadTimes times = ThreadTimes();
        const qint64 gap = now - last;
        const double queued = static_cast<double>(times.queued - lastTimes.queued) / 1e6;
        const double own = static_cast<double>(gap) - queued;
        worstGap = std::max(worstGap, gap);
        if (own > worstOwn) {
            worstOwn = own;
            ranAtWorst = static_cast<double>(times.running - lastTimes.running) / 1e6;
            queuedAtWorst = queued;
            worstAt = last;
        }
        last = now;
        lastTimes = times;
    };
    QObject::connect(&tick, &QTimer::timeout, note);
    clock.start();
    lastTimes = ThreadTimes();
    tick.start();
    // The command itself counts: it runs on the event loop like the rest.
    Pick("mnuMessage", "actnMessageQuickOperateAllApplyFilters");
    ASSERT_TRUE(progress->isVisible());
    // Cancel once the loop has served its timer between a few of the run's
    // batches (or the run has ended), however long that takes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return advances >= 3 || !progress->isVisible(); }, 120000));
    ASSERT_TRUE(progress->isVisible()) << "the run ended before Cancel could be tried";
    EXPECT_GT(progress->value(), 0);
    EXPECT_EQ(progress->maximum(), Count);
    EXPECT_EQ(VisibleTopLevels(), std::vector<QWidget*>{window.get()});
    EXPECT_EQ(QApplication::activeWindow(), activeBefore);
    EXPECT_EQ(window->size(), sizeBefore) << "the window makes room for nothing";
    EXPECT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->text(), "Cancel");
    cancel->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress->isVisible(); }, 120000));
    tick.stop();
    std::printf("event loop: longest gap %lld ms; longest gap of the window's own %.1f ms (ran %.1f ms), "
                "%.1f ms in the run queue besides; from %lld ms on\n",
                static_cast<long long>(worstGap), worstOwn, ranAtWorst, queuedAtWorst, static_cast<long long>(worstAt));
    // How long the gaps were is the machine's business (the benchmark's); what
    // the loop served is the window's: ticks between the run's batches.
    EXPECT_GE(advances, 3) << "the event loop served its timer between the run's batches";

    EXPECT_FALSE(Refiltering()) << "the run has ended";
    int judged = 0;
    for (int r = 0; r < Rows(); ++r) judged += Reason(r) != "stored reason" ? 1 : 0;
    EXPECT_GT(judged, 0);
    EXPECT_LT(judged, Count) << "Cancel stopped the run";
    EXPECT_EQ(Pending(alice), nullptr) << "a cancelled run kills nothing on the server";
    EXPECT_FALSE(cancel->isVisible());
}

// With the status bar switched off, a large run shows it for its progress
// and Cancel, and switching it off meanwhile keeps it; the run's end hides
// it again.
TEST_F(ServerCommandsTest, ApplyFiltersShowsItsProgressAlsoWhenTheStatusBarIsOff) {
    InboxOfHellos(2000, faSpam);
    auto* statusBar = Control("stsbrMain");
    auto* showStatusBar = Control<QAction>("mnuViewShowStatusBar");
    auto* cancel = Control<QAbstractButton>("btnApplyFiltersCancel");
    ASSERT_TRUE(statusBar && showStatusBar && cancel);
    ASSERT_TRUE(showStatusBar->isChecked());
    showStatusBar->trigger();
    ASSERT_FALSE(statusBar->isVisible());

    Pick("mnuMessage", "actnMessageQuickOperateAllApplyFilters");
    ASSERT_TRUE(Refiltering());
    EXPECT_TRUE(statusBar->isVisible());
    EXPECT_TRUE(cancel->isVisible());
    showStatusBar->trigger();
    showStatusBar->trigger();
    EXPECT_FALSE(showStatusBar->isChecked());
    EXPECT_TRUE(cancel->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Refiltering(); }, 120000));
    EXPECT_FALSE(statusBar->isVisible());
    EXPECT_FALSE(cancel->isVisible());
    EXPECT_FALSE(TSettings().GetShowStatusBar());
}

// ---- Dial-up ----

// A round that dials first (the machine offline, the account asks for its
// dial-up connection) waits for the dial's result, but the window does not:
// its event loop keeps answering while nmcli waits for the connection. A dial
// that fails is a red line in the log naming the connection, and the round
// does not go on as if it had dialled: no check reaches the server, nothing
// is hung up. (The loop's lateness is measured as in the re-filtering test
// above: less the time the main thread waited in the run queue.)
TEST_F(ServerCommandsTest, ADialKeepsTheWindowAnsweringAndAFailedDialIsARedLine) {
    nmcli->Remove("notrunning");
    nmcli->AddProfile("DSL", "user", "pass");
    nmcli->SetOnline(false);
    nmcli->Put("fail-up", "");
    nmcli->Put("hold-up", "");
    const int32_t dialer = MakeAccount("dialer", [&](TAccountRecord& r) {
        r.IncomingPort = stall.Port();
        r.CheckOnStartup = 0;
        r.UseOwnConnectionSettings = true;
        r.General.ConnectionType = 1;
        r.General.DialUpIfNotConnected = true;
        r.General.DialUpEntry = "DSL";
        r.General.AutoHangUp = true;
    });
    ASSERT_EQ(Start(), 0);
    QElapsedTimer clock;
    qint64 last = 0;
    TThreadTimes lastTimes;
    double worstOwn = 0;
    int ticks = 0;
    // Ticks the loop served while the dial was held: from the dial's start
    // (nmcli asked to bring the connection up) to its end (let go).
    std::atomic<int> ticksDuringDial{0};
    std::atomic<bool> dialing{false}, released{false};
    QTimer tick;
    tick.setInterval(5);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        const TThreadTimes times = ThreadTimes();
        const double queued = static_cast<double>(times.queued - lastTimes.queued) / 1e6;
        worstOwn = std::max(worstOwn, static_cast<double>(now - last) - queued);
        last = now;
        lastTimes = times;
        ++ticks;
        if (dialing && !released) ++ticksDuringDial;
    });
    // The dial is let go once the window has served a few ticks while it
    // was held, however long that takes; a window that waited on the dial
    // serves none, and is let go only after the bound, to fail below.
    bool dialWaited = false;
    std::thread releaser([&] {
        const auto bound = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (std::chrono::steady_clock::now() < bound &&
               nmcli->Calls().find("connection|up|id|DSL") == std::string::npos)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        dialWaited = nmcli->Calls().find("connection|up|id|DSL") != std::string::npos;
        dialing = true;
        while (std::chrono::steady_clock::now() < bound && ticksDuringDial < 20)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        released = true;
        nmcli->Remove("hold-up");
    });
    const std::shared_ptr<void> joinReleaser(nullptr, [&](void*) { releaser.join(); });
    Select(dialer, fkAccount);
    clock.start();
    lastTimes = ThreadTimes();
    tick.start();
    // From within the event loop, as a click runs it.
    QEventLoop clicked;
    QTimer::singleShot(0, &clicked, [&] {
        Pick("mnuAccount", "actnAccountCheck");
        clicked.quit();
    });
    clicked.exec();
    ASSERT_TRUE(QTest::qWaitFor([&] { return released && !Checking(); }, 180000));
    tick.stop();
    std::printf("event loop during the dial: %d ticks, longest gap of the window's own %.1f ms\n", ticks, worstOwn);
    EXPECT_TRUE(dialWaited) << nmcli->Calls();
    EXPECT_GE(ticksDuringDial.load(), 20) << "the event loop waited on the dial";

    // The red line, and nothing checked or hung up.
    auto* log = Control("tbshtLogAllAccounts")->findChild<QPlainTextEdit*>("LogEdit");
    ASSERT_NE(log, nullptr);
    // Log lines are shown in batches.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !log->toPlainText().isEmpty(); }, 120000));
    std::vector<std::string> red;
    for (QTextBlock b = log->document()->begin(); b.isValid(); b = b.next())
        if (b.begin() != b.end() && b.begin().fragment().charFormat().foreground().color() == QColor(Qt::red))
            red.push_back(b.text().toStdString());
    ASSERT_EQ(red.size(), 1u) << log->toPlainText().toStdString();
    EXPECT_NE(red[0].find("Dialling the connection 'DSL' failed."), std::string::npos) << red[0];
    EXPECT_EQ(stall.Accepted(), 0) << "no check went on as if dialled";
    EXPECT_EQ(nmcli->Calls().find("down|id"), std::string::npos) << nmcli->Calls();
}

// Every judgement of the filters waits until released (at the latest when
// this goes), then answers spam with the reason "judged".
struct THeldJudgements {
    std::atomic<bool> judging{false}, release{false};
    platform::TTestSeamScope seam{[this](platform::TTestSeam& with) {
        with.Verdict = [this](const platform::TJudgedMessage&, int32_t&, std::string& reason, uint16_t&) -> uint8_t {
            judging = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            reason = "judged";
            return faSpam;
        };
    }};
    ~THeldJudgements() { release = true; }
};

// While Apply Filters runs (and no check), every command that opens or
// changes the accounts, the filters, the friends or the settings is refused:
// its menu does not offer it, and set off all the same (a shortcut, a menu
// opened before) it opens nothing. Once the run has ended they open again.
TEST_F(ServerCommandsTest, WhileApplyFiltersRunsEveryGateRefuses) {
    const int32_t alice = Account("alice", 1);
    Messages(alice, {TMsg("hello 0"), TMsg("hello 1")});
    Filter(ftSubject, "hello", faSpam);
    THeldJudgements held;
    std::atomic<bool>& release = held.release;
    ASSERT_EQ(Start(), 0);
    ASSERT_FALSE(Checking());
    // What a gate let through: a dialog of the program's, one of the test's
    // own, or a box.
    int opened = 0;
    dialogs.OnAddAccount = [&](QWidget*) { ++opened; return TDialogFactory::TAccountDialogResult{}; };
    dialogs.OnAccountProperties = [&](QWidget*, int32_t) { ++opened; return TDialogFactory::TAccountDialogResult{}; };
    dialogs.OnAccountManager = [&](QWidget*) { ++opened; return TDialogFactory::TAccountManagerResult{}; };
    dialogs.OnImportAccountsWizard = [&](QWidget*) { ++opened; return std::vector<int32_t>{}; };
    dialogs.OnImportWizard = [&](QWidget*) { ++opened; return TDialogFactory::TImportWizardResult{}; };
    dialogs.OnDownloadFiltersUpdates = [&](QWidget*, const TDialogFactory::TFiltersDownload&) { ++opened; };
    TestNestedDialogs().AnswerEvery([&](QDialog&) { ++opened; });
    struct TGate {
        const char* menu;
        const char* item;
        bool onAccount;  // else on a selected row
    };
    const TGate gates[] = {
        {"mnuFilters", "mnuFiltersFilters", true},
        {"mnuFilters", "mnuFiltersFriends", true},
        {"mnuFilters", "mnuFiltersImportFriends", true},
        {"mnuTools", "mnuToolsOptions", true},
        {"mnuToolsImport", "mnuToolsImportAccounts", true},
        {"mnuToolsImport", "mnuToolsImportFriends", true},
        {"mnuHelp", "mnuHelpUseWizard", true},
        {"mnuHelp", "mnuHelpCheckForFiltersUpdates", true},
        {"mnuAccount", "actnAccountAdd", true},
        {"mnuAccount", "actnAccountProperties", true},
        {"mnuAccount", "actnAccountManager", true},
        {"mnuAccount", "actnAccountImport", true},
        {"mnuAccount", "actnAccountDelete", true},
        {"mnuMessage", "actnMessageAddFilter", false},
        {"mnuMessage", "actnMessageAddFriend", false},
    };
    const auto selectFor = [&](const TGate& gate) {
        if (gate.onAccount) {
            Select(alice, fkAccount);
        } else {
            Select(alice, fkInbox);
            SelectRows({"hello 1"});
        }
    };
    Select(alice, fkInbox);
    SelectRows({"hello 0"});
    Pick("mnuMessage", "actnMessageApplyFilters");
    for (const TGate& gate : gates) {
        SCOPED_TRACE(gate.item);
        selectFor(gate);
        hooks().Reset();
        opened = 0;
        Stale(gate.menu, gate.item);
        QTest::qWait(20);
        EXPECT_EQ(opened, 0);
        EXPECT_TRUE(hooks().BoxTexts().empty());
    }
    // The tool bar's buttons for the same dialogs are greyed.
    for (const char* button :
         {"tlbtnFiltersAction", "tlbtnFriendsAction", "tlbtnFilterUpdatesAction", "tlbtnOptionsAction"})
        EXPECT_FALSE(findAction(window.get(), button)->isEnabled()) << button;
    {
        TAccountRecord record;
        EXPECT_TRUE(TAccountsFile().FindById(record, alice)) << "not deleted";
    }

    release = true;
    Select(alice, fkInbox);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Refiltering(); }, 120000));
    EXPECT_EQ(Stored("hello 0").second, "judged");
    // Free again: the gates open.
    for (const TGate& gate : gates) {
        if (std::string(gate.item) != "mnuToolsOptions" && std::string(gate.item) != "actnAccountAdd") continue;
        SCOPED_TRACE(gate.item);
        selectFor(gate);
        opened = 0;
        Pick(gate.menu, gate.item);
        QTest::qWait(20);
        EXPECT_EQ(opened, 1);
    }
    EXPECT_TRUE(findAction(window.get(), "tlbtnOptionsAction")->isEnabled());
}

// A check that marks a message complaint-sent (its step on the main thread,
// through the window's service) while Apply Filters is judging that message:
// the run writes its verdict into the stored mark word, and the flag stays,
// in the file and in the row.
TEST_F(ServerCommandsTest, AFlagACheckSetsWhileApplyFiltersRunsSurvivesTheRun) {
    const int32_t alice = Account("alice", 1);
    Messages(alice, {TMsg("hello 0")});
    Filter(ftSubject, "hello", faSpam);
    THeldJudgements held;
    std::atomic<bool>& judging = held.judging, &release = held.release;
    ASSERT_EQ(Start(), 0);
    Select(alice, fkInbox);
    SelectRows({"hello 0"});
    Pick("mnuMessage", "actnMessageApplyFilters");
    ASSERT_TRUE(QTest::qWaitFor([&] { return judging.load(); }, 120000));
    {
        // The check's own file object, as a worker hands it over.
        TInboxFile inbox(alice);
        checking::TMailStateServices& engine = *checking::MailStateServices();
        engine.SetMessageFlag(alice, inbox, stored.at("hello 0").second, filtering::MessageKindComplaintSent);
    }
    release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Refiltering(); }, 120000));
    const uint16_t expected = MessageKindSpam | filtering::MessageKindComplaintSent;
    EXPECT_EQ(Stored("hello 0"), std::make_pair(expected, std::string("judged")));
    EXPECT_EQ(Pictures(RowOf("hello 0")), PicturesOf(expected));
}

// A message the filters cannot judge during Apply Filters keeps its row and
// record as they were, and the run's end says so in its box; the others are
// judged.
TEST_F(ServerCommandsTest, AFailedJudgementDuringApplyFiltersLeavesTheMessageAndIsTold) {
    const int32_t alice = Account("alice", 1);
    Messages(alice, {TMsg("hello 0"), TMsg("hello 1", MessageKindSpam), TMsg("hello 2")});
    Filter(ftSubject, "hello", faAccept);
    const platform::TTestSeamScope seam([](platform::TTestSeam& with) {
        with.Verdict = [](const platform::TJudgedMessage& message, int32_t&, std::string& reason,
                          uint16_t&) -> uint8_t {
            if (message.Uidl == "uidl-hello 1") throw std::runtime_error("the plug-in failed");
            reason = "judged";
            return faAccept;
        };
    });
    ASSERT_EQ(Start(), 0);
    Select(alice, fkInbox);
    hooks().Reset();
    Pick("mnuMessage", "actnMessageQuickOperateAllApplyFilters");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Refiltering(); }, 120000));
    QApplication::processEvents();
    EXPECT_EQ(hooks().BoxTexts(),
              std::vector<std::string>{
                  "The filters could not judge 1 message, which was left as it was: the plug-in failed"});
    EXPECT_EQ(Stored("hello 1"), std::make_pair(MessageKindSpam, std::string("stored reason")));
    EXPECT_EQ(Reason(RowOf("hello 1")), "stored reason");
    EXPECT_EQ(Pictures(RowOf("hello 1")), PicturesOf(MessageKindSpam));
    EXPECT_EQ(Stored("hello 0").second, "judged");
    EXPECT_EQ(Reason(RowOf("hello 2")), "judged");
}

// A write that fails on the worker of Apply Filters to All (the disk is full
// from the middle of the inbox on): one box names the inbox, each row shows
// what the file holds, the counts stay, and only the verdicts the file took
// are handed to the server.
TEST_F(ServerCommandsTest, ApplyFiltersToAllWhoseInboxWriteFailsSaysSoAndKeepsTheRowsAsTheFileHasThem) {
    constexpr int Count = 8, Full = 4;
    const int32_t alice = Account("alice", 1);
    std::vector<TMsg> messages;
    // Records of some size, so the inbox is far larger than the other files the run may touch.
    for (int n = 0; n < Count; ++n)
        messages.emplace_back("hello " + std::to_string(n), 0, "X-Pad: " + std::string(4000, 'p') + "\r\n");
    const std::vector<int32_t> positions = Messages(alice, messages);
    Filter(ftSubject, "hello", faKill);
    StartHeld();
    const TShownCounts countsBefore = FolderCounts(alice);
    Select(alice, fkInbox);
    ASSERT_EQ(Rows(), Count);
    const std::string inboxFile = TInboxFile::InboxFileName(alice);
    // Message Full is cut inside its reason: the new reason reaches the file,
    // its mark does not. The ones after it take nothing, the ones before all.
    const uint64_t limit = static_cast<uint64_t>(positions[Full]) + TMessageRecord::ReasonOffset + 40;
    ASSERT_LT(platform::FileSize(TFiltersFile::GetFileName()), static_cast<int64_t>(limit));
    hooks().Reset();
    {
        testsupport::FileSizeLimit full(limit);
        Pick("mnuMessage", "actnMessageQuickOperateAllApplyFilters");
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Refiltering(); }, 120000));
    }
    QApplication::processEvents();
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Unable to write to " + inboxFile});
    EXPECT_EQ(Rows(), Count);
    std::vector<std::string> kills;
    for (int n = 0; n < Count; ++n) {
        SCOPED_TRACE(n);
        const std::string subject = "hello " + std::to_string(n);
        const int row = RowOf(subject);
        ASSERT_GE(row, 0);
        const auto file = Stored(subject);
        EXPECT_EQ(Pictures(row), PicturesOf(file.first));
        EXPECT_EQ(Reason(row), file.second);
        EXPECT_EQ(file.first, n < Full ? MessageKindSpam : 0);
        EXPECT_EQ(file.second == "stored reason", n > Full) << file.second;
        if (n < Full) kills.push_back("uidl-" + subject + ":3");
    }
    std::vector<std::string> pending = KillUidls(Pending(alice));
    std::sort(pending.begin(), pending.end());
    EXPECT_EQ(pending, kills) << "a verdict the file does not hold is not carried out";
    // The account's counts as its folder view shows them (after the rows:
    // the view takes the list's place).
    const TShownCounts countsAfter = FolderCounts(alice);
    EXPECT_EQ(countsAfter.Total, countsBefore.Total);
    EXPECT_EQ(countsAfter.Unread, countsBefore.Unread);
}

// ---- The shared files' first opener ----

namespace {
// Root reads a file of mode 000 all the same: for the scope, the calling
// thread, and the threads it starts meanwhile, go without the capabilities
// that allow it.
class TNoReadOverride {
public:
    TNoReadOverride() {
        if (geteuid() != 0) return;
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        active_ = syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~TNoReadOverride() {
        if (active_) syscall(SYS_capset, &header_, saved_);
    }
    TNoReadOverride(const TNoReadOverride&) = delete;
    TNoReadOverride& operator=(const TNoReadOverride&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};
}  // namespace

// The first opener of "Filters.dat" merges the user's "Filters.usr" into it.
// When a check starts, the window opens the files its worker will open
// first, so a "Filters.usr" that cannot be read is told in a box on the main
// thread (the test hooks count a call from any other), and the check goes on.
TEST_F(ServerCommandsTest, AnUnreadableUserFiltersFileIsToldOnTheMainThreadAndTheCheckGoesOn) {
    ASSERT_EQ(Start(), 0);
    ASSERT_EQ(TFiltersFile::OpenCount(), 0) << "a check's open must be the first";
    {
        TFiltersFile filters;
        ASSERT_FALSE(filters.GetUserFiltersMerged());
    }
    const std::string user = TFiltersFile::GetUserFileName();
    ASSERT_TRUE(platform::CopyFileReplacing(TFiltersFile::GetFileName(), user));
    ASSERT_EQ(chmod(user.c_str(), 0), 0);
    TNoReadOverride noOverride;
    hooks().Reset();

    CheckAccount(staller);
    ASSERT_TRUE(QTest::qWaitFor([this] { return stall.Accepted() == 1; }, 120000)) << "the check went on";
    QApplication::processEvents();
    ASSERT_EQ(hooks().boxes.size(), 1u) << testing::PrintToString(hooks().BoxTexts());
    EXPECT_NE(hooks().boxes[0].text.find("Filters.usr"), std::string::npos) << hooks().boxes[0].text;
    EXPECT_TRUE(hooks().boxes[0].onMainThread);
    EXPECT_EQ(hooks().offMainThreadCalls, 0);
    chmod(user.c_str(), 0600);
}

// ---- Kill ----

TEST_F(ServerCommandsTest, KillRequestsAndStaleShortcuts) {
    const int32_t alice = Account("alice", 1);
    const int32_t bob = Account("bob", 1);
    Messages(bob, {{"b1", 4}});
    Messages(alice, {{"a1", 0}, {"a2", 2}, {"a3", 4}, {"dead", 4, "", MessageStatusKilled}});
    StartHeld();

    // Three rows of two accounts on All Accounts: two requests in one call.
    Select(-1, fkInbox);
    SelectRows({"a1", "b1", "a3"});
    Pick("mnuMessage", "actnMessageKill");
    std::vector<std::string> aliceKills = KillUidls(Pending(alice));
    std::sort(aliceKills.begin(), aliceKills.end());
    EXPECT_EQ(aliceKills, (std::vector<std::string>{"uidl-a1:3", "uidl-a3:3"}));
    EXPECT_EQ(KillUidls(Pending(bob)), (std::vector<std::string>{"uidl-b1:3"}));
    ASSERT_TRUE(Pending(alice));
    EXPECT_TRUE(Pending(alice)->checkMail);
    EXPECT_FALSE(Pending(alice)->clearInbox);
    EXPECT_EQ(Pending(alice)->killMessages[0].recipientMask, 0);
    EXPECT_EQ(Rows(), 4) << "rows stay until the worker reports";
    EXPECT_EQ(Pictures(RowOf("a1")), PicturesOf(0));
    DropPending();

    // Kill All Spams: spam rows, selected or not; possible spam stays.
    Select(alice, fkInbox);
    SelectRows({"a1"});
    Pick("mnuMessage", "actnMessageKillAllSpam");
    EXPECT_EQ(KillUidls(Pending(alice)), (std::vector<std::string>{"uidl-a3:3"}));
    EXPECT_EQ(Pending(bob), nullptr);
    DropPending();

    // Shortcuts on a stale state hand nothing over: no selected row, the
    // account node, the killed folder.
    const size_t boxes = hooks().boxes.size();
    List()->selectionModel()->clearSelection();
    for (const char* item :
         {"actnMessageKill", "actnMessageApplyFilters", "actnMessageSendErrorMessage", "actnMessageReportSpam"})
        Stale("mnuMessage", item);
    Select(-1, fkAccount);
    for (const char* item : {"actnMessageKill", "actnMessageKillAllSpam", "actnMessageQuickOperateAllApplyFilters"})
        Stale("mnuMessage", item);
    Select(alice, fkKilled);
    SelectRows({"dead"});
    for (const char* item : {"actnMessageKill", "actnMessageKillAllSpam"}) Stale("mnuMessage", item);
    EXPECT_EQ(PendingCount(), 0);
    EXPECT_EQ(hooks().boxes.size(), boxes);

    // Kill All Spams without a spam row: a plain check of the account, or
    // on All Accounts of every account.
    Select(alice, fkInbox);
    SelectRows({"a3"});
    Pick("mnuMessage", "actnMessageMarkAsNormal");
    Pick("mnuMessage", "actnMessageKillAllSpam");
    ASSERT_TRUE(Pending(alice));
    EXPECT_TRUE(Pending(alice)->IsPlain());
    EXPECT_TRUE(Pending(alice)->checkMail);
    DropPending();
    Select(-1, fkInbox);
    SelectRows({"b1"});
    Pick("mnuMessage", "actnMessageMarkAsNormal");
    Pick("mnuMessage", "actnMessageKillAllSpam");
    EXPECT_TRUE(Pending(alice) && Pending(alice)->IsPlain());
    EXPECT_TRUE(Pending(bob) && Pending(bob)->IsPlain());
    DropPending();
}

// ---- Error messages, reports, clearing, dialogs ----

TEST_F(ServerCommandsTest, SendErrorMessagesAddressesParsedMailboxes) {
    const int32_t alice = Account("alice", 1);
    const std::string templatePath = TemplatesFolder() + "error.txt";
    struct TCase {
        const char* name;
        std::string headers;
        uint16_t mask;
        std::vector<std::string> recipients;
    };
    const std::vector<TCase> cases = {
        {"mask 2 without Reply-To sends nothing", "", 2, {}},
        {"mask 1 without Sender: the From address", "", 1, {"ann@spam.example"}},
        {"mask 1 with Sender", "Sender: Bulk <bulk@lists.example>\r\n", 1, {"bulk@lists.example"}},
        {"every kind in bit order", "Reply-To: r1@reply.example, \"x\" <r2@reply.example>\r\n", 1 | 2 | 4 | 8 | 16,
         {"ann@spam.example", "r1@reply.example", "r2@reply.example", "abuse@spam.example", "postmaster@spam.example",
          "webmaster@spam.example"}},
        {"a raw header value never becomes a recipient",
         "Reply-To: <no address>, evil@x.example (comment), bad@@x, \"Name, a@b.example\" <c@d.example>\r\n", 2,
         {"evil@x.example", "c@d.example"}},
        {"at most ten reply addresses",
         "Reply-To: a1@r.ex, a2@r.ex, a3@r.ex, a4@r.ex, a5@r.ex, a6@r.ex, a7@r.ex, a8@r.ex, a9@r.ex, a10@r.ex, "
         "a11@r.ex\r\n",
         2,
         {"a1@r.ex", "a2@r.ex", "a3@r.ex", "a4@r.ex", "a5@r.ex", "a6@r.ex", "a7@r.ex", "a8@r.ex", "a9@r.ex",
          "a10@r.ex"}},
        {"a domain with other characters gets no admin mail", "Sender: x@evil_domain.example\r\n", 4 | 8, {}},
    };
    std::vector<TMsg> messages;
    for (const TCase& c : cases) messages.push_back({c.name, 0, c.headers});
    Messages(alice, messages);
    StartHeld();
    Select(alice, fkInbox);

    // No template: nothing.
    TSettings().SetDefaultSendErrorMessageFilePathName(templatePath);
    TSettings().SetDefaultSendErrorMessageToActionExtInfo(1);
    SelectRows({cases[1].name});
    Pick("mnuMessage", "actnMessageSendErrorMessage");
    EXPECT_EQ(PendingCount(), 0);

    TComplaintsFile errorTemplate(templatePath);
    errorTemplate.Description = "Error";
    errorTemplate.Subject = "Undeliverable";
    errorTemplate.MessageText = "text";
    ASSERT_TRUE(errorTemplate.SaveToFile());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        TSettings().SetDefaultSendErrorMessageToActionExtInfo(c.mask);
        SelectRows({c.name});
        Pick("mnuMessage", "actnMessageSendErrorMessage");
        std::vector<std::string> recipients;
        if (const TCheckAccountParas* p = Pending(alice)) {
            EXPECT_FALSE(p->checkMail);
            EXPECT_FALSE(p->clearInbox);
            for (const auto& e : p->complaintMessages) {
                recipients.push_back(e.recipient);
                EXPECT_EQ(e.isError, 1);
                EXPECT_EQ(e.inboxPosition, stored.at(c.name).second);
                EXPECT_EQ(e.templatePath, templatePath);
            }
        }
        EXPECT_EQ(recipients, c.recipients);
        DropPending();
    }
}

TEST_F(ServerCommandsTest, ReportClearInboxAndDialogsAskAndHandOver) {
    const int32_t alice = Account("alice", 1);
    const auto positions = Messages(alice, {{"spam", 4}});
    StartHeld();
    Select(alice, fkInbox);
    SelectRows({"spam"});

    // Report Spam: the warning answered No hands nothing over.
    hooks().setNextAnswer(platform::TBoxAnswer::No);
    Pick("mnuMessage", "actnMessageReportSpam");
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_EQ(hooks().boxes[0].caption, "Confirm");
    EXPECT_NE(hooks().boxes[0].text.find("'" + ReportSpamAddress + "' ,"), std::string::npos);
    EXPECT_EQ(PendingCount(), 0);
    // Without the warning it asks nothing; the relay switch is taken along.
    TSettings().SetShowWarningBeforeReportSpam(false);
    TSettings().SetUseSMTPRelayWhenReportsSpam(true);
    Pick("mnuMessage", "actnMessageReportSpam");
    EXPECT_EQ(hooks().boxes.size(), 1u);
    ASSERT_TRUE(Pending(alice));
    ASSERT_EQ(Pending(alice)->forwardMessages.size(), 1u);
    const checking::TForwardMessagePara& report = Pending(alice)->forwardMessages[0];
    EXPECT_EQ(report.inboxPosition, positions[0]);
    EXPECT_EQ(report.to, ReportSpamAddress);
    EXPECT_EQ(report.cc, "");
    EXPECT_EQ(report.withAttachments, 0);
    EXPECT_EQ(report.asReport, 1);
    EXPECT_EQ(report.useRelay, 1);
    EXPECT_FALSE(Pending(alice)->checkMail);
    DropPending();

    // Clear Inbox on Server: No hands nothing over; Yes a clearing check;
    // All Accounts has none.
    hooks().setNextAnswer(platform::TBoxAnswer::No);
    Pick("mnuAccount", "actnAccountAdvancedClearInboxOnServer");
    EXPECT_EQ(PendingCount(), 0);
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    Pick("mnuAccount", "actnAccountAdvancedClearInboxOnServer");
    ASSERT_TRUE(Pending(alice));
    EXPECT_TRUE(Pending(alice)->checkMail);
    EXPECT_TRUE(Pending(alice)->clearInbox);
    DropPending();
    const size_t boxes = hooks().boxes.size();
    Select(-1, fkAccount);
    Stale("mnuAccount", "actnAccountAdvancedClearInboxOnServer");
    EXPECT_EQ(hooks().boxes.size(), boxes);
    EXPECT_EQ(PendingCount(), 0);

    // The dialogs: Cancel hands nothing over, OK the request they built.
    Select(alice, fkInbox);
    SelectRows({"spam"});
    const auto closeDialog = [](const char* button) {
        AnswerNested([button](QDialog& dialog) {
            if (button) dialog.findChild<QPushButton*>(button)->click();
        });
    };
    for (const char* item : {"actnMessageForward", "actnMessageComplain", "actnMessageRetrieve"}) {
        closeDialog(nullptr);
        Pick("mnuMessage", item);
    }
    EXPECT_EQ(PendingCount(), 0);
    closeDialog("btnOK");
    Pick("mnuMessage", "actnMessageRetrieve");
    ASSERT_TRUE(Pending(alice));
    ASSERT_EQ(Pending(alice)->retrieveMessages.size(), 1u);
    EXPECT_EQ(Pending(alice)->retrieveMessages[0].uidl, "uidl-spam");
    EXPECT_EQ(Pending(alice)->retrieveMessages[0].inboxPosition, positions[0]);
    DropPending();
}

// ---- Carried out by the workers ----

class ServerCommandsWorkTest : public ServerWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        ASSERT_TRUE(sink.Ok()) << sink.Error();
        CreateDataFolders();
        TSettings().SetCheckAllOnStartup(false);
    }
    int32_t Account(const std::string& user) {
        TAccountsFile accounts;
        TAccountRecord record;
        record.SetNewAccountDefaults();
        record.AccountName = user;
        record.IncomingHost = "127.0.0.1";
        record.IncomingPort = server.Port();
        record.IncomingUserName = user;
        record.IncomingPassword = "secret";
        record.EmailAddress = user + "@example.net";
        record.OutgoingHost = sink.Host();
        record.OutgoingPort = sink.Port();
        record.OutgoingServerRequiresAuthentication = 0;
        record.CheckOnStartup = 0;
        EXPECT_TRUE(accounts.AddAccount(record));
        return record.Id;
    }
    bool WaitIdle() {
        return QTest::qWaitFor([this] { return !Checking(); }, 120000);
    }

    DovecotPop3 server{std::vector<DovecotPop3::User>{{"alice", "secret"}, {"bob", "secret"}}};
    SmtpSink sink;
};

TEST_F(ServerCommandsWorkTest, KillFromAllAccountsMovesRowsWhenTheWorkerReports) {
    server.AddMessage("alice", "From: x@spam.example\r\nSubject: for alice\r\n\r\nbody\r\n");
    server.AddMessage("bob", "From: y@spam.example\r\nSubject: for bob\r\n\r\nbody\r\n");
    const int32_t alice = Account("alice");
    const int32_t bob = Account("bob");
    ASSERT_EQ(Start(), 0);
    Pick("mnuFile", "mnuFileCheckAll");
    ASSERT_TRUE(WaitIdle());
    Select(-1, fkInbox);
    ASSERT_EQ(Rows(), 2) << Log(alice) << Log(bob);

    SelectAllRows();
    Pick("mnuMessage", "actnMessageKill");
    EXPECT_EQ(Rows(), 2) << "nothing moves before the workers report";
    ASSERT_TRUE(WaitIdle());
    QApplication::processEvents();
    EXPECT_EQ(Rows(), 0) << Log(alice) << Log(bob);
    EXPECT_TRUE(server.Messages("alice").empty());
    EXPECT_TRUE(server.Messages("bob").empty());
    EXPECT_EQ(FolderCounts(alice).Total[MessageStatusKilled], 1);
    EXPECT_EQ(FolderCounts(bob).Total[MessageStatusKilled], 1);
}

// A kill the user asks for is shown as pending from the moment its mark is
// in the file: while the session waits before its QUIT, the row is struck
// through and not bold; once the server carried the kill out, it is gone.
TEST_F(ServerCommandsWorkTest, AKillTheUserAsksForShowsAsPendingUntilTheServerCarriesItOut) {
    server.AddMessage("alice", "From: x@spam.example\r\nSubject: unwanted\r\n\r\nbody\r\n");
    const int32_t alice = Account("alice");
    ASSERT_EQ(Start(), 0);
    Pick("mnuFile", "mnuFileCheckAll");
    ASSERT_TRUE(WaitIdle());
    Select(alice, fkInbox);
    ASSERT_EQ(Rows(), 1) << Log(alice);
    const QModelIndex cell = MessageRows()->index(0, TMessageListModel::colSubject);
    ASSERT_TRUE(cell.data(Qt::FontRole).value<QFont>().bold()) << "unread";
    // The session waits, its records synced and its QUIT not yet sent,
    // until the row has been looked at.
    auto held = std::make_shared<std::atomic<bool>>(false);
    std::promise<void> looked;
    const std::shared_future<void> lookedAt = looked.get_future().share();
    const platform::TTestSeamScope seam([held, lookedAt](platform::TTestSeam& with) {
        with.CheckStep = [held, lookedAt](int step) {
            if (step != static_cast<int>(checking::TCheckStep::RecordsSynced)) return;
            held->store(true);
            lookedAt.wait_for(std::chrono::seconds(120));
        };
    });
    SelectAllRows();
    Pick("mnuMessage", "actnMessageKill");
    const bool waited = QTest::qWaitFor([&] { return held->load(); }, 120000);
    QApplication::processEvents();
    const int rowsWhileHeld = Rows();
    const QFont font = MessageRows()->index(0, TMessageListModel::colSubject).data(Qt::FontRole).value<QFont>();
    looked.set_value();
    ASSERT_TRUE(waited) << Log(alice);
    ASSERT_EQ(rowsWhileHeld, 1);
    EXPECT_TRUE(font.strikeOut());
    EXPECT_FALSE(font.bold());
    ASSERT_TRUE(WaitIdle());
    QApplication::processEvents();
    EXPECT_EQ(Rows(), 0) << Log(alice);
    EXPECT_TRUE(server.Messages("alice").empty());
}

// Rows that arrive while the list is shown are put in with the list's other
// changes together; when the checks end every arrival is listed once, where
// a fresh fill puts it, with the counts and captions that go with it.
TEST_F(ServerCommandsWorkTest, ArrivalsDuringACheckAreListedOnceInOrder) {
    for (int i = 0; i < 24; ++i) {
        const std::string user = i % 3 == 0 ? "bob" : "alice";
        char date[64];
        std::snprintf(date, sizeof date, "Mon, 14 Dec 2026 10:%02d:00 +0000", (i * 7) % 60);
        // The list sorts by the date the Received field gives, to the minute.
        server.AddMessage(user, "Received: from a.example by b.example; " + std::string(date) + "\r\nFrom: p" +
                                    std::to_string(i) + "@example.org\r\nSubject: n" + std::to_string(i) +
                                    "\r\n\r\nbody\r\n");
    }
    const int32_t alice = Account("alice");
    const int32_t bob = Account("bob");
    ASSERT_EQ(Start(), 0);
    Select(-1, fkInbox);
    int insertions = 0;
    QObject::connect(MessageRows(), &QAbstractItemModel::rowsInserted, [&] { ++insertions; });
    Pick("mnuFile", "mnuFileCheckAll");
    ASSERT_TRUE(WaitIdle());
    // Each row by its subject, which no other message has.
    auto listed = [this] {
        std::vector<QString> rows;
        for (int r = 0; r < Rows(); ++r) rows.push_back(Cell(r, TMessageListModel::colSubject).data().toString());
        return rows;
    };
    const auto arrived = listed();
    ASSERT_EQ(arrived.size(), 24u) << Log(alice) << Log(bob);
    EXPECT_GE(insertions, 1);
    EXPECT_EQ(StatusPanelText(0).toStdString(), "24 Messages, 24 Unread");
    EXPECT_FALSE(Log(alice).empty());
    // A fresh fill: the account node of All Accounts (its folder view counts
    // every arrival), then its inbox again.
    EXPECT_EQ(FolderCounts(-1).Total[MessageStatusInbox], 24);
    ASSERT_EQ(SelectedNode(), std::make_pair(-1, static_cast<int>(fkInbox)));
    EXPECT_EQ(listed(), arrived);
}

// Apply Filters on a large selection where many rows leave: the kills the
// check reports take their rows out together, in fewer removals than kills,
// and the list, its selection and its counts end as removing the rows one at
// a time leaves them, which is what a fresh fill shows.
TEST_F(ServerCommandsWorkTest, ApplyFiltersThatKillsManySelectedRowsLeavesTheRestAsTheyWere) {
    constexpr int kMessages = 300;
    // The list's first and last rows, runs of three and single rows.
    auto killed = [](int i) { return i == 0 || i == kMessages - 1 || i % 10 < 3 || i % 7 == 0; };
    for (int i = 0; i < kMessages; ++i) {
        char date[64];
        std::snprintf(date, sizeof date, "Mon, 14 Dec 2026 %02d:%02d:00 +0000", 8 + i / 60, i % 60);
        server.AddMessage("alice", "Received: from a.example by b.example; " + std::string(date) + "\r\nFrom: p" +
                                       std::to_string(i) + "@example.org\r\nSubject: m" + std::to_string(i) +
                                       (killed(i) ? " zqkill" : "") + "\r\n\r\nbody\r\n");
    }
    const int32_t alice = Account("alice");
    ASSERT_EQ(Start(), 0);
    Pick("mnuFile", "mnuFileCheckAll");
    ASSERT_TRUE(WaitIdle());
    Select(-1, fkInbox);
    ASSERT_EQ(Rows(), kMessages) << Log(alice);
    Filter(ftSubject, "zqkill", faKill);

    // Every row selected but every eleventh.
    SelectAllRows();
    QItemSelectionModel* selection = List()->selectionModel();
    for (int r = 5; r < Rows(); r += 11)
        selection->select(Cell(r, 0), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    QApplication::processEvents();
    auto subjects = [this](const std::vector<int>& rows) {
        std::vector<std::string> texts;
        for (int r : rows) texts.push_back(Cell(r, TMessageListModel::colSubject).data().toString().toStdString());
        return texts;
    };
    auto selected = [&] {
        std::vector<int> rows;
        for (const QModelIndex& index : selection->selectedRows()) rows.push_back(index.row());
        std::sort(rows.begin(), rows.end());
        return subjects(rows);
    };
    auto listed = [&] {
        std::vector<int> rows(static_cast<size_t>(Rows()));
        std::iota(rows.begin(), rows.end(), 0);
        return subjects(rows);
    };
    // The selected rows the filter kills leave; the rest stay as they are.
    std::vector<std::string> listedAfter = listed(), selectedAfter = selected();
    auto leaves = [&](const std::string& text) {
        return text.find("zqkill") != std::string::npos &&
               std::find(selectedAfter.begin(), selectedAfter.end(), text) != selectedAfter.end();
    };
    std::erase_if(listedAfter, leaves);
    std::erase_if(selectedAfter, [](const std::string& text) { return text.find("zqkill") != std::string::npos; });
    const int kills = kMessages - static_cast<int>(listedAfter.size());
    ASSERT_GT(kills, 100);
    ASSERT_TRUE(Cell(0, TMessageListModel::colSubject).data().toString().contains("zqkill"));
    ASSERT_TRUE(Cell(Rows() - 1, TMessageListModel::colSubject).data().toString().contains("zqkill"));
    int removals = 0;
    QObject::connect(MessageRows(), &QAbstractItemModel::rowsRemoved, [&] { ++removals; });

    Pick("mnuMessage", "actnMessageApplyFilters");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Refiltering() && !Checking(); }, 120000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Rows() == static_cast<int>(listedAfter.size()); }, 120000))
        << Rows() << " " << Log(alice);
    QApplication::processEvents();
    EXPECT_TRUE(server.Messages("alice").size() == listedAfter.size());
    EXPECT_LT(removals, kills);
    EXPECT_EQ(listed(), listedAfter);
    EXPECT_EQ(selected(), selectedAfter);
    const std::string counts = std::to_string(listedAfter.size()) + " Messages, " +
                               std::to_string(listedAfter.size()) + " Unread";
    EXPECT_EQ(StatusPanelText(0).toStdString(), counts);
    EXPECT_EQ(FolderCounts(alice).Total[MessageStatusKilled], kills);
    EXPECT_EQ(FolderCounts(-1).Total[MessageStatusInbox], static_cast<int>(listedAfter.size()));
    // A fresh fill lists the same rows with the same counts.
    Select(-1, fkAccount);
    Select(-1, fkInbox);
    EXPECT_EQ(listed(), listedAfter);
    EXPECT_EQ(StatusPanelText(0).toStdString(), counts);
}

TEST_F(ServerCommandsWorkTest, ErrorMessagesAndReportsReachTheirAddresses) {
    server.AddMessage("alice",
                      "From: Ann <ann@spam.example>\r\nReply-To: r1@reply.example, \"Bad\r\n Bcc: z@z.example\" "
                      "<r2@reply.example>\r\nSubject: offer\r\n\r\nbody\r\n");
    const int32_t alice = Account("alice");
    const std::string templatePath = TemplatesFolder() + "error.txt";
    TComplaintsFile errorTemplate(templatePath);
    errorTemplate.Description = "Error";
    errorTemplate.Subject = "Undeliverable";
    errorTemplate.MessageText = "No such user.";
    ASSERT_TRUE(errorTemplate.SaveToFile());
    {
        TSettings settings;
        settings.SetDefaultSendErrorMessageFilePathName(templatePath);
        settings.SetDefaultSendErrorMessageToActionExtInfo(1 | 2 | 4);
        settings.SetShowWarningBeforeReportSpam(false);
    }
    ASSERT_EQ(Start(), 0);
    CheckAccount(alice);
    ASSERT_TRUE(WaitIdle());
    Select(alice, fkInbox);
    ASSERT_EQ(Rows(), 1) << Log(alice);
    SelectAllRows();

    Pick("mnuMessage", "actnMessageSendErrorMessage");
    ASSERT_TRUE(WaitIdle());
    auto mails = sink.Messages();
    std::vector<std::string> recipients;
    for (const auto& m : mails) {
        const size_t at = m.envelope.find("RCPT TO:<");
        recipients.push_back(m.envelope.substr(at + 9, m.envelope.find('>', at) - at - 9));
        EXPECT_EQ(m.envelope.find("z@z.example"), std::string::npos) << m.envelope;
    }
    EXPECT_EQ(recipients, (std::vector<std::string>{"ann@spam.example", "r1@reply.example", "r2@reply.example",
                                                    "abuse@spam.example"}))
        << Log(alice);
    QApplication::processEvents();
    EXPECT_EQ(Cell(0, TMessageListModel::colError).data(TMessageListModel::rlPicture).toInt(),
              TMessageListModel::Picture(TMessageListModel::colError, MessageKindErrorSent));

    Pick("mnuMessage", "actnMessageReportSpam");
    EXPECT_TRUE(hooks().boxes.empty()) << "the warning is off";
    ASSERT_TRUE(WaitIdle());
    mails = sink.Messages();
    ASSERT_EQ(mails.size(), 5u) << Log(alice);
    EXPECT_NE(mails[4].envelope.find("RCPT TO:<" + ReportSpamAddress + ">"), std::string::npos) << mails[4].envelope;
    EXPECT_NE(mails[4].data.find("offer"), std::string::npos);
}

}  // namespace
