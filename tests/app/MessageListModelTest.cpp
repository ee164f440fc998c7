// The message list's model and the rules below the views: folder kinds and
// their selections, column texts, sorting on typed keys, inserts of one row
// or a batch, removals and the preview's texts. No window.
#include <algorithm>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QItemSelectionModel>
#include <QLocale>
#include <random>

#include "ProgramFolder.h"
#include "TempFolder.h"
#include "app/models/FolderKinds.h"
#include "app/models/MessageListModel.h"
#include "app/models/MessagePreview.h"
#include "app/models/MessageTexts.h"
#include "filtering/InboxFile.h"
#include "platform/QtText.h"
#include "records/Global.h"
#include "records/SharedProcs.h"

using app::models::ReadMessageRows;
using app::models::TMessageListModel;
using app::models::TMessageRow;
using app::models::TMessageRowsRead;
namespace folders = app::models::folders;
namespace messagetexts = app::models::messagetexts;
namespace preview = app::models::preview;

using filtering::MessageKindComplaintSent;
using filtering::MessageKindErrorSent;
using filtering::MessageKindFriend;
using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using namespace folders;
using namespace messagetexts;

namespace {

// Builds a row of account 1, so a test finds it again with FindRow(1, pos). Tests that look rows
// up or compare orders give each row of a model its own pos. The defaults leave the row unmarked.
std::unique_ptr<TMessageRow> MakeRow(int32_t pos, const std::string& from, const std::string& subject,
                                     uint32_t size = 100, platform::TDateTime date = 46000, uint16_t mark = 0) {
    auto row = std::make_unique<TMessageRow>();
    row->Data = {1, pos, 0, mark};
    row->From = from;
    row->Subject = subject;
    row->Size = size;
    row->Date = date;
    return row;
}

// Reads the list from top to bottom as record positions, so one comparison with a literal vector
// checks the whole order after a sort, an insert or a removal.
std::vector<int32_t> Order(const TMessageListModel& model) {
    std::vector<int32_t> positions;
    for (int r = 0; r < model.rowCount(); ++r) positions.push_back(model.Row(r).Data.RecordPos);
    return positions;
}

// Each kind must select exactly one status, the one FolderStatus names, and the mark, recent and
// unread tests come on top of it. The mask of the joint kind is the two single masks together: 2 |
// 4 = 6.
TEST(FolderKindsTest, SelectionsAndStatusesOfEveryKind) {
    struct Case {
        int kind, status;
        bool mark;
        uint16_t mask;
        bool recent, unread;
    } cases[] = {
        {fkInbox, 0, false, 0, false, false},          {fkDeleted, 1, false, 0, false, false},
        {fkKilled, 2, false, 0, false, false},         {fkInboxRecent, 0, false, 0, true, false},
        {fkSpams, 0, true, 4, false, false},           {fkPossibleSpams, 0, true, 2, false, false},
        {fkSpamsAndPossibleSpams, 0, true, 6, false, false}, {fkFriends, 0, true, 1, false, false},
        {fkInboxUnread, 0, false, 0, false, true},     {fkKilledRecent, 2, false, 0, true, false},
        {fkKilledUnread, 2, false, 0, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(FolderStatus(c.kind), c.status);
        const TFolderSelection s = SelectionOfKind(c.kind);
        EXPECT_EQ(s.statuses.count(), 1u);
        EXPECT_TRUE(s.statuses.test(static_cast<size_t>(c.status)));
        EXPECT_EQ(s.markTest, c.mark);
        EXPECT_EQ(s.markMask, c.mask);
        EXPECT_EQ(s.recentTest, c.recent);
        EXPECT_EQ(s.unreadOnly, c.unread);
        // Rests on the numbers of the kinds: those below 3 are folders of their own, those from 3
        // up are views over a folder's status. A kind put in between would shift this limit.
        EXPECT_EQ(IsView(c.kind), c.kind >= 3);
    }
    // An account node holds no records itself: status -1, and a selection with no status set, so
    // no record can match it.
    EXPECT_EQ(FolderStatus(fkAccount), -1);
    EXPECT_EQ(SelectionOfKind(fkAccount).statuses.count(), 0u);
}

// The first argument chooses the threshold: 0 takes the program's start, 1 the last round, 2
// counts back the given number of days from now, e.g. 46002.75 - 7 = 45995.75. The dates are
// multiples of a quarter day, which doubles hold exactly, so they can be compared with EXPECT_EQ.
TEST(FolderKindsTest, RecentThresholds) {
    const double start = 46000.5, round = 46001.25, now = 46002.75;
    EXPECT_EQ(RecentThreshold(0, 1, start, round, now), start);
    EXPECT_EQ(RecentThreshold(1, 1, start, round, now), round);
    // Before the first round every record counts.
    EXPECT_LE(RecentThreshold(1, 1, start, platform::kMaxDate, now), platform::kMinDate);
    // A round of 0 also means a threshold no later than 0, so records with present-day dates pass.
    EXPECT_LE(RecentThreshold(1, 1, start, 0, now), 0);
    EXPECT_EQ(RecentThreshold(2, 1, start, round, now), now - 1);
    EXPECT_EQ(RecentThreshold(2, 7, start, round, now), now - 7);
}

// The arguments are the kind shown, the record's status and its mark bits. Status and mark must
// both fit the kind before a new record is added to the shown list.
TEST(FolderKindsTest, WhichShownKindTakesANewRecord) {
    // Possible spam: Possible spams and Spams&Possible spams, not Spams.
    EXPECT_FALSE(KindTakesNewRecord(fkSpams, 0, MessageKindPossibleSpam));
    EXPECT_TRUE(KindTakesNewRecord(fkPossibleSpams, 0, MessageKindPossibleSpam));
    EXPECT_TRUE(KindTakesNewRecord(fkSpamsAndPossibleSpams, 0, MessageKindPossibleSpam));
    EXPECT_TRUE(KindTakesNewRecord(fkFriends, 0, MessageKindFriend));
    // A killed copy: the killed folder and its views, never the inbox ones.
    for (int kind : {fkKilled, fkKilledRecent, fkKilledUnread}) EXPECT_TRUE(KindTakesNewRecord(kind, 2, 0));
    // Runs over the kinds by number, so it needs them to be contiguous from fkInbox to
    // fkKilledUnread. The record carries the spam and friend bits so that the marked views would
    // take it if its status were overlooked.
    for (int kind = fkInbox; kind <= fkKilledUnread; ++kind) {
        if (kind == fkKilled || kind >= fkKilledRecent) continue;
        EXPECT_FALSE(KindTakesNewRecord(kind, 2, MessageKindSpam | MessageKindFriend)) << kind;
    }
    // Deleted takes no new record even when the status is its own.
    EXPECT_FALSE(KindTakesNewRecord(fkDeleted, 1, 0));
    EXPECT_FALSE(KindTakesNewRecord(fkAccount, 0, 0));
    // The second argument is the record's status: Deleted and the inbox view Friends lose a record
    // of their own status, while Killed keeps its own. A record of another status, as in the last
    // line, is not lost, since it was not listed there.
    EXPECT_TRUE(KindLosesRecord(fkDeleted, 1));
    EXPECT_FALSE(KindLosesRecord(fkKilled, 2));
    EXPECT_TRUE(KindLosesRecord(fkFriends, 0));
    EXPECT_FALSE(KindLosesRecord(fkDeleted, 0));
}

// Mode 0 shows the name, 1 the address and 2 the value as it stands. When the wanted part is
// missing the whole value is shown instead: "Undisclosed" has no address, so mode 1 still gives
// "Undisclosed" and not a blank cell.
TEST(MessageTextsTest, SenderModesPutTheWholeValueForAnEmptyPart) {
    struct Case {
        std::string from;
        int mode;
        std::string shown;
    } cases[] = {
        {"\"John Doe\" <john@example.com>", 0, "John Doe"},
        {"\"John Doe\" <john@example.com>", 1, "john@example.com"},
        {"\"John Doe\" <john@example.com>", 2, "\"John Doe\" <john@example.com>"},
        {"john@example.com", 0, "john@example.com"},
        {"Undisclosed", 1, "Undisclosed"},
        {"", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(SenderText(c.from, c.mode), c.shown) << c.from << " " << c.mode;
}

TEST(MessageTextsTest, SizeDateAndLatin1) {
    // The largest 32-bit value marks a size that is not known and must not be shown as a number.
    EXPECT_EQ(SizeText(0xFFFFFFFFu), "Unknown");
    EXPECT_EQ(SizeText(1234), "1234");
    const double date = platform::EncodeDateTime(2026, 3, 4, 5, 6, 59);
    const QString text = DateText(date);
    // The expected text is built with the same default locale as the shown one, so the test holds
    // whatever date format the machine uses.
    EXPECT_EQ(text, QLocale().toString(QDate(2026, 3, 4), QLocale::ShortFormat) + " " +
                        QLocale().toString(QTime(5, 6, 59), QLocale::ShortFormat));
    // DateMinute drops the seconds: 5:06:59 and 5:06:00 give the same key, 5:07:00 a greater one.
    // The date column sorts by the minute in the same way.
    EXPECT_EQ(DateMinute(date), DateMinute(platform::EncodeDateTime(2026, 3, 4, 5, 6, 0)));
    EXPECT_LT(DateMinute(date), DateMinute(platform::EncodeDateTime(2026, 3, 4, 5, 7, 0)));
    EXPECT_EQ(platform::ShownText("caf\xc3\xa9"), QString::fromUtf8("caf\xc3\xa9"));
    // A lone E9 byte is not valid UTF-8, so the text is read as Latin-1. Both spellings end as the
    // same four characters.
    EXPECT_EQ(platform::ShownText("caf\xe9"), QString::fromLatin1("caf\xe9"));
}

// The arguments are the column and the mark bits, and -1 means no picture. Column 3 has two
// pictures, 3 for possible spam and 4 for spam, and with both bits set the first wins. A bit that
// belongs to another column gives nothing, e.g. the friend bit in column 3.
TEST(MessageListModelTest, PicturesPutPossibleSpamBeforeSpam) {
    EXPECT_EQ(TMessageListModel::Picture(3, MessageKindSpam | MessageKindPossibleSpam), 3);
    EXPECT_EQ(TMessageListModel::Picture(3, MessageKindSpam), 4);
    EXPECT_EQ(TMessageListModel::Picture(3, MessageKindFriend), -1);
    EXPECT_EQ(TMessageListModel::Picture(0, MessageKindFriend), 0);
    EXPECT_EQ(TMessageListModel::Picture(1, MessageKindErrorSent), 1);
    EXPECT_EQ(TMessageListModel::Picture(2, MessageKindComplaintSent), 2);
    EXPECT_EQ(TMessageListModel::Picture(2, MessageKindErrorSent), -1);
}

TEST(MessageListModelTest, ColumnsBoldAndPictureRoles) {
    TMessageListModel model;
    std::vector<std::unique_ptr<TMessageRow>> rows;
    rows.push_back(MakeRow(10, "A <a@x.org>", "Hello", 0xFFFFFFFFu, 46000, MessageKindSpam));
    // Must be set before the rows are moved into the model, which owns them afterwards.
    rows.back()->Reason = "spam word";
    model.AppendRows(std::move(rows));
    ASSERT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.columnCount(), 9);
    EXPECT_EQ(model.index(0, 4).data().toString(), "A");
    EXPECT_EQ(model.index(0, 5).data().toString(), "Hello");
    EXPECT_EQ(model.index(0, 6).data().toString(), "Unknown");
    EXPECT_EQ(model.index(0, 8).data().toString(), "spam word");
    EXPECT_EQ(model.index(0, 3).data(TMessageListModel::rlPicture).toInt(), 4);
    // Asked on a column other than the picture's: the unread state is the row's, and the view
    // needs it in any cell it draws bold.
    EXPECT_TRUE(model.index(0, 7).data(TMessageListModel::rlUnread).toBool());
    // The mode acts on rows already listed: the same cell turns from "A" to the address without
    // the row being added again.
    model.SetSenderMode(1);
    EXPECT_EQ(model.index(0, 4).data().toString(), "a@x.org");
    EXPECT_EQ(model.headerData(4, Qt::Horizontal).toString(), "Sender");
}

// Each sort starts from the order the one before it left, and rows with equal keys keep that
// order. The steps therefore depend on each other, and moving one changes the expected orders
// after it.
TEST(MessageListModelTest, SortsOnTypedKeys) {
    TMessageListModel model;
    std::vector<std::unique_ptr<TMessageRow>> rows;
    rows.push_back(MakeRow(1, "b", "beta", 900, 46000.50));
    rows.push_back(MakeRow(2, "A", "Alpha", 0xFFFFFFFFu, 46000.25));
    rows.push_back(MakeRow(3, "c", "gamma", 10000, 46000.25 + 10.0 / 86400));  // same minute as row 2
    rows.push_back(MakeRow(4, "B", "Beta", 80, 45000.0, MessageKindPossibleSpam));
    model.AppendRows(std::move(rows));

    // As texts "10000" would come before "80" and "900"; as numbers the order is 80, 900, 10000,
    // with the unknown size last as the largest value.
    model.SetSortOrder(TMessageListModel::colSize, 0);
    model.Sort();
    EXPECT_EQ(Order(model), (std::vector<int32_t>{4, 1, 3, 2}));  // numbers, then "Unknown"
    model.SetSortOrder(TMessageListModel::colSize, 1);
    model.Sort();
    EXPECT_EQ(Order(model), (std::vector<int32_t>{2, 3, 1, 4}));

    model.SetSortOrder(TMessageListModel::colDate, 0);
    model.Sort();
    // Rows 2 and 3 fall in one minute and keep their order.
    EXPECT_EQ(Order(model), (std::vector<int32_t>{4, 2, 3, 1}));

    // The date sort left 4, 2, 3, 1. Rows 4 and 1 have equal subjects here, so 4 stays ahead of 1.
    model.SetSortOrder(TMessageListModel::colSubject, 0);
    model.Sort();
    EXPECT_EQ(Order(model), (std::vector<int32_t>{2, 4, 1, 3}));  // "Beta" and "beta" equal ignoring case

    // Row 4 alone has a mark, so descending order puts it first. The other rows tie, and just the
    // front is checked.
    model.SetSortOrder(TMessageListModel::colMark, 1);
    model.Sort();
    EXPECT_EQ(Order(model).front(), 4);
    // A sort moves rows, so the lookup from account and position to row number has to be brought
    // up to date with it.
    for (int r = 0; r < model.rowCount(); ++r)
        EXPECT_EQ(model.FindRow(1, model.Row(r).Data.RecordPos), r);
}

// Compares three ways to the same list: rows inserted singly, rows inserted in batches, and rows
// appended with a full sort after each. Appending puts a new row behind its equals, so both kinds
// of insert must place it there too, in either direction; otherwise the orders part.
TEST(MessageListModelTest, OneRowGoesWhereAFullSortPutsIt) {
    // A fixed seed keeps a failure repeatable. The order in which the arguments of MakeRow draw
    // their numbers is left to the compiler, which does no harm here, as the three models get
    // copies of the same row.
    std::mt19937 random(3);
    // Holds a pair that differs by case alone, an empty text and a letter outside ASCII, the cases
    // where comparing texts can go wrong.
    const char* words[] = {"apple", "Apple", "banana", "cherry", "", "Äpfel", "zebra"};
    for (int column = 0; column < TMessageListModel::ColumnCount; ++column) {
        for (int direction = 0; direction < 2; ++direction) {
            // Names column and direction in one number: 41 is column 4, descending.
            SCOPED_TRACE(column * 10 + direction);
            TMessageListModel inserted, resorted, batched;
            inserted.SetSortOrder(column, direction);
            resorted.SetSortOrder(column, direction);
            batched.SetSortOrder(column, direction);
            std::vector<std::unique_ptr<TMessageRow>> batch;
            // The first row stays pointed at while batches go in around it.
            QPersistentModelIndex first;
            auto make = [&](int n) {
                // The value ranges are kept small to force ties: sizes 0 to 4 or unknown, four
                // different minutes, 32 combinations of mark bits. Ties are where a wrong insert
                // position shows.
                return MakeRow(n, words[random() % 7], words[random() % 7],
                               random() % 5 == 0 ? 0xFFFFFFFFu : static_cast<uint32_t>(random() % 5),
                               46000 + (random() % 4) / 1440.0, static_cast<uint16_t>(random() % 32));
            };
            for (int n = 0; n < 60; ++n) {
                auto row = make(n);
                // Both copies have to be taken before the row itself is moved into the first
                // model.
                auto copy = std::make_unique<TMessageRow>(*row);
                batch.push_back(std::make_unique<TMessageRow>(*row));
                // Small batches first, then large ones that land in many places.
                if (random() % (n < 30 ? 4 : 16) == 0 || n == 59) {
                    batched.InsertSorted(std::move(batch));
                    // A moved-from vector is valid but its content is not specified, so it is
                    // emptied before it collects the next batch.
                    batch.clear();
                    // Record 0 goes into the first batch, so it can be found as soon as one batch
                    // is in. From then on the persistent index must follow it through the later
                    // inserts, which works only if the model reports its changes to Qt properly.
                    if (!first.isValid()) first = batched.index(batched.FindRow(1, 0), 0);
                }
                inserted.InsertSorted(std::move(row));
                std::vector<std::unique_ptr<TMessageRow>> one;
                one.push_back(std::move(copy));
                resorted.AppendRows(std::move(one));
                resorted.Sort();
            }
            EXPECT_EQ(Order(inserted), Order(resorted));
            EXPECT_EQ(Order(batched), Order(resorted));
            for (int r = 0; r < batched.rowCount(); ++r)
                EXPECT_EQ(batched.FindRow(1, batched.Row(r).Data.RecordPos), r);
            // Checked before the row is read, since an invalid index has row -1.
            ASSERT_TRUE(first.isValid());
            EXPECT_EQ(batched.Row(first.row()).Data.RecordPos, 0);
        }
    }
}

// Covers two shapes of removal: a short list with a run, single rows, the last row and row 6 named
// twice, and a hundred separate rows. The duplicate counts once, so 300 - 5 = 295 rows stay.
TEST(MessageListModelTest, RemovesInRangesAndKeepsTheIndex) {
    for (int scattered : {0, 1}) {
        TMessageListModel model;
        std::vector<std::unique_ptr<TMessageRow>> rows;
        for (int n = 0; n < 300; ++n) rows.push_back(MakeRow(n * 8, "x", "y"));
        model.AppendRows(std::move(rows));
        std::vector<int> gone;
        if (scattered)
            for (int n = 0; n < 300; n += 3) gone.push_back(n);  // 100 ranges
        else
            gone = {5, 6, 7, 100, 299, 6};
        model.RemoveRows(gone);
        EXPECT_EQ(model.rowCount(), scattered ? 200 : 295);
        // The numbers in gone are rows before the removal. Row r was built with position r * 8, so
        // the record can still be named after the rows have shifted.
        for (int r : gone) EXPECT_EQ(model.FindRow(1, r * 8), -1);
        for (int r = 0; r < model.rowCount(); ++r) EXPECT_EQ(model.FindRow(1, model.Row(r).Data.RecordPos), r);
    }
}

// The model is not sorted here, so rows 0 to 3 stand as appended. By account and then position
// they are (1, 300), (1, 900), (2, 100), (2, 500), which are rows 2, 1, 3, 0.
TEST(MessageListModelTest, RowsInFileOrderGoByAccountThenPosition) {
    TMessageListModel model;
    std::vector<std::unique_ptr<TMessageRow>> rows;
    for (auto [account, pos] : std::vector<std::pair<int32_t, int32_t>>{{2, 500}, {1, 900}, {1, 300}, {2, 100}}) {
        rows.push_back(MakeRow(pos, "x", "y"));
        rows.back()->Data.AccountId = account;
    }
    model.AppendRows(std::move(rows));
    EXPECT_EQ(model.AllRows(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(model.InFileOrder(model.AllRows()), (std::vector<int>{2, 1, 3, 0}));
    // A part of the rows is ordered by the same rule, and the result still holds row numbers of
    // the list.
    EXPECT_EQ(model.InFileOrder({0, 3}), (std::vector<int>{3, 0}));
    EXPECT_TRUE(TMessageListModel().AllRows().empty());
}

// The commands read the selection's whole rows: a cell alone is no row, and
// a row in two overlapping ranges counts once.
TEST(MessageListModelTest, SelectedRowsAreWholeRowsCountedOnce) {
    TMessageListModel model;
    std::vector<std::unique_ptr<TMessageRow>> rows;
    for (int n = 0; n < 6; ++n) rows.push_back(MakeRow(n, "x", "y"));
    model.AppendRows(std::move(rows));
    QItemSelectionModel selection(&model);
    // With nothing selected the first row is -1, which callers must tell from row 0.
    EXPECT_EQ(app::models::FirstSelectedRow(selection), -1);
    EXPECT_EQ(app::models::SelectedRowCountUpTo(selection, 5), 0);
    EXPECT_TRUE(app::models::SelectedRows(selection).empty());

    // A range counts as whole rows when it reaches from the first column to the last.
    const int last = TMessageListModel::ColumnCount - 1;
    const auto rowsRange = [&](int top, int bottom) {
        return QItemSelection(model.index(top, 0), model.index(bottom, last));
    };
    selection.select(model.index(0, 2), QItemSelectionModel::Select);  // one cell
    EXPECT_EQ(app::models::FirstSelectedRow(selection), -1);
    EXPECT_EQ(app::models::SelectedRowCountUpTo(selection, 5), 0);
    // The ranges are added out of order and overlap in row 4. The results below must still be
    // ascending and without repeats, and the first row is 1 although its range came second.
    selection.select(rowsRange(3, 4), QItemSelectionModel::Select);
    selection.select(rowsRange(1, 1), QItemSelectionModel::Select);
    selection.select(rowsRange(4, 5), QItemSelectionModel::Select);  // row 4 again
    EXPECT_EQ(app::models::FirstSelectedRow(selection), 1);
    EXPECT_EQ(app::models::SelectedRows(selection), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(app::models::SelectedRowCountUpTo(selection, 10), 4);
    // The count ends at the limit: four rows are selected, but with a limit of 2 the answer is 2.
    EXPECT_EQ(app::models::SelectedRowCountUpTo(selection, 2), 2);
}

// Rows that leave in a batch go in runs of adjacent rows, one removal per
// run from the last back; the rows that stay keep their selection and their
// index, as removing them one at a time leaves them.
TEST(MessageListModelTest, RecordRowsLeaveInRunsAndTheRestKeepsItsSelection) {
    struct Case {
        const char* name;
        std::vector<int> leaving;  // rows of a list of 10
        std::vector<std::pair<int, int>> runs;  // the removals, in the order they come
    } cases[] = {
        {"start", {0, 1, 2}, {{0, 2}}},
        {"middle", {5, 4}, {{4, 5}}},
        {"end", {9, 8}, {{8, 9}}},
        {"adjacent runs and single rows", {0, 2, 3, 5, 6, 7, 9}, {{9, 9}, {5, 7}, {2, 3}, {0, 0}}},
        {"all rows", {9, 3, 0, 1, 2, 4, 5, 6, 7, 8}, {{0, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TMessageListModel model;
        std::vector<std::unique_ptr<TMessageRow>> rows;
        for (int n = 0; n < 10; ++n) rows.push_back(MakeRow(n * 8, "x", "y"));
        model.AppendRows(std::move(rows));
        // Every row but the fifth selected, as a user's selection of two ranges.
        QItemSelectionModel selection(&model);
        const int last = TMessageListModel::ColumnCount - 1;
        // Leaves out row 4, so a gap in the selection has to survive the removals as well.
        selection.select(QItemSelection(model.index(0, 0), model.index(3, last)), QItemSelectionModel::Select);
        selection.select(QItemSelection(model.index(5, 0), model.index(9, last)), QItemSelectionModel::Select);
        std::vector<std::pair<int, int>> removals;
        // Both ends are inclusive, as Qt reports them. Since removal goes from the back, earlier
        // rows have not shifted yet, so the runs in the table can be written with the original row
        // numbers.
        QObject::connect(&model, &QAbstractItemModel::rowsAboutToBeRemoved,
                         [&](const QModelIndex&, int first, int end) { removals.emplace_back(first, end); });

        std::vector<std::pair<int32_t, int32_t>> records = {{1, 999}};  // not listed: skipped
        for (int r : c.leaving) records.emplace_back(1, r * 8);
        records.emplace_back(1, c.leaving.front() * 8);  // twice: once
        // The deadline never expires, so the whole batch goes in one call. The empty result also
        // shows that the unlisted record is skipped and not handed back.
        EXPECT_TRUE(model.RemoveRecordRows(records, QDeadlineTimer(QDeadlineTimer::Forever)).empty());
        // Removing rows from the middle of a selected range can leave it as two adjacent ranges.
        // Joining them keeps the number of ranges from growing with each batch.
        app::models::JoinSelectionRanges(selection);

        EXPECT_EQ(removals, c.runs);
        std::vector<int32_t> staying, selected;
        for (int n = 0; n < 10; ++n)
            if (std::find(c.leaving.begin(), c.leaving.end(), n) == c.leaving.end()) {
                staying.push_back(n * 8);
                // Row 4 was never selected and must not become so when its neighbours leave.
                if (n != 4) selected.push_back(n * 8);
            }
        EXPECT_EQ(Order(model), staying);
        for (int r = 0; r < model.rowCount(); ++r) EXPECT_EQ(model.FindRow(1, model.Row(r).Data.RecordPos), r);
        for (int r : c.leaving) EXPECT_EQ(model.FindRow(1, r * 8), -1);
        std::vector<int32_t> shown;
        for (const QModelIndex& index : selection.selectedRows()) shown.push_back(model.Row(index.row()).Data.RecordPos);
        // The selection gives its rows by range, not by row number, so they are sorted before the
        // comparison.
        std::sort(shown.begin(), shown.end());
        EXPECT_EQ(shown, selected);
        // Runs of rows joined again: no more ranges than the selection has gaps.
        EXPECT_LE(selection.selection().size(), 2);
    }
}

// Past its deadline a batch stops after a run: the rows before it stay
// listed, are found as before and are handed back to go later.
TEST(MessageListModelTest, RecordRowsPastTheDeadlineStayAndAreHandedBack) {
    TMessageListModel model;
    std::vector<std::unique_ptr<TMessageRow>> rows;
    for (int n = 0; n < 10; ++n) rows.push_back(MakeRow(n, "x", "y"));
    model.AppendRows(std::move(rows));
    // The deadline has passed at the start, yet the last run, rows 7 and 8, still goes, because
    // the time is looked at after a run. Each call thus makes some progress, and repeating it with
    // the rest comes to an end.
    auto rest = model.RemoveRecordRows({{1, 1}, {1, 7}, {1, 8}, {1, 4}}, QDeadlineTimer(0));
    std::sort(rest.begin(), rest.end());
    EXPECT_EQ(rest, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}, {1, 4}}));
    EXPECT_EQ(Order(model), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 9}));
    for (int r = 0; r < model.rowCount(); ++r) EXPECT_EQ(model.FindRow(1, model.Row(r).Data.RecordPos), r);
    // What was handed back can be passed in again as it is: records are named by account and
    // position, which stay right although the rows have shifted.
    EXPECT_TRUE(model.RemoveRecordRows(rest, QDeadlineTimer(QDeadlineTimer::Forever)).empty());
    EXPECT_EQ(Order(model), (std::vector<int32_t>{0, 2, 3, 5, 6, 9}));
}

// The test framework builds a new fixture for each test, so the folder is there before the test
// body opens an inbox and goes after it.
class MessageRowsReadTest : public ::testing::Test {
protected:
    testsupport::ProgramFolder folder_;
};

// Writes eight records to an inbox file and reads them back once per kind. Subjects are S0 to S7
// in the order of the table, so a result such as "14/1" reads as records 1 and 4 listed, one of
// them unread.
TEST_F(MessageRowsReadTest, EachKindReadsExactlyItsRecords) {
    struct Fixture {
        uint8_t status;
        uint16_t mark;
        bool read;
        double age;  // days
    } records[] = {
        {0, 0, false, 0}, {0, MessageKindSpam, true, 3}, {0, MessageKindPossibleSpam, false, 0},
        {0, MessageKindFriend | MessageKindComplaintSent, true, 0}, {0, MessageKindSpam | MessageKindPossibleSpam, false, 5},
        {1, MessageKindSpam, false, 0}, {2, 0, false, 0}, {2, MessageKindSpam, true, 4},
    };
    // Taken once and used for both the download times and the threshold, so time passing during
    // the test cannot move a record across the limit.
    const double now = platform::Now();
    {
        // The writing inbox lives in a block of its own: it is flushed and closed before the
        // readers below open the same account's file.
        TInboxFile inbox(1);
        int n = 0;
        for (const Fixture& f : records) {
            TMessageRecord r;
            r.SetHeaderText("From: Sender " + std::to_string(n) + " <s" + std::to_string(n) + "@x.org>\r\nSubject: S" +
                            std::to_string(n));
            r.SetStatus(f.status);
            r.kind = f.mark;
            r.read = f.read;
            r.downloadTime = now - f.age;
            ASSERT_TRUE(inbox.Append(r));
            ++n;
        }
        ASSERT_TRUE(inbox.Flush());
    }
    auto subjects = [&](int kind) {
        TFolderSelection s = SelectionOfKind(kind);
        // Set for each kind, but it may count only where the selection asks for recent records:
        // fkInbox still lists records 1 and 4, which are 3 and 5 days old.
        s.recentSince = now - 1;
        TInboxFile inbox(1);
        TMessageRecord buffer;
        TMessageRowsRead read;
        ReadMessageRows(inbox, 1, s, buffer, read);
        std::string list;
        // Drops the leading "S" and keeps the record's number.
        for (auto& row : read.rows) list += row->Subject.substr(1);
        return list + "/" + std::to_string(read.unread);
    };
    EXPECT_EQ(subjects(fkInbox), "01234/3");
    EXPECT_EQ(subjects(fkDeleted), "5/1");
    EXPECT_EQ(subjects(fkKilled), "67/1");
    EXPECT_EQ(subjects(fkInboxRecent), "023/2");
    // One matching bit of the mask is enough, so record 4 with both bits appears here and under
    // possible spams. Records 5 and 7 are spam too, but their status is not the inbox's.
    EXPECT_EQ(subjects(fkSpams), "14/1");
    EXPECT_EQ(subjects(fkPossibleSpams), "24/2");
    // Record 4 fits both bits and is still listed and counted once.
    EXPECT_EQ(subjects(fkSpamsAndPossibleSpams), "124/2");
    EXPECT_EQ(subjects(fkFriends), "3/0");
    EXPECT_EQ(subjects(fkInboxUnread), "024/3");
    EXPECT_EQ(subjects(fkKilledRecent), "6/1");
    EXPECT_EQ(subjects(fkKilledUnread), "6/1");
}

TEST(MessagePreviewTest, NextPartCaptionPlacesAndText) {
    // Parts are numbered from 1. The next one after the last is 1 again, and 1 is also the answer
    // when no part is chosen or there are none.
    EXPECT_EQ(preview::NextContentPart(1, 2), 2);
    EXPECT_EQ(preview::NextContentPart(2, 2), 1);
    EXPECT_EQ(preview::NextContentPart(0, 1), 1);
    EXPECT_EQ(preview::NextContentPart(0, 0), 1);
    // The widths come in pairs, with a gap of 2 inside a pair and 4 after it: 4 + 30 + 2 = 36,
    // then 36 + 100 + 4 = 140. The last pair starts a new line at the left edge: 4, then 4 + 50 +
    // 2 = 56.
    const auto lefts = preview::CaptionLabelLefts({30, 100, 20, 50, 20, 10, 50, 300}, 4);
    EXPECT_EQ(lefts, (std::array<int, 8>{4, 36, 140, 162, 216, 238, 4, 56}));

    TMessageRecord r;
    r.SetHeaderText("Content-Type: multipart/alternative");
    r.AddPart({1, 1, "Content-Type: text/plain", "plain body"});
    r.AddPart({1, 1, "Content-Type: text/html", "<p>html&amp;body</p>"});
    r.chosenPart = 2;
    // The first flag asks for the full message, the second for HTML turned into plain text. With
    // neither, the chosen part comes out unchanged, tags and entities included.
    EXPECT_EQ(preview::BodyText(r, false, false), "<p>html&amp;body</p>");
    EXPECT_NE(preview::BodyText(r, false, true).find("html&body"), std::string::npos);
    EXPECT_TRUE(preview::HtmlItemApplies(r, false));
    r.chosenPart = 1;
    EXPECT_FALSE(preview::HtmlItemApplies(r, false));
    // The chosen part is plain text now, but the full view also holds the HTML part, so the item
    // applies again.
    EXPECT_TRUE(preview::HtmlItemApplies(r, true));
    const std::string full = preview::BodyText(r, true, false);
    // Searching backwards from position 0 can match only at the start, so this tests how the text
    // begins.
    EXPECT_EQ(full.rfind("Message text:", 0), 0u);
    EXPECT_NE(full.find("<p>html&amp;body</p>"), std::string::npos);
}

}  // namespace
