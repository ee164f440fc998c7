/*
 * Turns the engine's reports about inbox messages into changes of the shown list, gathered while a
 * check runs so that the list is not redrawn for each message. New, killed and removed messages go
 * through mail_ first, and the row changes wait in callbacks_ until ShowHeldChanges takes them.
 * ScheduleHeldChanges decides between showing now and starting the timer. Flags and kill marks
 * skip this wait for rows already listed and are set on them directly.
 */
#include "app/WorkerReportsPresenter.h"

#include <QTimer>

#include "app/MessageListPresenter.h"
#include "app/MessageViewModel.h"
#include "checking/InboxUpdates.h"
#include "filtering/MessageRecord.h"

namespace workercallbacks = app::models::workercallbacks;

namespace app {

// ---------------------------------------------------------------------------
// The engine's inbox callbacks

void TWorkerReportsPresenter::AddNewMessage(int32_t accountId, filtering::TInboxFile& inbox,
                                            filtering::TMessageRecord& record) {
    mail_.AddNewMessage(accountId, inbox, record, hooks_.shownNode());
    ScheduleHeldChanges();
}

bool TWorkerReportsPresenter::AddNewMessages(int32_t accountId, filtering::TInboxFile& inbox,
                                             const std::vector<filtering::TMessageRecord*>& records) {
    // On false nothing is scheduled, and the caller learns that the batch was not taken.
    if (!mail_.AddNewMessages(accountId, inbox, records, hooks_.shownNode())) return false;
    ScheduleHeldChanges();
    return true;
}

void TWorkerReportsPresenter::MessageKilledOnServer(int32_t accountId, filtering::TInboxFile& inbox,
                                                    int32_t position) {
    // The inner call runs first and its result tells ShowRecordLeft whether a row goes and how far
    // the counts move.
    ShowRecordLeft(accountId, position, mail_.MessageKilledOnServer(accountId, inbox, position, hooks_.shownNode()));
}

void TWorkerReportsPresenter::RemoveInboxMessage(int32_t accountId, filtering::TInboxFile& inbox, int32_t position) {
    ShowRecordLeft(accountId, position, mail_.RemoveInboxMessage(accountId, inbox, position, hooks_.shownNode()));
}

void TWorkerReportsPresenter::SetMessageFlag(int32_t accountId, filtering::TInboxFile& inbox, int32_t position,
                                             uint8_t flag) {
    if (mail_.SetMessageFlag(accountId, inbox, position, flag, hooks_.shownNode()))
        ShowMessageFlag(accountId, position, flag);
}

bool TWorkerReportsPresenter::SetKillPending(int32_t accountId, filtering::TInboxFile& inbox, int32_t position,
                                             uint16_t bits) {
    // When the file refuses the change, the rows keep their old mark.
    if (!checking::TInboxUpdates::SetKillPending(inbox, position, bits)) return false;
    // The row, held back or listed, shows the kill as the file has it now.
    const auto marked = [bits](uint16_t mark) {
        // Replaces the kill bits and keeps the others. If the mask were 0x0030, a mark of 0x0111
        // with bits 0x0020 would become 0x0121; bits of 0 clear the kill.
        return static_cast<uint16_t>((mark & ~filtering::MessageKindKillBits) | bits);
    };
    // A held row is not on screen yet, so changing its stored mark is enough for it to arrive
    // right.
    if (auto* held = callbacks_.HeldRow(accountId, position)) held->Data.MarkWord = marked(held->Data.MarkWord);
    if (const int row = list_.FindRow(accountId, position); row >= 0)
        rows_.SetItemImages(row, marked(list_.Row(row).Data.MarkWord));
    return true;
}

// ---------------------------------------------------------------------------
// Rows leaving and flags

void TWorkerReportsPresenter::ShowRecordLeft(int32_t accountId, int32_t position,
                                             const workercallbacks::TDeparture& departure) {
    // The record's row goes: a held one at once, a listed one with the next
    // showing (in runs, with one change of the selection for all of them);
    // once one went the shown counts move.
    auto& callbacks = callbacks_;
    // The order counts: a row still held is dropped before it was ever shown, and only otherwise
    // is the list searched. If neither step takes the row, gone is false and the shown counts
    // stay, so they move only with a row that really goes.
    const bool gone = departure.RemoveRow && (callbacks.DropHeldRow(accountId, position) ||
                                              (list_.FindRow(accountId, position) >= 0 &&
                                               callbacks.HoldLeavingRow(accountId, position)));
    if (gone) {
        mail_.MoveViewCounts(departure.ViewTotal, departure.ViewUnread);
        callbacks.RowLeft();
    }
    // Needed even when no row went, since captions and counts can be held as well.
    ScheduleHeldChanges();
}

void TWorkerReportsPresenter::ShowMessageFlag(int32_t accountId, int32_t position, uint8_t flag) {
    // The flag is only added, never cleared: 0x0100 with flag 0x04 gives 0x0104. A record without
    // a listed row is passed over.
    const int row = list_.FindRow(accountId, position);
    if (row >= 0)
        rows_.SetItemImages(
            row, static_cast<uint16_t>(list_.Row(row).Data.MarkWord | flag));
}

// ---------------------------------------------------------------------------
// Held changes

void TWorkerReportsPresenter::ScheduleHeldChanges() {
    if (!hooks_.checking()) {
        ShowHeldChanges();
        return;
    }
    // Made on first use and owned by window_, which is also the context of its connection.
    if (!tmrHeldChanges_) {
        tmrHeldChanges_ = new QTimer(&window_);
        tmrHeldChanges_->setObjectName("tmrHeldChanges");
        tmrHeldChanges_->setSingleShot(true);
        tmrHeldChanges_->setInterval(ArrivalsIntervalMs);
        QObject::connect(tmrHeldChanges_, &QTimer::timeout, &window_, [this] { ShowHeldChanges(); });
    }
    // A running timer is not started again, or a steady stream of reports would keep putting the
    // showing off. The first report sets the time and later ones join it.
    if (!tmrHeldChanges_->isActive()) tmrHeldChanges_->start();
}

void TWorkerReportsPresenter::ShowHeldChangesAtCheckEnd() {
    if (!hooks_.checking()) {
        ShowHeldChanges();
        return;
    }
    // The check still counts as running at this point, so the showing waits until control is back
    // in the event loop.
    QTimer::singleShot(0, &window_, [this] { ShowHeldChanges(); });
}

void TWorkerReportsPresenter::ShowHeldChanges() {
    // This showing takes what the timer was waiting for; the next report starts it again.
    if (tmrHeldChanges_) tmrHeldChanges_->stop();
    workercallbacks::THeldChanges held = callbacks_.TakeHeld();
    app::models::localcommands::TCommandResult shown;
    shown.Accounts = std::move(held.Captions);
    shown.ArrivingRows = std::move(held.Rows);
    shown.FolderView = held.FolderView;
    shown.CountsChanged = held.Counts;
    // The rows leave before the new ones arrive.
    const TRecordIds rest = held.LeavingRows.empty() ? TRecordIds() : hooks_.removeRecordRows(held.LeavingRows);
    // Runs even if some leaving rows are still listed, so new messages do not wait for a long
    // removal to finish.
    hooks_.applyResult(std::move(shown));
    // Rows that removeRecordRows hands back are held again and shown by another pass with no
    // delay. If 500 rows leave and the hook removes 200 at a time, 300 and then 100 come back, and
    // the third pass ends it.
    if (!rest.empty()) {
        // The rest after the window's other events (a SIGTERM among them).
        for (const auto& [accountId, position] : rest) callbacks_.HoldLeavingRow(accountId, position);
        QTimer::singleShot(0, &window_, [this] { ShowHeldChanges(); });
    }
    // Called on each pass, after the rows have been changed.
    hooks_.showHeldLines();
}

}  // namespace app
