/*
 * Serves the account rows to a Qt table view and keeps two switches per row: the one the user
 * ticks and the one last stored. Ticking the box changes only the first, so the two differ until
 * SetStoredActive or ShowRow brings them together. Row numbers change with sorting and removal,
 * while ids stay with their rows; RowOfId finds the current row of an id. The methods that take a
 * row number expect a valid one and do not check it.
 */
#include "config/AccountListModel.h"

#include "config/ConfigTexts.h"
#include "platform/QtText.h"

namespace config {

// A valid parent is a cell, and cells of a flat table have no children, so the count is 0 there.
int TAccountListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TAccountListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount; }

QVariant TAccountListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TRow& row = rows_[static_cast<size_t>(index.row())];
    if (role == Qt::CheckStateRole && index.column() == colActive) return row.active ? Qt::Checked : Qt::Unchecked;
    // The id is given for every column, so a view's user can get it from whichever cell is
    // selected.
    if (role == Qt::UserRole) return row.id;
    if (role != Qt::DisplayRole) return {};
    switch (index.column()) {
        case colName: return row.name;
        case colType:
            return platform::LoadQStr(sPOP3);
        case colStoredActive: return row.storedActive ? QStringLiteral("1") : QStringLiteral("0");
        // The first column shows only its check box and has no text.
        default: return QString();
    }
}

QVariant TAccountListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case colActive:
            return platform::LoadQStr(sActiveColumn);
        case colName:
            return platform::LoadQStr(sNameColumn);
        case colType:
            return platform::LoadQStr(sTypeColumn);
        default: return QString();
    }
}

Qt::ItemFlags TAccountListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == colActive) flags |= Qt::ItemIsUserCheckable;
    return flags;
}

bool TAccountListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != colActive || role != Qt::CheckStateRole) return false;
    TRow& row = rows_[static_cast<size_t>(index.row())];
    const bool active = value.toInt() == Qt::Checked;
    // An unchanged switch counts as success but sends no signal.
    if (row.active == active) return true;
    row.active = active;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

void TAccountListModel::sort(int column, Qt::SortOrder order) {
    // Other columns and descending order are ignored, so such a request leaves the rows as they
    // are.
    if (column != colName || order != Qt::AscendingOrder) return;
    SortByName();
}

int TAccountListModel::AddRow(int32_t id, const std::string& name, bool active) {
    const int row = rowCount();
    // Qt needs the announcement before the rows change and the closing call after; the new row's
    // number is the old row count.
    beginInsertRows({}, row, row);
    rows_.push_back({id, platform::StoredTextToQString(name), active, active});
    endInsertRows();
    return row;
}

void TAccountListModel::ShowRow(int row, int32_t id, const std::string& name, bool active) {
    rows_[static_cast<size_t>(row)] = {id, platform::StoredTextToQString(name), active, active};
    // Covers all columns, because the name and both switches may have changed.
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void TAccountListModel::RemoveRow(int row) {
    beginRemoveRows({}, row, row);
    // The rows below move up by one, so row numbers taken earlier no longer fit them.
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void TAccountListModel::SortByName() {
    SortRowsByName(rows_, [](const TRow& row) { return row.name; });
}

int32_t TAccountListModel::IdAt(int row) const { return rows_[static_cast<size_t>(row)].id; }
bool TAccountListModel::ActiveAt(int row) const { return rows_[static_cast<size_t>(row)].active; }
bool TAccountListModel::StoredActiveAt(int row) const { return rows_[static_cast<size_t>(row)].storedActive; }

void TAccountListModel::SetStoredActive(int row, bool active) {
    rows_[static_cast<size_t>(row)].storedActive = active;
    const QModelIndex cell = index(row, colStoredActive);
    emit dataChanged(cell, cell);
}

int TAccountListModel::RowOfId(int32_t id) const {
    // With a duplicate id the first row wins.
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id) return static_cast<int>(i);
    return -1;
}

}  // namespace config
