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
