/*
 * Computes what a command on stored messages has to change, without touching a file or a list
 * itself. The row functions compare the stored state with the shown kind and return the action
 * together with matching counter changes, which the caller applies after its write. The mark
 * functions work on bare mark words, and RowsByMark turns a test of each row into selection runs.
 */
#include "app/models/LocalCommands.h"

#include <algorithm>

#include "app/models/FolderKinds.h"
#include "filtering/MessageRecord.h"

using filtering::MessageKindKillBits;
using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;
using filtering::MessageStatusDeleted;
using filtering::MessageStatusInbox;
using filtering::MessageStatusKilled;

namespace app::models {

using namespace folders;

namespace localcommands {

TRowChange DeleteChange(int kind, const std::optional<TStoredState>& stored) {
    TRowChange change;
    const int status = FolderStatus(kind);
    // An account node has status -1, which no stored status equals, so it also ends here with the
    // default LeaveList and no counter changes.
    if (!stored || stored->Status != status) return change;
    const int32_t unread = stored->Read ? 0 : 1;
    if (kind == fkInbox || (kind >= fkInboxRecent && kind <= fkInboxUnread)) {
        change.Action = TRowChange::TAction::SetStatus;
        change.NewStatus = MessageStatusDeleted;
        // What one folder loses the other gains: an unread message gives {0, -1, -1} and {1, +1,
        // +1}, a read one leaves both unread counts alone.
        change.Counts = {{MessageStatusInbox, -1, -unread}, {MessageStatusDeleted, 1, unread}};
    } else {
        change.Action = TRowChange::TAction::DeleteRecord;
        change.Counts = {{static_cast<uint8_t>(status), -1, -unread}};
    }
    if (IsView(kind)) {
        change.ViewTotal = -1;
        change.ViewUnread = -unread;
    }
    return change;
}

TRowChange UndeleteChange(const std::optional<TStoredState>& stored) {
    TRowChange change;
    if (!stored || stored->Status != MessageStatusDeleted) return change;
    const int32_t unread = stored->Read ? 0 : 1;
    change.Action = TRowChange::TAction::SetStatus;
    change.NewStatus = MessageStatusInbox;
    change.Counts = {{MessageStatusDeleted, -1, -unread}, {MessageStatusInbox, 1, unread}};
    return change;
}

// The kind must be a folder or a view, since the -1 of an account node would turn into 255 in the
// cast below. Setting 0 to 1 lowers the unread count by one, and setting 1 to 0 raises it; the
// total stays the same.
TReadChange ReadChange(int kind, uint8_t stored, uint8_t value) {
    TReadChange change;
    if (stored == value) return change;
    change.Write = true;
    const int32_t d = value == 1 ? -1 : 1;
    change.Counts = {{static_cast<uint8_t>(FolderStatus(kind)), 0, d}};
    if (IsView(kind)) change.ViewUnread = d;
    return change;
}

bool NeedsMark(uint16_t mark, uint16_t value) {
    if (value == 0) return (mark & (MessageKindPossibleSpam | MessageKindSpam)) != 0;
    return (mark & value) == 0;
}

uint16_t MarkedWord(uint16_t stored, uint16_t value) {
    // A message the user no longer calls spam keeps no kill pending from an earlier check.
    const uint16_t cleared = value == MessageKindSpam ? MessageKindPossibleSpam | MessageKindSpam
                                                      : MessageKindPossibleSpam | MessageKindSpam | MessageKindKillBits;
    // Bits outside the cleared set survive, so other marks on the message are kept, and a value of
    // 0 only clears.
    return static_cast<uint16_t>((stored & ~cleared) | value);
}

std::vector<std::pair<int, int>> RowsByMark(int rowCount, const std::function<uint16_t(int row)>& markOf, bool all,
                                            uint16_t mask) {
    std::vector<std::pair<int, int>> runs;
    int start = -1;
    // The loop runs one step past the last row so that a run reaching the end is closed too. With
    // rows 1, 2 and 4 of five chosen, the result is {1, 2} and {4, 4}. The extra step never calls
    // markOf, and neither does a call with all set.
    for (int row = 0; row <= rowCount; ++row) {
        const bool chosen = row < rowCount && (all || (markOf(row) & mask) != 0);
        if (chosen && start < 0) start = row;
        if (!chosen && start >= 0) {
            runs.emplace_back(start, row - 1);
            start = -1;
        }
    }
    return runs;
}

bool ClearEmptiesList(uint8_t status, int kind) {
    return (status == MessageStatusDeleted && kind == fkDeleted) ||
           (status == MessageStatusKilled && (kind == fkKilled || kind == fkKilledRecent || kind == fkKilledUnread));
}

}  // namespace localcommands

}  // namespace app::models
