/*
 * Translates worker reports into counter and row changes, and gathers what has to be shown until
 * TakeHeld hands it over. A new, killed or removed record marks its account's caption before the
 * shown node is looked at, because the counters move whichever node is shown. Row changes come
 * back only for a view that concerns the account, and the window then carries them out through the
 * methods that hold or drop rows.
 */
#include "app/models/WorkerCallbacks.h"

#include <algorithm>

#include "app/models/FolderKinds.h"
#include "filtering/MessageRecord.h"

using filtering::MessageStatusKilled;

namespace app::models {

namespace workercallbacks {

using namespace folders;

bool ShownViewConcerns(int32_t accountId, const TShownNode& shown) {
    return shown.AccountId == -1 || shown.AccountId == accountId;
}

TArrival TWorkerCallbacks::NewMessage(int32_t accountId, uint8_t status, uint16_t mark, const TShownNode& shown) {
    TArrival arrival;
    arrival.Counts = {{status, 1, 1}};
    captions_.insert(accountId);
    if (!ShownViewConcerns(accountId, shown)) return arrival;
    if (shown.FolderKind == fkAccount) {
        // The account node lists no messages, so its folder view is refreshed and no row is asked
        // for.
        counts_ = folderView_ = true;
    } else if (KindTakesNewRecord(shown.FolderKind, status, mark)) {
        arrival.AddRow = true;
        // For a kind that is no view the row is still added, but both shown-count changes stay 0.
        if (IsView(shown.FolderKind)) arrival.ViewTotal = arrival.ViewUnread = 1;
        counts_ = true;
    }
    return arrival;
}

// Shared by KilledOnServer and Removed, which differ only in the counter changes they pass.
TDeparture TWorkerCallbacks::Departure(int32_t accountId, const TStoredState& before, const TShownNode& shown,
                                       std::vector<TCountChange> counts) {
    TDeparture departure;
    departure.Counts = std::move(counts);
    captions_.insert(accountId);
    if (!ShownViewConcerns(accountId, shown)) return departure;
    const int k = shown.FolderKind;
    if (k == fkAccount) {
        counts_ = folderView_ = true;
    } else if (KindLosesRecord(k, before.Status)) {
        // Unlike in NewMessage, counts_ stays as it is: a matching row may not be found, and
        // RowLeft sets it once one went.
        departure.RemoveRow = true;
        // The views of the inbox count their rows; killed lists never lose one here.
        if (k >= fkInboxRecent && k <= fkInboxUnread) {
            departure.ViewTotal = -1;
            departure.ViewUnread = before.Read ? 0 : -1;
        }
    }
    return departure;
}

TDeparture TWorkerCallbacks::KilledOnServer(int32_t accountId, const TStoredState& before, const TShownNode& shown) {
    const int32_t unread = before.Read ? 0 : 1;
    // An unread inbox record gives {0, -1, -1} and {2, 1, 1}, so it counts as unread in the killed
    // folder too; a read one moves only the totals.
    return Departure(accountId, before, shown, {{before.Status, -1, -unread}, {MessageStatusKilled, 1, unread}});
}

TDeparture TWorkerCallbacks::Removed(int32_t accountId, const TStoredState& before, const TShownNode& shown) {
    const int32_t unread = before.Read ? 0 : 1;
    return Departure(accountId, before, shown, {{before.Status, -1, -unread}});
}

bool TWorkerCallbacks::FlagShown(int32_t accountId, const TShownNode& shown) {
    return ShownViewConcerns(accountId, shown) && shown.FolderKind != fkAccount;
}

void TWorkerCallbacks::HoldRow(std::unique_ptr<TMessageRow> row) { rows_.push_back(std::move(row)); }

// Both values have to match, as positions of different accounts can coincide. The iterator holds
// only until rows_ changes.
TWorkerCallbacks::TRows::iterator TWorkerCallbacks::FindHeld(int32_t accountId, int32_t position) {
    return std::find_if(rows_.begin(), rows_.end(), [&](const std::unique_ptr<TMessageRow>& row) {
        return row->Data.AccountId == accountId && row->Data.RecordPos == position;
    });
}

// The row stays owned by rows_. Holding further rows leaves the pointer valid, since only the
// unique_ptrs move, but dropping this row ends it.
TMessageRow* TWorkerCallbacks::HeldRow(int32_t accountId, int32_t position) {
    const auto it = FindHeld(accountId, position);
    return it == rows_.end() ? nullptr : it->get();
}

bool TWorkerCallbacks::DropHeldRow(int32_t accountId, int32_t position) {
    const auto it = FindHeld(accountId, position);
    if (it == rows_.end()) return false;
    rows_.erase(it);
    return true;
}

THeldChanges TWorkerCallbacks::TakeHeld() {
    THeldChanges held;
    // The set has already merged repeated reports, so each account comes once, in ascending order.
    held.Captions.assign(captions_.begin(), captions_.end());
    held.Rows = std::move(rows_);
    held.LeavingRows.assign(leaving_.begin(), leaving_.end());
    held.Counts = counts_;
    held.FolderView = folderView_;
    // The sets were only copied and a moved-from vector has no promised content, so all are
    // cleared; otherwise HasHeld could stay true and the same changes be shown twice.
    captions_.clear();
    rows_.clear();
    leaving_.clear();
    counts_ = folderView_ = false;
    return held;
}

}  // namespace workercallbacks

}  // namespace app::models
