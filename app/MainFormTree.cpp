// The account tree and the folder view.
#include "app/MainForm.h"

#include <algorithm>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QStandardItemModel>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include "app/Desktop.h"
#include "app/MessageViewModel.h"
#include "checking/CheckAccounts.h"
#include "platform/Format.h"
#include "platform/QtText.h"
#include "records/AccountsFile.h"
#include "records/Settings.h"

using namespace folders;

namespace {
// Pre-order walk of the tree's nodes, as the tree's flat index counts them.
void CollectNodes(QStandardItemModel* model, const QModelIndex& parent, std::vector<QModelIndex>& nodes) {
    for (int row = 0; row < model->rowCount(parent); ++row) {
        QModelIndex index = model->index(row, 0, parent);
        nodes.push_back(index);
        CollectNodes(model, index, nodes);
    }
}

// The tree's pictures: 0 account, 1 account with unread inbox messages,
// 2 Inbox, 3 Inbox with unread messages, 4 Deleted or Killed folder empty,
// 5 with messages, 6 a view.
QIcon TreePicture(int index) {
    struct Source {
        const char* theme;
        QStyle::StandardPixmap fallback;
    };
    static const Source sources[] = {
        {"folder", QStyle::SP_DirIcon},
        {"folder-open", QStyle::SP_DirOpenIcon},
        {"mail-folder-inbox", QStyle::SP_FileDialogListView},
        {"mail-unread", QStyle::SP_FileDialogInfoView},
        {"user-trash", QStyle::SP_TrashIcon},
        {"user-trash-full", QStyle::SP_DialogDiscardButton},
        {"folder-saved-search", QStyle::SP_FileDialogContentsView},
    };
    static std::array<QIcon, 7> icons;
    if (index < 0 || index > 6) return {};
    if (icons[index].isNull())
        icons[index] = QIcon::fromTheme(sources[index].theme, QApplication::style()->standardIcon(sources[index].fallback));
    return icons[index];
}

// The caption with the count directly behind it when the count is above 0: Inbox(5).
QString CaptionWithCount(const QStandardItem* item, int32_t count) {
    const QString caption = item->data(TfrmMain::rlNodeCaption).toString();
    return count > 0 ? caption + "(" + QString::number(count) + ")" : caption;
}

void SetNodeLook(QStandardItem* item, const QString& text, bool bold, int picture) {
    if (item->text() != text) item->setText(text);
    QFont font = item->font();
    if (font.bold() != bold) {
        font.setBold(bold);
        item->setFont(font);
    }
    if (item->data(TfrmMain::rlNodePicture).toInt() != picture || item->icon().isNull()) {
        item->setData(picture, TfrmMain::rlNodePicture);
        item->setIcon(TreePicture(picture));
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

void TfrmMain::ClearAccountTree(bool keepNodes) {
    // The nodes keep their data in item roles; nothing else to free.
    if (!keepNodes) AccountTreeModel->clear();
}

TAccountInfo* TfrmMain::AccountInfoOf(int32_t id) const {
    auto it = AccountInfos.find(id);
    return it == AccountInfos.end() ? nullptr : it->second.get();
}

int TfrmMain::FindAccountNodeIndex(int32_t id) const {
    // Every account owns 12 consecutive nodes, so its node is the n-th top-level one.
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

namespace {
// Captions, bold and pictures of one account's nodes from its counters.
void RefreshNodesOf(QStandardItem* account, const TAccountInfo& info) {
    SetNodeLook(account, CaptionWithCount(account, info.UnreadCount[0]), info.UnreadCount[0] > 0,
                info.UnreadCount[0] > 0 ? 1 : 0);
    for (int row = 0; row < account->rowCount(); ++row) {
        QStandardItem* folder = account->child(row);
        const int kind = folder->data(TfrmMain::rlNodeFolderKind).toInt();
        if (kind >= fkInbox && kind <= fkKilled) {
            const int32_t unread = info.UnreadCount[static_cast<size_t>(kind)];
            const int picture = kind == fkInbox ? (unread > 0 ? 3 : 2) : (info.TotalCount[static_cast<size_t>(kind)] > 0 ? 5 : 4);
            SetNodeLook(folder, CaptionWithCount(folder, unread), unread > 0, picture);
        }
        for (int view = 0; view < folder->rowCount(); ++view) {
            QStandardItem* item = folder->child(view);
            SetNodeLook(item, item->data(TfrmMain::rlNodeCaption).toString(), false, 6);
        }
    }
}
}  // namespace

void TfrmMain::RefreshAllAccountsNode() {
    TAccountInfo* all = AccountInfoOf(-1);
    if (all && AccountTreeModel->rowCount() > 0) RefreshNodesOf(AccountTreeModel->item(0), *all);
}

void TfrmMain::RefreshAccountNodes(const std::vector<int32_t>& ids) {
    RefreshAllAccountsNode();
    for (int32_t id : ids) {
        if (id == -1) continue;
        const int index = FindAccountNodeIndex(id);
        TAccountInfo* info = AccountInfoOf(id);
        if (index > 0 && info) RefreshNodesOf(AccountTreeModel->item(index / 12), *info);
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
            UpdatePreview();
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
        platform::StoredTextToQString(platform::Format("%0:d Messages, %1:d Unread", {total, unread})));
}

QStandardItem* TfrmMain::NodeAtIndex(int index) const {
    if (index < 0) return nullptr;
    std::vector<QModelIndex> nodes;
    CollectNodes(AccountTreeModel, {}, nodes);
    if (index >= static_cast<int>(nodes.size())) return nullptr;
    return AccountTreeModel->itemFromIndex(nodes[index]);
}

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
    std::function<void(const QStandardItem*, int)> measure = [&](const QStandardItem* item, int depth) {
        const QString caption = item->data(rlNodeCaption).toString() + QStringLiteral("(0000)");
        widest = std::max(widest, (depth + 1) * tvwAccountView->indentation() + icon + padding +
                                      metrics.horizontalAdvance(caption));
        for (int row = 0; row < item->rowCount(); ++row) measure(item->child(row), depth + 1);
    };
    for (int row = 0; row < AccountTreeModel->rowCount(); ++row) measure(AccountTreeModel->item(row), 0);
    const int frame = 2 * tvwAccountView->frameWidth() +
                      tvwAccountView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tvwAccountView);
    return std::clamp(widest + frame, 153, std::max(153, Desktop().WorkArea().width() / 3));
}
