// The menus: their items and order, the handlers that set what they offer
// when they open, the rule each shared command keeps also when its shortcut
// runs it, and the commands that open the dialogs, the help, the web pages
// and the programs.
#include "app/MainForm.h"

#include <QAction>
#include <QMenu>
#include <QTreeView>

#include "app/MessageViewModel.h"
#include "checking/CheckAccounts.h"
#include "checking/DialUp.h"
#include "checking/RASManager.h"
#include "config/AboutForm.h"
#include "config/AccountManagerForm.h"
#include "config/AccountPropertiesForm.h"
#include "config/AddAccountForm.h"
#include "config/DefaultAccountPropertiesForm.h"
#include "config/OptionsForm.h"
#include "filtering/FiltersFile.h"
#include "filtering/HeaderAnalysis.h"
#include "filtering/MessageRecord.h"
#include "filterui/AddFilterForm.h"
#include "filterui/ComplaintsFileForm.h"
#include "filterui/FiltersForm.h"
#include "filterui/FriendForm.h"
#include "filterui/FriendsForm.h"
#include "filtering/widgets/ImportFriendsWizardForm.h"
#include "platform/QtText.h"
#include "platform/Shell.h"
#include "records/AccountsFile.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/ProgramsFile.h"
#include "records/Settings.h"
#include "records/widgets/Help.h"

using filtering::widgets::TfrmImportFriendsWizard;

using records::widgets::HelpContentsContext;
using records::widgets::ShowHelpContext;

using filterui::TOptionsRunResult;
using filterui::TfrmAddEditComplaintsFile;
using filterui::TfrmAddEditFriend;
using filterui::TfrmAddFilter;
using filterui::TfrmFilters;
using filterui::TfrmFriends;

using namespace folders;

std::function<bool(QWidget*)> TfrmMain::MailProgramManagerRunner;
std::function<bool(QWidget*)> TfrmMain::WebpageManagerRunner;
std::function<int()> TfrmMain::AutoDetectMailProgramsRunner;
std::function<std::vector<int32_t>(QWidget*)> TfrmMain::ImportAccountsWizardRunner;
std::function<TfrmMain::TImportWizardResult(QWidget*)> TfrmMain::ImportWizardRunner;

namespace {
// Help contexts of the Help menu.
constexpr int kHelpGettingStarted = 1000;
constexpr int kHelpFaq = 27;

// What the menus' rules look at, taken when a menu opens or a command runs.
struct TMenuState {
    int kind = 255;  // folder kind; -1 an account node, 255 no node
    int32_t accountId = -1;
    bool checking = false;
    bool updating = false;
    bool refiltering = false;
    int rows = 0;
    int selected = 0;
    // The one selected row's mark word and read flag.
    uint16_t mark = 0;
    uint8_t read = 0;

    bool OnList() const { return kind >= fkInbox && kind <= fkKilledUnread; }
    bool KilledFolder() const { return kind == fkKilled || kind == fkKilledRecent || kind == fkKilledUnread; }
};

// One shared command as a menu shows it; an empty caption leaves the
// caption as it is.
struct TRule {
    QAction* action;
    bool enabled;
    bool visible = true;
    QString caption = {};
    QString hint = {};
};

TMenuState CurrentState(const TfrmMain& w) {
    TMenuState s;
    s.kind = w.GetSelectedFolderKind();
    s.accountId = w.GetSelectedAccountId();
    s.checking = w.CheckManager && w.CheckManager->IsChecking();
    s.updating = w.UpdateThread != nullptr;
    s.refiltering = w.ApplyingFilters();
    if (!s.OnList()) return s;
    s.rows = w.MessageListModel->rowCount();
    const std::vector<int> selected = w.SelectedRows();
    s.selected = static_cast<int>(selected.size());
    if (s.selected == 1) {
        const TMessageItemData& data = w.MessageListModel->Row(selected.front()).Data;
        s.mark = data.MarkWord;
        s.read = data.ReadFlag;
    }
    return s;
}

std::vector<TRule> MessageRules(const TfrmMain& w, const TMenuState& s) {
    const bool list = s.OnList();
    const bool any = list && s.selected > 0;
    const bool one = list && s.selected == 1;
    const bool rows = list && s.rows > 0;
    const bool several = s.selected > 1;
    const bool removes = s.kind == fkDeleted || s.KilledFolder();
    std::vector<TRule> rules = {
        {w.actnMessageDelete, any, true, removes ? QObject::tr("&Delete") : QObject::tr("Mark As &Delete"),
         removes ? QObject::tr("Remove all selected messages from local disk completely")
                 : QObject::tr("Mark all selected messages as 'Deleted'")},
        {w.actnMessageKill, any && !s.updating, !s.KilledFolder()},
        {w.actnMessageKillAllSpam, rows && !s.updating, !s.KilledFolder()},
        {w.actnMessageUndelete, any, s.kind == fkDeleted},
        {w.actnMessageMarkAsRead, any && (several || s.read == 0)},
        {w.actnMessageMarkAsUnread, any && (several || s.read != 0)},
        {w.actnMessageMarkAsPossibleSpam, any && (several || (s.mark & MessageKindPossibleSpam) == 0)},
        {w.actnMessageMarkAsSpam,
         any && (several || (s.mark & MessageKindPossibleSpam) != 0 || (s.mark & MessageKindSpam) == 0)},
        {w.actnMessageMarkAsNormal, any && (several || (s.mark & (MessageKindPossibleSpam | MessageKindSpam)) != 0)},
        {w.actnMessageApplyFilters, any && !s.updating && !s.refiltering},
        {w.actnMessageAddFilter, one && !s.checking && !s.updating},
        {w.actnMessageAddFriend, one && !s.checking && !s.updating},
        {w.actnMessageSendErrorMessage, one && !s.updating},
        {w.actnMessageComplain, one && !s.updating},
        {w.actnMessageForward, one && !s.updating},
        {w.actnMessageReportSpam, one && !s.updating},
        {w.actnMessageRetrieve, one && !s.updating && !s.KilledFolder()},
        {w.actnMessageMarkAllAsRead, rows},
        {w.actnMessageSelectAll, rows},
        {w.actnMessageQuickOperateMarkAllAsNormal, rows},
        {w.actnMessageQuickOperateAllApplyFilters, rows && !s.updating && !s.refiltering},
        {w.actnMessageQuickOperateSelectAllPossibleSpam, rows},
        {w.actnMessageQuickOperateSelectAllSpam, rows},
        {w.actnMessageQuickOperateSelectAllPossibleSpamAndSpam, rows},
    };
    return rules;
}

// The account's record as the Account menu needs it (Run and Browse); false
// for All Accounts and for a record that is gone.
bool ReadSelectedAccount(int32_t id, TAccountRecord& record) {
    if (id == -1) return false;
    TAccountsFile accounts;
    return accounts.FindById(record, id);
}

std::vector<TRule> AccountRules(const TfrmMain& w, const TMenuState& s, const TAccountRecord* record) {
    const bool all = s.accountId == -1;
    const bool free = !s.checking && !s.updating;
    const bool stop = all ? s.checking : (w.CheckManager && w.CheckManager->IsAccountChecking(s.accountId));
    const TfrmMain::TAccountInfo* info = w.AccountInfoOf(s.accountId);
    const bool deleted = info && info->TotalCount[MessageStatusDeleted] != 0;
    const bool killed = info && info->TotalCount[MessageStatusKilled] != 0;
    const bool run = !all && record && !record->General.MailProgramPath.empty();
    const bool browse = !all && record && !record->WebpageUrl.empty();
    return {
        {w.actnAccountAdd, free},
        {w.actnAccountManager, free},
        {w.actnAccountImport, free},
        {w.actnAccountProperties, !all && free},
        {w.actnAccountDelete, !all && free},
        {w.actnAccountCheck, all ? w.AccountCount > 0 && !s.updating : !s.updating, true,
         all ? QObject::tr("C&heck All") : QObject::tr("C&heck")},
        {w.actnAccountStopCheck, stop, true, all ? QObject::tr("&Stop Checking All") : QObject::tr("&Stop Checking")},
        {w.actnAccountAdvancedForceStopCheck, !all && stop},
        {w.actnAccountAdvancedClearInboxOnServer, !all && !s.updating},
        {w.actnAccountClearDeletedMail, deleted},
        {w.actnAccountClearKilledMail, killed},
        {w.actnAccountRunMailProgram, run, run,
         run ? platform::StoredTextToQString(record->General.MailProgramName) : QString()},
        {w.actnAccountBrowseWebpage, browse, browse,
         browse ? platform::StoredTextToQString(record->WebpageName) : QString()},
    };
}

void Apply(const std::vector<TRule>& rules) {
    for (const TRule& rule : rules) {
        rule.action->setEnabled(rule.enabled);
        rule.action->setVisible(rule.visible);
        if (!rule.caption.isEmpty()) rule.action->setText(rule.caption);
        if (!rule.hint.isEmpty()) rule.action->setStatusTip(rule.hint);
    }
}

// Puts the items in the menu in this order (nullptr: a separator); the
// menu's own separators from before go.
void Arrange(QMenu* menu, const std::vector<QAction*>& items) {
    for (QAction* old : menu->actions()) {
        menu->removeAction(old);
        if (old->isSeparator() && old->parent() == menu) delete old;
    }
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

QMenu* Submenu(QWidget* owner, const char* name, const QString& caption) {
    auto* menu = new QMenu(caption, owner);
    menu->setObjectName(name);
    return menu;
}

// Sets a flag for the length of a dialog, whatever way it ends.
class TFlagHold {
public:
    explicit TFlagHold(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~TFlagHold() { flag_ = before_; }
    TFlagHold(const TFlagHold&) = delete;
    TFlagHold& operator=(const TFlagHold&) = delete;

private:
    bool& flag_;
    bool before_;
};

TOptionsRunResult RunOptionsDialog(QWidget* owner, bool filteringPage) {
    TfrmOptions dialog(owner, filteringPage);
    dialog.EditComplaintTemplate = [](QWidget* editorOwner, const std::string& path, bool edit) {
        TfrmAddEditComplaintsFile editor(editorOwner, path, edit);
        return editor.exec() == QDialog::Accepted ? editor.FileName : std::string();
    };
    dialog.exec();
    return {dialog.Saved, dialog.InboxRecentRuleChanged, dialog.KilledRecentRuleChanged};
}

// Puts the filters file into its evaluation order after entries were added.
void SortFilters() {
    TBusyCursorScope busy;
    TFiltersFile filters;
    if (!filters.Sort(true)) ReportUnableToWrite(filters);
}

// The first address of the decoded header value, "" when it has none.
std::string FirstAddress(uint8_t headerType, const std::string& value) {
    TStringList addresses;
    ExtractAddressesByType(headerType, DecodeHeaderText(value), addresses, true, true);
    return addresses.empty() ? std::string() : addresses.front();
}
}  // namespace

// ---------------------------------------------------------------------------
// Building

QAction* TfrmMain::SharedAction(const char* name, const QString& caption, void (TfrmMain::*handler)()) {
    if (!actnlstMain) {
        actnlstMain = new QObject(this);
        actnlstMain->setObjectName("actnlstMain");
    }
    auto* action = new QAction(caption, actnlstMain);
    action->setObjectName(name);
    // A shortcut acts on the state of the moment, not on the one the menu
    // showed when it last opened.
    connect(action, &QAction::triggered, this, [this, action, handler] {
        if (CommandAllowed(action)) (this->*handler)();
    });
    return action;
}

void TfrmMain::CreateMenuCommands() {
    struct Command {
        QAction*& action;
        const char* name;
        QString caption;
        void (TfrmMain::*handler)();
        QKeySequence shortcut = {};
    };
    // The shared actions of the Account and Message menus and their pop-ups.
    const Command shared[] = {
        {actnAccountAdd, "actnAccountAdd", tr("&Add..."), &TfrmMain::actnAccountAddExecute},
        {actnAccountManager, "actnAccountManager", tr("Account &Manager..."), &TfrmMain::actnAccountManagerExecute},
        {actnAccountImport, "actnAccountImport", tr("&Import Accounts..."), &TfrmMain::actnAccountImportExecute},
        {actnAccountProperties, "actnAccountProperties", tr("&Properties..."), &TfrmMain::actnAccountPropertiesExecute},
        {actnAccountAdvancedClearInboxOnServer, "actnAccountAdvancedClearInboxOnServer", tr("&Clear Inbox on Server"),
         &TfrmMain::actnAccountAdvancedClearInboxOnServerExecute},
        {actnAccountClearDeletedMail, "actnAccountClearDeletedMail", tr("Clear D&eleted Messages"),
         &TfrmMain::actnAccountClearDeletedMailExecute},
        {actnAccountClearKilledMail, "actnAccountClearKilledMail", tr("Clear &Killed Messages"),
         &TfrmMain::actnAccountClearKilledMailExecute},
        {actnAccountRunMailProgram, "actnAccountRunMailProgram", tr("&Run"), &TfrmMain::actnAccountRunMailProgramExecute},
        {actnAccountBrowseWebpage, "actnAccountBrowseWebpage", tr("&Browse"), &TfrmMain::actnAccountBrowseWebpageExecute},
        {actnMessageDelete, "actnMessageDelete", tr("&Delete"), &TfrmMain::actnMessageDeleteExecute},
        {actnMessageUndelete, "actnMessageUndelete", tr("Move to In&box"), &TfrmMain::actnMessageUndeleteExecute},
        {actnMessageKill, "actnMessageKill", tr("&Kill"), &TfrmMain::actnMessageKillExecute,
         QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {actnMessageKillAllSpam, "actnMessageKillAllSpam", tr("Kill &All Spams"), &TfrmMain::actnMessageKillAllSpamExecute},
        {actnMessageMarkAsRead, "actnMessageMarkAsRead", tr("Mark as &Read"), &TfrmMain::actnMessageMarkAsReadExecute},
        {actnMessageMarkAsUnread, "actnMessageMarkAsUnread", tr("Mark as U&nread"),
         &TfrmMain::actnMessageMarkAsUnreadExecute},
        {actnMessageMarkAllAsRead, "actnMessageMarkAllAsRead", tr("Mark All as R&ead"),
         &TfrmMain::actnMessageMarkAllAsReadExecute},
        {actnMessageMarkAsPossibleSpam, "actnMessageMarkAsPossibleSpam", tr("Mark as &Possible Spam"),
         &TfrmMain::actnMessageMarkAsPossibleSpamExecute},
        {actnMessageMarkAsSpam, "actnMessageMarkAsSpam", tr("Mark as &Spam"), &TfrmMain::actnMessageMarkAsSpamExecute},
        {actnMessageMarkAsNormal, "actnMessageMarkAsNormal", tr("Mark as N&ormal Message"),
         &TfrmMain::actnMessageMarkAsNormalExecute},
        {actnMessageApplyFilters, "actnMessageApplyFilters", tr("Appl&y Filters"),
         &TfrmMain::actnMessageApplyFiltersExecute, QKeySequence(Qt::CTRL | Qt::Key_P)},
        {actnMessageAddFilter, "actnMessageAddFilter", tr("Add &Filter..."), &TfrmMain::actnMessageAddFilterExecute,
         QKeySequence(Qt::CTRL | Qt::Key_F)},
        {actnMessageAddFriend, "actnMessageAddFriend", tr("Add Fr&iend..."), &TfrmMain::actnMessageAddFriendExecute,
         QKeySequence(Qt::CTRL | Qt::Key_R)},
        {actnMessageSendErrorMessage, "actnMessageSendErrorMessage", tr("Send Error &Messages"),
         &TfrmMain::actnMessageSendErrorMessageExecute},
        {actnMessageComplain, "actnMessageComplain", tr("Send &Complaints..."), &TfrmMain::actnMessageComplainExecute},
        {actnMessageForward, "actnMessageForward", tr("For&ward Message..."), &TfrmMain::actnMessageForwardExecute},
        {actnMessageRetrieve, "actnMessageRetrieve", tr("Re-retrie&ve Message..."),
         &TfrmMain::actnMessageRetrieveExecute},
        {actnMessageReportSpam, "actnMessageReportSpam", tr("Repor&t Spam"), &TfrmMain::actnMessageReportSpamExecute},
        {actnMessageSelectAll, "actnMessageSelectAll", tr("Select A&ll"), &TfrmMain::actnMessageSelectAllExecute,
         QKeySequence(Qt::CTRL | Qt::Key_L)},
        {actnMessageQuickOperateMarkAllAsNormal, "actnMessageQuickOperateMarkAllAsNormal",
         tr("Mark All as &Normal Message"), &TfrmMain::actnMessageQuickOperateMarkAllAsNormalExecute},
        {actnMessageQuickOperateAllApplyFilters, "actnMessageQuickOperateAllApplyFilters", tr("&Apply Filters to All"),
         &TfrmMain::actnMessageQuickOperateAllApplyFiltersExecute},
        {actnMessageQuickOperateSelectAllPossibleSpam, "actnMessageQuickOperateSelectAllPossibleSpam",
         tr("Select All &Possible Spams"), &TfrmMain::actnMessageQuickOperateSelectAllPossibleSpamExecute},
        {actnMessageQuickOperateSelectAllSpam, "actnMessageQuickOperateSelectAllSpam", tr("Select All &Spams"),
         &TfrmMain::actnMessageQuickOperateSelectAllSpamExecute},
        {actnMessageQuickOperateSelectAllPossibleSpamAndSpam, "actnMessageQuickOperateSelectAllPossibleSpamAndSpam",
         tr("Select All P&ossible Spams&&Spams"), &TfrmMain::actnMessageQuickOperateSelectAllPossibleSpamAndSpamExecute},
    };
    for (const Command& item : shared) {
        item.action = SharedAction(item.name, item.caption, item.handler);
        item.action->setShortcut(item.shortcut);
    }
    // The account commands of the frame join them.
    for (QAction* action : {actnAccountCheck, actnAccountStopCheck, actnAccountAdvancedForceStopCheck, actnAccountDelete})
        action->setParent(actnlstMain);

    // The items of the other menus, with the tray's two of them.
    const QString product = platform::StoredTextToQString(AppInfo.ProductName);
    const Command plain[] = {
        {mnuFiltersFilters, "mnuFiltersFilters", tr("&Filters..."), &TfrmMain::mnuFiltersFiltersClick},
        {mnuFiltersFriends, "mnuFiltersFriends", tr("F&riends..."), &TfrmMain::mnuFiltersFriendsClick},
        {mnuFiltersImportFriends, "mnuFiltersImportFriends", tr("&Import Friend List..."),
         &TfrmMain::mnuFiltersImportFriendsClick},
        {mnuFiltersUpdates, "mnuFiltersUpdates", tr("Filter &Updates..."), &TfrmMain::mnuFiltersUpdatesClick},
        {mnuToolsImportAccounts, "mnuToolsImportAccounts", tr("&Accounts..."), &TfrmMain::actnAccountImportExecute},
        {mnuToolsImportFriends, "mnuToolsImportFriends", tr("&Friend List..."), &TfrmMain::mnuFiltersImportFriendsClick},
        {mnuToolsImportMailPrograms, "mnuToolsImportMailPrograms", tr("Search &Email Programs Automatically"),
         &TfrmMain::mnuToolsImportMailProgramsClick},
        {mnuToolsRunDefaultMailProgram, "mnuToolsRunDefaultMailProgram", tr("Run &Default Email Program"),
         &TfrmMain::mnuToolsRunDefaultMailProgramClick},
        {mnuToolsMailProgramManager, "mnuToolsMailProgramManager", tr("&Email Program Manager..."),
         &TfrmMain::mnuToolsMailProgramManagerClick},
        {mnuToolsWebpageManager, "mnuToolsWebpageManager", tr("&Webpage Manager..."),
         &TfrmMain::mnuToolsWebpageManagerClick},
        {mnuToolsDefaultAccountProperties, "mnuToolsDefaultAccountProperties", tr("&Default Account Properties..."),
         &TfrmMain::mnuToolsDefaultAccountPropertiesClick},
        {mnuToolsOptions, "mnuToolsOptions", tr("&Options..."), &TfrmMain::mnuToolsOptionsClick},
        {mnuHelpContents, "mnuHelpContents", tr("&Contents"), &TfrmMain::mnuHelpContentsClick},
        {mnuHelpGuidebook, "mnuHelpGuidebook", tr("&Getting Started"), &TfrmMain::mnuHelpGuidebookClick},
        {mnuHelpFAQ, "mnuHelpFAQ", tr("Frequently Asked &Question"), &TfrmMain::mnuHelpFAQClick},
        {mnuHelpCheckForSoftUpdates, "mnuHelpCheckForSoftUpdates", tr("Check for &Software Updates..."),
         &TfrmMain::mnuHelpCheckForSoftUpdatesClick},
        {mnuHelpCheckForFiltersUpdates, "mnuHelpCheckForFiltersUpdates", tr("Check for Filter &Updates..."),
         &TfrmMain::mnuHelpCheckForFiltersUpdatesClick},
        {mnuHelpUseWizard, "mnuHelpUseWizard", tr("Import &Wizard..."), &TfrmMain::mnuHelpUseWizardClick},
        {mnuHelpSoftHomePage, "mnuHelpSoftHomePage", tr("%1 &Home Page").arg(product),
         &TfrmMain::mnuHelpSoftHomePageClick},
        {mnuHelpBWKHomepage, "mnuHelpBWKHomepage",
         tr("%1 Home &Page").arg(platform::StoredTextToQString(AppInfo.CompanyName)),
         &TfrmMain::mnuHelpBWKHomepageClick},
        {mnuHelpFAQsOnWebsite, "mnuHelpFAQsOnWebsite", tr("&FAQs on the %1 Web Site").arg(product),
         &TfrmMain::mnuHelpFAQsOnWebsiteClick},
        {mnuHelpAbout, "mnuHelpAbout", tr("&About..."), &TfrmMain::mnuHelpAboutClick},
        {pmnuTrayIconRunDefaultMailProgram, "pmnuTrayIconRunDefaultMailProgram", tr("Run &Default Email Program"),
         &TfrmMain::mnuToolsRunDefaultMailProgramClick},
        {pmnuTrayIconHelpContents, "pmnuTrayIconHelpContents", tr("&Help"), &TfrmMain::mnuHelpContentsClick},
    };
    for (const Command& item : plain) {
        item.action = Item(this, item.name, item.caption);
        connect(item.action, &QAction::triggered, this, item.handler);
    }
    mnuFiltersUpdates->setVisible(false);
    connect(pmnuTrayIconOptions, &QAction::triggered, this, &TfrmMain::pmnuTrayIconOptionsClick);

    // The tool bar's buttons run the same handlers; their enabling is the
    // tool bar's own.
    const std::pair<QAction*, void (TfrmMain::*)()> buttons[] = {
        {tlbtnKill, &TfrmMain::actnMessageKillExecute},
        {tlbtnAddFilter, &TfrmMain::actnMessageAddFilterExecute},
        {tlbtnAddFriend, &TfrmMain::actnMessageAddFriendExecute},
        {tlbtnApplyFilters, &TfrmMain::actnMessageApplyFiltersExecute},
        {tlbtnFilters, &TfrmMain::mnuFiltersFiltersClick},
        {tlbtnFriends, &TfrmMain::mnuFiltersFriendsClick},
        {tlbtnFilterUpdates, &TfrmMain::mnuHelpCheckForFiltersUpdatesClick},
        {tlbtnMailProgram, &TfrmMain::mnuToolsRunDefaultMailProgramClick},
        {tlbtnOptions, &TfrmMain::mnuToolsOptionsClick},
        {tlbtnHelp, &TfrmMain::mnuHelpContentsClick},
    };
    for (const auto& [button, handler] : buttons) connect(button, &QAction::triggered, this, handler);

    // Check All and Stop Checking All keep their rules under their shortcuts.
    connect(mnuFileCheckAll, &QAction::triggered, this, [this] {
        if (CommandAllowed(mnuFileCheckAll)) mnuFileCheckAllClick();
    });
    connect(mnuFileStopCheck, &QAction::triggered, this, [this] {
        if (CommandAllowed(mnuFileStopCheck)) mnuFileStopCheckClick();
    });

    if (!TfrmFilters::OpenFilteringOptions)
        TfrmFilters::OpenFilteringOptions = [](QWidget* owner) { return RunOptionsDialog(owner, true); };

    ArrangeMenus();

    connect(mnuFile, &QMenu::aboutToShow, this, &TfrmMain::mnuFileClick);
    connect(mnuAccount, &QMenu::aboutToShow, this, [this] { mnuAccountClick(mnuAccount); });
    connect(pmnuAccountView, &QMenu::aboutToShow, this, [this] { mnuAccountClick(pmnuAccountView); });
    connect(mnuMessage, &QMenu::aboutToShow, this, &TfrmMain::mnuMessageClick);
    connect(pmnuMessageView, &QMenu::aboutToShow, this, &TfrmMain::mnuMessageClick);
    connect(mnuFilters, &QMenu::aboutToShow, this, &TfrmMain::mnuFiltersClick);
    connect(mnuToolsImport, &QMenu::aboutToShow, this, &TfrmMain::mnuToolsImportClick);
    connect(mnuView, &QMenu::aboutToShow, this, &TfrmMain::mnuViewClick);
    connect(mnuHelp, &QMenu::aboutToShow, this, &TfrmMain::mnuHelpClick);

    // Shortcuts work wherever the window has the focus. A closed menu leaves
    // them enabled: whether they act is decided when they are pressed.
    QList<QAction*> shortcuts;
    for (QAction* action : actnlstMain->findChildren<QAction*>())
        if (!action->shortcut().isEmpty()) shortcuts.append(action);
    shortcuts << mnuFileCheckAll << mnuFileStopCheck;
    addActions(shortcuts);
    for (QMenu* menu : {mnuFile, mnuAccount, pmnuAccountView, mnuMessage, pmnuMessageView}) {
        connect(menu, &QMenu::aboutToHide, this, [shortcuts] {
            for (QAction* action : shortcuts) {
                action->setEnabled(true);
                action->setVisible(true);
            }
        });
    }
}

void TfrmMain::ArrangeMenus() {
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
        m.advanced = Submenu(m.menu, m.advancedName, tr("Ad&vanced"));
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
        m.quickOperate = Submenu(m.menu, m.quickOperateName, tr("&Quick Operate"));
        Arrange(m.quickOperate, {actnMessageQuickOperateMarkAllAsNormal, actnMessageQuickOperateAllApplyFilters, nullptr,
                                 actnMessageQuickOperateSelectAllPossibleSpam, actnMessageQuickOperateSelectAllSpam,
                                 actnMessageQuickOperateSelectAllPossibleSpamAndSpam});
        Arrange(m.menu, {actnMessageDelete, actnMessageUndelete, actnMessageKill, actnMessageKillAllSpam, nullptr,
                         actnMessageMarkAsRead, actnMessageMarkAsUnread, actnMessageMarkAllAsRead, nullptr,
                         actnMessageMarkAsPossibleSpam, actnMessageMarkAsSpam, actnMessageMarkAsNormal, nullptr,
                         actnMessageApplyFilters, actnMessageAddFilter, actnMessageAddFriend, nullptr,
                         actnMessageSendErrorMessage, actnMessageComplain, actnMessageForward, actnMessageRetrieve,
                         actnMessageReportSpam, nullptr, actnMessageSelectAll, m.quickOperate->menuAction()});
    }

    Arrange(mnuFilters, {mnuFiltersFilters, mnuFiltersFriends, nullptr, mnuFiltersImportFriends, mnuFiltersUpdates});

    mnuToolsImport = Submenu(mnuTools, "mnuToolsImport", tr("&Import"));
    Arrange(mnuToolsImport, {mnuToolsImportAccounts, mnuToolsImportFriends, nullptr, mnuToolsImportMailPrograms});
    Arrange(mnuTools, {mnuToolsLaunchOnWindowsStartup, mnuToolsMinimizeOnStartup,
                       mnuToolsPopupMessageBoxWhenNewMailComes, nullptr, mnuToolsSuspend, nullptr,
                       mnuToolsImport->menuAction(), nullptr, mnuToolsRunDefaultMailProgram, mnuToolsRun->menuAction(),
                       mnuToolsBrowse->menuAction(), nullptr, mnuToolsMailProgramManager, mnuToolsWebpageManager,
                       mnuToolsDefaultAccountProperties, nullptr, mnuToolsOptions});

    Arrange(mnuHelp, {mnuHelpContents, mnuHelpGuidebook, mnuHelpFAQ, nullptr, mnuHelpCheckForSoftUpdates,
                      mnuHelpCheckForFiltersUpdates, nullptr, mnuHelpUseWizard, nullptr, mnuHelpSoftHomePage,
                      mnuHelpBWKHomepage, mnuHelpFAQsOnWebsite, nullptr, mnuHelpAbout});

    // The tray menu gets the default mail program and the help.
    pmnuTrayIcon->insertAction(pmnuTrayIconRun->menuAction(), pmnuTrayIconRunDefaultMailProgram);
    pmnuTrayIcon->insertAction(pmnuTrayIconExit, pmnuTrayIconHelpContents);
    pmnuTrayIcon->insertSeparator(pmnuTrayIconExit);
}

// ---------------------------------------------------------------------------
// The rules

bool TfrmMain::CommandAllowed(const QAction* action) const {
    const TMenuState state = CurrentState(*this);
    if (action == mnuFileCheckAll) return AccountCount > 0 && !state.updating;
    if (action == mnuFileStopCheck) return state.checking;
    for (const TRule& rule : MessageRules(*this, state))
        if (rule.action == action) return rule.enabled && rule.visible;
    TAccountRecord record;
    const bool read = (action == actnAccountRunMailProgram || action == actnAccountBrowseWebpage) &&
                      ReadSelectedAccount(state.accountId, record);
    for (const TRule& rule : AccountRules(*this, state, read ? &record : nullptr))
        if (rule.action == action) return rule.enabled && rule.visible;
    return true;
}

// ---------------------------------------------------------------------------
// Opening handlers

void TfrmMain::mnuFileClick() {
    const bool updating = UpdateThread != nullptr;
    mnuFileCheckAll->setEnabled(AccountCount > 0 && !updating);
    mnuFileCheck->menuAction()->setEnabled(AccountCount > 0 && !updating);
    mnuFileStopCheck->setEnabled(CheckManager->IsChecking());
}

void TfrmMain::mnuAccountClick(QMenu* opening) {
    const TMenuState state = CurrentState(*this);
    TAccountRecord record;
    const bool read = ReadSelectedAccount(state.accountId, record);
    Apply(AccountRules(*this, state, read ? &record : nullptr));
    const bool one = state.accountId != -1;
    const bool programs = actnAccountRunMailProgram->isVisible() || actnAccountBrowseWebpage->isVisible();
    if (opening == pmnuAccountView) {
        pmnuAccountViewRunSepBar->setVisible(programs);
        pmnuAccountViewAdvancedSepBar->setVisible(one);
        pmnuAccountViewAdvanced->menuAction()->setVisible(one);
    } else {
        mnuAccountRunSepBar->setVisible(programs);
        mnuAccountAdvancedSepBar->setVisible(one);
        mnuAccountAdvanced->menuAction()->setVisible(one);
    }
}

void TfrmMain::mnuMessageClick() { Apply(MessageRules(*this, CurrentState(*this))); }

void TfrmMain::mnuFiltersClick() {
    const bool free = !CheckManager->IsChecking() && UpdateThread == nullptr;
    for (QAction* item : {mnuFiltersFilters, mnuFiltersFriends, mnuFiltersImportFriends, mnuFiltersUpdates})
        item->setEnabled(free);
}

void TfrmMain::mnuToolsClick() {
    TSettings settings;
    mnuToolsLaunchOnWindowsStartup->setChecked(settings.IsLaunchOnStartup());
    mnuToolsMinimizeOnStartup->setChecked(settings.GetMinimizeOnStartup());
    mnuToolsPopupMessageBoxWhenNewMailComes->setChecked(settings.GetPopupMessageBoxWhenNewMailComes());
    mnuToolsSuspend->setChecked(settings.GetSuspend());
    mnuToolsOptions->setEnabled(!CheckManager->IsChecking() && UpdateThread == nullptr);
    mnuToolsRun->menuAction()->setEnabled(!mnuToolsRun->actions().isEmpty());
    mnuToolsBrowse->menuAction()->setEnabled(!mnuToolsBrowse->actions().isEmpty());
}

void TfrmMain::mnuToolsImportClick() {
    const bool free = !CheckManager->IsChecking() && UpdateThread == nullptr;
    mnuToolsImportAccounts->setEnabled(free);
    mnuToolsImportFriends->setEnabled(free);
    mnuToolsImportMailPrograms->setEnabled(true);
}

void TfrmMain::mnuViewClick() {
    TSettings settings;
    const std::pair<QAction*, bool> marks[] = {
        {mnuViewShowPreviewPane, settings.GetShowPreview()},
        {mnuViewShowCheckStatusPane, settings.GetShowCheckStatus()},
        {mnuViewToolbarShow, settings.GetShowToolbar()},
        {mnuViewToolbarShowText, settings.GetShowToolbarCaptions()},
        {mnuViewShowStatusBar, settings.GetShowStatusBar()},
        {mnuViewPreviewShowPaneCaption, settings.GetShowPreviewPaneCaption()},
        {mnuViewPreviewShowMessageDetails, settings.GetShowPreviewMessageDetails()},
        {mnuViewPreviewHTMLShowAsFormattedMessageText, settings.GetHTMLShowAsFormattedMessageText()},
    };
    for (const auto& [item, on] : marks) item->setChecked(on);
    // The first column item whose tag is the sort column; the direction of
    // that column.
    const int column = settings.GetMessageViewColToSort();
    for (QAction* item : mnuViewSortByColumn) item->setChecked(false);
    for (QAction* item : mnuViewSortByColumn) {
        if (item->data().toInt() == column) {
            item->setChecked(true);
            break;
        }
    }
    const bool descending = column >= 0 && column < MessageColumnCount &&
                            settings.GetMessageViewColSortDirection(column) != 0;
    mnuViewSortByDesc->setChecked(descending);
    mnuViewSortByAsc->setChecked(!descending);
    const int sender = settings.GetShowEmailAddressItemType();
    for (QAction* item : {mnuViewSenderShowName, mnuViewSenderShowAddress, mnuViewSenderShowNameAndAddress})
        item->setChecked(item->data().toInt() == sender);
}

void TfrmMain::mnuHelpClick() {
    const bool checking = CheckManager->IsChecking();
    const bool updating = UpdateThread != nullptr;
    mnuHelpCheckForFiltersUpdates->setEnabled(!checking && !updating);
    mnuHelpUseWizard->setEnabled(!checking && !updating);
    mnuHelpCheckForSoftUpdates->setEnabled(!updating);
}

// ---------------------------------------------------------------------------
// Account commands

void TfrmMain::actnAccountAddExecute() {
    if (CheckManager->IsChecking()) return;
    bool accepted = false;
    int32_t id = -1;
    bool programsChanged = false;
    {
        THoldAutoCheck hold(*this);
        TfrmAddAccount dialog(this);
        accepted = dialog.exec() == QDialog::Accepted;
        id = dialog.NewAccountId;
        programsChanged = dialog.ProgramsChanged;
    }
    AfterAccountAdd(accepted, id, programsChanged);
}

void TfrmMain::actnAccountPropertiesExecute() {
    const int32_t id = GetSelectedAccountId();
    if (CheckManager->IsChecking() || id == -1) return;
    bool accepted = false;
    bool programsChanged = false;
    {
        THoldAutoCheck hold(*this);
        TfrmAccountProperties dialog(this, false, id);
        accepted = dialog.exec() == QDialog::Accepted;
        programsChanged = dialog.ProgramsChanged;
    }
    AfterAccountProperties(accepted, programsChanged);
}

void TfrmMain::actnAccountManagerExecute() {
    if (CheckManager->IsChecking()) return;
    std::vector<int32_t> activated, deactivated, updated;
    bool programsChanged = false;
    {
        THoldAutoCheck hold(*this);
        TfrmAccountManager dialog(this);
        // Delete removes the inbox file, which the window may hold open.
        dialog.CloseHeldInbox = [this](int32_t id) {
            if (TAccountInfo* info = AccountInfoOf(id)) info->CloseInboxFile();
        };
        if (ImportAccountsWizardRunner) {
            dialog.ImportAccounts = [&dialog](std::vector<int32_t>& ids) {
                ids = ImportAccountsWizardRunner(&dialog);
                return !ids.empty();
            };
        }
        dialog.exec();
        activated = dialog.ActivatedIds;
        deactivated = dialog.DeactivatedIds;
        updated = dialog.UpdatedIds;
        programsChanged = dialog.ProgramsChanged;
    }
    AfterAccountManager(activated, deactivated, updated);
    if (programsChanged) BuildProgramMenus();
}

void TfrmMain::actnAccountImportExecute() {
    if (CheckManager->IsChecking() || !ImportAccountsWizardRunner) return;
    std::vector<int32_t> imported;
    {
        THoldAutoCheck hold(*this);
        imported = ImportAccountsWizardRunner(this);
    }
    AfterAccountImport(imported);
}

void TfrmMain::actnAccountRunMailProgramExecute() {
    TAccountRecord record;
    if (ReadSelectedAccount(GetSelectedAccountId(), record) && !record.General.MailProgramPath.empty())
        platform::StartProgram(record.General.MailProgramPath);
}

void TfrmMain::actnAccountBrowseWebpageExecute() {
    TAccountRecord record;
    if (ReadSelectedAccount(GetSelectedAccountId(), record) && !record.WebpageUrl.empty())
        checking::OpenProgramOrWebPage(record.WebpageUrl);
}

// ---------------------------------------------------------------------------
// Message commands that open a dialog

void TfrmMain::actnMessageAddFilterExecute() {
    if (CheckManager->IsChecking() || !CommandAllowed(actnMessageAddFilter)) return;
    const TMessageItemData data = MessageListModel->Row(FirstSelectedRow()).Data;
    TAccountInfo* info = AccountInfoOf(data.AccountId);
    TInboxFile* inbox = info ? info->GetInboxFile() : nullptr;
    if (!inbox) return;
    inbox->ReadAt(*MessageBuffer, ReadHeaderAndParts, data.RecordPos);
    bool added = false;
    {
        THoldAutoCheck hold(*this);
        TfrmAddFilter dialog(this, *MessageBuffer);
        added = dialog.exec() == QDialog::Accepted;
    }
    if (added) SortFilters();
}

void TfrmMain::actnMessageAddFriendExecute() {
    if (CheckManager->IsChecking() || !CommandAllowed(actnMessageAddFriend)) return;
    const TMessageItemData data = MessageListModel->Row(FirstSelectedRow()).Data;
    TAccountInfo* info = AccountInfoOf(data.AccountId);
    TInboxFile* inbox = info ? info->GetInboxFile() : nullptr;
    if (!inbox) return;
    TMessageRecord message;
    inbox->ReadAt(message, ReadHeaderText, data.RecordPos);
    std::string sender = FirstAddress(HeaderTypeFrom, message.GetFrom());
    if (sender.empty()) sender = FirstAddress(HeaderTypeSender, message.GetHeaderValue("Sender"));
    const std::string to = FirstAddress(HeaderTypeTo, message.GetTo());
    bool added = false;
    {
        THoldAutoCheck hold(*this);
        TfrmAddEditFriend dialog(this, sender, to);
        added = dialog.exec() == QDialog::Accepted;
    }
    if (added) SortFilters();
}

// ---------------------------------------------------------------------------
// Dialogs of the Tools, Filters and Help menus

void TfrmMain::mnuToolsOptionsClick() {
    if (CheckManager->IsChecking()) return;
    TOptionsRunResult result;
    {
        THoldAutoCheck hold(*this);
        TFlagHold open(OptionsOpen);
        result = RunOptionsDialog(this, false);
    }
    if (result.Saved) ApplyOptions(result.InboxRecentRuleChanged, result.KilledRecentRuleChanged);
}

void TfrmMain::pmnuTrayIconOptionsClick() { mnuToolsOptionsClick(); }

void TfrmMain::mnuFiltersFiltersClick() {
    if (CheckManager->IsChecking()) return;
    TOptionsRunResult result;
    {
        THoldAutoCheck hold(*this);
        // The dialog sorts the filters file as it goes.
        TfrmFilters dialog(this);
        dialog.exec();
        result = {dialog.OptionsSaved, dialog.InboxRecentRuleChanged, dialog.KilledRecentRuleChanged};
    }
    if (result.Saved) ApplyOptions(result.InboxRecentRuleChanged, result.KilledRecentRuleChanged);
}

void TfrmMain::mnuFiltersFriendsClick() {
    if (CheckManager->IsChecking()) return;
    THoldAutoCheck hold(*this);
    TfrmFriends dialog(this);
    dialog.exec();
}

void TfrmMain::mnuFiltersImportFriendsClick() {
    if (CheckManager->IsChecking()) return;
    bool imported = false;
    {
        THoldAutoCheck hold(*this);
        TfrmImportFriendsWizard dialog(this);
        dialog.exec();
        imported = dialog.AddressesImported;
    }
    if (imported) SortFilters();
}

// The Filters menu's hidden Filter Updates item does nothing.
void TfrmMain::mnuFiltersUpdatesClick() {}

void TfrmMain::mnuHelpUseWizardClick() {
    if (CheckManager->IsChecking() || !ImportWizardRunner) return;
    TImportWizardResult result;
    {
        THoldAutoCheck hold(*this);
        result = ImportWizardRunner(this);
    }
    TBusyCursorScope busy;
    if (result.ProgramsAdded) BuildProgramMenus();
    AfterAccountImport(result.AddedAccountIds);
    if (result.FriendsImported) SortFilters();
}

void TfrmMain::RunOnline(const std::function<void()>& check) {
    bool hangUp = false;
    checking::DialDefaultConnection(hangUp);
    struct THangUp {
        bool dialled;
        ~THangUp() {
            if (dialled && checking::DialUpManager) checking::DialUpManager->HangUp();
        }
    } hangUpAfterwards{hangUp};
    check();
}

void TfrmMain::mnuHelpCheckForFiltersUpdatesClick() {
    if (CheckManager->IsChecking()) return;
    THoldAutoCheck hold(*this);
    RunOnline([this] { CheckForFilterUpdates(nullptr); });
}

void TfrmMain::mnuHelpCheckForSoftUpdatesClick() {
    RunOnline([this] { CheckForSoftUpdates(nullptr); });
}

void TfrmMain::mnuToolsMailProgramManagerClick() {
    if (MailProgramManagerRunner && MailProgramManagerRunner(this)) BuildProgramMenus();
}

void TfrmMain::mnuToolsWebpageManagerClick() {
    if (WebpageManagerRunner && WebpageManagerRunner(this)) BuildProgramMenus();
}

void TfrmMain::mnuToolsDefaultAccountPropertiesClick() {
    bool programsChanged = false;
    {
        TfrmDefaultAccountProperties dialog(this);
        dialog.exec();
        programsChanged = dialog.ProgramsChanged;
    }
    if (programsChanged) BuildProgramMenus();
}

void TfrmMain::mnuToolsImportMailProgramsClick() {
    if (AutoDetectMailProgramsRunner && AutoDetectMailProgramsRunner() > 0) BuildProgramMenus();
}

void TfrmMain::mnuHelpAboutClick() {
    TfrmAbout dialog(this);
    dialog.exec();
}

// ---------------------------------------------------------------------------
// Help, web pages and programs

void TfrmMain::mnuHelpContentsClick() { ShowHelpContext(HelpContentsContext); }
void TfrmMain::mnuHelpGuidebookClick() { ShowHelpContext(kHelpGettingStarted); }
void TfrmMain::mnuHelpFAQClick() { ShowHelpContext(kHelpFaq); }
void TfrmMain::mnuHelpSoftHomePageClick() { platform::OpenWebPage(ProductSiteUrl); }
void TfrmMain::mnuHelpBWKHomepageClick() { platform::OpenWebPage(MakerSiteUrl); }
void TfrmMain::mnuHelpFAQsOnWebsiteClick() { platform::OpenWebPage(FaqUrl); }

void TfrmMain::mnuToolsRunDefaultMailProgramClick() {
    int32_t id = -1;
    TProgramRecord record;
    {
        TProgramsFile programs;
        id = programs.GetDefaultProgramId();
        if (id != -1 && !programs.FindById(record, id)) record.Path.clear();
    }
    if (id == -1) {
        MessageBox("Please set default email program in 'Email Program Manager' first.", AppInfo.ProductName,
                   platform::TMessageKind::Information);
        return;
    }
    platform::StartProgram(record.Path);
}
