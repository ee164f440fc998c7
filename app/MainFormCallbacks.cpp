// What the check workers report: the four inbox callbacks. The file changes
// are the shared ones of TInboxUpdates (a position with no live record raises
// before anything changes); the window then moves its counters and shows the
// change in the captions, the folder view, the list and the status bar.
#include "app/MainForm.h"

#include <QTreeView>

#include "app/MessageViewModel.h"
#include "checking/InboxUpdates.h"

using namespace folders;

void TfrmMain::CountMessages(int32_t id, int status, int32_t total, int32_t unread) {
    for (int32_t owner : {id, int32_t{-1}}) {
        TAccountInfo* info = AccountInfoOf(owner);
        if (!info || status < 0 || status > 2) continue;
        info->TotalCount[static_cast<size_t>(status)] += total;
        info->UnreadCount[static_cast<size_t>(status)] += unread;
    }
}

bool TfrmMain::ShownViewConcerns(int32_t accountId) const {
    const int32_t shown = GetSelectedAccountId();
    return shown == -1 || shown == accountId;
}

void TfrmMain::AddNewMessage(int32_t accountId, TInboxFile& inbox, TMessageRecord& record) {
    checking::TInboxUpdates::AddNewMessage(inbox, record);
    const int s = MessageStatusToFolder(record.GetStatus());
    CountMessages(accountId, s, 1, 1);
    RefreshAccountNode(accountId);
    if (!ShownViewConcerns(accountId)) return;
    const int k = GetSelectedFolderKind();
    if (k == fkAccount) {
        RefreshFolderView(s);
        ShowMessageCounts();
        return;
    }
    if (!KindTakesNewRecord(k, static_cast<uint8_t>(s), record.kind)) return;
    AddMessageItem(accountId, record);
    if (IsView(k)) {
        ++ViewTotal;
        ++ViewUnread;
    }
    ShowMessageCounts();
}

void TfrmMain::RemoveMessageRow(int32_t accountId, int32_t position, bool unread) {
    const int row = MessageListModel->FindRow(accountId, position);
    if (row < 0) return;
    MessageListModel->RemoveRows({row});
    if (FirstSelectedRow() < 0) UpdatePreview();
    const int k = GetSelectedFolderKind();
    if (k >= fkInboxRecent && k <= fkInboxUnread) {
        --ViewTotal;
        if (unread) --ViewUnread;
    }
    ShowMessageCounts();
}

void TfrmMain::MessageKilledOnServer(int32_t accountId, TInboxFile& inbox, int32_t position) {
    const checking::TInboxRecordState old = checking::TInboxUpdates::MessageKilledOnServer(inbox, position);
    const int s = MessageStatusToFolder(old.status);
    const int32_t unread = old.read ? 0 : 1;
    CountMessages(accountId, s, -1, -unread);
    CountMessages(accountId, MessageStatusKilled, 1, unread);
    RefreshAccountNode(accountId);
    if (!ShownViewConcerns(accountId)) return;
    const int k = GetSelectedFolderKind();
    if (k == fkAccount) {
        if (s == MessageStatusInbox) ShowMessageCounts();
        RefreshFolderView(s);
        RefreshFolderView(MessageStatusKilled);
        return;
    }
    if (KindLosesRecord(k, static_cast<uint8_t>(s))) RemoveMessageRow(accountId, position, unread != 0);
}

void TfrmMain::RemoveInboxMessage(int32_t accountId, TInboxFile& inbox, int32_t position) {
    const checking::TInboxRecordState old = checking::TInboxUpdates::RemoveInboxMessage(inbox, position);
    const int s = MessageStatusToFolder(old.status);
    const int32_t unread = old.read ? 0 : 1;
    CountMessages(accountId, s, -1, -unread);
    RefreshAccountNode(accountId);
    if (!ShownViewConcerns(accountId)) return;
    const int k = GetSelectedFolderKind();
    if (k == fkAccount) {
        if (s == MessageStatusInbox) ShowMessageCounts();
        RefreshFolderView(s);
        return;
    }
    if (KindLosesRecord(k, static_cast<uint8_t>(s))) RemoveMessageRow(accountId, position, unread != 0);
}

void TfrmMain::SetMessageFlag(int32_t accountId, TInboxFile& inbox, int32_t position, uint8_t flag) {
    checking::TInboxUpdates::SetMessageFlag(inbox, position, flag);
    if (!ShownViewConcerns(accountId) || GetSelectedFolderKind() == fkAccount) return;
    const int row = MessageListModel->FindRow(accountId, position);
    if (row >= 0) SetItemImages(row, static_cast<uint16_t>(MessageListModel->Row(row).Data.MarkWord | flag));
}
