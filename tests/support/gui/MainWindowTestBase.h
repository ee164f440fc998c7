#pragma once
// The base of the main-window tests: the real window built as the program
// builds it (the start-up routine), in the test's own program folder, with
// the desktop (tray, work area, screen width) set by the test.
#include <memory>

#include "app/Desktop.h"
#include "app/MainForm.h"
#include "app/StartUp.h"
#include "FakeNmcli.h"
#include "gui/GuiTestBase.h"
#include "gui/TestDialogs.h"

namespace testsupport {

class MainWindowTest : public GuiTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the start-up routine; the window (when it got that far) is kept
    // in window and its exit code returned.
    int Start();
    // Ends the window as the program does at exit (its shut-down included).
    void Finish();

    // A desktop with or without a tray and with this work area and width.
    static void SetDesktop(bool tray, QRect workArea = QRect(0, 0, 1024, 700), int screenWidth = 1024);

    // The dialogs the start and the window open; they outlive the window.
    TTestDialogs dialogs;
    std::unique_ptr<TfrmMain> window;
    // What the start's dial-up manager finds: a NetworkManager that is not
    // running, unless a test says otherwise.
    std::unique_ptr<FakeNmcli> nmcli;
};

}  // namespace testsupport
