// The tray icon's look without a tray: the mode and hint of a round running
// or resting, and what a round's new mail shows by the report type.
#include <gtest/gtest.h>

#include "app/models/TrayLook.h"
#include "RoundResults.h"

namespace tray = app::models::tray;
using tray::TTrayLook;

using testsupport::RoundResults;

TEST(TrayLookModelTest, RestingCheckingStartingAndExiting) {
    EXPECT_EQ(tray::CheckingLook(false, false, "MK"), (TTrayLook{0, {}, "MK"}));
    EXPECT_EQ(tray::CheckingLook(false, true, "MK"), (TTrayLook{1, {}, "MK - Suspended"}));
    EXPECT_EQ(tray::CheckingLook(true, false, "MK"), (TTrayLook{2, {}, "MK - Checking..."}));
    EXPECT_EQ(tray::CheckingLook(true, true, "MK"), (TTrayLook{3, {}, "MK - Checking..."}));
    EXPECT_EQ(tray::StartingLook(true, "MK"), (TTrayLook{1, {}, "MK - Starting..."}));
    EXPECT_EQ(tray::ExitingLook(false, "MK"), (TTrayLook{0, {}, "MK - Exiting..."}));
}

TEST(TrayLookModelTest, NewMailByTheReportType) {
    struct Case {
        int type;
        bool autoCheckOff;
        checking::TCheckAccountResults round;
        TTrayLook look;
    } cases[] = {
        // By kind: each kind present, plain new mail only without one.
        {0, false, RoundResults(6, 1, 2, 3), {4, {3, 4, 5}, "MK - you have 6 new messages"}},
        {0, false, RoundResults(3, 3, 0, 0), {4, {5}, "MK - you have 3 new messages"}},
        {0, false, RoundResults(1, 0, 0, 0), {4, {1}, "MK - you have 1 new message"}},
        {0, true, RoundResults(2, 0, 0, 0), {4, {2}, "MK - you have 2 new messages"}},
        // New mail alone, whatever its kind.
        {1, false, RoundResults(3, 3, 0, 0), {4, {1}, "MK - you have 3 new messages"}},
        {1, true, RoundResults(3, 3, 0, 0), {4, {2}, "MK - you have 3 new messages"}},
        // Nothing to report: the resting look.
        {0, false, RoundResults(0, 0, 0, 0), {0, {}, "MK"}},
        {1, true, RoundResults(0, 0, 0, 0), {1, {}, "MK - Suspended"}},
        {2, false, RoundResults(3, 3, 0, 0), {0, {}, "MK"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " off " << c.autoCheckOff << " new "
                                        << c.round.newMessages);
        EXPECT_EQ(tray::NewMailLook(c.type, c.autoCheckOff, c.round, "MK"), c.look);
    }
}

TEST(TrayLookModelTest, ThePicturesAModeShowsInTurn) {
    EXPECT_EQ(tray::ModeFrames(0, {3}), (std::vector<int>{0}));
    EXPECT_EQ(tray::ModeFrames(1, {}), (std::vector<int>{1}));
    EXPECT_EQ(tray::ModeFrames(3, {}), (std::vector<int>{0, 1, 2}));
    // The plain picture first, then the chosen ones in order; others ignored.
    EXPECT_EQ(tray::ModeFrames(4, {5, 3, 9, 0, 3}), (std::vector<int>{0, 3, 5}));
}
