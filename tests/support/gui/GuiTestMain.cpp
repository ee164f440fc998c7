// The one main of every window and dialog test: QApplication on the
// offscreen platform, the test hooks installed for the whole run.
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "gui/GuiTestBase.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::SetUiHooks(&testsupport::TestHooks());
    int result = RUN_ALL_TESTS();
    platform::SetUiHooks(nullptr);
    return result;
}
