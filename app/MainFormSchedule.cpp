// The check schedule and the check commands: the one-minute tick with the
// default and the accounts' own schedules, the next check time, the check at
// start-up, suspending, the stop commands, the Check, Run and Browse menus
// and the tool bar's enabling.
#include "app/MainForm.h"

#include <algorithm>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QItemSelectionModel>
#include <QThread>
#include <QTimer>
#include <QTreeView>

#include "app/AppTexts.h"
#include "checking/CheckAccounts.h"
#include "platform/QtText.h"
#include "platform/StringTable.h"
#include "records/AccountsFile.h"
#include "records/ProgramsFile.h"
#include "records/RecordTexts.h"
#include "records/Settings.h"

using app::models::TCheckSchedule;

using records::ProgramTypeWebpage;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TProgramRecord;
using records::TProgramsFile;
using records::TSettings;
using records::sConfirm;

namespace app {

namespace {
// Empties the menus; their items go once the current event is handled.
void ClearMenus(std::initializer_list<QMenu*> menus) {
    for (QMenu* menu : menus) {
        for (QAction* item : menu->actions()) {
            menu->removeAction(item);
            item->deleteLater();
        }
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// The tick and the next check time

void TfrmMain::tmrCheckTimer() {
    if (CheckTimerBusy) return;
    CheckTimerBusy = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{CheckTimerBusy};

    const std::vector<int32_t> due = schedule_.Tick(CurrentTime());
    if (!due.empty()) {
        CheckAccounts(due);
        ShowNextCheckTime();
    }
}

bool TfrmMain::IsAutoCheckOff() const { return schedule_.IsAutoCheckOff(); }

void TfrmMain::ShowNextCheckTime() {
    SetNextCheckPanelText(TCheckSchedule::NextCheckText(
        tmrCheck->isActive() && AccountCount > 0 ? GetNextCheckTime(CurrentTime()) : platform::kMinDate));
}

void TfrmMain::UpdateCheckTimer() {
    if (IsAutoCheckOff()) {
        tmrCheck->stop();
    } else if (!tmrCheck->isActive()) {
        schedule_.RestartTicks();
        tmrCheck->start();
    }
    ShowNextCheckTime();
    RefreshTrayState();
}

// ---------------------------------------------------------------------------
// Starting, suspending and stopping checks

void TfrmMain::CheckAccount(int32_t id) {
    if (id == -1)
        CheckManager->CheckAccounts({});
    else
        CheckManager->CheckAccount(checking::TCheckAccountParas(id, true, false));
}

void TfrmMain::CheckAccounts(const std::vector<int32_t>& ids) {
    std::vector<checking::TCheckAccountParas> requests;
    requests.reserve(ids.size());
    for (int32_t id : ids) requests.emplace_back(id, true, false);
    CheckManager->CheckAccounts(requests);
}

void TfrmMain::StopCheck(int32_t id) {
    if (id == -1)
        CheckManager->StopCheckAccounts({});
    else
        CheckManager->StopCheckAccount(id);
}

void TfrmMain::StopAllChecks() {
    // The check manager lives on the main thread only.
    if (CheckManager && QThread::currentThread() == thread()) CheckManager->StopAllAndWait();
}

void TfrmMain::ForceStopCheck(int32_t id) {
    if (std::find(ForceStoppingIds.begin(), ForceStoppingIds.end(), id) != ForceStoppingIds.end()) return;
    // Held while the box is open too, so a second request in the meantime
    // asks nothing.
    ForceStoppingIds.push_back(id);
    struct Remove {
        std::vector<int32_t>& ids;
        int32_t id;
        ~Remove() { ids.erase(std::find(ids.begin(), ids.end(), id)); }
    } remove{ForceStoppingIds, id};
    if (MessageBox(platform::LoadStr(sForceStopQuestion), platform::LoadStr(sConfirm),
                   platform::TMessageKind::Question, platform::TBoxButtons::YesNo) != platform::TBoxAnswer::Yes)
        return;
    CheckManager->StopCheckAccountByForce(id);
}

void TfrmMain::CheckAtStartup(bool checkAll) {
    if (const std::vector<int32_t> ids = schedule_.StartupChecks(checkAll); !ids.empty()) CheckAccounts(ids);
}

void TfrmMain::SetSuspended(bool suspended) {
    schedule_.SetSuspended(suspended);
    UpdateCheckTimer();
}

void TfrmMain::mnuFileCheckAllClick() { CheckManager->CheckAccounts({}); }
void TfrmMain::mnuFileStopCheckClick() { CheckManager->StopCheckAccounts({}); }
void TfrmMain::actnAccountCheckExecute() { CheckAccount(GetSelectedAccountId()); }
void TfrmMain::actnAccountStopCheckExecute() { StopCheck(GetSelectedAccountId()); }
void TfrmMain::actnAccountAdvancedForceStopCheckExecute() {
    // All Accounts has no force stop of its own.
    if (const int32_t id = GetSelectedAccountId(); id != -1) ForceStopCheck(id);
}
void TfrmMain::pmnuCheckStatusCheckClick() { CheckAccount(ActiveLogTag()); }
void TfrmMain::pmnuCheckStatusStopCheckClick() { StopCheck(ActiveLogTag()); }
void TfrmMain::pmnuCheckStatusAdvancedForceStopCheckClick() {
    if (const int32_t id = ActiveLogTag(); id != -1) ForceStopCheck(id);
}

void TfrmMain::mnuToolsSuspendClick() {
    auto* item = qobject_cast<QAction*>(sender());
    const bool on = item ? item->isChecked() : !schedule_.Suspended();
    mnuToolsSuspend->setChecked(on);
    pmnuTrayIconSuspend->setChecked(on);
    TSettings().SetSuspend(on);
    SetSuspended(on);
}

// ---------------------------------------------------------------------------
// The Check, Run and Browse menus

void TfrmMain::BuildCheckMenus(TAccountsFile& accounts) {
    ClearMenus({mnuFileCheck, pmnuTrayIconCheck, pmnuCheckAccount});
    TAccountRecord record;
    accounts.First();
    while (!accounts.Eof()) {
        accounts.Read(record);
        if (record.Active) AddAccountMenuItem(record);
        accounts.Next();
    }
    accounts.EndScan();
}

void TfrmMain::AddAccountMenuItem(const TAccountRecord& record) {
    for (QMenu* menu : {mnuFileCheck, pmnuTrayIconCheck, pmnuCheckAccount}) {
        QAction* item = menu->addAction(platform::StoredTextToQString(record.AccountName));
        item->setData(record.Id);
        connect(item, &QAction::triggered, this, &TfrmMain::CheckMenuClick);
    }
}

void TfrmMain::CheckMenuClick() {
    if (auto* item = qobject_cast<QAction*>(sender())) CheckAccount(item->data().toInt());
}

void TfrmMain::BuildProgramMenus() {
    ClearMenus({mnuToolsRun, mnuToolsBrowse, pmnuTrayIconRun, pmnuTrayIconBrowse});
    TProgramsFile programs;
    TProgramRecord record;
    programs.First();
    while (!programs.Eof()) {
        programs.Read(record);
        AddProgramMenuItem(record);
        programs.Next();
    }
    programs.EndScan();
}

void TfrmMain::AddProgramMenuItem(const TProgramRecord& record) {
    const bool page = record.Type == ProgramTypeWebpage;
    for (QMenu* menu : {page ? mnuToolsBrowse : mnuToolsRun, page ? pmnuTrayIconBrowse : pmnuTrayIconRun}) {
        QAction* item = menu->addAction(platform::StoredTextToQString(record.Name));
        item->setData(record.Id);
        connect(item, &QAction::triggered, this, &TfrmMain::RunProgramMenuClick);
    }
}

void TfrmMain::RunProgramMenuClick() {
    auto* item = qobject_cast<QAction*>(sender());
    if (!item) return;
    std::string target;
    {
        TProgramsFile programs;
        TProgramRecord record;
        if (programs.FindById(record, item->data().toInt())) target = record.Path;
    }
    // An entry gone from the programs file starts nothing.
    if (!target.empty()) checking::OpenProgramOrWebPage(target);
}

// ---------------------------------------------------------------------------
// The tool bar

void TfrmMain::UpdateToolbar() {
    const int kind = GetSelectedFolderKind() == -1 ? 255 : GetSelectedFolderKind();
    const bool checking = CheckManager && CheckManager->IsChecking();
    const bool updating = UpdateCheckRunning();
    // Only none, one or more tell the buttons apart.
    const int selected = lvwMessageView->selectionModel() ? SelectedRowCountUpTo(2) : 0;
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
