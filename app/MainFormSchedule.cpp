// The check schedule and the check commands: the one-minute tick with the
// default and the accounts' own schedules, the next check time, the check at
// start-up, suspending, the stop commands, the Check, Run and Browse menus
// and the tool bar's enabling.
#include "app/MainForm.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QThread>
#include <QTreeView>

#include "checking/CheckAccounts.h"
#include "records/Settings.h"

using records::TSettings;

namespace app {

// ---------------------------------------------------------------------------
// The tick and the check commands (app/CheckCommands.cpp)

void TfrmMain::tmrCheckTimer() { checkCommands_->Tick(); }

void TfrmMain::StopAllChecks() {
    // The check manager lives on the main thread only.
    if (CheckManager && QThread::currentThread() == thread()) CheckManager->StopAllAndWait();
}

void TfrmMain::mnuFileCheckAllClick() { CheckManager->CheckAccounts({}); }
void TfrmMain::mnuFileStopCheckClick() { CheckManager->StopCheckAccounts({}); }
void TfrmMain::actnAccountCheckExecute() { checkCommands_->CheckAccount(accountTree_->GetSelectedAccountId()); }
void TfrmMain::actnAccountStopCheckExecute() { checkCommands_->StopCheck(accountTree_->GetSelectedAccountId()); }
void TfrmMain::actnAccountAdvancedForceStopCheckExecute() {
    // All Accounts has no force stop of its own.
    if (const int32_t id = accountTree_->GetSelectedAccountId(); id != -1) checkCommands_->ForceStopCheck(id);
}
void TfrmMain::pmnuCheckStatusCheckClick() { checkCommands_->CheckAccount(ActiveLogTag()); }
void TfrmMain::pmnuCheckStatusStopCheckClick() { checkCommands_->StopCheck(ActiveLogTag()); }
void TfrmMain::pmnuCheckStatusAdvancedForceStopCheckClick() {
    if (const int32_t id = ActiveLogTag(); id != -1) checkCommands_->ForceStopCheck(id);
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
    const int kind = accountTree_->GetSelectedFolderKind() == -1 ? 255 : accountTree_->GetSelectedFolderKind();
    const bool checking = CheckManager && CheckManager->IsChecking();
    const bool updating = UpdateThread != nullptr;
    // Only none, one or more tell the buttons apart.
    const int selected = lvwMessageView->selectionModel() ? messageList_->SelectedRowCountUpTo(2) : 0;
    tlbtnCheckAll->setEnabled(AccountCount > 0 && !updating);
    tlbtnCheck->setEnabled(AccountCount > 0 && !updating);
    tlbtnStopCheck->setEnabled(checking);
    const bool busy = ProgramBusy();
    for (QAction* button : {tlbtnFilters, tlbtnFriends, tlbtnFilterUpdates, tlbtnOptions}) button->setEnabled(!busy);
    tlbtnKill->setEnabled(selected > 0 && kind != 2 && kind != 9 && kind != 10 && kind != 255 && !updating);
    tlbtnApplyFilters->setEnabled(selected > 0 && kind != 255 && !updating && !ApplyingFilters());
    for (QAction* button : {tlbtnAddFilter, tlbtnAddFriend}) button->setEnabled(kind != 255 && selected == 1 && !busy);
}

}  // namespace app
