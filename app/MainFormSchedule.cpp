// The check schedule and the check commands: the one-minute tick with the
// default and the accounts' own schedules, the next check time, the check at
// start-up, suspending, the stop commands, the Check, Run and Browse menus
// and the tool bar's enabling.
#include "app/MainForm.h"
#include "app/models/MessageTexts.h"

#include <algorithm>
#include <cmath>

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

namespace {
constexpr platform::TDateTime kEmptyDate = platform::kMinDate;
constexpr double kMinutesPerDay = 1440;

// Minutes since 1899-12-30 00:00 of a date-time, rounded down.
int64_t MinuteOf(platform::TDateTime dt) { return static_cast<int64_t>(std::floor(dt * kMinutesPerDay + 1e-6)); }

// The minute of the day (0 to 1439) of a time.
int MinuteOfDay(platform::TDateTime dt) {
    const int64_t minute = MinuteOf(dt) % 1440;
    return static_cast<int>(minute < 0 ? minute + 1440 : minute);
}

platform::TDateTime FromMinute(int64_t minute) { return static_cast<double>(minute) / kMinutesPerDay; }

// Empties the menus; their items go once the current event is handled.
void ClearMenus(std::initializer_list<QMenu*> menus) {
    for (QMenu* menu : menus) {
        for (QAction* item : menu->actions()) {
            menu->removeAction(item);
            item->deleteLater();
        }
    }
}

// An interval of 0 counts as one minute.
int32_t IntervalOf(int32_t minutes) { return std::max<int32_t>(1, minutes); }

// One schedule's turn at a tick: counts its interval down and tells whether
// it is due; the countdown restarts when the interval check is handed over.
bool ScheduleDue(bool timeCheck, int32_t interval, int32_t& countdown, bool listed, bool allowed) {
    if (timeCheck) --countdown;
    const bool due = ((timeCheck && countdown < 1) || listed) && allowed;
    if (due && countdown < 1) countdown = IntervalOf(interval);
    return due;
}
}  // namespace

// ---------------------------------------------------------------------------
// The tick

bool TfrmMain::IsListedCheckTime(const std::vector<platform::TDateTime>& times, platform::TDateTime previous,
                                 platform::TDateTime now) {
    // Due once: at the tick whose minutes since the previous tick (that
    // one's own minute excluded) contain the listed minute.
    const int64_t from = MinuteOf(previous), to = MinuteOf(now);
    if (to <= from) return false;
    if (to - from >= 1440) return !times.empty();
    for (platform::TDateTime time : times) {
        const int64_t first = from + 1;
        const int64_t offset = ((MinuteOfDay(time) - first % 1440) % 1440 + 1440) % 1440;
        if (first + offset <= to) return true;
    }
    return false;
}

void TfrmMain::tmrCheckTimer() {
    if (CheckTimerBusy) return;
    CheckTimerBusy = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{CheckTimerBusy};

    const platform::TDateTime now = CurrentTime();
    // The first tick after the timer started covers its own minute only.
    const platform::TDateTime previous = LastTickTime == kEmptyDate ? now - 1 / kMinutesPerDay : LastTickTime;
    LastTickTime = now;
    std::vector<int32_t> due;
    const bool defaultListed =
        DefaultCheckAtSpecifiedTime && IsListedCheckTime(DefaultSpecifiedTimes, previous, now);
    const bool defaultDue =
        ScheduleDue(DefaultTimeCheck, DefaultIntervalMinutes, DefaultCountdown, defaultListed, AutoCheckAllowed);
    for (auto& [id, info] : AccountInfos) {
        if (id == -1) continue;
        if (!info->UseOwnCheckingSettings) {
            if (defaultDue) due.push_back(id);
            continue;
        }
        const bool listed = info->CheckAtSpecifiedTime && IsListedCheckTime({info->SpecifiedTime}, previous, now);
        if (ScheduleDue(info->TimeCheck, info->IntervalMinutes, info->Countdown, listed, AutoCheckAllowed))
            due.push_back(id);
    }
    if (!due.empty()) {
        CheckAccounts(due);
        ShowNextCheckTime();
    }
}

bool TfrmMain::IsAutoCheckOff() const {
    if (Suspended) return true;
    const bool defaultActive =
        DefaultTimeCheck || (DefaultCheckAtSpecifiedTime && !DefaultSpecifiedTimes.empty());
    for (const auto& [id, info] : AccountInfos) {
        if (id == -1) continue;
        if (!info->UseOwnCheckingSettings ? defaultActive : (info->TimeCheck || info->CheckAtSpecifiedTime))
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The next check time

platform::TDateTime TfrmMain::NextCheckTimeOf(platform::TDateTime now, bool everyN, int32_t countdown, bool atTimes,
                                              const std::vector<platform::TDateTime>& times) {
    const int64_t nowMinute = MinuteOf(now);
    const int64_t today = nowMinute - MinuteOfDay(now);
    platform::TDateTime result = kEmptyDate;
    // A countdown that ran out checks at the next tick.
    if (everyN) result = FromMinute(nowMinute + std::max<int32_t>(1, countdown));
    if (atTimes && !times.empty()) {
        int64_t listed = -1;
        for (platform::TDateTime time : times) {
            int64_t at = today + MinuteOfDay(time);
            if (at <= nowMinute) at += 1440;
            if (listed < 0 || at < listed) listed = at;
        }
        // On a tie the interval candidate stands.
        if (result == kEmptyDate || FromMinute(listed) < result) result = FromMinute(listed);
    }
    return result;
}

platform::TDateTime TfrmMain::GetNextCheckTime(platform::TDateTime now) const {
    platform::TDateTime result = kEmptyDate;
    const platform::TDateTime byDefault = NextCheckTimeOf(now, DefaultTimeCheck, DefaultCountdown,
                                                          DefaultCheckAtSpecifiedTime, DefaultSpecifiedTimes);
    for (const auto& [id, info] : AccountInfos) {
        if (id == -1) continue;
        const platform::TDateTime candidate =
            info->UseOwnCheckingSettings
                ? NextCheckTimeOf(now, info->TimeCheck, info->Countdown, info->CheckAtSpecifiedTime,
                                  {info->SpecifiedTime})
                : byDefault;
        if (candidate != kEmptyDate && (result == kEmptyDate || candidate < result)) result = candidate;
    }
    return result;
}

void TfrmMain::ShowNextCheckTime() {
    const platform::TDateTime next =
        tmrCheck->isActive() && AccountCount > 0 ? GetNextCheckTime(CurrentTime()) : kEmptyDate;
    if (next != kEmptyDate)
        ShowNextCheckTimeAt(next);
    else
        SetNextCheckPanelText(platform::FmtLoadStr(sNextCheckAt, {platform::LoadStr(sUnknownTime)}));
}

void TfrmMain::ShowNextCheckTimeAt(platform::TDateTime time) {
    // In the locale's own short time format, as the list's Date column.
    SetNextCheckPanelText(platform::FmtLoadStr(sNextCheckAt, {messagetexts::ShortTimeText(time).toStdString()}));
}

void TfrmMain::UpdateCheckTimer() {
    if (IsAutoCheckOff()) {
        tmrCheck->stop();
    } else if (!tmrCheck->isActive()) {
        LastTickTime = kEmptyDate;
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
    std::vector<int32_t> ids;
    for (const auto& [id, info] : AccountInfos) {
        if (id == -1) continue;
        if (info->UseOwnCheckingSettings ? info->CheckOnStartup : checkAll) ids.push_back(id);
    }
    if (!ids.empty()) CheckAccounts(ids);
}

void TfrmMain::SetSuspended(bool suspended) {
    for (auto& [id, info] : AccountInfos)
        if (id != -1 && info->UseOwnCheckingSettings) info->ResetCountdown();
    Suspended = suspended;
    DefaultCountdown = DefaultIntervalMinutes;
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
    const bool on = item ? item->isChecked() : !Suspended;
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
    const bool updating = UpdateThread != nullptr;
    const int selected = lvwMessageView->selectionModel() ? lvwMessageView->selectionModel()->selectedRows().size() : 0;
    tlbtnCheckAll->setEnabled(AccountCount > 0 && !updating);
    tlbtnCheck->setEnabled(AccountCount > 0 && !updating);
    tlbtnStopCheck->setEnabled(checking);
    for (QAction* button : {tlbtnFilters, tlbtnFriends, tlbtnFilterUpdates, tlbtnOptions})
        button->setEnabled(!checking && !updating);
    tlbtnKill->setEnabled(selected > 0 && kind != 2 && kind != 9 && kind != 10 && kind != 255 && !updating);
    tlbtnApplyFilters->setEnabled(selected > 0 && kind != 255 && !updating);
    for (QAction* button : {tlbtnAddFilter, tlbtnAddFriend})
        button->setEnabled(kind != 255 && selected == 1 && !checking && !updating);
}
