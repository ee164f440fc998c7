#pragma once
// The main window's controls, the way the window's design names them: its
// widgets, menus, pop-ups, actions, timers and tray pictures, with what
// builds them and lays them out. It connects nothing to the window's work:
// whoever does the work connects the controls to itself. The window derives
// from it (privately), so its code names the controls directly; it holds no
// state of the window's own beyond the layout's.
#include <array>
#include <functional>
#include <utility>
#include <vector>

#include <QIcon>
#include <QObject>
#include <QString>

#include "app/models/MessageColumns.h"

class QAction;
class QEvent;
class QLabel;
class QMainWindow;
class QMenu;
class QProgressBar;
class QShortcut;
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

namespace records {
class TSettings;
}

namespace app {

namespace models {
class TAccountTreeModel;
class TFolderViewModel;
}  // namespace models

class TMessageViewModel;

// The name of every event hook of the window's controls: the window removes
// them all at its end (DetachHandlers).
inline constexpr const char* kEventHookName = "frmMainEventHook";

// Runs a function for the events of the objects it watches.
class TEventHook : public QObject {
public:
    TEventHook(QObject* parent, std::function<bool(QObject*, QEvent*)> handler)
        : QObject(parent), handler_(std::move(handler)) {
        setObjectName(kEventHookName);
    }
    bool eventFilter(QObject* watched, QEvent* event) override { return handler_(watched, event); }

private:
    std::function<bool(QObject*, QEvent*)> handler_;
};

class TfrmMainControls {
public:
    TfrmMainControls() = default;
    TfrmMainControls(const TfrmMainControls&) = delete;
    TfrmMainControls& operator=(const TfrmMainControls&) = delete;

    // --- Building ---
    // Every control of the form, its menus, tray and timers; the controls'
    // owner is the form.
    void CreateControls(QMainWindow& form);
    void CreateToolBar();
    void CreateMenus();
    void CreateTray();
    void CreateTrayPictures();
    // The views' own controls: list and folder models, pop-ups, the local
    // message commands and the preview's items.
    void CreateViews();
    // The shared actions of the Account and Message menus, the items of the
    // other menus, and every menu's order and opening handler.
    void CreateMenuCommands();
    // A shared action of actnlstMain.
    QAction* SharedAction(const char* name, const QString& caption);
    void ArrangeMenus();
    // A run's progress and Cancel, hidden at the right of the status bar.
    void CreateApplyFiltersProgress();

    // --- Layout and display ---
    void PlaceWindow();
    // The first time the window shows in its normal state with its frame
    // known, the frame (title bar included) is brought into the work area.
    void FitFrameOnce();
    void SetFontSize(int8_t size);
    void ApplyViewSettings();
    // A window hidden in the tray stores the state it had when shown.
    void SaveLayout(bool hiddenInTray);
    void SaveWindowPlacement(records::TSettings& settings, bool hiddenInTray);
    void SavePaneHeights(records::TSettings& settings);
    void SaveCheckStatusPaneHeight(records::TSettings& settings);
    void SavePreviewPaneHeight(records::TSettings& settings);
    void LayoutPanes();
    void LayoutCheckStatusPane();
    void LayoutPreviewPane();
    int ClientHeight() const;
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
    // How often the data folder is looked at: a folder moved from under the
    // program is met within seconds.
    static constexpr int DataFolderWatchMs = 5000;
    QTimer* tmrDataFolder = nullptr;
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

    // Menus (the frame's items; the commands follow in their own blocks).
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
    // Del in the message list.
    QShortcut* shrtctMessageDelete = nullptr;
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

    // The server commands and re-filtering.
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

    // The dialog commands of the Account and Message menus.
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
    // The rest of the menus. The separators and the Advanced submenu that are
    // shown or hidden exist once per menu.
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

    QWidget* pnlApplyFilters = nullptr;
    QProgressBar* prgbrApplyFilters = nullptr;
    QToolButton* btnApplyFiltersCancel = nullptr;

    // The tray pictures: normal and automatic checking off; checking;
    // checking while automatic checking is off; the new-mail frames.
    std::vector<QIcon> imglstTrayIcon_, imglstTrayIconNormalChecking_, imglstTrayIconSuspendedChecking_,
        imglstTrayIconHasNewMail_;

    // --- Layout state ---
    // The window is being built and filled: the View switches save and lay
    // out nothing meanwhile.
    bool Initializing = false;
    bool frameToFit_ = true;
    // Shown at least once: a minimised start never shown saves no placement.
    bool shownOnce_ = false;

private:
    // The form the controls belong to.
    QMainWindow* form_ = nullptr;
};

}  // namespace app
