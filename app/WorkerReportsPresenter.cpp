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
    app::models::localcommands::TCommandResult shown;
    shown.Accounts = std::move(held.Captions);
    shown.LeavingRecords = std::move(held.LeavingRows);
    shown.ArrivingRows = std::move(held.Rows);
    shown.FolderView = held.FolderView;
    shown.CountsChanged = held.Counts;
    const auto rest = window_.ApplyCommandResult(std::move(shown));
    if (!rest.empty()) {
        // The rest after the window's other events (a SIGTERM among them).
        for (const auto& [accountId, position] : rest) window_.WorkerCallbacks.HoldLeavingRow(accountId, position);
        QTimer::singleShot(0, &window_, [this] { ShowHeldChanges(); });
    }
    window_.checkStatus_->ShowHeldLines();
}

}  // namespace app
