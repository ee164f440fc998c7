/*
 * Table model behind the filter and friend lists: it turns records into rows of display text and
 * sorts them. A record goes through MakeRow, which gives cells in the column order of
 * ColumnTitles, and is stored by SetRows, AddRow or SetRow through MakeEntry, which adds the sort
 * keys. The list kind is fixed at construction and decides the titles and the hits column.
 * Attached views learn of changes through Qt's begin/end calls and signals, so entries_ must not
 * be altered outside them.
 */
#include "platform/QtText.h"
#include "filterui/models/FilterListModel.h"

#include <algorithm>
#include <initializer_list>
#include <numeric>

#include "filtering/FiltersFile.h"
#include "filterui/FilterUiTexts.h"

using filtering::ConditionTextOptions;
using filtering::GetActionName;
using filtering::FindFilterKind;
using filtering::TFilterEditorKind;
using filtering::TFilterKind;
using filtering::TFilterKindGroup;
using filtering::TFilterRecord;
using filtering::TGeneralFilterRecord;
using filtering::foCaseSensitive;
using filtering::TFilterLookIn;

namespace filterui {

namespace {

QStringList Titles(std::initializer_list<TFilterUiText> ids) {
    QStringList titles;
    for (const TFilterUiText id : ids) titles << platform::LoadQStr(id);
    return titles;
}

// When a condition type has no case option, MakeRow leaves the case cell empty instead of showing
// yes or no.
bool AllowsMatchCase(uint8_t condition) { return (ConditionTextOptions(condition) & foCaseSensitive) != 0; }

}  // namespace

TFilterListModel::TFilterListModel(TFilterListKind kind, QObject* parent)
    : QAbstractTableModel(parent), kind_(kind), titles_(ColumnTitles(kind)) {
    // Hits is the last title in the kinds that have it, so Sender with its five titles gets column
    // 4. A friends list has no hits, and -1 matches no real column.
    hitsColumn_ = kind == TFilterListKind::Friend ? -1 : static_cast<int>(titles_.size()) - 1;
}

// The order here must match the cells MakeRow writes for the same kind, with the hits title last,
// because the constructor finds that column by its position.
QStringList TFilterListModel::ColumnTitles(TFilterListKind kind) {
    switch (kind) {
        case TFilterListKind::Sender:
            return Titles({sColumnUserName, sDomain, sColumnCase, sColumnAction, sColumnHits});
        case TFilterListKind::Subject:
        case TFilterListKind::MessageText: return Titles({sColumnCondition, sColumnCase, sColumnAction, sColumnHits});
        case TFilterListKind::Header:
            return Titles({sHeaderTitle, sColumnCondition, sColumnCase, sColumnAction, sColumnHits});
        case TFilterListKind::Simple: return Titles({sColumnCondition, sColumnAction, sColumnHits});
        case TFilterListKind::Friend: return Titles({sEmailAddressTab});
    }
    return {};
}

TFilterListKind TFilterListModel::KindOfCategory(int category) {
    // The list's columns follow the kind's editor.
    const TFilterKind* kind = FindFilterKind(category);
    // An unknown category still gets a list, the plain one.
    if (!kind) return TFilterListKind::Simple;
    // Tested before the editor, so a friend kind gets the friends list whichever editor it has.
    if (kind->group == TFilterKindGroup::Friend) return TFilterListKind::Friend;
    switch (kind->editor) {
        case TFilterEditorKind::Sender: return TFilterListKind::Sender;
        case TFilterEditorKind::SubjectMessageText:
            return kind->lookIn == TFilterLookIn::MessageText ? TFilterListKind::MessageText : TFilterListKind::Subject;
        case TFilterEditorKind::Header: return TFilterListKind::Header;
        default: return TFilterListKind::Simple;
    }
}

TFilterListRow TFilterListModel::MakeRow(TFilterListKind kind, int32_t id, const TFilterRecord& record) {
    const TGeneralFilterRecord& d = record.Definition;
    TFilterListRow row;
    row.Id = id;
    const QString action = platform::StoredTextToQString(GetActionName(d.FilterActionType));
    const QString hits = QString::number(record.HitCount);
    auto caseCell = [&](bool allowed) {
        return allowed ? platform::LoadQStr(d.IsCaseSensitive() ? sCaseYes : sCaseNo) : QString();
    };
    switch (kind) {
        case TFilterListKind::Sender:
            // One case cell stands for both conditions of a sender filter: it is filled when
            // either of them has a case option.
            row.Cells = {
                platform::StoredTextToQString(d.GetValueText()), platform::StoredTextToQString(d.GetValue2Text()),
                caseCell(AllowsMatchCase(d.ConditionType1) || AllowsMatchCase(d.ConditionType2)), action, hits};
            break;
        case TFilterListKind::Subject:
        case TFilterListKind::MessageText:
            row.Cells = {platform::StoredTextToQString(d.GetValueText()), caseCell(AllowsMatchCase(d.ConditionType1)),
                         action, hits};
            break;
        case TFilterListKind::Header:
            row.Cells = {platform::StoredTextToQString(d.ConditionText2),
                         platform::StoredTextToQString(d.GetValueText()), caseCell(AllowsMatchCase(d.ConditionType1)),
                         action, hits};
            break;
        case TFilterListKind::Simple:
            row.Cells = {platform::StoredTextToQString(d.GetValueText()), action, hits};
            break;
        case TFilterListKind::Friend: row.Cells = {platform::StoredTextToQString(d.GetValueText())}; break;
    }
    return row;
}

TFilterListModel::TEntry TFilterListModel::MakeEntry(TFilterListRow row) const {
    TEntry entry;
    // Padding or cutting to the column count is what lets data, Cell and CompareEntries index
    // cells and keys without checking the length of the row itself.
    row.Cells.resize(static_cast<size_t>(titles_.size()));
    entry.Keys.reserve(row.Cells.size());
    for (const QString& cell : row.Cells) entry.Keys.push_back(cell.toCaseFolded());
    if (hitsColumn_ >= 0) {
        bool ok = false;
        const QString& cell = row.Cells[static_cast<size_t>(hitsColumn_)];
        const qulonglong value = cell.toULongLong(&ok);
        // Digits only: a sign or blanks make the cell text.
        entry.HitsIsNumber = ok && !cell.isEmpty() && cell[0].isDigit();
        entry.Hits = value;
    }
    entry.Row = std::move(row);
    return entry;
}

int TFilterListModel::rowCount(const QModelIndex& parent) const {
    // The model is flat: a valid parent is a cell, and a cell has no child rows.
    return parent.isValid() ? 0 : static_cast<int>(entries_.size());
}

int TFilterListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(titles_.size());
}

QVariant TFilterListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) return {};
    const TEntry& entry = entries_[static_cast<size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole: return entry.Row.Cells[static_cast<size_t>(index.column())];
        case Qt::TextAlignmentRole:
            if (index.column() == hitsColumn_) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
            return {};
        case FilterIdRole:
            if (index.column() == 0) return entry.Row.Id;
            return {};
        default: return {};
    }
}

QVariant TFilterListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= titles_.size()) return {};
    if (role == Qt::DisplayRole) return titles_[section];
    if (role == Qt::TextAlignmentRole && section == hitsColumn_)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

int TFilterListModel::CompareEntries(const TEntry& a, const TEntry& b, int column) const {
    // An out-of-range column falls back to the first, so sort(-1) orders by column 0 and does not
    // bring back the insertion order. Doing this first also keeps the hits column of a friends
    // list, -1, from matching below.
    if (column < 0 || column >= static_cast<int>(titles_.size())) column = 0;
    // By value 9 comes before 10; as text "10" would come first.
    if (column == hitsColumn_ && a.HitsIsNumber && b.HitsIsNumber)
        return a.Hits < b.Hits ? -1 : (a.Hits > b.Hits ? 1 : 0);
    const auto c = static_cast<size_t>(column);
    return a.Keys[c].compare(b.Keys[c]);
}

int TFilterListModel::Compare(int rowA, int rowB, int column) const {
    // at() throws std::out_of_range for a bad row, a negative one included, since the cast makes
    // it huge. A bad column is tolerated by CompareEntries.
    return CompareEntries(entries_.at(static_cast<size_t>(rowA)), entries_.at(static_cast<size_t>(rowB)), column);
}

// Sorts a list of positions and moves the entries afterwards, because the comparison reads
// entries_ and the persistent indexes need a map from old to new rows. Keys c, a, b give order_ 1,
// 2, 0 and newRowOf 2, 0, 1.
void TFilterListModel::sort(int column, Qt::SortOrder order) {
    // Has to come before the entries move: views may create persistent indexes in answer to this
    // signal, and the list read further down must include them.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<size_t> order_(entries_.size());
    std::iota(order_.begin(), order_.end(), size_t{0});
    const bool descending = order == Qt::DescendingOrder;
    std::stable_sort(order_.begin(), order_.end(), [&](size_t x, size_t y) {
        const int c = CompareEntries(entries_[x], entries_[y], column);
        // Descending flips the test rather than reversing the result, so rows with equal keys keep
        // their earlier order in both directions. Both tests are strict, as stable_sort demands.
        return descending ? c > 0 : c < 0;
    });
    std::vector<int> newRowOf(entries_.size());
    std::vector<TEntry> sorted;
    sorted.reserve(entries_.size());
    for (size_t i = 0; i < order_.size(); ++i) {
        newRowOf[order_[i]] = static_cast<int>(i);
        sorted.push_back(std::move(entries_[order_[i]]));
    }
    entries_ = std::move(sorted);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& index : from)
        to.append(index.row() < static_cast<int>(newRowOf.size())
                      ? createIndex(newRowOf[static_cast<size_t>(index.row())], index.column())
                      : QModelIndex());
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TFilterListModel::Clear() {
    beginResetModel();
    entries_.clear();
    endResetModel();
}

void TFilterListModel::SetRows(std::vector<TFilterListRow> rows) {
    // A reset invalidates existing indexes, so a selection does not survive this as it does a
    // sort.
    beginResetModel();
    entries_.clear();
    entries_.reserve(rows.size());
    for (TFilterListRow& row : rows) entries_.push_back(MakeEntry(std::move(row)));
    endResetModel();
}

int TFilterListModel::AddRow(TFilterListRow row) {
    // The new row goes to the end whatever the current sort; beginInsertRows needs its index
    // before the entry exists.
    const int at = rowCount();
    beginInsertRows({}, at, at);
    entries_.push_back(MakeEntry(std::move(row)));
    endInsertRows();
    return at;
}

void TFilterListModel::SetRow(int row, TFilterListRow value) {
    if (row < 0 || row >= rowCount()) return;
    // Rebuilding the entry keeps its sort keys in step with the new cells. The row stays in its
    // place, even when the new text belongs elsewhere, until the next sort.
    entries_[static_cast<size_t>(row)] = MakeEntry(std::move(value));
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

// A row outside the list is ignored. The remaining rows keep their Ids, so a caller whose record
// positions shift has to store new ones.
void TFilterListModel::RemoveRow(int row) {
    if (row < 0 || row >= rowCount()) return;
    beginRemoveRows({}, row, row);
    entries_.erase(entries_.begin() + row);
    endRemoveRows();
}

// Linear search in display order; the first match wins if two rows carry the same Id.
int TFilterListModel::RowOfId(int32_t id) const {
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Row.Id == id) return static_cast<int>(i);
    return -1;
}

// Gives -1 for a row outside the list, the value an unset Id has too.
int32_t TFilterListModel::IdAt(int row) const {
    if (row < 0 || row >= rowCount()) return -1;
    return entries_[static_cast<size_t>(row)].Row.Id;
}

QString TFilterListModel::Cell(int row, int column) const {
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount()) return {};
    return entries_[static_cast<size_t>(row)].Row.Cells[static_cast<size_t>(column)];
}

}  // namespace filterui
