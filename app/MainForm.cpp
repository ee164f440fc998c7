#include "app/MainForm.h"
#include "app/ServerCommandsPresenter.h"
#include "app/StartUp.h"
#include "app/AccountTreeDelegate.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QActionGroup>
#include <QGridLayout>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "checking/ApplyFilters.h"
#include "app/Desktop.h"
#include "app/NewMailPromptForm.h"
#include "checking/CheckAccounts.h"
#include "checking/InboxUpdates.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/widgets/DialogProcs.h"
#include "platform/QtText.h"
#include "platform/StringTable.h"
#include "records/AccountsFile.h"
#include "records/Global.h"
#include "records/HttpDownload.h"
#include "records/DataFile.h"
#include "records/RecordTexts.h"
#include "records/Log.h"
#include "records/ProgramsFile.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"
#include "records/UidlFile.h"
#include "records/widgets/ControlProcs.h"
#include "app/AppTexts.h"

using app::models::TAccountTreeModel;
using app::models::TDefaultSchedule;
using app::models::TMessageListModel;
namespace folders = app::models::folders;

using filtering::ReleaseFiltersDllProxy;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using records::AppInfo;
using records::DescribeSender;
using records::ReleaseInstanceMutex;
using records::FailureText;
using records::ReportToTroubleShootingLog;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TDataFileRecord;
using records::TDataFileWithManyRecords;
using records::TProgramsFile;
using records::TSettings;
using records::TUidlFile;
using records::UpdateDownload;
using records::UpdateInfoMaxBytes;
using records::sUnableToWriteFile;

using filtering::widgets::CreateComplainToPopupMenu;
using filtering::widgets::SetComplainToMenu;

namespace app {

TfrmMain* frmMain = nullptr;

namespace {
// Tool-bar button sizes with and without captions.
constexpr QSize kCaptionButton(59, 39);
constexpr QSize kPlainButton(23, 22);

QAction* MenuItem(QMenu* menu, const char* name, const QString& caption, bool checkable = false) {
    auto* action = menu->addAction(caption);
    action->setObjectName(name);
    action->setCheckable(checkable);
    return action;
}

QWidget* Panel(QWidget* parent, const char* name) {
    auto* panel = new QWidget(parent);
    panel->setObjectName(name);
    return panel;
}

// Gives the lower of a splitter's two panes that height; the upper one gets
// the rest (less the handle while both show).
void SetLowerPaneHeight(QSplitter* splitter, int height) {
    int available = splitter->height();
    if (splitter->widget(0)->isVisibleTo(splitter) && splitter->widget(1)->isVisibleTo(splitter))
        available -= splitter->handleWidth();
    splitter->setSizes({std::max(0, available - height), height});
}

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}
}  // namespace

TfrmMain::TfrmMain(TDialogFactory& dialogs, QWidget* owner)
    : QMainWindow(owner),
      dialogs_(dialogs),
      serverCommands_(std::make_unique<TServerCommandsPresenter>(*this)),
      updateChecks_(std::make_unique<TUpdateChecks>(*this)) {
    setObjectName("frmMain");
    try {
        CreateControls();
        StartTime = platform::Now();
        MessageBuffer = std::make_unique<TMessageRecord>();
        TAccountsFile accounts;
        CheckManager = std::make_unique<checking::TCheckAccounts>(accounts);
        pmnuComplainTo = CreateComplainToPopupMenu(this);
        pmnuComplainTo->setObjectName("pmnuComplainTo");
        SetComplainToMenu(pmnuComplainTo);
        checking::SetMainWindow(this);
        Init(accounts);
    } catch (...) {
        AbandonStart();
        throw;
    }
    // Only a whole window is known to the rest of the program.
    frmMain = this;
}

void TfrmMain::AbandonStart() {
    // What the start set going stops, and nothing keeps a pointer to this
    // window; the files are left as the start found them (no shut-down).
    shutdownDone_ = true;
    shuttingDown_ = true;
    if (tmrCheck) tmrCheck->stop();
    RunShutdownStep([this] {
        if (CheckManager) CheckManager->StopAllAndWait();
    });
    RunShutdownStep([this] { updateChecks_->Wait(); });
    SetComplainToMenu(nullptr);
    if (checking::MainWindow() == this) checking::SetMainWindow(nullptr);
    RunShutdownStep([this] { CheckManager.reset(); });
    DetachHandlers();
}

TfrmMain::~TfrmMain() {
    // The program shuts down before the window's end; when it did not, no
    // box can be answered any more: failures go to the trouble-shooting log.
    shutdownTells_ = false;
    Shutdown();
    DetachHandlers();
    MessageBuffer.reset();
    SetComplainToMenu(nullptr);
    if (checking::MainWindow() == this) checking::SetMainWindow(nullptr);
    if (frmMain == this) frmMain = nullptr;
}

// ---------------------------------------------------------------------------
// Controls

void TfrmMain::CreateControls() {
    auto* central = Panel(this, "pnlClient");
    setCentralWidget(central);
    auto* clientLayout = new QVBoxLayout(central);
    clientLayout->setContentsMargins(0, 0, 0, 0);
    clientLayout->setSpacing(0);

    clbrMain = Panel(central, "clbrMain");
    auto* coolLayout = new QHBoxLayout(clbrMain);
    coolLayout->setContentsMargins(0, 0, 0, 0);
    tlbrMain = new QToolBar(clbrMain);
    tlbrMain->setObjectName("tlbrMain");
    tlbrMain->setMovable(false);
    tlbrMain->setFloatable(false);
    coolLayout->addWidget(tlbrMain);
    CreateToolBar();
    clientLayout->addWidget(clbrMain);

    spltrAccountsMessagesBottom = new QSplitter(Qt::Vertical, central);
    spltrAccountsMessagesBottom->setObjectName("spltrAccountsMessagesBottom");
    spltrAccountsMessagesBottom->setChildrenCollapsible(false);
    clientLayout->addWidget(spltrAccountsMessagesBottom, 1);

    pnlAccountsMessages = Panel(spltrAccountsMessagesBottom, "pnlAccountsMessages");
    auto* accountsLayout = new QHBoxLayout(pnlAccountsMessages);
    accountsLayout->setContentsMargins(0, 0, 0, 0);
    spltrMessagesLeft = new QSplitter(Qt::Horizontal, pnlAccountsMessages);
    spltrMessagesLeft->setObjectName("spltrMessagesLeft");
    spltrMessagesLeft->setChildrenCollapsible(false);
    accountsLayout->addWidget(spltrMessagesLeft);

    tvwAccountView = new QTreeView(spltrMessagesLeft);
    tvwAccountView->setObjectName("tvwAccountView");
    tvwAccountView->setHeaderHidden(true);
    AccountTreeModel = new TAccountTreeModel(this);
    AccountTreeModel->setObjectName("AccountTreeModel");
    tvwAccountView->setModel(AccountTreeModel);
    tvwAccountView->setItemDelegate(new TAccountTreeDelegate(tvwAccountView));
    pnlMessages = Panel(spltrMessagesLeft, "pnlMessages");
    spltrMessagesLeft->addWidget(tvwAccountView);
    spltrMessagesLeft->addWidget(pnlMessages);
    spltrMessagesLeft->setStretchFactor(1, 1);
    spltrMessagesLeft->setSizes({153, 600});

    auto* messagesLayout = new QVBoxLayout(pnlMessages);
    messagesLayout->setContentsMargins(0, 0, 0, 0);
    spltrMessageViewBottom = new QSplitter(Qt::Vertical, pnlMessages);
    spltrMessageViewBottom->setObjectName("spltrMessageViewBottom");
    spltrMessageViewBottom->setChildrenCollapsible(false);
    messagesLayout->addWidget(spltrMessageViewBottom);
    auto* lists = Panel(spltrMessageViewBottom, "pnlMessageLists");
    auto* listsLayout = new QVBoxLayout(lists);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    lvwAccountFolderView = new QTreeView(lists);
    lvwAccountFolderView->setObjectName("lvwAccountFolderView");
    lvwAccountFolderView->setRootIsDecorated(false);
    lvwAccountFolderView->hide();
    lvwMessageView = new QTreeView(lists);
    lvwMessageView->setObjectName("lvwMessageView");
    lvwMessageView->setRootIsDecorated(false);
    lvwMessageView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listsLayout->addWidget(lvwAccountFolderView);
    listsLayout->addWidget(lvwMessageView);

    pnlMessagePreview = Panel(spltrMessageViewBottom, "pnlMessagePreview");
    auto* previewLayout = new QVBoxLayout(pnlMessagePreview);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    previewLayout->setSpacing(0);
    pnlMessageTitle = Panel(pnlMessagePreview, "pnlMessageTitle");
    // The caption labels are placed by their widths (PlaceCaptionLabels).
    auto titleRow = [&](int row, QLabel*& title, QLabel*& value, const char* titleName, const char* valueName,
                        const QString& caption) {
        title = new QLabel(caption, pnlMessageTitle);
        title->setObjectName(titleName);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        value = new QLabel(pnlMessageTitle);
        value->setObjectName(valueName);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        (void)row;
    };
    titleRow(0, lblFromTitle, lblFrom, "lblFromTitle", "lblFrom", platform::LoadQStr(sFrom));
    titleRow(1, lblToTitle, lblTo, "lblToTitle", "lblTo", platform::LoadQStr(sTo));
    titleRow(2, lblCcTitle, lblCc, "lblCcTitle", "lblCc", platform::LoadQStr(sCc));
    titleRow(3, lblSubjectTitle, lblSubject, "lblSubjectTitle", "lblSubject", platform::LoadQStr(sSubject));
    rchedtMessagePreview = new QTextEdit(pnlMessagePreview);
    rchedtMessagePreview->setObjectName("rchedtMessagePreview");
    rchedtMessagePreview->setReadOnly(true);
    rchedtMessagePreview->setAcceptRichText(false);
    previewLayout->addWidget(pnlMessageTitle);
    previewLayout->addWidget(rchedtMessagePreview, 1);
    spltrMessageViewBottom->addWidget(lists);
    spltrMessageViewBottom->addWidget(pnlMessagePreview);
    spltrMessageViewBottom->setSizes({300, 93});

    pnlCheckStatusStatusBar = Panel(spltrAccountsMessagesBottom, "pnlCheckStatusStatusBar");
    auto* statusLayout = new QVBoxLayout(pnlCheckStatusStatusBar);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(0);
    pgctrCheckStatus = new QTabWidget(pnlCheckStatusStatusBar);
    pgctrCheckStatus->setObjectName("pgctrCheckStatus");
    pgctrCheckStatus->setTabPosition(QTabWidget::South);
    // The stored fraction decides the pane's height, however small: the log
    // pages' own minimum height must not hold the splitter up.
    pgctrCheckStatus->setSizePolicy(pgctrCheckStatus->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    stsbrMain = new QStatusBar(pnlCheckStatusStatusBar);
    stsbrMain->setObjectName("stsbrMain");
    stsbrMain->setSizeGripEnabled(false);
    const int panelWidths[3] = {200, 150, 200};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(stsbrMain);
        StatusPanels[i]->setObjectName(QString("stsbrMainPanel%1").arg(i));
        StatusPanels[i]->setMinimumWidth(panelWidths[i]);
        stsbrMain->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }
    statusLayout->addWidget(pgctrCheckStatus, 1);
    statusLayout->addWidget(stsbrMain);
    CreateApplyFiltersProgress();
    spltrAccountsMessagesBottom->addWidget(pnlAccountsMessages);
    spltrAccountsMessagesBottom->addWidget(pnlCheckStatusStatusBar);
    spltrAccountsMessagesBottom->setStretchFactor(0, 1);

    tmrCheck = new QTimer(this);
    tmrCheck->setObjectName("tmrCheck");
    tmrCheck->setTimerType(Qt::PreciseTimer);
    tmrCheck->setInterval(60000);
    tmrReaded = new QTimer(this);
    tmrReaded->setObjectName("tmrReaded");
    tmrReaded->setSingleShot(true);

    CreateMenus();
    CreateTray();
    CreateViews();
    CreateMenuCommands();

    spltrAccountsMessagesBottom->installEventFilter(this);
    spltrMessageViewBottom->installEventFilter(this);
    connect(spltrMessageViewBottom, &QSplitter::splitterMoved, this, &TfrmMain::spltrMessageViewBottomMoved);
    connect(spltrAccountsMessagesBottom, &QSplitter::splitterMoved, this,
            &TfrmMain::spltrAccountsMessagesBottomMoved);
}

void TfrmMain::CreateToolBar() {
    auto button = [this](QAction*& action, const char* name, const QString& caption, QIcon icon) {
        action = tlbrMain->addAction(icon, caption);
        action->setObjectName(QString(name) + "Action");
        if (QWidget* widget = tlbrMain->widgetForAction(action)) widget->setObjectName(name);
    };
    button(tlbtnCheckAll, "tlbtnCheckAll", platform::LoadQStr(sCheckAll), ThemeIcon("mail-receive", QStyle::SP_BrowserReload));
    button(tlbtnCheck, "tlbtnCheck", platform::LoadQStr(sCheck), ThemeIcon("mail-send-receive", QStyle::SP_ArrowDown));
    pmnuCheckAccount = new QMenu(this);
    pmnuCheckAccount->setObjectName("pmnuCheckAccount");
    tlbtnCheck->setMenu(pmnuCheckAccount);
    if (auto* tool = qobject_cast<QToolButton*>(tlbrMain->widgetForAction(tlbtnCheck)))
        tool->setPopupMode(QToolButton::MenuButtonPopup);
    button(tlbtnStopCheck, "tlbtnStopCheck", platform::LoadQStr(sStop), ThemeIcon("process-stop", QStyle::SP_BrowserStop));
    tlbrMain->addSeparator();
    button(tlbtnKill, "tlbtnKill", platform::LoadQStr(sKill), ThemeIcon("edit-delete", QStyle::SP_TrashIcon));
    button(tlbtnAddFilter, "tlbtnAddFilter", platform::LoadQStr(sAddFilter), ThemeIcon("list-add", QStyle::SP_FileDialogNewFolder));
    button(tlbtnAddFriend, "tlbtnAddFriend", platform::LoadQStr(sAddFriend),
           ThemeIcon("contact-new", QStyle::SP_DialogYesButton));
    button(tlbtnApplyFilters, "tlbtnApplyFilters", platform::LoadQStr(sApply), ThemeIcon("view-filter", QStyle::SP_DialogApplyButton));
    tlbrMain->addSeparator();
    button(tlbtnFilters, "tlbtnFilters", platform::LoadQStr(sFilters), ThemeIcon("view-list-details", QStyle::SP_FileDialogDetailedView));
    button(tlbtnFriends, "tlbtnFriends", platform::LoadQStr(sFriends), ThemeIcon("system-users", QStyle::SP_DirHomeIcon));
    button(tlbtnFilterUpdates, "tlbtnFilterUpdates", platform::LoadQStr(sUpdates),
           ThemeIcon("software-update-available", QStyle::SP_ArrowUp));
    tlbrMain->addSeparator();
    button(tlbtnMailProgram, "tlbtnMailProgram", platform::LoadQStr(sMail), ThemeIcon("internet-mail", QStyle::SP_DriveNetIcon));
    button(tlbtnOptions, "tlbtnOptions", platform::LoadQStr(sOptions),
           ThemeIcon("preferences-system", QStyle::SP_FileDialogContentsView));
    tlbtnOptions->setVisible(false);
    button(tlbtnHelp, "tlbtnHelp", platform::LoadQStr(sHelpCaption), ThemeIcon("help-contents", QStyle::SP_DialogHelpButton));
    ApplyToolbarCaptions(true);
}

void TfrmMain::CreateMenus() {
    QMenuBar* bar = menuBar();
    bar->setObjectName("mnmnuMain");
    mnuFile = bar->addMenu(platform::LoadQStr(sFile));
    mnuFile->setObjectName("mnuFile");
    mnuFileCheckAll = MenuItem(mnuFile, "mnuFileCheckAll", platform::LoadQStr(sCheckAllKeyA));
    mnuFileCheckAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
    mnuFileCheck = mnuFile->addMenu(platform::LoadQStr(sMenuCheck));
    mnuFileCheck->setObjectName("mnuFileCheck");
    mnuFileStopCheck = MenuItem(mnuFile, "mnuFileStopCheck", platform::LoadQStr(sMenuStopCheckingAll));
    mnuFileStopCheck->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    mnuFile->addSeparator();
    mnuFilePassword = MenuItem(mnuFile, "mnuFilePassword", platform::LoadQStr(sPassword));
    mnuFile->addSeparator();
    mnuFileClose = MenuItem(mnuFile, "mnuFileClose", platform::LoadQStr(sCloseButton));
    mnuFileExit = MenuItem(mnuFile, "mnuFileExit", platform::LoadQStr(sExit));

    mnuAccount = bar->addMenu(platform::LoadQStr(sAccount));
    mnuAccount->setObjectName("mnuAccount");
    actnAccountCheck = MenuItem(mnuAccount, "actnAccountCheck", platform::LoadQStr(sMenuCheck));
    actnAccountStopCheck = MenuItem(mnuAccount, "actnAccountStopCheck", platform::LoadQStr(sMenuStopChecking));
    actnAccountAdvancedForceStopCheck =
        MenuItem(mnuAccount, "actnAccountAdvancedForceStopCheck", platform::LoadQStr(sStopCheckingByForce));
    actnAccountDelete = MenuItem(mnuAccount, "actnAccountDelete", platform::LoadQStr(sMenuDelete));
    mnuMessage = bar->addMenu(platform::LoadQStr(sMessage));
    mnuMessage->setObjectName("mnuMessage");
    mnuFilters = bar->addMenu(platform::LoadQStr(sFiltersKeyL));
    mnuFilters->setObjectName("mnuFilters");

    mnuTools = bar->addMenu(platform::LoadQStr(sTools));
    mnuTools->setObjectName("mnuTools");
    mnuToolsLaunchOnWindowsStartup =
        MenuItem(mnuTools, "mnuToolsLaunchOnWindowsStartup", platform::LoadQStr(sLaunchAtLogin), true);
    mnuToolsMinimizeOnStartup = MenuItem(mnuTools, "mnuToolsMinimizeOnStartup", platform::LoadQStr(sMinimizeOnStartup), true);
    mnuToolsPopupMessageBoxWhenNewMailComes = MenuItem(mnuTools, "mnuToolsPopupMessageBoxWhenNewMailComes",
                                                       platform::LoadQStr(sPopUpAMessageBoxWhenNewMailComes), true);
    mnuTools->addSeparator();
    mnuToolsSuspend = MenuItem(mnuTools, "mnuToolsSuspend", platform::LoadQStr(sSuspend), true);
    mnuTools->addSeparator();
    mnuToolsRun = mnuTools->addMenu(platform::LoadQStr(sMenuRun));
    mnuToolsRun->setObjectName("mnuToolsRun");
    mnuToolsBrowse = mnuTools->addMenu(platform::LoadQStr(sMenuBrowse));
    mnuToolsBrowse->setObjectName("mnuToolsBrowse");

    mnuView = bar->addMenu(platform::LoadQStr(sView));
    mnuView->setObjectName("mnuView");
    mnuViewToolbarShow = MenuItem(mnuView, "mnuViewToolbarShow", platform::LoadQStr(sToolbar), true);
    mnuViewToolbarShowText = MenuItem(mnuView, "mnuViewToolbarShowText", platform::LoadQStr(sToolbarCaptions), true);
    mnuViewShowStatusBar = MenuItem(mnuView, "mnuViewShowStatusBar", platform::LoadQStr(sStatusBar), true);
    mnuViewShowCheckStatusPane = MenuItem(mnuView, "mnuViewShowCheckStatusPane", platform::LoadQStr(sCheckLogPane), true);
    mnuViewShowPreviewPane = MenuItem(mnuView, "mnuViewShowPreviewPane", platform::LoadQStr(sPreviewPane), true);
    mnuView->addSeparator();
    mnuViewPreview = mnuView->addMenu(platform::LoadQStr(sPreview));
    mnuViewPreview->setObjectName("mnuViewPreview");
    mnuViewPreviewShowPaneCaption =
        MenuItem(mnuViewPreview, "mnuViewPreviewShowPaneCaption", platform::LoadQStr(sShowPaneCaption), true);
    mnuViewPreviewShowMessageDetails =
        MenuItem(mnuViewPreview, "mnuViewPreviewShowMessageDetails", platform::LoadQStr(sShowMessageDetails), true);
    mnuViewSender = mnuView->addMenu(platform::LoadQStr(sSender));
    mnuViewSender->setObjectName("mnuViewSender");
    mnuViewSenderShowName = MenuItem(mnuViewSender, "mnuViewSenderShowName", platform::LoadQStr(sName), true);
    mnuViewSenderShowAddress = MenuItem(mnuViewSender, "mnuViewSenderShowAddress", platform::LoadQStr(sAddress), true);
    mnuViewSenderShowNameAndAddress =
        MenuItem(mnuViewSender, "mnuViewSenderShowNameAndAddress", platform::LoadQStr(sNameAndAddress), true);
    auto* senderGroup = new QActionGroup(this);
    int tag = 0;
    for (QAction* item : {mnuViewSenderShowName, mnuViewSenderShowAddress, mnuViewSenderShowNameAndAddress}) {
        item->setData(tag++);
        senderGroup->addAction(item);
        connect(item, &QAction::triggered, this, &TfrmMain::mnuViewSenderShowNameClick);
    }
    mnuView->addSeparator();
    mnuViewRefresh = MenuItem(mnuView, "mnuViewRefresh", platform::LoadQStr(sRefresh));
    mnuViewRefresh->setShortcut(QKeySequence(Qt::Key_F5));

    mnuHelp = bar->addMenu(platform::LoadQStr(sHelp));
    mnuHelp->setObjectName("mnuHelp");

    for (QAction* item : {mnuViewShowPreviewPane, mnuViewShowCheckStatusPane, mnuViewToolbarShow,
                          mnuViewToolbarShowText, mnuViewShowStatusBar, mnuViewPreviewShowPaneCaption})
        item->setChecked(true);
    pmnuMessagePreviewShowMessageDetails = new QAction(platform::LoadQStr(sShowMessageDetails), this);
    pmnuMessagePreviewShowMessageDetails->setObjectName("pmnuMessagePreviewShowMessageDetails");

    connect(mnuFilePassword, &QAction::triggered, this, &TfrmMain::mnuFilePasswordClick);
    connect(mnuFileClose, &QAction::triggered, this, &TfrmMain::mnuFileCloseClick);
    connect(mnuFileExit, &QAction::triggered, this, &TfrmMain::mnuFileExitClick);
    connect(mnuViewShowPreviewPane, &QAction::triggered, this, &TfrmMain::mnuViewShowPreviewPaneClick);
    connect(mnuViewShowCheckStatusPane, &QAction::triggered, this, &TfrmMain::mnuViewShowCheckStatusPaneClick);
    connect(mnuViewToolbarShow, &QAction::triggered, this, &TfrmMain::mnuViewToolbarShowClick);
    connect(mnuViewToolbarShowText, &QAction::triggered, this, &TfrmMain::mnuViewToolbarShowTextClick);
    connect(mnuViewShowStatusBar, &QAction::triggered, this, &TfrmMain::mnuViewShowStatusBarClick);
    connect(mnuViewPreviewShowPaneCaption, &QAction::triggered, this,
            &TfrmMain::mnuViewPreviewShowPaneCaptionClick);
    connect(mnuViewPreviewShowMessageDetails, &QAction::triggered, this,
            &TfrmMain::mnuViewPreviewShowMessageDetailsClick);
    connect(mnuViewRefresh, &QAction::triggered, this, &TfrmMain::mnuViewRefreshClick);
    connect(mnuToolsLaunchOnWindowsStartup, &QAction::triggered, this,
            &TfrmMain::mnuToolsLaunchOnWindowsStartupClick);
    connect(mnuToolsMinimizeOnStartup, &QAction::triggered, this, &TfrmMain::mnuToolsMinimizeOnStartupClick);
    connect(mnuToolsPopupMessageBoxWhenNewMailComes, &QAction::triggered, this,
            &TfrmMain::mnuToolsPopupMessageBoxWhenNewMailComesClick);
    connect(mnuTools, &QMenu::aboutToShow, this, &TfrmMain::mnuToolsClick);
    connect(tlbtnCheckAll, &QAction::triggered, this, &TfrmMain::mnuFileCheckAllClick);
    connect(tlbtnStopCheck, &QAction::triggered, this, &TfrmMain::mnuFileStopCheckClick);
    connect(tlbtnCheck, &QAction::triggered, this, &TfrmMain::actnAccountCheckExecute);
    connect(tlbtnKill, &QAction::triggered, this, &TfrmMain::actnMessageKillExecute);
    connect(tlbtnApplyFilters, &QAction::triggered, this, &TfrmMain::actnMessageApplyFiltersExecute);
    connect(actnAccountCheck, &QAction::triggered, this, &TfrmMain::actnAccountCheckExecute);
    connect(actnAccountStopCheck, &QAction::triggered, this, &TfrmMain::actnAccountStopCheckExecute);
    connect(actnAccountAdvancedForceStopCheck, &QAction::triggered, this,
            &TfrmMain::actnAccountAdvancedForceStopCheckExecute);
    connect(actnAccountDelete, &QAction::triggered, this, &TfrmMain::actnAccountDeleteExecute);
    connect(mnuToolsSuspend, &QAction::triggered, this, &TfrmMain::mnuToolsSuspendClick);
    connect(tmrCheck, &QTimer::timeout, this, &TfrmMain::tmrCheckTimer);
}

void TfrmMain::CreateTray() {
    tiMain = new QSystemTrayIcon(this);
    tiMain->setObjectName("tiMain");
    tiMain->setIcon(QApplication::windowIcon().isNull() ? ThemeIcon("mail-unread", QStyle::SP_MessageBoxInformation)
                                                        : QApplication::windowIcon());
    pmnuTrayIcon = new QMenu(this);
    pmnuTrayIcon->setObjectName("pmnuTrayIcon");
    pmnuTrayIconOpen = MenuItem(pmnuTrayIcon, "pmnuTrayIconOpen", platform::LoadQStr(sOpenButton));
    pmnuTrayIconClose = MenuItem(pmnuTrayIcon, "pmnuTrayIconClose", platform::LoadQStr(sCloseButton));
    pmnuTrayIcon->addSeparator();
    pmnuTrayIconCheckAll = MenuItem(pmnuTrayIcon, "pmnuTrayIconCheckAll", platform::LoadQStr(sCheckAllKeyA));
    pmnuTrayIconCheck = pmnuTrayIcon->addMenu(platform::LoadQStr(sMenuCheck));
    pmnuTrayIconCheck->setObjectName("pmnuTrayIconCheck");
    pmnuTrayIconStopCheck = MenuItem(pmnuTrayIcon, "pmnuTrayIconStopCheck", platform::LoadQStr(sMenuStopCheckingAll));
    pmnuTrayIcon->addSeparator();
    pmnuTrayIconSuspend = MenuItem(pmnuTrayIcon, "pmnuTrayIconSuspend", platform::LoadQStr(sSuspendKeyU), true);
    pmnuTrayIconOptions = MenuItem(pmnuTrayIcon, "pmnuTrayIconOptions", platform::LoadQStr(sMenuOptions));
    pmnuTrayIconRun = pmnuTrayIcon->addMenu(platform::LoadQStr(sMenuRun));
    pmnuTrayIconRun->setObjectName("pmnuTrayIconRun");
    pmnuTrayIconBrowse = pmnuTrayIcon->addMenu(platform::LoadQStr(sMenuBrowse));
    pmnuTrayIconBrowse->setObjectName("pmnuTrayIconBrowse");
    pmnuTrayIcon->addSeparator();
    pmnuTrayIconExit = MenuItem(pmnuTrayIcon, "pmnuTrayIconExit", platform::LoadQStr(sExit));
    connect(pmnuTrayIcon, &QMenu::aboutToShow, this, &TfrmMain::pmnuTrayIconPopup);
    connect(pmnuTrayIconOpen, &QAction::triggered, this, &TfrmMain::pmnuTrayIconOpenClick);
    connect(pmnuTrayIconClose, &QAction::triggered, this, &TfrmMain::mnuFileCloseClick);
    connect(pmnuTrayIconExit, &QAction::triggered, this, &TfrmMain::mnuFileExitClick);
    connect(pmnuTrayIconCheckAll, &QAction::triggered, this, &TfrmMain::mnuFileCheckAllClick);
    connect(pmnuTrayIconStopCheck, &QAction::triggered, this, &TfrmMain::mnuFileStopCheckClick);
    connect(pmnuTrayIconSuspend, &QAction::triggered, this, &TfrmMain::mnuToolsSuspendClick);
    connect(tiMain, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Not while the options dialog runs.
        if (reason == QSystemTrayIcon::Trigger && TrayTag == 1 && TrayMenuEnabled && !OptionsOpen) tiMainRestore();
    });
    CreateTrayPictures();

    pmnuCheckStatus = new QMenu(this);
    pmnuCheckStatus->setObjectName("pmnuCheckStatus");
    pmnuCheckStatusCheck = MenuItem(pmnuCheckStatus, "pmnuCheckStatusCheck", platform::LoadQStr(sMenuCheck));
    pmnuCheckStatusStopCheck = MenuItem(pmnuCheckStatus, "pmnuCheckStatusStopCheck", platform::LoadQStr(sMenuStopChecking));
    pmnuCheckStatusAdvancedSepBar = pmnuCheckStatus->addSeparator();
    pmnuCheckStatusAdvancedSepBar->setObjectName("pmnuCheckStatusAdvancedSepBar");
    pmnuCheckStatusAdvanced = pmnuCheckStatus->addMenu(platform::LoadQStr(sMenuAdvanced));
    pmnuCheckStatusAdvanced->setObjectName("pmnuCheckStatusAdvanced");
    pmnuCheckStatusAdvancedForceStopCheck =
        MenuItem(pmnuCheckStatusAdvanced, "pmnuCheckStatusAdvancedForceStopCheck", platform::LoadQStr(sStopCheckingByForceKeyF));
    pmnuCheckStatus->addSeparator();
    actnEditCopy = MenuItem(pmnuCheckStatus, "actnEditCopy", platform::LoadQStr(sCopy));
    actnEditCopy->setShortcut(QKeySequence::Copy);
    actnEditSelectAll = MenuItem(pmnuCheckStatus, "actnEditSelectAll", platform::LoadQStr(sSelectAll));
    actnEditSelectAll->setShortcut(QKeySequence::SelectAll);
    connect(pmnuCheckStatus, &QMenu::aboutToShow, this, &TfrmMain::pmnuCheckStatusPopup);
    connect(pmnuCheckStatusCheck, &QAction::triggered, this, &TfrmMain::pmnuCheckStatusCheckClick);
    connect(pmnuCheckStatusStopCheck, &QAction::triggered, this, &TfrmMain::pmnuCheckStatusStopCheckClick);
    connect(pmnuCheckStatusAdvancedForceStopCheck, &QAction::triggered, this,
            &TfrmMain::pmnuCheckStatusAdvancedForceStopCheckClick);
    // The standard edit actions act on the preview while it has the focus,
    // else on the log of the active tab.
    auto activeLog = [this]() -> QTextEdit* {
        if (rchedtMessagePreview->hasFocus()) return rchedtMessagePreview;
        QWidget* page = pgctrCheckStatus->currentWidget();
        return page ? page->findChild<QTextEdit*>() : nullptr;
    };
    connect(actnEditCopy, &QAction::triggered, this, [activeLog] {
        if (QTextEdit* log = activeLog()) log->copy();
    });
    connect(actnEditSelectAll, &QAction::triggered, this, [activeLog] {
        if (QTextEdit* log = activeLog()) log->selectAll();
    });
}

// ---------------------------------------------------------------------------
// Start

void TfrmMain::Init(TAccountsFile& accounts) {
    Initializing = true;
    setWindowTitle(platform::StoredTextToQString(AppInfo.ProductName));
    const QFont iconFont = QApplication::font("QAbstractItemView");
    for (QWidget* widget : std::initializer_list<QWidget*>{tvwAccountView, lvwMessageView, lvwAccountFolderView,
                                                            rchedtMessagePreview})
        widget->setFont(iconFont);
    tlbtnOptions->setVisible(Desktop().ScreenWidth() > 800);
    TSettings settings;
    if (settings.GetAutoCheckForSoftUpdates() || settings.GetAutoCheckForFilterUpdates()) updateChecks_->Start();
    LoadCheckSettings(settings);
    TrayTag = settings.GetMinimizeOnStartup() && Desktop().TrayAvailable() ? 1 : 0;
    PlaceWindow();
    if (int width = settings.GetAccountViewWidth(); width > 0) spltrMessagesLeft->setSizes({width, 600});
    SortColumn = static_cast<uint8_t>(settings.GetMessageViewColToSort());
    for (int n = 0; n < TMessageListModel::ColumnCount; ++n) {
        SortDirections[n] = static_cast<uint8_t>(settings.GetMessageViewColSortDirection(n));
        if (int width = settings.GetMessageViewColWidth(n); width > 0) lvwMessageView->header()->resizeSection(n, width);
    }
    SetFontSize(settings.GetFontSize());
    if (settings.GetMessageViewColWidth(TMessageListModel::colDate) <= 0)
        lvwMessageView->header()->resizeSection(TMessageListModel::colDate, DefaultDateColumnWidth());
    ApplyViewSettings();
    BuildCheckMenus(accounts);
    BuildProgramMenus();
    tmrReaded->setInterval(settings.GetAutoMarkAsReadAfterSeconds() * 1000);
    BuildAccountTree(accounts);
    TrayStarting();
    if (Desktop().TrayAvailable()) tiMain->show();
    LoadCounters(accounts);
    BuildNodeTexts(accounts);
    if (settings.GetAccountViewWidth() <= 0) spltrMessagesLeft->setSizes({DefaultAccountViewWidth(), 600});
    SelectNodeByIndex(settings.GetShowFolderOnStartup());
    ShowSelectedNode(accounts);
    UpdateToolbar();
    EnableTrayMenu(true);
    UpdateTrayState(false);
    schedule_.RestartDefaultCountdown();
    if (!IsAutoCheckOff()) tmrCheck->start();
    ShowNextCheckTime();
    if (!UpdateCheckRunning()) CheckAtStartup(settings.GetCheckAllOnStartup());
    Initializing = false;
}

void TfrmMain::LoadCheckSettings(TSettings& settings) {
    MarkReadOnView = settings.GetAutoMarkAsRead();
    TDefaultSchedule defaults;
    defaults.TimeCheck = settings.GetTimeCheck();
    defaults.IntervalMinutes = settings.GetIntervalMinutes();
    defaults.CheckAtSpecifiedTime = settings.GetCheckAtSpecifiedTime();
    defaults.SpecifiedTimes = settings.GetSpecifiedTimes();
    schedule_.SetDefaults(defaults, settings.GetSuspend());
    CheckThreadLimit = settings.GetMaxCheckingThreadCount();
    OpenInboxLimit = settings.GetMaxOpenedInboxFileCount();
    SenderDisplay = static_cast<uint8_t>(settings.GetShowEmailAddressItemType());
}

void TfrmMain::ApplyOptions(bool inboxRecentChanged, bool killedRecentChanged) {
    TSettings settings;
    LoadCheckSettings(settings);
    tmrReaded->setInterval(settings.GetAutoMarkAsReadAfterSeconds() * 1000);
    UpdateCheckTimer();
    SetFontSize(settings.GetFontSize());
    ApplyViewSettings();
    // A shown recent view whose rule changed is filled again.
    const int kind = GetSelectedFolderKind();
    if ((kind == folders::fkInboxRecent && inboxRecentChanged) || (kind == folders::fkKilledRecent && killedRecentChanged))
        RefreshMessageList();
}

void TfrmMain::RefreshMessageList() { ShowSelectedNodeWithFile(); }

void TfrmMain::PlaceWindow() {
    TSettings settings;
    const int state = settings.GetMainFormWindowState();
    const int left = settings.GetMainFormLeft(), top = settings.GetMainFormTop();
    const int width = settings.GetMainFormWidth(), height = settings.GetMainFormHeight();
    const QRect area = Desktop().WorkArea();
    // Compared with the work area's size, not its edges.
    if (state != 2 && left >= 0 && left < area.width() && top >= 0 && top < area.height() && width > 0 &&
        width <= area.width() && height > 0 && height <= area.height()) {
        move(left, top);
        resize(width, height);
    } else {
        move(0, 0);
        resize(area.width(), area.height());
    }
    setWindowState(state == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
}

// ---------------------------------------------------------------------------
// Layout and display

void TfrmMain::SetFontSize(int8_t size) {
    QFont font = QApplication::font("QAbstractItemView");
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
    font.setPointSizeF(std::max<qreal>(1, base + 2 * size));
    lvwMessageView->setFont(font);
    rchedtMessagePreview->setFont(font);
}

void TfrmMain::ApplyViewSettings() {
    TSettings settings;
    const std::pair<bool, QAction*> switches[] = {
        {settings.GetShowPreview(), mnuViewShowPreviewPane},
        {settings.GetShowCheckStatus(), mnuViewShowCheckStatusPane},
        {settings.GetShowToolbar(), mnuViewToolbarShow},
        {settings.GetShowToolbarCaptions(), mnuViewToolbarShowText},
        {settings.GetShowStatusBar(), mnuViewShowStatusBar},
        {settings.GetShowPreviewPaneCaption(), mnuViewPreviewShowPaneCaption},
    };
    // Triggering a checkable item flips its mark and runs its handler.
    for (const auto& [on, item] : switches)
        if (on != item->isChecked()) item->trigger();
}

int TfrmMain::ClientHeight() const { return centralWidget()->height(); }

void TfrmMain::SaveWindowPlacement(TSettings& settings) {
    // A minimised start never shown has no placement of its own: what was
    // stored stays.
    if (!shownOnce_) return;
    const QRect area = Desktop().WorkArea();
    // A window hidden in the tray keeps the state it had when shown and its
    // last rectangle: the minimise button's mark, which it keeps in the tray
    // until it is restored, is not stored.
    int state;
    if (width() > area.width() || height() > area.height())
        state = 2;
    else if (isMaximized())
        state = 2;
    else if (isMinimized() && TrayTag != 1)
        state = 1;
    else
        state = 0;
    settings.SetMainFormWindowState(static_cast<int8_t>(state));
    if (state == 0) {
        settings.SetMainFormLeft(x());
        settings.SetMainFormTop(y());
        settings.SetMainFormWidth(width());
        settings.SetMainFormHeight(height());
    }
}

void TfrmMain::SaveCheckStatusPaneHeight(TSettings& settings) {
    // A hidden pane or a window never laid out has no fraction to keep.
    const int client = ClientHeight();
    if (!pgctrCheckStatus->isVisible() || client <= 0) return;
    settings.SetCheckStatusPaneHeight(static_cast<double>(pgctrCheckStatus->height()) / client);
}

void TfrmMain::SavePreviewPaneHeight(TSettings& settings) {
    const int messages = pnlMessages->height();
    if (!pnlMessagePreview->isVisible() || messages <= 0) return;
    settings.SetPreviewPaneHeight(static_cast<double>(pnlMessagePreview->height()) / messages);
}

void TfrmMain::SavePaneHeights(TSettings& settings) {
    SaveCheckStatusPaneHeight(settings);
    SavePreviewPaneHeight(settings);
}

void TfrmMain::LayoutCheckStatusPane() {
    const int client = ClientHeight();
    int height = 0;
    if (!pgctrCheckStatus->isHidden())
        height = static_cast<int>(std::trunc(client * TSettings().GetCheckStatusPaneHeight()));
    if (!stsbrMain->isHidden()) height += stsbrMain->sizeHint().height();
    SetLowerPaneHeight(spltrAccountsMessagesBottom, height);
}

void TfrmMain::LayoutPreviewPane() {
    const int messages = pnlMessages->height();
    const int height = static_cast<int>(std::trunc(TSettings().GetPreviewPaneHeight() * messages));
    SetLowerPaneHeight(spltrMessageViewBottom, height);
}

void TfrmMain::LayoutPanes() {
    LayoutCheckStatusPane();
    LayoutPreviewPane();
}

void TfrmMain::SaveLayout() {
    TSettings settings;
    settings.BeginUpdate();
    SaveWindowPlacement(settings);
    settings.SetAccountViewWidth(tvwAccountView->width());
    for (int n = 0; n < TMessageListModel::ColumnCount; ++n)
        settings.SetMessageViewColWidth(n, lvwMessageView->header()->sectionSize(n));
    SavePaneHeights(settings);
    settings.EndUpdate();
}

void TfrmMain::UpdateCheckStatusPanelVisibility() {
    pnlCheckStatusStatusBar->setVisible(!pgctrCheckStatus->isHidden() || !stsbrMain->isHidden());
}

void TfrmMain::ViewSwitch(const std::function<void()>& apply) {
    if (!Initializing) {
        TSettings settings;
        settings.BeginUpdate();
        SavePaneHeights(settings);
        settings.EndUpdate();
    }
    apply();
    if (!Initializing) {
        // Let the layouts settle so the panes have their new sizes.
        centralWidget()->layout()->activate();
        LayoutPanes();
    }
}

void TfrmMain::ApplyToolbarCaptions(bool captions) {
    tlbrMain->setToolButtonStyle(captions ? Qt::ToolButtonTextUnderIcon : Qt::ToolButtonIconOnly);
    const QSize size = captions ? kCaptionButton : kPlainButton;
    tlbrMain->setIconSize(QSize(16, 16));
    for (QAction* action : tlbrMain->actions()) {
        if (action->isSeparator()) continue;
        QWidget* widget = tlbrMain->widgetForAction(action);
        if (!widget) continue;
        // A caption longer than the button may widen it; the height is fixed.
        widget->setMinimumSize(size);
        widget->setMaximumSize(captions ? QSize(QWIDGETSIZE_MAX, size.height()) : size);
        widget->setFixedHeight(size.height());
        if (!captions) widget->setFixedWidth(size.width());
    }
    tlbrMain->setFixedHeight(size.height());
}

void TfrmMain::mnuViewShowPreviewPaneClick() {
    ViewSwitch([this] {
        const bool on = mnuViewShowPreviewPane->isChecked();
        TSettings().SetShowPreview(on);
        pnlMessagePreview->setVisible(on);
    });
}

void TfrmMain::mnuViewShowCheckStatusPaneClick() {
    ViewSwitch([this] {
        const bool on = mnuViewShowCheckStatusPane->isChecked();
        TSettings().SetShowCheckStatus(on);
        pgctrCheckStatus->setVisible(on);
        UpdateCheckStatusPanelVisibility();
    });
}

void TfrmMain::mnuViewToolbarShowClick() {
    ViewSwitch([this] {
        const bool on = mnuViewToolbarShow->isChecked();
        TSettings().SetShowToolbar(on);
        clbrMain->setVisible(on);
    });
}

void TfrmMain::mnuViewToolbarShowTextClick() {
    ViewSwitch([this] {
        const bool on = mnuViewToolbarShowText->isChecked();
        TSettings().SetShowToolbarCaptions(on);
        ApplyToolbarCaptions(on);
    });
}

void TfrmMain::mnuViewShowStatusBarClick() {
    ViewSwitch([this] {
        const bool on = mnuViewShowStatusBar->isChecked();
        TSettings().SetShowStatusBar(on);
        // A re-filtering run keeps it until the run ends: its Cancel is there.
        stsbrMain->setVisible(on || ApplyingFilters());
        UpdateCheckStatusPanelVisibility();
    });
}

void TfrmMain::mnuViewPreviewShowPaneCaptionClick() {
    const bool on = mnuViewPreviewShowPaneCaption->isChecked();
    TSettings().SetShowPreviewPaneCaption(on);
    pnlMessageTitle->setVisible(on);
}

void TfrmMain::mnuViewPreviewShowMessageDetailsClick() {
    const bool on = mnuViewPreviewShowMessageDetails->isChecked();
    TSettings().SetShowPreviewMessageDetails(on);
    const bool shownWithDetails = pmnuMessagePreviewShowMessageDetails->data().toInt() == 1;
    if (shownWithDetails != on) UpdatePreview();
}

void TfrmMain::mnuViewSenderShowNameClick() {
    auto* item = qobject_cast<QAction*>(sender());
    if (!item) return;
    SenderDisplay = static_cast<uint8_t>(item->data().toInt());
    TSettings().SetShowEmailAddressItemType(static_cast<int8_t>(SenderDisplay));
    RefreshMessageList();
}

void TfrmMain::mnuViewRefreshClick() { RefreshMessageList(); }

void TfrmMain::mnuToolsLaunchOnWindowsStartupClick() {
    const bool on = mnuToolsLaunchOnWindowsStartup->isChecked();
    // A failed change is reported by the settings; the mark shows the truth.
    if (!TSettings().SetLaunchOnStartup(on)) mnuToolsLaunchOnWindowsStartup->setChecked(!on);
}

void TfrmMain::mnuToolsMinimizeOnStartupClick() {
    TSettings().SetMinimizeOnStartup(mnuToolsMinimizeOnStartup->isChecked());
}

void TfrmMain::mnuToolsPopupMessageBoxWhenNewMailComesClick() {
    TSettings().SetPopupMessageBoxWhenNewMailComes(mnuToolsPopupMessageBoxWhenNewMailComes->isChecked());
}

void TfrmMain::spltrMessageViewBottomMoved() {
    TSettings settings;
    SavePreviewPaneHeight(settings);
}

void TfrmMain::spltrAccountsMessagesBottomMoved() {
    TSettings settings;
    SaveCheckStatusPaneHeight(settings);
    LayoutPreviewPane();
}

platform::TBoxAnswer TfrmMain::MessageBox(const std::string& text, const std::string& caption,
                                          platform::TMessageKind kind, platform::TBoxButtons buttons,
                                          int defaultButton) {
    MessageBoxOpen = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{MessageBoxOpen};
    return platform::UiHooks().AskMessage(kind, caption, text, buttons, defaultButton);
}

void TfrmMain::EnableExit(bool enabled) {
    // The close box is refused in closeEvent while Exit is greyed. The window
    // flags stay as they are: changing them on a shown window re-creates the
    // native window, which the window manager unmaps, maps and moves, and
    // which takes the focus, at every check.
    exitEnabled_ = enabled;
    mnuFileExit->setEnabled(enabled);
    pmnuTrayIconExit->setEnabled(enabled);
}

// ---------------------------------------------------------------------------
// Tray and closing

void TfrmMain::HideToTray() {
    if (!Desktop().TrayAvailable()) {
        showMinimized();
        return;
    }
    // Only hidden: changing the window state of a hidden window maps its
    // native window again under a real window manager, which then shows an
    // empty frame. A minimised window keeps that mark until it is restored.
    hide();
    tiMainMinimize();
}

void TfrmMain::tiMainMinimize() { TrayTag = 1; }

void TfrmMain::tiMainRestore() {
    TrayTag = 0;
    RefreshTrayState();
    if (frmNewMailPrompt) frmNewMailPrompt->close();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

void TfrmMain::mnuFilePasswordClick() { dialogs_.Password(this); }

void TfrmMain::mnuFileCloseClick() { HideToTray(); }

void TfrmMain::mnuFileExitClick() { close(); }

void TfrmMain::ForceClose() {
    forceClose_ = true;
    close();
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    // While the shut-down runs (it waits for the checks, processing events)
    // nothing may close the window under it; while Exit is greyed only the
    // fatal error and the end of the session close it.
    if (shuttingDown_ || (!exitEnabled_ && !forceClose_)) {
        event->ignore();
        return;
    }
    event->accept();
    QApplication::quit();
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    LayoutPanes();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    // The panes follow their areas' sizes as the layouts settle: the log pane
    // the client area's, the preview pane the message area's.
    if (event->type() == QEvent::Resize) {
        if (watched == spltrAccountsMessagesBottom)
            LayoutCheckStatusPane();
        else if (watched == spltrMessageViewBottom)
            LayoutPreviewPane();
    }
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!isMinimized()) shownOnce_ = true;
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isVisible() && !isMinimized()) shownOnce_ = true;
    if (event->type() == QEvent::WindowStateChange && isMinimized() && isVisible() && Desktop().TrayAvailable()) {
        // The minimise button hides the window into the tray.
        QTimer::singleShot(0, this, [this] {
            if (isMinimized()) HideToTray();
        });
    }
}

bool TfrmMain::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    const bool handled = QMainWindow::event(event);
    // Looked at when the window shows and when the window system has placed
    // it (a state change comes before the geometry of the new state).
    if (event->type() == QEvent::Show || event->type() == QEvent::Move || event->type() == QEvent::Resize)
        FitFrameOnce();
    return handled;
}

void TfrmMain::FitFrameOnce() {
    // The placement sizes the client area; the window manager adds its frame
    // only when it maps the window, so the frame is fitted once it is known.
    if (!frameToFit_ || !isVisible() || windowState() != Qt::WindowNoState) return;
    const QRect frame = frameGeometry();
    const QRect client = geometry();
    if (frame == client) return;  // not framed yet
    frameToFit_ = false;
    const QRect area = Desktop().WorkArea();
    if (area.contains(frame)) return;
    const QSize size = frame.size().boundedTo(area.size());
    const int left = std::clamp(frame.left(), area.left(), area.left() + area.width() - size.width());
    const int top = std::clamp(frame.top(), area.top(), area.top() + area.height() - size.height());
    move(left, top);  // a window's position is its frame's
    resize(size - (frame.size() - client.size()));
}

// ---------------------------------------------------------------------------
// Shut-down

void TfrmMain::RunShutdownStep(const std::function<void()>& step) {
    // A step that fails is told and passed over: the rest of the shut-down
    // still runs and the program still ends. The trouble-shooting log keeps
    // it too: at the session's end nobody sees a box.
    const auto logged = [&step] {
        try {
            step();
        } catch (...) {
            ReportToTroubleShootingLog({}, std::current_exception(), false);
            throw;
        }
    };
    if (shutdownTells_) {
        RunTellingErrors(logged);
        return;
    }
    try {
        logged();
    } catch (...) {
        // In the log only.
    }
}

void TfrmMain::ShowShutdownError(const std::string& text) {
    ReportToTroubleShootingLog({}, text, false);
    if (shutdownTells_) platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName, text);
}

void TfrmMain::Shutdown() {
    if (shutdownDone_) return;
    shutdownDone_ = true;
    shuttingDown_ = true;
    tmrCheck->stop();
    // A re-filtering run stops before its files are packed or closed.
    serverCommands_->StopApplyFilters();
    RunShutdownStep([this] {
        // The run's failed writes get their box, or only the log when
        // nobody can answer one.
        const std::unique_ptr<TWriteFailures> failures = serverCommands_->TakeApplyFiltersFailures();
        if (failures && !shutdownTells_) {
            const std::string text = failures->TakeText();
            if (!text.empty()) ShowShutdownError(text);
        }
    });
    RunShutdownStep([this] { SaveLayout(); });
    RunShutdownStep([this] { TrayExiting(); });
    RunShutdownStep([this] {
        if (CheckManager) CheckManager->StopAllAndWait();
    });
    RunShutdownStep([this] { updateChecks_->Wait(); });
    RunShutdownStep([this] {
        ClearAccountTree(true);
        ClearMessageList(true);
    });
    RunShutdownStep([this] { SaveCounters(); });
    RunShutdownStep([this] { CompactFiles(); });
    RunShutdownStep([this] { FreeAccountInfos(); });
    RunShutdownStep([this] { CheckManager.reset(); });
    RunShutdownStep([] { ReleaseFiltersDllProxy(); });
    ReleaseInstanceMutex();
}

void TfrmMain::CompactFiles() {
    double ratio = 0.2;
    bool clearDeleted = false;
    bool clearKilled = false;
    RunShutdownStep([&] {
        TSettings settings;
        ratio = settings.GetRequireCompressingRatio();
        clearDeleted = settings.GetClearDeletedMessageOnExit();
        clearKilled = settings.GetClearKilledMessageOnExit();
    });
    auto packWhenDue = [ratio](TDataFileWithManyRecords& file) {
        file.PackRatio = ratio;
        // A pack that could not be written leaves the file as it was, to be
        // packed at the next exit.
        if (file.NeedsPack() && !file.PackNow()) file.Stream.Clear();
    };
    // Each file on its own: one that cannot be opened keeps none of the
    // others from their maintenance.
    std::vector<int32_t> ids;
    RunShutdownStep([&] {
        TAccountsFile accounts;
        packWhenDue(accounts);
        accounts.ForEachRecord(*accounts.Record, [&ids](TDataFileRecord& record, int64_t) {
            ids.push_back(static_cast<TAccountRecord&>(record).Id);
        });
    });
    RunShutdownStep([&] {
        TProgramsFile programs;
        packWhenDue(programs);
    });
    for (auto& [id, info] : AccountInfos) {
        RunShutdownStep([&, &info = info] {
            TInboxFile* inbox = info->GetInboxFile();
            if (!inbox) return;
            bool cleared = false;
            const std::pair<bool, uint8_t> folders[] = {{clearDeleted, 1}, {clearKilled, 2}};
            for (const auto& [clear, status] : folders) {
                if (!clear) continue;
                if (!inbox->ClearFolder(status)) {
                    ShowShutdownError(platform::FmtLoadStr(sUnableToWriteFile, {inbox->FileName}));
                    continue;
                }
                info->TotalCount[status] = 0;
                info->UnreadCount[status] = 0;
                cleared = true;
            }
            if (cleared && !inbox->WriteCounters(info->TotalCount, info->UnreadCount)) inbox->Stream.Clear();
            packWhenDue(*inbox);
            if (!inbox->Flush()) inbox->Stream.Clear();
        });
    }
    for (int32_t id : ids) {
        RunShutdownStep([id, &packWhenDue] {
            TUidlFile uidls(id);
            packWhenDue(uidls);
        });
    }
}

void TfrmMain::FreeAccountInfos() {
    AccountInfos.clear();
    schedule_.RemoveAllAccounts();
}

// ---------------------------------------------------------------------------
// Exceptions

void TfrmMain::aeMainException(QObject* sender, std::exception_ptr exception) {
    const bool checking = CheckManager && CheckManager->IsChecking();
    ReportToTroubleShootingLog(DescribeSender(sender), exception, checking);
    platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName, FailureText(exception));
}

}  // namespace app
