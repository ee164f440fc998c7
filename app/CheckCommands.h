#pragma once
// The main window's check commands: checking and stopping accounts, the tick
// of the automatic schedule and the next check time it shows, the check at
// start-up, suspending, and the Check, Run and Browse menus the accounts and
// the programs fill. The window keeps the widgets; the commands connect them.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/models/CommandRules.h"
#include "platform/DateTime.h"

class QAction;
class QMenu;
class QObject;
class QTimer;

namespace checking {
class TCheckAccounts;
}

namespace records {
class TAccountsFile;
class TAccountRecord;
class TProgramRecord;
}  // namespace records

namespace app {

namespace models {
class TCheckSchedule;
}

class TCheckCommands {
public:
    // The menus the commands fill.
    struct TMenus {
        // An item per active account: File > Check and the tool bar's Check
        // drop-down (the Check submenus' rule), and the tray's Check (the
        // tray's Check All rule).
        std::array<QMenu*, 2> check{};
        QMenu* trayCheck = nullptr;
        // An item per program: Tools > Run and the tray's Run; per web page:
        // Tools > Browse and the tray's Browse.
        std::array<QMenu*, 2> run{};
        std::array<QMenu*, 2> browse{};
    };
    // The controls that give the check commands.
    struct TControls {
        // The owner of the commands' connections.
        QObject* window = nullptr;
        // Check All: File and the tool bar, and the tray's (which a modal
        // dialog holds back); Stop Checking All: File, the tool bar and the tray.
        std::array<QAction*, 2> checkAll{};
        QAction* trayCheckAll = nullptr;
        std::array<QAction*, 3> stopAll{};
        // The selected account's Check (with the tool bar's), Stop and Force Stop.
        std::array<QAction*, 2> accountCheck{};
        QAction* accountStop = nullptr;
        QAction* accountForceStop = nullptr;
        // The log pop-up's, for the account of the active log tab.
        QAction* logCheck = nullptr;
        QAction* logStop = nullptr;
        QAction* logForceStop = nullptr;
    };
    // What the commands ask of the window.
    struct THooks {
        std::function<checking::TCheckAccounts&()> checks;
        // The accounts in the window.
        std::function<int32_t()> accountCount;
        std::function<void(const std::string& text)> showNextCheckText;
        std::function<void()> refreshTray;
        // A Yes/No question; true on Yes.
        std::function<bool(const std::string& question)> confirm;
        // The command rules of the moment.
        std::function<bool(models::TCommand command)> allows;
        // The selected node's account, and the active log tab's (-1 All Accounts).
        std::function<int32_t()> selectedAccountId;
        std::function<int32_t()> activeLogTag;
        // Whether the data folder is still the one the program locked (asked
        // at every tick); when it is not, the window ends and the tick starts
        // nothing. Unset: it is.
        std::function<bool()> dataFolderInPlace;
    };

    // Connects the controls, the timer and the menus' items to the commands.
    TCheckCommands(models::TCheckSchedule& schedule, QTimer& timer, TControls controls, TMenus menus, THooks hooks);

    // --- The controls' handlers ---
    void tmrCheckTimer() { Tick(); }
    void mnuFileCheckAllClick();
    void pmnuTrayIconCheckAllClick();
    void mnuFileStopCheckClick();
    void actnAccountCheckExecute();
    void actnAccountStopCheckExecute();
    void actnAccountAdvancedForceStopCheckExecute();
    void pmnuCheckStatusCheckClick() { CheckAccount(hooks_.activeLogTag()); }
    void pmnuCheckStatusStopCheckClick() { StopCheck(hooks_.activeLogTag()); }
    void pmnuCheckStatusAdvancedForceStopCheckClick();
    TCheckCommands(const TCheckCommands&) = delete;
    TCheckCommands& operator=(const TCheckCommands&) = delete;

    // The time of day the schedule goes by (the system's unless a test sets its own).
    void SetClock(std::function<platform::TDateTime()> clock) { clock_ = std::move(clock); }
    platform::TDateTime Now() const { return clock_(); }

    // The timer's tick: the accounts whose time has come are checked.
    void Tick();
    bool IsAutoCheckOff() const;
    void ShowNextCheckTime();
    // The timer runs while automatic checking is on.
    void UpdateCheckTimer();

    // -1 stands for every account.
    void CheckAccount(int32_t id);
    void CheckAccounts(const std::vector<int32_t>& ids);
    void StopCheck(int32_t id);
    // After the user's Yes; a second request while one is asked or runs asks nothing.
    void ForceStopCheck(int32_t id);
    void CheckAtStartup(bool checkAll);
    void SetSuspended(bool suspended);

    void BuildCheckMenus(records::TAccountsFile& accounts);
    void AddAccountMenuItem(const records::TAccountRecord& record);
    void BuildProgramMenus();
    void AddProgramMenuItem(const records::TProgramRecord& record);
    // Starts the program or opens the web page of the entry; an entry gone
    // from the programs file starts nothing.
    static void RunProgram(int32_t id);

private:
    models::TCheckSchedule& schedule_;
    QTimer& timer_;
    TControls controls_;
    TMenus menus_;
    THooks hooks_;
    std::function<platform::TDateTime()> clock_ = platform::Now;
    bool DataFolderInPlace() const { return !hooks_.dataFolderInPlace || hooks_.dataFolderInPlace(); }
    // A tick is being handled.
    bool tickBusy_ = false;
    // Force stops in progress.
    std::vector<int32_t> forceStopping_;
};

}  // namespace app
