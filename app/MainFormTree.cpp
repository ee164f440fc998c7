// The account tree and the folder view.
#include "app/MainForm.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include "app/AppTexts.h"
#include "app/Desktop.h"
#include "app/MessageViewModel.h"
#include "checking/CheckAccounts.h"
#include "platform/Format.h"
#include "platform/QtText.h"
#include "records/AccountsFile.h"
#include "records/Settings.h"

using app::models::TAccountTreeModel;
namespace folders = app::models::folders;

using records::TAccountsFile;
using records::TSettings;

using namespace folders;

namespace app {

void TfrmMain::SelectNodeByIndex(int index) {
    const int count = AccountTreeModel->NodeCount();
    if (index < 0 || index >= count) index = 1;
    if (index >= count) return;
    tvwAccountView->setCurrentIndex(AccountTreeModel->NodeAt(index));
}

int TfrmMain::SelectedNodeIndex() const { return AccountTreeModel->FlatIndexOf(tvwAccountView->currentIndex()); }

void TfrmMain::ClearAccountTree(bool keepNodes) {
    // The nodes keep their data in the model; nothing else to free.
    if (!keepNodes) AccountTreeModel->Clear();
}

TAccountInfo* TfrmMain::AccountInfoOf(int32_t id) const {
    auto it = AccountInfos.find(id);
    return it == AccountInfos.end() ? nullptr : it->second.get();
}

int TfrmMain::FindAccountNodeIndex(int32_t id) const {
    // Every account owns 12 consecutive nodes, so its node is the n-th top-level one.
    const int row = id == -1 ? -1 : AccountTreeModel->AccountRow(id);
    return row < 1 ? -1 : TAccountTreeModel::NodesPerAccount * row;
}

int32_t TfrmMain::GetSelectedAccountId() const {
    const QModelIndex current = tvwAccountView->currentIndex();
    return current.isValid() ? current.data(rlNodeAccountId).toInt() : -1;
}

int TfrmMain::GetSelectedFolderKind() const {
    const QModelIndex current = tvwAccountView->currentIndex();
    return current.isValid() ? current.data(rlNodeFolderKind).toInt() : 255;
}

void TfrmMain::RefreshAllAccountsNode() {
    if (TAccountInfo* all = AccountInfoOf(-1)) AccountTreeModel->SetCounts(-1, all->TotalCount, all->UnreadCount);
}

void TfrmMain::RefreshAccountNodes(const std::vector<int32_t>& ids) {
    RefreshAllAccountsNode();
    for (int32_t id : ids) {
        if (id == -1) continue;
        if (TAccountInfo* info = AccountInfoOf(id); info && FindAccountNodeIndex(id) > 0)
            AccountTreeModel->SetCounts(id, info->TotalCount, info->UnreadCount);
    }
}

void TfrmMain::RefreshAccountNode(int32_t id) { RefreshAccountNodes({id}); }

void TfrmMain::BuildNodeTexts(TAccountsFile&) {
    // The accounts in the window are the active ones of the file.
    std::vector<int32_t> ids;
    for (const auto& [id, info] : AccountInfos)
        if (id != -1) ids.push_back(id);
    RefreshAccountNodes(ids);
}

void TfrmMain::RefreshTreeTexts() {
    TAccountsFile accounts;
    BuildNodeTexts(accounts);
}

// ---------------------------------------------------------------------------
// Showing the selected node

void TfrmMain::ShowSelectedNodeWithFile() {
    TAccountsFile accounts;
    ShowSelectedNode(accounts);
}

void TfrmMain::ShowSelectedNode(TAccountsFile& accounts) {
    tmrReaded->stop();
    const int kind = GetSelectedFolderKind();
    const int32_t id = GetSelectedAccountId();
    if (kind == fkAccount) {
        lvwMessageView->hide();
        pnlMessagePreview->hide();
        lvwAccountFolderView->show();
        FillFolderView(id);
        if (FolderViewModel->rowCount() > 0) lvwAccountFolderView->setCurrentIndex(FolderViewModel->index(0, 0));
        ShowMessageCounts();
    } else {
        TSettings settings;
        lvwMessageView->show();
        lvwAccountFolderView->hide();
        pnlMessagePreview->setVisible(settings.GetShowPreview());
        const TFolderSelection selection = SelectionOfKind(kind);
        if (id == -1)
            FillMessageListAll(accounts, selection);
        else
            FillMessageList(id, selection, true);
        if (MessageListModel->rowCount() == 0) {
            preview_->Update();
        } else {
            const QModelIndex first = MessageListModel->index(0, 0);
            lvwMessageView->selectionModel()->setCurrentIndex(
                first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        ShowMessageCounts();
    }
    // The log tab of the node's account to the front.
    for (int page = 0; page < pgctrCheckStatus->count(); ++page) {
        const QVariant tag = pgctrCheckStatus->widget(page)->property("Tag");
        if (tag.isValid() && tag.toInt() == id) {
            pgctrCheckStatus->setCurrentIndex(page);
            break;
        }
    }
    UpdateToolbar();
}

void TfrmMain::tvwAccountViewChange() {
    if (Initializing || ShutdownRunning()) return;
    ShowSelectedNodeWithFile();
}

void TfrmMain::tvwAccountViewContextPopup(const QPoint& point) {
    // The node under the mouse is selected (and shown) before the menu opens.
    const QModelIndex node = tvwAccountView->indexAt(point);
    if (node.isValid()) {
        tvwAccountView->setCurrentIndex(node);
        tvwAccountView->setFocus();
    }
    pmnuAccountView->popup(tvwAccountView->viewport()->mapToGlobal(point));
}

// ---------------------------------------------------------------------------
// Folder view and counts

void TfrmMain::ClearFolderView() { FolderViewModel->Clear(); }

void TfrmMain::FillFolderView(int32_t id) {
    if (const TAccountInfo* info = AccountInfoOf(id))
        FolderViewModel->Show(info->TotalCount, info->UnreadCount);
    else
        FolderViewModel->Show(std::nullopt, std::nullopt);
}

void TfrmMain::RefreshFolderView(int status) {
    const TAccountInfo* info = AccountInfoOf(GetSelectedAccountId());
    if (!info || status < 0 || status > 2) return;
    FolderViewModel->SetCounts(status, info->TotalCount[static_cast<size_t>(status)],
                               info->UnreadCount[static_cast<size_t>(status)]);
}

void TfrmMain::ShowMessageCounts() {
    const int kind = GetSelectedFolderKind();
    const TAccountInfo* info = AccountInfoOf(GetSelectedAccountId());
    int32_t total = 0, unread = 0;
    if (IsView(kind)) {
        total = ViewTotal;
        unread = ViewUnread;
    } else if (info && kind >= fkAccount && kind <= fkKilled) {
        const size_t status = kind == fkAccount ? 0 : static_cast<size_t>(kind);
        total = info->TotalCount[status];
        unread = info->UnreadCount[status];
    }
    StatusPanels[0]->setText(
        platform::StoredTextToQString(platform::FmtLoadCountStr(total, sMessageCountsOne, sMessageCounts, {total, unread})));
}

QModelIndex TfrmMain::NodeAtIndex(int index) const { return AccountTreeModel->NodeAt(index); }

int TfrmMain::DefaultAccountViewWidth() const {
    // Every node at its depth, bold as an unread node is, with room for an
    // unread count of four digits; at least the designed 153 pixels, at most
    // a third of the work area (an account's name may be long).
    QFont bold = tvwAccountView->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int icon = tvwAccountView->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tvwAccountView);
    const int padding = 4 * (tvwAccountView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tvwAccountView) + 1);
    int widest = 0;
    std::function<void(const QModelIndex&, int)> measure = [&](const QModelIndex& node, int depth) {
        const QString caption = node.data(rlNodeCaption).toString() + QStringLiteral("(0000)");
        widest = std::max(widest, (depth + 1) * tvwAccountView->indentation() + icon + padding +
                                      metrics.horizontalAdvance(caption));
        for (int row = 0; row < AccountTreeModel->rowCount(node); ++row)
            measure(AccountTreeModel->index(row, 0, node), depth + 1);
    };
    for (int row = 0; row < AccountTreeModel->rowCount(); ++row) measure(AccountTreeModel->index(row, 0), 0);
    const int frame = 2 * tvwAccountView->frameWidth() +
                      tvwAccountView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tvwAccountView);
    return std::clamp(widest + frame, 153, std::max(153, Desktop().WorkArea().width() / 3));
}

}  // namespace app
