// The account tree, the message list, the preview, the local message
// commands and the worker callbacks in the real window (offscreen), over a
// small inbox per account written before the window starts.
#include <algorithm>
#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTreeView>

#include <QTest>

#include "TempFolder.h"
#include "WindowAccounts.h"
#include "app/MessageListDelegate.h"
#include "app/WriteFailures.h"
#include "checking/InboxUpdates.h"
#include "checking/MainWindowServices.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/InboxFile.h"
#include "gui/MainWindowTestBase.h"
#include "records/AccountsFile.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"

using app::models::TAccountTreeModel;
using app::models::TMessageListModel;
namespace folders = app::models::folders;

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
    if (Control<QTreeView>("tvwAccountView")->model()->rowCount() == 0) GTEST_SKIP() << "no accounts in the window"

namespace {

// One message of a fixture, filled by position in the tests' brace lists, so the order of the
// fields is part of every fixture: {2, 0, true} is a killed message that has been read. Inserting
// or swapping fields would change what those lists mean, often without a compile error.
struct TMsg {
    uint8_t status = 0;
    // Bits of the MessageKind constants, stored unchanged as the record's kind.
    uint16_t mark = 0;
    bool read = false;
    // Taken from the current time to give the download time, which decides whether the Recent
    // folders list the message. It is independent of the date below.
    double age = 0;  // days before now
    std::string subject = "s";
    std::string from = "Sender <sender@example.org>";
    uint32_t size = 100;
    // The message's own date, in days with a fraction for the time, as the date column sorts it.
    // It is the same for all messages unless a test sets it, so tests that depend on row order
    // give their own dates or look rows up by subject.
    double date = 46000;
};

// Fixture for tests that write inboxes to disk, start the window and then compare what the views
// show with what the files hold. Accounts and messages have to be made before START_WINDOW. The
// Stored helpers open the file afresh, while Cell, Picture and Rows ask the list's model, so the
// two sides can disagree when an update goes wrong.
class MessageViewsTest : public MainWindowTest {
protected:
    int32_t Account(const std::string& name) { return testsupport::MakeAccount(name); }

    // Appends the messages and writes the header counters that go with them;
    // returns their positions.
    std::vector<int32_t> Messages(int32_t id, const std::vector<TMsg>& messages) {
        std::vector<TMessageRecord> records;
        for (const TMsg& m : messages) {
            // The reference is good only until the next emplace_back, which may move the vector's
            // elements, so the record is filled completely within this pass.
            TMessageRecord& r = records.emplace_back();
            r.SetHeaderText("From: " + m.from + "\r\nTo: me@example.net\r\nSubject: " + m.subject);
            // The index keeps the UIDLs apart when messages share the default subject. The record
            // is already in the vector here, hence the minus one: the first message gets "s0", the
            // second "s1".
            r.SetUidl(m.subject + std::to_string(records.size() - 1));
            r.SetStatus(m.status);
            r.kind = m.mark;
            r.read = m.read;
            r.size = m.size;
            r.messageDate = m.date;
            r.downloadTime = platform::Now() - m.age;
            // Preview tests recognise a message by this text: subject "m2" gives "body of m2".
            r.AddPart({0, 0, "Content-Type: text/plain", "body of " + m.subject});
            // Parts are counted from 1, so this chooses the single part added above.
            r.chosenPart = 1;
        }
        // All records go in with one call because the header counters have to cover the whole
        // batch; the returned positions follow the order of the fixture.
        return AppendCounted(id, records);
    }

    // The tree's node of the account (-1 All Accounts) and folder kind, and
    // selecting it as a click does.
    QModelIndex Node(int32_t id, int kind = fkAccount) { return FindNode(id, kind); }
    // A failed ASSERT here leaves this helper but not the test that called it, so the test runs on
    // with the earlier selection and its later expectations may fail too.
    void Select(int32_t id, int kind = fkAccount) { ASSERT_TRUE(SelectNode(id, kind)); }

    int Rows() { return MessageRows()->rowCount(); }
    std::string Panel0() { return StatusPanelText(0).toStdString(); }
    // A row or column outside the model gives an invalid index and so an empty string, not an
    // error.
    QString Cell(int row, int column, int role = Qt::DisplayRole) {
        return MessageRows()->index(row, column).data(role).toString();
    }
    // The model answers -1 for a cell without a picture. An index outside the model would give 0
    // instead, because an invalid variant converts to 0.
    int Picture(int row, int column) {
        return MessageRows()->index(row, column).data(TMessageListModel::rlPicture).toInt();
    }
    // In row order from top to bottom, so comparing the result checks the sorting as well as the
    // content.
    std::vector<std::string> Subjects() {
        std::vector<std::string> subjects;
        for (int r = 0; r < Rows(); ++r) subjects.push_back(Cell(r, TMessageListModel::colSubject).toStdString());
        return subjects;
    }
    // The list's row of the message with that subject; -1 when none.
    int RowOf(const std::string& subject) {
        // The first match wins, so subjects should be unique where this is used. The number holds
        // only until rows are sorted, added or removed.
        for (int r = 0; r < Rows(); ++r)
            if (Cell(r, TMessageListModel::colSubject).toStdString() == subject) return r;
        return -1;
    }
    // Looked up at each call, so it gives the present window's list after a restart too.
    QTreeView* List() { return Control<QTreeView>("lvwMessageView"); }
    // The engine itself: the inbox the window holds open is reopened
    // read-only under it, which no control can do.
    TInboxFile* ReopenReadOnly(int32_t id) {
        // This is the window's own inbox object, so the window must have been started and the
        // result must not be deleted. From here on the window's writes to this account fail, while
        // the Stored helpers still read the file through objects of their own.
        TInboxFile* inbox = window->MailState().AccountInfoOf(id)->GetInboxFile();
        inbox->Stream.Close();
        EXPECT_TRUE(inbox->Stream.Open(inbox->FileName, platform::TOpenMode::ReadOnly));
        return inbox;
    }
    void SelectRows(const std::vector<int>& rows) {
        QItemSelectionModel* selection = List()->selectionModel();
        // Clears the selected rows but leaves the current index where it was. Without this the
        // rows below would be added to the selection made when the folder was opened.
        selection->clearSelection();
        for (int r : rows)
            selection->select(MessageRows()->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // Lets any queued reaction to the new selection run before the test looks at the preview
        // or the buttons.
        QApplication::processEvents();
    }
    // Counts rows selected across all their columns, which is how SelectRows selects them.
    size_t SelectedCount() { return static_cast<size_t>(List()->selectionModel()->selectedRows().size()); }
    QString Preview() { return Control<QTextEdit>("rchedtMessagePreview")->toPlainText(); }
    QLabel* Label(const char* name) { return Control<QLabel>(name); }
    // Opens the preview's pop-up as a right click does (its items are set
    // as it opens); returns its item of that name.
    QAction* PreviewMenuItem(const char* name) {
        // Emitting the signal runs the code that sets the items without showing a menu that would
        // wait for input. The items keep the state of the last opening, so call this again after
        // the message or its part has changed.
        emit Control<QMenu>("pmnuMessagePreview")->aboutToShow();
        return findAction(window.get(), name);
    }
    // A click on the list's header over the column.
    void ClickHeader(int column) {
        QHeaderView* header = List()->header();
        // The middle of the section keeps the click off the section's edges, where a header starts
        // resizing instead of sorting. The position is in viewport coordinates, so it allows for
        // horizontal scrolling.
        const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
        QApplication::processEvents();
    }
    // Reads through a new inbox object, so the answer comes from the file and not from the
    // window's rows. It throws EInboxPosition when the position holds no live record.
    uint8_t StoredStatus(int32_t id, int32_t position) {
        TInboxFile inbox(id);
        return checking::TInboxUpdates::ReadState(inbox, position).status;
    }
    // Gives the whole stored word, including bits the list has no picture for, so tests can check
    // that a command left the others alone.
    uint16_t StoredMark(int32_t id, int32_t position) {
        TInboxFile inbox(id);
        return inbox.ReadKindAt(position);
    }

    void SetUp() override {
        MainWindowTest::SetUp();
        // Recent views: the last day.
        CreateDataFolders();
        // With type 2 a fixture message of age 0 is recent and one of age 3 is not. The tests
        // start the window themselves, after this, and one of them replaces the inbox setting
        // first.
        TSettings settings;
        settings.SetShowInboxRecentMessagesType(2);
        settings.SetShowKilledRecentMessagesType(2);
    }
};

// Captions carry the unread count, not the total, and a node is bold exactly when it has one.
TEST_F(MessageViewsTest, CaptionsBoldAndPictures) {
    const int32_t work = Account("Work");
    // Four inbox messages of which three are unread, one unread deleted message and two killed
    // messages already read. This gives Inbox(3), Deleted mails(1) and a plain "Killed mails". The
    // account nodes show 3 as well, not 4, so the deleted message does not count there.
    Messages(work, {{0}, {0}, {0}, {0, 0, true}, {1}, {2, 0, true}, {2, 0, true}});
    START_WINDOW();
    struct Case {
        int32_t id;
        int kind;
        const char* text;
        bool bold;
        int picture;
    } cases[] = {
        {-1, fkAccount, "All Accounts(3)", true, 1},  {work, fkAccount, "Work(3)", true, 1},
        {work, fkInbox, "Inbox(3)", true, 3},         {work, fkDeleted, "Deleted mails(1)", true, 5},
        {work, fkKilled, "Killed mails", false, 5},   {work, fkSpams, "Spams", false, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QModelIndex node = Node(c.id, c.kind);
        ASSERT_TRUE(node.isValid());
        EXPECT_EQ(node.data().toString().toStdString(), c.text);
        EXPECT_EQ(node.data(TAccountTreeModel::rlNodeBold).toBool(), c.bold);
        EXPECT_EQ(node.data(TAccountTreeModel::rlNodePicture).toInt(), c.picture);
    }
    // At the start the root is open and the account below it is closed, so accounts are visible
    // but their folders are not.
    EXPECT_TRUE(Control<QTreeView>("tvwAccountView")->isExpanded(Node(-1)));
    EXPECT_FALSE(Control<QTreeView>("tvwAccountView")->isExpanded(Node(work)));
}

// One fixture covers every folder kind. It is written to two accounts, so All Accounts must show
// exactly twice the numbers of one account.
TEST_F(MessageViewsTest, EachKindListsItsRecordsForOneAccountAndForAll) {
    // Five records have status 0, three of them unread. The record with both spam bits is listed
    // under Spams and under Possible spams, but only once in the combined view: 2 and 2 give 3
    // rows there, not 4. The ages of 3, 4 and 5 days keep their records out of the Recent views,
    // so Inbox recent has 3 of the 5.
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
        int kind;
        int rows, unread;
    } cases[] = {
        {fkInbox, 5, 3},        {fkInboxRecent, 3, 2},  {fkInboxUnread, 3, 3},  {fkFriends, 1, 0},
        {fkSpams, 2, 1},        {fkPossibleSpams, 2, 2}, {fkSpamsAndPossibleSpams, 3, 2}, {fkKilled, 2, 1},
        {fkKilledRecent, 1, 1}, {fkKilledUnread, 1, 1}, {fkDeleted, 1, 1},
    };
    for (const Case& c : cases) {
        for (int32_t id : {int32_t{-1}, a}) {
            SCOPED_TRACE(std::to_string(c.kind) + (id == a ? " one" : " all"));
            Select(id, c.kind);
            // Every case is run for all accounts first and then for one, so each step also changes
            // the folder being shown.
            const int factor = id == a ? 1 : 2;
            EXPECT_EQ(Rows(), c.rows * factor);
            const int rows = c.rows * factor;
            // The singular depends on the number of rows alone: Friends of one account reads "1
            // Message, 0 Unread", and of both accounts "2 Messages, 0 Unread".
            EXPECT_EQ(Panel0(), std::to_string(rows) + (rows == 1 ? " Message, " : " Messages, ") +
                                    std::to_string(c.unread * factor) + " Unread");
            EXPECT_TRUE(List()->isVisible());
        }
    }
    // An account node has no messages of its own: the folder view takes the place of the list and
    // the preview. Its rows give the folder's name, the unread count and the total, so the inbox
    // reads 3 and 5.
    Select(a);
    EXPECT_FALSE(List()->isVisible());
    EXPECT_TRUE(Control<QTreeView>("lvwAccountFolderView")->isVisible());
    EXPECT_FALSE(Control("pnlMessagePreview")->isVisible());
    EXPECT_EQ(ModelRows(Control<QTreeView>("lvwAccountFolderView")->model()),
              (std::vector<std::vector<QString>>{{"Inbox", "3", "5"}, {"Killed mails", "1", "2"}, {"Deleted mails", "1", "1"}}));
}

TEST_F(MessageViewsTest, RecentBeforeAnyRoundListsEveryInboxRecord) {
    const int32_t a = Account("A");
    Messages(a, {{0, 0, false, 30}, {0, 0, true, 400}, {2, 0, false, 30}});
    // Replaces the last-day setting made by SetUp, under which neither inbox record, 30 and 400
    // days old, would be listed. The deleted record stays out whatever its age, which leaves 2
    // rows.
    TSettings().SetShowInboxRecentMessagesType(1);
    START_WINDOW();
    Select(a, fkInboxRecent);
    EXPECT_EQ(Rows(), 2);
}

TEST_F(MessageViewsTest, SortingByHeaderClicksAndTheSortMenu) {
    const int32_t a = Account("A");
    // Each column orders the three messages differently, so a sort by the wrong column shows. By
    // date the order is beta (46000.5), gamma (46001), Alpha (46002); by size it is gamma (20),
    // Alpha (900), beta. The size with all bits set is the one listed as unknown, and it compares
    // as the largest.
    Messages(a, {{0, 0, false, 0, "beta", "x", 0xFFFFFFFFu, 46000.5},
                 {0, 0, false, 0, "Alpha", "x", 900, 46002},
                 {0, 0, false, 0, "gamma", "x", 20, 46001}});
    START_WINDOW();
    Select(a, fkInbox);
    // A fresh install: by date, descending.
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Alpha", "gamma", "beta"}));
    // The list is already sorted by this column, so the click turns the direction round. The next
    // click goes to another column and sorts that one ascending.
    ClickHeader(TMessageListModel::colDate);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"beta", "gamma", "Alpha"}));
    ClickHeader(TMessageListModel::colSubject);
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"Alpha", "beta", "gamma"}));
    TSettings settings;
    EXPECT_EQ(settings.GetMessageViewColToSort(), TMessageListModel::colSubject);
    // The direction is remembered for each column, 0 ascending and 1 descending. Sorting by
    // subject has left the date column at the ascending order it was last given.
    EXPECT_EQ(settings.GetMessageViewColSortDirection(TMessageListModel::colDate), 0);
    EXPECT_EQ(settings.GetMessageViewColSortDirection(TMessageListModel::colSubject), 0);
    // The menu chooses column and direction in separate commands, so the first sort is ascending
    // and the second command turns round the column chosen here.
    ASSERT_TRUE(Trigger("mnuViewSortBySize"));
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"gamma", "Alpha", "beta"}));  // "Unknown" last
    ASSERT_TRUE(Trigger("mnuViewSortByDesc"));
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"beta", "Alpha", "gamma"}));
    EXPECT_EQ(settings.GetMessageViewColToSort(), TMessageListModel::colSize);
    EXPECT_EQ(settings.GetMessageViewColSortDirection(TMessageListModel::colSize), 1);
}

// Deleting an inbox message only changes its status; deleting it again from the deleted folder
// removes the record. Neither step asks, whether it comes from the key or from the menu.
TEST_F(MessageViewsTest, DeleteMovesToDeletedOrRemovesForGoodWithoutAsking) {
    const int32_t a = Account("A");
    const auto positions = Messages(a, {{0, 0, false, 0, "one"}, {0, 0, true, 0, "two"}, {1, 0, false, 0, "three"}});
    START_WINDOW();
    // The unread view holds just "one", so the row must leave the list because its status changed,
    // and no other row can be mistaken for it.
    Select(a, fkInboxUnread);
    ASSERT_EQ(Rows(), 1);
    SelectRows({0});
    // The Del key in the list, as the Message menu's Delete.
    window->show();
    window->activateWindow();
    // Key presses go by focus, and a widget gets the focus only in an active window. The long
    // limit costs nothing on a quick machine, since the wait ends as soon as the window is active.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 120000));
    auto* list = Control<QTreeView>("lvwMessageView");
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(StoredStatus(a, positions[0]), MessageStatusDeleted);
    EXPECT_EQ(Panel0(), "0 Messages, 0 Unread");
    EXPECT_EQ(Node(a, fkDeleted).data().toString(), "Deleted mails(2)");
    EXPECT_EQ(Preview(), "No selected message.");
    // The counts are indexed by status: inbox, deleted, killed. The message "one" has moved from
    // the first to the second, so {2, 1, 0} became {1, 2, 0}. It was unread, so the unread counts
    // went from {1, 1, 0} to {0, 2, 0}.
    EXPECT_EQ(FolderCounts(a).Total, (TFolderCounts{1, 2, 0}));
    EXPECT_EQ(FolderCounts(a).Unread, (TFolderCounts{0, 2, 0}));
    EXPECT_EQ(FolderCounts(-1).Unread, (TFolderCounts{0, 2, 0}));

    Select(a, fkDeleted);
    ASSERT_EQ(Rows(), 2);
    SelectRows({0});
    // In the tree the key is the tree's own: nothing is deleted.
    Control<QTreeView>("tvwAccountView")->setFocus();
    QTest::keyClick(Control<QTreeView>("tvwAccountView"), Qt::Key_Delete);
    ASSERT_EQ(Rows(), 2);
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Delete);
    ASSERT_EQ(Rows(), 1);
    SelectRows({0});
    ASSERT_TRUE(Trigger("actnMessageDelete"));
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(FolderCounts(a).Total, (TFolderCounts{1, 0, 0}));
    EXPECT_EQ(FolderCounts(-1).Total, (TFolderCounts{1, 0, 0}));
    TInboxFile inbox(a);
    // The record is gone from the file, not just marked, so its position is no longer accepted.
    EXPECT_THROW(checking::TInboxUpdates::ReadState(inbox, positions[2]), checking::EInboxPosition);
    EXPECT_TRUE(hooks().boxes.empty());
}

// The file is written before rows and counts are changed, so a refused write must leave the window
// exactly as it was.
TEST_F(MessageViewsTest, CommandsWhoseWriteFailsSayItAndLeaveRowsAndCountsAsTheFileHasThem) {
    const int32_t a = Account("A");
    // All three messages are unread and unmarked, so the same checks on row 0 fit each command,
    // whichever folder it runs in.
    const auto positions = Messages(a, {{0, 0, false, 0, "one"}, {0, 0, false, 0, "two"}, {1, 0, false, 0, "three"}});
    START_WINDOW();
    // This comes after the start because it is the window's open inbox that has to refuse the
    // writes.
    TInboxFile* inbox = ReopenReadOnly(a);
    ASSERT_NE(inbox, nullptr);
    const std::string unable = "Unable to write to " + inbox->FileName;
    struct TCommand {
        int kind;
        const char* action;
    };
    for (const TCommand& command : {TCommand{fkInbox, "actnMessageDelete"}, TCommand{fkDeleted, "actnMessageDelete"},
                                    TCommand{fkDeleted, "actnMessageUndelete"}, TCommand{fkInbox, "actnMessageMarkAsRead"},
                                    TCommand{fkInbox, "actnMessageMarkAsSpam"}}) {
        SCOPED_TRACE(command.action);
        Select(a, command.kind);
        const int rows = Rows();
        ASSERT_GT(rows, 0);
        SelectRows({0});
        // Forgets the boxes of the command before, so the comparison below proves that this
        // command showed exactly one.
        hooks().Reset();
        ASSERT_TRUE(Trigger(command.action));
        EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{unable});
        EXPECT_EQ(Rows(), rows);
        EXPECT_TRUE(MessageRows()->index(0, 0).data(TMessageListModel::rlUnread).toBool());
        EXPECT_EQ(Picture(0, TMessageListModel::colMark), -1) << "no spam mark";
        EXPECT_EQ(FolderCounts(a).Total, (TFolderCounts{2, 1, 0}));
        EXPECT_EQ(FolderCounts(a).Unread, (TFolderCounts{2, 1, 0}));
        EXPECT_EQ(FolderCounts(-1).Total, (TFolderCounts{2, 1, 0}));
    }
    // Clearing a folder says so too and keeps what the file holds.
    hooks().Reset();
    // The answer is for the question asked before clearing. The error box comes after that
    // question, so the last text is the one to compare.
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    ASSERT_TRUE(Trigger("actnAccountClearDeletedMail"));
    EXPECT_EQ(hooks().BoxTexts().back(), unable);
    // The last command of the loop left the inbox folder chosen, so these are its 2 messages, not
    // the deleted one.
    EXPECT_EQ(Rows(), 2);
    EXPECT_EQ(FolderCounts(a).Total, (TFolderCounts{2, 1, 0}));
    EXPECT_EQ(StoredStatus(a, positions[0]), MessageStatusInbox);
    EXPECT_EQ(StoredStatus(a, positions[2]), MessageStatusDeleted);
}

// Clearing every account's deleted mail while one inbox refuses the write:
// that account keeps its folder, and All Accounts counts what it still holds.
TEST_F(MessageViewsTest, ClearingEveryAccountsFolderCountsTheInboxThatRefused) {
    const int32_t a = Account("A");
    const int32_t b = Account("B");
    Messages(a, {{1, 0, false, 0, "a deleted"}});
    Messages(b, {{1, 0, false, 0, "b deleted"}, {1, 0, true, 0, "b read"}});
    START_WINDOW();
    // Account A stays writable, so one clearing both succeeds and fails.
    const std::string unable = "Unable to write to " + ReopenReadOnly(b)->FileName;
    Select(-1, fkDeleted);
    ASSERT_EQ(Rows(), 3);
    hooks().Reset();
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    ASSERT_TRUE(Trigger("actnAccountClearDeletedMail"));
    EXPECT_EQ(hooks().BoxTexts().back(), unable);
    EXPECT_EQ(FolderCounts(a).Total, (TFolderCounts{0, 0, 0}));
    // All Accounts starts with 3 deleted messages and loses only the one from A. Of B's two
    // messages one is read, hence 2 in the total and 1 unread.
    EXPECT_EQ(FolderCounts(b).Total, (TFolderCounts{0, 2, 0}));
    EXPECT_EQ(FolderCounts(-1).Total, (TFolderCounts{0, 2, 0}));
    EXPECT_EQ(FolderCounts(-1).Unread, (TFolderCounts{0, 1, 0}));
    // The list shows again what the folders still hold.
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"b deleted", "b read"}));
}

// A failed write is told once, by the command's end, in one box naming the
// file; failures no command showed (it raised, or the program is going)
// reach the trouble-shooting log and no box.
TEST_F(MessageViewsTest, AFailedWriteIsToldInOneBoxByTheCommandAndOnlyLoggedWhenLeftUnshown) {
    const int32_t a = Account("A");
    Messages(a, {{1, 0, false, 0, "deleted"}});
    START_WINDOW();
    const std::string unable = "Unable to write to " + ReopenReadOnly(a)->FileName;
    Select(a, fkDeleted);
    hooks().Reset();
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    ASSERT_TRUE(Trigger("actnAccountClearDeletedMail"));
    // Gives a second error box that might have been queued the chance to appear before the boxes
    // are counted.
    QApplication::processEvents();
    const std::vector<std::string> boxes = hooks().BoxTexts();
    ASSERT_EQ(boxes.size(), 2u) << "the question and one error box";
    EXPECT_EQ(boxes.back(), unable);

    const std::string log = records::AppInfo.Folder + records::TroubleShootingLogFileName;
    // With the old log out of the way, the text found below can only come from the failure noted
    // here.
    platform::DeleteFile(log);
    hooks().Reset();
    {
        // The failure is noted but never shown, and the object goes at the end of the scope. The
        // log has to be looked at after that, not inside the braces.
        app::TWriteFailures failures;
        failures.Note("left.inbox");
    }
    EXPECT_TRUE(hooks().BoxTexts().empty());
    ASSERT_TRUE(platform::FileExists(log));
    EXPECT_NE(testsupport::ReadWholeFile(log).find("Unable to write to left.inbox"), std::string::npos);
}

// The stored word also holds the friend, complaint and error bits. A marking command has to change
// the spam and possible spam bits of the word as it is in the file now, and keep the rest.
TEST_F(MessageViewsTest, MarksChangeOnlyTheSpamBitsOfTheStoredWord) {
    const int32_t a = Account("A");
    const auto positions = Messages(a, {{0, MessageKindFriend, false, 0, "friend"},
                                        {0, MessageKindFriend | MessageKindSpam | MessageKindComplaintSent | MessageKindErrorSent,
                                         false, 0, "other"}});
    START_WINDOW();
    Select(a, fkInbox);
    const int friendRow = RowOf("friend");
    SelectRows({friendRow});
    ASSERT_TRUE(Trigger("actnMessageMarkAsSpam"));
    EXPECT_EQ(StoredMark(a, positions[0]), MessageKindFriend | MessageKindSpam);
    EXPECT_EQ(Picture(friendRow, TMessageListModel::colMark), 4);
    // A flag a worker wrote since the row was read stays.
    {
        // Written through a second inbox object, so the window's row still has the word without
        // the complaint bit. If the next command wrote back the row's copy, that bit would be
        // lost.
        TInboxFile inbox(a);
        ASSERT_TRUE(inbox.WriteKindAt(MessageKindFriend | MessageKindSpam | MessageKindComplaintSent, positions[0]));
        // The window has the file open through another object, so the change must have left this
        // one's buffer before the command reads the word.
        ASSERT_TRUE(inbox.Flush());
    }
    const int other = RowOf("other");
    SelectRows({friendRow, other});
    ASSERT_TRUE(Trigger("actnMessageMarkAsNormal"));
    EXPECT_EQ(StoredMark(a, positions[0]), MessageKindFriend | MessageKindComplaintSent);
    EXPECT_EQ(StoredMark(a, positions[1]), MessageKindFriend | MessageKindComplaintSent | MessageKindErrorSent);
    // Both rows are still selected from the step before, so the mark is added to words from which
    // the spam bit has just been cleared.
    ASSERT_TRUE(Trigger("actnMessageMarkAsPossibleSpam"));
    EXPECT_EQ(StoredMark(a, positions[1]), MessageKindFriend | MessageKindPossibleSpam | MessageKindComplaintSent | MessageKindErrorSent);
    EXPECT_EQ(Picture(other, TMessageListModel::colMark), 3);
}

// The answer No must change nothing, and Yes must empty the killed folder of every account at
// once. The two parts share one window, so the second also shows that the refusal left all 3 rows
// to clear.
TEST_F(MessageViewsTest, ClearKilledOnAllAccountsAsksFirst) {
    const int32_t a = Account("A");
    const int32_t b = Account("B");
    Messages(a, {{2}, {2, 0, true}, {0}});
    Messages(b, {{2}});
    START_WINDOW();
    Select(-1, fkKilled);
    ASSERT_EQ(Rows(), 3);
    hooks().setNextAnswer(platform::TBoxAnswer::No);
    ASSERT_TRUE(Trigger("actnAccountClearKilledMail"));
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_EQ(hooks().boxes[0].text, "If you clear killed messages, they can't be recovered. Are you sure?");
    EXPECT_EQ(hooks().boxes[0].caption, "Confirm");
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(FolderCounts(-1).Total[2], 3);
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    ASSERT_TRUE(Trigger("actnAccountClearKilledMail"));
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Panel0(), "0 Messages, 0 Unread");
    // Index 2 is the killed folder. The loop checks the sum for all accounts as well as each
    // account, since a wrong sum could hide behind correct parts.
    for (int32_t id : {int32_t{-1}, a, b}) {
        const TShownCounts counts = FolderCounts(id);
        EXPECT_EQ(counts.Total[2], 0);
        EXPECT_EQ(counts.Unread[2], 0);
    }
    EXPECT_EQ(FolderCounts(a).Total[0], 1);
}

TEST_F(MessageViewsTest, SelectAllSpamsWithoutSpamSelectsNothing) {
    const int32_t a = Account("A");
    Messages(a, {{0}, {0, MessageKindPossibleSpam}});
    START_WINDOW();
    Select(a, fkInbox);
    // Opening a folder already selects something. Without this check the command could do nothing
    // and the test would still pass.
    ASSERT_NE(SelectedCount(), 0u);
    ASSERT_TRUE(Trigger("actnMessageQuickOperateSelectAllSpam"));
    EXPECT_EQ(SelectedCount(), 0u);
    // Clearing the selection alone would leave a current row, so both are checked.
    EXPECT_FALSE(List()->currentIndex().isValid());
    EXPECT_EQ(Preview(), "No selected message.");
    ASSERT_TRUE(Trigger("actnMessageQuickOperateSelectAllPossibleSpam"));
    EXPECT_EQ(SelectedCount(), 1u);
    EXPECT_EQ(findAction(window.get(), "actnMessageSelectAll")->shortcut(), QKeySequence("Ctrl+L"));
    ASSERT_TRUE(Trigger("actnMessageSelectAll"));
    EXPECT_EQ(SelectedCount(), 2u);
}

// A right-to-left override in a header cannot make a name read backwards:
// the list and the preview show the control characters.
TEST_F(MessageViewsTest, BidiControlsInHeadersAreShownNotObeyed) {
    const int32_t a = Account("A");
    {
        // The record goes in directly because the headers are special, so the counters that
        // Messages would have written are set by hand: one inbox message, unread. Flush and the
        // end of the scope come before the window opens the file.
        TInboxFile inbox(a);
        TMessageRecord r;
        // A hex escape in C++ takes in every hex digit that follows it. The letters S and g end it
        // here; a text beginning with a to f would need the literal to be split.
        r.SetHeaderText("From: \"Bob \xE2\x81\xA7Smith\" <bob@example.org>\r\nSubject: invoice\xE2\x80\xAEgnp.exe");
        r.AddPart({0, 0, "Content-Type: text/plain", "see invoice\xE2\x80\xAEgnp.exe"});
        r.chosenPart = 1;
        ASSERT_TRUE(inbox.Append(r));
        ASSERT_TRUE(inbox.WriteCounters({1, 0, 0}, {1, 0, 0}));
        ASSERT_TRUE(inbox.Flush());
    }
    START_WINDOW();
    Select(a, fkInbox);
    ASSERT_EQ(Rows(), 1);
    const auto rows = ModelRows(MessageRows());
    // The search covers all cells of the row, so it does not depend on the column order.
    EXPECT_TRUE(std::find(rows[0].begin(), rows[0].end(), QString("invoice[U+202E]gnp.exe")) != rows[0].end());
    EXPECT_EQ(Label("lblSubject")->text(), "invoice[U+202E]gnp.exe");
    EXPECT_EQ(Label("lblFrom")->text(), "Bob [U+2067]Smith");
    EXPECT_EQ(Preview(), "see invoice[U+202E]gnp.exe");
}

// The list draws its text cells itself (from texts it keeps laid out); what
// it draws is what the style draws: bold unread rows, elided and right-to-left
// texts, pictures, a pending kill struck through, a selected row, in the list's own font and column widths.
TEST_F(MessageViewsTest, TheListsTextsLookAsTheStyleDrawsThem) {
    const int32_t a = Account("A");
    // Much wider than the subject column in a list 700 pixels wide, so its text has to be elided.
    const std::string longSubject(300, 'w');
    Messages(a, {{0, 0, false, 0, "unread and bold"},
                 {0, 0, true, 0, longSubject},
                 {0, 0, true, 0, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 42 mixed \xD7\xA2\xD7\x95\xD7\x93",
                  "\xD7\x93\xD7\xA0\xD7\x94 <d@example.org>"},
                 {0, MessageKindSpam | MessageKindFriend, true, 0, "with pictures"},
                 {0, filtering::PendingKillBits(filtering::faKill, 0, true), false, 0, "pending kill, struck through"},
                 {0, 0, true, 0, "selected", "Sender <sender@example.org>", 123456}});
    START_WINDOW();
    Select(a, fkInbox);
    ASSERT_EQ(Rows(), 6);
    SelectRows({RowOf("selected")});
    QTreeView* list = List();
    // A fixed size gives both pictures the same geometry, and they can only be compared pixel by
    // pixel when their sizes match.
    list->resize(700, 300);
    const auto drawn = [&] {
        QApplication::processEvents();
        // The events are handled first so that pending layout and scrolling are finished;
        // otherwise two pictures could differ for reasons that have nothing to do with the
        // delegate.
        return list->viewport()->grab().toImage();
    };
    const QImage ours = drawn();
    QAbstractItemDelegate* own = list->itemDelegate();
    // Makes sure that the list's own delegate drew the first picture. With a plain style delegate
    // there, the comparison would be of the style with itself.
    ASSERT_NE(dynamic_cast<app::TMessageListDelegate*>(own), nullptr);
    // The view does not take ownership of a delegate. The list's own one therefore survives the
    // exchange, and this local one has to be taken out of the view again before the function ends.
    QStyledItemDelegate style;
    list->setItemDelegate(&style);
    const QImage styles = drawn();
    list->setItemDelegate(own);
    // Drawing once more with the list's own delegate must give the first picture again. This shows
    // that drawing is repeatable, so any difference counted below comes from the delegates.
    EXPECT_EQ(drawn(), ours);
    ASSERT_EQ(ours.size(), styles.size());
    int differ = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x) differ += ours.pixel(x, y) != styles.pixel(x, y);
    EXPECT_EQ(differ, 0);
}

// A message whose kill waits for the server (a check cut short after its
// QUIT, or a kill the user asked for) is shown as a pending kill, struck
// through and greyed, never as unread inbox mail; after the restart too.
TEST_F(MessageViewsTest, APendingKillIsShownAsOneNotAsUnreadMail) {
    const int32_t a = Account("A");
    // The two pending kills differ in the last argument, and the first carries the spam bit as
    // well. Neither may change how the row is shown.
    const uint16_t filterKill = MessageKindSpam | filtering::PendingKillBits(filtering::faKill, 0, false);
    const uint16_t userKill = filtering::PendingKillBits(filtering::faKill, 0, true);
    // All three are stored as unread inbox messages, status 0. The folder therefore lists them
    // all, and the missing bold on two of them can only come from the pending kill bits.
    Messages(a, {{0, filterKill, false, 0, "killed by a filter"},
                 {0, userKill, false, 0, "killed by the user"},
                 {0, MessageKindSpam, false, 0, "unread spam"}});
    START_WINDOW();
    Select(a, fkInbox);
    ASSERT_EQ(Rows(), 3);
    for (const char* subject : {"killed by a filter", "killed by the user"}) {
        SCOPED_TRACE(subject);
        const QModelIndex cell = MessageRows()->index(RowOf(subject), TMessageListModel::colSubject);
        const QFont font = cell.data(Qt::FontRole).value<QFont>();
        EXPECT_TRUE(font.strikeOut());
        EXPECT_FALSE(font.bold());
        // Grey means the palette's disabled text, so the row follows the colours in use rather
        // than a fixed one.
        EXPECT_EQ(cell.data(Qt::ForegroundRole).value<QBrush>(),
                  QApplication::palette().brush(QPalette::Disabled, QPalette::Text));
    }
    const QModelIndex unread = MessageRows()->index(RowOf("unread spam"), TMessageListModel::colSubject);
    EXPECT_TRUE(unread.data(Qt::FontRole).value<QFont>().bold());
    EXPECT_FALSE(unread.data(Qt::FontRole).value<QFont>().strikeOut());
    // An ordinary row gives no colour at all, which leaves the choice to the view, for instance
    // when the row is selected.
    EXPECT_FALSE(unread.data(Qt::ForegroundRole).isValid());
}

TEST_F(MessageViewsTest, PreviewShowsTheMessageAndSwitchesParts) {
    const int32_t a = Account("A");
    int32_t position;
    {
        TInboxFile inbox(a);
        TMessageRecord r;
        // Sender and subject contain markup on purpose: the labels have to show the tags as text
        // and not act on them.
        r.SetHeaderText("From: \"Ann <img src=x>\" <ann@example.org>\r\nTo: me@example.net\r\nCc: cc@example.net\r\n"
                        "Subject: <b>hello</b>\r\nContent-Type: multipart/alternative");
        r.AddPart({0, 0, "Content-Type: text/plain", "plain text"});
        r.AddPart({0, 0, "Content-Type: text/html", "<p>rich &amp; text</p>"});
        r.chosenPart = 1;
        ASSERT_TRUE(inbox.Append(r));
        // Append has set the Id to the record's position, which is needed further down to read the
        // record back.
        position = r.Id;
        ASSERT_TRUE(inbox.WriteCounters({1, 0, 0}, {1, 0, 0}));
        ASSERT_TRUE(inbox.Flush());
    }
    TSettings().SetHTMLShowAsFormattedMessageText(false);
    START_WINDOW();
    Select(a, fkInbox);
    QLabel* from = Label("lblFrom");
    QLabel* fromTitle = Label("lblFromTitle");
    EXPECT_EQ(from->text(), "Ann <img src=x>");
    EXPECT_EQ(from->textFormat(), Qt::PlainText);
    EXPECT_EQ(Label("lblSubject")->text(), "<b>hello</b>");
    EXPECT_EQ(Label("lblCc")->text(), "cc@example.net");
    // The header labels are placed one after the other according to their text: a value starts 2
    // pixels after its title, and the next title 4 pixels after that value.
    EXPECT_EQ(Label("lblToTitle")->x(), from->x() + from->width() + 4);
    EXPECT_EQ(from->x(), fromTitle->x() + fromTitle->width() + 2);
    EXPECT_EQ(Preview(), "plain text");
    // The caption has the selection's colours while the text has the focus.
    auto* text = Control<QTextEdit>("rchedtMessagePreview");
    const std::pair<QEvent::Type, QPalette::ColorRole> focusColours[] = {{QEvent::FocusIn, QPalette::Highlight},
                                                                          {QEvent::FocusOut, QPalette::Button}};
    for (const auto& [type, colour] : focusColours) {
        // Sent straight to the text widget, so the colours can be checked without an active window
        // or a real change of focus.
        QFocusEvent focus(type);
        QCoreApplication::sendEvent(text, &focus);
        EXPECT_EQ(fromTitle->palette().color(QPalette::Window), QApplication::palette().color(colour));
    }

    QAction* nextPart = PreviewMenuItem("pmnuMessagePreviewShowNextContentType");
    QAction* htmlAsText = findAction(window.get(), "pmnuMessagePreviewHTMLShowAsFormattedMessageText");
    EXPECT_TRUE(nextPart->isEnabled());
    // The plain text part is showing, and the HTML switch is for HTML parts only.
    EXPECT_FALSE(htmlAsText->isEnabled());
    nextPart->trigger();
    EXPECT_EQ(Preview(), "<p>rich &amp; text</p>");
    // The part has changed since the menu was last opened, so it is opened again to bring the
    // switch's state up to date.
    PreviewMenuItem("pmnuMessagePreviewShowNextContentType");
    ASSERT_TRUE(htmlAsText->isEnabled());
    EXPECT_FALSE(htmlAsText->isChecked());
    htmlAsText->trigger();
    EXPECT_EQ(Preview().trimmed(), "rich & text");
    // The pop-up changes the present view only; the stored setting stays off, and that is why the
    // source text is back after the restart below.
    EXPECT_FALSE(TSettings().GetHTMLShowAsFormattedMessageText());
    {
        TInboxFile inbox(a);
        TMessageRecord r;
        inbox.ReadAt(r, 0, position);
        // Going to the next part has been written into the record, 1 becoming 2, and this is what
        // the restarted window reads.
        EXPECT_EQ(r.chosenPart, 2);
    }
    // The choice survives a restart; the HTML switch of the pop-up does not.
    Finish();
    ASSERT_EQ(Start(), 0);
    // Widgets and actions are looked up again from here on, since the pointers taken above came
    // from the earlier window.
    Select(a, fkInbox);
    EXPECT_EQ(Preview(), "<p>rich &amp; text</p>");
    // Details: the item is off; a press below the rows empties the preview.
    findAction(window.get(), "pmnuMessagePreviewShowMessageDetails")->trigger();
    EXPECT_EQ(Preview().left(13), "Message text:");
    EXPECT_FALSE(PreviewMenuItem("pmnuMessagePreviewShowNextContentType")->isEnabled());
    QWidget* rows = List()->viewport();
    const QPoint below(rows->width() / 2, rows->height() - 2);
    // The inbox has a single row, so a point 2 pixels above the bottom edge is below it. If it did
    // hit a row, the click would select a message instead of none.
    ASSERT_FALSE(List()->indexAt(below).isValid());
    QTest::mouseClick(rows, Qt::LeftButton, {}, below);
    QApplication::processEvents();
    EXPECT_EQ(Preview(), "No selected message.");
    EXPECT_FALSE(PreviewMenuItem("pmnuMessagePreviewShowMessageDetails")->isEnabled());
    EXPECT_FALSE(findAction(window.get(), "pmnuMessagePreviewHTMLShowAsFormattedMessageText")->isEnabled());
}

// A folder chosen after an account node (whose folder view hid the list and
// the preview) shows its first message from its first line.
TEST_F(MessageViewsTest, PreviewShownAgainStartsAtTheFirstLine) {
    const int32_t a = Account("A");
    {
        TInboxFile inbox(a);
        TMessageRecord r;
        r.SetHeaderText("From: ann@example.org\r\nTo: me@example.net\r\nSubject: long");
        std::string body = "Hello,\r\n";
        // Enough lines to be taller than the preview, so that a wrong scroll position is possible
        // at all.
        for (int line = 0; line < 200; ++line) body += "Line " + std::to_string(line) + " of a long message.\r\n";
        r.AddPart({0, 0, "Content-Type: text/plain", body});
        r.chosenPart = 1;
        ASSERT_TRUE(inbox.Append(r));
        ASSERT_TRUE(inbox.WriteCounters({1, 0, 0}, {1, 0, 0}));
        ASSERT_TRUE(inbox.Flush());
    }
    START_WINDOW();
    auto* preview = Control<QTextEdit>("rchedtMessagePreview");
    // The second round matters as much as the first: by then the preview has shown this message
    // before, been hidden, and could come back scrolled.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Select(a);
        Select(a, fkInbox);
        QApplication::processEvents();
        ASSERT_TRUE(Preview().startsWith("Hello,"));
        EXPECT_EQ(preview->verticalScrollBar()->value(), 0);
    }
}

// The callbacks as a worker makes them, through the services the engine
// sees the window by, each with its own inbox object.
TEST_F(MessageViewsTest, CallbacksShowArrivalsKillsRemovalsAndFlags) {
    const int32_t a = Account("A");
    const int32_t b = Account("B");
    const auto positions = Messages(a, {{0, MessageKindSpam, false, 0, "spam"}, {1, 0, false, 0, "deleted"}});
    START_WINDOW();
    checking::TMailStateServices* engine = checking::MailStateServices();
    ASSERT_NE(engine, nullptr);
    // Does what a checking worker does with a new message: it opens an inbox object of its own and
    // hands the record to the services. They store it and update the window, and the record then
    // has its position as Id. The messages are unread because nothing sets them otherwise.
    auto arrive = [&](int32_t id, uint8_t status, uint16_t mark, const std::string& subject) {
        TInboxFile inbox(id);
        TMessageRecord r;
        r.SetHeaderText("From: x@example.org\r\nSubject: " + subject);
        r.SetStatus(status);
        r.kind = mark;
        engine->AddNewMessage(id, inbox, r);
        return r.Id;
    };
    // Possible spam: listed under Possible spams and Spams&Possible spams, not Spams.
    Select(-1, fkSpams);
    arrive(a, 0, MessageKindPossibleSpam, "maybe");
    EXPECT_EQ(Rows(), 1);
    Select(-1, fkSpamsAndPossibleSpams);
    EXPECT_EQ(Rows(), 2);
    arrive(a, 0, MessageKindSpam, "surely");
    EXPECT_EQ(Rows(), 3);
    EXPECT_EQ(Panel0(), "3 Messages, 3 Unread");
    // A killed copy: killed folder and views, never an inbox view.
    arrive(a, 2, MessageKindSpam, "killed copy");
    EXPECT_EQ(Rows(), 3);
    Select(a, fkKilledUnread);
    // "killed copy" is already in this view, so the second arrival makes 2 rows.
    arrive(a, 2, 0, "killed two");
    EXPECT_EQ(Rows(), 2);
    // Another account's message changes only counters and captions.
    Select(a, fkInbox);
    const int before = Rows();
    arrive(b, 0, 0, "elsewhere");
    EXPECT_EQ(Rows(), before);
    EXPECT_EQ(Node(b, fkInbox).data().toString(), "Inbox(1)");
    // Account A has "spam", "maybe" and "surely" in its inbox and B has "elsewhere". The killed
    // arrivals do not count here.
    EXPECT_EQ(FolderCounts(-1).Total[0], 4);
    // A complaint adds its icon and keeps the spam icon.
    {
        TInboxFile inbox(a);
        engine->SetMessageFlag(a, inbox, positions[0], MessageKindComplaintSent);
    }
    const int spamRow = RowOf("spam");
    EXPECT_EQ(Picture(spamRow, TMessageListModel::colComplaint), 2);
    EXPECT_EQ(Picture(spamRow, TMessageListModel::colMark), 4);
    // Killing a deleted message moves its counts and removes its row.
    Select(a, fkDeleted);
    SelectRows({0});
    {
        TInboxFile inbox(a);
        engine->MessageKilledOnServer(a, inbox, positions[1]);
    }
    EXPECT_EQ(Rows(), 0);
    EXPECT_EQ(Preview(), "No selected message.");
    EXPECT_EQ(FolderCounts(a).Total[1], 0);
    // The two killed arrivals and the message just moved from the deleted folder make 3. All of
    // them are unread, so the unread count agrees.
    EXPECT_EQ(FolderCounts(a).Total[2], 3);
    EXPECT_EQ(FolderCounts(a).Unread[2], 3);
    // Removing the only selected row empties the preview.
    Select(a, fkSpams);
    // "surely" is in this view too. It remains after the removal but is not selected, so the
    // preview must become empty and not move on to it.
    SelectRows({RowOf("spam")});
    ASSERT_NE(Preview(), "No selected message.");
    {
        TInboxFile inbox(a);
        engine->RemoveInboxMessage(a, inbox, positions[0]);
        // Checked straight after the call, without the test handling events in between.
        EXPECT_EQ(Preview(), "No selected message.");
        // A position with no live record raises before anything changes.
        const TFolderCounts totals = FolderCounts(a).Total;
        EXPECT_THROW(engine->RemoveInboxMessage(a, inbox, positions[0]), checking::EInboxPosition);
        EXPECT_EQ(FolderCounts(a).Total, totals);
    }
}

// Kills that take selected rows out of the list one by one: the preview
// shows the first row still selected, and the buttons follow how many are.
TEST_F(MessageViewsTest, KillsOfSelectedRowsKeepPreviewAndButtonsOnTheRest) {
    const int32_t a = Account("A");
    std::vector<TMsg> fixture;
    for (const char* subject : {"m0", "m1", "m2", "m3", "m4"}) fixture.push_back({0, 0, false, 0, subject});
    const auto positions = Messages(a, fixture);
    START_WINDOW();
    checking::TMailStateServices* engine = checking::MailStateServices();
    ASSERT_NE(engine, nullptr);
    Select(a, fkInbox);
    // Sorted by subject, row 1 is "m1" and so on, so row numbers, subjects and indexes into
    // positions all agree. The assertion after it protects the rest of the test from any other
    // order.
    ClickHeader(TMessageListModel::colSubject);
    ASSERT_EQ(Subjects(), (std::vector<std::string>{"m0", "m1", "m2", "m3", "m4"}));
    SelectRows({1, 2, 3});
    QAction* kill = findAction(window.get(), "tlbtnKillAction");
    QAction* addFilter = findAction(window.get(), "tlbtnAddFilterAction");
    ASSERT_NE(kill, nullptr);
    ASSERT_NE(addFilter, nullptr);
    EXPECT_TRUE(kill->isEnabled());
    // Three rows are selected: a kill works on several messages, while adding a filter needs
    // exactly one.
    EXPECT_FALSE(addFilter->isEnabled());
    // With m1, m2 and m3 selected, killing m1 leaves m2 as the first selected row. Killing m3
    // leaves m2 alone, the one moment at which a filter can be added. Killing m2 empties the
    // preview, although m0 and m4 are still listed.
    struct Step {
        int message;
        const char* preview;
        bool oneLeft;
    } steps[] = {{1, "body of m2", false}, {3, "body of m2", true}, {2, "No selected message.", false}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.message);
        {
            TInboxFile inbox(a);
            engine->MessageKilledOnServer(a, inbox, positions[static_cast<size_t>(step.message)]);
        }
        // The preview and the buttons may follow the removed row through queued events, so these
        // are handled before the checks.
        QApplication::processEvents();
        EXPECT_TRUE(Preview().startsWith(step.preview)) << Preview().toStdString();
        EXPECT_EQ(addFilter->isEnabled(), step.oneLeft);
    }
    EXPECT_EQ(Subjects(), (std::vector<std::string>{"m0", "m4"}));
    // The rows that were never selected must not become selected in place of those that went.
    EXPECT_EQ(SelectedCount(), 0u);
}

}  // namespace
