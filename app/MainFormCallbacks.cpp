// What the check workers report: the four inbox callbacks. The mail state
// writes the inbox (a position with no live record raises before anything
// changes) and moves the counters as workercallbacks::TWorkerCallbacks
// decides; the window shows the change in the captions, the folder view, the
// list and the status bar. While a check runs the showing is held and done
// for many changes at once.
#include "app/MainForm.h"

#include <QDeadlineTimer>
#include <QTimer>
#include <QItemSelectionModel>
#include <QTreeView>

#include "app/MessageViewModel.h"
#include "checking/CheckAccounts.h"
#include "platform/QtText.h"

using app::models::TMessageRow;
namespace folders = app::models::folders;
namespace workercallbacks = app::models::workercallbacks;

using namespace folders;

namespace app {

namespace {
// The longest the list's rows leave in one go before the window serves its
// other events.
constexpr int LeavingRowsSliceMs = 20;
}  // namespace

workercallbacks::TShownNode TfrmMain::ShownNode() const {
    return {accountTree_->GetSelectedAccountId(), accountTree_->GetSelectedFolderKind()};
}

void TfrmMain::ShowRecordLeft(int32_t accountId, int32_t position, const workercallbacks::TDeparture& departure) {
    // The record's row goes: a held one at once, a listed one with the next
    // showing (in runs, with one change of the selection for all of them);
    // once one went the shown counts move.
    const bool gone = departure.RemoveRow && (WorkerCallbacks.DropHeldRow(accountId, position) ||
                                              (MessageListModel->FindRow(accountId, position) >= 0 &&
                                               WorkerCallbacks.HoldLeavingRow(accountId, position)));
    if (gone) {
        mailState_.MoveViewCounts(departure.ViewTotal, departure.ViewUnread);
        WorkerCallbacks.RowLeft();
    }
    ScheduleHeldChanges();
}

void TfrmMain::RemoveLeavingRows(const std::vector<std::pair<int32_t, int32_t>>& records) {
    // The selection changes once for the whole batch, as removing the rows
    // one at a time would have left it.
    bool selectionChanged = false;
    const QMetaObject::Connection watch =
        connect(lvwMessageView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [&selectionChanged] { selectionChanged = true; });
    const bool selecting = SelectingRows;
    SelectingRows = true;
    const auto rest = MessageListModel->RemoveRecordRows(records, QDeadlineTimer(LeavingRowsSliceMs));
    disconnect(watch);
    // The selection the removals split is one range again where it can be.
    app::models::JoinSelectionRanges(*lvwMessageView->selectionModel());
    SelectingRows = selecting;
    if (selectionChanged) lvwMessageViewSelectItem();
    if (messageList_->FirstSelectedRow() < 0) UpdatePreview();
    if (rest.empty()) return;
    // The rest after the window's other events (a SIGTERM among them).
    for (const auto& [accountId, position] : rest) WorkerCallbacks.HoldLeavingRow(accountId, position);
    QTimer::singleShot(0, this, [this] { ShowHeldChanges(); });
}

void TfrmMain::ShowMessageFlag(int32_t accountId, int32_t position, uint8_t flag) {
    const int row = MessageListModel->FindRow(accountId, position);
    if (row >= 0) messageList_->SetItemImages(row, static_cast<uint16_t>(MessageListModel->Row(row).Data.MarkWord | flag));
}

// ---------------------------------------------------------------------------
// Held changes

void TfrmMain::ScheduleHeldChanges() {
    if (!CheckManager || !CheckManager->IsChecking()) {
        ShowHeldChanges();
        return;
    }
    if (!tmrHeldChanges) {
        tmrHeldChanges = new QTimer(this);
        tmrHeldChanges->setObjectName("tmrHeldChanges");
        tmrHeldChanges->setSingleShot(true);
        tmrHeldChanges->setInterval(ArrivalsIntervalMs);
        connect(tmrHeldChanges, &QTimer::timeout, this, &TfrmMain::ShowHeldChanges);
    }
    if (!tmrHeldChanges->isActive()) tmrHeldChanges->start();
}

void TfrmMain::ShowHeldChanges() {
    if (tmrHeldChanges) tmrHeldChanges->stop();
    workercallbacks::THeldChanges held = WorkerCallbacks.TakeHeld();
    if (!held.Captions.empty()) accountTree_->RefreshAccountNodes(held.Captions);
    if (!held.LeavingRows.empty()) RemoveLeavingRows(held.LeavingRows);
    if (!held.Rows.empty()) {
        // An account that left the window meanwhile took its list with it.
        std::erase_if(held.Rows,
                      [this](const auto& row) { return mailState_.AccountInfoOf(row->Data.AccountId) == nullptr; });
        MessageListModel->InsertSorted(std::move(held.Rows));
    }
    if (held.FolderView)
        for (int status = 0; status < 3; ++status) accountTree_->RefreshFolderView(status);
    if (held.Counts) accountTree_->ShowMessageCounts();
    checkStatus_->ShowHeldLines();
}

}  // namespace app
