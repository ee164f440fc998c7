// What the check workers report: the four inbox callbacks. The mail state
// writes the inbox (a position with no live record raises before anything
// changes) and moves the counters as workercallbacks::TWorkerCallbacks
// decides; the window shows the change in the captions, the folder view, the
// list and the status bar. While a check runs the showing is held and done
// for many changes at once.
#include "app/MainForm.h"

#include <QTimer>
#include <QTreeView>

#include "app/MessageViewModel.h"
#include "checking/CheckAccounts.h"
#include "platform/QtText.h"

using app::models::TMessageRow;
namespace folders = app::models::folders;
namespace workercallbacks = app::models::workercallbacks;

using namespace folders;

namespace app {

workercallbacks::TShownNode TfrmMain::ShownNode() const {
    return {accountTree_->GetSelectedAccountId(), accountTree_->GetSelectedFolderKind()};
}

void TfrmMain::ShowRecordLeft(int32_t accountId, int32_t position, const workercallbacks::TDeparture& departure) {
    // The record's first row goes, a held one first; once one went the
    // shown counts move.
    bool gone = departure.RemoveRow && WorkerCallbacks.DropHeldRow(accountId, position);
    if (departure.RemoveRow && !gone) {
        const int row = MessageListModel->FindRow(accountId, position);
        if (row >= 0) {
            MessageListModel->RemoveRows({row});
            if (messageList_->FirstSelectedRow() < 0) UpdatePreview();
            gone = true;
        }
    }
    if (gone) {
        mailState_.MoveViewCounts(departure.ViewTotal, departure.ViewUnread);
        WorkerCallbacks.RowLeft();
    }
    ScheduleHeldChanges();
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
