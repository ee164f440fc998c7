#pragma once
// The program's one main window: tool bar, account tree, folder view and
// message list, preview pane, check-status pane with the status bar, the tray
// icon, menus, timers and the services the checking engine calls. It is built
// once by the start-up routine and lives until the program ends; its
// shut-down saves the layout, stops every check and tidies the record files.
#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QIcon>
#include <QMainWindow>

#include "app/AccountLog.h"
#include "app/AccountTreePresenter.h"
#include "app/CheckCommands.h"
#include "app/CheckStatusPane.h"
#include "app/DialogFactory.h"
#include "app/MainWindowControls.h"
#include "app/MessageListPresenter.h"
#include "app/NewMailPrompts.h"
#include "app/PreviewPane.h"
#include "app/TrayPresenter.h"
#include "app/UpdateChecks.h"
#include "app/WorkerReportsPresenter.h"
#include "app/WriteFailures.h"
#include "app/models/AccountTreeModel.h"
#include "app/models/CheckSchedule.h"
#include "app/models/CommandRules.h"
#include "app/models/FolderKinds.h"
#include "app/models/FolderViewModel.h"
#include "platform/HeldFolder.h"
#include "app/models/MailState.h"
#include "app/models/MessageListModel.h"
#include "app/models/WorkerCallbacks.h"
#include "checking/MainWindowServices.h"
#include "checking/UpdatesInfo.h"
#include "filtering/MessageRecord.h"
#include "platform/DateTime.h"
#include "platform/Hooks.h"

// The controls' classes are declared with TfrmMainControls.
class QShowEvent;
class QPoint;

namespace records {
class TAccountsFile;
class TAccountRecord;
class TProgramRecord;
class TSettings;
}  // namespace records

namespace checking {
class TApplyFilterContext;
class TApplyFiltersJob;
class TCheckAccounts;
class THeldOpenFiles;
struct TAppliedFilter;
}

namespace app {

class TCheckForUpdates;
class TServerCommandsPresenter;
class TMessageViewModel;

// The controls and their layout come from TfrmMainControls
// (app/MainWindowControls.h). The window itself serves the engine's check
// limits (checking::TCheckLimitServices); its collaborators serve the log, the
// mail state and the new-mail notices.
class TfrmMain : public QMainWindow, private TfrmMainControls, private checking::TCheckLimitServices {
    Q_OBJECT
public:
    using TAccountInfo = app::models::TAccountInfo;

    // The data of every node of the account tree, kept in its item's roles:
    // the caption without counts, the account id (-1 All Accounts) and the
    // folder kind (-1 the account node, 0 to 10 the folders and views).
    enum TAccountNodeRole {
        rlNodeCaption = app::models::TAccountTreeModel::rlNodeCaption,
        rlNodeAccountId = app::models::TAccountTreeModel::rlNodeAccountId,
        rlNodeFolderKind = app::models::TAccountTreeModel::rlNodeFolderKind,
    };

    // The data of a message-list row.
    using TMessageItemData = app::models::TMessageItemData;

    // Every dialog the window opens comes from dialogs, which outlives it.
    explicit TfrmMain(TDialogFactory& dialogs, QWidget* owner = nullptr);
    ~TfrmMain() override;

    // --- What the window's tests read where no control or model shows it ---
    // (each with the reason; the window's data members themselves are private)
    // The check manager: a request a command hands over waits in its account's slot, which nothing on screen lists.
    checking::TCheckAccounts& Checks() const { return *CheckManager; }
    // The schedule's time of day: a test's own clock in place of the system's
    // (no control sets it).
    void SetClock(std::function<platform::TDateTime()> clock) { checkCommands_->SetClock(std::move(clock)); }
    // The start's update check runs on a worker: the tests wait for its end, which no control shows apart from
    // the checks (Exit and the tool bar grey for both).
    bool UpdateCheckRunning() const { return updateChecks_ && updateChecks_->Running(); }
    // Whether a check or a re-filtering run is at work on the files (the
    // update check's own prompts go by it; the commands go by the rules).
    bool BusyBesidesUpdateCheck() const { return commandRules_.BusyBesidesUpdateCheck(); }
    // The accounts' mail state: the counters and open inboxes no control
    // shows as such.
    app::models::TMailState& MailState() { return mailState_; }
    // The update checks: a test calls the filter check as the Help menu does, while a check runs (when the menu
    // refuses it).
    TUpdateChecks& Updates() { return *updateChecks_; }

    // --- Start and settings ---
    void LoadCheckSettings(records::TSettings& settings);
    void ApplyOptions(bool inboxRecentChanged, bool killedRecentChanged);
    void RefreshMessageList();

    // --- Accounts in the window ---
    // The entry of the record's account, or of All Accounts (id -1, no
    // record), replacing one with its id: its mail state, log tab and
    // schedule (its nodes are the account tree's).
    void AddAccountInfo(int32_t id, const records::TAccountRecord* record);
    // Ids already in the window, and ids without an active record, are
    // skipped; returns the ids added.
    std::vector<int32_t> AddAccounts(const std::vector<int32_t>& ids);
    void AddAccountById(int32_t id);
    void UpdateAccounts(const std::vector<int32_t>& ids);
    void UpdateSelectedAccount();
    // Ids not in the window (All Accounts among them) are skipped.
    void DeleteAccounts(const std::vector<int32_t>& ids);
    void DeleteSelectedAccount();
    // What the window does after the account import (and the accounts the
    // account manager switched on): they enter with their counters.
    void AfterAccountImport(const std::vector<int32_t>& importedIds);

    // --- Check schedule and commands ---
    // The automatic check schedule: the default and the accounts' own, the
    // countdowns, suspending and the hold of modal dialogs.
    app::models::TCheckSchedule& Schedule() { return schedule_; }
    const app::models::TCheckSchedule& Schedule() const { return schedule_; }
    // The next check of all accounts (the candidates keep their day);
    // platform::kMinDate when there is none.
    platform::TDateTime GetNextCheckTime(platform::TDateTime now) const { return schedule_.NextCheckTime(now); }
    // The tick of the check timer.

    // A box of the window's own commands; MessageBoxOpen is set meanwhile.
    platform::TBoxAnswer MessageBox(const std::string& text, const std::string& caption, platform::TMessageKind kind,
                                    platform::TBoxButtons buttons = platform::TBoxButtons::Ok, int defaultButton = 0);

    // --- Tray ---
    void HideToTray();
    void tiMainMinimize();
    void tiMainRestore();

    // --- Menus ---
    // The command rules (app/models/CommandRules) over the window's state of
    // the moment: the menus, the tool bar, the tray and the shortcuts read
    // them, and each command asks them before it runs.
    using TCommand = app::models::TCommand;
    using TCommandAction = std::pair<QAction*, TCommand>;
    bool Allows(TCommand command) const;
    // The rule of the command an action runs (true for an action with none).
    bool CommandAllowed(const QAction* action) const;

    // --- Operations the views, schedule and status fill in ---
    void TrayStarting();
    void TrayExiting();
    void EnableTrayMenu(bool enabled);
    void RefreshTrayState();
    void SetNextCheckPanelText(const std::string& text);
    // The preview pane (TPreviewPane).
    void UpdatePreview();
    void ClearPreview();
    // What one re-filtering run needs (checking/ApplyFilters.h).
    using TApplyFilterContext = checking::TApplyFilterContext;

    // --- Account tree and folder view ---
    static int FolderStatus(int kind) { return app::models::folders::FolderStatus(kind); }

    // --- Local message commands ---
    using TListedRecord = app::models::localcommands::TListedRecord;
    using TCommandResult = app::models::localcommands::TCommandResult;
    using TMessageCommand = std::function<TCommandResult(int kind, std::vector<TListedRecord> rows)>;
    // Runs a command of the mail state on these rows of a shown list and
    // shows what it changed: the rows, the captions, the status bar, and a
    // box naming the files a write did not reach.
    void RunMessageCommand(const std::vector<int>& rows, const TMessageCommand& command);
    // Shows what a local command, a worker or a re-filtering run changed: the
    // rows, the captions, the folder view, the counts and the preview; the
    // files a write did not reach go to failures, or into a box at once when
    // there are none.
    void ApplyCommandResult(TCommandResult result, TWriteFailures* failures = nullptr);
    // Mark as Read (1) or Unread (0), and the spam marks, of the selected
    // rows, of every row or of one row.
    void MarkSelectedRead(uint8_t value);
    void MarkAllRead();
    void MarkItemRead(int row);
    void MarkSelected(uint16_t value);
    void MarkAll(uint16_t value);
    // Delete, and Move to Inbox from the deleted folder, of the selected rows.
    void DeleteSelected();
    void UndeleteSelected();
    void SelectByMark(bool all, uint16_t mask);
    void ClearFolder(uint8_t status);

    // The check-status pane, where each account entry puts its log tab.
    TCheckStatusPane& CheckStatus() const { return *checkStatus_; }

    // --- Shut-down ---
    // Runs once, before the window's end, telling each failure in a box
    // (and the trouble-shooting log); run by the destructor only when the
    // program did not, then into the log alone.
    void Shutdown();
    // Runs one step of the shut-down; an error in it is shown (once) and
    // the shut-down goes on.
    void RunShutdownStep(const std::function<void()>& step);
    void ShowShutdownError(const std::string& text);
    // Undoes what a start that failed half-way set going.
    void AbandonStart();
    // Whether the data folder's name still leads to the folder the start
    // locked: not once that folder was moved aside or deleted, its parent
    // renamed, or another folder (an empty one, a copy, a link to one) put in
    // its place, on which a second start may run now. The program's files are
    // reached through the folder locked all the same (platform/HeldFolder).
    // The mail folder too (records::HeldMailFolderName): a check would go on
    // into its files wherever it is, and a second start would make or use
    // another.
    bool DataFolderInPlace() const;
    // Asks it; the first time the folder is not in place the end on a moved
    // folder is handed to the event loop (EndOnMovedDataFolder), and from then
    // on no check starts. Asked by the data folder's watch (tmrDataFolder,
    // whatever the schedule), at each tick of the check timer and before each
    // check starts.
    bool WatchDataFolder();
    bool EndedOnMovedDataFolder() const { return dataFolderGone_; }
    // The shut-down left a check behind that did not end: the program ends
    // at once, before the window's end, which the check could still reach.
    // So did a re-filtering run or the update check.
    bool LeftChecksBehind() const { return checksLeftBehind_; }
    // The shut-down could not do all it had to (a step failed, or it told a
    // failure): what it had to save may not be saved.
    bool ShutdownFailed() const { return shutdownFailed_; }
    // A window whose start failed (AbandonStart) left a worker behind: the
    // process is to end before the plug-in and the folders held go.
    static bool StartLeftWorkersBehind();
    // At the start of the window's end: its event hooks go, and no control
    // of it calls into it any more (the controls going move the focus and
    // emit signals as they go).
    void DetachHandlers();
    // Closes the window whatever the Exit state (the fatal file error and
    // the end of the desktop session).
    void ForceClose();

    // The handler of exceptions that reach the event loop.
    void aeMainException(QObject* sender, std::exception_ptr exception);

    // --- The engine's check limits ---
    // Exit (menu, tray menu and the close box) greyed or not.
    void EnableExit(bool enabled) override;
    void UpdateToolbar() override;
    uint16_t GetMaxCheckingThreadCount() override { return CheckThreadLimit; }
    // Stops every check and waits for the workers (on the main thread only).
    void StopAllChecks() override;
    bool IsHiddenInTray() const { return tray_->Hidden(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Connects each control to the handler that does its work
    // (app/MainFormConnections.cpp).
    void ConnectControls();

    // --- The controls' handlers ---
    void mnuFilePasswordClick();
    void mnuFileCloseClick();
    void mnuFileExitClick();
    void mnuViewShowPreviewPaneClick();
    void mnuViewShowCheckStatusPaneClick();
    void mnuViewToolbarShowClick();
    void mnuViewToolbarShowTextClick();
    void mnuViewShowStatusBarClick();
    void mnuViewPreviewShowPaneCaptionClick();
    void mnuViewPreviewShowMessageDetailsClick();
    void mnuViewSenderShowNameClick();
    void mnuViewRefreshClick();
    void mnuToolsLaunchOnWindowsStartupClick();
    void mnuToolsMinimizeOnStartupClick();
    void mnuToolsPopupMessageBoxWhenNewMailComesClick();
    void mnuToolsClick();
    void spltrMessageViewBottomMoved();
    void spltrAccountsMessagesBottomMoved();
    void actnAccountDeleteExecute();
    void mnuToolsSuspendClick();
    void pmnuTrayIconPopup();
    void pmnuTrayIconOpenClick();
    void pmnuCheckStatusPopup();

    void tvwAccountViewChange();
    void tvwAccountViewContextPopup(const QPoint& point);
    void lvwMessageViewSelectItem();
    void lvwMessageViewContextPopup(const QPoint& point);

    void actnMessageDeleteExecute();
    void actnMessageUndeleteExecute();
    void actnMessageMarkAsReadExecute();
    void actnMessageMarkAsUnreadExecute();
    void actnMessageMarkAllAsReadExecute();
    void actnMessageMarkAsPossibleSpamExecute();
    void actnMessageMarkAsSpamExecute();
    void actnMessageMarkAsNormalExecute();
    void actnMessageQuickOperateMarkAllAsNormalExecute();
    void actnMessageSelectAllExecute();
    void actnMessageQuickOperateSelectAllPossibleSpamExecute();
    void actnMessageQuickOperateSelectAllSpamExecute();
    void actnMessageQuickOperateSelectAllPossibleSpamAndSpamExecute();
    void actnAccountClearDeletedMailExecute();
    void actnAccountClearKilledMailExecute();

    // Dialog commands (app/MainFormMenus.cpp).
    void actnAccountAddExecute();
    void actnAccountManagerExecute();
    void actnAccountImportExecute();
    void mnuToolsImportAccountsClick();
    // The account import's wizard, and the accounts it imported entered.
    void ImportAccounts();
    void actnAccountPropertiesExecute();
    void actnAccountRunMailProgramExecute();
    void actnAccountBrowseWebpageExecute();
    void actnMessageAddFilterExecute();
    void actnMessageAddFriendExecute();
    void tmrReadedTimer();

    // The menus' opening handlers (app/MainFormMenus.cpp). The Account
    // handler serves the menu bar's menu and the tree's pop-up; it shows or
    // hides the separators of the one that opens.
    void mnuFileClick();
    void mnuAccountClick(QMenu* opening);
    void mnuMessageClick();
    void mnuFiltersClick();
    void mnuToolsImportClick();
    void mnuViewClick();
    void mnuHelpClick();
    // Dialog, help, web and program commands.
    void mnuToolsOptionsClick();
    void pmnuTrayIconOptionsClick();
    // The options dialog, and what it saved applied to the window.
    void RunOptions();
    void mnuFiltersFiltersClick();
    void mnuFiltersFriendsClick();
    void mnuFiltersImportFriendsClick();
    void mnuFiltersUpdatesClick();
    void mnuHelpUseWizardClick();
    void mnuToolsMailProgramManagerClick();
    void mnuToolsWebpageManagerClick();
    void mnuToolsDefaultAccountPropertiesClick();
    void mnuToolsImportMailProgramsClick();
    void mnuHelpAboutClick();
    void mnuHelpContentsClick();
    void mnuHelpGuidebookClick();
    void mnuHelpFAQClick();
    void mnuHelpSoftHomePageClick();
    void mnuHelpBWKHomepageClick();
    void mnuHelpFAQsOnWebsiteClick();
    void mnuToolsRunDefaultMailProgramClick();
    // The tray icon's click and a run's Cancel.
    void tiMainClick();

    // What the command rules read, and the actions of their commands
    // (app/MainFormMenus.cpp).
    app::models::TProgramState ReadProgramState(bool withAccountRecord) const;
    std::vector<TCommandAction> MessageCommandActions() const;
    std::vector<TCommandAction> AccountCommandActions() const;
    std::vector<TCommandAction> OtherCommandActions() const;
    void Init(records::TAccountsFile& accounts);
    // The listed rows of these records leave, in a slice of time, with one
    // change of the selection; the records whose rows are left are returned.
    std::vector<std::pair<int32_t, int32_t>> RemoveRecordRows(const std::vector<std::pair<int32_t, int32_t>>& records);

    // --- Members shared by the window's parts ---
    bool MarkReadOnView = true;
    uint16_t CheckThreadLimit = 10;
    uint8_t SenderDisplay = 0;
    // The accounts' log tabs (All Accounts' with id -1).
    std::map<int32_t, std::unique_ptr<TAccountLog>> AccountLogs;
    std::unique_ptr<checking::TCheckAccounts> CheckManager;

    // The workers' reports: what they change, and the rows and counts held.
    app::models::workercallbacks::TWorkerCallbacks WorkerCallbacks;
    bool SelectingRows = false;
    bool OptionsOpen = false;
    bool MessageBoxOpen = false;

    TDialogFactory& dialogs_;
    bool exitEnabled_ = true;
    bool forceClose_ = false;
    bool shuttingDown_ = false;
    // The shut-down runs once, whichever of the session's end and the
    // destructor comes first.
    bool shutdownDone_ = false;
    // Off at the window's end: a shut-down run from there shows no box, its
    // failures go to the trouble-shooting log alone.
    bool shutdownTells_ = true;
    bool shutdownFailed_ = false;
    // The data folder was found moved from under the program (told once).
    bool dataFolderGone_ = false;
    // A check did not end when the shut-down stopped it: the program ends
    // without it.
    bool checksLeftBehind_ = false;
    // The accounts whose checks were left behind, each once.
    std::vector<int32_t> leftBehindChecks_;
    // Reads what the stops left behind, apart from the steps that stop: a
    // failure raised after a worker was left behind does not hide it.
    void NoteLeftBehind();
    // How long the end with a worker left behind waits for the mail files'
    // open lock to write the other accounts' counters.
    static constexpr uint32_t LeftBehindLockWaitMs = 10000;
    void tmrDataFolderTimer() { WatchDataFolder(); }
    // The end on a moved data folder, run from the event loop: nothing
    // starts and what runs stops, the user is told once in a box
    // (TellMovedDataFolder), and every event loop ends. Met while a box,
    // dialog or menu is open, the box comes at once, over it, and it is
    // closed unsaved; the rest waits for the main loop. The shut-down after
    // the main loop writes what it writes into the folder held, wherever it
    // is now, or nothing when it was deleted.
    void EndOnMovedDataFolder();
    // The box: the folder's name, where the folder the program used is now
    // (or that it was deleted), and that the program ends.
    void TellMovedDataFolder();
    // The first of the folders held whose name no longer leads to it (the
    // data folder first, then the mail folder), as platform/HeldFolder finds
    // it; none while both are in place.
    std::optional<platform::THeldFolderPlace> FolderOutOfPlace() const;
    // The end step waiting for a nested wait or loop to return looks again
    // after this.
    static constexpr int EndRetryMs = 20;
    // The box of the end on a moved folder was shown (by the step, over a
    // box or dialog open, or by the shut-down).
    bool endTold_ = false;
    // The end step ran from the main loop.
    bool endRun_ = false;
    // The folder the watch met out of place first.
    std::string movedFolder_;
    app::models::TCheckSchedule schedule_;
    app::models::TCommandRules commandRules_{[this](bool withRecord) { return ReadProgramState(withRecord); }};

    // --- Collaborators ---
    // The accounts' counters, open inboxes and message commands; the
    // workers' reports are held by WorkerCallbacks.
    app::models::TMailState mailState_{WorkerCallbacks};
    // Ties the presenters below to the controls and to the window's state.
    void CreatePresenters();
    // The check commands, the schedule's tick and the Check, Run and Browse menus.
    std::unique_ptr<TCheckCommands> checkCommands_;
    // The message list's fill, sort order and selection.
    std::unique_ptr<TMessageListPresenter> messageList_;
    // The account tree, the folder view and what the selected node shows.
    std::unique_ptr<TAccountTreePresenter> accountTree_;
    std::unique_ptr<TCheckStatusPane> checkStatus_;  // the log tabs with their held lines, the status bar's texts
    std::unique_ptr<TTrayPresenter> tray_;           // the tray icon's state, animation, hints and menu
    std::unique_ptr<TNewMailPrompts> newMailPrompts_;  // the new-mail window as the checks use it
    std::unique_ptr<TPreviewPane> preview_;          // the preview pane
    // Re-filtering and the server message commands (with the progress panel).
    std::unique_ptr<TServerCommandsPresenter> serverCommands_;
    // The update checks (app/UpdateChecks).
    std::unique_ptr<TUpdateChecks> updateChecks_;
    // The workers' reports shown: rows, flags, captions and counts, held
    // while a check runs; the engine's inbox callbacks.
    std::unique_ptr<TWorkerReportsPresenter> workerReports_;
};

using app::models::THoldAutoCheck;

// The one main window while it exists, else nullptr.
extern TfrmMain* frmMain;

}  // namespace app
