/*
 * Maps the folder kinds of the tree to stored statuses and mark bits, and decides which records a
 * list of a kind takes or loses. FolderStatus gives the base status, and SelectionOfKind adds the
 * mark, recent and unread tests on top of it. KindTakesNewRecord repeats those conditions for a
 * single arriving record, so a change to what a view selects has to be made in both.
 */
#include "app/models/FolderKinds.h"

using filtering::MessageKindFriend;
using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;
using filtering::MessageStatusDeleted;
using filtering::MessageStatusInbox;
using filtering::MessageStatusKilled;

namespace app::models {

namespace folders {

int FolderStatus(int kind) {
    // Kinds 0 to 2 have the same numbers as their statuses, so the kind itself is the answer; kind
    // 6, a view, gives 0 in the next test.
    if (kind >= fkInbox && kind <= fkKilled) return kind;
    if (kind >= fkInboxRecent && kind <= fkInboxUnread) return MessageStatusInbox;
    if (kind == fkKilledRecent || kind == fkKilledUnread) return MessageStatusKilled;
    return -1;
}

TFolderSelection SelectionOfKind(int kind) {
    TFolderSelection s;
    const int status = FolderStatus(kind);
    // An account node keeps the default selection, and -1 never reaches the cast below, where it
    // would become a huge index.
    if (status < 0) return s;
    s.statuses.set(static_cast<size_t>(status));
    switch (kind) {
        case fkSpams: s.markMask = MessageKindSpam; break;
        case fkPossibleSpams: s.markMask = MessageKindPossibleSpam; break;
        case fkSpamsAndPossibleSpams: s.markMask = MessageKindSpam | MessageKindPossibleSpam; break;
        case fkFriends: s.markMask = MessageKindFriend; break;
        default: break;
    }
    s.markTest = s.markMask != 0;
    s.recentTest = kind == fkInboxRecent || kind == fkKilledRecent;
    s.unreadOnly = kind == fkInboxUnread || kind == fkKilledUnread;
    return s;
}

platform::TDateTime RecentThreshold(int type, uint16_t days, platform::TDateTime programStart,
                                    platform::TDateTime roundStart, platform::TDateTime now) {
    switch (type) {
        case 1:
            // No round yet: every record counts.
            return roundStart >= platform::kMaxDate ? platform::kMinDate : roundStart;
        case 2: return now - days;
        default: return programStart;
    }
}

// Recent and unread kinds need only the status test here. An inbox record with both spam bits is
// taken by kinds 4, 5 and 6 as well as by the inbox, while the deleted folder takes nothing this
// way.
bool KindTakesNewRecord(int kind, uint8_t status, uint16_t mark) {
    switch (kind) {
        case fkInbox:
        case fkInboxRecent:
        case fkInboxUnread: return status == MessageStatusInbox;
        case fkSpams: return status == MessageStatusInbox && (mark & MessageKindSpam);
        case fkPossibleSpams: return status == MessageStatusInbox && (mark & MessageKindPossibleSpam);
        case fkSpamsAndPossibleSpams:
            return status == MessageStatusInbox && (mark & (MessageKindSpam | MessageKindPossibleSpam));
        case fkFriends: return status == MessageStatusInbox && (mark & MessageKindFriend);
        case fkKilled:
        case fkKilledRecent:
        case fkKilledUnread: return status == MessageStatusKilled;
        default: return false;
    }
}

bool KindLosesRecord(int kind, uint8_t status) {
    if (status == MessageStatusInbox) return kind == fkInbox || (kind >= fkInboxRecent && kind <= fkInboxUnread);
    if (status == MessageStatusDeleted) return kind == fkDeleted;
    return false;
}

}  // namespace folders

}  // namespace app::models
