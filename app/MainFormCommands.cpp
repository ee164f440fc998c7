// The local message commands: read and spam marks, selection by mark,
// delete, move back to the inbox, clearing a folder and the mark-as-read
// timer. What each changes comes from localcommands
// (app/models/LocalCommands); every change is written and flushed at once
// and shown in the row, the counters, the captions and the status bar.
#include "app/MainForm.h"

#include <QAction>
#include <QItemSelection>
#include <QMenu>
#include <QTimer>
#include <QTreeView>

#include "app/MessageViewModel.h"
#include "app/models/LocalCommands.h"
#include "checking/InboxUpdates.h"
#include "platform/Hooks.h"
#include "app/AppTexts.h"
#include "platform/StringTable.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/RecordTexts.h"

using app::models::TMessageItemData;
namespace folders = app::models::folders;
namespace localcommands = app::models::localcommands;

using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;
using filtering::MessageStatusDeleted;
using filtering::MessageStatusKilled;
using filtering::TInboxFile;

using records::AppInfo;
using records::TBusyCursorScope;
using records::sConfirm;
using records::sUnableToWriteFile;

using namespace folders;
using namespace localcommands;

namespace app {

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

void TfrmMain::SetItemRead(int row, int kind, uint8_t value, TWriteFailures& failures) {
    TMessageItemData& data = MessageListModel->ItemData(row);
    TAccountInfo* info = AccountInfoOf(data.AccountId);
    TInboxFile* inbox = info ? info->GetInboxFile() : nullptr;
    if (!inbox) return;
    const uint8_t stored = inbox->ReadReadFlagAt(data.RecordPos) ? 1 : 0;
    const TReadChange change = ReadChange(kind, stored, value);
    if (change.Write && !inbox->WriteReadFlagAt(value, data.RecordPos)) {
        // The row shows what the file holds.
        failures.Note(*inbox);
        data.ReadFlag = stored;
        MessageListModel->RowChanged(row);
        return;
    }
    data.ReadFlag = value;
    MessageListModel->RowChanged(row);
    CountMessages(data.AccountId, change.Counts);
    ViewUnread += change.ViewUnread;
}

void TfrmMain::MarkSelectedRead(uint8_t value) {
    if (!MessageListShown()) return;
    TBusyCursorScope busy;
    const int kind = GetSelectedFolderKind();
    std::vector<int32_t> ids;
    TWriteFailures failures;
    for (int row : InFileOrder(SelectedRows())) {
        const TMessageItemData& data = MessageListModel->Row(row).Data;
        if (data.ReadFlag == value) continue;
        NoteAccount(ids, data.AccountId);
        SetItemRead(row, kind, value, failures);
    }
    if (ids.empty()) return;
    RefreshAccountNodes(ids);
    ShowMessageCounts();
}

void TfrmMain::MarkAllRead() {
    if (!MessageListShown()) return;
    TBusyCursorScope busy;
    const int kind = GetSelectedFolderKind();
    std::vector<int32_t> ids;
    TWriteFailures failures;
    for (int row : InFileOrder(AllRows())) {
        const TMessageItemData& data = MessageListModel->Row(row).Data;
        if (data.ReadFlag != 0) continue;
        NoteAccount(ids, data.AccountId);
        SetItemRead(row, kind, 1, failures);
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
    {
        TWriteFailures failures;
        SetItemRead(row, kind, 1, failures);
    }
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

void TfrmMain::SetItemMark(int row, uint16_t value, TWriteFailures& failures) {
    TMessageItemData& data = MessageListModel->ItemData(row);
    TAccountInfo* info = AccountInfoOf(data.AccountId);
    TInboxFile* inbox = info ? info->GetInboxFile() : nullptr;
    if (!inbox) return;
    // The stored word is changed, not the row's copy: a worker may have set a
    // flag since the row was read.
    const checking::TMarkWordChange change = checking::TInboxUpdates::ChangeMarkWord(
        *inbox, data.RecordPos, [value](uint16_t stored) { return MarkedWord(stored, value); });
    if (!change.written) {
        failures.Note(*inbox);
        SetItemImages(row, change.before);
        return;
    }
    SetItemImages(row, change.after);
}

void TfrmMain::MarkSelected(uint16_t value) {
    if (!MessageListShown()) return;
    TBusyCursorScope busy;
    TWriteFailures failures;
    for (int row : InFileOrder(SelectedRows()))
        if (NeedsMark(MessageListModel->Row(row).Data.MarkWord, value)) SetItemMark(row, value, failures);
}

void TfrmMain::MarkAll(uint16_t value) {
    if (!MessageListShown()) return;
    TBusyCursorScope busy;
    TWriteFailures failures;
    for (int row : InFileOrder(AllRows()))
        if (NeedsMark(MessageListModel->Row(row).Data.MarkWord, value)) SetItemMark(row, value, failures);
}

// ---------------------------------------------------------------------------
// Selecting by mark

void TfrmMain::SelectByMark(bool all, uint16_t mask) {
    if (!MessageListShown()) return;
    TBusyCursorScope busy;
    SelectingRows = true;
    QItemSelection selection;
    const int columns = MessageListModel->columnCount() - 1;
    const auto markOf = [this](int row) { return MessageListModel->Row(row).Data.MarkWord; };
    for (const auto& [first, last] : RowsByMark(MessageListModel->rowCount(), markOf, all, mask))
        selection.select(MessageListModel->index(first, 0), MessageListModel->index(last, columns));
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

void TfrmMain::MoveSelected(TMove move) {
    TWriteFailures failures;
    std::vector<TListedRecord> rows;
    for (int row : SelectedRows()) {
        const TMessageItemData& data = MessageListModel->Row(row).Data;
        rows.push_back({row, data.AccountId, data.RecordPos});
    }
    const TMoveResult result = MoveRecords(move, GetSelectedFolderKind(), std::move(rows), [this](int32_t id) {
        TAccountInfo* info = AccountInfoOf(id);
        return info ? info->GetInboxFile() : nullptr;
    });
    for (const std::string& file : result.FailedFiles) failures.Note(file);
    for (const auto& [id, count] : result.Counts) CountMessages(id, count.Status, count.Total, count.Unread);
    ViewTotal += result.ViewTotal;
    ViewUnread += result.ViewUnread;
    MessageListModel->RemoveRows(result.LeavingRows);
    if (FirstSelectedRow() < 0) UpdatePreview();
    if (result.Accounts.empty()) return;
    RefreshAccountNodes(result.Accounts);
    ShowMessageCounts();
}

void TfrmMain::DeleteSelected() {
    if (MessageListShown()) MoveSelected(TMove::Delete);
}

void TfrmMain::UndeleteSelected() {
    // Only the deleted folder's rows go back to the inbox.
    if (MessageListShown() && GetSelectedFolderKind() == fkDeleted) MoveSelected(TMove::Undelete);
}

void TfrmMain::ClearFolder(uint8_t status) {
    const int question = status == MessageStatusDeleted ? sClearDeletedQuestion : sClearKilledQuestion;
    if (MessageBox(platform::LoadStr(question), platform::LoadStr(sConfirm), platform::TMessageKind::Question,
                   platform::TBoxButtons::YesNo) !=
        platform::TBoxAnswer::Yes)
        return;
    const int32_t id = GetSelectedAccountId();
    bool failed = false;
    {
        TBusyCursorScope busy;
        TWriteFailures failures;
        // A folder whose clearing did not reach the file is counted again
        // from what the file holds.
        auto clear = [&](TAccountInfo& info) {
            TInboxFile* inbox = info.GetInboxFile();
            if (inbox && !inbox->ClearFolder(status)) {
                failures.Note(*inbox);
                failed = true;
                inbox->CountFolder(status, info.TotalCount[status], info.UnreadCount[status]);
                return;
            }
            info.TotalCount[status] = 0;
            info.UnreadCount[status] = 0;
        };
        if (id == -1) {
            for (auto& [owner, info] : AccountInfos) clear(*info);
            RefreshTreeTexts();
        } else if (TAccountInfo* info = AccountInfoOf(id)) {
            const int32_t total = info->TotalCount[status], unread = info->UnreadCount[status];
            clear(*info);
            // The views' counts follow the account's change.
            const int32_t dTotal = info->TotalCount[status] - total, dUnread = info->UnreadCount[status] - unread;
            info->TotalCount[status] = total;
            info->UnreadCount[status] = unread;
            CountMessages(id, status, dTotal, dUnread);
            RefreshAccountNode(id);
        }
    }
    if (failed) {
        // The list shows again what the folder still holds.
        ShowSelectedNodeWithFile();
        return;
    }
    const int kind = GetSelectedFolderKind();
    if (kind == fkAccount) {
        RefreshFolderView(status);
    } else if (ClearEmptiesList(status, kind)) {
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

}  // namespace app
