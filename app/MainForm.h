#pragma once
// The program's one main window: tool bar, account tree, folder view and
// message list, preview pane, check-status pane with the status bar, the tray
// icon, menus, timers and the services the checking engine calls. It is built
// once by the start-up routine and lives until the program ends; its
// shut-down saves the layout, stops every check and tidies the record files.
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QMainWindow>

#include "app/AccountInfo.h"
#include "app/models/FolderKinds.h"
#include "app/models/MessageListModel.h"
#include "checking/MainWindowServices.h"
#include "checking/UpdatesInfo.h"
#include "filtering/MessageRecord.h"
#include "platform/DateTime.h"
#include "platform/Hooks.h"

class QAction;
class QLabel;
class QMenu;
class QSplitter;
class QStandardItemModel;
class QStatusBar;
class QSystemTrayIcon;
class QTabWidget;
class QTextEdit;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class QWidget;
class TAccountsFile;
class TCheckForUpdates;
class TMessageViewModel;
class TSettings;

namespace checking {
class TCheckAccounts;
}

class TfrmMain : public QMainWindow, public checking::TMainWindowServices {
    Q_OBJECT
public:
    // The data of every node of the account tree, kept in its item's roles:
    // the caption without counts, the account id (-1 All Accounts) and the
    // folder kind (-1 the account node, 0 to 10 the folders and views).
    enum TAccountNodeRole { rlNodeCaption = Qt::UserRole + 1, rlNodeAccountId, rlNodeFolderKind };

    // The data of a message-list row.
    using TMessageItemData = ::TMessageItemData;

    explicit TfrmMain(QWidget* owner = nullptr);
    ~TfrmMain() override;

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
    QStandardItemModel* AccountTreeModel;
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
    QMenu* pmnuComplainTo;

    // Menus (the parts the frame binds; the commands come with their views).
    QMenu* mnuFile;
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
    QMenu* mnuHelp;
    QAction* pmnuMessagePreviewShowMessageDetails;

    // The message list, the folder view and the tree's and list's pop-ups.
    TMessageViewModel* MessageListModel;
    QStandardItemModel* FolderViewModel;
    QMenu* pmnuAccountView;
    QMenu* pmnuMessageView;
    QMenu* pmnuMessagePreview;
    QAction* pmnuMessagePreviewHTMLShowAsFormattedMessageText;
    QAction* pmnuMessagePreviewShowNextContentType;
    QAction* actnEditCopy;
    QAction* actnEditSelectAll;
    QAction* mnuViewPreviewHTMLShowAsFormattedMessageText;
    QMenu* mnuViewSortBy;
    std::array<QAction*, 9> mnuViewSortByColumn{};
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

    // --- Members shared by the window's parts ---
    bool MarkReadOnView = true;
    bool DefaultCheckAtSpecifiedTime = false;
    uint16_t DefaultIntervalMinutes = 0;
    uint16_t CheckThreadLimit = 10;
    uint16_t OpenInboxLimit = 10;
    uint8_t SenderDisplay = 0;
    std::vector<platform::TDateTime> DefaultSpecifiedTimes;
    bool Suspended = false;
    bool DefaultTimeCheck = false;
    platform::TDateTime StartTime = 0;
    std::map<int32_t, std::unique_ptr<TAccountInfo>> AccountInfos;
    int32_t AccountCount = 0;
    std::unique_ptr<checking::TCheckAccounts> CheckManager;
    std::unique_ptr<TMessageRecord> MessageBuffer;
    int32_t ViewTotal = 0;
    int32_t ViewUnread = 0;
    int32_t DefaultCountdown = 0;
    bool AutoCheckAllowed = true;
    uint8_t SortColumn = 7;
    std::array<uint8_t, 9> SortDirections{};
    bool Initializing = false;
    bool SelectingRows = false;
    bool OptionsOpen = false;
    bool MessageBoxOpen = false;
    // The start-up update check while it runs.
    TCheckForUpdates* UpdateThread = nullptr;
    // 1 while the window is hidden in the tray, else 0.
    int TrayTag = 0;

    static constexpr int MessageColumnCount = 9;

    // --- Start and settings ---
    void LoadCheckSettings(TSettings& settings);
    void ApplyOptions(bool inboxRecentChanged, bool killedRecentChanged);
    void RefreshMessageList();
    uint16_t GetMaxOpenedInboxFileCount() const { return OpenInboxLimit; }

    // --- Layout and display ---
    void SetFontSize(int8_t size);
    void ApplyViewSettings();
    void SaveLayout();
    void SaveWindowPlacement();
    void SavePaneHeights();
    void SaveCheckStatusPaneHeight();
    void SavePreviewPaneHeight();
    void LayoutPanes();
    void LayoutCheckStatusPane();
    void LayoutPreviewPane();
    int ClientHeight() const;

    // A box of the window's own commands; MessageBoxOpen is set meanwhile.
    platform::TBoxAnswer MessageBox(const std::string& text, const std::string& caption, platform::TMessageKind kind,
                                    platform::TBoxButtons buttons = platform::TBoxButtons::Ok, int defaultButton = 0);
    bool DownloadFile(const std::string& url, const std::string& fileName, int messageId, bool showError);
    bool DownloadFile(const std::string& url, const std::string& fileName, const std::string& failureText,
                      bool showError);
    bool IsExitEnabled() const { return exitEnabled_; }

    // --- Tray ---
    void HideToTray();
    void tiMainMinimize();
    void tiMainRestore();

    // --- Operations the views, schedule and status fill in ---
    void BuildCheckMenus(TAccountsFile& accounts);
    void BuildProgramMenus();
    void BuildAccountTree(TAccountsFile& accounts);
    void TrayStarting();
    void TrayExiting();
    void LoadCounters(TAccountsFile& accounts);
    void SaveCounters();
    void BuildNodeTexts(TAccountsFile& accounts);
    // Selects the node at the flat index (pre-order); an index that names
    // no node selects node 1.
    void SelectNodeByIndex(int index);
    int SelectedNodeIndex() const;
    void ShowSelectedNode(TAccountsFile& accounts);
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
    static int FolderStatus(int kind) { return folders::FolderStatus(kind); }
    void FillFolderView(int32_t id);
    void RefreshFolderView(int status);
    void ClearFolderView();
    // Panel 0: the shown folder's or view's message and unread counts.
    void ShowMessageCounts();
    // The account of the id (nullptr when it is not in the window).
    TAccountInfo* AccountInfoOf(int32_t id) const;
    // Moves a folder's counters of the account and of All Accounts alike.
    void CountMessages(int32_t id, int status, int32_t total, int32_t unread);
    // The selected node is All Accounts' or the account's.
    bool ShownViewConcerns(int32_t accountId) const;
    // The tree node's picture (0 to 6) as its item keeps it.
    static constexpr int rlNodePicture = Qt::UserRole + 20;

    // --- Message list ---
    void FillMessageList(int32_t accountId, const folders::TFolderSelection& selection, bool wholeList);
    void FillMessageListAll(TAccountsFile& accounts, const folders::TFolderSelection& selection);
    // Puts one row for the record at its sorted place; returns its row.
    int AddMessageItem(int32_t accountId, const TMessageRecord& record);
    void SetItemImages(int row, uint16_t mark);
    void SortMessageList();
    // Rows selected, in list order.
    std::vector<int> SelectedRows() const;
    int FirstSelectedRow() const;
    std::vector<int> AllRows() const;
    // The rows by account and record position.
    std::vector<int> InFileOrder(std::vector<int> rows) const;
    // Removes the first row of the record, as the callbacks do.
    void RemoveMessageRow(int32_t accountId, int32_t position, bool unread);

    // --- Preview ---
    void ShowMessagePreview(int32_t accountId, int32_t position, bool details, bool htmlAsText);
    void ClearPreview();
    void PlaceCaptionLabels();

    // --- Local message commands ---
    void SetItemRead(int row, int kind, int status, uint8_t value);
    void MarkSelectedRead(uint8_t value);
    void MarkAllRead();
    void MarkItemRead(int row);
    void SetItemMark(int row, uint16_t value);
    void MarkSelected(uint16_t value);
    void MarkAll(uint16_t value);
    void SelectByMark(bool all, uint16_t mask);
    void DeleteSelected();
    void UndeleteSelected();
    void ClearFolder(uint8_t status);
    void ShowHint(const QString& hint);

    // --- Updates ---
    void StartUpdateThread();
    void WaitForUpdateThread();
    // The end of the start's update check, on the main thread.
    void UpdatesChecked(TCheckForUpdates& thread);
    bool GetLatestUpdatesInfo(checking::TUpdatesInfo& info, const std::string& failureText, bool show);
    // With the start's result, or by hand (nullptr): the user hears of every
    // outcome then.
    void CheckForSoftUpdates(const checking::TUpdatesInfo* threadResult);
    void CheckForFilterUpdates(const checking::TUpdatesInfo* threadResult);
    // The filter-update download dialog: owner, download updates, last and
    // first update number, download the plug-in.
    using TDownloadFiltersUpdatesRunner = std::function<void(QWidget*, bool, uint32_t, uint32_t, bool)>;
    static TDownloadFiltersUpdatesRunner DownloadFiltersUpdatesRunner;
    static void RunDownloadFiltersUpdates(QWidget* owner, bool downloadUpdates, uint32_t lastNumber,
                                          uint32_t firstNumber, bool downloadDll);

    // --- Shut-down ---
    void Shutdown();
    void CompactFiles();
    void FreeAccountInfos();
    bool ShutdownRunning() const { return shuttingDown_; }
    // Closes the window whatever the Exit state (the fatal file error and
    // the end of the desktop session).
    void ForceClose();

    // The handler of exceptions that reach the event loop.
    void aeMainException(QObject* sender, std::exception_ptr exception);

    // --- Services for the checking engine ---
    void AddNewMessage(int32_t accountId, TInboxFile& inbox, TMessageRecord& record) override;
    void MessageKilledOnServer(int32_t accountId, TInboxFile& inbox, int32_t position) override;
    void RemoveInboxMessage(int32_t accountId, TInboxFile& inbox, int32_t position) override;
    void SetMessageFlag(int32_t accountId, TInboxFile& inbox, int32_t position, uint8_t flag) override;
    void AddAccountLog(int32_t accountId, const std::string& text, checking::TLogColour colour) override;
    void AddLog(const std::string& text, checking::TLogColour colour) override;
    void ClearAccountLog(int32_t accountId) override;
    void ClearAllAccountsLog() override;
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
    void tmrReadedTimer();

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void CreateControls();
    void CreateToolBar();
    void CreateMenus();
    void CreateTray();
    // The views' own controls: list and folder models, pop-ups, the local
    // message commands and the preview's items.
    void CreateViews();
    void CreateMessageCommands();
    // A message command acts on a shown message list only.
    bool MessageListShown() const;
    void Init(TAccountsFile& accounts);
    void PlaceWindow();
    // The View switches with panes: save the fractions, apply, lay out.
    void ViewSwitch(const std::function<void()>& apply);
    void ApplyToolbarCaptions(bool captions);
    void UpdateCheckStatusPanelVisibility();

    bool exitEnabled_ = true;
    bool forceClose_ = false;
    bool shuttingDown_ = false;
    // The shut-down runs once, whichever of the session's end and the
    // destructor comes first.
    bool shutdownDone_ = false;
    bool newMailPromptAllowed_ = false;
};

// The one main window while it exists, else nullptr.
extern TfrmMain* frmMain;
