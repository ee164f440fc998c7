/*
 * Holds the rows of one type of program entry in a vector and serves them to a Qt view as a flat
 * table. The type given at construction decides the columns and whether a name can be edited in
 * place, and the other methods ask NameColumn for the layout. Rows are handled by position, while
 * the id kept in each row links it to its stored entry. An in-place edit passes through flags and
 * setData to the Rename callback, whose answer becomes the shown name.
 */
#include "config/ProgramListModel.h"

#include "config/ConfigTexts.h"
#include "config/UiSupport.h"
#include "platform/QtText.h"
#include "records/ProgramsFile.h"

using records::ProgramTypeMailProgram;
using records::ProgramTypeWebpage;
using records::TProgramRecord;

namespace config {

namespace {
// Mail programs: Default, Name, Target. Web pages: Name, URL.
constexpr int MailColumnDefault = 0;
}  // namespace

TProgramListModel::TProgramListModel(uint8_t type, QObject* parent) : TNameSortedTableModel(parent), type_(type) {}

// Mail programs have the mark column in front, so their name is column 1 and the path column 2;
// web pages have 0 and 1. columnCount builds on this: 1 + 2 gives 3 columns, 0 + 2 gives 2.
int TProgramListModel::NameColumn() const { return type_ == ProgramTypeMailProgram ? 1 : 0; }

int TProgramListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent means the view asks for children of a row; a flat table has none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TProgramListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : NameColumn() + 2;
}

QVariant TProgramListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const TRow& row = rows_[static_cast<size_t>(index.row())];
    if (role == Qt::UserRole) return row.id;
    if (type_ == ProgramTypeMailProgram && index.column() == MailColumnDefault) {
        // An id of -1 means that no entry is the default, so it must not match a row that itself
        // holds -1.
        if (role == Qt::DecorationRole && row.id == defaultId_ && defaultId_ != -1) return defaultMark_;
        return {};
    }
    if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
    return index.column() == NameColumn() ? row.name : row.path;
}

QVariant TProgramListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (type_ == ProgramTypeMailProgram && section == MailColumnDefault) return platform::LoadQStr(sDefaultColumn);
    if (section == NameColumn()) return platform::LoadQStr(sNameColumn);
    return type_ == ProgramTypeMailProgram ? platform::LoadQStr(sTargetColumn) : platform::LoadQStr(sURLColumn);
}

Qt::ItemFlags TProgramListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (type_ == ProgramTypeWebpage && index.column() == NameColumn()) flags |= Qt::ItemIsEditable;
    return flags;
}

bool TProgramListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    TRow& row = rows_[static_cast<size_t>(index.row())];
    const QString text = value.toString();
    // An unchanged text, or a model without a Rename callback, leaves the row alone and reports
    // that nothing was set.
    if (text == row.name || !Rename) return false;
    // Rename may return the old name to refuse the edit or a trimmed form of the text, so its
    // result is stored and not the typed text.
    row.name = Rename(index.row(), text);
    emit dataChanged(index, index);
    return true;
}

int TProgramListModel::AddRow(const TProgramRecord& record) {
    const int row = rowCount();
    beginInsertRows({}, row, row);
    rows_.push_back(
        {record.Id, platform::StoredTextToQString(record.Name), platform::StoredTextToQString(record.Path)});
    endInsertRows();
    return row;
}

void TProgramListModel::ShowRow(int row, const TProgramRecord& record) {
    // The row keeps its position even if the name changed; the caller sorts afterwards if the
    // order matters.
    rows_[static_cast<size_t>(row)] = {record.Id, platform::StoredTextToQString(record.Name),
                                       platform::StoredTextToQString(record.Path)};
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

void TProgramListModel::RemoveRow(int row) {
    beginRemoveRows({}, row, row);
    rows_.erase(rows_.begin() + row);
    endRemoveRows();
}

void TProgramListModel::Clear() {
    beginResetModel();
    rows_.clear();
    endResetModel();
}

void TProgramListModel::SortByName() {
    SortRowsByName(rows_, [](const TRow& row) { return row.name; });
}

// The row is not range-checked here or in NameAt, so callers must pass one below rowCount.
int32_t TProgramListModel::IdAt(int row) const { return rows_[static_cast<size_t>(row)].id; }

QString TProgramListModel::NameAt(int row) const { return rows_[static_cast<size_t>(row)].name; }

int TProgramListModel::RowOfId(int32_t id) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (rows_[i].id == id) return static_cast<int>(i);
    return -1;
}

void TProgramListModel::SetDefaultId(int32_t id) {
    defaultId_ = id;
    // The whole first column is announced, since both the row that loses the mark and the row that
    // gains it must be redrawn. With no rows there is no valid index to announce.
    if (!rows_.empty()) emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::DecorationRole});
}

}  // namespace config
