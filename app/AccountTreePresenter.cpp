/*
 * Builds the account tree from the accounts file and fills the folder view or the message list for
 * the node that is current. The tree and the window's account entries are built together; later
 * refreshes only copy counters from those entries into the models, so the counters must be up to
 * date before a refresh is asked for. The current node's account id and folder kind decide what is
 * shown, and the counts panel, log tab and toolbar follow the same node.
 */
#include "app/AccountTreePresenter.h"

#include <QItemSelectionModel>
#include <QLabel>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>

#include "app/AppTexts.h"
#include "app/MessageListPresenter.h"
#include "app/models/AccountTreeModel.h"
#include "app/models/FolderKinds.h"
#include "app/models/FolderViewModel.h"
#include "app/models/MailState.h"
#include "platform/Format.h"
#include "platform/QtText.h"
#include "platform/StringTable.h"
#include "records/AccountsFile.h"
#include "records/CommonProcs.h"
#include "records/Settings.h"

using app::models::TAccountInfo;
using app::models::TAccountTreeModel;
using namespace app::models::folders;

using records::TAccountsFile;

namespace app {

// The hooks are called without a test for an empty function, so the window has to set each of
// them. The list presenter is kept by reference and must outlive this object.
TAccountTreePresenter::TAccountTreePresenter(TControls controls, TMessageListPresenter& list, THooks hooks)
    : c_(controls), list_(list), hooks_(std::move(hooks)) {}

// ---------------------------------------------------------------------------
// Building

void TAccountTreePresenter::BuildAccountTree(TAccountsFile& accounts) {
    records::TBusyCursorScope busy;
    // Painting is held off until the new nodes are in and expanded, so the half-built tree is not
    // drawn.
    c_.tree->setUpdatesEnabled(false);
    ClearAccountTree();
    hooks_.resetAccounts();
    const QModelIndex all = AddAllAccountsNode();
    records::TAccountRecord record;
    accounts.First();
    while (!accounts.Eof()) {
        accounts.Read(record);
        // Inactive accounts get neither an entry nor nodes. The two are added side by side, which
        // lets BuildNodeTexts go by the window's ids instead of scanning the file.
        if (record.Active) {
            hooks_.addAccount(record);
            AddAccountNodes(record.Id, record.AccountName);
        }
        accounts.Next();
    }
    accounts.EndScan();
    c_.tree->expandRecursively(all);
    c_.tree->setUpdatesEnabled(true);
}

QModelIndex TAccountTreePresenter::AddAllAccountsNode() { return AddAccountNodes(-1, platform::LoadStr(sAllAccounts)); }

QModelIndex TAccountTreePresenter::AddAccountNodes(int32_t id, const std::string& caption) {
    return c_.model->AddAccount(id, platform::StoredTextToQString(caption));
}

void TAccountTreePresenter::ClearAccountTree(bool keepNodes) {
    // The nodes keep their data in the model; nothing else to free.
    if (!keepNodes) c_.model->Clear();
}

// ---------------------------------------------------------------------------
// Texts from the counters

void TAccountTreePresenter::BuildNodeTexts(TAccountsFile&) {
    // The accounts in the window are the active ones of the file.
    RefreshAccountNodes(hooks_.accountIds());
}

void TAccountTreePresenter::RefreshTreeTexts() {
    TAccountsFile accounts;
    BuildNodeTexts(accounts);
}

// Shows the sums as the entry with id -1 holds them. Nothing is added up here, so a change to one
// account must be in the sums before this runs.
void TAccountTreePresenter::RefreshAllAccountsNode() {
    if (TAccountInfo* all = hooks_.accountInfo(-1)) c_.model->SetCounts(-1, all->TotalCount, all->UnreadCount);
}

// All Accounts is refreshed whatever ids are given, since a change in one account also changes the
// sums. An id of -1 in the list is then already done.
void TAccountTreePresenter::RefreshAccountNodes(const std::vector<int32_t>& ids) {
    RefreshAllAccountsNode();
    for (int32_t id : ids) {
        if (id == -1) continue;
        // Both an entry and nodes are needed. The search for an account starts at flat index 12,
        // so a found one is above 0, while -1 means it has no nodes.
        if (TAccountInfo* info = hooks_.accountInfo(id); info && FindAccountNodeIndex(id) > 0)
            c_.model->SetCounts(id, info->TotalCount, info->UnreadCount);
    }
}

void TAccountTreePresenter::RefreshAccountNode(int32_t id) { RefreshAccountNodes({id}); }

// ---------------------------------------------------------------------------
// Nodes and the selection

int TAccountTreePresenter::FindAccountNodeIndex(int32_t id) const { return c_.model->AccountNodeIndex(id); }

QModelIndex TAccountTreePresenter::NodeAtIndex(int index) const { return c_.model->NodeAt(index); }

void TAccountTreePresenter::SelectNodeByIndex(int index) {
    // When the model offers no valid node, the current one stays.
    if (const QModelIndex node = c_.model->NodeToSelect(index); node.isValid()) c_.tree->setCurrentIndex(node);
}

int TAccountTreePresenter::SelectedNodeIndex() const { return c_.model->FlatIndexOf(c_.tree->currentIndex()); }

// The result -1 means either All Accounts or no current node. GetSelectedFolderKind tells them
// apart, as it gives 255 only in the second case.
int32_t TAccountTreePresenter::GetSelectedAccountId() const {
    const QModelIndex current = c_.tree->currentIndex();
    return current.isValid() ? current.data(TAccountTreeModel::rlNodeAccountId).toInt() : -1;
}

int TAccountTreePresenter::GetSelectedFolderKind() const {
    const QModelIndex current = c_.tree->currentIndex();
    return current.isValid() ? current.data(TAccountTreeModel::rlNodeFolderKind).toInt() : 255;
}

// ---------------------------------------------------------------------------
// What the selected node shows

void TAccountTreePresenter::ShowSelectedNodeWithFile() {
    TAccountsFile accounts;
    ShowSelectedNode(accounts);
}

void TAccountTreePresenter::ShowSelectedNode(TAccountsFile& accounts) {
    // Stopped before anything changes, so that a timeout left over from the previous node cannot
    // mark a message read under the new one.
    c_.readTimer->stop();
    const int kind = GetSelectedFolderKind();
    const int32_t id = GetSelectedAccountId();
    // An account node lists its folders, and any other kind lists messages. With no current node
    // the kind is 255 and the id -1, which takes the message branch for all accounts.
    if (kind == fkAccount) {
        c_.messageView->hide();
        c_.preview->hide();
        c_.folderView->show();
        FillFolderView(id);
        if (c_.folderModel->rowCount() > 0) c_.folderView->setCurrentIndex(c_.folderModel->index(0, 0));
        ShowMessageCounts();
    } else {
        records::TSettings settings;
        c_.messageView->show();
        c_.folderView->hide();
        c_.preview->setVisible(settings.GetShowPreview());
        const TFolderSelection selection = SelectionOfKind(kind);
        if (id == -1)
            list_.FillMessageListAll(accounts, selection);
        else
            list_.FillMessageList(id, selection, true);
        QAbstractItemModel& rows = *c_.messageView->model();
        // An empty list has no row to make current, so the preview is updated directly.
        if (rows.rowCount() == 0) {
            hooks_.updatePreview();
        } else {
            c_.messageView->selectionModel()->setCurrentIndex(
                rows.index(0, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        }
        // Comes after the fill, because the counts hook reports on the view that is shown.
        ShowMessageCounts();
    }
    // The log tab of the node's account to the front.
    for (int page = 0; page < c_.logPages->count(); ++page) {
        // Log pages carry their account id in the Tag property. A page without one must be
        // skipped, as an invalid variant converts to 0 and would match an account with id 0.
        const QVariant tag = c_.logPages->widget(page)->property("Tag");
        if (tag.isValid() && tag.toInt() == id) {
            c_.logPages->setCurrentIndex(page);
            break;
        }
    }
    hooks_.updateToolbar();
}

void TAccountTreePresenter::ClearFolderView() { c_.folderModel->Clear(); }

// An account without an entry passes no counts at all, which the model can tell from counts of
// zero.
void TAccountTreePresenter::FillFolderView(int32_t id) {
    if (const TAccountInfo* info = hooks_.accountInfo(id))
        c_.folderModel->Show(info->TotalCount, info->UnreadCount);
    else
        c_.folderModel->Show(std::nullopt, std::nullopt);
}

void TAccountTreePresenter::RefreshFolderView(int status) {
    const TAccountInfo* info = hooks_.accountInfo(GetSelectedAccountId());
    // The status indexes the counter arrays, so only 0 to 2 may pass. With status 1, for example,
    // the Deleted row gets TotalCount[1] and UnreadCount[1].
    if (!info || status < 0 || status > 2) return;
    c_.folderModel->SetCounts(status, info->TotalCount[static_cast<size_t>(status)],
                              info->UnreadCount[static_cast<size_t>(status)]);
}

void TAccountTreePresenter::ShowMessageCounts() {
    const TAccountInfo* info = hooks_.accountInfo(GetSelectedAccountId());
    const auto [viewTotal, viewUnread] = hooks_.viewCounts();
    // The kind decides between the account's counters and the view's. Without an entry the counter
    // pointers are null.
    const auto [total, unread] = models::ShownCounts(GetSelectedFolderKind(), info ? &info->TotalCount : nullptr,
                                                     info ? &info->UnreadCount : nullptr, viewTotal, viewUnread);
    // The total alone picks between the two texts; the unread count is only filled in.
    c_.countsPanel->setText(platform::StoredTextToQString(
        platform::FmtLoadCountStr(total, sMessageCountsOne, sMessageCounts, {total, unread})));
}

}  // namespace app
