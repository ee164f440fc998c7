#include "app/models/ToolbarStates.h"

#include "app/models/FolderKinds.h"

namespace app::models {

TToolbarStates ToolbarStates(const TToolbarSituation& now) {
    using namespace folders;
    // An account node shows no messages: for the message buttons it is no folder.
    const int kind = now.kind == fkAccount ? 255 : now.kind;
    const bool rows = now.selected > 0 && kind != 255;
    TToolbarStates states;
    states.checkAll = states.check = now.accountCount > 0 && !now.updating;
    states.stopCheck = now.checking;
    states.dialogs = !now.busy;
    // Killed messages are gone from the server already.
    states.kill = rows && kind != fkKilled && kind != fkKilledRecent && kind != fkKilledUnread && !now.updating;
    states.applyFilters = rows && !now.updating && !now.applyingFilters;
    states.addFilterOrFriend = kind != 255 && now.selected == 1 && !now.busy;
    return states;
}

}  // namespace app::models
