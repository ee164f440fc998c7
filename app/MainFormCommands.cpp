// The local message commands: read and spam marks, selection by mark,
// delete, move back to the inbox, clearing a folder and the mark-as-read
// timer. Every change is written and flushed at once and shown in the row,
// the counters, the captions and the status bar.
#include "app/MainForm.h"

#include <QAction>
#include <QItemSelection>
#include <QMenu>
#include <QTimer>
#include <QTreeView>

#include "app/MessageViewModel.h"
#include "checking/InboxUpdates.h"
#include "records/CommonProcs.h"

using namespace folders;

namespace {
void NoteAccount(std::vector<int32_t>& ids, int32_t id) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}
}  // namespace

std::vector<int> TfrmMain::InFileOrder(std::vector<int> rows) const {
    // Records one after the other in their files: each read and write then
    // finds its bytes in the stream's window instead of fetching a new one.
    std::sort(rows.begin(), rows.end(), [this](int a, int b) {
        const TMessageItemData& x = MessageListModel->Row(a).Data;
        const TMessageItemData& y = MessageListModel->Row(b).Data;
        return x.AccountId != y.AccountId ? x.AccountId < y.AccountId : x.RecordPos < y.RecordPos;
    });
    return rows;
}

std::vector<int> TfrmMain::AllRows() const {
    std::vector<int> rows(static_cast<size_t>(MessageListModel->rowCount()));
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
    return rows;
}

// ---------------------------------------------------------------------------
// Counters


// ---------------------------------------------------------------------------
// Read marks

void TfrmMain::SetItemRead(int row, int kind, int status, uint8_t value) {
    TMessageItemData& data = MessageListModel->ItemData(row);
    TAccountInfo* info = AccountInfoOf(data.AccountId);
    TInboxFile* inbox = info ? info->GetInboxFile() : nullptr;
    if (!inbox) return;
    const uint8_t stored = inbox->ReadReadFlagAt(data.RecordPos) ? 1 : 0;
    data.ReadFlag = value;
    MessageListModel->RowChanged(row);
    if (stored == value) return;
    inbox->WriteReadFlagAt(value, data.RecordPos);
    inbox->Flush();
    const int32_t d = value == 1 ? -1 : 1;
    CountMessages(data.AccountId, status, 0, d);
    if (IsView(kind)) ViewUnread += d;
}

void TfrmMain::MarkSelectedRead(uint8_t value) {
    if (!MessageListShown()) return;
    TBusyCursorScope busy;
    const int kind = GetSelectedFolderKind();
    const int status = FolderStatus(kind);
    std::vector<int32_t> ids;
    for (int row : InFileOrder(SelectedRows())) {
        const TMessageItemData& data = MessageListModel->Row(row).Data;
        if (data.ReadFlag == value) continue;
        NoteAccount(ids, data.AccountId);
        SetItemRead(row, kind, status, value);
    }
    if (ids.empty()) return;
    RefreshAccountNodes(ids);
    ShowMessageCounts();
}

void TfrmMain::MarkAllRead() {
    if (!MessageListShown()) return;
    TBusyCursorScope busy;
    const int kind = GetSelectedFolderKind();
    const int status = FolderStatus(kind);
    std::vector<int32_t> ids;
    for (int row : InFileOrder(AllRows())) {
        const TMessageItemData& data = MessageListModel->Row(row).Data;
        if (data.ReadFlag != 0) continue;
        NoteAccount(ids, data.AccountId);
        SetItemRead(row, kind, status, 1);
    }
    if (ids.empty()) return;
    RefreshAccountNodes(ids);
    ShowMessageCounts();
}

void TfrmMain::MarkItemRead(int row) {
    if (row < 0 || row >= MessageListModel->rowCount()) return;
    const TMessageItemData data = MessageListModel->Row(row).Data;
    if (data.ReadFlag != 0) return;
    const int kind = GetSelectedFolderKind();
    SetItemRead(row, kind, FolderStatus(kind), 1);
    RefreshAccountNode(data.AccountId);
    ShowMessageCounts();
}

void TfrmMain::tmrReadedTimer() {
    tmrReaded->stop();
    if (!MessageListShown()) return;
    const int row = FirstSelectedRow();
    if (row >= 0 && MessageListModel->Row(row).Data.ReadFlag == 0) MarkItemRead(row);
}

// ---------------------------------------------------------------------------
// Spam marks

void TfrmMain::SetItemMark(int row, uint16_t value) {
    TMessageItemData& data = MessageListModel->ItemData(row);
    TAccountInfo* info = AccountInfoOf(data.AccountId);
    TInboxFile* inbox = info ? info->GetInboxFile() : nullptr;
    if (!inbox) return;
    // The stored word is changed, not the row's copy: a worker may have set a
    // flag since the row was read.
    const uint16_t stored = inbox->ReadKindAt(data.RecordPos);
    // A message the user no longer calls spam keeps no kill pending from an earlier check.
    const uint16_t cleared = value == MessageKindSpam ? MessageKindPossibleSpam | MessageKindSpam
                                                      : MessageKindPossibleSpam | MessageKindSpam | MessageKindKillBits;
    const auto word = static_cast<uint16_t>((stored & ~cleared) | value);
    inbox->WriteKindAt(word, data.RecordPos);
    inbox->Flush();
    SetItemImages(row, word);
}

namespace {
bool NeedsMark(uint16_t mark, uint16_t value) {
    if (value == 0) return (mark & (MessageKindPossibleSpam | MessageKindSpam)) != 0;
    return (mark & value) == 0;
}
}  // namespace

void TfrmMain::MarkSelected(uint16_t value) {
    if (!MessageListShown()) return;
    TBusyCursorScope busy;
    for (int row : InFileOrder(SelectedRows()))
        if (NeedsMark(MessageListModel->Row(row).Data.MarkWord, value)) SetItemMark(row, value);
}

void TfrmMain::MarkAll(uint16_t value) {
    if (!MessageListShown()) return;
    TBusyCursorScope busy;
    for (int row : InFileOrder(AllRows()))
        if (NeedsMark(MessageListModel->Row(row).Data.MarkWord, value)) SetItemMark(row, value);
}

// ---------------------------------------------------------------------------
// Selecting by mark

void TfrmMain::SelectByMark(bool all, uint16_t mask) {
    if (!MessageListShown()) return;
    TBusyCursorScope busy;
    SelectingRows = true;
    QItemSelection selection;
    const int columns = MessageListModel->columnCount() - 1;
    int start = -1;
    const int count = MessageListModel->rowCount();
    for (int row = 0; row <= count; ++row) {
        const bool chosen = row < count && (all || (MessageListModel->Row(row).Data.MarkWord & mask) != 0);
        if (chosen && start < 0) start = row;
        if (!chosen && start >= 0) {
            selection.select(MessageListModel->index(start, 0), MessageListModel->index(row - 1, columns));
            start = -1;
        }
    }
    QItemSelectionModel* model = lvwMessageView->selectionModel();
    model->select(selection, QItemSelectionModel::ClearAndSelect);
    SelectingRows = false;
    // The focus leaves an unselected row for the first selected one, or goes.
    const QModelIndex current = model->currentIndex();
    if (current.isValid() && !model->isRowSelected(current.row(), {})) {
        if (selection.isEmpty())
            model->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
        else
            model->setCurrentIndex(selection.first().topLeft(), QItemSelectionModel::NoUpdate);
    }
    UpdatePreview();
}

// ---------------------------------------------------------------------------
// Delete, move to the inbox, clear

namespace {
// The stored state of a row's record, or false when the record is gone.
bool StoredState(TInboxFile& inbox, int32_t position, checking::TInboxRecordState& state) {
    try {
        state = checking::TInboxUpdates::ReadState(inbox, position);
        return true;
    } catch (const checking::EInboxPosition&) {
        return false;
    }
}
}  // namespace

void TfrmMain::DeleteSelected() {
    if (!MessageListShown()) return;
    const int kind = GetSelectedFolderKind();
    const int status = FolderStatus(kind);
    const bool toDeleted = kind == fkInbox || (kind >= fkInboxRecent && kind <= fkInboxUnread);
    const std::vector<int> rows = SelectedRows();
    std::vector<int32_t> ids;
    for (int row : InFileOrder(rows)) {
        const TMessageItemData data = MessageListModel->Row(row).Data;
        NoteAccount(ids, data.AccountId);
        TAccountInfo* info = AccountInfoOf(data.AccountId);
        TInboxFile* inbox = info ? info->GetInboxFile() : nullptr;
        checking::TInboxRecordState state;
        // A record gone or moved meanwhile only leaves the list.
        if (!inbox || !StoredState(*inbox, data.RecordPos, state) || state.status != status) continue;
        const int32_t unread = state.read ? 0 : 1;
        if (toDeleted) {
            inbox->SetStatusAt(MessageStatusDeleted, data.RecordPos);
            inbox->Flush();
            CountMessages(data.AccountId, MessageStatusInbox, -1, -unread);
            CountMessages(data.AccountId, MessageStatusDeleted, 1, unread);
        } else {
            inbox->DeleteAt(data.RecordPos);
            inbox->Flush();
            CountMessages(data.AccountId, status, -1, -unread);
        }
        if (IsView(kind)) {
            --ViewTotal;
            ViewUnread -= unread;
        }
    }
    MessageListModel->RemoveRows(rows);
    if (FirstSelectedRow() < 0) UpdatePreview();
    if (ids.empty()) return;
    RefreshAccountNodes(ids);
    ShowMessageCounts();
}

void TfrmMain::UndeleteSelected() {
    // Only the deleted folder's rows go back to the inbox.
    if (!MessageListShown() || GetSelectedFolderKind() != fkDeleted) return;
    const std::vector<int> rows = SelectedRows();
    std::vector<int32_t> ids;
    for (int row : InFileOrder(rows)) {
        const TMessageItemData data = MessageListModel->Row(row).Data;
        NoteAccount(ids, data.AccountId);
        TAccountInfo* info = AccountInfoOf(data.AccountId);
        TInboxFile* inbox = info ? info->GetInboxFile() : nullptr;
        checking::TInboxRecordState state;
        if (!inbox || !StoredState(*inbox, data.RecordPos, state) || state.status != MessageStatusDeleted) continue;
        const int32_t unread = state.read ? 0 : 1;
        inbox->SetStatusAt(MessageStatusInbox, data.RecordPos);
        inbox->Flush();
        CountMessages(data.AccountId, MessageStatusDeleted, -1, -unread);
        CountMessages(data.AccountId, MessageStatusInbox, 1, unread);
    }
    MessageListModel->RemoveRows(rows);
    if (FirstSelectedRow() < 0) UpdatePreview();
    if (ids.empty()) return;
    RefreshAccountNodes(ids);
    ShowMessageCounts();
}

void TfrmMain::ClearFolder(uint8_t status) {
    const char* question = status == MessageStatusDeleted
                               ? "If you clear deleted messages, they can't be recovered. Are you sure?"
                               : "If you clear killed messages, they can't be recovered. Are you sure?";
    if (MessageBox(question, "Confirm", platform::TMessageKind::Question, platform::TBoxButtons::YesNo) !=
        platform::TBoxAnswer::Yes)
        return;
    const int32_t id = GetSelectedAccountId();
    {
        TBusyCursorScope busy;
        if (id == -1) {
            for (auto& [owner, info] : AccountInfos) {
                if (TInboxFile* inbox = info->GetInboxFile()) {
                    inbox->ClearFolder(status);
                    inbox->Flush();
                }
                info->TotalCount[status] = 0;
                info->UnreadCount[status] = 0;
            }
            RefreshTreeTexts();
        } else if (TAccountInfo* info = AccountInfoOf(id)) {
            if (TInboxFile* inbox = info->GetInboxFile()) {
                inbox->ClearFolder(status);
                inbox->Flush();
            }
            CountMessages(id, status, -info->TotalCount[status], -info->UnreadCount[status]);
            RefreshAccountNode(id);
        }
    }
    const int kind = GetSelectedFolderKind();
    if (kind == fkAccount) {
        RefreshFolderView(status);
    } else if ((status == MessageStatusDeleted && kind == fkDeleted) ||
               (status == MessageStatusKilled && (kind == fkKilled || kind == fkKilledRecent || kind == fkKilledUnread))) {
        ClearMessageList(false);
        // A shown killed view is empty now: its counts go with it.
        if (IsView(kind)) ViewTotal = ViewUnread = 0;
        UpdatePreview();
        ShowMessageCounts();
    }
}

// ---------------------------------------------------------------------------
// Handlers

void TfrmMain::actnMessageDeleteExecute() { DeleteSelected(); }
void TfrmMain::actnMessageUndeleteExecute() { UndeleteSelected(); }
void TfrmMain::actnMessageMarkAsReadExecute() { MarkSelectedRead(1); }
void TfrmMain::actnMessageMarkAsUnreadExecute() { MarkSelectedRead(0); }
void TfrmMain::actnMessageMarkAllAsReadExecute() { MarkAllRead(); }
void TfrmMain::actnMessageMarkAsPossibleSpamExecute() { MarkSelected(MessageKindPossibleSpam); }
void TfrmMain::actnMessageMarkAsSpamExecute() { MarkSelected(MessageKindSpam); }
void TfrmMain::actnMessageMarkAsNormalExecute() { MarkSelected(0); }
void TfrmMain::actnMessageQuickOperateMarkAllAsNormalExecute() { MarkAll(0); }
void TfrmMain::actnMessageSelectAllExecute() { SelectByMark(true, 0); }
void TfrmMain::actnMessageQuickOperateSelectAllPossibleSpamExecute() { SelectByMark(false, MessageKindPossibleSpam); }
void TfrmMain::actnMessageQuickOperateSelectAllSpamExecute() { SelectByMark(false, MessageKindSpam); }
void TfrmMain::actnMessageQuickOperateSelectAllPossibleSpamAndSpamExecute() {
    SelectByMark(false, MessageKindPossibleSpam | MessageKindSpam);
}
void TfrmMain::actnAccountClearDeletedMailExecute() { ClearFolder(MessageStatusDeleted); }
void TfrmMain::actnAccountClearKilledMailExecute() { ClearFolder(MessageStatusKilled); }
