#pragma once
// Which of the main window's tool-bar buttons are enabled, from what the
// window shows and does at the moment.
#include <cstdint>

namespace app::models {

struct TToolbarSituation {
    // The selected node's folder kind: -1 an account node, 255 none.
    int kind = 255;
    // Selected rows of the message list (only none, one or more matter).
    int selected = 0;
    int32_t accountCount = 0;
    bool checking = false;
    // The start's update check runs.
    bool updating = false;
    // The program is at work on its files (a check, the update check or a
    // re-filtering run).
    bool busy = false;
    bool applyingFilters = false;
};

struct TToolbarStates {
    bool checkAll = false;
    bool check = false;
    bool stopCheck = false;
    // Filters, Friends, Filter updates and Options.
    bool dialogs = false;
    bool kill = false;
    bool applyFilters = false;
    // Add Filter and Add Friend.
    bool addFilterOrFriend = false;
};

TToolbarStates ToolbarStates(const TToolbarSituation& now);

}  // namespace app::models
