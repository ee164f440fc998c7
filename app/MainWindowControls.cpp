// Building the main window's controls and laying them out: the placement, the panes' heights and the View switches.
#include "app/MainWindowControls.h"

#include <algorithm>
#include <cmath>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include "app/AccountTreeDelegate.h"
#include "app/AppTexts.h"
#include "app/Desktop.h"
#include <QMainWindow>
#include "app/MessageListDelegate.h"
#include "app/MessageViewModel.h"
#include "app/models/AccountTreeModel.h"
#include "app/models/FolderViewModel.h"
#include "app/models/MessageTexts.h"
#include "platform/QtText.h"
#include "records/Global.h"
#include "records/Settings.h"

using app::models::IsPictureColumn;
using app::models::kMessageColumns;
using app::models::TAccountTreeModel;
using app::models::TFolderViewModel;
using app::models::TMessageColumn;
using app::models::TMessageListModel;
namespace messagetexts = app::models::messagetexts;

using records::AppInfo;
using records::TSettings;

namespace app {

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
    // With a splitter height of 600, a handle of 5 and 172 for the lower pane, the upper one gets
    // 423. A lower pane taller than the room leaves 0 for the upper one, and QSplitter then fits
    // the sizes to the room itself.
    int available = splitter->height();
    // isVisibleTo asks whether the pane would show together with the splitter, so the sum is also
    // right before the window is on the screen.
    if (splitter->widget(0)->isVisibleTo(splitter) && splitter->widget(1)->isVisibleTo(splitter))
        available -= splitter->handleWidth();
    splitter->setSizes({std::max(0, available - height), height});
}

QIcon ThemeIcon(const char* name, QStyle::StandardPixmap fallback) {
    return QIcon::fromTheme(name, QApplication::style()->standardIcon(fallback));
}

// Puts the items in the menu in this order (nullptr: a separator); the
// menu's own separators from before go.
void Arrange(QMenu* menu, const std::vector<QAction*>& items) {
    // actions() returns a copy of the list, so items can be removed while looping. Removing does
    // not delete: the commands live on with their owner and can be put back below. Separators
    // owned by the menu are deleted; that includes those NamedSeparator made with this menu as
    // owner, so a second Arrange needs new ones.
    for (QAction* old : menu->actions()) {
        menu->removeAction(old);
        if (old->isSeparator() && old->parent() == menu) delete old;
    }
    // A null pointer stands for a separator, so an action that has not been created yet would turn
    // into a line without any error. The members must be filled before they are listed.
    for (QAction* item : items) {
        if (item)
            menu->addAction(item);
        else
            menu->addSeparator();
    }
}

QAction* NamedSeparator(QObject* owner, const char* name) {
    auto* separator = new QAction(owner);
    separator->setSeparator(true);
    separator->setObjectName(name);
    return separator;
}

QAction* Item(QObject* owner, const char* name, const QString& caption) {
    auto* item = new QAction(caption, owner);
    item->setObjectName(name);
    return item;
}

// The owner only decides the lifetime; the submenu appears once its menuAction is put in a menu,
// as ArrangeMenus does.
QMenu* Submenu(QWidget* owner, const char* name, const QString& caption) {
    auto* menu = new QMenu(caption, owner);
    menu->setObjectName(name);
    return menu;
}

// The tray pictures, drawn at 16 x 16: an envelope, with a sign of the state.
enum class TBadge { None, Suspended, Star, Friend, PossibleSpam, Spam };

// Paints the envelope first, then the arrow, then the sign, so a later part lies over an earlier
// one. An arrowStep below 0, the default, leaves the arrow out.
QIcon TrayPicture(const QColor& envelope, TBadge badge, int arrowStep = -1) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 60), 1));
    painter.setBrush(envelope);
    // The half pixels put the pen, one pixel wide, in the middle of a pixel, which keeps the
    // straight edges sharp in spite of antialiasing.
    painter.drawRect(QRectF(0.5, 3.5, 15, 10));
    painter.drawLine(QPointF(0.5, 3.5), QPointF(8, 9.5));
    painter.drawLine(QPointF(15.5, 3.5), QPointF(8, 9.5));
    // Step 0 has its top at 0 and its tip at 5, step 1 at 2 and 7, step 2 at 4 and 9. A step above
    // 5 would carry the tip past the lower edge of the picture.
    if (arrowStep >= 0) {
        // A downward arrow that moves a step with each frame.
        const double top = arrowStep * 2.0;
        QPainterPath arrow;
        arrow.moveTo(10, top);
        arrow.lineTo(16, top);
        arrow.lineTo(13, top + 5);
        arrow.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 110, 220));
        painter.drawPath(arrow);
    }
    auto dot = [&](const QColor& colour) {
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(9, 8, 7, 7));
    };
    switch (badge) {
    case TBadge::None:
        break;
    case TBadge::Suspended:
        // A pause sign.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 30, 30));
        painter.drawRect(QRectF(10, 9, 2, 6));
        painter.drawRect(QRectF(13, 9, 2, 6));
        break;
    case TBadge::Star:
        dot(QColor(240, 190, 0));
        break;
    case TBadge::Friend:
        dot(QColor(30, 160, 60));
        break;
    case TBadge::PossibleSpam:
        dot(QColor(240, 130, 0));
        break;
    case TBadge::Spam:
        dot(QColor(210, 20, 20));
        break;
    }
    return QIcon(pixmap);
}
}  // namespace

// ---------------------------------------------------------------------------
// Building

void TfrmMainControls::CreateControls(QMainWindow& form) {
    // Builds from the outside in: the tool bar on top, below it a vertical splitter with the
    // accounts and messages above and the log tabs with the status bar below. The controls get Qt
    // parents, so they are freed with the form. form_ is set first because the menus, timers and
    // models made later take it as their parent. A second call would build a second set and
    // overwrite the members.
    form_ = &form;
    auto* central = Panel(form_, "pnlClient");
    form_->setCentralWidget(central);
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
    // Every node is a picture and a line of text: the tree need not measure
    // each node again as its count changes.
    tvwAccountView->setUniformRowHeights(true);
    AccountTreeModel = new TAccountTreeModel(form_);
    AccountTreeModel->setObjectName("AccountTreeModel");
    tvwAccountView->setModel(AccountTreeModel);
    tvwAccountView->setItemDelegate(new TAccountTreeDelegate(tvwAccountView));
    pnlMessages = Panel(spltrMessagesLeft, "pnlMessages");
    // addWidget moves a pane to the end, so the order of these calls, not that of the creation,
    // fixes the places: the tree is widget 0 on the left, the messages are widget 1. The stretch
    // factor names widget 1, so the extra width of a larger window goes to the messages.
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
    // Both lists sit in one layout and share the place above the preview. The folder list starts
    // hidden, so the message list fills it.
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
        // Title and value are children of the panel without a layout, so they have no useful place
        // until their geometry is set. The title is bold; the value can be marked and copied with
        // the mouse.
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
    // The lists must be widget 0 and the preview widget 1: SetLowerPaneHeight takes widget 1 as
    // the lower pane, and LayoutPreviewPane gives it the stored share. The sizes set here only
    // hold until then.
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
    // These are minimum widths. The last panel alone has a stretch factor, so it takes the width
    // that is left over.
    const int panelWidths[3] = {200, 150, 200};
    for (int i = 0; i < 3; ++i) {
        StatusPanels[i] = new QLabel(stsbrMain);
        StatusPanels[i]->setObjectName(QString("stsbrMainPanel%1").arg(i));
        StatusPanels[i]->setMinimumWidth(panelWidths[i]);
        stsbrMain->addWidget(StatusPanels[i], i == 2 ? 1 : 0);
    }
    statusLayout->addWidget(pgctrCheckStatus, 1);
    statusLayout->addWidget(stsbrMain);
    // Must follow the loop above, because the progress bar takes its height from the first status
    // panel.
    CreateApplyFiltersProgress();
    spltrAccountsMessagesBottom->addWidget(pnlAccountsMessages);
    spltrAccountsMessagesBottom->addWidget(pnlCheckStatusStatusBar);
    // Widget 0, the accounts and messages, takes the height that a larger window adds. The log
    // pane keeps its pixels until LayoutCheckStatusPane computes them anew from the stored
    // fraction.
    spltrAccountsMessagesBottom->setStretchFactor(0, 1);

    // One tick per minute. A coarse timer may be up to 5 percent off, here 3 seconds, so the
    // precise type is asked for. None of the three timers is started here, and tmrReaded has no
    // interval yet.
    tmrCheck = new QTimer(form_);
    tmrCheck->setObjectName("tmrCheck");
    tmrCheck->setTimerType(Qt::PreciseTimer);
    tmrCheck->setInterval(60000);
    // Watches the data folder, whatever the schedule and whether or not
    // accounts exist.
    tmrDataFolder = new QTimer(form_);
    tmrDataFolder->setObjectName("tmrDataFolder");
    tmrDataFolder->setInterval(DataFolderWatchMs);
    tmrReaded = new QTimer(form_);
    tmrReaded->setObjectName("tmrReaded");
    tmrReaded->setSingleShot(true);

    // The order counts. CreateViews uses the View menu and the details action of CreateMenus, and
    // the copy and select all actions of CreateTray. CreateMenuCommands uses the account and
    // message pop-ups of CreateViews and the tray menu, and puts the commands in. A step moved
    // ahead would work on pointers that are not set yet.
    CreateMenus();
    CreateTray();
    CreateViews();
    CreateMenuCommands();

    // Installed last, so the form's event filter sees the splitters' events only once the controls
    // exist.
    spltrAccountsMessagesBottom->installEventFilter(form_);
    spltrMessageViewBottom->installEventFilter(form_);
}

// A button consists of an action, named with Action at the end, and a tool button with the plain
// name. Caption and picture belong to the action, so changing the action changes the button.
void TfrmMainControls::CreateToolBar() {
    auto button = [this](QAction*& action, const char* name, const QString& caption, QIcon icon) {
        action = tlbrMain->addAction(icon, caption);
        action->setObjectName(QString(name) + "Action");
        if (QWidget* widget = tlbrMain->widgetForAction(action)) widget->setObjectName(name);
    };
    button(tlbtnCheckAll, "tlbtnCheckAll", platform::LoadQStr(sCheckAll),
           ThemeIcon("mail-receive", QStyle::SP_BrowserReload));
    button(tlbtnCheck, "tlbtnCheck", platform::LoadQStr(sCheck), ThemeIcon("mail-send-receive", QStyle::SP_ArrowDown));
    pmnuCheckAccount = new QMenu(form_);
    pmnuCheckAccount->setObjectName("pmnuCheckAccount");
    // The button gets its arrow from this menu, which is still empty here. MenuButtonPopup splits
    // the button in two: the arrow opens the menu, the rest triggers the check action itself.
    tlbtnCheck->setMenu(pmnuCheckAccount);
    if (auto* tool = qobject_cast<QToolButton*>(tlbrMain->widgetForAction(tlbtnCheck)))
        tool->setPopupMode(QToolButton::MenuButtonPopup);
    button(tlbtnStopCheck, "tlbtnStopCheck", platform::LoadQStr(sStop),
           ThemeIcon("process-stop", QStyle::SP_BrowserStop));
    tlbrMain->addSeparator();
    button(tlbtnKill, "tlbtnKill", platform::LoadQStr(sKill), ThemeIcon("edit-delete", QStyle::SP_TrashIcon));
    button(tlbtnAddFilter, "tlbtnAddFilter", platform::LoadQStr(sAddFilter),
           ThemeIcon("list-add", QStyle::SP_FileDialogNewFolder));
    button(tlbtnAddFriend, "tlbtnAddFriend", platform::LoadQStr(sAddFriend),
           ThemeIcon("contact-new", QStyle::SP_DialogYesButton));
    button(tlbtnApplyFilters, "tlbtnApplyFilters", platform::LoadQStr(sApply),
           ThemeIcon("view-filter", QStyle::SP_DialogApplyButton));
    tlbrMain->addSeparator();
    button(tlbtnFilters, "tlbtnFilters", platform::LoadQStr(sFilters),
           ThemeIcon("view-list-details", QStyle::SP_FileDialogDetailedView));
    button(tlbtnFriends, "tlbtnFriends", platform::LoadQStr(sFriends),
           ThemeIcon("system-users", QStyle::SP_DirHomeIcon));
    button(tlbtnFilterUpdates, "tlbtnFilterUpdates", platform::LoadQStr(sUpdates),
           ThemeIcon("software-update-available", QStyle::SP_ArrowUp));
    tlbrMain->addSeparator();
    button(tlbtnMailProgram, "tlbtnMailProgram", platform::LoadQStr(sMail),
           ThemeIcon("internet-mail", QStyle::SP_DriveNetIcon));
    button(tlbtnOptions, "tlbtnOptions", platform::LoadQStr(sOptions),
           ThemeIcon("preferences-system", QStyle::SP_FileDialogContentsView));
    tlbtnOptions->setVisible(false);
    button(tlbtnHelp, "tlbtnHelp", platform::LoadQStr(sHelpCaption),
           ThemeIcon("help-contents", QStyle::SP_DialogHelpButton));
    // Comes last, since it goes through the buttons present in the tool bar; one added afterwards
    // would keep its own size. The value agrees with the mark that CreateMenus sets on the
    // captions item.
    ApplyToolbarCaptions(true);
}

// Makes the frame of the menu bar. Message, Filters and Help stay empty here, and Account and
// Tools get only part of their items. CreateMenuCommands creates the rest and ArrangeMenus sets
// the final order, so a separator added to Tools here does not survive.
void TfrmMainControls::CreateMenus() {
    QMenuBar* bar = form_->menuBar();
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
    // These four start out as children of the Account menu. CreateMenuCommands later hands them to
    // actnlstMain, and ArrangeMenus puts them into the tree's pop-up as well.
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
    mnuToolsMinimizeOnStartup =
        MenuItem(mnuTools, "mnuToolsMinimizeOnStartup", platform::LoadQStr(sMinimizeOnStartup), true);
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
    mnuViewShowCheckStatusPane =
        MenuItem(mnuView, "mnuViewShowCheckStatusPane", platform::LoadQStr(sCheckLogPane), true);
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
    auto* senderGroup = new QActionGroup(form_);
    // The items carry 0, 1 and 2 as data, in the order name, address, both. The group is
    // exclusive, so checking one clears the others; none is checked yet.
    int tag = 0;
    for (QAction* item : {mnuViewSenderShowName, mnuViewSenderShowAddress, mnuViewSenderShowNameAndAddress}) {
        item->setData(tag++);
        senderGroup->addAction(item);
    }
    mnuView->addSeparator();
    mnuViewRefresh = MenuItem(mnuView, "mnuViewRefresh", platform::LoadQStr(sRefresh));
    mnuViewRefresh->setShortcut(QKeySequence(Qt::Key_F5));

    mnuHelp = bar->addMenu(platform::LoadQStr(sHelp));
    mnuHelp->setObjectName("mnuHelp");

    // The controls are built visible and with captions, and the marks must say the same:
    // ApplyViewSettings triggers an item only where the stored setting differs from its mark. A
    // mark that started wrong would leave its pane in the wrong state. The six items here are the
    // six compared there; the message details item is not among them and starts unmarked.
    for (QAction* item : {mnuViewShowPreviewPane, mnuViewShowCheckStatusPane, mnuViewToolbarShow,
                          mnuViewToolbarShowText, mnuViewShowStatusBar, mnuViewPreviewShowPaneCaption})
        item->setChecked(true);
    pmnuMessagePreviewShowMessageDetails = new QAction(platform::LoadQStr(sShowMessageDetails), form_);
    pmnuMessagePreviewShowMessageDetails->setObjectName("pmnuMessagePreviewShowMessageDetails");

}

void TfrmMainControls::CreateTray() {
    tiMain = new QSystemTrayIcon(form_);
    tiMain->setObjectName("tiMain");
    tiMain->setIcon(QApplication::windowIcon().isNull() ? ThemeIcon("mail-unread", QStyle::SP_MessageBoxInformation)
                                                        : QApplication::windowIcon());
    pmnuTrayIcon = new QMenu(form_);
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
    CreateTrayPictures();

    pmnuCheckStatus = new QMenu(form_);
    pmnuCheckStatus->setObjectName("pmnuCheckStatus");
    pmnuCheckStatusCheck = MenuItem(pmnuCheckStatus, "pmnuCheckStatusCheck", platform::LoadQStr(sMenuCheck));
    pmnuCheckStatusStopCheck =
        MenuItem(pmnuCheckStatus, "pmnuCheckStatusStopCheck", platform::LoadQStr(sMenuStopChecking));
    pmnuCheckStatusAdvancedSepBar = pmnuCheckStatus->addSeparator();
    pmnuCheckStatusAdvancedSepBar->setObjectName("pmnuCheckStatusAdvancedSepBar");
    pmnuCheckStatusAdvanced = pmnuCheckStatus->addMenu(platform::LoadQStr(sMenuAdvanced));
    pmnuCheckStatusAdvanced->setObjectName("pmnuCheckStatusAdvanced");
    pmnuCheckStatusAdvancedForceStopCheck = MenuItem(pmnuCheckStatusAdvanced, "pmnuCheckStatusAdvancedForceStopCheck",
                                                     platform::LoadQStr(sStopCheckingByForceKeyF));
    pmnuCheckStatus->addSeparator();
    actnEditCopy = MenuItem(pmnuCheckStatus, "actnEditCopy", platform::LoadQStr(sCopy));
    actnEditCopy->setShortcut(QKeySequence::Copy);
    actnEditSelectAll = MenuItem(pmnuCheckStatus, "actnEditSelectAll", platform::LoadQStr(sSelectAll));
    actnEditSelectAll->setShortcut(QKeySequence::SelectAll);
    // The standard edit actions act on the preview while it has the focus,
    // else on the log of the active tab.
    auto onActiveText = [this](auto act) {
        // QTextEdit and QPlainTextEdit both have copy and selectAll but share no base class with
        // them, hence the generic act. With no tab open, or no log in the tab, nothing happens.
        // findChild takes the first plain text field it meets in the page.
        if (rchedtMessagePreview->hasFocus()) return act(rchedtMessagePreview);
        QWidget* page = pgctrCheckStatus->currentWidget();
        if (auto* log = page ? page->findChild<QPlainTextEdit*>() : nullptr) act(log);
    };
    QObject::connect(actnEditCopy, &QAction::triggered, form_,
                     [onActiveText] { onActiveText([](auto* edit) { edit->copy(); }); });
    QObject::connect(actnEditSelectAll, &QAction::triggered, form_,
                     [onActiveText] { onActiveText([](auto* edit) { edit->selectAll(); }); });
}

void TfrmMainControls::CreateTrayPictures() {
    const QColor paper(250, 250, 245), grey(200, 200, 200);
    imglstTrayIcon_ = {TrayPicture(paper, TBadge::None), TrayPicture(grey, TBadge::Suspended)};
    // Both lists get three frames, steps 0 to 2. These two are appended to while the other lists
    // are assigned, so a second call would make them six long.
    for (int step = 0; step < 3; ++step) {
        imglstTrayIconNormalChecking_.push_back(TrayPicture(paper, TBadge::None, step));
        imglstTrayIconSuspendedChecking_.push_back(TrayPicture(grey, TBadge::Suspended, step));
    }
    // The order by index is 0 plain, 1 star, 2 star on the grey envelope, 3 friend, 4 possible
    // spam, 5 spam. An entry put in between shifts the indexes of those after it.
    imglstTrayIconHasNewMail_ = {TrayPicture(paper, TBadge::None),         TrayPicture(paper, TBadge::Star),
                                 TrayPicture(grey, TBadge::Star),          TrayPicture(paper, TBadge::Friend),
                                 TrayPicture(paper, TBadge::PossibleSpam), TrayPicture(paper, TBadge::Spam)};
}

// Gives the views their models, header settings and context menus, fills the preview's pop-up and
// adds Sort by to the View menu. The view, menu and edit action pointers it uses must be set
// already.
void TfrmMainControls::CreateViews() {
    // Message list.
    MessageListModel = new TMessageViewModel(form_);
    MessageListModel->setObjectName("MessageListModel");
    // Must come before the header is set up: a header has no sections until its view has a model,
    // so widths set earlier would be lost.
    lvwMessageView->setModel(MessageListModel);
    lvwMessageView->setItemDelegate(new TMessageListDelegate(lvwMessageView));
    lvwMessageView->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwMessageView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwMessageView->setUniformRowHeights(true);
    lvwMessageView->setAllColumnsShowFocus(true);
    lvwMessageView->setIconSize(QSize(16, 16));
    lvwMessageView->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = lvwMessageView->header();
    // Switched off so that the last column keeps its own width. SaveLayout stores it, and it would
    // otherwise follow the width of the window.
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setMinimumSectionSize(18);
    for (int n = 0; n < TMessageListModel::ColumnCount; ++n) {
        // The designed width is only the start value. The picture columns are fixed, so the user
        // cannot drag them; resizeSection called from code still works on them.
        header->resizeSection(n, kMessageColumns[static_cast<size_t>(n)].width);
        if (IsPictureColumn(n)) header->setSectionResizeMode(n, QHeaderView::Fixed);
    }
    // Setting the width inside the handler sends the signal again, this time with exactly the
    // designed width, so the test fails and it ends after one extra round. Were the designed width
    // 200, a drag to 150 would jump back to 200 while 260 would stay. The handler applies to
    // widths set by code as well.
    QObject::connect(header, &QHeaderView::sectionResized, form_, [header](int section, int, int size) {
        // The subject column keeps at least its designed width.
        const int designed = kMessageColumns[TMessageListModel::colSubject].width;
        if (section == TMessageListModel::colSubject && size < designed) header->resizeSection(section, designed);
    });

    // Folder view.
    FolderViewModel = new TFolderViewModel(form_);
    FolderViewModel->setObjectName("FolderViewModel");
    lvwAccountFolderView->setModel(FolderViewModel);
    lvwAccountFolderView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvwAccountFolderView->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvwAccountFolderView->setAllColumnsShowFocus(true);
    lvwAccountFolderView->header()->setSectionsClickable(false);
    lvwAccountFolderView->header()->setStretchLastSection(false);
    lvwAccountFolderView->header()->resizeSection(0, 185);
    lvwAccountFolderView->header()->resizeSection(1, 98);
    lvwAccountFolderView->header()->resizeSection(2, 98);

    // Tree.
    tvwAccountView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // DefaultAccountViewWidth reads this value back: a node at depth 0 counts one step of 19, one
    // at depth 1 counts 38.
    tvwAccountView->setIndentation(19);
    tvwAccountView->setContextMenuPolicy(Qt::CustomContextMenu);
    pmnuAccountView = new QMenu(form_);
    pmnuAccountView->setObjectName("pmnuAccountView");
    pmnuMessageView = new QMenu(form_);
    pmnuMessageView->setObjectName("pmnuMessageView");
    // A model reset (the tree built again) gives the view a new selection model.

    // Preview: plain texts only, caption labels placed by their widths.
    pnlMessageTitle->setFixedHeight(37);
    pnlMessageTitle->setAutoFillBackground(true);
    // A label otherwise guesses the format of its text, and a value that looks like HTML would be
    // rendered instead of shown as it was written.
    for (QLabel* label : {lblFromTitle, lblFrom, lblToTitle, lblTo, lblCcTitle, lblCc, lblSubjectTitle, lblSubject}) {
        label->setTextFormat(Qt::PlainText);
        label->setAutoFillBackground(true);
    }
    rchedtMessagePreview->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    rchedtMessagePreview->setContextMenuPolicy(Qt::CustomContextMenu);
    pmnuMessagePreview = new QMenu(form_);
    pmnuMessagePreview->setObjectName("pmnuMessagePreview");
    pmnuMessagePreviewShowMessageDetails->setText(platform::LoadQStr(sDetails));
    pmnuMessagePreviewShowMessageDetails->setCheckable(true);
    pmnuMessagePreview->addAction(pmnuMessagePreviewShowMessageDetails);
    pmnuMessagePreviewShowNextContentType = pmnuMessagePreview->addAction(platform::LoadQStr(sShowNextContentType));
    pmnuMessagePreviewShowNextContentType->setObjectName("pmnuMessagePreviewShowNextContentType");
    pmnuMessagePreviewHTMLShowAsFormattedMessageText =
        pmnuMessagePreview->addAction(platform::LoadQStr(sHTMLMessageShowsAsPlainText));
    pmnuMessagePreviewHTMLShowAsFormattedMessageText->setObjectName("pmnuMessagePreviewHTMLShowAsFormattedMessageText");
    pmnuMessagePreviewHTMLShowAsFormattedMessageText->setCheckable(true);
    pmnuMessagePreview->addSeparator();
    // The edit actions are shared with the log pop-up; they act on the
    // preview while it has the focus.
    pmnuMessagePreview->addAction(actnEditCopy);
    pmnuMessagePreview->addAction(actnEditSelectAll);
    // A scroll area reports the point in the coordinates of its viewport, so the viewport, not the
    // text edit, converts it to the screen.
    QObject::connect(rchedtMessagePreview, &QWidget::customContextMenuRequested, form_, [this](const QPoint& point) {
        pmnuMessagePreview->popup(rchedtMessagePreview->viewport()->mapToGlobal(point));
    });

    // View > Message Preview > HTML as plain text; View > Sort by.
    mnuViewPreviewHTMLShowAsFormattedMessageText =
        mnuViewPreview->addAction(platform::LoadQStr(sHTMLMessageShowsAsPlainText));
    mnuViewPreviewHTMLShowAsFormattedMessageText->setObjectName("mnuViewPreviewHTMLShowAsFormattedMessageText");
    mnuViewPreviewHTMLShowAsFormattedMessageText->setCheckable(true);
    // The item is new and nothing is connected to it yet, so taking over the stored value runs no
    // handler.
    mnuViewPreviewHTMLShowAsFormattedMessageText->setChecked(TSettings().GetHTMLShowAsFormattedMessageText());
    mnuViewSortBy = new QMenu(platform::LoadQStr(sSortBy), mnuView);
    mnuViewSortBy->setObjectName("mnuViewSortBy");
    // Refresh is the anchor: the new submenu goes directly above it, below the separator that
    // CreateMenus has put there.
    mnuView->insertMenu(mnuViewRefresh, mnuViewSortBy);
    auto* columns = new QActionGroup(form_);
    // An item carries its column number as data and sits at the same index in mnuViewSortByColumn,
    // so code can go from item to column and back. kMessageColumns, the header's sections and
    // these items share that numbering; a column added or moved must keep them in step.
    for (int n = 0; n < TMessageListModel::ColumnCount; ++n) {
        const TMessageColumn& column = kMessageColumns[static_cast<size_t>(n)];
        QAction* item = mnuViewSortBy->addAction(platform::LoadQStr(column.sortCaption));
        item->setObjectName(QStringLiteral("mnuViewSortBy") + QLatin1String(column.name));
        item->setCheckable(true);
        item->setData(n);
        columns->addAction(item);
        mnuViewSortByColumn[static_cast<size_t>(n)] = item;
    }
    mnuViewSortBy->addSeparator();
    // A group of its own: column and direction are chosen apart, so one item of each group can be
    // marked at the same time. The data is 0 for ascending and 1 for descending.
    auto* directions = new QActionGroup(form_);
    mnuViewSortByAsc = mnuViewSortBy->addAction(platform::LoadQStr(sAsc));
    mnuViewSortByAsc->setObjectName("mnuViewSortByAsc");
    mnuViewSortByAsc->setData(0);
    mnuViewSortByDesc = mnuViewSortBy->addAction(platform::LoadQStr(sDesc));
    mnuViewSortByDesc->setObjectName("mnuViewSortByDesc");
    mnuViewSortByDesc->setData(1);
    for (QAction* item : {mnuViewSortByAsc, mnuViewSortByDesc}) {
        item->setCheckable(true);
        directions->addAction(item);
    }

}

QAction* TfrmMainControls::SharedAction(const char* name, const QString& caption) {
    // The holder is made with the first action and is a plain object under the form.
    // CreateMenuCommands searches its children for shortcuts, so a shared action that has one by
    // then is picked up without a further list.
    if (!actnlstMain) {
        actnlstMain = new QObject(form_);
        actnlstMain->setObjectName("actnlstMain");
    }
    auto* action = new QAction(caption, actnlstMain);
    action->setObjectName(name);
    return action;
}

// Creates the remaining commands from two tables, arranges the menus and then makes the shortcuts
// work in the whole window. The commands of the first table go under actnlstMain, those of the
// second under the form.
void TfrmMainControls::CreateMenuCommands() {
    struct Command {
        // A reference to the member itself, so the loops below can store the new action through a
        // const table.
        QAction*& action;
        const char* name;
        QString caption;
        QKeySequence shortcut = {};
    };
    // The shared actions of the Account and Message menus and their pop-ups.
    const Command shared[] = {
        {actnAccountAdd, "actnAccountAdd", platform::LoadQStr(sMenuAdd)},
        {actnAccountManager, "actnAccountManager", platform::LoadQStr(sMenuAccountManager)},
        {actnAccountImport, "actnAccountImport", platform::LoadQStr(sMenuImportAccounts)},
        {actnAccountProperties, "actnAccountProperties", platform::LoadQStr(sMenuProperties)},
        {actnAccountAdvancedClearInboxOnServer, "actnAccountAdvancedClearInboxOnServer",
         platform::LoadQStr(sMenuClearInboxOnServer)},
        {actnAccountClearDeletedMail, "actnAccountClearDeletedMail", platform::LoadQStr(sMenuClearDeletedMessages)},
        {actnAccountClearKilledMail, "actnAccountClearKilledMail", platform::LoadQStr(sMenuClearKilledMessages)},
        {actnAccountRunMailProgram, "actnAccountRunMailProgram", platform::LoadQStr(sMenuRun)},
        {actnAccountBrowseWebpage, "actnAccountBrowseWebpage", platform::LoadQStr(sMenuBrowse)},
        {actnMessageDelete, "actnMessageDelete", platform::LoadQStr(sMenuDelete)},
        {actnMessageUndelete, "actnMessageUndelete", platform::LoadQStr(sMenuMoveToInbox)},
        {actnMessageKill, "actnMessageKill", platform::LoadQStr(sMenuKill),
         QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {actnMessageKillAllSpam, "actnMessageKillAllSpam", platform::LoadQStr(sMenuKillAllSpams)},
        {actnMessageMarkAsRead, "actnMessageMarkAsRead", platform::LoadQStr(sMenuMarkAsRead)},
        {actnMessageMarkAsUnread, "actnMessageMarkAsUnread", platform::LoadQStr(sMenuMarkAsUnread)},
        {actnMessageMarkAllAsRead, "actnMessageMarkAllAsRead", platform::LoadQStr(sMenuMarkAllAsRead)},
        {actnMessageMarkAsPossibleSpam, "actnMessageMarkAsPossibleSpam", platform::LoadQStr(sMenuMarkAsPossibleSpam)},
        {actnMessageMarkAsSpam, "actnMessageMarkAsSpam", platform::LoadQStr(sMenuMarkAsSpam)},
        {actnMessageMarkAsNormal, "actnMessageMarkAsNormal", platform::LoadQStr(sMenuMarkAsNormalMessage)},
        {actnMessageApplyFilters, "actnMessageApplyFilters", platform::LoadQStr(sMenuApplyFilters), QKeySequence(Qt::CTRL | Qt::Key_P)},
        {actnMessageAddFilter, "actnMessageAddFilter", platform::LoadQStr(sMenuAddFilter), QKeySequence(Qt::CTRL | Qt::Key_F)},
        {actnMessageAddFriend, "actnMessageAddFriend", platform::LoadQStr(sMenuAddFriend), QKeySequence(Qt::CTRL | Qt::Key_R)},
        {actnMessageSendErrorMessage, "actnMessageSendErrorMessage", platform::LoadQStr(sMenuSendErrorMessages)},
        {actnMessageComplain, "actnMessageComplain", platform::LoadQStr(sMenuSendComplaints)},
        {actnMessageForward, "actnMessageForward", platform::LoadQStr(sMenuForwardMessage)},
        {actnMessageRetrieve, "actnMessageRetrieve", platform::LoadQStr(sMenuReRetrieveMessage)},
        {actnMessageReportSpam, "actnMessageReportSpam", platform::LoadQStr(sMenuReportSpam)},
        {actnMessageSelectAll, "actnMessageSelectAll", platform::LoadQStr(sMenuSelectAll), QKeySequence(Qt::CTRL | Qt::Key_L)},
        {actnMessageQuickOperateMarkAllAsNormal, "actnMessageQuickOperateMarkAllAsNormal",
         platform::LoadQStr(sMenuMarkAllAsNormalMessage)},
        {actnMessageQuickOperateAllApplyFilters, "actnMessageQuickOperateAllApplyFilters",
         platform::LoadQStr(sMenuApplyFiltersToAll)},
        {actnMessageQuickOperateSelectAllPossibleSpam, "actnMessageQuickOperateSelectAllPossibleSpam",
         platform::LoadQStr(sMenuSelectAllPossibleSpams)},
        {actnMessageQuickOperateSelectAllSpam, "actnMessageQuickOperateSelectAllSpam",
         platform::LoadQStr(sMenuSelectAllSpams)},
        {actnMessageQuickOperateSelectAllPossibleSpamAndSpam, "actnMessageQuickOperateSelectAllPossibleSpamAndSpam",
         platform::LoadQStr(sMenuSelectAllPossibleSpamsAndSpams)},
    };
    for (const Command& item : shared) {
        item.action = SharedAction(item.name, item.caption);
        item.action->setShortcut(item.shortcut);
    }
    // Del in the message list runs Delete on the selected rows, as the
    // Message menu's item does (only there: in the tree or a field it is
    // the key's own).
    shrtctMessageDelete = new QShortcut(QKeySequence(Qt::Key_Delete), lvwMessageView, nullptr, nullptr, Qt::WidgetShortcut);
    shrtctMessageDelete->setObjectName("shrtctMessageDelete");
    // The account commands of the frame join them.
    for (QAction* action :
         {actnAccountCheck, actnAccountStopCheck, actnAccountAdvancedForceStopCheck, actnAccountDelete})
        action->setParent(actnlstMain);

    // The items of the other menus, with the tray's two of them.
    const QString product = platform::StoredTextToQString(AppInfo.ProductName);
    const Command plain[] = {
        {mnuFiltersFilters, "mnuFiltersFilters", platform::LoadQStr(sMenuFilters)},
        {mnuFiltersFriends, "mnuFiltersFriends", platform::LoadQStr(sMenuFriends)},
        {mnuFiltersImportFriends, "mnuFiltersImportFriends", platform::LoadQStr(sMenuImportFriendList)},
        {mnuFiltersUpdates, "mnuFiltersUpdates", platform::LoadQStr(sMenuFilterUpdates)},
        {mnuToolsImportAccounts, "mnuToolsImportAccounts", platform::LoadQStr(sMenuAccounts)},
        {mnuToolsImportFriends, "mnuToolsImportFriends", platform::LoadQStr(sMenuFriendList)},
        {mnuToolsImportMailPrograms, "mnuToolsImportMailPrograms",
         platform::LoadQStr(sMenuSearchEmailProgramsAutomatically)},
        {mnuToolsRunDefaultMailProgram, "mnuToolsRunDefaultMailProgram",
         platform::LoadQStr(sMenuRunDefaultEmailProgram)},
        {mnuToolsMailProgramManager, "mnuToolsMailProgramManager", platform::LoadQStr(sMenuEmailProgramManager)},
        {mnuToolsWebpageManager, "mnuToolsWebpageManager", platform::LoadQStr(sMenuWebpageManager)},
        {mnuToolsDefaultAccountProperties, "mnuToolsDefaultAccountProperties",
         platform::LoadQStr(sMenuDefaultAccountProperties)},
        {mnuToolsOptions, "mnuToolsOptions", platform::LoadQStr(sMenuOptions)},
        {mnuHelpContents, "mnuHelpContents", platform::LoadQStr(sMenuContents)},
        {mnuHelpGuidebook, "mnuHelpGuidebook", platform::LoadQStr(sMenuGettingStarted)},
        {mnuHelpFAQ, "mnuHelpFAQ", platform::LoadQStr(sMenuFrequentlyAskedQuestion)},
        {mnuHelpCheckForSoftUpdates, "mnuHelpCheckForSoftUpdates", platform::LoadQStr(sMenuCheckForSoftwareUpdates)},
        {mnuHelpCheckForFiltersUpdates, "mnuHelpCheckForFiltersUpdates", platform::LoadQStr(sMenuCheckForFilterUpdates)},
        {mnuHelpUseWizard, "mnuHelpUseWizard", platform::LoadQStr(sMenuImportWizard)},
        {mnuHelpSoftHomePage, "mnuHelpSoftHomePage", platform::LoadQStr(sMenuProductHomePage).arg(product)},
        {mnuHelpBWKHomepage, "mnuHelpBWKHomepage",
         platform::LoadQStr(sMenuCompanyHomePage).arg(platform::StoredTextToQString(AppInfo.CompanyName))},
        {mnuHelpFAQsOnWebsite, "mnuHelpFAQsOnWebsite", platform::LoadQStr(sMenuFAQsOnTheWebSite).arg(product)},
        {mnuHelpAbout, "mnuHelpAbout", platform::LoadQStr(sMenuAbout)},
        {pmnuTrayIconRunDefaultMailProgram, "pmnuTrayIconRunDefaultMailProgram",
         platform::LoadQStr(sMenuRunDefaultEmailProgram)},
        {pmnuTrayIconHelpContents, "pmnuTrayIconHelpContents", platform::LoadQStr(sMenuHelp)},
    };
    // This loop sets no shortcuts, so one written into this table would be ignored. A command with
    // a shortcut belongs in the shared table, whose actions are searched below.
    for (const Command& item : plain) item.action = Item(form_, item.name, item.caption);
    // Hidden through its action, so the item does not show although ArrangeMenus lists it. The
    // handler on aboutToHide does not bring it back, because the action has no shortcut and is not
    // in that list.
    mnuFiltersUpdates->setVisible(false);

    // Only now are the members of both tables filled, as Arrange requires.
    ArrangeMenus();

    // Shortcuts work wherever the window has the focus. A closed menu leaves
    // them enabled: whether they act is decided when they are pressed.
    QList<QAction*> shortcuts;
    for (QAction* action : actnlstMain->findChildren<QAction*>())
        if (!action->shortcut().isEmpty()) shortcuts.append(action);
    shortcuts << mnuFileCheckAll << mnuFileStopCheck;
    // An action's shortcut works through the widgets that hold it. Added to the form, it does not
    // depend on the menus the action sits in.
    form_->addActions(shortcuts);
    // The list is copied into the handler, so it outlives this method. Qt does not fire the
    // shortcut of a disabled or hidden action, hence both states are set back when one of these
    // menus closes. An item greyed out or hidden while the menu was open would otherwise leave its
    // key dead.
    for (QMenu* menu : {mnuFile, mnuAccount, pmnuAccountView, mnuMessage, pmnuMessageView}) {
        QObject::connect(menu, &QMenu::aboutToHide, form_, [shortcuts] {
            for (QAction* action : shortcuts) {
                action->setEnabled(true);
                action->setVisible(true);
            }
        });
    }
}

// Fills the menus by taking out what they hold and putting the items in again in their final
// order. The actions are shared: a caption, mark or enabled state set on one shows in the menu and
// in the pop-up alike. A separator or submenu belongs to one menu, so both menus of a pair get
// their own.
void TfrmMainControls::ArrangeMenus() {
    // Account menu and the tree's pop-up: the same actions, each menu with
    // its own separators and Advanced submenu.
    struct AccountMenu {
        QMenu* menu;
        QMenu*& advanced;
        QAction*& advancedSepBar;
        QAction*& runSepBar;
        const char* advancedName;
        const char* advancedSepBarName;
        const char* runSepBarName;
    };
    const AccountMenu accountMenus[] = {
        {mnuAccount, mnuAccountAdvanced, mnuAccountAdvancedSepBar, mnuAccountRunSepBar, "mnuAccountAdvanced",
         "mnuAccountAdvancedSepBar", "mnuAccountRunSepBar"},
        {pmnuAccountView, pmnuAccountViewAdvanced, pmnuAccountViewAdvancedSepBar, pmnuAccountViewRunSepBar,
         "pmnuAccountViewAdvanced", "pmnuAccountViewAdvancedSepBar", "pmnuAccountViewRunSepBar"},
    };
    for (const AccountMenu& m : accountMenus) {
        // The submenu and the separators are made first, because the list given to Arrange below
        // reads their pointers. They are owned by the menu they stand in.
        m.advanced = Submenu(m.menu, m.advancedName, platform::LoadQStr(sMenuAdvanced));
        m.advanced->addActions({actnAccountAdvancedForceStopCheck, actnAccountAdvancedClearInboxOnServer});
        m.advancedSepBar = NamedSeparator(m.menu, m.advancedSepBarName);
        m.runSepBar = NamedSeparator(m.menu, m.runSepBarName);
        Arrange(m.menu, {actnAccountAdd, actnAccountManager, actnAccountImport, nullptr, actnAccountProperties,
                         actnAccountDelete, nullptr, actnAccountCheck, actnAccountStopCheck, m.advancedSepBar,
                         m.advanced->menuAction(), nullptr, actnAccountClearDeletedMail, actnAccountClearKilledMail,
                         m.runSepBar, actnAccountRunMailProgram, actnAccountBrowseWebpage});
    }

    // Message menu and the list's pop-up.
    struct MessageMenu {
        QMenu* menu;
        QMenu*& quickOperate;
        const char* quickOperateName;
    };
    const MessageMenu messageMenus[] = {
        {mnuMessage, mnuMessageQuickOperate, "mnuMessageQuickOperate"},
        {pmnuMessageView, pmnuMessageViewQuickOperate, "pmnuMessageViewQuickOperate"},
    };
    for (const MessageMenu& m : messageMenus) {
        m.quickOperate = Submenu(m.menu, m.quickOperateName, platform::LoadQStr(sMenuQuickOperate));
        Arrange(m.quickOperate,
                {actnMessageQuickOperateMarkAllAsNormal, actnMessageQuickOperateAllApplyFilters, nullptr,
                 actnMessageQuickOperateSelectAllPossibleSpam, actnMessageQuickOperateSelectAllSpam,
                 actnMessageQuickOperateSelectAllPossibleSpamAndSpam});
        Arrange(m.menu, {actnMessageDelete,
                         actnMessageUndelete,
                         actnMessageKill,
                         actnMessageKillAllSpam,
                         nullptr,
                         actnMessageMarkAsRead,
                         actnMessageMarkAsUnread,
                         actnMessageMarkAllAsRead,
                         nullptr,
                         actnMessageMarkAsPossibleSpam,
                         actnMessageMarkAsSpam,
                         actnMessageMarkAsNormal,
                         nullptr,
                         actnMessageApplyFilters,
                         actnMessageAddFilter,
                         actnMessageAddFriend,
                         nullptr,
                         actnMessageSendErrorMessage,
                         actnMessageComplain,
                         actnMessageForward,
                         actnMessageRetrieve,
                         actnMessageReportSpam,
                         nullptr,
                         actnMessageSelectAll,
                         m.quickOperate->menuAction()});
    }

    Arrange(mnuFilters, {mnuFiltersFilters, mnuFiltersFriends, nullptr, mnuFiltersImportFriends, mnuFiltersUpdates});

    mnuToolsImport = Submenu(mnuTools, "mnuToolsImport", platform::LoadQStr(sMenuImport));
    Arrange(mnuToolsImport, {mnuToolsImportAccounts, mnuToolsImportFriends, nullptr, mnuToolsImportMailPrograms});
    // Tools was filled in part by CreateMenus. Its actions are taken out and set back in this
    // order, and its old separators are deleted. An action left out of this list would vanish from
    // the menu without being deleted.
    Arrange(mnuTools,
            {mnuToolsLaunchOnWindowsStartup, mnuToolsMinimizeOnStartup, mnuToolsPopupMessageBoxWhenNewMailComes,
             nullptr, mnuToolsSuspend, nullptr, mnuToolsImport->menuAction(), nullptr, mnuToolsRunDefaultMailProgram,
             mnuToolsRun->menuAction(), mnuToolsBrowse->menuAction(), nullptr, mnuToolsMailProgramManager,
             mnuToolsWebpageManager, mnuToolsDefaultAccountProperties, nullptr, mnuToolsOptions});

    Arrange(mnuHelp, {mnuHelpContents, mnuHelpGuidebook, mnuHelpFAQ, nullptr, mnuHelpCheckForSoftUpdates,
                      mnuHelpCheckForFiltersUpdates, nullptr, mnuHelpUseWizard, nullptr, mnuHelpSoftHomePage,
                      mnuHelpBWKHomepage, mnuHelpFAQsOnWebsite, nullptr, mnuHelpAbout});

    // The tray menu gets the default mail program and the help.
    pmnuTrayIcon->insertAction(pmnuTrayIconRun->menuAction(), pmnuTrayIconRunDefaultMailProgram);
    // Help and a new separator go in ahead of Exit, so the end of the menu becomes Browse,
    // separator, Help, separator, Exit. The first separator is the one from CreateTray, the second
    // comes from the next line.
    pmnuTrayIcon->insertAction(pmnuTrayIconExit, pmnuTrayIconHelpContents);
    pmnuTrayIcon->insertSeparator(pmnuTrayIconExit);
}

void TfrmMainControls::CreateApplyFiltersProgress() {
    pnlApplyFilters = new QWidget(stsbrMain);
    pnlApplyFilters->setObjectName("pnlApplyFilters");
    auto* layout = new QHBoxLayout(pnlApplyFilters);
    layout->setContentsMargins(0, 0, 0, 0);
    prgbrApplyFilters = new QProgressBar(pnlApplyFilters);
    prgbrApplyFilters->setObjectName("prgbrApplyFilters");
    // QProgressBar replaces %p with the percentage, and the last % stays as the sign: at 40 of 100
    // the text ends in 40%.
    prgbrApplyFilters->setFormat(platform::LoadQStr(sApplyingFilters) + " %p%");
    prgbrApplyFilters->setFixedWidth(150);
    btnApplyFiltersCancel = new QToolButton(pnlApplyFilters);
    btnApplyFiltersCancel->setObjectName("btnApplyFiltersCancel");
    btnApplyFiltersCancel->setText(platform::LoadQStr(sCancel));
    btnApplyFiltersCancel->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Clicking it leaves the focus where the user works.
    btnApplyFiltersCancel->setFocusPolicy(Qt::NoFocus);
    // Showing the progress changes nothing but the status bar: no higher
    // than its texts, and no wider than the window has room for (in a
    // narrow window it is cut, the window does not grow).
    const int height = StatusPanels[0]->sizeHint().height();
    prgbrApplyFilters->setMaximumHeight(height);
    btnApplyFiltersCancel->setMaximumHeight(height);
    // A minimum set on the widget itself overrides the one its layout asks for, which would be at
    // least the 150 pixels of the bar plus the button.
    pnlApplyFilters->setMinimumWidth(1);
    layout->addWidget(prgbrApplyFilters);
    layout->addWidget(btnApplyFiltersCancel);
    stsbrMain->addPermanentWidget(pnlApplyFilters);
    pnlApplyFilters->hide();
}

// ---------------------------------------------------------------------------
// Layout and display

void TfrmMainControls::PlaceWindow() {
    // Restores the stored rectangle, or takes the whole work area when a value is out of range or
    // the window was maximized. State 2 is maximized; a stored 1, minimized, comes back as a
    // normal window. The right and lower edges are not tested: with an area of 1920 by 1040, left
    // 1900 and width 800 pass, and FitFrameOnce moves such a window back in.
    TSettings settings;
    const int state = settings.GetMainFormWindowState();
    const int left = settings.GetMainFormLeft(), top = settings.GetMainFormTop();
    const int width = settings.GetMainFormWidth(), height = settings.GetMainFormHeight();
    const QRect area = Desktop().WorkArea();
    // Compared with the work area's size, not its edges.
    if (state != 2 && left >= 0 && left < area.width() && top >= 0 && top < area.height() && width > 0 &&
        width <= area.width() && height > 0 && height <= area.height()) {
        form_->move(left, top);
        form_->resize(width, height);
    } else {
        form_->move(0, 0);
        form_->resize(area.width(), area.height());
    }
    form_->setWindowState(state == 2 ? Qt::WindowMaximized : Qt::WindowNoState);
}

void TfrmMainControls::FitFrameOnce() {
    // The placement sizes the client area; the window manager adds its frame
    // only when it maps the window, so the frame is fitted once it is known.
    if (!frameToFit_ || !form_->isVisible() || form_->windowState() != Qt::WindowNoState) return;
    const QRect frame = form_->frameGeometry();
    const QRect client = form_->geometry();
    if (frame == client) return;  // not framed yet
    // Cleared only when the frame is known. The returns above leave it set, so a later call tries
    // again. From here on the window is left where the user puts it.
    frameToFit_ = false;
    const QRect area = Desktop().WorkArea();
    if (area.contains(frame)) return;
    // Works with the outer size, then takes the frame off for resize, which counts the client
    // area. Take an area of 1920 by 1040 at 0, 0 and a frame of 808 by 630 round a client of 800
    // by 600 at left 1900: left becomes 1920 - 808 = 1112 and the client stays 800 by 600.
    // boundedTo comes first, because clamp needs an upper limit that is not below the lower one.
    const QSize size = frame.size().boundedTo(area.size());
    const int left = std::clamp(frame.left(), area.left(), area.left() + area.width() - size.width());
    const int top = std::clamp(frame.top(), area.top(), area.top() + area.height() - size.height());
    form_->move(left, top);  // a window's position is its frame's
    form_->resize(size - (frame.size() - client.size()));
}

// One step is two points, counted from the application's font and not from the current one, so
// repeated calls do not add up. From 10 points, size 2 gives 14 and size -5 gives 1, the least. A
// font set in pixels has no point size and reports -1, so 9 is taken.
void TfrmMainControls::SetFontSize(int8_t size) {
    QFont font = QApplication::font("QAbstractItemView");
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 9;
    font.setPointSizeF(std::max<qreal>(1, base + 2 * size));
    lvwMessageView->setFont(font);
    rchedtMessagePreview->setFont(font);
}

// Uses trigger rather than setChecked, so that the handlers of the View items do the showing and
// hiding; they must be connected before this runs. Where the setting equals the mark nothing is
// triggered.
void TfrmMainControls::ApplyViewSettings() {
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

// The height of the central widget, without the menu bar: the whole against which the check pane's
// fraction is stored and applied.
int TfrmMainControls::ClientHeight() const { return form_->centralWidget()->height(); }

// Stores the state as 0 normal, 1 minimized, 2 maximized. The rectangle is written only for 0, so
// after a maximized or minimized end the last normal one stays stored. x and y are the frame's
// corner, width and height those of the client area, which is just what move and resize in
// PlaceWindow take.
void TfrmMainControls::SaveWindowPlacement(TSettings& settings, bool hiddenInTray) {
    // A minimised start never shown has no placement of its own: what was
    // stored stays.
    if (!shownOnce_) return;
    const QRect area = Desktop().WorkArea();
    // A window hidden in the tray keeps the state it had when shown and its
    // last rectangle: the minimise button's mark, which it keeps in the tray
    // until it is restored, is not stored.
    int state;
    // A window larger than the work area counts as maximized; PlaceWindow would refuse such a size
    // anyway.
    if (form_->width() > area.width() || form_->height() > area.height())
        state = 2;
    else if (form_->isMaximized())
        state = 2;
    else if (form_->isMinimized() && !hiddenInTray)
        state = 1;
    else
        state = 0;
    settings.SetMainFormWindowState(static_cast<int8_t>(state));
    if (state == 0) {
        settings.SetMainFormLeft(form_->x());
        settings.SetMainFormTop(form_->y());
        settings.SetMainFormWidth(form_->width());
        settings.SetMainFormHeight(form_->height());
    }
}

// Stores the pane's share of the client height: 150 of 600 is 0.25. isVisible is also false when
// the window itself is hidden, so a save from the tray keeps the old share.
void TfrmMainControls::SaveCheckStatusPaneHeight(TSettings& settings) {
    // A hidden pane or a window never laid out has no fraction to keep.
    const int client = ClientHeight();
    if (!pgctrCheckStatus->isVisible() || client <= 0) return;
    settings.SetCheckStatusPaneHeight(static_cast<double>(pgctrCheckStatus->height()) / client);
}

// Does the same for the preview, but against the height of pnlMessages rather than the client
// area, to match LayoutPreviewPane.
void TfrmMainControls::SavePreviewPaneHeight(TSettings& settings) {
    const int messages = pnlMessages->height();
    if (!pnlMessagePreview->isVisible() || messages <= 0) return;
    settings.SetPreviewPaneHeight(static_cast<double>(pnlMessagePreview->height()) / messages);
}

void TfrmMainControls::SavePaneHeights(TSettings& settings) {
    SaveCheckStatusPaneHeight(settings);
    SavePreviewPaneHeight(settings);
}

void TfrmMainControls::LayoutCheckStatusPane() {
    const int client = ClientHeight();
    int height = 0;
    if (!pgctrCheckStatus->isHidden())
        height = static_cast<int>(std::trunc(client * TSettings().GetCheckStatusPaneHeight()));
    if (!stsbrMain->isHidden()) height += stsbrMain->sizeHint().height();
    SetLowerPaneHeight(spltrAccountsMessagesBottom, height);
}

// The result is cut to whole pixels: 0.25 of 401 gives 100. While pnlMessages has no height the
// result is 0, so it must have been laid out first.
void TfrmMainControls::LayoutPreviewPane() {
    const int messages = pnlMessages->height();
    const int height = static_cast<int>(std::trunc(TSettings().GetPreviewPaneHeight() * messages));
    SetLowerPaneHeight(spltrMessageViewBottom, height);
}

// The check pane goes first: its height decides how much is left for pnlMessages, of which the
// preview takes its share.
void TfrmMainControls::LayoutPanes() {
    LayoutCheckStatusPane();
    LayoutPreviewPane();
}

void TfrmMainControls::SaveLayout(bool hiddenInTray) {
    TSettings settings;
    settings.BeginUpdate();
    SaveWindowPlacement(settings, hiddenInTray);
    settings.SetAccountViewWidth(tvwAccountView->width());
    for (int n = 0; n < TMessageListModel::ColumnCount; ++n)
        settings.SetMessageViewColWidth(n, lvwMessageView->header()->sectionSize(n));
    SavePaneHeights(settings);
    settings.EndUpdate();
}

int TfrmMainControls::DefaultAccountViewWidth() const {
    // Every node at its depth, bold as an unread node is, with room for an
    // unread count of four digits; at least the designed 153 pixels, at most
    // a third of the work area (an account's name may be long).
    QFont bold = tvwAccountView->font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    const int icon = tvwAccountView->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tvwAccountView);
    const int padding =
        4 * (tvwAccountView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tvwAccountView) + 1);
    int widest = 0;
    // A std::function, because the lambda calls itself for the children and an auto variable
    // cannot be used in its own initializer. It walks the model and not the view, so folded nodes
    // count as well. One level adds one indentation: with 19 pixels, a node at depth 1 starts at
    // 38.
    std::function<void(const QModelIndex&, int)> measure = [&](const QModelIndex& node, int depth) {
        const QString caption = node.data(TAccountTreeModel::rlNodeCaption).toString() + QStringLiteral("(0000)");
        widest = std::max(
            widest, (depth + 1) * tvwAccountView->indentation() + icon + padding + metrics.horizontalAdvance(caption));
        for (int row = 0; row < AccountTreeModel->rowCount(node); ++row)
            measure(AccountTreeModel->index(row, 0, node), depth + 1);
    };
    for (int row = 0; row < AccountTreeModel->rowCount(); ++row) measure(AccountTreeModel->index(row, 0), 0);
    // The scroll bar's width is counted whether it shows or not, so a name is not cut when the bar
    // appears.
    const int frame = 2 * tvwAccountView->frameWidth() +
                      tvwAccountView->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tvwAccountView);
    // The inner max keeps the upper limit from falling below 153, which clamp does not allow. An
    // area 1920 wide gives a limit of 640; one 400 wide gives 133, which is raised to 153.
    return std::clamp(widest + frame, 153, std::max(153, Desktop().WorkArea().width() / 3));
}

// Tries the twelve months because their names may differ in width where the date is written with
// them; the 28th exists in each of them.
int TfrmMainControls::DefaultDateColumnWidth() const {
    // The widest date of a year with a time of two-digit hours, in the
    // list's font, with the sort mark's room; at least the designed width.
    QFont bold = lvwMessageView->font();  // unread rows are bold
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    int widest = 0;
    for (int month = 1; month <= 12; ++month)
        widest = std::max(widest, metrics.horizontalAdvance(
                                      messagetexts::DateText(platform::EncodeDateTime(2028, month, 28, 23, 58))));
    const int padding =
        4 * (lvwMessageView->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, lvwMessageView) + 1);
    return std::max(kMessageColumns[TMessageListModel::colDate].width, widest + padding);
}

// Hides the lower panel when both of its parts are hidden, so no empty strip is left. isHidden is
// needed here: isVisible would be false for both parts while the panel itself is hidden, and the
// panel could not come back.
void TfrmMainControls::UpdateCheckStatusPanelVisibility() {
    pnlCheckStatusStatusBar->setVisible(!pgctrCheckStatus->isHidden() || !stsbrMain->isHidden());
}

// Runs one View switch so that the panes keep their shares. The heights are saved first, because a
// pane that apply hides has no height to read afterwards. Then the panes are laid out from the
// stored fractions, so one that is shown again gets its old share. While Initializing is set only
// apply runs: the sizes of a window still being built must not overwrite the stored ones.
void TfrmMainControls::ViewSwitch(const std::function<void()>& apply) {
    if (!Initializing) {
        TSettings settings;
        settings.BeginUpdate();
        SavePaneHeights(settings);
        settings.EndUpdate();
    }
    apply();
    if (!Initializing) {
        // Let the layouts settle so the panes have their new sizes.
        form_->centralWidget()->layout()->activate();
        LayoutPanes();
    }
}

// Plain buttons are fixed both ways. With captions the maximum width is lifted to QWIDGETSIZE_MAX,
// which also undoes the fixed width of an earlier call without captions; size limits stay with a
// widget until they are set anew.
void TfrmMainControls::ApplyToolbarCaptions(bool captions) {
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
    // The bar takes the height of its buttons, 39 with captions and 22 without, so the layout
    // gives the panes below the room that is freed.
    tlbrMain->setFixedHeight(size.height());
}

}  // namespace app
