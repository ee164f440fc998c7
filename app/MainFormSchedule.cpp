// The check schedule and the check commands: the one-minute tick with the
// default and the accounts' own schedules, the next check time, the check at
// start-up, suspending, the stop commands, the Check, Run and Browse menus
// and the tool bar's enabling.
#include "app/MainForm.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QTreeView>

#include "app/ServerCommandsPresenter.h"
#include "app/models/ToolbarStates.h"
#include "checking/CheckAccounts.h"
#include "records/Settings.h"

using records::TSettings;

namespace app {

// ---------------------------------------------------------------------------
// The tick and the check commands (app/CheckCommands.cpp)

void TfrmMain::tmrCheckTimer() { checkCommands_->Tick(); }

void TfrmMain::mnuFileCheckAllClick() { CheckManager->CheckAccounts({}); }
void TfrmMain::mnuFileStopCheckClick() { CheckManager->StopCheckAccounts({}); }
void TfrmMain::actnAccountCheckExecute() { checkCommands_->CheckAccount(accountTree_->GetSelectedAccountId()); }
void TfrmMain::actnAccountStopCheckExecute() { checkCommands_->StopCheck(accountTree_->GetSelectedAccountId()); }
void TfrmMain::actnAccountAdvancedForceStopCheckExecute() {
    // All Accounts has no force stop of its own.
    if (const int32_t id = accountTree_->GetSelectedAccountId(); id != -1) checkCommands_->ForceStopCheck(id);
}
void TfrmMain::pmnuCheckStatusCheckClick() { checkCommands_->CheckAccount(checkStatus_->ActiveLogTag()); }
void TfrmMain::pmnuCheckStatusStopCheckClick() { checkCommands_->StopCheck(checkStatus_->ActiveLogTag()); }
void TfrmMain::pmnuCheckStatusAdvancedForceStopCheckClick() {
    if (const int32_t id = checkStatus_->ActiveLogTag(); id != -1) checkCommands_->ForceStopCheck(id);
}

void TfrmMain::mnuToolsSuspendClick() {
    auto* item = qobject_cast<QAction*>(sender());
    const bool on = item ? item->isChecked() : !schedule_.Suspended();
    mnuToolsSuspend->setChecked(on);
    pmnuTrayIconSuspend->setChecked(on);
    TSettings().SetSuspend(on);
    checkCommands_->SetSuspended(on);
}

// ---------------------------------------------------------------------------
// The Check, Run and Browse menus

void TfrmMain::CheckMenuClick() {
    if (auto* item = qobject_cast<QAction*>(sender())) checkCommands_->CheckAccount(item->data().toInt());
}

void TfrmMain::RunProgramMenuClick() {
    if (auto* item = qobject_cast<QAction*>(sender())) TCheckCommands::RunProgram(item->data().toInt());
}

// ---------------------------------------------------------------------------
// The tool bar

void TfrmMain::UpdateToolbar() {
    app::models::TToolbarSituation now;
    now.kind = accountTree_->GetSelectedFolderKind();
    // Only none, one or more tell the buttons apart.
    now.selected = lvwMessageView->selectionModel() ? messageList_->SelectedRowCountUpTo(2) : 0;
    now.accountCount = mailState_.AccountCount();
    now.checking = CheckManager && CheckManager->IsChecking();
    now.updating = UpdateCheckRunning();
    now.busy = ProgramBusy();
    now.applyingFilters = serverCommands_->ApplyingFilters();
    const app::models::TToolbarStates states = app::models::ToolbarStates(now);
    tlbtnCheckAll->setEnabled(states.checkAll);
    tlbtnCheck->setEnabled(states.check);
    tlbtnStopCheck->setEnabled(states.stopCheck);
    for (QAction* button : {tlbtnFilters, tlbtnFriends, tlbtnFilterUpdates, tlbtnOptions})
        button->setEnabled(states.dialogs);
    tlbtnKill->setEnabled(states.kill);
    tlbtnApplyFilters->setEnabled(states.applyFilters);
    for (QAction* button : {tlbtnAddFilter, tlbtnAddFriend}) button->setEnabled(states.addFilterOrFriend);
}

}  // namespace app
