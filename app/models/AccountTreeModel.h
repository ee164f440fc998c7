#pragma once
// The account tree: All Accounts first, then one branch per account in the
// window, each of twelve nodes in tree order - the account, its Inbox with
// the views Recent, Unread, Friends, Spams, Possible spams and
// Spams&Possible spams, Killed mails with Recent and Unread, and Deleted
// mails. Every node carries its account, folder kind and plain caption in
// roles; the shown text adds the unread count ("Inbox(5)"), and the bold
// flag and picture number come from the counters. The view draws the
// pictures and the bold face.
#include <cstdint>
#include <memory>
#include <vector>

#include <QAbstractItemModel>

#include "filtering/InboxFile.h"

namespace app::models {

class TAccountTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    enum TNodeRole {
        rlNodeCaption = Qt::UserRole + 1,
        rlNodeAccountId,
        rlNodeFolderKind,
        // 0 account, 1 account with unread inbox messages, 2 Inbox, 3 Inbox
        // with unread messages, 4 Deleted or Killed folder empty, 5 with
        // messages, 6 a view; none before the first counts.
        rlNodePicture = Qt::UserRole + 20,
        rlNodeBold,
    };
    static constexpr int NodesPerAccount = 12;

    explicit TAccountTreeModel(QObject* parent = nullptr);
    ~TAccountTreeModel() override;

    // Appends an account's twelve nodes (id -1: All Accounts); the index of
    // its account node.
    QModelIndex AddAccount(int32_t id, const QString& caption);
    void RemoveAccount(int32_t id);
    // No nodes (a model reset).
    void Clear();
    // A new name for the account node; its text follows at the next counts.
    void SetAccountCaption(int32_t id, const QString& caption);
    // Texts, bold and pictures of an account's nodes from its counters
    // (per status: 0 inbox, 1 deleted, 2 killed).
    void SetCounts(int32_t id, const filtering::TFolderCounts& total, const filtering::TFolderCounts& unread);

    // The account node's top-level row; -1 when the account has none.
    int AccountRow(int32_t id) const;
    // Nodes by their flat index, the pre-order position (All Accounts 0,
    // the n-th account's node 12 n); invalid / -1 when there is none.
    QModelIndex NodeAt(int flat) const;
    int FlatIndexOf(const QModelIndex& index) const;
    int NodeCount() const;
    // The flat index of the account's node: every account owns 12
    // consecutive nodes, so its node is the n-th top-level one; -1 for All
    // Accounts and for an account without nodes.
    int AccountNodeIndex(int32_t id) const;
    // The node a selection by flat index takes: an index that names no node
    // takes node 1 (All Accounts' Inbox); invalid when there is none.
    QModelIndex NodeToSelect(int flat) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    struct TNode;
    const std::vector<std::unique_ptr<TNode>>& Siblings(const TNode* node) const;
    int RowOf(const TNode* node) const;
    QModelIndex IndexOf(const TNode* node) const;
    void SetLook(TNode& node, const QString& text, bool bold, int picture);

    std::vector<std::unique_ptr<TNode>> accounts_;
};

}  // namespace app::models
