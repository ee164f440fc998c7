// The accounts in the main window: entries, log tabs, nodes, counters, the
// inboxes the window holds open, and accounts entering and leaving.
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeView>

#include "WindowAccounts.h"
#include "gui/MainWindowTestBase.h"
#include "records/Settings.h"

using filtering::ReadUidlOnly;
using filtering::TFolderCounts;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using records::GetAccountInboxFileName;
using records::ReleaseInstanceMutex;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TSettings;

using namespace testsupport;

namespace {
class AccountsTest : public MainWindowTest {
protected:
    std::vector<QString> TabTexts() const {
        std::vector<QString> texts;
        for (int i = 0; i < window->pgctrCheckStatus->count(); ++i)
            texts.push_back(window->pgctrCheckStatus->tabText(i));
        return texts;
    }
    TfrmMain::TAccountInfo& Info(int32_t id) { return *window->AccountInfos.at(id); }
    void SelectAccount(int32_t id) {
        const int index = window->FindAccountNodeIndex(id);
        ASSERT_GE(index, 12);
        window->SelectNodeByIndex(index);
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

    std::vector<int32_t> keys;
    for (const auto& [id, info] : window->AccountInfos) keys.push_back(id);
    EXPECT_EQ(keys, (std::vector<int32_t>{-1, home, work}));
    EXPECT_EQ(window->AccountCount, 2);
    EXPECT_EQ(TabTexts(), (std::vector<QString>{"All Accounts", "Home", "Work"}));
    EXPECT_EQ(window->pgctrCheckStatus->widget(2)->property("Tag").toInt(), work);
    EXPECT_TRUE(Info(work).LogEdit->isReadOnly());
    EXPECT_EQ(Info(work).LogEdit->lineWrapMode(), QTextEdit::NoWrap);

    EXPECT_EQ(Info(home).TotalCount, (TFolderCounts{4, 1, 2}));
    EXPECT_EQ(Info(work).UnreadCount, (TFolderCounts{1, 2, 3}));
    EXPECT_EQ(Info(-1).TotalCount, (TFolderCounts{14, 21, 32}));
    EXPECT_EQ(Info(-1).UnreadCount, (TFolderCounts{4, 2, 4}));
    EXPECT_EQ(Info(-1).GetInboxFile(), nullptr);

    // The twelve nodes of an account, in tree order, with their kinds.
    const std::vector<std::pair<QString, int>> expected = {
        {"Work", -1},         {"Inbox", 0},        {"Recent mails", 3},  {"Unread mails", 8},
        {"Mails from friends", 7}, {"Spams", 4},    {"Possible spams", 5}, {"Spams&Possible spams", 6},
        {"Killed mails", 2},  {"Recent mails", 9}, {"Unread mails", 10}, {"Deleted mails", 1}};
    EXPECT_EQ(window->FindAccountNodeIndex(home), 12);
    EXPECT_EQ(window->FindAccountNodeIndex(work), 24);
    EXPECT_EQ(window->FindAccountNodeIndex(off), -1);
    for (int n = 0; n < 12; ++n) {
        const QModelIndex node = TreeNode(*window, 24 + n);
        ASSERT_TRUE(node.isValid());
        EXPECT_EQ(node.data(TfrmMain::rlNodeCaption).toString(), expected[n].first) << n;
        EXPECT_EQ(node.data(TfrmMain::rlNodeFolderKind).toInt(), expected[n].second) << n;
        EXPECT_EQ(node.data(TfrmMain::rlNodeAccountId).toInt(), work) << n;
    }
    EXPECT_EQ(TreeNode(*window, 0).data(TfrmMain::rlNodeCaption).toString(), "All Accounts");
    EXPECT_FALSE(TreeNode(*window, 36).isValid());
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
    const QModelIndexList nodes = tree->model()->match(tree->model()->index(0, 0), TfrmMain::rlNodeCaption, shown, -1,
                                                       Qt::MatchExactly | Qt::MatchRecursive);
    EXPECT_EQ(nodes.size(), 1) << "the account's node";
    auto* tabs = findWidget<QTabWidget>(window.get(), "pgctrCheckStatus");
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(1), shown) << "its log tab";
}

TEST_F(AccountsTest, TheCapClosesTheInboxOpenedFirstAndWritesItsCounters) {
    std::vector<int32_t> ids;
    for (int i = 0; i < 11; ++i) ids.push_back(MakeAccount("Account " + std::to_string(i)));
    ASSERT_EQ(Start(), ecNormal);
    // Loading the counters opened all eleven: the first one went again.
    EXPECT_EQ(OpenedInboxList.size(), 10u);
    EXPECT_EQ(Info(ids[0]).HeldInboxFile, nullptr);
    EXPECT_EQ(OpenedInboxList.front(), &Info(ids[1]));

    // Used a moment ago, still the first opened: it goes.
    Info(ids[1]).TotalCount = {7, 0, 0};
    Info(ids[1]).UnreadCount = {5, 0, 0};
    ASSERT_NE(Info(ids[1]).GetInboxFile(), nullptr);
    ASSERT_NE(Info(ids[0]).GetInboxFile(), nullptr);
    EXPECT_EQ(Info(ids[1]).HeldInboxFile, nullptr);
    EXPECT_EQ(OpenedInboxList.back(), &Info(ids[0]));
    EXPECT_EQ(OpenedInboxList.size(), 10u);
    TFolderCounts totals{}, unread{};
    ReadCounters(ids[1], totals, unread);
    EXPECT_EQ(totals, (TFolderCounts{7, 0, 0}));
    EXPECT_EQ(unread, (TFolderCounts{5, 0, 0}));

    // A lowered cap closes one file per opening, so the count stays.
    window->OpenInboxLimit = 5;
    ASSERT_NE(Info(ids[1]).GetInboxFile(), nullptr);
    EXPECT_EQ(OpenedInboxList.size(), 10u);
}

TEST_F(AccountsTest, DeleteAsksAndTakesTheAccountWithItsFilesAndCounters) {
    const int32_t home = MakeAccount("Home");
    const int32_t work = MakeAccount("Work");
    WriteCounters(home, {4, 1, 2}, {3, 0, 1});
    WriteCounters(work, {10, 20, 30}, {1, 2, 3});
    ASSERT_EQ(Start(), ecNormal);
    SelectAccount(home);

    hooks().setNextAnswer(platform::TBoxAnswer::No);
    ASSERT_TRUE(trigger(window.get(), "actnAccountDelete"));
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_EQ(hooks().boxes[0].text, kDeleteQuestion);
    EXPECT_EQ(hooks().boxes[0].caption, "Confirm");
    EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Question);
    EXPECT_EQ(hooks().boxes[0].buttons, platform::TBoxButtons::YesNo);
    EXPECT_EQ(window->AccountCount, 2);

    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    ASSERT_TRUE(trigger(window.get(), "actnAccountDelete"));
    EXPECT_EQ(window->AccountCount, 1);
    EXPECT_EQ(window->AccountInfos.count(home), 0u);
    EXPECT_EQ(Info(-1).TotalCount, (TFolderCounts{10, 20, 30}));
    EXPECT_EQ(Info(-1).UnreadCount, (TFolderCounts{1, 2, 3}));
    EXPECT_EQ(TabTexts(), (std::vector<QString>{"All Accounts", "Work"}));
    EXPECT_EQ(window->AccountTreeModel->rowCount(), 2);
    EXPECT_EQ(window->FindAccountNodeIndex(work), 12);
    EXPECT_FALSE(platform::FileExists(GetAccountInboxFileName(home)));
    EXPECT_FALSE(TAccountsFile().AccountExists(home));
    for (const auto& info : OpenedInboxList) EXPECT_NE(info->Id, home);
    EXPECT_TRUE(window->Schedule().AutoCheckAllowed());

    // All Accounts cannot be deleted: nothing is asked.
    window->SelectNodeByIndex(0);
    hooks().Reset();
    window->actnAccountDeleteExecute();
    EXPECT_TRUE(hooks().boxes.empty());
}

TEST_F(AccountsTest, SwitchedOffInItsPropertiesItLeavesWithItsCountersWritten) {
    const int32_t home = MakeAccount("Home");
    MakeAccount("Work");
    ASSERT_EQ(Start(), ecNormal);
    SelectAccount(home);
    Info(home).TotalCount = {3, 1, 0};
    Info(home).UnreadCount = {2, 0, 0};
    Info(-1).TotalCount = {3, 1, 0};
    Info(-1).UnreadCount = {2, 0, 0};
    SetActive(home, false);
    window->AfterAccountProperties(true, false);

    EXPECT_EQ(window->AccountInfos.count(home), 0u);
    EXPECT_EQ(window->AccountCount, 1);
    EXPECT_EQ(Info(-1).TotalCount, (TFolderCounts{0, 0, 0}));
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
    ASSERT_EQ(Start(), ecNormal);
    Info(work).UnreadCount = {3, 0, 0};
    Info(-1).UnreadCount = {3, 0, 0};

    SetActive(old, true);
    SetActive(home, false);
    {
        TAccountsFile accounts;
        TAccountRecord record;
        ASSERT_TRUE(accounts.FindById(record, work));
        record.AccountName = "Job";
        ASSERT_TRUE(accounts.UpdateAccount(record, work));
    }
    // An id already in the window is not added twice; an unknown one skipped.
    window->AfterAccountManager({old, work, 999}, {home}, {work});

    std::vector<int32_t> keys;
    for (const auto& [id, info] : window->AccountInfos) keys.push_back(id);
    EXPECT_EQ(keys, (std::vector<int32_t>{-1, work, old}));
    EXPECT_EQ(window->AccountCount, 2);
    EXPECT_EQ(TabTexts(), (std::vector<QString>{"All Accounts", "Job", "Old"}));
    EXPECT_EQ(Info(old).TotalCount, (TFolderCounts{6, 0, 1}));
    EXPECT_EQ(Info(-1).TotalCount, (TFolderCounts{6, 0, 1}));
    EXPECT_EQ(Info(-1).UnreadCount, (TFolderCounts{5, 0, 0}));
    // The renamed account keeps its count suffix.
    EXPECT_EQ(TreeNode(*window, window->FindAccountNodeIndex(work)).data().toString(), "Job(3)");
    EXPECT_EQ(TreeNode(*window, window->FindAccountNodeIndex(old)).data().toString(), "Old(2)");
    EXPECT_EQ(window->AccountTreeModel->rowCount(), 3);
}

TEST_F(AccountsTest, AnAddedAccountHasPlainCaptionsAndZeroCounters) {
    MakeAccount("Home");
    ASSERT_EQ(Start(), ecNormal);
    const int32_t added = MakeAccount("New");
    window->AfterAccountAdd(true, added, false);
    window->AfterAccountAdd(true, added, false);
    EXPECT_EQ(window->AccountCount, 2);
    EXPECT_EQ(TabTexts(), (std::vector<QString>{"All Accounts", "Home", "New"}));
    EXPECT_EQ(Info(added).TotalCount, (TFolderCounts{0, 0, 0}));
    EXPECT_EQ(TreeNode(*window, 24).data().toString(), "New");
    EXPECT_EQ(window->AccountTreeModel->rowCount(), 3);
    // A cancelled wizard changes nothing.
    window->AfterAccountAdd(false, 12345, false);
    EXPECT_EQ(window->AccountCount, 2);
}

TEST_F(AccountsTest, CountersAreWrittenAtExitAndClearedFoldersStayEmpty) {
    const int32_t home = MakeAccount("Home");
    AddMessage(home, "in", 0, true);
    AddMessage(home, "deleted", 1);
    AddMessage(home, "killed", 2, true);
    WriteCounters(home, {0, 0, 0}, {0, 0, 0});
    ASSERT_EQ(Start(), ecNormal);
    // The window's counters are what goes into the header.
    Info(home).TotalCount = {1, 1, 1};
    Info(home).UnreadCount = {0, 1, 0};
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
    EXPECT_EQ(Info(home).TotalCount, (TFolderCounts{1, 0, 0}));
    EXPECT_EQ(Info(home).UnreadCount, (TFolderCounts{0, 0, 0}));
    EXPECT_EQ(Info(-1).TotalCount, (TFolderCounts{1, 0, 0}));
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
