#include "app/WorkerReportsPresenter.h"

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

workercallbacks::TShownNode TWorkerReportsPresenter::ShownNode() const {
    return {window_.accountTree_->GetSelectedAccountId(), window_.accountTree_->GetSelectedFolderKind()};
}

void TWorkerReportsPresenter::ShowRecordLeft(int32_t accountId, int32_t position,
                                             const workercallbacks::TDeparture& departure) {
    // The record's row goes: a held one at once, a listed one with the next
    // showing (in runs, with one change of the selection for all of them);
    // once one went the shown counts move.
    auto& callbacks = window_.WorkerCallbacks;
    const bool gone = departure.RemoveRow && (callbacks.DropHeldRow(accountId, position) ||
                                              (window_.MessageListModel->FindRow(accountId, position) >= 0 &&
                                               callbacks.HoldLeavingRow(accountId, position)));
    if (gone) {
        window_.mailState_.MoveViewCounts(departure.ViewTotal, departure.ViewUnread);
        callbacks.RowLeft();
    }
    ScheduleHeldChanges();
}

void TWorkerReportsPresenter::RemoveLeavingRows(const std::vector<std::pair<int32_t, int32_t>>& records) {
    // The selection changes once for the whole batch, as removing the rows
    // one at a time would have left it.
    bool selectionChanged = false;
    const QMetaObject::Connection watch =
        QObject::connect(window_.lvwMessageView->selectionModel(), &QItemSelectionModel::selectionChanged, &window_,
                         [&selectionChanged] { selectionChanged = true; });
    const bool selecting = window_.SelectingRows;
    window_.SelectingRows = true;
    const auto rest = window_.MessageListModel->RemoveRecordRows(records, QDeadlineTimer(LeavingRowsSliceMs));
    QObject::disconnect(watch);
    // The selection the removals split is one range again where it can be.
    app::models::JoinSelectionRanges(*window_.lvwMessageView->selectionModel());
    window_.SelectingRows = selecting;
    if (selectionChanged) window_.lvwMessageViewSelectItem();
    if (window_.messageList_->FirstSelectedRow() < 0) window_.UpdatePreview();
    if (rest.empty()) return;
    // The rest after the window's other events (a SIGTERM among them).
    for (const auto& [accountId, position] : rest) window_.WorkerCallbacks.HoldLeavingRow(accountId, position);
    QTimer::singleShot(0, &window_, [this] { ShowHeldChanges(); });
}

void TWorkerReportsPresenter::ShowMessageFlag(int32_t accountId, int32_t position, uint8_t flag) {
    const int row = window_.MessageListModel->FindRow(accountId, position);
    if (row >= 0)
        window_.messageList_->SetItemImages(
            row, static_cast<uint16_t>(window_.MessageListModel->Row(row).Data.MarkWord | flag));
}

// ---------------------------------------------------------------------------
// Held changes

void TWorkerReportsPresenter::ScheduleHeldChanges() {
    if (!window_.CheckManager || !window_.CheckManager->IsChecking()) {
        ShowHeldChanges();
        return;
    }
    if (!tmrHeldChanges_) {
        tmrHeldChanges_ = new QTimer(&window_);
        tmrHeldChanges_->setObjectName("tmrHeldChanges");
        tmrHeldChanges_->setSingleShot(true);
        tmrHeldChanges_->setInterval(ArrivalsIntervalMs);
        QObject::connect(tmrHeldChanges_, &QTimer::timeout, &window_, [this] { ShowHeldChanges(); });
    }
    if (!tmrHeldChanges_->isActive()) tmrHeldChanges_->start();
}

void TWorkerReportsPresenter::ShowHeldChangesAtCheckEnd() {
    if (!window_.CheckManager || !window_.CheckManager->IsChecking()) {
        ShowHeldChanges();
        return;
    }
    QTimer::singleShot(0, &window_, [this] { ShowHeldChanges(); });
}

void TWorkerReportsPresenter::ShowHeldChanges() {
    if (tmrHeldChanges_) tmrHeldChanges_->stop();
    workercallbacks::THeldChanges held = window_.WorkerCallbacks.TakeHeld();
    if (!held.Captions.empty()) window_.accountTree_->RefreshAccountNodes(held.Captions);
    if (!held.LeavingRows.empty()) RemoveLeavingRows(held.LeavingRows);
    if (!held.Rows.empty()) {
        // An account that left the window meanwhile took its list with it.
        std::erase_if(held.Rows, [this](const auto& row) {
            return window_.mailState_.AccountInfoOf(row->Data.AccountId) == nullptr;
        });
        window_.MessageListModel->InsertSorted(std::move(held.Rows));
    }
    if (held.FolderView)
        for (int status = 0; status < 3; ++status) window_.accountTree_->RefreshFolderView(status);
    if (held.Counts) window_.accountTree_->ShowMessageCounts();
    window_.checkStatus_->ShowHeldLines();
}

}  // namespace app
