#pragma once
// The base of the main-window tests: the real window built as the program
// builds it (the start-up routine), in the test's own program folder, with
// the desktop (tray, work area, screen width) set by the test.
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include <QModelIndex>
#include <QString>

#include "app/Desktop.h"
#include "app/MainForm.h"
#include "app/StartUp.h"
#include "filtering/InboxFile.h"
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
    // Runs step while the window's next box is open, as a user acting
    // meanwhile: the test hooks record and answer the box first, and the
    // window gets the answer once step has run.
    void WhileNextBoxIsOpen(std::function<void()> step);
    // Runs steps while a dialog of the window holds automatic checks back
    // (the account import's wizard, which then imports nothing).
    void WhileADialogIsOpen(const std::function<void()>& steps);
    // The totals and unread counts by folder status (0 inbox, 1 deleted,
    // 2 killed) that the folder view shows for an account (-1 All Accounts):
    // its node is selected for the reading, then the node selected before.
    struct TShownCounts {
        filtering::TFolderCounts Total{}, Unread{};
    };
    TShownCounts FolderCounts(int32_t accountId);
    // Opens the menu as a click on it does (its items follow the state of the
    // moment) and closes it again: whether it offered the item, enabled and
    // shown.
    bool Offered(const char* menu, const char* item);
    // Picks the item from the menu; a test failure when the menu does not
    // offer it.
    void Pick(const char* menu, const char* item);
    // Checks the account as File > Check > <its name> does; false when that
    // submenu has no item for it.
    bool CheckFromFileMenu(int32_t accountId);
    // A round of checks runs: the tool bar's Stop button is enabled for it.
    bool RoundRunning();
    // The account's check log as its tab shows it ("" when it has none).
    std::string Log(int32_t accountId);

    // A desktop with or without a tray and with this work area and width.
    static void SetDesktop(bool tray, QRect workArea = QRect(0, 0, 1024, 700), int screenWidth = 1024);

    // The dialogs the start and the window open; they outlive the window.
    TTestDialogs dialogs;
    std::unique_ptr<app::TfrmMain> window;
    // What the start's dial-up manager finds: a NetworkManager that is not
    // running, unless a test says otherwise.
    std::unique_ptr<FakeNmcli> nmcli;

private:
    std::unique_ptr<platform::TUiHooks> boxStepHooks_;
};

}  // namespace testsupport
