// What the window's controls run: each menu item, button, pop-up, timer and
// view signal connected to the handler that does its work.
#include "app/MainForm.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>
#include <QShortcut>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QTreeView>

#include "app/models/AccountTreeModel.h"

namespace app {

// Ties the window's controls to their handlers and changes no state itself. The shared Account and
// Message actions are checked against their command's rule at the moment they fire, while the
// plain table connects straight to handlers, and those that have a rule ask it themselves. The
// menus get their enabled items, captions and check marks when they open, through the aboutToShow
// connections. The connections to the two views go to their selection model objects, so both views
// need their models before this runs. It must run once, as a second run would make each handler
// act twice.
void TfrmMain::ConnectControls() {
    using THandler = void (TfrmMain::*)();
    // The shared actions of the Account and Message menus: a shortcut acts on
    // the state of the moment, not on the one the menu showed when it last
    // opened.
    const std::pair<QAction*, THandler> shared[] = {
        {actnAccountAdd, &TfrmMain::actnAccountAddExecute},
        {actnAccountManager, &TfrmMain::actnAccountManagerExecute},
        {actnAccountImport, &TfrmMain::actnAccountImportExecute},
        {actnAccountProperties, &TfrmMain::actnAccountPropertiesExecute},
        {actnAccountDelete, &TfrmMain::actnAccountDeleteExecute},
        {actnAccountClearDeletedMail, &TfrmMain::actnAccountClearDeletedMailExecute},
        {actnAccountClearKilledMail, &TfrmMain::actnAccountClearKilledMailExecute},
        {actnAccountRunMailProgram, &TfrmMain::actnAccountRunMailProgramExecute},
        {actnAccountBrowseWebpage, &TfrmMain::actnAccountBrowseWebpageExecute},
        {actnMessageDelete, &TfrmMain::actnMessageDeleteExecute},
        {actnMessageUndelete, &TfrmMain::actnMessageUndeleteExecute},
        {actnMessageMarkAsRead, &TfrmMain::actnMessageMarkAsReadExecute},
        {actnMessageMarkAsUnread, &TfrmMain::actnMessageMarkAsUnreadExecute},
        {actnMessageMarkAllAsRead, &TfrmMain::actnMessageMarkAllAsReadExecute},
        {actnMessageMarkAsPossibleSpam, &TfrmMain::actnMessageMarkAsPossibleSpamExecute},
        {actnMessageMarkAsSpam, &TfrmMain::actnMessageMarkAsSpamExecute},
        {actnMessageMarkAsNormal, &TfrmMain::actnMessageMarkAsNormalExecute},
        {actnMessageAddFilter, &TfrmMain::actnMessageAddFilterExecute},
        {actnMessageAddFriend, &TfrmMain::actnMessageAddFriendExecute},
        {actnMessageSelectAll, &TfrmMain::actnMessageSelectAllExecute},
        {actnMessageQuickOperateMarkAllAsNormal, &TfrmMain::actnMessageQuickOperateMarkAllAsNormalExecute},
        {actnMessageQuickOperateSelectAllPossibleSpam, &TfrmMain::actnMessageQuickOperateSelectAllPossibleSpamExecute},
        {actnMessageQuickOperateSelectAllSpam, &TfrmMain::actnMessageQuickOperateSelectAllSpamExecute},
        {actnMessageQuickOperateSelectAllPossibleSpamAndSpam,
         &TfrmMain::actnMessageQuickOperateSelectAllPossibleSpamAndSpamExecute},
    };
    // The lambda copies the action and the handler by init capture, because it outlives this
    // function and the local table with it; capturing by reference would leave it with dangling
    // entries at the first trigger.
    for (const auto& [action, handler] : shared)
        connect(action, &QAction::triggered, this, [this, action = action, handler = handler] {
            // CommandAllowed finds the action in the command tables of MainFormMenus.cpp and asks
            // the rules with the present state. An action in none of those tables counts as
            // allowed, so a new row above also needs a row there to be held to a rule.
            if (CommandAllowed(action)) (this->*handler)();
        });
    // Del in the message list runs Delete on the selected rows, as the
    // Message menu's item does.
    connect(shrtctMessageDelete, &QShortcut::activated, this, [this] {
        // The handler is called directly, not through the action's trigger(), so the enabled state
        // left on the action from the last time the menu opened plays no part. The rule asked is
        // still the one of the menu's Delete.
        if (CommandAllowed(actnMessageDelete)) actnMessageDeleteExecute();
    });

    // The other menus' items, the tool bar's buttons (whose enabling is the
    // tool bar's own) and the tray menu's items.
    const std::pair<QAction*, THandler> plain[] = {
        {mnuFilePassword, &TfrmMain::mnuFilePasswordClick},
        {mnuFileClose, &TfrmMain::mnuFileCloseClick},
        {mnuFileExit, &TfrmMain::mnuFileExitClick},
        {mnuViewShowPreviewPane, &TfrmMain::mnuViewShowPreviewPaneClick},
        {mnuViewShowCheckStatusPane, &TfrmMain::mnuViewShowCheckStatusPaneClick},
        {mnuViewToolbarShow, &TfrmMain::mnuViewToolbarShowClick},
        {mnuViewToolbarShowText, &TfrmMain::mnuViewToolbarShowTextClick},
        {mnuViewShowStatusBar, &TfrmMain::mnuViewShowStatusBarClick},
        {mnuViewPreviewShowPaneCaption, &TfrmMain::mnuViewPreviewShowPaneCaptionClick},
        {mnuViewPreviewShowMessageDetails, &TfrmMain::mnuViewPreviewShowMessageDetailsClick},
        {mnuViewRefresh, &TfrmMain::mnuViewRefreshClick},
        {mnuToolsLaunchOnWindowsStartup, &TfrmMain::mnuToolsLaunchOnWindowsStartupClick},
        {mnuToolsMinimizeOnStartup, &TfrmMain::mnuToolsMinimizeOnStartupClick},
        {mnuToolsPopupMessageBoxWhenNewMailComes, &TfrmMain::mnuToolsPopupMessageBoxWhenNewMailComesClick},
        {mnuToolsSuspend, &TfrmMain::mnuToolsSuspendClick},
        {mnuFiltersFilters, &TfrmMain::mnuFiltersFiltersClick},
        {mnuFiltersFriends, &TfrmMain::mnuFiltersFriendsClick},
        {mnuFiltersImportFriends, &TfrmMain::mnuFiltersImportFriendsClick},
        {mnuFiltersUpdates, &TfrmMain::mnuFiltersUpdatesClick},
        {mnuToolsImportAccounts, &TfrmMain::mnuToolsImportAccountsClick},
        {mnuToolsImportFriends, &TfrmMain::mnuFiltersImportFriendsClick},
        {mnuToolsImportMailPrograms, &TfrmMain::mnuToolsImportMailProgramsClick},
        {mnuToolsRunDefaultMailProgram, &TfrmMain::mnuToolsRunDefaultMailProgramClick},
        {mnuToolsMailProgramManager, &TfrmMain::mnuToolsMailProgramManagerClick},
        {mnuToolsWebpageManager, &TfrmMain::mnuToolsWebpageManagerClick},
        {mnuToolsDefaultAccountProperties, &TfrmMain::mnuToolsDefaultAccountPropertiesClick},
        {mnuToolsOptions, &TfrmMain::mnuToolsOptionsClick},
        {mnuHelpContents, &TfrmMain::mnuHelpContentsClick},
        {mnuHelpGuidebook, &TfrmMain::mnuHelpGuidebookClick},
        {mnuHelpFAQ, &TfrmMain::mnuHelpFAQClick},
        {mnuHelpUseWizard, &TfrmMain::mnuHelpUseWizardClick},
        {mnuHelpSoftHomePage, &TfrmMain::mnuHelpSoftHomePageClick},
        {mnuHelpBWKHomepage, &TfrmMain::mnuHelpBWKHomepageClick},
        {mnuHelpFAQsOnWebsite, &TfrmMain::mnuHelpFAQsOnWebsiteClick},
        {mnuHelpAbout, &TfrmMain::mnuHelpAboutClick},
        {tlbtnAddFilter, &TfrmMain::actnMessageAddFilterExecute},
        {tlbtnAddFriend, &TfrmMain::actnMessageAddFriendExecute},
        {tlbtnFilters, &TfrmMain::mnuFiltersFiltersClick},
        {tlbtnFriends, &TfrmMain::mnuFiltersFriendsClick},
        {tlbtnMailProgram, &TfrmMain::mnuToolsRunDefaultMailProgramClick},
        {tlbtnOptions, &TfrmMain::mnuToolsOptionsClick},
        {tlbtnHelp, &TfrmMain::mnuHelpContentsClick},
        {pmnuTrayIconOpen, &TfrmMain::pmnuTrayIconOpenClick},
        {pmnuTrayIconClose, &TfrmMain::mnuFileCloseClick},
        {pmnuTrayIconExit, &TfrmMain::mnuFileExitClick},
        {pmnuTrayIconSuspend, &TfrmMain::mnuToolsSuspendClick},
        {pmnuTrayIconOptions, &TfrmMain::pmnuTrayIconOptionsClick},
        {pmnuTrayIconRunDefaultMailProgram, &TfrmMain::mnuToolsRunDefaultMailProgramClick},
        {pmnuTrayIconHelpContents, &TfrmMain::mnuHelpContentsClick},
    };
    // No rule is asked here. Handlers such as mnuFiltersFiltersClick and
    // actnMessageAddFilterExecute begin with their own Allows test, which also covers the tool bar
    // buttons that share them. The checked flag that triggered carries is dropped, as the handlers
    // take no argument.
    for (const auto& [item, handler] : plain) connect(item, &QAction::triggered, this, handler);
    // The three items run one handler, and the connection passes nothing that tells which was
    // chosen. Each item's data holds its value of the setting: mnuViewClick checks the item whose
    // data equals it.
    for (QAction* item : {mnuViewSenderShowName, mnuViewSenderShowAddress, mnuViewSenderShowNameAndAddress})
        connect(item, &QAction::triggered, this, &TfrmMain::mnuViewSenderShowNameClick);
    // The signal also comes for a double click, a middle click and a request for the context menu;
    // only the plain click, Trigger, is passed on.
    connect(tiMain, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger) tiMainClick();
    });

    // What the menus offer, set as each opens.
    connect(mnuFile, &QMenu::aboutToShow, this, &TfrmMain::mnuFileClick);
    // aboutToShow has no argument, so the lambda names the menu: the Account menu and the tree's
    // pop-up share their actions but have separators and an Advanced submenu of their own, and
    // mnuAccountClick must know which set to adjust.
    connect(mnuAccount, &QMenu::aboutToShow, this, [this] { mnuAccountClick(mnuAccount); });
    connect(pmnuAccountView, &QMenu::aboutToShow, this, [this] { mnuAccountClick(pmnuAccountView); });
    connect(mnuMessage, &QMenu::aboutToShow, this, &TfrmMain::mnuMessageClick);
    // The pop-up needs no such argument: mnuMessageClick changes only the actions that both
    // message menus share.
    connect(pmnuMessageView, &QMenu::aboutToShow, this, &TfrmMain::mnuMessageClick);
    connect(mnuFilters, &QMenu::aboutToShow, this, &TfrmMain::mnuFiltersClick);
    connect(mnuToolsImport, &QMenu::aboutToShow, this, &TfrmMain::mnuToolsImportClick);
    connect(mnuView, &QMenu::aboutToShow, this, &TfrmMain::mnuViewClick);
    connect(mnuHelp, &QMenu::aboutToShow, this, &TfrmMain::mnuHelpClick);
    connect(mnuTools, &QMenu::aboutToShow, this, &TfrmMain::mnuToolsClick);
    connect(pmnuTrayIcon, &QMenu::aboutToShow, this, &TfrmMain::pmnuTrayIconPopup);
    // Qt emits aboutToShow before the menu is laid out, so what these handlers set is already in
    // place when the menu appears.
    connect(pmnuCheckStatus, &QMenu::aboutToShow, this, &TfrmMain::pmnuCheckStatusPopup);

    // The timers.
    connect(tmrReaded, &QTimer::timeout, this, &TfrmMain::tmrReadedTimer);
    connect(tmrDataFolder, &QTimer::timeout, this, &TfrmMain::tmrDataFolderTimer);

    // The views and the panes.
    connect(lvwMessageView->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &TfrmMain::lvwMessageViewSelectItem);
    // Qt emits this signal only while the widget's context menu policy is Qt::CustomContextMenu;
    // with another policy the handler is not reached.
    connect(lvwMessageView, &QWidget::customContextMenuRequested, this, &TfrmMain::lvwMessageViewContextPopup);
    // The hook sits on the viewport, not on the view: a scroll area's mouse events arrive there,
    // and their positions are in the viewport coordinates that indexAt expects.
    lvwMessageView->viewport()->installEventFilter(new TEventHook(this, [this](QObject*, QEvent* event) {
        if (event->type() == QEvent::MouseButtonPress) {
            // A press where no row lies: the preview follows once the view has
            // cleared its selection.
            auto* press = static_cast<QMouseEvent*>(event);
            // The filter sees the press before the view handles it, so the old selection still
            // stands here. The zero timer waits until control is back in the event loop, after the
            // view has dealt with the press; calling UpdatePreview at once would show the old
            // selection again.
            if (!lvwMessageView->indexAt(press->position().toPoint()).isValid())
                QTimer::singleShot(0, this, [this] { UpdatePreview(); });
        }
        // False lets the event travel on to the view. With true the view would get no mouse
        // presses, and clicking would no longer select rows.
        return false;
    }));
    // The tree's model is set once, before this: a reset of it (the tree
    // built again) keeps the view's selection model, and this connection.
    connect(tvwAccountView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &TfrmMain::tvwAccountViewChange);
    connect(tvwAccountView, &QWidget::customContextMenuRequested, this, &TfrmMain::tvwAccountViewContextPopup);
    // The window itself is the event filter of both splitters, so their events pass through its
    // eventFilter before the splitters handle them. The splitterMoved connections below tell only
    // of a handle being moved.
    spltrAccountsMessagesBottom->installEventFilter(this);
    spltrMessageViewBottom->installEventFilter(this);
    connect(spltrMessageViewBottom, &QSplitter::splitterMoved, this, &TfrmMain::spltrMessageViewBottomMoved);
    // Qt emits splitterMoved when a handle is dragged, not when setSizes places the panes, so
    // sizes set by code do not come back through these handlers.
    connect(spltrAccountsMessagesBottom, &QSplitter::splitterMoved, this, &TfrmMain::spltrAccountsMessagesBottomMoved);
}

}  // namespace app
