// The check schedule and the check commands: the one-minute tick with the
// default and the accounts' own schedules, the next check time, the check at
// start-up, suspending, the stop commands, the Check, Run and Browse menus
// and the tool bar's enabling.
#include "app/MainForm.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QThread>
#include <QTreeView>

#include "app/ServerCommandsPresenter.h"
#include "checking/CheckAccounts.h"
#include "records/Settings.h"

using records::TSettings;

namespace app {

// ---------------------------------------------------------------------------
// The tick and the check commands (app/CheckCommands.cpp)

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

// ---------------------------------------------------------------------------
// The tool bar

void TfrmMain::StopAllChecks() {
    // The check manager lives on the main thread only.
    if (CheckManager && QThread::currentThread() == thread()) CheckManager->StopAllAndWait();
}

void TfrmMain::UpdateToolbar() {
    const app::models::TProgramState now = commandRules_.State();
    const std::pair<QAction*, TCommand> buttons[] = {
        {tlbtnCheckAll, TCommand::CheckAll},       {tlbtnCheck, TCommand::CheckMenu},
        {tlbtnStopCheck, TCommand::StopCheckAll},  {tlbtnFilters, TCommand::FilterDialogs},
        {tlbtnFriends, TCommand::FilterDialogs},   {tlbtnFilterUpdates, TCommand::FilterDialogs},
        {tlbtnOptions, TCommand::Options},         {tlbtnKill, TCommand::Kill},
        {tlbtnApplyFilters, TCommand::ApplyFilters}, {tlbtnAddFilter, TCommand::AddFilter},
        {tlbtnAddFriend, TCommand::AddFriend},
    };
    // A button is never hidden by its rule: one whose menu item hides greys.
    for (const auto& [button, command] : buttons)
        button->setEnabled(app::models::CommandState(command, now).Allowed());
}

}  // namespace app
