// The check-status pane with its log tabs, the status bar and the tray icon:
// the tray's pictures and the tray and log pop-ups, forwarded to the pane (TCheckStatusPane), the tray (TTrayPresenter) and the
// new-mail window (TNewMailPrompts).
#include "app/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "checking/CheckAccounts.h"

namespace app {

// ---------------------------------------------------------------------------
// Log tabs and status bar (TCheckStatusPane)

void TfrmMain::pmnuCheckStatusPopup() { checkStatus_->PrepareMenu(mailState_.AccountCount() > 0, UpdateCheckRunning(), *CheckManager); }

void TfrmMain::SetNextCheckPanelText(const std::string& text) { checkStatus_->SetNextCheckText(text); }

// ---------------------------------------------------------------------------
// Tray icon

// The tray's state (TTrayPresenter) and the new-mail window (TNewMailPrompts).

void TfrmMain::RefreshTrayState() { tray_->Refresh(); }

void TfrmMain::TrayStarting() { tray_->Starting(); }

void TfrmMain::TrayExiting() { tray_->Exiting(); }

void TfrmMain::EnableTrayMenu(bool enabled) { tray_->EnableMenu(enabled); }

void TfrmMain::pmnuTrayIconOpenClick() { tiMainRestore(); }

void TfrmMain::pmnuTrayIconPopup() {
    const app::models::TProgramState now = commandRules_.State();
    using app::models::CommandState;
    tray_->PrepareMenu({.Checking = CommandState(TCommand::StopCheckAll, now).Allowed(),
                        .CanCheck = CommandState(TCommand::TrayCheckAll, now).Allowed(),
                        .OptionsAllowed = CommandState(TCommand::TrayOptions, now).Allowed(),
                        .OptionsOpen = now.optionsOpen,
                        .DialogOpen = QApplication::activeModalWidget() || MessageBoxOpen,
                        .ExitEnabled = mnuFileExit->isEnabled()});
}

}  // namespace app
