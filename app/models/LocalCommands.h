#pragma once
// The message commands that work on the stored messages alone: Mark as Read
// and Unread, Mark as Spam, Possible Spam and Normal, Select by mark, Delete
// (to the deleted folder, or out of the file), Move to Inbox and Clear. Plain
// values go in (the shown folder kind, a row's stored state, its mark word)
// and what to change comes out: the record's new status, read byte or mark
// word, and the counters to change once that write went through. The mail
// state (MailState.h) reads and writes the inbox files by these.
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace app::models {

namespace localcommands {

// A change of one folder's counters (status 0 inbox, 1 deleted, 2 killed).
struct TCountChange {
    uint8_t Status = 0;
    int32_t Total = 0;
    int32_t Unread = 0;
    bool operator==(const TCountChange&) const = default;
};

// A record's stored folder and read byte, as read just before the change.
struct TStoredState {
    uint8_t Status = 0;
    bool Read = false;
};

// What becomes of a listed row's record. LeaveList: it is gone, or moved
// meanwhile, and the row only leaves the list; SetStatus: the record moves
// to NewStatus; DeleteRecord: it leaves the file. The counters (and, in a
// view, the shown counts) change once the write went through; then the row
// leaves the list.
struct TRowChange {
    enum class TAction { LeaveList, SetStatus, DeleteRecord };
    TAction Action = TAction::LeaveList;
    uint8_t NewStatus = 0;
    std::vector<TCountChange> Counts;
    int32_t ViewTotal = 0;
    int32_t ViewUnread = 0;
};

// Delete in a list of that kind: the inbox and its views move a record to
// the deleted folder, the other folders and views remove it from the file.
// A record no longer in the shown folder (or gone: no state) only leaves.
TRowChange DeleteChange(int kind, const std::optional<TStoredState>& stored);
// Move to Inbox from the deleted folder.
TRowChange UndeleteChange(const std::optional<TStoredState>& stored);

// A read byte set to value in a list of that kind: whether the record needs
// a write, and the unread counts to change once it went through.
struct TReadChange {
    bool Write = false;
    std::vector<TCountChange> Counts;
    int32_t ViewUnread = 0;
};
TReadChange ReadChange(int kind, uint8_t stored, uint8_t value);

// Mark as value (0 normal, else the possible-spam or the spam bit): whether a
// row with this cached mark word needs it, and the stored word's new value.
// Marking normal or possible spam also drops the kill of an earlier check.
bool NeedsMark(uint16_t mark, uint16_t value);
uint16_t MarkedWord(uint16_t stored, uint16_t value);

// Select All (all) or the rows whose mark word has a bit of mask: the runs of
// rows chosen, first and last row of each, in list order.
std::vector<std::pair<int, int>> RowsByMark(int rowCount, const std::function<uint16_t(int row)>& markOf, bool all,
                                            uint16_t mask);

// Clearing the deleted (status 1) or killed (2) folder empties a shown list
// of that kind.
bool ClearEmptiesList(uint8_t status, int kind);

}  // namespace localcommands

}  // namespace app::models
