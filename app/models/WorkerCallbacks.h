#pragma once
// What the check workers report to the window, decided without it: a new
// message, a message killed on the server, an old record removed before it is
// retrieved again, and a flag set in a record's mark word. Plain values go in
// (the callback's account, the record's status, read byte and mark word as
// they were, and the node the tree shows) and what to change comes out: the
// counters to move, whether the shown list takes or loses a row and how the
// shown counts move then. While a check runs the window shows the changes
// together now and then; this object keeps them meanwhile: the accounts whose
// captions change, the new rows, the rows that leave, and whether the status-bar counts and the
// folder view need showing. The window writes the inbox, moves the counters
// and shows what is held.
#include <cstdint>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "app/models/LocalCommands.h"
#include "app/models/MessageListModel.h"

namespace app::models {

namespace workercallbacks {

using localcommands::TCountChange;
using localcommands::TStoredState;

// The node the tree shows: its account id (-1 All Accounts) and folder kind
// (-1 the account node, whose page is the folder view).
struct TShownNode {
    int32_t AccountId = -1;
    int FolderKind = -1;
};

// What the window does for a new record. The counters change on the account
// and on All Accounts alike; when AddRow the window makes the record's row and
// holds it (HoldRow) and moves its shown counts by ViewTotal and ViewUnread.
struct TArrival {
    std::vector<TCountChange> Counts;
    bool AddRow = false;
    int32_t ViewTotal = 0;
    int32_t ViewUnread = 0;
};

// What the window does for a record that left its folder (killed on the
// server, or removed). When RemoveRow the record's row leaves the list: a held
// one through DropHeldRow, else the list's row of the record, held to leave
// with the next showing (HoldLeavingRow); once a row went (RowLeft) the shown
// counts move by ViewTotal and ViewUnread. When no row matches, nothing
// further happens.
struct TDeparture {
    std::vector<TCountChange> Counts;
    bool RemoveRow = false;
    int32_t ViewTotal = 0;
    int32_t ViewUnread = 0;
};

// The changes held for showing, as TakeHeld hands them over.
struct THeldChanges {
    // Accounts whose tree captions (and All Accounts') show new counts.
    std::vector<int32_t> Captions;
    // New rows for the shown list, in the order they came.
    std::vector<std::unique_ptr<TMessageRow>> Rows;
    // Records (account, position) whose listed rows leave the list.
    std::vector<std::pair<int32_t, int32_t>> LeavingRows;
    // The status-bar counts, and the folder view's rows with them.
    bool Counts = false;
    bool FolderView = false;
};

// The shown view concerns the account: All Accounts' nodes or the account's.
bool ShownViewConcerns(int32_t accountId, const TShownNode& shown);

class TWorkerCallbacks {
public:
    // AddNewMessage of a record stored with this status (0 inbox, 2 killed)
    // and mark word: a new record is unread.
    TArrival NewMessage(int32_t accountId, uint8_t status, uint16_t mark, const TShownNode& shown);
    // MessageKilledOnServer: the record moves from its folder to the killed
    // one, where it is not listed by a shown list.
    TDeparture KilledOnServer(int32_t accountId, const TStoredState& before, const TShownNode& shown);
    // RemoveInboxMessage: the record leaves the file.
    TDeparture Removed(int32_t accountId, const TStoredState& before, const TShownNode& shown);
    // SetMessageFlag: whether the shown list's row of the record (when there
    // is one) takes the flag. Counters, captions and order stay.
    static bool FlagShown(int32_t accountId, const TShownNode& shown);

    // The new row of an arrival waits for the next showing.
    void HoldRow(std::unique_ptr<TMessageRow> row);
    // The held row of the record; nullptr when none is held.
    TMessageRow* HeldRow(int32_t accountId, int32_t position);
    // The held row of the record no longer goes into the list; false when
    // none is held.
    bool DropHeldRow(int32_t accountId, int32_t position);
    // The listed row of a departure leaves the list with the next showing,
    // together with the others; false when it is leaving already.
    bool HoldLeavingRow(int32_t accountId, int32_t position) {
        return leaving_.insert({accountId, position}).second;
    }
    // A row of a departure went: the shown counts show anew.
    void RowLeft() { counts_ = true; }
    // The shown list goes (a new fill reads the records of held rows, and
    // lists no row that was to leave).
    void DropHeldRows() {
        rows_.clear();
        leaving_.clear();
    }

    bool HasHeld() const {
        return !captions_.empty() || !rows_.empty() || !leaving_.empty() || counts_ || folderView_;
    }
    // Hands over what is held and holds nothing after.
    THeldChanges TakeHeld();

private:
    using TRows = std::vector<std::unique_ptr<TMessageRow>>;
    // The held row of the record, or rows_.end().
    TRows::iterator FindHeld(int32_t accountId, int32_t position);
    TDeparture Departure(int32_t accountId, const TStoredState& before, const TShownNode& shown,
                         std::vector<TCountChange> counts);

    std::set<int32_t> captions_;
    TRows rows_;
    std::set<std::pair<int32_t, int32_t>> leaving_;
    bool counts_ = false;
    bool folderView_ = false;
};

}  // namespace workercallbacks

}  // namespace app::models
