#pragma once
// The rows of the main window's message list: one per stored message of the
// shown folder or view, with its identity (account and record position), the
// cached read flag and mark word, and what the columns (MessageColumns.h)
// show, sorted by each column's key kind; a row can be put at its
// sorted place alone, and rows are found by account and position through an
// index.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <QAbstractTableModel>
#include <QDeadlineTimer>
#include <QItemSelectionModel>
#include <QString>

#include "app/models/FolderKinds.h"
#include "app/models/MessageColumns.h"

namespace filtering {
class TInboxFile;
class TMessageRecord;
}  // namespace filtering

namespace app::models {

// The data of a message-list row: where its record is and the cached copies
// of the record's read byte and mark word.
struct TMessageItemData {
    int32_t AccountId = 0;
    int32_t RecordPos = 0;
    uint8_t ReadFlag = 0;
    uint16_t MarkWord = 0;
};

// One row: its data and the texts it shows (the sender as the From value,
// shown by the sender mode).
struct TMessageRow {
    TMessageItemData Data;
    uint32_t Size = 0;
    platform::TDateTime Date = 0;
    std::string From;
    std::string Subject;
    std::string Reason;
    // Kept by the model: the row's number and its sender text once made.
    int ListRow = -1;
    mutable QString Sender;
    mutable bool SenderMade = false;
};

// The rows a fill reads from one inbox and how many of them are unread.
struct TMessageRowsRead {
    std::vector<std::unique_ptr<TMessageRow>> rows;
    int32_t unread = 0;
};

// Reads the records the selection passes, each with its header only.
void ReadMessageRows(filtering::TInboxFile& inbox, int32_t accountId, const folders::TFolderSelection& selection,
                     filtering::TMessageRecord& buffer, TMessageRowsRead& into);
// A row made from a record read with its header.
std::unique_ptr<TMessageRow> MakeMessageRow(int32_t accountId, const filtering::TMessageRecord& record);

// Joins the selection's ranges that lie next to each other (or overlap) over
// the same columns into one: the same cells stay selected. A selection split
// by many removed rows costs a view time at every removal and paint.
void JoinSelectionRanges(QItemSelectionModel& selection);

// The sort state after a click on a column header: the sort column again
// flips its direction (1 becomes 0, anything else 1); another column becomes
// the sort column with the direction kept for it.
void ClickSortColumn(int column, uint8_t& sortColumn, TSortDirections& directions);

// The rows a selection holds whole (all columns), in list order.
std::vector<int> SelectedRows(const QItemSelectionModel& selection);
// The first of them; -1 when none.
int FirstSelectedRow(const QItemSelectionModel& selection);
// How many, counting no further than limit.
int SelectedRowCountUpTo(const QItemSelectionModel& selection, int limit);

class TMessageListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // The places of the columns in kMessageColumns.
    enum TColumn { colFriend, colError, colComplaint, colMark, colSender, colSubject, colSize, colDate, colReason };
    static constexpr int ColumnCount = kMessageColumnCount;
    // Roles beyond the display texts: the picture of a picture column (-1 none)
    // and whether the row is unread (drawn bold).
    // rlKillPending: the message's kill waits for the server to carry it out.
    enum TRole { rlPicture = Qt::UserRole + 1, rlUnread, rlKillPending };

    explicit TMessageListModel(QObject* parent = nullptr);
    ~TMessageListModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The picture a column shows for a mark word (see FriendPicture); -1 for
    // none and for a text column.
    static int Picture(int column, uint16_t mark);

    // Sender display mode; changing it re-reads no record.
    void SetSenderMode(int mode);
    int SenderMode() const { return senderMode_; }
    QString SenderOf(const TMessageRow& row) const;

    // Sort state: the column and its direction (0 ascending, 1 descending).
    void SetSortOrder(int column, int direction);
    int SortColumn() const { return sortColumn_; }
    int SortDirection() const { return sortDirection_; }
    // Sorts every row by the sort state (rows that compare equal keep their order).
    void Sort();
    // -1, 0, 1: how row a compares with row b by the sort state.
    int Compare(const TMessageRow& a, const TMessageRow& b) const;

    void Clear();
    // Appends rows unsorted (a fill sorts once at its end).
    void AppendRows(std::vector<std::unique_ptr<TMessageRow>> rows);
    // Puts one row where a full sort would put it (after the rows equal to
    // it); returns its row number.
    int InsertSorted(std::unique_ptr<TMessageRow> row);
    // Puts the rows where inserting them one at a time, in the order given,
    // would put them, with one insertion per run of rows that land together.
    // Rows landing in more than a few places go in as one insertion at the
    // end and one change of layout.
    void InsertSorted(std::vector<std::unique_ptr<TMessageRow>> rows);
    static constexpr size_t kFewRuns = 4;
    // Removes the rows (any order, duplicates ignored), in ranges; rows in
    // many scattered ranges go in one reset (views drop their selection).
    void RemoveRows(std::vector<int> rows);
    // Removes the rows of these records (account, position; duplicates and
    // records not listed are skipped) in runs of adjacent rows: one removal
    // per run, from the last run back, so that a view keeps its selection of
    // the rows that stay. Once the deadline has passed no further run goes
    // (the last one always does): returns the records whose rows stay listed
    // for now.
    std::vector<std::pair<int32_t, int32_t>> RemoveRecordRows(const std::vector<std::pair<int32_t, int32_t>>& records,
                                                              const QDeadlineTimer& deadline);

    const TMessageRow& Row(int row) const { return *rows_[static_cast<size_t>(row)]; }
    TMessageItemData& ItemData(int row) { return rows_[static_cast<size_t>(row)]->Data; }
    // The row of a record; -1 when it is not listed.
    int FindRow(int32_t accountId, int32_t recordPos) const;
    // The row's cached data changed: redraw it.
    void RowChanged(int row);
    // The rows first to last changed: one signal for all (the view looks
    // each signal's rows up one by one).
    void RowsChanged(int first, int last);
    // Every row, first to last.
    std::vector<int> AllRows() const;
    // The rows by account and record position: each read and write then
    // finds its record after the one before in the same file.
    std::vector<int> InFileOrder(std::vector<int> rows) const;
    // The row's Reason column shows the text (redrawn by RowChanged).
    void SetReason(int row, const std::string& reason) { rows_[static_cast<size_t>(row)]->Reason = reason; }

private:
    static uint64_t Key(int32_t accountId, int32_t recordPos) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(accountId)) << 32) | static_cast<uint32_t>(recordPos);
    }
    void Renumber(size_t from);
    // Sorts the rows, drops duplicates and rows not listed, takes them out
    // of the index and returns their runs (first and last row), first to last.
    std::vector<std::pair<int, int>> TakeRuns(std::vector<int>& rows);
    // Removes the runs TakeRuns returned, one removal each, from the last one
    // back, until the deadline has passed; returns how many runs (the first
    // ones) stay.
    size_t EraseRuns(const std::vector<std::pair<int, int>>& runs, const QDeadlineTimer& deadline);
    QString ColumnText(const TMessageRow& row, int column) const;

    std::vector<std::unique_ptr<TMessageRow>> rows_;
    // Record identity to its row.
    std::unordered_map<uint64_t, TMessageRow*> index_;
    int senderMode_ = 0;
    int sortColumn_ = kDefaultSortColumn;
    int sortDirection_ = 1;
};

// The column names above are the table's places.
static_assert(TMessageListModel::colReason + 1 == kMessageColumnCount);
static_assert(std::string_view(kMessageColumns[TMessageListModel::colMark].name) == "Mark" &&
              std::string_view(kMessageColumns[TMessageListModel::colSender].name) == "Sender" &&
              std::string_view(kMessageColumns[TMessageListModel::colDate].name) == "Date");

}  // namespace app::models
