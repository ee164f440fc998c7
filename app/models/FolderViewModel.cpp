/*
 * Provides a flat three-row table of folders with their unread and total counts, and the pair of
 * counts for a single node. Show builds the rows from a fixed folder table, SetCounts updates one
 * of them in place, and data reads them back, finding the caption by the row's status. Counts pass
 * through one clamp before they are stored or returned, so a negative counter appears as 0.
 */
#include "app/models/FolderViewModel.h"

#include <iterator>

#include "app/AppTexts.h"
#include "app/models/FolderKinds.h"
#include "platform/StringTable.h"

using filtering::TFolderCounts;

namespace app::models {

namespace {
struct TFolder {
    int caption;  // its text's number
    int status;
};
// In the view's order.
constexpr TFolder kFolders[] = {{sFolderInbox, 0}, {sFolderKilledMails, 2}, {sFolderDeletedMails, 1}};

// A count as shown: never below zero, whatever a stale counter in a file
// made of it.
int32_t Shown(int32_t count) { return count < 0 ? 0 : count; }
}  // namespace

// Counts are filled in only when both sets are given; otherwise they stay unset and their cells
// are blank instead of 0.
void TFolderViewModel::Show(const std::optional<TFolderCounts>& total, const std::optional<TFolderCounts>& unread) {
    // Rows out and in, not a reset: the view keeps its column widths.
    Clear();
    // Qt takes the last row inclusively, so three folders are announced as rows 0 to 2. The rows
    // may change only between the begin and end calls, or attached views lose track of them.
    beginInsertRows({}, 0, static_cast<int>(std::size(kFolders)) - 1);
    for (const TFolder& folder : kFolders) {
        TRow& row = rows_.emplace_back();
        row.Status = folder.status;
        const auto status = static_cast<size_t>(folder.status);
        if (total && unread) {
            row.Total = Shown((*total)[status]);
            row.Unread = Shown((*unread)[status]);
        }
    }
    endInsertRows();
}

void TFolderViewModel::Clear() {
    // Without this return an empty model would announce the removal of rows 0 to -1, which is not
    // a valid range for Qt.
    if (rows_.empty()) return;
    beginRemoveRows({}, 0, static_cast<int>(rows_.size()) - 1);
    rows_.clear();
    endRemoveRows();
}

void TFolderViewModel::SetCounts(int status, int32_t total, int32_t unread) {
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (rows_[i].Status != status) continue;
        rows_[i].Total = Shown(total);
        rows_[i].Unread = Shown(unread);
        // Only columns 1 and 2 hold counts, so the caption in column 0 is not reported as changed.
        emit dataChanged(index(static_cast<int>(i), 1), index(static_cast<int>(i), 2));
    }
}

int TFolderViewModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells in a table have no children; only the invalid root index
    // has rows.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int TFolderViewModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 3; }

QVariant TFolderViewModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size())) return {};
    const TRow& row = rows_[static_cast<size_t>(index.row())];
    const int column = index.column();
    if (role == Qt::DisplayRole) {
        if (column == 0) {
            for (const TFolder& folder : kFolders)
                if (folder.status == row.Status) return platform::LoadQStr(folder.caption);
            return {};
        }
        // Column 1 is unread and column 2 total, the same order as the captions in headerData; the
        // two must be changed together.
        const std::optional<int32_t>& count = column == 1 ? row.Unread : row.Total;
        return count ? QString::number(*count) : QString();
    }
    if (role == Qt::UserRole && column == 0) return row.Status;
    if (role == Qt::TextAlignmentRole && column > 0)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

QVariant TFolderViewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section > 2) return {};
    if (role == Qt::DisplayRole) {
        static const int captions[] = {sFolderColumn, sUnreadColumn, sTotalColumn};
        return platform::LoadQStr(captions[section]);
    }
    if (role == Qt::TextAlignmentRole && section > 0)
        return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
    return {};
}

Qt::ItemFlags TFolderViewModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

// Views are answered first because their counts come from the caller and need no stored counters,
// so null pointers do not matter to them. Of the remaining kinds, -1 reads index 0, the inbox, and
// 0 to 2 read their own index; 255 fails the range test and gives {0, 0}.
std::pair<int32_t, int32_t> ShownCounts(int kind, const filtering::TFolderCounts* total,
                                        const filtering::TFolderCounts* unread, int32_t viewTotal, int32_t viewUnread) {
    if (folders::IsView(kind)) return {Shown(viewTotal), Shown(viewUnread)};
    if (!total || !unread || kind < folders::fkAccount || kind > folders::fkKilled) return {0, 0};
    const size_t status = kind == folders::fkAccount ? 0 : static_cast<size_t>(kind);
    return {Shown((*total)[status]), Shown((*unread)[status])};
}

}  // namespace app::models
