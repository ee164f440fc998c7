// The local message commands: read and spam marks, selection by mark,
// delete, move back to the inbox, clearing a folder and the mark-as-read
// timer. The mail state (app/models/MailState) writes each change and
// flushes it at once; the window shows what it reports in the rows, the
// captions, the status bar and a box naming the files a write did not reach.
#include "app/MainForm.h"

#include <algorithm>
#include <optional>

#include <QAction>
#include <QDeadlineTimer>
#include <QItemSelection>
#include <QItemSelectionModel>
#include <QMenu>
#include <QTimer>
#include <QTreeView>

#include "app/MessageViewModel.h"
#include "app/models/LocalCommands.h"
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

using records::AppInfo;
using records::TBusyCursorScope;
using records::sConfirm;
using records::sUnableToWriteFile;

using namespace folders;
using namespace localcommands;

namespace {
// The longest the list's rows leave in one go before the window serves its
// other events.
constexpr int LeavingRowsSliceMs = 5;
}  // namespace
using app::models::TMailState;

namespace app {

// ---------------------------------------------------------------------------
// Commands of the mail state on the rows

void TfrmMain::RunMessageCommand(const std::vector<int>& rows, const TMessageCommand& command) {
    if (!messageList_->MessageListShown()) return;
    TBusyCursorScope busy;
    std::vector<TListedRecord> listed;
    listed.reserve(rows.size());
    for (int row : rows) {
        const TMessageItemData& data = MessageListModel->Row(row).Data;
        listed.push_back({.Row = row,
                          .AccountId = data.AccountId,
                          .RecordPos = data.RecordPos,
                          .ReadFlag = data.ReadFlag,
                          .MarkWord = data.MarkWord});
    }
    TCommandResult result = command(accountTree_->GetSelectedFolderKind(), std::move(listed));
    result.CountsChanged = !result.Accounts.empty();
    ApplyCommandResult(std::move(result));
}

// ---------------------------------------------------------------------------
// What a command, a worker or a re-filtering run changed, shown

void TfrmMain::ApplyCommandResult(TCommandResult result, TWriteFailures* failures) {
    std::optional<TWriteFailures> own;
    if (!failures) failures = &own.emplace();
    for (const std::string& file : result.FailedFiles) failures->Note(file);
    // Each row shows what its record holds now.
    for (const auto& [row, flag] : result.ReadFlags) {
        MessageListModel->ItemData(row).ReadFlag = flag;
        MessageListModel->RowChanged(row);
    }
    for (const auto& [row, mark] : result.MarkWords) messageList_->SetItemImages(row, mark);
    if (!result.Rejudged.empty()) {
        int first = MessageListModel->rowCount(), last = -1;
        for (const TRejudgedRecord& rejudged : result.Rejudged) {
            const int row = MessageListModel->FindRow(rejudged.AccountId, rejudged.RecordPos);
            if (row < 0) continue;
            MessageListModel->SetReason(row, rejudged.Reason);
            MessageListModel->ItemData(row).MarkWord = rejudged.MarkWord;
            first = std::min(first, row);
            last = std::max(last, row);
        }
        // A run goes in list order: one redraw over the batch's few rows.
        MessageListModel->RowsChanged(first, last);
    }
    if (!result.LeavingRows.empty()) {
        MessageListModel->RemoveRows(result.LeavingRows);
        if (messageList_->FirstSelectedRow() < 0) UpdatePreview();
    }
    if (!result.ArrivingRows.empty()) {
        // An account that left the window meanwhile took its list with it.
        std::erase_if(result.ArrivingRows,
                      [this](const auto& row) { return mailState_.AccountInfoOf(row->Data.AccountId) == nullptr; });
        MessageListModel->InsertSorted(std::move(result.ArrivingRows));
    }
    if (!result.Accounts.empty()) accountTree_->RefreshAccountNodes(result.Accounts);
    if (result.FolderView)
        for (int status = 0; status < 3; ++status) accountTree_->RefreshFolderView(status);
    if (result.CountsChanged) accountTree_->ShowMessageCounts();
    if (own) own->Show();
}

std::vector<std::pair<int32_t, int32_t>> TfrmMain::RemoveRecordRows(
    const std::vector<std::pair<int32_t, int32_t>>& records) {
    // The selection changes once for the whole batch, as removing the rows
    // one at a time would have left it.
    bool selectionChanged = false;
    const QMetaObject::Connection watch = connect(lvwMessageView->selectionModel(), &QItemSelectionModel::selectionChanged,
                                                  this, [&selectionChanged] { selectionChanged = true; });
    const bool selecting = SelectingRows;
    SelectingRows = true;
    auto rest = MessageListModel->RemoveRecordRows(records, QDeadlineTimer(LeavingRowsSliceMs));
    disconnect(watch);
    // The selection the removals split is one range again where it can be.
    app::models::JoinSelectionRanges(*lvwMessageView->selectionModel());
    SelectingRows = selecting;
    if (selectionChanged) lvwMessageViewSelectItem();
    if (messageList_->FirstSelectedRow() < 0) UpdatePreview();
    return rest;
}

void TfrmMain::tmrReadedTimer() {
    tmrReaded->stop();
    if (const int row = messageList_->FirstSelectedRow(); row >= 0) MarkItemRead(row);
}

// ---------------------------------------------------------------------------
// Selecting by mark

void TfrmMain::SelectByMark(bool all, uint16_t mask) {
    if (!messageList_->MessageListShown()) return;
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
// Clear

void TfrmMain::ClearFolder(uint8_t status) {
    const int question = status == MessageStatusDeleted ? sClearDeletedQuestion : sClearKilledQuestion;
    if (MessageBox(platform::LoadStr(question), platform::LoadStr(sConfirm), platform::TMessageKind::Question,
                   platform::TBoxButtons::YesNo) !=
        platform::TBoxAnswer::Yes)
        return;
    const int32_t id = accountTree_->GetSelectedAccountId();
    bool failed = false;
    {
        TBusyCursorScope busy;
        TCommandResult result = mailState_.ClearFolder(id, status);
        failed = !result.FailedFiles.empty();
        // The captions, and a box for the files the clearing did not reach.
        ApplyCommandResult(std::move(result));
    }
    if (failed) {
        // The list shows again what the folder still holds.
        accountTree_->ShowSelectedNodeWithFile();
        return;
    }
    const int kind = accountTree_->GetSelectedFolderKind();
    if (kind == fkAccount) {
        accountTree_->RefreshFolderView(status);
    } else if (ClearEmptiesList(status, kind)) {
        messageList_->ClearMessageList(false);
        // A shown killed view is empty now: its counts go with it.
        if (IsView(kind)) mailState_.ClearViewCounts();
        UpdatePreview();
        accountTree_->ShowMessageCounts();
    }
}

// ---------------------------------------------------------------------------
// The commands on the selected rows or on every row

namespace {
// Mark as value, as a command on a shown list's rows.
auto Marking(TMailState& state, uint16_t value) {
    return [&state, value](int, std::vector<TListedRecord> rows) { return state.SetItemMark(value, std::move(rows)); };
}
}  // namespace

void TfrmMain::MarkSelectedRead(uint8_t value) {
    RunMessageCommand(messageList_->SelectedRows(), std::bind_front(&TMailState::SetItemRead, &mailState_, value));
}
void TfrmMain::MarkAllRead() {
    RunMessageCommand(messageList_->AllRows(), std::bind_front(&TMailState::SetItemRead, &mailState_, uint8_t{1}));
}
void TfrmMain::MarkItemRead(int row) {
    RunMessageCommand({row}, std::bind_front(&TMailState::SetItemRead, &mailState_, uint8_t{1}));
}
void TfrmMain::MarkSelected(uint16_t value) { RunMessageCommand(messageList_->SelectedRows(), Marking(mailState_, value)); }
void TfrmMain::MarkAll(uint16_t value) { RunMessageCommand(messageList_->AllRows(), Marking(mailState_, value)); }
void TfrmMain::DeleteSelected() {
    RunMessageCommand(messageList_->SelectedRows(), std::bind_front(&TMailState::MoveRecords, &mailState_, TMove::Delete));
}
void TfrmMain::UndeleteSelected() {
    // Only the deleted folder's rows go back to the inbox.
    if (accountTree_->GetSelectedFolderKind() == fkDeleted)
        RunMessageCommand(messageList_->SelectedRows(),
                          std::bind_front(&TMailState::MoveRecords, &mailState_, TMove::Undelete));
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
