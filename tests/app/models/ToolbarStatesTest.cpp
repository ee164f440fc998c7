// The tool bar's buttons by what the window shows and does. No window.
#include <gtest/gtest.h>

#include "app/models/FolderKinds.h"
#include "app/models/ToolbarStates.h"

using app::models::ToolbarStates;
using app::models::TToolbarSituation;
using namespace app::models::folders;

TEST(ToolbarStatesTest, MessageButtonsGoByTheShownFolderAndTheSelection) {
    struct Case {
        int kind;
        int selected;
        bool kill, applyFilters, addFilterOrFriend;
    };
    // Two selected rows still allow kill and filtering, but adding a filter or friend needs
    // exactly one. The killed folders lose the kill button alone.
    for (const Case& c : {Case{fkInbox, 1, true, true, true},
                          Case{fkInbox, 2, true, true, false},
                          Case{fkInbox, 0, false, false, false},
                          Case{fkDeleted, 1, true, true, true},
                          Case{fkSpams, 1, true, true, true},
                          // Killed messages are gone from the server.
                          Case{fkKilled, 1, false, true, true},
                          Case{fkKilledRecent, 1, false, true, true},
                          Case{fkKilledUnread, 2, false, true, false},
                          // An account node and no node show no messages.
                          Case{fkAccount, 1, false, false, false},
                          Case{255, 1, false, false, false}}) {
        // A fresh situation for each case keeps the checking, updating and filtering flags at
        // their defaults. The one account matters: with none, checkAll and check would be off and
        // the shared expectations below would fail.
        TToolbarSituation now;
        now.kind = c.kind;
        now.selected = c.selected;
        now.accountCount = 1;
        const auto states = ToolbarStates(now);
        EXPECT_EQ(states.kill, c.kill) << c.kind << " " << c.selected;
        EXPECT_EQ(states.applyFilters, c.applyFilters) << c.kind << " " << c.selected;
        EXPECT_EQ(states.addFilterOrFriend, c.addFilterOrFriend) << c.kind << " " << c.selected;
        EXPECT_TRUE(states.checkAll && states.check && states.dialogs);
        EXPECT_FALSE(states.stopCheck);
    }
}

// One situation is changed step by step, so the order of the blocks matters.
TEST(ToolbarStatesTest, ChecksTheUpdateCheckAndRefilteringHoldButtonsBack) {
    TToolbarSituation now;
    now.kind = fkInbox;
    now.selected = 1;
    now.accountCount = 0;
    EXPECT_FALSE(ToolbarStates(now).checkAll) << "no account to check";
    EXPECT_FALSE(ToolbarStates(now).check);

    now.accountCount = 2;
    // A running check leaves kill and checkAll usable and turns on stopCheck, while dialogs and
    // adding a filter or friend are held back.
    now.checking = now.busy = true;
    auto states = ToolbarStates(now);
    EXPECT_TRUE(states.stopCheck && states.checkAll && states.kill);
    EXPECT_FALSE(states.dialogs || states.addFilterOrFriend);

    // Clears the checking flag of the step before, so the update check is tested alone; folder,
    // selection and accounts must then be set again.
    now = {};
    now.kind = fkInbox;
    now.selected = 1;
    now.accountCount = 2;
    now.updating = now.busy = true;
    states = ToolbarStates(now);
    EXPECT_FALSE(states.checkAll || states.check || states.kill || states.applyFilters || states.dialogs);

    // Busy stays true from the step before. Kill coming back therefore shows that the update check
    // held it, not busy itself.
    now.updating = false;
    now.applyingFilters = true;
    states = ToolbarStates(now);
    EXPECT_FALSE(states.applyFilters) << "one run at a time";
    EXPECT_TRUE(states.kill);
}
