#pragma once
// The folder view an account node shows in place of the message list: one
// row per folder (Inbox, Killed mails, Deleted mails), each with the folder's
// unread and total counts. Column 0 holds the folder's status (0 inbox,
// 1 deleted, 2 killed) under Qt::UserRole.
#include <optional>
#include <utility>

#include <QAbstractTableModel>

#include "filtering/InboxFile.h"

namespace app::models {

// The message and unread counts the status bar shows for a node of the
// kind: a view's are its rows' (viewTotal, viewUnread), an account node's
// its Inbox's, a folder's its own; 0 for the rest and for a node whose
// account has no counters (total and unread nullptr); never below 0.
std::pair<int32_t, int32_t> ShownCounts(int kind, const filtering::TFolderCounts* total,
                                        const filtering::TFolderCounts* unread, int32_t viewTotal, int32_t viewUnread);

class TFolderViewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The three folders' rows; their counts shown when given.
    void Show(const std::optional<filtering::TFolderCounts>& total, const std::optional<filtering::TFolderCounts>& unread);
    // No rows.
    void Clear();
    // One folder's counts changed; nothing when no rows are shown.
    void SetCounts(int status, int32_t total, int32_t unread);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct TRow {
        int Status = 0;
        std::optional<int32_t> Unread, Total;
    };
    std::vector<TRow> rows_;
};

}  // namespace app::models
