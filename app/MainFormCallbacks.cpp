// What the check workers report: the four inbox callbacks. The file changes
// are the shared ones of TInboxUpdates (a position with no live record raises
// before anything changes); what follows from them is decided by
// workercallbacks::TWorkerCallbacks, and the window moves its counters and
// shows the change in the captions, the folder view, the list and the status
// bar. While a check runs the showing is held and done for many changes at
// once.
#include "app/MainForm.h"

#include <QTimer>
#include <QTreeView>

#include "app/MessageViewModel.h"
#include "checking/CheckAccounts.h"
#include "checking/InboxUpdates.h"
#include "platform/QtText.h"

using app::models::MakeMessageRow;
using app::models::TMessageRow;
namespace folders = app::models::folders;
namespace workercallbacks = app::models::workercallbacks;
using app::models::localcommands::TCountChange;

using filtering::MessageStatusKilled;
using filtering::MessageStatusToFolder;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using namespace folders;

namespace app {

void TfrmMain::CountMessages(int32_t id, int status, int32_t total, int32_t unread) {
    for (int32_t owner : {id, int32_t{-1}}) {
        TAccountInfo* info = AccountInfoOf(owner);
        if (!info || status < 0 || status > 2) continue;
        info->TotalCount[static_cast<size_t>(status)] += total;
        info->UnreadCount[static_cast<size_t>(status)] += unread;
    }
}

void TfrmMain::CountMessages(int32_t id, const std::vector<TCountChange>& counts) {
    for (const TCountChange& change : counts) CountMessages(id, change.Status, change.Total, change.Unread);
}

workercallbacks::TShownNode TfrmMain::ShownNode() const { return {GetSelectedAccountId(), GetSelectedFolderKind()}; }

void TfrmMain::AddNewMessage(int32_t accountId, TInboxFile& inbox, TMessageRecord& record) {
    checking::TInboxUpdates::AddNewMessage(inbox, record);
    const workercallbacks::TArrival arrival =
        WorkerCallbacks.NewMessage(accountId, MessageStatusToFolder(record.GetStatus()), record.kind, ShownNode());
    CountMessages(accountId, arrival.Counts);
    if (arrival.AddRow) {
        WorkerCallbacks.HoldRow(MakeMessageRow(accountId, record));
        ViewTotal += arrival.ViewTotal;
        ViewUnread += arrival.ViewUnread;
    }
    ScheduleHeldChanges();
}

void TfrmMain::ShowRecordLeft(int32_t accountId, int32_t position, const workercallbacks::TDeparture& departure) {
    CountMessages(accountId, departure.Counts);
    if (departure.RemoveRow) RemoveMessageRow(accountId, position, departure);
    ScheduleHeldChanges();
}

void TfrmMain::RemoveMessageRow(int32_t accountId, int32_t position, const workercallbacks::TDeparture& departure) {
    if (!WorkerCallbacks.DropHeldRow(accountId, position)) {
        const int row = MessageListModel->FindRow(accountId, position);
        if (row < 0) return;
        MessageListModel->RemoveRows({row});
        if (FirstSelectedRow() < 0) preview_->Update();
    }
    ViewTotal += departure.ViewTotal;
    ViewUnread += departure.ViewUnread;
    WorkerCallbacks.RowLeft();
}

void TfrmMain::MessageKilledOnServer(int32_t accountId, TInboxFile& inbox, int32_t position) {
    const checking::TInboxRecordState old = checking::TInboxUpdates::MessageKilledOnServer(inbox, position);
    const workercallbacks::TStoredState before{MessageStatusToFolder(old.status), old.read};
    ShowRecordLeft(accountId, position, WorkerCallbacks.KilledOnServer(accountId, before, ShownNode()));
}

void TfrmMain::RemoveInboxMessage(int32_t accountId, TInboxFile& inbox, int32_t position) {
    const checking::TInboxRecordState old = checking::TInboxUpdates::RemoveInboxMessage(inbox, position);
    const workercallbacks::TStoredState before{MessageStatusToFolder(old.status), old.read};
    ShowRecordLeft(accountId, position, WorkerCallbacks.Removed(accountId, before, ShownNode()));
}

void TfrmMain::SetMessageFlag(int32_t accountId, TInboxFile& inbox, int32_t position, uint8_t flag) {
    checking::TInboxUpdates::SetMessageFlag(inbox, position, flag);
    if (!workercallbacks::TWorkerCallbacks::FlagShown(accountId, ShownNode())) return;
    if (TMessageRow* held = WorkerCallbacks.HeldRow(accountId, position)) {
        held->Data.MarkWord = static_cast<uint16_t>(held->Data.MarkWord | flag);
        return;
    }
    const int row = MessageListModel->FindRow(accountId, position);
    if (row >= 0) SetItemImages(row, static_cast<uint16_t>(MessageListModel->Row(row).Data.MarkWord | flag));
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
    if (!held.Captions.empty()) RefreshAccountNodes(held.Captions);
    if (!held.Rows.empty()) {
        // An account that left the window meanwhile took its list with it.
        std::erase_if(held.Rows, [this](const auto& row) { return AccountInfoOf(row->Data.AccountId) == nullptr; });
        MessageListModel->InsertSorted(std::move(held.Rows));
    }
    if (held.FolderView)
        for (int status = 0; status < 3; ++status) RefreshFolderView(status);
    if (held.Counts) ShowMessageCounts();
    checkStatus_->ShowHeldLines();
}

}  // namespace app
