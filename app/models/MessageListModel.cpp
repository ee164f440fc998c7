/*
 * Holds the rows of a message list, keeps them in sort order and reports each change to the
 * attached views through Qt's model signals. Records read from an inbox become heap-allocated rows
 * owned by a vector, while a map from account and record position points straight at them, so the
 * vector may move its pointers without breaking the map. Each row also stores its own number,
 * which is what a look-up returns, so the code that moves rows renumbers them afterwards. The
 * usual path is reading, appending and one sort; later arrivals are placed by binary search, which
 * relies on the list being sorted by the present column and direction. The free functions work on
 * the click state of the header and on a view's selection.
 */
#include "app/models/MessageListModel.h"

#include <algorithm>
#include <optional>
#include <tuple>

#include <QCollator>
#include <QCollatorSortKey>

#include "app/models/MessageTexts.h"
#include "filtering/InboxFile.h"
#include "platform/QtText.h"
#include "app/AppTexts.h"

using filtering::MessageKindComplaintSent;
using filtering::MessageKindErrorSent;
using filtering::MessageKindFriend;
using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;
using filtering::ReadHeaderOnly;
using filtering::TInboxFile;
using filtering::TMessageRecord;

namespace app::models {

using namespace messagetexts;

// ---------------------------------------------------------------------------
// Reading rows

std::unique_ptr<TMessageRow> MakeMessageRow(int32_t accountId, const TMessageRecord& record) {
    auto row = std::make_unique<TMessageRow>();
    // The read flag is reduced to 0 or 1 and the record's kind bits become the mark word that the
    // picture columns test. ListRow stays -1 until the row enters a model.
    row->Data = {accountId, record.Id, static_cast<uint8_t>(record.read ? 1 : 0), record.kind};
    row->Size = record.size;
    row->Date = record.messageDate;
    row->From = record.GetFrom();
    row->Subject = record.GetSubject();
    row->Reason = record.reason;
    return row;
}

// One buffer is reused for every record, so each row takes what it needs from it before the next
// read. Rows and the unread count are added to what the result already holds, so a caller can
// gather several inboxes in one result.
void ReadMessageRows(TInboxFile& inbox, int32_t accountId, const folders::TFolderSelection& selection,
                     TMessageRecord& buffer, TMessageRowsRead& into) {
    inbox.FirstSelected(selection);
    while (!inbox.Eof()) {
        inbox.ReadCurrent(buffer, ReadHeaderOnly);
        into.rows.push_back(MakeMessageRow(accountId, buffer));
        if (!buffer.read) ++into.unread;
    }
    inbox.EndScan();
}

// A column out of range, such as -1, leaves the whole state as it was. With column 7 sorted
// descending, a click on 7 sets directions[7] from 1 to 0; a click on 4 then only makes 4 the sort
// column, and directions[7] stays 0 for a later return.
void ClickSortColumn(int column, uint8_t& sortColumn, TSortDirections& directions) {
    if (column < 0 || column >= static_cast<int>(directions.size())) return;
    if (column == sortColumn) directions[column] = directions[column] == 1 ? 0 : 1;
    else sortColumn = static_cast<uint8_t>(column);
}

// ---------------------------------------------------------------------------
// The model

namespace {
// The locale's collation; case is folded before collating (not every
// collation backend ignores case in its sort keys).
QCollator& Collator() {
    // Built on the first call from the default locale of that moment and kept from then on. One
    // shared collator also means that all the sort keys compared with each other come from the
    // same rules.
    static QCollator collator{QLocale()};
    return collator;
}

QCollatorSortKey CollationKey(const QString& text) { return Collator().sortKey(text.toCaseFolded()); }

const TMessageColumn& Column(int column) { return kMessageColumns[static_cast<size_t>(column)]; }

// Takes 64 bits and gives only -1, 0 or 1, so a large difference is not cut off when it becomes an
// int.
int Sign(int64_t v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Sizes as numbers; a missing size ("Unknown") above every number.
int64_t SizeKey(uint32_t size) { return size == UnknownSize ? INT64_MAX : static_cast<int64_t>(size); }
}  // namespace

TMessageListModel::TMessageListModel(QObject* parent) : QAbstractTableModel(parent) {}

TMessageListModel::~TMessageListModel() = default;

// A table has no child rows: a valid parent is a cell, and the answer for it is 0.
int TMessageListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TMessageListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

// ---------------------------------------------------------------------------
// What the columns show

int FriendPicture(uint16_t mark) { return (mark & MessageKindFriend) ? 0 : -1; }
int ErrorPicture(uint16_t mark) { return (mark & MessageKindErrorSent) ? 1 : -1; }
int ComplaintPicture(uint16_t mark) { return (mark & MessageKindComplaintSent) ? 2 : -1; }
// Possible spam is tested first, so a mark word with both spam bits set shows picture 3, not 4.
int MarkPicture(uint16_t mark) {
    if (mark & MessageKindPossibleSpam) return 3;
    return (mark & MessageKindSpam) ? 4 : -1;
}

// The sender text is made when first asked for and then kept in the row, which is why those fields
// are mutable. The mode counts only while the text is being made: after a change of mode the old
// text is returned until SenderMade is cleared, as SetSenderMode does for every row in the model.
QString SenderColumnText(const TMessageRow& row, int senderMode) {
    if (!row.SenderMade) {
        row.Sender = platform::ShownText(SenderText(row.From, senderMode));
        row.SenderMade = true;
    }
    return row.Sender;
}
QString SubjectColumnText(const TMessageRow& row, int) { return platform::ShownText(row.Subject); }
QString SizeColumnText(const TMessageRow& row, int) { return SizeText(row.Size); }
QString DateColumnText(const TMessageRow& row, int) { return DateText(row.Date); }
QString ReasonColumnText(const TMessageRow& row, int) { return platform::ShownText(row.Reason); }

// The range check in IsPictureColumn comes before the table access, since Column itself checks
// nothing.
int TMessageListModel::Picture(int column, uint16_t mark) {
    return IsPictureColumn(column) ? Column(column).picture(mark) : -1;
}

QString TMessageListModel::SenderOf(const TMessageRow& row) const { return SenderColumnText(row, senderMode_); }

// Picture columns have a null text function and give an empty string, as does a column out of
// range.
QString TMessageListModel::ColumnText(const TMessageRow& row, int column) const {
    if (column < 0 || column >= ColumnCount || !Column(column).text) return {};
    return Column(column).text(row, senderMode_);
}

QVariant TMessageListModel::data(const QModelIndex& index, int role) const {
    // A valid index has no negative row or column, so only the upper bounds are left to test.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) return {};
    const TMessageRow& row = Row(index.row());
    switch (role) {
        case Qt::DisplayRole:
        // The tooltip repeats the cell's full text, which helps where the column is too narrow to
        // show it.
        case Qt::ToolTipRole: return ColumnText(row, index.column());
        case rlPicture: return Picture(index.column(), row.Data.MarkWord);
        case rlUnread: return row.Data.ReadFlag == 0;
        case rlKillPending: return filtering::IsKillPending(row.Data.MarkWord);
        default: return {};
    }
}

QVariant TMessageListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // The picture columns have caption 0 and get an empty string instead of a look-up of text
    // number 0.
    if (section < 0 || section >= ColumnCount || Column(section).headerCaption == 0) return QString();
    return platform::LoadQStr(Column(section).headerCaption);
}

// Drops each cached sender text, so that it is made again from the stored From value when next
// shown. The rows keep their places: if the list is sorted by sender, it takes a call of Sort to
// order them by the new texts.
void TMessageListModel::SetSenderMode(int mode) {
    if (mode == senderMode_) return;
    senderMode_ = mode;
    for (auto& row : rows_) row->SenderMade = false;
    if (!rows_.empty()) emit dataChanged(index(0, colSender), index(rowCount() - 1, colSender), {Qt::DisplayRole});
}

// Clamping keeps sortColumn_ a valid place in the column table, which Compare and Sort index
// without a check. No row moves here, so Sort has to run before InsertSorted is used under the new
// order.
void TMessageListModel::SetSortOrder(int column, int direction) {
    sortColumn_ = std::clamp(column, 0, ColumnCount - 1);
    sortDirection_ = direction == 1 ? 1 : 0;
}

int TMessageListModel::Compare(const TMessageRow& a, const TMessageRow& b) const {
    int result;
    switch (Column(sortColumn_).sortKey) {
        case TColumnSortKey::Picture:
            // No picture is -1 and so sorts below every picture: an unmarked row against a spam
            // row gives -1 - 4 = -5, hence -1, and ascending order puts the unmarked row first.
            result = Sign(Picture(sortColumn_, a.Data.MarkWord) - Picture(sortColumn_, b.Data.MarkWord));
            break;
        case TColumnSortKey::Size: {
            const int64_t x = SizeKey(a.Size), y = SizeKey(b.Size);
            result = x < y ? -1 : (x > y ? 1 : 0);
            break;
        }
        // Two dates within the same minute compare equal, whatever their seconds.
        case TColumnSortKey::Date: result = Sign(DateMinute(a.Date) - DateMinute(b.Date)); break;
        case TColumnSortKey::Text:
        // Makes two collation keys for each comparison. That is fine for the few comparisons of a
        // binary search; Sort makes its keys beforehand instead.
        default: result = Sign(CollationKey(ColumnText(a, sortColumn_)).compare(CollationKey(ColumnText(b, sortColumn_)))); break;
    }
    // Only the sign is turned for descending order, so equal rows still give 0 and keep their
    // order in both directions.
    return sortDirection_ == 1 ? -result : result;
}

// Restores the rule that a row's ListRow equals its place in rows_, which FindRow depends on.
// Callers pass the first place that may have changed; the rows before it are left alone.
void TMessageListModel::Renumber(size_t from) {
    for (size_t i = from; i < rows_.size(); ++i) rows_[i]->ListRow = static_cast<int>(i);
}

void TMessageListModel::Sort() {
    if (rows_.size() < 2) return;
    // Has to come before any row moves: views answer this signal by saving their positions as
    // persistent indexes, which are remapped below.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const size_t n = rows_.size();
    // The sort permutes row numbers and leaves the rows where they are, so the keys, stored by old
    // row number, stay matched to their rows.
    std::vector<int> order(n);
    for (size_t i = 0; i < n; ++i) order[i] = static_cast<int>(i);
    const int sign = sortDirection_ == 1 ? -1 : 1;
    const TColumnSortKey key = Column(sortColumn_).sortKey;
    if (key == TColumnSortKey::Text) {
        // One collation key per row, made once for this sort.
        std::vector<QCollatorSortKey> keys;
        keys.reserve(n);
        for (const auto& row : rows_) keys.push_back(CollationKey(ColumnText(*row, sortColumn_)));
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return sign * keys[a].compare(keys[b]) < 0; });
    } else if (key == TColumnSortKey::Date) {
        std::vector<int64_t> keys(n);
        for (size_t i = 0; i < n; ++i) keys[i] = DateMinute(rows_[i]->Date);
        // The comparison is swapped for descending order. Reversing an ascending result instead
        // would also reverse the rows of equal minutes.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            return sign == 1 ? keys[a] < keys[b] : keys[a] > keys[b];
        });
    } else {
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return Compare(*rows_[a], *rows_[b]) < 0; });
    }
    std::vector<std::unique_ptr<TMessageRow>> sorted(n);
    std::vector<int> newRowOf(n);
    for (size_t i = 0; i < n; ++i) {
        // order gives the old row for each new place, and newRowOf is its inverse: order {2, 0, 1}
        // gives newRowOf {1, 2, 0}, so old row 2 is now row 0.
        newRowOf[order[i]] = static_cast<int>(i);
        sorted[i] = std::move(rows_[order[i]]);
    }
    rows_ = std::move(sorted);
    Renumber(0);
    // Read only now, so that indexes created in answer to the first signal are included. Each
    // keeps its column and gets its row's new number, so selection and current row follow the
    // message and not the place.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to.append(index.isValid() ? createIndex(newRowOf[index.row()], index.column()) : QModelIndex());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TMessageListModel::Clear() {
    if (rows_.empty()) return;
    beginResetModel();
    rows_.clear();
    // The index holds bare pointers into the rows just destroyed, so the two are emptied together.
    index_.clear();
    endResetModel();
}

// The new rows go in at the end in the order given, whatever the sort state. The insertion is
// announced with its exact range before rows_ grows, as Qt requires.
void TMessageListModel::AppendRows(std::vector<std::unique_ptr<TMessageRow>> rows) {
    if (rows.empty()) return;
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    rows_.reserve(rows_.size() + rows.size());
    for (auto& row : rows) {
        row->ListRow = static_cast<int>(rows_.size());
        // The pointer stays good after the move below, because moving a unique_ptr leaves the row
        // itself in place. The index keeps one row per record, so a second row with the same
        // identity would take over the entry.
        index_[Key(row->Data.AccountId, row->Data.RecordPos)] = row.get();
        rows_.push_back(std::move(row));
    }
    endInsertRows();
}

int TMessageListModel::InsertSorted(std::unique_ptr<TMessageRow> row) {
    // After every row that does not compare greater: where appending and a
    // stable re-sort would put it.
    auto place = std::upper_bound(rows_.begin(), rows_.end(), row,
                                  [this](const std::unique_ptr<TMessageRow>& value,
                                         const std::unique_ptr<TMessageRow>& element) {
                                      return Compare(*value, *element) < 0;
                                  });
    // The place is turned into a number before the insertion, which may invalidate the iterator.
    const int at = static_cast<int>(place - rows_.begin());
    beginInsertRows({}, at, at);
    index_[Key(row->Data.AccountId, row->Data.RecordPos)] = row.get();
    rows_.insert(place, std::move(row));
    // The new row and all rows behind it have moved by one, so numbering starts at the new row.
    Renumber(static_cast<size_t>(at));
    endInsertRows();
    return at;
}

void TMessageListModel::InsertSorted(std::vector<std::unique_ptr<TMessageRow>> rows) {
    if (rows.empty()) return;
    auto less = [this](const std::unique_ptr<TMessageRow>& a, const std::unique_ptr<TMessageRow>& b) {
        return Compare(*a, *b) < 0;
    };
    // Equal rows keep their order: each goes after those that came before it.
    std::stable_sort(rows.begin(), rows.end(), less);
    // The runs of new rows that land together: where each begins in the
    // present list, and its new rows.
    struct TRun {
        size_t place, first, end;
    };
    // In an ascending list 10, 20, 30 the new rows 12, 15, 25 form two runs: 12 and 15 at place 1,
    // and 25 at place 2. Places count the present rows only, before anything is inserted.
    std::vector<TRun> runs;
    size_t from = 0;  // rows before this one are not greater than the next new row
    for (size_t i = 0; i < rows.size();) {
        // Both lists are sorted, so no later new row can land before the previous run's place, and
        // the search starts there.
        const auto place = std::upper_bound(rows_.begin() + static_cast<std::ptrdiff_t>(from), rows_.end(), rows[i], less);
        // The run goes on while the next new row still sorts before the present row at that place.
        // At the end of the list there is no such row, so all the remaining new rows join the run.
        size_t end = i + 1;
        while (end < rows.size() && (place == rows_.end() || less(rows[end], *place))) ++end;
        from = static_cast<size_t>(place - rows_.begin());
        runs.push_back({.place = from, .first = i, .end = end});
        i = end;
    }
    // Done while the new rows still own their objects; after the moves below these pointers are
    // null.
    for (const auto& row : rows) index_[Key(row->Data.AccountId, row->Data.RecordPos)] = row.get();
    if (runs.size() <= kFewRuns) {
        size_t added = 0;
        for (const TRun& run : runs) {
            // Earlier runs have pushed the later places back. In the example the first run goes in
            // at 1 and adds two rows, so 25 goes in at 2 + 2 = 4, giving 10, 12, 15, 20, 25, 30.
            const int at = static_cast<int>(run.place + added);
            beginInsertRows({}, at, at + static_cast<int>(run.end - run.first) - 1);
            rows_.insert(rows_.begin() + at, std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(run.first)),
                         std::make_move_iterator(rows.begin() + static_cast<std::ptrdiff_t>(run.end)));
            Renumber(static_cast<size_t>(at));
            endInsertRows();
            added += run.end - run.first;
        }
        return;
    }
    // Rows scattered over the list (a list sorted by date while many
    // accounts deliver): one insertion at the end and one move into place,
    // so that the view lays itself out once, not once per run.
    const size_t before = rows_.size();
    beginInsertRows({}, static_cast<int>(before), static_cast<int>(before + rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
    // The appended rows get their temporary numbers at the end. Besides keeping FindRow right,
    // these numbers serve below as the old places when the new ones are worked out.
    Renumber(before);
    endInsertRows();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<std::unique_ptr<TMessageRow>> merged;
    merged.reserve(rows_.size());
    auto mid = rows_.begin() + static_cast<std::ptrdiff_t>(before);
    // a walks the present rows and b the new ones. The runs cover the new rows in order and
    // without gaps, so b simply advances and never has to be set to a run's start.
    auto a = rows_.begin(), b = mid;
    for (const TRun& run : runs) {
        // The present rows before this run, then the run.
        while (static_cast<size_t>(a - rows_.begin()) < run.place) merged.push_back(std::move(*a++));
        for (size_t k = run.first; k < run.end; ++k) merged.push_back(std::move(*b++));
    }
    while (a != mid) merged.push_back(std::move(*a++));
    std::vector<int> newRowOf(merged.size());
    // ListRow still holds the number from before the merge, so this maps old places to new ones.
    // It must come before Renumber overwrites those numbers.
    for (size_t i = 0; i < merged.size(); ++i) newRowOf[static_cast<size_t>(merged[i]->ListRow)] = static_cast<int>(i);
    rows_ = std::move(merged);
    Renumber(0);
    const QModelIndexList oldIndexes = persistentIndexList();
    QModelIndexList newIndexes;
    newIndexes.reserve(oldIndexes.size());
    for (const QModelIndex& index : oldIndexes)
        newIndexes.append(index.isValid() ? createIndex(newRowOf[static_cast<size_t>(index.row())], index.column())
                                          : QModelIndex());
    changePersistentIndexList(oldIndexes, newIndexes);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// Cleans the caller's vector in place: {5, 2, 3, 3, -1} becomes {2, 3, 5} in a list of at least
// six rows, and the runs are (2, 3) and (5, 5), both ends included.
std::vector<std::pair<int, int>> TMessageListModel::TakeRuns(std::vector<int>& rows) {
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return r < 0 || r >= rowCount(); }),
               rows.end());
    // Contiguous ranges, first to last.
    std::vector<std::pair<int, int>> runs;
    for (int r : rows) {
        if (!runs.empty() && runs.back().second + 1 == r) runs.back().second = r;
        else runs.emplace_back(r, r);
    }
    // The identities are read from the rows, so this has to happen while the rows are still there.
    // From here on FindRow no longer finds them, and the caller must either remove the rows or put
    // their entries back.
    for (int r : rows) index_.erase(Key(rows_[r]->Data.AccountId, rows_[r]->Data.RecordPos));
    return runs;
}

size_t TMessageListModel::EraseRuns(const std::vector<std::pair<int, int>>& runs, const QDeadlineTimer& deadline) {
    if (runs.empty()) return 0;
    // From the last run back: the rows before a run keep their numbers.
    size_t left = runs.size();
    // The deadline is tested after a removal, so at least one run goes even if the time is already
    // up. Repeated calls therefore always get further.
    do {
        const auto [first, last] = runs[--left];
        beginRemoveRows({}, first, last);
        rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
        endRemoveRows();
    } while (left > 0 && !deadline.hasExpired());
    // runs[left] is the frontmost run removed, and the rows before it have kept their numbers. One
    // renumbering from there covers all the removals.
    Renumber(static_cast<size_t>(runs[left].first));
    return left;
}

void TMessageListModel::RemoveRows(std::vector<int> rows) {
    const std::vector<std::pair<int, int>> ranges = TakeRuns(rows);
    if (ranges.size() > 64) {
        // Many scattered ranges: one compaction instead of a move per range.
        beginResetModel();
        std::vector<char> gone(rows_.size(), 0);
        // TakeRuns has already dropped the numbers out of range, so each r is a valid place in
        // gone.
        for (int r : rows) gone[r] = 1;
        size_t out = 0;
        // Closes the gaps in one pass: of five rows with 1 and 3 gone, rows 0, 2 and 4 move to 0,
        // 1 and 2, and resize then cuts the list to three.
        for (size_t i = 0; i < rows_.size(); ++i)
            if (!gone[i]) rows_[out++] = std::move(rows_[i]);
        rows_.resize(out);
        Renumber(0);
        endResetModel();
        return;
    }
    // This deadline never expires, so every run is removed and the returned count is 0.
    EraseRuns(ranges, QDeadlineTimer(QDeadlineTimer::Forever));
}

std::vector<std::pair<int32_t, int32_t>> TMessageListModel::RemoveRecordRows(
    const std::vector<std::pair<int32_t, int32_t>>& records, const QDeadlineTimer& deadline) {
    std::vector<int> rows;
    rows.reserve(records.size());
    // A record that is not listed gives -1, which TakeRuns drops along with duplicates.
    for (const auto& [accountId, recordPos] : records) rows.push_back(FindRow(accountId, recordPos));
    const std::vector<std::pair<int, int>> runs = TakeRuns(rows);
    const size_t left = EraseRuns(runs, deadline);
    if (left == 0) return {};
    // The rows of the runs not removed go back into the index.
    std::vector<std::pair<int32_t, int32_t>> rest;
    // The runs that stay are the first ones. Removal went from the back, so their row numbers
    // still hold and the rows can be read directly. Without their index entries, a later call for
    // the same records would not find them.
    for (size_t n = 0; n < left; ++n)
        for (int r = runs[n].first; r <= runs[n].second; ++r) {
            TMessageRow* row = rows_[static_cast<size_t>(r)].get();
            index_[Key(row->Data.AccountId, row->Data.RecordPos)] = row;
            rest.emplace_back(row->Data.AccountId, row->Data.RecordPos);
        }
    return rest;
}

void JoinSelectionRanges(QItemSelectionModel& selection) {
    const QItemSelection ranges = selection.selection();
    if (ranges.size() < 2) return;
    struct TSpan {
        int left, right, top, bottom;
        QPersistentModelIndex parent;
    };
    std::vector<TSpan> spans;
    spans.reserve(static_cast<size_t>(ranges.size()));
    for (const QItemSelectionRange& range : ranges) {
        // With an invalid range there are no reliable bounds to join, so the selection is left
        // untouched.
        if (!range.isValid()) return;
        spans.push_back({.left = range.left(),
                         .right = range.right(),
                         .top = range.top(),
                         .bottom = range.bottom(),
                         .parent = range.parent()});
    }
    // Rows of one parent over the same columns, top to bottom.
    std::sort(spans.begin(), spans.end(), [](const TSpan& a, const TSpan& b) {
        // Groups ranges of the same parent and columns and orders them by top row, so a range that
        // can be joined directly follows its partner and one pass is enough.
        if (a.parent != b.parent) return a.parent < b.parent;
        return std::tie(a.left, a.right, a.top) < std::tie(b.left, b.right, b.top);
    });
    std::vector<TSpan> joined;
    for (TSpan& span : spans) {
        TSpan* last = joined.empty() ? nullptr : &joined.back();
        // Rows 0 to 2 and 3 to 5 join because 3 <= 2 + 1, while a range starting at row 7 stays
        // apart. The larger bottom is kept, so a range lying inside the previous one does not
        // shorten it.
        if (last && last->parent == span.parent && last->left == span.left && last->right == span.right &&
            span.top <= last->bottom + 1)
            last->bottom = std::max(last->bottom, span.bottom);
        else
            joined.push_back(std::move(span));
    }
    // Nothing was joined, so the selection is not set again and no work is caused for its
    // listeners.
    if (joined.size() == static_cast<size_t>(ranges.size())) return;
    const QAbstractItemModel* model = selection.model();
    QItemSelection whole;
    for (const TSpan& span : joined)
        whole.append(QItemSelectionRange(model->index(span.top, span.left, span.parent),
                                         model->index(span.bottom, span.right, span.parent)));
    // Clears and selects in one call, so the selection is replaced as a whole and not first
    // emptied in a step of its own.
    selection.select(whole, QItemSelectionModel::ClearAndSelect);
}

// Returns the number stored in the row and so needs no search through the list.
int TMessageListModel::FindRow(int32_t accountId, int32_t recordPos) const {
    auto it = index_.find(Key(accountId, recordPos));
    return it == index_.end() ? -1 : it->second->ListRow;
}

// The range is cut to the rows that exist; an empty list or a range wholly outside it sends no
// signal.
void TMessageListModel::RowsChanged(int first, int last) {
    first = std::max(first, 0);
    last = std::min(last, rowCount() - 1);
    if (first > last) return;
    emit dataChanged(index(first, 0), index(last, ColumnCount - 1));
}

void TMessageListModel::RowChanged(int row) {
    // The -1 that FindRow returns for an unlisted record ends here without a signal.
    if (row < 0 || row >= rowCount()) return;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

std::vector<int> TMessageListModel::AllRows() const {
    std::vector<int> rows(rows_.size());
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
    return rows;
}

std::vector<int> TMessageListModel::InFileOrder(std::vector<int> rows) const {
    // Orders by account first and by record position within the account: (2, 5), (1, 9), (1, 3)
    // becomes (1, 3), (1, 9), (2, 5).
    std::sort(rows.begin(), rows.end(), [this](int a, int b) {
        const TMessageItemData& x = Row(a).Data;
        const TMessageItemData& y = Row(b).Data;
        return x.AccountId != y.AccountId ? x.AccountId < y.AccountId : x.RecordPos < y.RecordPos;
    });
    return rows;
}

// ---------------------------------------------------------------------------
// The selection's rows

std::vector<int> SelectedRows(const QItemSelectionModel& selection) {
    std::vector<int> rows;
    for (const QModelIndex& index : selection.selectedRows()) rows.push_back(index.row());
    // Qt gives the selected rows in no promised order, so list order is made here.
    std::sort(rows.begin(), rows.end());
    return rows;
}

// The selection's ranges of whole rows. The selection's rows one by one cost
// a look-up per row of a range: these two run at every change of the
// selection, also once for each of thousands of selected rows a run of kills
// takes out of the list, and read the ranges alone.
namespace {
template <typename Visit>
void VisitSelectedRowRanges(const QItemSelectionModel& selection, Visit visit) {
    const int lastColumn = selection.model()->columnCount() - 1;
    // Only ranges from the first column to the last count as whole rows. The ranges come in no
    // particular order and may overlap, which both callers allow for.
    for (const QItemSelectionRange& range : selection.selection())
        if (range.isValid() && range.left() == 0 && range.right() == lastColumn) visit(range.top(), range.bottom());
}
}  // namespace

int FirstSelectedRow(const QItemSelectionModel& selection) {
    if (!selection.hasSelection()) return -1;
    // -1 stands for nothing found yet, and the smallest top row wins, since the first range
    // visited need not be the topmost.
    int first = -1;
    VisitSelectedRowRanges(selection, [&first](int top, int) {
        if (first < 0 || top < first) first = top;
    });
    return first;
}

int SelectedRowCountUpTo(const QItemSelectionModel& selection, int limit) {
    std::vector<int> rows;
    // Rows already counted are skipped, so overlapping ranges do not count a row twice: 0 to 2 and
    // 2 to 4 give 5. Both the loop and the linear search stop growing at the limit, so the cost
    // depends on a small limit and not on the size of the selection.
    VisitSelectedRowRanges(selection, [&rows, limit](int top, int bottom) {
        for (int row = top; row <= bottom && static_cast<int>(rows.size()) < limit; ++row)
            if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(row);
    });
    return static_cast<int>(rows.size());
}

}  // namespace app::models
