#pragma once
// The folders and views of the account tree: what each kind selects from an
// account's inbox, the folder whose counters it belongs to, and which new
// records a shown kind takes.
#include <cstdint>

#include "filtering/InboxFile.h"
#include "platform/DateTime.h"

namespace app::models {

namespace folders {

// Folder kinds of the tree's nodes.
enum TFolderKind : int8_t {
    fkAccount = -1,        // the account node: the folder view
    fkInbox = 0,
    fkDeleted = 1,
    fkKilled = 2,
    fkInboxRecent = 3,
    fkSpams = 4,
    fkPossibleSpams = 5,
    fkSpamsAndPossibleSpams = 6,
    fkFriends = 7,
    fkInboxUnread = 8,
    fkKilledRecent = 9,
    fkKilledUnread = 10,
};

// The status (0 inbox, 1 deleted, 2 killed) whose counters and records the
// kind belongs to; -1 for an account node.
int FolderStatus(int kind);
// Kinds 3 to 10: views, with no stored counters of their own.
inline bool IsView(int kind) { return kind >= fkInboxRecent && kind <= fkKilledUnread; }

// What a scan of an inbox passes for one kind.
using TFolderSelection = filtering::TInboxSelection;

// The selection of a folder or view; the recent threshold is left 0 (see
// RecentThreshold). An account node selects nothing.
TFolderSelection SelectionOfKind(int kind);

// The earliest record time a Recent view shows, by the setting's type: 0 the
// program's start, 1 the start of the latest round of checks (every record
// before the first round, whose start is then kMaxDate or 0), 2 the last
// `days` days counted back from now.
platform::TDateTime RecentThreshold(int type, uint16_t days, platform::TDateTime programStart,
                                    platform::TDateTime roundStart, platform::TDateTime now);

// A record that has just arrived with this status and mark word belongs in a
// shown list of this kind (a new record is recent and unread).
bool KindTakesNewRecord(int kind, uint8_t status, uint16_t mark);
// A record of this status leaves a shown list of this kind when it is killed
// on the server or removed: the inbox and its views for status 0, the
// deleted folder for status 1; killed lists never lose it this way.
bool KindLosesRecord(int kind, uint8_t status);

}  // namespace folders

}  // namespace app::models
