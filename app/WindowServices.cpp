/*
 * Passes the checking engine's calls on to the parts of the main window, keeping no state but the
 * reference to that window. The inbox callbacks work in two steps: mailState_ handles the change
 * first, and workerReports_ then brings the rows up to date. The log, tray and new-mail prompt
 * calls go straight through, while StopAllChecks depends on the thread it is called from.
 */
#include "app/WindowServices.h"

#include <QThread>

#include "app/MainForm.h"
#include "checking/CheckAccounts.h"

namespace app {

// The inbox callbacks: the mail state changes the file and its counters, the
// workers' reports presenter shows the rows.

void TWindowServices::AddNewMessage(int32_t accountId, filtering::TInboxFile& inbox,
                                    filtering::TMessageRecord& record) {
    // Used without a null test, like the tray, log and prompt parts below, so the window must have
    // made them before the engine calls in.
    TWorkerReportsPresenter& shown = *window_.workerReports_;
    window_.mailState_.AddNewMessage(accountId, inbox, record, shown.ShownNode());
    // The row is not drawn here: the presenter shows it at once when no check runs, else with the
    // next timed showing.
    shown.ScheduleHeldChanges();
}

void TWindowServices::MessageKilledOnServer(int32_t accountId, filtering::TInboxFile& inbox, int32_t position) {
    TWorkerReportsPresenter& shown = *window_.workerReports_;
    // The mail state's call is an argument and so runs first; the row is looked up only after the
    // inbox has been dealt with.
    shown.ShowRecordLeft(accountId, position,
                         window_.mailState_.MessageKilledOnServer(accountId, inbox, position, shown.ShownNode()));
}

void TWindowServices::RemoveInboxMessage(int32_t accountId, filtering::TInboxFile& inbox, int32_t position) {
    TWorkerReportsPresenter& shown = *window_.workerReports_;
    shown.ShowRecordLeft(accountId, position,
                         window_.mailState_.RemoveInboxMessage(accountId, inbox, position, shown.ShownNode()));
}

void TWindowServices::SetMessageFlag(int32_t accountId, filtering::TInboxFile& inbox, int32_t position, uint8_t flag) {
    TWorkerReportsPresenter& shown = *window_.workerReports_;
    // When the mail state answers false the row is left as it is.
    if (window_.mailState_.SetMessageFlag(accountId, inbox, position, flag, shown.ShownNode()))
        shown.ShowMessageFlag(accountId, position, flag);
}

void TWindowServices::CheckFinished() { window_.workerReports_->ShowHeldChangesAtCheckEnd(); }

// The log tabs and the status bar (All Accounts' tab is id -1).

void TWindowServices::AddAccountLog(int32_t accountId, const std::string& text, checking::TLogColour colour) {
    window_.checkStatus_->AddLog(accountId, text, colour);
}

void TWindowServices::AddLog(const std::string& text, checking::TLogColour colour) {
    window_.checkStatus_->AddLog(-1, text, colour);
}

void TWindowServices::ClearAccountLog(int32_t accountId) { window_.checkStatus_->ClearLog(accountId); }

// Clears the one log with id -1; the accounts' own logs stay.
void TWindowServices::ClearAllAccountsLog() { window_.checkStatus_->ClearLog(-1); }

void TWindowServices::SetCheckStatePanelText(const std::string& text) { window_.checkStatus_->SetCheckStateText(text); }

// The check manager's services.

uint16_t TWindowServices::GetMaxCheckingThreadCount() { return window_.CheckThreadLimit; }

void TWindowServices::EnableExit(bool enabled) { window_.EnableExit(enabled); }

void TWindowServices::UpdateToolbar() { window_.UpdateToolbar(); }

// Called from another thread, or without a check manager, it returns at once and stops nothing, so
// its return alone does not prove that the checks have ended.
void TWindowServices::StopAllChecks() {
    // The check manager lives on the main thread only.
    if (window_.CheckManager && QThread::currentThread() == window_.thread()) window_.CheckManager->StopAllAndWait();
}

// The tray and the new-mail window.

void TWindowServices::UpdateTrayState(bool checking) { window_.tray_->Update(checking); }

// Changes only the tray icon; lines for the new-mail window come separately through
// AddNewMailPromptLine.
void TWindowServices::NotifyNewMail(const checking::TCheckAccountResults& roundResults) {
    window_.tray_->NotifyNewMail(roundResults);
}

// Gives what was last set with SetHidden; the window itself is not asked.
bool TWindowServices::IsHiddenInTray() { return window_.tray_->Hidden(); }

bool TWindowServices::IsNewMailPromptOpen() { return window_.newMailPrompts_->IsOpen(); }

// Neither IsOpen nor Allowed is asked here, so a caller that cares has to ask first.
void TWindowServices::AddNewMailPromptLine(const std::string& text) { window_.newMailPrompts_->AddLine(text); }

void TWindowServices::SetNewMailPromptAutoCloseEnabled(bool enabled) {
    window_.newMailPrompts_->SetAutoCloseEnabled(enabled);
}

bool TWindowServices::GetNewMailPromptAllowed() { return window_.newMailPrompts_->Allowed(); }

void TWindowServices::SetNewMailPromptAllowed(bool allowed) { window_.newMailPrompts_->SetAllowed(allowed); }

}  // namespace app
