#pragma once
// The main window's command rules: from what the program does and what the
// window shows (a check, the update check, a re-filtering run; the selected
// node, its rows and the selected row's marks) to whether each command is
// enabled and shown. The menus and the tray menu read them as they open,
// the tool bar as the window updates it. Every control that gives a command
// of this table (menu item, submenu item, tool-bar button, tray item and
// their shortcuts) asks that command's rule again when it runs and does
// nothing when it refuses, whatever the control showed: a shortcut or a
// menu left open acts on the state of the moment. The log pop-up's Check,
// Stop and Force Stop are no commands of this table: the check-status pane
// sets them from the checks as the pop-up opens.
#include <cstdint>
#include <functional>
#include <utility>

namespace app::models {

enum class TCommand : uint8_t {
    // File, the tool bar and the tray.
    CheckAll,        // File > Check All, the tool bar's Check All
    CheckMenu,       // the File menu's and the tool bar's Check submenus
    StopCheckAll,    // File > Stop Check, the tool bar's Stop
    TrayCheckAll,    // the tray's Check All and Check submenu
    // The Account menu and the account tree's pop-up.
    AccountAdd,
    AccountManager,
    AccountImport,
    AccountProperties,
    AccountDelete,
    AccountCheck,
    AccountStopCheck,
    AccountForceStopCheck,
    ClearInboxOnServer,
    ClearDeletedMail,
    ClearKilledMail,
    RunMailProgram,
    BrowseWebpage,
    // The Message menu, the message list's pop-up and the tool bar.
    MessageDelete,
    Kill,
    KillAllSpam,
    Undelete,
    MarkAsRead,
    MarkAsUnread,
    MarkAsPossibleSpam,
    MarkAsSpam,
    MarkAsNormal,
    ApplyFilters,
    AddFilter,
    AddFriend,
    SendErrorMessage,
    Complain,
    Forward,
    ReportSpam,
    Retrieve,
    MarkAllAsRead,
    SelectAll,
    MarkAllAsNormal,
    ApplyFiltersToAll,
    SelectAllPossibleSpam,
    SelectAllSpam,
    SelectAllPossibleSpamAndSpam,
    // The dialogs that open or change the accounts, the filters, the
    // friends or the settings: Filters, Friends, Import Friends, Import
    // Accounts, the wizard, the filter update check.
    FilterDialogs,
    Options,      // Tools > Options, the tool bar's Options
    TrayOptions,  // the tray's Options
    CheckForSoftUpdates,
};

// What the rules look at, taken when a menu opens or a command runs.
struct TProgramState {
    // The selected node's folder kind: -1 an account node, 255 none.
    int kind = 255;
    // The selected node's account, -1 All Accounts.
    int32_t accountId = -1;
    int32_t accountCount = 0;
    bool checking = false;         // a check of any account runs
    bool accountChecking = false;  // a check of the selected account runs
    bool updating = false;         // the start's update check (with its prompts)
    bool refiltering = false;      // a re-filtering run
    // Rows of the shown list, and selected ones (counted up to 2: only none,
    // one and more tell the rules apart).
    int rows = 0;
    int selected = 0;
    // The one selected row's mark word and read flag.
    uint16_t mark = 0;
    uint8_t read = 0;
    // The selected account's deleted and killed messages.
    bool deletedMail = false;
    bool killedMail = false;
    // The selected account names a mail program and a web page (read from
    // its record only for those two commands).
    bool mailProgram = false;
    bool webpage = false;
    // Automatic checks are not held by a modal dialog; the Options dialog is
    // open.
    bool autoCheckAllowed = true;
    bool optionsOpen = false;

    // The program is at work on its files: every command that opens or
    // changes the accounts, the filters, the friends or the settings waits.
    bool Busy() const { return checking || updating || refiltering; }
    // The same without the update check: for what that check's own prompts offer.
    bool BusyBesidesUpdateCheck() const { return checking || refiltering; }
    // A list of messages is shown.
    bool OnList() const;
    bool KilledFolder() const;
};

struct TCommandState {
    bool enabled = false;
    bool shown = true;
    // A command runs only when it is enabled and shown.
    bool Allowed() const { return enabled && shown; }
};

TCommandState CommandState(TCommand command, const TProgramState& state);

// The rules over the window's state of the moment, read when asked.
class TCommandRules {
public:
    // Reads the state; the selected account's record only when asked.
    using TStateReader = std::function<TProgramState(bool withAccountRecord)>;
    explicit TCommandRules(TStateReader read) : read_(std::move(read)) {}

    TProgramState State(bool withAccountRecord = false) const { return read_(withAccountRecord); }
    TCommandState StateOf(TCommand command) const { return CommandState(command, State(NeedsRecord(command))); }
    bool Allows(TCommand command) const { return StateOf(command).Allowed(); }
    bool Busy() const { return State().Busy(); }
    bool BusyBesidesUpdateCheck() const { return State().BusyBesidesUpdateCheck(); }

    // Run and Browse go by the account's record.
    static bool NeedsRecord(TCommand command) {
        return command == TCommand::RunMailProgram || command == TCommand::BrowseWebpage;
    }

private:
    TStateReader read_;
};

}  // namespace app::models
