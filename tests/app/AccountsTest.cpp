// The accounts in the main window: entries, log tabs, nodes, counters, the
// inboxes the window holds open, and accounts entering and leaving.
#include <QMenu>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QPlainTextEdit>
#include <QTimer>
#include <QTreeView>

#include "WindowAccounts.h"
#include "config/OptionsForm.h"
#include "gui/MainWindowTestBase.h"
#include "records/Settings.h"

using app::models::TAccountTreeModel;

using filtering::ReadUidlOnly;
using filtering::TFolderCounts;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using records::GetAccountInboxFileName;
using records::ReleaseInstanceMutex;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TSettings;

using app::models::TAccountInfo;
using app::TDialogFactory;
using app::ecNormal;

using namespace testsupport;

namespace {
class AccountsTest : public MainWindowTest {
protected:
    QTabWidget* Tabs() { return Control<QTabWidget>("pgctrCheckStatus"); }
    std::vector<QString> TabTexts() {
        std::vector<QString> texts;
        for (int i = 0; i < Tabs()->count(); ++i) texts.push_back(Tabs()->tabText(i));
        return texts;
    }
    const QAbstractItemModel* Tree() { return Control<QTreeView>("tvwAccountView")->model(); }
    // The accounts in the window: the tree's top-level nodes, in order.
    std::vector<int32_t> AccountIds() {
        std::vector<int32_t> ids;
        for (int row = 0; row < Tree()->rowCount(); ++row)
            ids.push_back(Tree()->index(row, 0).data(TAccountTreeModel::rlNodeAccountId).toInt());
        return ids;
    }
    // The engine itself: the account's entry with its open inbox and the
    // counters it keeps in memory, which no control shows as such.
    app::models::TMailState& State() { return window->MailState(); }
    TAccountInfo& Info(int32_t id) {
        TAccountInfo* info = State().AccountInfoOf(id);
        EXPECT_NE(info, nullptr) << "no entry for account " << id;
        return *info;
    }
    // The accounts whose inbox the window holds open, oldest opening first.
    const std::list<TAccountInfo*>& Opened() { return State().OpenedInboxes(); }
    void SelectAccount(int32_t id) { ASSERT_TRUE(SelectNode(id)); }
    // Lowers the cap on open inbox files in the options, as the user does.
    void SetOpenInboxCap(int cap) {
        int seen = 0;
        AnswerNested([&](QDialog& dialog) {
            auto* options = dynamic_cast<config::TfrmOptions*>(&dialog);
            ASSERT_NE(options, nullptr);
            ++seen;
            findWidget<QSpinBox>(options, "spnedtMaxOpenedInboxFileCount")->setValue(cap);
            click(options, "btnOK");
        });
        ASSERT_TRUE(Trigger("mnuToolsOptions"));
        ASSERT_EQ(seen, 1);
        ASSERT_EQ(TSettings().GetMaxOpenedInboxFileCount(), cap);
    }
};

const char* const kDeleteQuestion =
    "If you delete the account, all messages belong to this account will be deleted together and can't be "
    "recovered. Are you sure?";
}  // namespace

TEST_F(AccountsTest, EveryActiveAccountHasItsEntryTabTwelveNodesAndStoredCounters) {
    const int32_t home = MakeAccount("Home");
    const int32_t off = MakeAccount("Off");
    const int32_t work = MakeAccount("Work");
    SetActive(off, false);
    WriteCounters(home, {4, 1, 2}, {3, 0, 1});
    WriteCounters(work, {10, 20, 30}, {1, 2, 3});
    ASSERT_EQ(Start(), ecNormal);

    EXPECT_EQ(AccountIds(), (std::vector<int32_t>{-1, home, work}));
    EXPECT_EQ(TabTexts(), (std::vector<QString>{"All Accounts", "Home", "Work"}));
    EXPECT_EQ(Tabs()->widget(2)->property("Tag").toInt(), work);
    auto* log = Tabs()->widget(2)->findChild<QPlainTextEdit*>("LogEdit");
    ASSERT_NE(log, nullptr);
    EXPECT_TRUE(log->isReadOnly());
    EXPECT_EQ(log->lineWrapMode(), QPlainTextEdit::NoWrap);

    EXPECT_EQ(FolderCounts(home).Total, (TFolderCounts{4, 1, 2}));
    EXPECT_EQ(FolderCounts(work).Unread, (TFolderCounts{1, 2, 3}));
    EXPECT_EQ(FolderCounts(-1).Total, (TFolderCounts{14, 21, 32}));
    EXPECT_EQ(FolderCounts(-1).Unread, (TFolderCounts{4, 2, 4}));
    // The engine itself: All Accounts holds no inbox of its own.
    EXPECT_EQ(Info(-1).GetInboxFile(), nullptr);

    // The twelve nodes of an account, in tree order, with their kinds.
    const std::vector<std::pair<QString, int>> expected = {
        {"Work", -1},         {"Inbox", 0},        {"Recent mails", 3},  {"Unread mails", 8},
        {"Mails from friends", 7}, {"Spams", 4},    {"Possible spams", 5}, {"Spams&Possible spams", 6},
        {"Killed mails", 2},  {"Recent mails", 9}, {"Unread mails", 10}, {"Deleted mails", 1}};
    EXPECT_EQ(FindNode(home), Tree()->index(1, 0));
    EXPECT_EQ(FindNode(work), Tree()->index(2, 0));
    EXPECT_FALSE(FindNode(off).isValid());
    std::vector<QModelIndex> nodes;
    std::function<void(const QModelIndex&)> walk = [&](const QModelIndex& node) {
        nodes.push_back(node);
        for (int row = 0; row < Tree()->rowCount(node); ++row) walk(Tree()->index(row, 0, node));
    };
    walk(FindNode(work));
    ASSERT_EQ(nodes.size(), expected.size());
    for (size_t n = 0; n < nodes.size(); ++n) {
        EXPECT_EQ(nodes[n].data(TAccountTreeModel::rlNodeCaption).toString(), expected[n].first) << n;
        EXPECT_EQ(nodes[n].data(TAccountTreeModel::rlNodeFolderKind).toInt(), expected[n].second) << n;
        EXPECT_EQ(nodes[n].data(TAccountTreeModel::rlNodeAccountId).toInt(), work) << n;
    }
    EXPECT_EQ(Tree()->index(0, 0).data(TAccountTreeModel::rlNodeCaption).toString(), "All Accounts");
    EXPECT_EQ(Tree()->rowCount(), 3);
}

TEST_F(AccountsTest, ANameStoredInLatin1ShowsItsCharactersInTheTreeAndTheTabs) {
    // A name that came in as Latin-1 bytes ("B\xfcro", not valid UTF-8) is
    // shown as its characters, not as replacement characters.
    const std::string stored = "B\xfcro";
    const QString shown = QString::fromLatin1(stored.data(), static_cast<qsizetype>(stored.size()));
    ASSERT_EQ(shown, QString::fromUtf8("B\xc3\xbcro"));
    MakeAccount(stored);
    ASSERT_EQ(Start(), ecNormal);

    auto* tree = findWidget<QTreeView>(window.get(), "tvwAccountView");
    ASSERT_NE(tree, nullptr);
    const QModelIndexList nodes = tree->model()->match(tree->model()->index(0, 0), TAccountTreeModel::rlNodeCaption,
                                                       shown, -1, Qt::MatchExactly | Qt::MatchRecursive);
    EXPECT_EQ(nodes.size(), 1) << "the account's node";
    auto* tabs = findWidget<QTabWidget>(window.get(), "pgctrCheckStatus");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), shown) << "its log tab";
}

// The engine itself: which inbox files the window holds open, and the
// counters it keeps for them, show nowhere in the window.
TEST_F(AccountsTest, TheCapClosesTheInboxOpenedFirstAndWritesItsCounters) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 11; ++i) ids.push_back(MakeAccount("Account " + std::to_string(i)));
    ASSERT_EQ(Start(), ecNormal);
    // Loading the counters opened all eleven: the first one went again.
    EXPECT_EQ(Opened().size(), 10u);
    EXPECT_EQ(Info(ids[0]).HeldInboxFile, nullptr);
    EXPECT_EQ(Opened().front(), &Info(ids[1]));

    // Used a moment ago, still the first opened: it goes.
    Info(ids[1]).TotalCount = {7, 0, 0};
    Info(ids[1]).UnreadCount = {5, 0, 0};
    ASSERT_NE(Info(ids[1]).GetInboxFile(), nullptr);
    ASSERT_NE(Info(ids[0]).GetInboxFile(), nullptr);
    EXPECT_EQ(Info(ids[1]).HeldInboxFile, nullptr);
    EXPECT_EQ(Opened().back(), &Info(ids[0]));
    EXPECT_EQ(Opened().size(), 10u);
    TFolderCounts totals{}, unread{};
    ReadCounters(ids[1], totals, unread);
    EXPECT_EQ(totals, (TFolderCounts{7, 0, 0}));
    EXPECT_EQ(unread, (TFolderCounts{5, 0, 0}));

    // A lowered cap closes one file per opening, so the count stays.
    SetOpenInboxCap(5);
    ASSERT_NE(Info(ids[1]).GetInboxFile(), nullptr);
    EXPECT_EQ(Opened().size(), 10u);
}

TEST_F(AccountsTest, DeleteAsksAndTakesTheAccountWithItsFilesAndCounters) {
    const int32_t home = MakeAccount("Home");
    const int32_t work = MakeAccount("Work");
    WriteCounters(home, {4, 1, 2}, {3, 0, 1});
    WriteCounters(work, {10, 20, 30}, {1, 2, 3});
    ASSERT_EQ(Start(), ecNormal);
    SelectAccount(home);

    hooks().setNextAnswer(platform::TBoxAnswer::No);
    ASSERT_TRUE(Trigger("actnAccountDelete"));
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_EQ(hooks().boxes[0].text, kDeleteQuestion);
    EXPECT_EQ(hooks().boxes[0].caption, "Confirm");
    EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Question);
    EXPECT_EQ(hooks().boxes[0].buttons, platform::TBoxButtons::YesNo);
    EXPECT_EQ(AccountIds(), (std::vector<int32_t>{-1, home, work}));

    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    ASSERT_TRUE(Trigger("actnAccountDelete"));
    EXPECT_EQ(AccountIds(), (std::vector<int32_t>{-1, work}));
    EXPECT_FALSE(FindNode(home).isValid());
    EXPECT_EQ(FolderCounts(-1).Total, (TFolderCounts{10, 20, 30}));
    EXPECT_EQ(FolderCounts(-1).Unread, (TFolderCounts{1, 2, 3}));
    EXPECT_EQ(TabTexts(), (std::vector<QString>{"All Accounts", "Work"}));
    EXPECT_EQ(FindNode(work), Tree()->index(1, 0));
    EXPECT_FALSE(platform::FileExists(GetAccountInboxFileName(home)));
    EXPECT_FALSE(TAccountsFile().AccountExists(home));
    for (const auto& info : Opened()) EXPECT_NE(info->Id, home);
    // Automatic checks are allowed again once the box has gone: the tray
    // offers Check All.
    emit Control<QMenu>("pmnuTrayIcon")->aboutToShow();
    EXPECT_TRUE(findAction(window.get(), "pmnuTrayIconCheckAll")->isEnabled());

    // All Accounts cannot be deleted: nothing is asked, and the Account
    // menu greys the command.
    ASSERT_TRUE(SelectNode(-1));
    hooks().Reset();
    findAction(window.get(), "actnAccountDelete")->trigger();
    EXPECT_TRUE(hooks().boxes.empty());
    emit Control<QMenu>("mnuAccount")->aboutToShow();
    EXPECT_FALSE(findAction(window.get(), "actnAccountDelete")->isEnabled());
}

TEST_F(AccountsTest, SwitchedOffInItsPropertiesItLeavesWithItsCountersWritten) {
    const int32_t home = MakeAccount("Home");
    const int32_t work = MakeAccount("Work");
    WriteCounters(home, {3, 1, 0}, {2, 0, 0});
    ASSERT_EQ(Start(), ecNormal);
    // The header no longer holds what the window counts (written under it,
    // as a worker would): leaving writes it.
    WriteCounters(home, {0, 0, 0}, {0, 0, 0});
    SelectAccount(home);
    dialogs.OnAccountProperties = [&](QWidget*, int32_t id) {
        EXPECT_EQ(id, home);
        SetActive(id, false);
        return TDialogFactory::TAccountDialogResult{true, -1, false};
    };
    ASSERT_TRUE(Trigger("actnAccountProperties"));

    EXPECT_EQ(AccountIds(), (std::vector<int32_t>{-1, work}));
    EXPECT_EQ(FolderCounts(-1).Total, (TFolderCounts{0, 0, 0}));
    EXPECT_TRUE(platform::FileExists(GetAccountInboxFileName(home)));
    TFolderCounts totals{}, unread{};
    ReadCounters(home, totals, unread);
    EXPECT_EQ(totals, (TFolderCounts{3, 1, 0}));
    EXPECT_EQ(unread, (TFolderCounts{2, 0, 0}));
}

TEST_F(AccountsTest, TheManagerListsAreHandledInOrder) {
    const int32_t home = MakeAccount("Home");
    const int32_t work = MakeAccount("Work");
    const int32_t old = MakeAccount("Old");
    SetActive(old, false);
    WriteCounters(old, {6, 0, 1}, {2, 0, 0});
    WriteCounters(work, {0, 0, 0}, {3, 0, 0});
    ASSERT_EQ(Start(), ecNormal);

    // What the manager did to the accounts file, and the lists it returns:
    // an id already in the window is not added twice; an unknown one skipped.
    dialogs.OnAccountManager = [&](QWidget*) {
        SetActive(old, true);
        SetActive(home, false);
        TAccountsFile accounts;
        TAccountRecord record;
        EXPECT_TRUE(accounts.FindById(record, work));
        record.AccountName = "Job";
        EXPECT_TRUE(accounts.UpdateAccount(record, work));
        return TDialogFactory::TAccountManagerResult{{old, work, 999}, {home}, {work}, false};
    };
    ASSERT_TRUE(Trigger("actnAccountManager"));

    EXPECT_EQ(AccountIds(), (std::vector<int32_t>{-1, work, old}));
    EXPECT_EQ(TabTexts(), (std::vector<QString>{"All Accounts", "Job", "Old"}));
    EXPECT_EQ(FolderCounts(old).Total, (TFolderCounts{6, 0, 1}));
    EXPECT_EQ(FolderCounts(-1).Total, (TFolderCounts{6, 0, 1}));
    EXPECT_EQ(FolderCounts(-1).Unread, (TFolderCounts{5, 0, 0}));
    // The renamed account keeps its count suffix.
    EXPECT_EQ(FindNode(work).data().toString(), "Job(3)");
    EXPECT_EQ(FindNode(old).data().toString(), "Old(2)");
}

TEST_F(AccountsTest, AnAddedAccountHasPlainCaptionsAndZeroCounters) {
    const int32_t home = MakeAccount("Home");
    ASSERT_EQ(Start(), ecNormal);
    const int32_t added = MakeAccount("New");
    TDialogFactory::TAccountDialogResult result{true, added, false};
    dialogs.OnAddAccount = [&](QWidget*) { return result; };
    ASSERT_TRUE(Trigger("actnAccountAdd"));
    ASSERT_TRUE(Trigger("actnAccountAdd"));
    EXPECT_EQ(AccountIds(), (std::vector<int32_t>{-1, home, added}));
    EXPECT_EQ(TabTexts(), (std::vector<QString>{"All Accounts", "Home", "New"}));
    EXPECT_EQ(FolderCounts(added).Total, (TFolderCounts{0, 0, 0}));
    EXPECT_EQ(FindNode(added).data().toString(), "New");
    // A cancelled wizard changes nothing.
    result = {false, 12345, false};
    ASSERT_TRUE(Trigger("actnAccountAdd"));
    EXPECT_EQ(AccountIds(), (std::vector<int32_t>{-1, home, added}));
}

TEST_F(AccountsTest, CountersAreWrittenAtExitAndClearedFoldersStayEmpty) {
    const int32_t home = MakeAccount("Home");
    AddMessage(home, "in", 0, true);
    AddMessage(home, "deleted", 1);
    AddMessage(home, "killed", 2, true);
    WriteCounters(home, {1, 1, 1}, {0, 1, 0});
    ASSERT_EQ(Start(), ecNormal);
    // The window's counters are what goes into the header, whatever it holds
    // by then.
    WriteCounters(home, {0, 0, 0}, {0, 0, 0});
    Finish();
    TFolderCounts totals{}, unread{};
    ReadCounters(home, totals, unread);
    EXPECT_EQ(totals, (TFolderCounts{1, 1, 1}));
    EXPECT_EQ(unread, (TFolderCounts{0, 1, 0}));
    ReleaseInstanceMutex();

    {
        TSettings settings;
        settings.SetClearDeletedMessageOnExit(true);
        settings.SetClearKilledMessageOnExit(true);
    }
    ASSERT_EQ(Start(), ecNormal);
    Finish();
    ReleaseInstanceMutex();
    ASSERT_EQ(Start(), ecNormal);
    EXPECT_EQ(FolderCounts(home).Total, (TFolderCounts{1, 0, 0}));
    EXPECT_EQ(FolderCounts(home).Unread, (TFolderCounts{0, 0, 0}));
    EXPECT_EQ(FolderCounts(-1).Total, (TFolderCounts{1, 0, 0}));
    int messages = 0;
    {
        TInboxFile inbox(home);
        TMessageRecord record;
        inbox.FirstAll();
        while (!inbox.Eof()) {
            inbox.ReadCurrent(record, ReadUidlOnly);
            ++messages;
            inbox.Next();
        }
        inbox.EndScan();
    }
    EXPECT_EQ(messages, 1);
}
