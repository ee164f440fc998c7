// The check-status pane with its log tabs, the status bar and the tray icon:
// the tray's pictures, the engine's services and the tray and log pop-ups,
// forwarded to the pane (TCheckStatusPane), the tray (TTrayPresenter) and the
// new-mail window (TNewMailPrompts).
#include "app/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QMenu>

#include "checking/CheckAccounts.h"

namespace app {

// ---------------------------------------------------------------------------
// Log tabs and status bar (TCheckStatusPane)

void TfrmMain::AddLog(const std::string& text, checking::TLogColour colour) { checkStatus_->AddLog(-1, text, colour); }

void TfrmMain::AddAccountLog(int32_t accountId, const std::string& text, checking::TLogColour colour) {
    checkStatus_->AddLog(accountId, text, colour);
}

void TfrmMain::ClearAccountLog(int32_t accountId) { checkStatus_->ClearLog(accountId); }

void TfrmMain::ClearAllAccountsLog() { checkStatus_->ClearLog(-1); }

void TfrmMain::pmnuCheckStatusPopup() { checkStatus_->PrepareMenu(mailState_.AccountCount() > 0, UpdateCheckRunning(), *CheckManager); }

void TfrmMain::SetNextCheckPanelText(const std::string& text) { checkStatus_->SetNextCheckText(text); }

void TfrmMain::SetCheckStatePanelText(const std::string& text) { checkStatus_->SetCheckStateText(text); }

// ---------------------------------------------------------------------------
// Tray icon

// The tray's state (TTrayPresenter) and the new-mail window (TNewMailPrompts).

void TfrmMain::UpdateTrayState(bool checking) { tray_->Update(checking); }

void TfrmMain::RefreshTrayState() { tray_->Refresh(); }

void TfrmMain::TrayStarting() { tray_->Starting(); }

void TfrmMain::TrayExiting() { tray_->Exiting(); }

void TfrmMain::EnableTrayMenu(bool enabled) { tray_->EnableMenu(enabled); }

void TfrmMain::NotifyNewMail(const checking::TCheckAccountResults& roundResults) { tray_->NotifyNewMail(roundResults); }

bool TfrmMain::IsNewMailPromptOpen() { return newMailPrompts_->IsOpen(); }

void TfrmMain::AddNewMailPromptLine(const std::string& text) { newMailPrompts_->AddLine(text); }

void TfrmMain::SetNewMailPromptAutoCloseEnabled(bool enabled) { newMailPrompts_->SetAutoCloseEnabled(enabled); }

void TfrmMain::pmnuTrayIconOpenClick() { tiMainRestore(); }

void TfrmMain::pmnuTrayIconPopup() {
    tray_->PrepareMenu({CheckManager->IsChecking(), mailState_.AccountCount() > 0 && schedule_.AutoCheckAllowed() && !UpdateCheckRunning(),
                        !ProgramBusy() && !OptionsOpen, OptionsOpen, QApplication::activeModalWidget() || MessageBoxOpen,
                        mnuFileExit->isEnabled()});
}

}  // namespace app
