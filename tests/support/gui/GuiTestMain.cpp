// The one main of every window and dialog test: QApplication on the
// offscreen platform, the test hooks and the nested dialogs' runner installed
// for the whole run.
#include <cstdlib>

#include <QApplication>
#include <gtest/gtest.h>

#include "gui/GuiTestBase.h"

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    platform::SetUiHooks(&testsupport::TestHooks());
    records::widgets::SetNestedDialogs(&testsupport::TestNestedDialogs());
    int result = RUN_ALL_TESTS();
    records::widgets::SetNestedDialogs(nullptr);
    platform::SetUiHooks(nullptr);
    return result;
}
