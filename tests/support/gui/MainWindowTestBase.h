#pragma once
// The base of the main-window tests: the real window built as the program
// builds it (the start-up routine), in the test's own program folder, with
// the desktop (tray, work area, screen width) set by the test.
#include <cstdint>
#include <memory>
#include <utility>

#include <QModelIndex>
#include <QString>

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

    // --- Driving the window as a user does: controls by object name, the
    // models by rows and roles ---
    // A control or action of the window by its object name (a test failure
    // when there is none).
    template <class T = QWidget>
    T* Control(const char* name) { return findWidget<T>(window.get(), name); }
    // Triggers the window's action of that name (false when missing or
    // disabled).
    bool Trigger(const char* name) { return trigger(window.get(), name); }
    // The account tree's node of an account (-1 All Accounts) and folder kind
    // (-1 the account node itself); invalid when the tree has none.
    QModelIndex FindNode(int32_t accountId, int folderKind = -1);
    // Selects that node as a click in the tree does; false when there is none.
    bool SelectNode(int32_t accountId, int folderKind = -1);
    // The account and folder kind of the selected node ({-2, -2} for none).
    std::pair<int32_t, int> SelectedNode();
    // The message list's model, as the list view shows it.
    QAbstractItemModel* MessageRows();
    // The text of the status bar's panel (0 messages, 1 next check, 2 state).
    QString StatusPanelText(int panel);
    // Checks the account as File > Check > <its name> does; false when that
    // submenu has no item for it.
    bool CheckFromFileMenu(int32_t accountId);
    // A round of checks runs: the tool bar's Stop button is enabled for it.
    bool RoundRunning();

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
