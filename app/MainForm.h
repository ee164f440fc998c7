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
#include <set>
#include <string>
#include <vector>

#include <QIcon>
#include <QMainWindow>

#include "app/AccountInfo.h"
#include "app/DialogFactory.h"
#include "app/UpdateChecks.h"
#include "app/WriteFailures.h"
#include "app/models/AccountTreeModel.h"
#include "app/models/CheckSchedule.h"
#include "app/models/FolderKinds.h"
#include "app/models/FolderViewModel.h"
#include "app/models/MessageListModel.h"
#include "app/models/WorkerCallbacks.h"
#include "checking/MainWindowServices.h"
#include "checking/UpdatesInfo.h"
#include "filtering/MessageRecord.h"
#include "platform/DateTime.h"
#include "platform/Hooks.h"

class QAction;
class QShowEvent;
class QPoint;
class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class QWidget;
class QProgressBar;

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

class TfrmMain : public QMainWindow, public checking::TMainWindowServices {
    Q_OBJECT
public:
    using TAccountInfo = app::TAccountInfo;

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
    void SetClock(std::function<platform::TDateTime()> clock) { CurrentTime = std::move(clock); }
    // The start's update check runs on a worker: the tests wait for its end, which no control shows apart from
    // the checks (Exit and the tool bar grey for both).
    bool UpdateCheckRunning() const { return updateChecks_->Running(); }
    // Whether the program is at work on its files: a check, the update check
    // (with the prompts that follow it) or a re-filtering run. Every command
    // that opens or changes the accounts, the filters, the friends or the
    // settings is refused meanwhile.
    bool ProgramBusy() const { return UpdateCheckRunning() || BusyBesidesUpdateCheck(); }
    // The same without the update check: for what that check's own prompts offer.
    bool BusyBesidesUpdateCheck() const;
    // The update checks: a test calls the filter check as the Help menu does, while a check runs (when the menu
    // refuses it).
    TUpdateChecks& Updates() { return *updateChecks_; }

    // What waits for ShowHeldChanges.
    struct THeldLogLine {
        std::string text;
        checking::TLogColour colour;
    };

    // --- Start and settings ---
    void LoadCheckSettings(records::TSettings& settings);
    void ApplyOptions(bool inboxRecentChanged, bool killedRecentChanged);
    void RefreshMessageList();
    uint16_t GetMaxOpenedInboxFileCount() const { return OpenInboxLimit; }

    // --- Accounts in the window ---
    // The All Accounts entry and its nodes; returns its account node.
    QModelIndex AddAllAccountsNode();
    // The record's entry (replacing one with its id) and its nodes.
    QModelIndex AddAccountInfo(const records::TAccountRecord& record);
    // The twelve nodes of an account, appended at the end of the tree.
    QModelIndex AddAccountNodes(int32_t id, const std::string& caption);
    void LoadAccountCounters(int32_t id);
    void LoadCountersOf(const std::vector<int32_t>& ids);
    void SaveAccountCounters(int32_t id);
    // Ids already in the window, and ids without an active record, are
    // skipped.
    void AddAccounts(const std::vector<int32_t>& ids);
    void AddAccountById(int32_t id);
    void UpdateAccounts(const std::vector<int32_t>& ids);
    void UpdateSelectedAccount();
    // Ids not in the window (All Accounts among them) are skipped.
    void DeleteAccounts(const std::vector<int32_t>& ids);
    void DeleteSelectedAccount();
    // What the window does after the account dialogs: the add-account
    // wizard, the properties dialog (of the selected account), the account
    // manager (its three id lists) and the account import.
    void AfterAccountAdd(bool accepted, int32_t newAccountId, bool programsChanged);
    void AfterAccountProperties(bool accepted, bool programsChanged);
    void AfterAccountManager(const std::vector<int32_t>& activatedIds, const std::vector<int32_t>& deactivatedIds,
                             const std::vector<int32_t>& updatedIds);
    void AfterAccountImport(const std::vector<int32_t>& importedIds);
    // True when the selected node belongs to All Accounts.
    bool AllAccountsSelected() const;

    // --- Account tree lookups ---
    // Flat index of the account's node (searched from 12 in steps of 12); -1
    // when none.
    QModelIndex NodeAtIndex(int index) const;

    // --- Check schedule and commands ---
    void CheckAccount(int32_t id);
    void CheckAccounts(const std::vector<int32_t>& ids);
    void StopCheck(int32_t id);
    void ForceStopCheck(int32_t id);
    void SetSuspended(bool suspended);
    // The automatic check schedule: the default and the accounts' own, the
    // countdowns, suspending and the hold of modal dialogs.
    app::models::TCheckSchedule& Schedule() { return schedule_; }
    const app::models::TCheckSchedule& Schedule() const { return schedule_; }
    // The next check of all accounts (the candidates keep their day);
    // platform::kMinDate when there is none.
    platform::TDateTime GetNextCheckTime(platform::TDateTime now) const { return schedule_.NextCheckTime(now); }
    void AddAccountMenuItem(const records::TAccountRecord& record);
    void AddProgramMenuItem(const records::TProgramRecord& record);
    // The tick of the check timer.
    void tmrCheckTimer();
    // The account of the active log tab (-1 on the All Accounts tab).
    int32_t ActiveLogTag() const;

    // --- Layout and display ---
    void SetFontSize(int8_t size);
    void ApplyViewSettings();
    void SaveLayout();
    void SaveWindowPlacement(records::TSettings& settings);
    void SavePaneHeights(records::TSettings& settings);
    void SaveCheckStatusPaneHeight(records::TSettings& settings);
    void SavePreviewPaneHeight(records::TSettings& settings);
    void LayoutPanes();
    void LayoutCheckStatusPane();
    void LayoutPreviewPane();
    int ClientHeight() const;

    // A box of the window's own commands; MessageBoxOpen is set meanwhile.
    platform::TBoxAnswer MessageBox(const std::string& text, const std::string& caption, platform::TMessageKind kind,
                                    platform::TBoxButtons buttons = platform::TBoxButtons::Ok, int defaultButton = 0);
    bool IsExitEnabled() const { return exitEnabled_; }

    // --- Tray ---
    void HideToTray();
    void tiMainMinimize();
    void tiMainRestore();

    // --- Menus ---
    // Whether a shared command's rule holds now (the rules the menus show
    // when they open); the menus and the shortcuts go by it.
    bool CommandAllowed(const QAction* action) const;

    // --- Operations the views, schedule and status fill in ---
    void BuildCheckMenus(records::TAccountsFile& accounts);
    void BuildProgramMenus();
    void BuildAccountTree(records::TAccountsFile& accounts);
    void TrayStarting();
    void TrayExiting();
    void LoadCounters(records::TAccountsFile& accounts);
    void SaveCounters();
    void BuildNodeTexts(records::TAccountsFile& accounts);
    // Selects the node at the flat index (pre-order); an index that names
    // no node selects node 1.
    void SelectNodeByIndex(int index);
    int SelectedNodeIndex() const;
    void ShowSelectedNode(records::TAccountsFile& accounts);
    void ShowSelectedNodeWithFile();
    void EnableTrayMenu(bool enabled);
    void RefreshTrayState();
    bool IsAutoCheckOff() const;
    void ShowNextCheckTime();
    void UpdateCheckTimer();
    void CheckAtStartup(bool checkAll);
    // Frees the nodes' data; removes the nodes unless keepNodes (the shut-down keeps them).
    void ClearAccountTree(bool keepNodes = false);
    void ClearMessageList(bool keepRows = false);
    void UpdatePreview();
    // What one re-filtering run needs (checking/ApplyFilters.h).
    using TApplyFilterContext = checking::TApplyFilterContext;

    // --- Re-filtering and the server commands ---
    // A re-filtering run goes (app/ServerCommandsPresenter).
    bool ApplyingFilters() const;
    // A run's progress and Cancel, at the right of the status bar while it
    // goes: inside the window, so the window keeps the focus and its colours.
    void CreateApplyFiltersProgress();
    // Reads the row's record into MessageBuffer; nullptr (nothing read)
    // when its account left the window or the record is gone.
    filtering::TInboxFile* ReadRowRecord(const TMessageItemData& data, uint8_t fields);

    // --- Account tree and folder view ---
    void RefreshTreeTexts();
    void RefreshAccountNodes(const std::vector<int32_t>& ids);
    void RefreshAccountNode(int32_t id);
    void RefreshAllAccountsNode();
    // Flat index of the account's node (searched from 12 in steps of 12); -1 when none.
    int FindAccountNodeIndex(int32_t id) const;
    int32_t GetSelectedAccountId() const;
    // -1 for an account node; 255 when no node is selected.
    int GetSelectedFolderKind() const;
    static int FolderStatus(int kind) { return app::models::folders::FolderStatus(kind); }
    void FillFolderView(int32_t id);
    void RefreshFolderView(int status);
    void ClearFolderView();
    // Panel 0: the shown folder's or view's message and unread counts.
    void ShowMessageCounts();
    // The account of the id (nullptr when it is not in the window).
    TAccountInfo* AccountInfoOf(int32_t id) const;
    // Moves a folder's counters of the account and of All Accounts alike.
    void CountMessages(int32_t id, int status, int32_t total, int32_t unread);
    // The same for each change a write or a worker's report brings.
    void CountMessages(int32_t id, const std::vector<app::models::localcommands::TCountChange>& counts);
    // The selected node's account and folder kind.
    app::models::workercallbacks::TShownNode ShownNode() const;

    // --- Message list ---
    void FillMessageList(int32_t accountId, const app::models::folders::TFolderSelection& selection, bool wholeList);
    void FillMessageListAll(records::TAccountsFile& accounts, const app::models::folders::TFolderSelection& selection);
    // Puts one row for the record at its sorted place; returns its row.
    int AddMessageItem(int32_t accountId, const filtering::TMessageRecord& record);
    void SetItemImages(int row, uint16_t mark);
    void SortMessageList();

    // --- Changes held while a check runs (constants below) ---
    void ShowHeldChanges();
    void ScheduleHeldChanges();
    // While a check runs, the held log lines a slice at a time (the rest
    // follows after the window's other events); otherwise all of them.
    void ShowHeldLogLines();
    // Up to `count` of the pane's held lines, the oldest first.
    void AppendLogLines(int32_t accountId, size_t count);
    // Rows selected, in list order.
    std::vector<int> SelectedRows() const;
    int FirstSelectedRow() const;
    // How many rows are selected, counted no further than the limit.
    int SelectedRowCountUpTo(int limit) const;
    std::vector<int> AllRows() const;
    // The rows by account and record position.
    std::vector<int> InFileOrder(std::vector<int> rows) const;
    // Takes the record's row out of the list (a held one at once, a listed one
    // with the next showing), as the callbacks do.
    void RemoveMessageRow(int32_t accountId, int32_t position, const app::models::workercallbacks::TDeparture& departure);
    // The listed rows of these records leave, in runs, with one change of the selection.
    void RemoveLeavingRows(const std::vector<std::pair<int32_t, int32_t>>& records);
    // A record left its folder: counters, captions and the shown list follow.
    void ShowRecordLeft(int32_t accountId, int32_t position, const app::models::workercallbacks::TDeparture& departure);

    // --- Preview ---
    void ShowMessagePreview(int32_t accountId, int32_t position, bool details, bool htmlAsText);
    void ClearPreview();
    void ShowPreviewFromTop();
    void PlaceCaptionLabels();

    // --- Local message commands ---
    void SetItemRead(int row, int kind, uint8_t value, TWriteFailures& failures);
    void MarkSelectedRead(uint8_t value);
    void MarkAllRead();
    void MarkItemRead(int row);
    void SetItemMark(int row, uint16_t value, TWriteFailures& failures);
    void MarkSelected(uint16_t value);
    void MarkAll(uint16_t value);
    void SelectByMark(bool all, uint16_t mask);
    // Delete or Move to Inbox of the selected rows, shown in the list, the
    // counters and a box naming the files a write did not reach.
    void MoveSelected(app::models::localcommands::TMove move);
    void DeleteSelected();
    void UndeleteSelected();
    void ClearFolder(uint8_t status);
    void ShowHint(const QString& hint);

    // --- Check-status pane, status bar and tray ---
    static std::string FormatLogLine(const std::string& text);
    void SetNextCheckPanelText(const std::string& text);
    void SetTrayHint(int mode, const std::string& hint);
    // Frames: a subset of 1 to 5 of the new-mail pictures.
    void SetTrayState(int mode, const std::vector<int>& frames, const std::string& hint);
    // The pop-up of a log edit.
    void AttachCheckStatusMenu(QTextEdit* edit);
    // The check-status pane's pages, where each account entry puts its log.
    QTabWidget* CheckStatusPages() const { return pgctrCheckStatus; }
    // --- Shut-down ---
    // Runs once, before the window's end, telling each failure in a box
    // (and the trouble-shooting log); run by the destructor only when the
    // program did not, then into the log alone.
    void Shutdown();
    void CompactFiles();
    // Runs one step of the shut-down; an error in it is shown (once) and
    // the shut-down goes on.
    void RunShutdownStep(const std::function<void()>& step);
    void ShowShutdownError(const std::string& text);
    // Undoes what a start that failed half-way set going.
    void AbandonStart();
    // At the start of the window's end: its event hooks go, and no control
    // of it calls into it any more (the controls going move the focus and
    // emit signals as they go).
    void DetachHandlers();
    void FreeAccountInfos();
    bool ShutdownRunning() const { return shuttingDown_; }
    // Closes the window whatever the Exit state (the fatal file error and
    // the end of the desktop session).
    void ForceClose();

    // The handler of exceptions that reach the event loop.
    void aeMainException(QObject* sender, std::exception_ptr exception);

    // --- Services for the checking engine ---
    void AddNewMessage(int32_t accountId, filtering::TInboxFile& inbox, filtering::TMessageRecord& record) override;
    void MessageKilledOnServer(int32_t accountId, filtering::TInboxFile& inbox, int32_t position) override;
    void RemoveInboxMessage(int32_t accountId, filtering::TInboxFile& inbox, int32_t position) override;
    void SetMessageFlag(int32_t accountId, filtering::TInboxFile& inbox, int32_t position, uint8_t flag) override;
    void AddAccountLog(int32_t accountId, const std::string& text, checking::TLogColour colour) override;
    void AddLog(const std::string& text, checking::TLogColour colour) override;
    void ClearAccountLog(int32_t accountId) override;
    void ClearAllAccountsLog() override;
    void CheckFinished() override { ShowHeldChanges(); }
    uint16_t GetMaxCheckingThreadCount() override { return CheckThreadLimit; }
    void EnableExit(bool enabled) override;
    void SetCheckStatePanelText(const std::string& text) override;
    void UpdateTrayState(bool checking) override;
    void NotifyNewMail(const checking::TCheckAccountResults& roundResults) override;
    void UpdateToolbar() override;
    void StopAllChecks() override;
    bool IsHiddenInTray() override { return TrayTag == 1; }
    bool IsNewMailPromptOpen() override;
    void AddNewMailPromptLine(const std::string& text) override;
    void SetNewMailPromptAutoCloseEnabled(bool enabled) override;
    bool GetNewMailPromptAllowed() override { return newMailPromptAllowed_; }
    void SetNewMailPromptAllowed(bool allowed) override { newMailPromptAllowed_ = allowed; }

public slots:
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
    void mnuFileCheckAllClick();
    void mnuFileStopCheckClick();
    void actnAccountCheckExecute();
    void actnAccountStopCheckExecute();
    void actnAccountAdvancedForceStopCheckExecute();
    void pmnuCheckStatusCheckClick();
    void pmnuCheckStatusStopCheckClick();
    void pmnuCheckStatusAdvancedForceStopCheckClick();
    void mnuToolsSuspendClick();
    void CheckMenuClick();
    void RunProgramMenuClick();
    void pmnuTrayIconPopup();
    void pmnuTrayIconOpenClick();
    void pmnuCheckStatusPopup();

    void tvwAccountViewChange();
    void tvwAccountViewContextPopup(const QPoint& point);
    void lvwMessageViewSelectItem();
    void lvwMessageViewContextPopup(const QPoint& point);
    void lvwMessageViewColumnClick(int column);
    void mnuViewSortByFriendClick();
    void mnuViewSortByAscClick();
    void rchedtMessagePreviewEnter();
    void rchedtMessagePreviewExit();
    void pnlMessageTitleClick();
    void pmnuMessagePreviewPopup();
    void pmnuMessagePreviewShowMessageDetailsClick();
    void pmnuMessagePreviewHTMLShowAsFormattedMessageTextClick();
    void pmnuMessagePreviewShowNextContentTypeClick();
    void mnuViewPreviewHTMLShowAsFormattedMessageTextClick();
    void mnuViewSortByClick();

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

    // Server commands and re-filtering (app/MainFormServer.cpp).
    void actnMessageKillExecute();
    void actnMessageKillAllSpamExecute();
    void actnMessageApplyFiltersExecute();
    void actnMessageQuickOperateAllApplyFiltersExecute();
    void actnMessageSendErrorMessageExecute();
    void actnMessageComplainExecute();
    void actnMessageForwardExecute();
    void actnMessageRetrieveExecute();
    void actnMessageReportSpamExecute();
    void actnAccountAdvancedClearInboxOnServerExecute();

    // Dialog commands (app/MainFormMenus.cpp).
    void actnAccountAddExecute();
    void actnAccountManagerExecute();
    void actnAccountImportExecute();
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
    void mnuFiltersFiltersClick();
    void mnuFiltersFriendsClick();
    void mnuFiltersImportFriendsClick();
    void mnuFiltersUpdatesClick();
    void mnuHelpUseWizardClick();
    void mnuHelpCheckForFiltersUpdatesClick();
    void mnuHelpCheckForSoftUpdatesClick();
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
    void OpenSitePage(const std::string& url);
    void mnuToolsRunDefaultMailProgramClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The menus' rules (app/MainFormMenus.cpp).
    struct TMenuRules;
    void CreateControls();
    void CreateToolBar();
    void CreateMenus();
    void CreateTray();
    void CreateTrayPictures();
    void tmrTrayAnimationTimer();
    // The views' own controls: list and folder models, pop-ups, the local
    // message commands and the preview's items.
    void CreateViews();
    // The shared actions of the Account and Message menus, the items of the
    // other menus, and every menu's order and opening handler.
    void CreateMenuCommands();
    // A shared action of actnlstMain whose handler runs while its rule holds.
    QAction* SharedAction(const char* name, const QString& caption, void (TfrmMain::*handler)());
    void ArrangeMenus();
    // A message command acts on a shown message list only.
    bool MessageListShown() const;
    void Init(records::TAccountsFile& accounts);
    void PlaceWindow();
    // The first time the window shows in its normal state with its frame
    // known, the frame (title bar included) is brought into the work area.
    void FitFrameOnce();
    // Widths that show the tree's captions with their counts, and the
    // message list's dates with their times, at the views' fonts.
    int DefaultAccountViewWidth() const;
    int DefaultDateColumnWidth() const;
    // The View switches with panes: save the fractions, apply, lay out.
    void ViewSwitch(const std::function<void()>& apply);
    void ApplyToolbarCaptions(bool captions);
    void UpdateCheckStatusPanelVisibility();

    // --- Controls (object names as the window's design names them) ---
    QWidget* clbrMain;
    QToolBar* tlbrMain;
    QAction* tlbtnCheckAll;
    QAction* tlbtnCheck;
    QAction* tlbtnStopCheck;
    QAction* tlbtnKill;
    QAction* tlbtnAddFilter;
    QAction* tlbtnAddFriend;
    QAction* tlbtnApplyFilters;
    QAction* tlbtnFilters;
    QAction* tlbtnFriends;
    QAction* tlbtnFilterUpdates;
    QAction* tlbtnMailProgram;
    QAction* tlbtnOptions;
    QAction* tlbtnHelp;
    QMenu* pmnuCheckAccount;

    QWidget* pnlAccountsMessages;
    QSplitter* spltrMessagesLeft;
    QTreeView* tvwAccountView;
    app::models::TAccountTreeModel* AccountTreeModel;
    QWidget* pnlMessages;
    QSplitter* spltrMessageViewBottom;
    QTreeView* lvwAccountFolderView;
    QTreeView* lvwMessageView;
    QWidget* pnlMessagePreview;
    QWidget* pnlMessageTitle;
    QLabel* lblFromTitle;
    QLabel* lblFrom;
    QLabel* lblToTitle;
    QLabel* lblTo;
    QLabel* lblCcTitle;
    QLabel* lblCc;
    QLabel* lblSubjectTitle;
    QLabel* lblSubject;
    QTextEdit* rchedtMessagePreview;
    QSplitter* spltrAccountsMessagesBottom;
    QWidget* pnlCheckStatusStatusBar;
    QTabWidget* pgctrCheckStatus;
    QStatusBar* stsbrMain;
    std::array<QLabel*, 3> StatusPanels{};

    QTimer* tmrCheck;
    QTimer* tmrReaded;
    QSystemTrayIcon* tiMain;
    QMenu* pmnuTrayIcon;
    QAction* pmnuTrayIconClose;
    QAction* pmnuTrayIconExit;
    QAction* pmnuTrayIconOpen;
    QAction* pmnuTrayIconCheckAll;
    QMenu* pmnuTrayIconCheck;
    QAction* pmnuTrayIconStopCheck;
    QAction* pmnuTrayIconSuspend;
    QAction* pmnuTrayIconOptions;
    QMenu* pmnuTrayIconRun;
    QMenu* pmnuTrayIconBrowse;
    QMenu* pmnuComplainTo;
    // The check-log pop-up of every log tab.
    QMenu* pmnuCheckStatus;
    QAction* pmnuCheckStatusCheck;
    QAction* pmnuCheckStatusStopCheck;
    QAction* pmnuCheckStatusAdvancedSepBar;
    QMenu* pmnuCheckStatusAdvanced;
    QAction* pmnuCheckStatusAdvancedForceStopCheck;
    QAction* actnEditCopy;
    QAction* actnEditSelectAll;
    // The account commands the menus and the tool bar share.
    QAction* actnAccountCheck;
    QAction* actnAccountStopCheck;
    QAction* actnAccountAdvancedForceStopCheck;
    QAction* actnAccountDelete;

    // Menus (the parts the frame binds; the commands come with their views).
    QMenu* mnuFile;
    QAction* mnuFileCheckAll;
    QMenu* mnuFileCheck;
    QAction* mnuFileStopCheck;
    QAction* mnuFilePassword;
    QAction* mnuFileClose;
    QAction* mnuFileExit;
    QMenu* mnuAccount;
    QMenu* mnuMessage;
    QMenu* mnuFilters;
    QMenu* mnuView;
    QAction* mnuViewShowPreviewPane;
    QAction* mnuViewShowCheckStatusPane;
    QAction* mnuViewToolbarShow;
    QAction* mnuViewToolbarShowText;
    QAction* mnuViewShowStatusBar;
    QMenu* mnuViewPreview;
    QAction* mnuViewPreviewShowPaneCaption;
    QAction* mnuViewPreviewShowMessageDetails;
    QMenu* mnuViewSender;
    QAction* mnuViewSenderShowName;
    QAction* mnuViewSenderShowAddress;
    QAction* mnuViewSenderShowNameAndAddress;
    QAction* mnuViewRefresh;
    QMenu* mnuTools;
    QAction* mnuToolsLaunchOnWindowsStartup;
    QAction* mnuToolsMinimizeOnStartup;
    QAction* mnuToolsPopupMessageBoxWhenNewMailComes;
    QAction* mnuToolsSuspend;
    QMenu* mnuToolsRun;
    QMenu* mnuToolsBrowse;
    QMenu* mnuHelp;
    QAction* pmnuMessagePreviewShowMessageDetails;

    // The message list, the folder view and the tree's and list's pop-ups.
    TMessageViewModel* MessageListModel;
    app::models::TFolderViewModel* FolderViewModel;
    QMenu* pmnuAccountView;
    QMenu* pmnuMessageView;
    QMenu* pmnuMessagePreview;
    QAction* pmnuMessagePreviewHTMLShowAsFormattedMessageText;
    QAction* pmnuMessagePreviewShowNextContentType;
    QAction* mnuViewPreviewHTMLShowAsFormattedMessageText;
    QMenu* mnuViewSortBy;
    std::array<QAction*, app::models::kMessageColumnCount> mnuViewSortByColumn{};
    QAction* mnuViewSortByAsc;
    QAction* mnuViewSortByDesc;

    // The local message commands.
    QAction* actnMessageDelete;
    QAction* actnMessageUndelete;
    QAction* actnMessageMarkAsRead;
    QAction* actnMessageMarkAsUnread;
    QAction* actnMessageMarkAllAsRead;
    QAction* actnMessageMarkAsPossibleSpam;
    QAction* actnMessageMarkAsSpam;
    QAction* actnMessageMarkAsNormal;
    QAction* actnMessageQuickOperateMarkAllAsNormal;
    QAction* actnMessageSelectAll;
    QAction* actnMessageQuickOperateSelectAllPossibleSpam;
    QAction* actnMessageQuickOperateSelectAllSpam;
    QAction* actnMessageQuickOperateSelectAllPossibleSpamAndSpam;
    QAction* actnAccountClearDeletedMail;
    QAction* actnAccountClearKilledMail;

    // The server commands and re-filtering (app/MainFormServer.cpp).
    QAction* actnMessageKill = nullptr;
    QAction* actnMessageKillAllSpam = nullptr;
    QAction* actnMessageApplyFilters = nullptr;
    QAction* actnMessageQuickOperateAllApplyFilters = nullptr;
    QAction* actnMessageSendErrorMessage = nullptr;
    QAction* actnMessageComplain = nullptr;
    QAction* actnMessageForward = nullptr;
    QAction* actnMessageRetrieve = nullptr;
    QAction* actnMessageReportSpam = nullptr;
    QAction* actnAccountAdvancedClearInboxOnServer = nullptr;

    // The dialog commands of the Account and Message menus (app/MainFormMenus.cpp).
    QAction* actnAccountAdd = nullptr;
    QAction* actnAccountManager = nullptr;
    QAction* actnAccountImport = nullptr;
    QAction* actnAccountProperties = nullptr;
    QAction* actnAccountRunMailProgram = nullptr;
    QAction* actnAccountBrowseWebpage = nullptr;
    QAction* actnMessageAddFilter = nullptr;
    QAction* actnMessageAddFriend = nullptr;

    // The holder of the actions the menu bar and the pop-ups share.
    QObject* actnlstMain = nullptr;
    // The rest of the menus (app/MainFormMenus.cpp). The separators and the
    // Advanced submenu that are shown or hidden exist once per menu.
    QMenu* mnuAccountAdvanced = nullptr;
    QAction* mnuAccountAdvancedSepBar = nullptr;
    QAction* mnuAccountRunSepBar = nullptr;
    QMenu* pmnuAccountViewAdvanced = nullptr;
    QAction* pmnuAccountViewAdvancedSepBar = nullptr;
    QAction* pmnuAccountViewRunSepBar = nullptr;
    QMenu* mnuMessageQuickOperate = nullptr;
    QMenu* pmnuMessageViewQuickOperate = nullptr;
    QAction* mnuFiltersFilters = nullptr;
    QAction* mnuFiltersFriends = nullptr;
    QAction* mnuFiltersImportFriends = nullptr;
    QAction* mnuFiltersUpdates = nullptr;
    QMenu* mnuToolsImport = nullptr;
    QAction* mnuToolsImportAccounts = nullptr;
    QAction* mnuToolsImportFriends = nullptr;
    QAction* mnuToolsImportMailPrograms = nullptr;
    QAction* mnuToolsRunDefaultMailProgram = nullptr;
    QAction* mnuToolsMailProgramManager = nullptr;
    QAction* mnuToolsWebpageManager = nullptr;
    QAction* mnuToolsDefaultAccountProperties = nullptr;
    QAction* mnuToolsOptions = nullptr;
    QAction* mnuHelpContents = nullptr;
    QAction* mnuHelpGuidebook = nullptr;
    QAction* mnuHelpFAQ = nullptr;
    QAction* mnuHelpCheckForSoftUpdates = nullptr;
    QAction* mnuHelpCheckForFiltersUpdates = nullptr;
    QAction* mnuHelpUseWizard = nullptr;
    QAction* mnuHelpSoftHomePage = nullptr;
    QAction* mnuHelpBWKHomepage = nullptr;
    QAction* mnuHelpFAQsOnWebsite = nullptr;
    QAction* mnuHelpAbout = nullptr;
    QAction* pmnuTrayIconRunDefaultMailProgram = nullptr;
    QAction* pmnuTrayIconHelpContents = nullptr;

    // --- Members shared by the window's parts ---
    bool MarkReadOnView = true;
    // The message the preview shows, when it shows one.
    bool PreviewShows = false;
    int32_t PreviewAccountId = 0;
    int32_t PreviewPosition = 0;
    uint16_t CheckThreadLimit = 10;
    uint16_t OpenInboxLimit = 10;
    uint8_t SenderDisplay = 0;
    platform::TDateTime StartTime = 0;
    std::map<int32_t, std::unique_ptr<TAccountInfo>> AccountInfos;
    int32_t AccountCount = 0;
    std::unique_ptr<checking::TCheckAccounts> CheckManager;
    std::unique_ptr<filtering::TMessageRecord> MessageBuffer;
    int32_t ViewTotal = 0;
    int32_t ViewUnread = 0;

    // The workers' reports: what they change, and the rows and counts held.
    app::models::workercallbacks::TWorkerCallbacks WorkerCallbacks;
    std::map<int32_t, std::deque<THeldLogLine>> HeldLogLines;
    // The rest of the held log lines follows after the window's other events.
    bool HeldLogLinesDue = false;
    QTimer* tmrHeldChanges = nullptr;
    uint8_t SortColumn = app::models::kDefaultSortColumn;
    app::models::TSortDirections SortDirections{};
    bool Initializing = false;
    bool SelectingRows = false;
    bool OptionsOpen = false;
    bool MessageBoxOpen = false;
    // 1 while the window is hidden in the tray, else 0.
    int TrayTag = 0;
    // The time of day the schedule goes by; tests set their own clock.
    std::function<platform::TDateTime()> CurrentTime = platform::Now;
    // A timer tick is being handled.
    bool CheckTimerBusy = false;
    // Force stops in progress.
    std::vector<int32_t> ForceStoppingIds;

    QWidget* pnlApplyFilters = nullptr;
    QProgressBar* prgbrApplyFilters = nullptr;
    QToolButton* btnApplyFiltersCancel = nullptr;

    // The tree node's picture (0 to 6) as its item keeps it.
    static constexpr int rlNodePicture = app::models::TAccountTreeModel::rlNodePicture;

    // --- Changes held while a check runs ---
    // During a check new rows, log lines, captions and counts are shown
    // together at most every ArrivalsIntervalMs (and when a check ends), so
    // that the window keeps up with the workers; otherwise at once.
    static constexpr int ArrivalsIntervalMs = 100;
    // Laying out log lines takes the window this long at most before it
    // serves its other events, a step of this many lines of a pane at a time.
    static constexpr int LogSliceMs = 2;
    static constexpr size_t LogStepLines = 32;
    // The lines one log pane keeps; the oldest go first.
    static constexpr int MaxLogLines = 10000;

    // The tray's state: its mode, the pictures it shows in turn (as their
    // indexes in their list) and the one shown now.
    int TrayMode = 0;
    std::vector<int> TrayFrames{0};
    int TrayFrame = 0;
    bool TrayMenuEnabled = false;

    TDialogFactory& dialogs_;
    bool exitEnabled_ = true;
    bool forceClose_ = false;
    bool frameToFit_ = true;
    // Shown at least once: a minimised start never shown saves no placement.
    bool shownOnce_ = false;
    bool shuttingDown_ = false;
    // The shut-down runs once, whichever of the session's end and the
    // destructor comes first.
    bool shutdownDone_ = false;
    // Off at the window's end: a shut-down run from there shows no box, its
    // failures go to the trouble-shooting log alone.
    bool shutdownTells_ = true;
    bool newMailPromptAllowed_ = false;
    app::models::TCheckSchedule schedule_;
    QTimer* tmrTrayAnimation_ = nullptr;
    // The tray pictures: normal and automatic checking off; checking;
    // checking while automatic checking is off; the new-mail frames.
    std::vector<QIcon> imglstTrayIcon_, imglstTrayIconNormalChecking_, imglstTrayIconSuspendedChecking_,
        imglstTrayIconHasNewMail_;
    // The pictures the tray shows in turn now.
    std::vector<QIcon> trayIcons_;

    // --- Collaborators ---
    // Re-filtering and the server message commands (with the progress panel above).
    friend class TServerCommandsPresenter;
    std::unique_ptr<TServerCommandsPresenter> serverCommands_;
    // The update checks (app/UpdateChecks).
    friend class TUpdateChecks;
    std::unique_ptr<TUpdateChecks> updateChecks_;
};

// Holds automatic checks back while a modal dialog of the window runs.
class THoldAutoCheck {
public:
    explicit THoldAutoCheck(TfrmMain& window) : window_(window), before_(window.Schedule().AutoCheckAllowed()) {
        window.Schedule().SetAutoCheckAllowed(false);
    }
    ~THoldAutoCheck() { window_.Schedule().SetAutoCheckAllowed(before_); }
    THoldAutoCheck(const THoldAutoCheck&) = delete;
    THoldAutoCheck& operator=(const THoldAutoCheck&) = delete;

private:
    TfrmMain& window_;
    bool before_;
};

// The one main window while it exists, else nullptr.
extern TfrmMain* frmMain;

}  // namespace app
