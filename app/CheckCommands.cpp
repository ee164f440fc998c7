/*
 * Connects the check, stop and program commands of the window, tray and log pane to the checker,
 * and runs the automatic checks. The schedule decides which accounts are due, and the timer runs
 * only while automatic checking is on. Starting and stopping go through the checker that the hooks
 * supply, where an empty list stands for all accounts, as id -1 does here. The Check, Run and
 * Browse menus are rebuilt from their files, and their items keep only a record's id.
 */
#include "app/CheckCommands.h"

#include <algorithm>

#include <QAction>
#include <QMenu>
#include <QTimer>

#include "app/AppTexts.h"
#include "app/models/CheckSchedule.h"
#include "checking/CheckAccounts.h"
#include "platform/QtText.h"
#include "platform/StringTable.h"
#include "records/AccountsFile.h"
#include "records/ProgramsFile.h"

using app::models::TCheckSchedule;

using records::ProgramTypeWebpage;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TProgramRecord;
using records::TProgramsFile;

namespace app {

namespace {
// Empties the menus; their items go once the current event is handled.
template <size_t N>
void ClearMenus(const std::array<QMenu*, N>& menus) {
    for (QMenu* menu : menus) {
        for (QAction* item : menu->actions()) {
            menu->removeAction(item);
            // The item may be the one whose click is being handled, so it must outlive this call.
            // The loop itself runs over the list that actions() returned, which removeAction does
            // not change.
            item->deleteLater();
        }
    }
}
}  // namespace

TCheckCommands::TCheckCommands(TCheckSchedule& schedule, QTimer& timer, TControls controls, TMenus menus, THooks hooks)
    : schedule_(schedule), timer_(timer), controls_(controls), menus_(menus), hooks_(std::move(hooks)) {
    QObject* window = controls_.window;
    // The window is the context of the connections, so they end with it and not with this object.
    // This object must therefore exist as long as the actions and the timer can fire.
    auto bind = [this, window](QAction* action, void (TCheckCommands::*handler)()) {
        QObject::connect(action, &QAction::triggered, window, [this, handler] { (this->*handler)(); });
    };
    for (QAction* action : controls_.checkAll) bind(action, &TCheckCommands::mnuFileCheckAllClick);
    bind(controls_.trayCheckAll, &TCheckCommands::pmnuTrayIconCheckAllClick);
    for (QAction* action : controls_.stopAll) bind(action, &TCheckCommands::mnuFileStopCheckClick);
    for (QAction* action : controls_.accountCheck) bind(action, &TCheckCommands::actnAccountCheckExecute);
    bind(controls_.accountStop, &TCheckCommands::actnAccountStopCheckExecute);
    bind(controls_.accountForceStop, &TCheckCommands::actnAccountAdvancedForceStopCheckExecute);
    bind(controls_.logCheck, &TCheckCommands::pmnuCheckStatusCheckClick);
    bind(controls_.logStop, &TCheckCommands::pmnuCheckStatusStopCheckClick);
    bind(controls_.logForceStop, &TCheckCommands::pmnuCheckStatusAdvancedForceStopCheckClick);
    QObject::connect(&timer_, &QTimer::timeout, window, [this] { tmrCheckTimer(); });
}

// ---------------------------------------------------------------------------
// The controls' handlers: each asks its rule, a shortcut acting on the state
// of the moment

void TCheckCommands::mnuFileCheckAllClick() {
    if (hooks_.allows(models::TCommand::CheckAll)) CheckAccount(-1);
}

void TCheckCommands::pmnuTrayIconCheckAllClick() {
    if (hooks_.allows(models::TCommand::TrayCheckAll)) CheckAccount(-1);
}

void TCheckCommands::mnuFileStopCheckClick() {
    if (hooks_.allows(models::TCommand::StopCheckAll)) hooks_.checks().StopCheckAccounts({});
}

void TCheckCommands::actnAccountCheckExecute() {
    if (hooks_.allows(models::TCommand::AccountCheck)) CheckAccount(hooks_.selectedAccountId());
}

void TCheckCommands::actnAccountStopCheckExecute() {
    if (hooks_.allows(models::TCommand::AccountStopCheck)) StopCheck(hooks_.selectedAccountId());
}

void TCheckCommands::actnAccountAdvancedForceStopCheckExecute() {
    // All Accounts has no force stop of its own.
    const int32_t id = hooks_.selectedAccountId();
    if (id != -1 && hooks_.allows(models::TCommand::AccountForceStopCheck)) ForceStopCheck(id);
}

void TCheckCommands::pmnuCheckStatusAdvancedForceStopCheckClick() {
    // The log tab in front names the account here, not the tree's selection. The All Accounts tab
    // has the tag -1 and does nothing.
    if (const int32_t id = hooks_.activeLogTag(); id != -1) ForceStopCheck(id);
}

// ---------------------------------------------------------------------------
// The tick and the next check time

void TCheckCommands::Tick() {
    // A tick that arrives while an earlier one is still at work, as a nested event loop could
    // cause, is dropped.
    if (tickBusy_) return;
    tickBusy_ = true;
    struct Reset {
        bool& flag;
        // Clears the flag on every way out, exceptions included. The program goes on after an
        // exception in a handler, so a flag left set would block all later ticks.
        ~Reset() { flag = false; }
    } reset{tickBusy_};

    // A data folder no longer in place starts nothing (the window's watch
    // of the folder ends the program).
    if (!DataFolderInPlace()) return;
    const std::vector<int32_t> due = schedule_.Tick(Now());
    // A tick with nothing due leaves the shown time as it is.
    if (!due.empty()) {
        CheckAccounts(due);
        ShowNextCheckTime();
    }
}

bool TCheckCommands::IsAutoCheckOff() const { return schedule_.IsAutoCheckOff(); }

// The minimum date stands for no next check. It is passed when the timer is stopped or the window
// has no accounts, so the schedule is not asked in those cases.
void TCheckCommands::ShowNextCheckTime() {
    hooks_.showNextCheckText(TCheckSchedule::NextCheckText(
        timer_.isActive() && hooks_.accountCount() > 0 ? schedule_.NextCheckTime(Now()) : platform::kMinDate));
}

void TCheckCommands::UpdateCheckTimer() {
    if (IsAutoCheckOff()) {
        // A running timer is left alone below, because start() would begin its interval anew and
        // put off the next tick. The schedule's ticks are reset only when the timer starts from
        // rest.
        timer_.stop();
    } else if (!timer_.isActive()) {
        schedule_.RestartTicks();
        timer_.start();
    }
    // Has to follow the change above, as the shown time depends on whether the timer is active.
    ShowNextCheckTime();
    hooks_.refreshTray();
}

// ---------------------------------------------------------------------------
// Starting, suspending and stopping checks

void TCheckCommands::CheckAccount(int32_t id) {
    if (id == -1)
        hooks_.checks().CheckAccounts({});
    else
        hooks_.checks().CheckAccount(checking::TCheckAccountParas(id, true, false));
}

// Callers must not pass an empty list: the checker would get an empty request list, which is how
// CheckAccount asks for all accounts. Tick and CheckAtStartup both test for this first.
void TCheckCommands::CheckAccounts(const std::vector<int32_t>& ids) {
    std::vector<checking::TCheckAccountParas> requests;
    requests.reserve(ids.size());
    for (int32_t id : ids) requests.emplace_back(id, true, false);
    hooks_.checks().CheckAccounts(requests);
}

void TCheckCommands::StopCheck(int32_t id) {
    if (id == -1)
        hooks_.checks().StopCheckAccounts({});
    else
        hooks_.checks().StopCheckAccount(id);
}

void TCheckCommands::ForceStopCheck(int32_t id) {
    // An account is in the list at most once, which the removal below relies on.
    if (std::find(forceStopping_.begin(), forceStopping_.end(), id) != forceStopping_.end()) return;
    // Held while the box is open too, so a second request in the meantime
    // asks nothing.
    forceStopping_.push_back(id);
    struct Remove {
        std::vector<int32_t>& ids;
        int32_t id;
        // Runs when the question is declined, when the stop is done and when either throws. The
        // entry is found by value, since other accounts may have joined or left the list
        // meanwhile: with 3 and 7 held, ending 3 leaves 7 in place.
        ~Remove() { ids.erase(std::find(ids.begin(), ids.end(), id)); }
    } remove{forceStopping_, id};
    if (!hooks_.confirm(platform::LoadStr(sForceStopQuestion))) return;
    hooks_.checks().StopCheckAccountByForce(id);
}

void TCheckCommands::CheckAtStartup(bool checkAll) {
    if (const std::vector<int32_t> ids = schedule_.StartupChecks(checkAll); !ids.empty()) CheckAccounts(ids);
}

void TCheckCommands::SetSuspended(bool suspended) {
    // The schedule is told first, because UpdateCheckTimer goes by its answer when it stops or
    // starts the timer.
    schedule_.SetSuspended(suspended);
    UpdateCheckTimer();
}

// ---------------------------------------------------------------------------
// The Check, Run and Browse menus

void TCheckCommands::BuildCheckMenus(TAccountsFile& accounts) {
    // The old items are removed first, so a rebuild does not list an account twice. The single
    // tray menu is wrapped in an array to suit ClearMenus.
    ClearMenus(menus_.check);
    ClearMenus(std::array{menus_.trayCheck});
    TAccountRecord record;
    accounts.First();
    while (!accounts.Eof()) {
        accounts.Read(record);
        if (record.Active) AddAccountMenuItem(record);
        accounts.Next();
    }
    accounts.EndScan();
}

void TCheckCommands::AddAccountMenuItem(const TAccountRecord& record) {
    // Each item asks the rule of its menu when it runs.
    auto add = [this, &record](QMenu* menu, models::TCommand rule) {
        QAction* item = menu->addAction(platform::StoredTextToQString(record.AccountName));
        item->setData(record.Id);
        // The id is copied into the handler because the caller reads the next account into the
        // same record, long before a click.
        QObject::connect(item, &QAction::triggered, controls_.window, [this, rule, id = record.Id] {
            if (hooks_.allows(rule)) CheckAccount(id);
        });
    };
    for (QMenu* menu : menus_.check) add(menu, models::TCommand::CheckMenu);
    add(menus_.trayCheck, models::TCommand::TrayCheckAll);
}

void TCheckCommands::BuildProgramMenus() {
    ClearMenus(menus_.run);
    ClearMenus(menus_.browse);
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

void TCheckCommands::AddProgramMenuItem(const TProgramRecord& record) {
    // Programs of the web page type go to the Browse menus, all other types to the Run menus.
    for (QMenu* menu : record.Type == ProgramTypeWebpage ? menus_.browse : menus_.run) {
        QAction* item = menu->addAction(platform::StoredTextToQString(record.Name));
        item->setData(record.Id);
        // Only the id is kept, and the path is looked up at the click. A path changed since the
        // menu was built is thus used without a rebuild.
        QObject::connect(item, &QAction::triggered, controls_.window, [id = record.Id] { RunProgram(id); });
    }
}

void TCheckCommands::RunProgram(int32_t id) {
    std::string target;
    {
        // The inner block ends the file object's life before the target is opened.
        TProgramsFile programs;
        TProgramRecord record;
        // A program no longer in the file leaves the target empty, and nothing is opened.
        if (programs.FindById(record, id)) target = record.Path;
    }
    if (!target.empty()) checking::OpenProgramOrWebPage(target);
}

}  // namespace app
