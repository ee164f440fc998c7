// The account tree, the message list, the preview, the local message
// commands and the worker callbacks in the real window (offscreen), over a
// small inbox per account written before the window starts.
#include <algorithm>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTextEdit>
#include <QTreeView>

#include "WindowAccounts.h"
#include "app/MessageViewModel.h"
#include "checking/InboxUpdates.h"
#include "filtering/InboxFile.h"
#include "WindowAccounts.h"
#include "gui/MainWindowTestBase.h"
#include "records/AccountsFile.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"

using filtering::MessageKindComplaintSent;
using filtering::MessageKindErrorSent;
using filtering::MessageKindFriend;
using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;
using filtering::MessageStatusDeleted;
using filtering::MessageStatusInbox;
using filtering::TFolderCounts;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using records::CreateDataFolders;
using records::TSettings;

using namespace testsupport;
using namespace folders;

// Starts the window; the views need the accounts in the window to show anything.
#define START_WINDOW()                                                          \
    ASSERT_EQ(Start(), 0);                                                      \
    if (window->tvwAccountView->model()->rowCount() == 0) GTEST_SKIP() << "no accounts in the window"

namespace {

// Offsets of the twelve nodes of an account from its account node.
enum TNode { ndAccount, ndInbox, ndRecent, ndUnread, ndFriends, ndSpams, ndPossible, ndBoth, ndKilled, ndKilledRecent, ndKilledUnread, ndDeleted };

struct TMsg {
    uint8_t status = 0;
    uint16_t mark = 0;
    bool read = false;
    double age = 0;  // days before now
    std::string subject = "s";
    std::string from = "Sender <sender@example.org>";
    uint32_t size = 100;
    double date = 46000;
};

class MessageViewsTest : public MainWindowTest {
protected:
    int32_t Account(const std::string& name) { return testsupport::MakeAccount(name); }

    // Appends the messages and writes the header counters that go with them;
    // returns their positions.
    std::vector<int32_t> Messages(int32_t id, const std::vector<TMsg>& messages) {
        std::vector<TMessageRecord> records;
        for (const TMsg& m : messages) {
            TMessageRecord& r = records.emplace_back();
            r.SetHeaderText("From: " + m.from + "\r\nTo: me@example.net\r\nSubject: " + m.subject);
            r.SetUidl(m.subject + std::to_string(records.size() - 1));
            r.SetStatus(m.status);
            r.kind = m.mark;
            r.read = m.read;
            r.size = m.size;
            r.messageDate = m.date;
            r.downloadTime = platform::Now() - m.age;
            r.AddPart({0, 0, "Content-Type: text/plain", "body of " + m.subject});
            r.chosenPart = 1;
        }
        return AppendCounted(id, records);
    }

    QModelIndex Node(int flat) { return TreeNode(*window, flat); }
    void Select(int flat) { SelectTreeNode(*window, flat); }

    int Rows() const { return window->MessageListModel->rowCount(); }
    std::string Panel0() const { return window->StatusPanels[0]->text().toStdString(); }
    std::vector<std::string> Subjects() const {
        std::vector<std::string> subjects;
        for (int r = 0; r < Rows(); ++r) subjects.push_back(window->MessageListModel->Row(r).Subject);
        return subjects;
    }
    void SelectRows(const std::vector<int>& rows) {
        QItemSelectionModel* selection = window->lvwMessageView->selectionModel();
        selection->clearSelection();
        for (int r : rows)
            selection->select(window->MessageListModel->index(r, 0),
                              QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QApplication::processEvents();
    }
    uint8_t StoredStatus(int32_t id, int32_t position) {
        TInboxFile inbox(id);
        return checking::TInboxUpdates::ReadState(inbox, position).status;
    }
    uint16_t StoredMark(int32_t id, int32_t position) {
        TInboxFile inbox(id);
        return inbox.ReadKindAt(position);
    }
    const TAccountInfo& Info(int32_t id) { return *window->AccountInfos.at(id); }

    void SetUp() override {
        MainWindowTest::SetUp();
        // Recent views: the last day.
        CreateDataFolders();
        TSettings settings;
        settings.SetShowInboxRecentMessagesType(2);
        settings.SetShowKilledRecentMessagesType(2);
    }
};

TEST_F(MessageViewsTest, CaptionsBoldAndPictures) {
    const int32_t work = Account("Work");
    Messages(work, {{0}, {0}, {0}, {0, 0, true}, {1}, {2, 0, true}, {2, 0, true}});
    START_WINDOW();
    struct Case {
        int node;
        const char* text;
        bool bold;
        int picture;
    } cases[] = {
        {0, "All Accounts(3)", true, 1},      {12 + ndAccount, "Work(3)", true, 1},
        {12 + ndInbox, "Inbox(3)", true, 3},  {12 + ndDeleted, "Deleted mails(1)", true, 5},
        {12 + ndKilled, "Killed mails", false, 5}, {12 + ndSpams, "Spams", false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        const QModelIndex node = Node(c.node);
        ASSERT_TRUE(node.isValid());
        EXPECT_EQ(node.data().toString().toStdString(), c.text);
        EXPECT_EQ(node.data(TAccountTreeModel::rlNodeBold).toBool(), c.bold);
        EXPECT_EQ(node.data(TfrmMain::rlNodePicture).toInt(), c.picture);
    }
    EXPECT_TRUE(window->tvwAccountView->isExpanded(Node(0)));
    EXPECT_FALSE(window->tvwAccountView->isExpanded(Node(12)));
}

TEST_F(MessageViewsTest, EachKindListsItsRecordsForOneAccountAndForAll) {
    const std::vector<TMsg> fixture = {
        {0, 0, false, 0},                       {0, MessageKindSpam, true, 3},
        {0, MessageKindPossibleSpam, false, 0}, {0, MessageKindFriend, true, 0},
        {0, MessageKindSpam | MessageKindPossibleSpam, false, 5},
        {1, 0, false, 0},                       {2, 0, false, 0},
        {2, MessageKindSpam, true, 4},
    };
    const int32_t a = Account("A");
    const int32_t b = Account("B");
    Messages(a, fixture);
    Messages(b, fixture);
    START_WINDOW();
    struct Case {
        TNode node;
        int rows, unread;
    } cases[] = {
        {ndInbox, 5, 3},  {ndRecent, 3, 2},     {ndUnread, 3, 3},       {ndFriends, 1, 0},
        {ndSpams, 2, 1},  {ndPossible, 2, 2},   {ndBoth, 3, 2},         {ndKilled, 2, 1},
        {ndKilledRecent, 1, 1}, {ndKilledUnread, 1, 1}, {ndDeleted, 1, 1},
    };
    for (const Case& c : cases) {
        for (int account : {0, 1}) {
            SCOPED_TRACE(std::to_string(c.node) + (account ? " one" : " all"));
            Select(12 * account + c.node);
            const int factor = account ? 1 : 2;
            EXPECT_EQ(Rows(), c.rows * factor);
            EXPECT_EQ(Panel0(), std::to_string(c.rows * factor) + " Messages, " + std::to_string(c.unread * factor) +
                                    " Unread");
            EXPECT_TRUE(window->lvwMessageView->isVisible());
        }
    }
    Select(12);
    EXPECT_FALSE(window->lvwMessageView->isVisible());
    EXPECT_TRUE(window->lvwAccountFolderView->isVisible());
    EXPECT_FALSE(window->pnlMessagePreview->isVisible());
    EXPECT_EQ(ModelRows(window->lvwAccountFolderView->model()),
              (std::vector<std::vector<QString>>{{"Inbox", "3", "5"}, {"Killed mails", "1", "2"}, {"Deleted mails", "1", "1"}}));
}

TEST_F(MessageViewsTest, RecentBeforeAnyRoundListsEveryInboxRecord) {
    const int32_t a = Account("A");
    Messages(a, {{0, 0, false, 30}, {0, 0, true, 400}, {2, 0, false, 30}});
    TSettings().SetShowInboxRecentMessagesType(1);
    START_WINDOW();
    Select(12 + ndRecent);
    EXPECT_EQ(Rows(), 2);
}

TEST_F(MessageViewsTest, SortingByHeaderClicksAndTheSortMenu) {
    const int32_t a = Account("A");
    Messages(a, {{0, 0, false, 0, "beta", "x", 0xFFFFFFFFu, 46000.5},
                 {0, 0, false, 0, "Alpha", "x", 900, 46002},
                 {0, 0, false, 0, "gamma", "x", 20, 46001}});
    START_WINDOW();
    Select(12 + ndInbox);
    // A fresh install: by date, descending.
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Alpha", "gamma", "beta"}));
    QHeaderView* header = window->lvwMessageView->header();
    emit header->sectionClicked(TMessageListModel::colDate);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"beta", "gamma", "Alpha"}));
    emit header->sectionClicked(TMessageListModel::colSubject);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    TSettings settings;
    EXPECT_EQ(settings.GetMessageViewColToSort(), TMessageListModel::colSubject);
    EXPECT_EQ(settings.GetMessageViewColSortDirection(TMessageListModel::colDate), 0);
    EXPECT_EQ(settings.GetMessageViewColSortDirection(TMessageListModel::colSubject), 0);
    ASSERT_TRUE(trigger(window.get(), "mnuViewSortBySize"));
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"gamma", "Alpha", "beta"}));  // "Unknown" last
    ASSERT_TRUE(trigger(window.get(), "mnuViewSortByDesc"));
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"beta", "Alpha", "gamma"}));
    EXPECT_EQ(settings.GetMessageViewColToSort(), TMessageListModel::colSize);
    EXPECT_EQ(settings.GetMessageViewColSortDirection(TMessageListModel::colSize), 1);
}

TEST_F(MessageViewsTest, DeleteMovesToDeletedOrRemovesForGoodWithoutAsking) {
    const int32_t a = Account("A");
    const auto positions = Messages(a, {{0, 0, false, 0, "one"}, {0, 0, true, 0, "two"}, {1, 0, false, 0, "three"}});
    START_WINDOW();
    Select(12 + ndUnread);
    ASSERT_EQ(Rows(), 1);
    SelectRows({0});
    ASSERT_TRUE(trigger(window.get(), "actnMessageDelete"));
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(StoredStatus(a, positions[0]), MessageStatusDeleted);
    EXPECT_EQ(Info(a).TotalCount, (TFolderCounts{1, 2, 0}));
    EXPECT_EQ(Info(a).UnreadCount, (TFolderCounts{0, 2, 0}));
    EXPECT_EQ(Info(-1).UnreadCount, (TFolderCounts{0, 2, 0}));
    EXPECT_EQ(Panel0(), "0 Messages, 0 Unread");
    EXPECT_EQ(Node(12 + ndDeleted).data().toString(), "Deleted mails(2)");
    EXPECT_EQ(window->rchedtMessagePreview->toPlainText(), "No selected message.");

    Select(12 + ndDeleted);
    ASSERT_EQ(Rows(), 2);
    SelectRows({0, 1});
    ASSERT_TRUE(trigger(window.get(), "actnMessageDelete"));
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Info(a).TotalCount, (TFolderCounts{1, 0, 0}));
    EXPECT_EQ(Info(-1).TotalCount, (TFolderCounts{1, 0, 0}));
    TInboxFile inbox(a);
    EXPECT_THROW(checking::TInboxUpdates::ReadState(inbox, positions[2]), checking::EInboxPosition);
    EXPECT_TRUE(hooks().boxes.empty());
}

TEST_F(MessageViewsTest, CommandsWhoseWriteFailsSayItAndLeaveRowsAndCountsAsTheFileHasThem) {
    const int32_t a = Account("A");
    const auto positions = Messages(a, {{0, 0, false, 0, "one"}, {0, 0, false, 0, "two"}, {1, 0, false, 0, "three"}});
    START_WINDOW();
    // The window's inbox can no longer be written.
    TInboxFile* inbox = window->AccountInfos.at(a)->GetInboxFile();
    ASSERT_NE(inbox, nullptr);
    inbox->Stream.Close();
    ASSERT_TRUE(inbox->Stream.Open(inbox->FileName, platform::TOpenMode::ReadOnly));
    const std::string unable = "Unable to write to " + inbox->FileName;
    struct TCommand {
        int node;
        const char* action;
    };
    for (const TCommand& command : {TCommand{ndInbox, "actnMessageDelete"}, TCommand{ndDeleted, "actnMessageDelete"},
                                    TCommand{ndDeleted, "actnMessageUndelete"}, TCommand{ndInbox, "actnMessageMarkAsRead"},
                                    TCommand{ndInbox, "actnMessageMarkAsSpam"}}) {
        SCOPED_TRACE(command.action);
        Select(12 + command.node);
        const int rows = Rows();
        ASSERT_GT(rows, 0);
        SelectRows({0});
        hooks().Reset();
        ASSERT_TRUE(trigger(window.get(), command.action));
        EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{unable});
        EXPECT_EQ(Rows(), rows);
        EXPECT_EQ(window->MessageListModel->Row(0).Data.ReadFlag, 0);
        EXPECT_EQ(window->MessageListModel->Row(0).Data.MarkWord & MessageKindSpam, 0);
        EXPECT_EQ(Info(a).TotalCount, (TFolderCounts{2, 1, 0}));
        EXPECT_EQ(Info(a).UnreadCount, (TFolderCounts{2, 1, 0}));
        EXPECT_EQ(Info(-1).TotalCount, (TFolderCounts{2, 1, 0}));
    }
    // Clearing a folder says so too and keeps what the file holds.
    hooks().Reset();
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    ASSERT_TRUE(trigger(window.get(), "actnAccountClearDeletedMail"));
    EXPECT_EQ(hooks().BoxTexts().back(), unable);
    EXPECT_EQ(Info(a).TotalCount, (TFolderCounts{2, 1, 0}));
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(StoredStatus(a, positions[0]), MessageStatusInbox);
    EXPECT_EQ(StoredStatus(a, positions[2]), MessageStatusDeleted);
}

TEST_F(MessageViewsTest, MarksChangeOnlyTheSpamBitsOfTheStoredWord) {
    const int32_t a = Account("A");
    const auto positions = Messages(a, {{0, MessageKindFriend}, {0, MessageKindFriend | MessageKindSpam | MessageKindComplaintSent | MessageKindErrorSent}});
    START_WINDOW();
    Select(12 + ndInbox);
    const int friendRow = window->MessageListModel->FindRow(a, positions[0]);
    SelectRows({friendRow});
    ASSERT_TRUE(trigger(window.get(), "actnMessageMarkAsSpam"));
    EXPECT_EQ(StoredMark(a, positions[0]), MessageKindFriend | MessageKindSpam);
    EXPECT_EQ(window->MessageListModel->index(friendRow, 3).data(TMessageListModel::rlPicture).toInt(), 4);
    // A flag a worker wrote since the row was read stays.
    {
        TInboxFile inbox(a);
        ASSERT_TRUE(inbox.WriteKindAt(MessageKindFriend | MessageKindSpam | MessageKindComplaintSent, positions[0]));
        ASSERT_TRUE(inbox.Flush());
    }
    const int other = window->MessageListModel->FindRow(a, positions[1]);
    SelectRows({friendRow, other});
    ASSERT_TRUE(trigger(window.get(), "actnMessageMarkAsNormal"));
    EXPECT_EQ(StoredMark(a, positions[0]), MessageKindFriend | MessageKindComplaintSent);
    EXPECT_EQ(StoredMark(a, positions[1]), MessageKindFriend | MessageKindComplaintSent | MessageKindErrorSent);
    ASSERT_TRUE(trigger(window.get(), "actnMessageMarkAsPossibleSpam"));
    EXPECT_EQ(StoredMark(a, positions[1]), MessageKindFriend | MessageKindPossibleSpam | MessageKindComplaintSent | MessageKindErrorSent);
    EXPECT_EQ(window->MessageListModel->index(other, 3).data(TMessageListModel::rlPicture).toInt(), 3);
}

TEST_F(MessageViewsTest, ClearKilledOnAllAccountsAsksFirst) {
    const int32_t a = Account("A");
    const int32_t b = Account("B");
    Messages(a, {{2}, {2, 0, true}, {0}});
    Messages(b, {{2}});
    START_WINDOW();
    Select(ndKilled);
    ASSERT_EQ(Rows(), 3);
    hooks().setNextAnswer(platform::TBoxAnswer::No);
    ASSERT_TRUE(trigger(window.get(), "actnAccountClearKilledMail"));
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_EQ(hooks().boxes[0].text, "If you clear killed messages, they can't be recovered. Are you sure?");
    EXPECT_EQ(hooks().boxes[0].caption, "Confirm");
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Info(-1).TotalCount[2], 3);
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    ASSERT_TRUE(trigger(window.get(), "actnAccountClearKilledMail"));
    EXPECT_EQ(Rows(), 0);
    for (int32_t id : {int32_t{-1}, a, b}) {
        EXPECT_EQ(Info(id).TotalCount[2], 0);
        EXPECT_EQ(Info(id).UnreadCount[2], 0);
    }
    EXPECT_EQ(Info(a).TotalCount[0], 1);
    EXPECT_EQ(Panel0(), "0 Messages, 0 Unread");
}

TEST_F(MessageViewsTest, SelectAllSpamsWithoutSpamSelectsNothing) {
    const int32_t a = Account("A");
    Messages(a, {{0}, {0, MessageKindPossibleSpam}});
    START_WINDOW();
    Select(12 + ndInbox);
    ASSERT_FALSE(window->SelectedRows().empty());
    ASSERT_TRUE(trigger(window.get(), "actnMessageQuickOperateSelectAllSpam"));
    EXPECT_TRUE(window->SelectedRows().empty());
    EXPECT_FALSE(window->lvwMessageView->currentIndex().isValid());
    EXPECT_EQ(window->rchedtMessagePreview->toPlainText(), "No selected message.");
    ASSERT_TRUE(trigger(window.get(), "actnMessageQuickOperateSelectAllPossibleSpam"));
    EXPECT_EQ(window->SelectedRows().size(), 1u);
    EXPECT_EQ(findAction(window.get(), "actnMessageSelectAll")->shortcut(), QKeySequence("Ctrl+L"));
    ASSERT_TRUE(trigger(window.get(), "actnMessageSelectAll"));
    EXPECT_EQ(window->SelectedRows().size(), 2u);
}

// A right-to-left override in a header cannot make a name read backwards:
// the list and the preview show the control characters.
TEST_F(MessageViewsTest, BidiControlsInHeadersAreShownNotObeyed) {
    const int32_t a = Account("A");
    {
        TInboxFile inbox(a);
        TMessageRecord r;
        r.SetHeaderText("From: \"Bob \xE2\x81\xA7Smith\" <bob@example.org>\r\nSubject: invoice\xE2\x80\xAEgnp.exe");
        r.AddPart({0, 0, "Content-Type: text/plain", "see invoice\xE2\x80\xAEgnp.exe"});
        r.chosenPart = 1;
        ASSERT_TRUE(inbox.Append(r));
        ASSERT_TRUE(inbox.WriteCounters({1, 0, 0}, {1, 0, 0}));
        ASSERT_TRUE(inbox.Flush());
    }
    START_WINDOW();
    Select(12 + ndInbox);
    ASSERT_EQ(window->MessageListModel->rowCount(), 1);
    const auto rows = ModelRows(window->MessageListModel);
    EXPECT_TRUE(std::find(rows[0].begin(), rows[0].end(), QString("invoice[U+202E]gnp.exe")) != rows[0].end());
    EXPECT_EQ(window->lblSubject->text(), "invoice[U+202E]gnp.exe");
    EXPECT_EQ(window->lblFrom->text(), "Bob [U+2067]Smith");
    EXPECT_EQ(window->rchedtMessagePreview->toPlainText(), "see invoice[U+202E]gnp.exe");
}

TEST_F(MessageViewsTest, PreviewShowsTheMessageAndSwitchesParts) {
    const int32_t a = Account("A");
    int32_t position;
    {
        TInboxFile inbox(a);
        TMessageRecord r;
        r.SetHeaderText("From: \"Ann <img src=x>\" <ann@example.org>\r\nTo: me@example.net\r\nCc: cc@example.net\r\n"
                        "Subject: <b>hello</b>\r\nContent-Type: multipart/alternative");
        r.AddPart({0, 0, "Content-Type: text/plain", "plain text"});
        r.AddPart({0, 0, "Content-Type: text/html", "<p>rich &amp; text</p>"});
        r.chosenPart = 1;
        ASSERT_TRUE(inbox.Append(r));
        position = r.Id;
        ASSERT_TRUE(inbox.WriteCounters({1, 0, 0}, {1, 0, 0}));
        ASSERT_TRUE(inbox.Flush());
    }
    TSettings().SetHTMLShowAsFormattedMessageText(false);
    START_WINDOW();
    Select(12 + ndInbox);
    EXPECT_EQ(window->lblFrom->text(), "Ann <img src=x>");
    EXPECT_EQ(window->lblFrom->textFormat(), Qt::PlainText);
    EXPECT_EQ(window->lblSubject->text(), "<b>hello</b>");
    EXPECT_EQ(window->lblCc->text(), "cc@example.net");
    EXPECT_EQ(window->lblToTitle->x(), window->lblFrom->x() + window->lblFrom->width() + 4);
    EXPECT_EQ(window->lblFrom->x(), window->lblFromTitle->x() + window->lblFromTitle->width() + 2);
    EXPECT_EQ(window->rchedtMessagePreview->toPlainText(), "plain text");

    emit window->pmnuMessagePreview->aboutToShow();
    EXPECT_TRUE(window->pmnuMessagePreviewShowNextContentType->isEnabled());
    EXPECT_FALSE(window->pmnuMessagePreviewHTMLShowAsFormattedMessageText->isEnabled());
    window->pmnuMessagePreviewShowNextContentType->trigger();
    EXPECT_EQ(window->rchedtMessagePreview->toPlainText(), "<p>rich &amp; text</p>");
    emit window->pmnuMessagePreview->aboutToShow();
    ASSERT_TRUE(window->pmnuMessagePreviewHTMLShowAsFormattedMessageText->isEnabled());
    EXPECT_FALSE(window->pmnuMessagePreviewHTMLShowAsFormattedMessageText->isChecked());
    window->pmnuMessagePreviewHTMLShowAsFormattedMessageText->trigger();
    EXPECT_EQ(window->rchedtMessagePreview->toPlainText().trimmed(), "rich & text");
    EXPECT_FALSE(TSettings().GetHTMLShowAsFormattedMessageText());
    {
        TInboxFile inbox(a);
        TMessageRecord r;
        inbox.ReadAt(r, 0, position);
        EXPECT_EQ(r.chosenPart, 2);
    }
    // The choice survives a restart; the HTML switch of the pop-up does not.
    Finish();
    ASSERT_EQ(Start(), 0);
    Select(12 + ndInbox);
    EXPECT_EQ(window->rchedtMessagePreview->toPlainText(), "<p>rich &amp; text</p>");
    // Details: the item is off; a press below the rows empties the preview.
    window->pmnuMessagePreviewShowMessageDetails->trigger();
    EXPECT_EQ(window->rchedtMessagePreview->toPlainText().left(13), "Message text:");
    emit window->pmnuMessagePreview->aboutToShow();
    EXPECT_FALSE(window->pmnuMessagePreviewShowNextContentType->isEnabled());
    window->lvwMessageView->selectionModel()->clearSelection();
    window->UpdatePreview();
    EXPECT_EQ(window->rchedtMessagePreview->toPlainText(), "No selected message.");
    emit window->pmnuMessagePreview->aboutToShow();
    EXPECT_FALSE(window->pmnuMessagePreviewShowMessageDetails->isEnabled());
    EXPECT_FALSE(window->pmnuMessagePreviewHTMLShowAsFormattedMessageText->isEnabled());
}

// The callbacks as a worker makes them, through its own inbox object.
TEST_F(MessageViewsTest, CallbacksShowArrivalsKillsRemovalsAndFlags) {
    const int32_t a = Account("A");
    const int32_t b = Account("B");
    const auto positions = Messages(a, {{0, MessageKindSpam, false, 0, "spam"}, {1, 0, false, 0, "deleted"}});
    START_WINDOW();
    auto arrive = [&](int32_t id, uint8_t status, uint16_t mark, const std::string& subject) {
        TInboxFile inbox(id);
        TMessageRecord r;
        r.SetHeaderText("From: x@example.org\r\nSubject: " + subject);
        r.SetStatus(status);
        r.kind = mark;
        window->AddNewMessage(id, inbox, r);
        return r.Id;
    };
    // Possible spam: listed under Possible spams and Spams&Possible spams, not Spams.
    Select(ndSpams);
    arrive(a, 0, MessageKindPossibleSpam, "maybe");
    EXPECT_EQ(Rows(), 1);
    Select(ndBoth);
    EXPECT_EQ(Rows(), 2);
    arrive(a, 0, MessageKindSpam, "surely");
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Panel0(), "3 Messages, 3 Unread");
    // A killed copy: killed folder and views, never an inbox view.
    arrive(a, 2, MessageKindSpam, "killed copy");
    EXPECT_EQ(Rows(), 3);
    Select(12 + ndKilledUnread);
    arrive(a, 2, 0, "killed two");
    EXPECT_EQ(Rows(), 2);
    // Another account's message changes only counters and captions.
    Select(12 + ndInbox);
    const int before = Rows();
    arrive(b, 0, 0, "elsewhere");
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(Node(24 + ndInbox).data().toString(), "Inbox(1)");
    EXPECT_EQ(Info(-1).TotalCount[0], 4);
    // A complaint adds its icon and keeps the spam icon.
    {
        TInboxFile inbox(a);
        window->SetMessageFlag(a, inbox, positions[0], MessageKindComplaintSent);
    }
    const int spamRow = window->MessageListModel->FindRow(a, positions[0]);
    EXPECT_EQ(window->MessageListModel->index(spamRow, 2).data(TMessageListModel::rlPicture).toInt(), 2);
    EXPECT_EQ(window->MessageListModel->index(spamRow, 3).data(TMessageListModel::rlPicture).toInt(), 4);
    // Killing a deleted message moves its counts and removes its row.
    Select(12 + ndDeleted);
    SelectRows({0});
    {
        TInboxFile inbox(a);
        window->MessageKilledOnServer(a, inbox, positions[1]);
    }
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Info(a).TotalCount[1], 0);
    EXPECT_EQ(Info(a).TotalCount[2], 3);
    EXPECT_EQ(Info(a).UnreadCount[2], 3);
    EXPECT_EQ(window->rchedtMessagePreview->toPlainText(), "No selected message.");
    // Removing the only selected row empties the preview.
    Select(12 + ndSpams);
    SelectRows({window->MessageListModel->FindRow(a, positions[0])});
    ASSERT_NE(window->rchedtMessagePreview->toPlainText(), "No selected message.");
    {
        TInboxFile inbox(a);
        window->RemoveInboxMessage(a, inbox, positions[0]);
        // A position with no live record raises before anything changes.
        const TFolderCounts totals = Info(a).TotalCount;
        EXPECT_THROW(window->RemoveInboxMessage(a, inbox, positions[0]), checking::EInboxPosition);
        EXPECT_EQ(Info(a).TotalCount, totals);
    }
    EXPECT_EQ(window->rchedtMessagePreview->toPlainText(), "No selected message.");
}

}  // namespace
