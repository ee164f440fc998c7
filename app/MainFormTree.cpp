// The account tree and the folder view.
#include "app/MainForm.h"

#include <QStandardItemModel>
#include <QTreeView>

#include "records/AccountsFile.h"

void TfrmMain::BuildNodeTexts(TAccountsFile&) {}
void TfrmMain::ShowSelectedNode(TAccountsFile&) {}
void TfrmMain::ShowSelectedNodeWithFile() {}
void TfrmMain::ClearAccountTree() {}

namespace {
// Pre-order walk of the tree's nodes, as the tree's flat index counts them.
void CollectNodes(QStandardItemModel* model, const QModelIndex& parent, std::vector<QModelIndex>& nodes) {
    for (int row = 0; row < model->rowCount(parent); ++row) {
        QModelIndex index = model->index(row, 0, parent);
        nodes.push_back(index);
        CollectNodes(model, index, nodes);
    }
}
}  // namespace

void TfrmMain::SelectNodeByIndex(int index) {
    std::vector<QModelIndex> nodes;
    CollectNodes(AccountTreeModel, {}, nodes);
    if (index < 0 || index >= static_cast<int>(nodes.size())) index = 1;
    if (index >= static_cast<int>(nodes.size())) return;
    tvwAccountView->setCurrentIndex(nodes[index]);
}

int TfrmMain::SelectedNodeIndex() const {
    std::vector<QModelIndex> nodes;
    CollectNodes(AccountTreeModel, {}, nodes);
    const QModelIndex current = tvwAccountView->currentIndex();
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i] == current) return static_cast<int>(i);
    return -1;
}

QStandardItem* TfrmMain::NodeAtIndex(int index) const {
    if (index < 0) return nullptr;
    std::vector<QModelIndex> nodes;
    CollectNodes(AccountTreeModel, {}, nodes);
    if (index >= static_cast<int>(nodes.size())) return nullptr;
    return AccountTreeModel->itemFromIndex(nodes[index]);
}

int TfrmMain::FindAccountNodeIndex(int32_t id) const {
    // Every account owns twelve consecutive nodes; All Accounts the first.
    for (int row = 1; row < AccountTreeModel->rowCount(); ++row)
        if (AccountTreeModel->item(row)->data(rlNodeAccountId).toInt() == id) return 12 * row;
    return -1;
}

int32_t TfrmMain::GetSelectedAccountId() const {
    const QModelIndex current = tvwAccountView->currentIndex();
    return current.isValid() ? current.data(rlNodeAccountId).toInt() : -1;
}

int TfrmMain::GetSelectedFolderKind() const {
    const QModelIndex current = tvwAccountView->currentIndex();
    return current.isValid() ? current.data(rlNodeFolderKind).toInt() : 255;
}

void TfrmMain::RefreshAccountNodes(const std::vector<int32_t>& ids) {
    auto refresh = [this](int32_t id, QStandardItem* node) {
        auto found = AccountInfos.find(id);
        if (!node || found == AccountInfos.end()) return;
        const TAccountInfo& info = *found->second;
        auto caption = [&](QStandardItem* item, int32_t unread) {
            QString text = item->data(rlNodeCaption).toString();
            if (unread > 0) text += QString("(%1)").arg(unread);
            item->setText(text);
        };
        caption(node, info.UnreadCount[0]);
        // Inbox, Killed mails and Deleted mails: statuses 0, 2 and 1.
        const std::pair<int, int> folders[] = {{0, 0}, {1, 2}, {2, 1}};
        for (const auto& [child, status] : folders)
            if (QStandardItem* folder = node->child(child)) caption(folder, info.UnreadCount[status]);
    };
    refresh(-1, AccountTreeModel->item(0));
    for (int32_t id : ids)
        if (id != -1) refresh(id, NodeAtIndex(FindAccountNodeIndex(id)));
    tvwAccountView->viewport()->update();
}
