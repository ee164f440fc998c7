// The menus: their items and order, the handlers that set what they offer
// when they open, the rule each shared command keeps also when its shortcut
// runs it, and the commands that open the dialogs, the help, the web pages
// and the programs.
#include "app/MainForm.h"

#include <QAction>
#include <QMenu>
#include <QShortcut>
#include <QTreeView>

#include "app/AppTexts.h"
#include "app/MessageViewModel.h"
#include "checking/CheckAccounts.h"
#include "checking/DialUp.h"
#include "checking/RASManager.h"
#include "filtering/FiltersFile.h"
#include "filtering/HeaderAnalysis.h"
#include "filtering/MessageRecord.h"
#include "platform/QtText.h"
#include "platform/DesktopHooks.h"
#include "platform/Shell.h"
#include "records/AccountsFile.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/ProgramsFile.h"
#include "records/Settings.h"
#include "records/widgets/Help.h"

using app::models::TMessageItemData;
namespace folders = app::models::folders;

using filtering::DecodeHeaderText;
using filtering::ExtractAddressesByType;
using filtering::HeaderTypeFrom;
using filtering::HeaderTypeSender;
using filtering::HeaderTypeTo;
using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;
using filtering::MessageStatusDeleted;
using filtering::MessageStatusKilled;
using filtering::ReadHeaderAndParts;
using filtering::ReadHeaderText;
using filtering::ReportSortFailure;
using filtering::TFiltersFile;
using filtering::TInboxFile;
using filtering::TMessageRecord;
using filtering::TSortResult;
using filtering::TStringList;

using records::AppInfo;
using records::FaqUrl;
using records::MakerSiteUrl;
using records::ProductSiteUrl;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TBusyCursorScope;
using records::TProgramRecord;
using records::TProgramsFile;
using records::TSettings;

using records::widgets::HelpContentsContext;
using records::widgets::ShowHelpContext;

using filterui::TOptionsRunResult;

using namespace folders;

namespace app {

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
    // ProgramBusy: checking, updating or refiltering.
    bool busy = false;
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

// The account's record as the Account menu needs it (Run and Browse); false
// for All Accounts and for a record that is gone.
bool ReadSelectedAccount(int32_t id, TAccountRecord& record) {
    if (id == -1) return false;
    TAccountsFile accounts;
    return accounts.FindById(record, id);
}

}  // namespace

// The rules read the window's own state, so they are a part of it.
struct TfrmMain::TMenuRules {
    static TMenuState CurrentState(const TfrmMain& w) {
        TMenuState s;
        s.kind = w.GetSelectedFolderKind();
        s.accountId = w.GetSelectedAccountId();
        s.checking = w.CheckManager && w.CheckManager->IsChecking();
        s.updating = w.UpdateCheckRunning();
        s.refiltering = w.ApplyingFilters();
        s.busy = w.ProgramBusy();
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

    static std::vector<TRule> MessageRules(const TfrmMain& w, const TMenuState& s) {
        const bool list = s.OnList();
        const bool any = list && s.selected > 0;
        const bool one = list && s.selected == 1;
        const bool rows = list && s.rows > 0;
        const bool several = s.selected > 1;
        const bool removes = s.kind == fkDeleted || s.KilledFolder();
        std::vector<TRule> rules = {
            {w.actnMessageDelete, any, true, removes ? platform::LoadQStr(sMenuDelete) : platform::LoadQStr(sMenuMarkAsDelete),
             removes ? platform::LoadQStr(sMenuRemoveAllSelectedMessagesFromLocal)
                     : platform::LoadQStr(sMenuMarkAllSelectedMessagesAsDeleted)},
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
            {w.actnMessageAddFilter, one && !s.busy},
            {w.actnMessageAddFriend, one && !s.busy},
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

    static std::vector<TRule> AccountRules(const TfrmMain& w, const TMenuState& s, const TAccountRecord* record) {
        const bool all = s.accountId == -1;
        const bool free = !s.busy;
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
             all ? platform::LoadQStr(sMenuCheckAll) : platform::LoadQStr(sMenuCheck)},
            {w.actnAccountStopCheck, stop, true, all ? platform::LoadQStr(sMenuStopCheckingAll) : platform::LoadQStr(sMenuStopChecking)},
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
};

namespace {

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

// Puts the filters file into its evaluation order after entries were added.
void SortFilters() {
    TBusyCursorScope busy;
    TFiltersFile filters;
    const TSortResult sorted = filters.Sort(true);
    if (sorted != TSortResult::Sorted) ReportSortFailure(filters, sorted);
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
        {actnAccountAdd, "actnAccountAdd", platform::LoadQStr(sMenuAdd), &TfrmMain::actnAccountAddExecute},
        {actnAccountManager, "actnAccountManager", platform::LoadQStr(sMenuAccountManager), &TfrmMain::actnAccountManagerExecute},
        {actnAccountImport, "actnAccountImport", platform::LoadQStr(sMenuImportAccounts), &TfrmMain::actnAccountImportExecute},
        {actnAccountProperties, "actnAccountProperties", platform::LoadQStr(sMenuProperties), &TfrmMain::actnAccountPropertiesExecute},
        {actnAccountAdvancedClearInboxOnServer, "actnAccountAdvancedClearInboxOnServer", platform::LoadQStr(sMenuClearInboxOnServer),
         &TfrmMain::actnAccountAdvancedClearInboxOnServerExecute},
        {actnAccountClearDeletedMail, "actnAccountClearDeletedMail", platform::LoadQStr(sMenuClearDeletedMessages),
         &TfrmMain::actnAccountClearDeletedMailExecute},
        {actnAccountClearKilledMail, "actnAccountClearKilledMail", platform::LoadQStr(sMenuClearKilledMessages),
         &TfrmMain::actnAccountClearKilledMailExecute},
        {actnAccountRunMailProgram, "actnAccountRunMailProgram", platform::LoadQStr(sMenuRun), &TfrmMain::actnAccountRunMailProgramExecute},
        {actnAccountBrowseWebpage, "actnAccountBrowseWebpage", platform::LoadQStr(sMenuBrowse), &TfrmMain::actnAccountBrowseWebpageExecute},
        {actnMessageDelete, "actnMessageDelete", platform::LoadQStr(sMenuDelete), &TfrmMain::actnMessageDeleteExecute},
        {actnMessageUndelete, "actnMessageUndelete", platform::LoadQStr(sMenuMoveToInbox), &TfrmMain::actnMessageUndeleteExecute},
        {actnMessageKill, "actnMessageKill", platform::LoadQStr(sMenuKill), &TfrmMain::actnMessageKillExecute,
         QKeySequence(Qt::CTRL | Qt::Key_Delete)},
        {actnMessageKillAllSpam, "actnMessageKillAllSpam", platform::LoadQStr(sMenuKillAllSpams), &TfrmMain::actnMessageKillAllSpamExecute},
        {actnMessageMarkAsRead, "actnMessageMarkAsRead", platform::LoadQStr(sMenuMarkAsRead), &TfrmMain::actnMessageMarkAsReadExecute},
        {actnMessageMarkAsUnread, "actnMessageMarkAsUnread", platform::LoadQStr(sMenuMarkAsUnread),
         &TfrmMain::actnMessageMarkAsUnreadExecute},
        {actnMessageMarkAllAsRead, "actnMessageMarkAllAsRead", platform::LoadQStr(sMenuMarkAllAsRead),
         &TfrmMain::actnMessageMarkAllAsReadExecute},
        {actnMessageMarkAsPossibleSpam, "actnMessageMarkAsPossibleSpam", platform::LoadQStr(sMenuMarkAsPossibleSpam),
         &TfrmMain::actnMessageMarkAsPossibleSpamExecute},
        {actnMessageMarkAsSpam, "actnMessageMarkAsSpam", platform::LoadQStr(sMenuMarkAsSpam), &TfrmMain::actnMessageMarkAsSpamExecute},
        {actnMessageMarkAsNormal, "actnMessageMarkAsNormal", platform::LoadQStr(sMenuMarkAsNormalMessage),
         &TfrmMain::actnMessageMarkAsNormalExecute},
        {actnMessageApplyFilters, "actnMessageApplyFilters", platform::LoadQStr(sMenuApplyFilters),
         &TfrmMain::actnMessageApplyFiltersExecute, QKeySequence(Qt::CTRL | Qt::Key_P)},
        {actnMessageAddFilter, "actnMessageAddFilter", platform::LoadQStr(sMenuAddFilter), &TfrmMain::actnMessageAddFilterExecute,
         QKeySequence(Qt::CTRL | Qt::Key_F)},
        {actnMessageAddFriend, "actnMessageAddFriend", platform::LoadQStr(sMenuAddFriend), &TfrmMain::actnMessageAddFriendExecute,
         QKeySequence(Qt::CTRL | Qt::Key_R)},
        {actnMessageSendErrorMessage, "actnMessageSendErrorMessage", platform::LoadQStr(sMenuSendErrorMessages),
         &TfrmMain::actnMessageSendErrorMessageExecute},
        {actnMessageComplain, "actnMessageComplain", platform::LoadQStr(sMenuSendComplaints), &TfrmMain::actnMessageComplainExecute},
        {actnMessageForward, "actnMessageForward", platform::LoadQStr(sMenuForwardMessage), &TfrmMain::actnMessageForwardExecute},
        {actnMessageRetrieve, "actnMessageRetrieve", platform::LoadQStr(sMenuReRetrieveMessage),
         &TfrmMain::actnMessageRetrieveExecute},
        {actnMessageReportSpam, "actnMessageReportSpam", platform::LoadQStr(sMenuReportSpam), &TfrmMain::actnMessageReportSpamExecute},
        {actnMessageSelectAll, "actnMessageSelectAll", platform::LoadQStr(sMenuSelectAll), &TfrmMain::actnMessageSelectAllExecute,
         QKeySequence(Qt::CTRL | Qt::Key_L)},
        {actnMessageQuickOperateMarkAllAsNormal, "actnMessageQuickOperateMarkAllAsNormal",
         platform::LoadQStr(sMenuMarkAllAsNormalMessage), &TfrmMain::actnMessageQuickOperateMarkAllAsNormalExecute},
        {actnMessageQuickOperateAllApplyFilters, "actnMessageQuickOperateAllApplyFilters", platform::LoadQStr(sMenuApplyFiltersToAll),
         &TfrmMain::actnMessageQuickOperateAllApplyFiltersExecute},
        {actnMessageQuickOperateSelectAllPossibleSpam, "actnMessageQuickOperateSelectAllPossibleSpam",
         platform::LoadQStr(sMenuSelectAllPossibleSpams), &TfrmMain::actnMessageQuickOperateSelectAllPossibleSpamExecute},
        {actnMessageQuickOperateSelectAllSpam, "actnMessageQuickOperateSelectAllSpam", platform::LoadQStr(sMenuSelectAllSpams),
         &TfrmMain::actnMessageQuickOperateSelectAllSpamExecute},
        {actnMessageQuickOperateSelectAllPossibleSpamAndSpam, "actnMessageQuickOperateSelectAllPossibleSpamAndSpam",
         platform::LoadQStr(sMenuSelectAllPossibleSpamsAndSpams), &TfrmMain::actnMessageQuickOperateSelectAllPossibleSpamAndSpamExecute},
    };
    for (const Command& item : shared) {
        item.action = SharedAction(item.name, item.caption, item.handler);
        item.action->setShortcut(item.shortcut);
    }
    // Del in the message list runs Delete on the selected rows, as the
    // Message menu's item does (only there: in the tree or a field it is
    // the key's own).
    auto* deleteKey = new QShortcut(QKeySequence(Qt::Key_Delete), lvwMessageView, nullptr, nullptr, Qt::WidgetShortcut);
    deleteKey->setObjectName("shrtctMessageDelete");
    connect(deleteKey, &QShortcut::activated, this, [this] {
        if (CommandAllowed(actnMessageDelete)) actnMessageDeleteExecute();
    });
    // The account commands of the frame join them.
    for (QAction* action : {actnAccountCheck, actnAccountStopCheck, actnAccountAdvancedForceStopCheck, actnAccountDelete})
        action->setParent(actnlstMain);

    // The items of the other menus, with the tray's two of them.
    const QString product = platform::StoredTextToQString(AppInfo.ProductName);
    const Command plain[] = {
        {mnuFiltersFilters, "mnuFiltersFilters", platform::LoadQStr(sMenuFilters), &TfrmMain::mnuFiltersFiltersClick},
        {mnuFiltersFriends, "mnuFiltersFriends", platform::LoadQStr(sMenuFriends), &TfrmMain::mnuFiltersFriendsClick},
        {mnuFiltersImportFriends, "mnuFiltersImportFriends", platform::LoadQStr(sMenuImportFriendList),
         &TfrmMain::mnuFiltersImportFriendsClick},
        {mnuFiltersUpdates, "mnuFiltersUpdates", platform::LoadQStr(sMenuFilterUpdates), &TfrmMain::mnuFiltersUpdatesClick},
        {mnuToolsImportAccounts, "mnuToolsImportAccounts", platform::LoadQStr(sMenuAccounts), &TfrmMain::actnAccountImportExecute},
        {mnuToolsImportFriends, "mnuToolsImportFriends", platform::LoadQStr(sMenuFriendList), &TfrmMain::mnuFiltersImportFriendsClick},
        {mnuToolsImportMailPrograms, "mnuToolsImportMailPrograms", platform::LoadQStr(sMenuSearchEmailProgramsAutomatically),
         &TfrmMain::mnuToolsImportMailProgramsClick},
        {mnuToolsRunDefaultMailProgram, "mnuToolsRunDefaultMailProgram", platform::LoadQStr(sMenuRunDefaultEmailProgram),
         &TfrmMain::mnuToolsRunDefaultMailProgramClick},
        {mnuToolsMailProgramManager, "mnuToolsMailProgramManager", platform::LoadQStr(sMenuEmailProgramManager),
         &TfrmMain::mnuToolsMailProgramManagerClick},
        {mnuToolsWebpageManager, "mnuToolsWebpageManager", platform::LoadQStr(sMenuWebpageManager),
         &TfrmMain::mnuToolsWebpageManagerClick},
        {mnuToolsDefaultAccountProperties, "mnuToolsDefaultAccountProperties", platform::LoadQStr(sMenuDefaultAccountProperties),
         &TfrmMain::mnuToolsDefaultAccountPropertiesClick},
        {mnuToolsOptions, "mnuToolsOptions", platform::LoadQStr(sMenuOptions), &TfrmMain::mnuToolsOptionsClick},
        {mnuHelpContents, "mnuHelpContents", platform::LoadQStr(sMenuContents), &TfrmMain::mnuHelpContentsClick},
        {mnuHelpGuidebook, "mnuHelpGuidebook", platform::LoadQStr(sMenuGettingStarted), &TfrmMain::mnuHelpGuidebookClick},
        {mnuHelpFAQ, "mnuHelpFAQ", platform::LoadQStr(sMenuFrequentlyAskedQuestion), &TfrmMain::mnuHelpFAQClick},
        {mnuHelpCheckForSoftUpdates, "mnuHelpCheckForSoftUpdates", platform::LoadQStr(sMenuCheckForSoftwareUpdates),
         &TfrmMain::mnuHelpCheckForSoftUpdatesClick},
        {mnuHelpCheckForFiltersUpdates, "mnuHelpCheckForFiltersUpdates", platform::LoadQStr(sMenuCheckForFilterUpdates),
         &TfrmMain::mnuHelpCheckForFiltersUpdatesClick},
        {mnuHelpUseWizard, "mnuHelpUseWizard", platform::LoadQStr(sMenuImportWizard), &TfrmMain::mnuHelpUseWizardClick},
        {mnuHelpSoftHomePage, "mnuHelpSoftHomePage", platform::LoadQStr(sMenuProductHomePage).arg(product),
         &TfrmMain::mnuHelpSoftHomePageClick},
        {mnuHelpBWKHomepage, "mnuHelpBWKHomepage",
         platform::LoadQStr(sMenuCompanyHomePage).arg(platform::StoredTextToQString(AppInfo.CompanyName)),
         &TfrmMain::mnuHelpBWKHomepageClick},
        {mnuHelpFAQsOnWebsite, "mnuHelpFAQsOnWebsite", platform::LoadQStr(sMenuFAQsOnTheWebSite).arg(product),
         &TfrmMain::mnuHelpFAQsOnWebsiteClick},
        {mnuHelpAbout, "mnuHelpAbout", platform::LoadQStr(sMenuAbout), &TfrmMain::mnuHelpAboutClick},
        {pmnuTrayIconRunDefaultMailProgram, "pmnuTrayIconRunDefaultMailProgram", platform::LoadQStr(sMenuRunDefaultEmailProgram),
         &TfrmMain::mnuToolsRunDefaultMailProgramClick},
        {pmnuTrayIconHelpContents, "pmnuTrayIconHelpContents", platform::LoadQStr(sMenuHelp), &TfrmMain::mnuHelpContentsClick},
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

    mnuToolsImport = Submenu(mnuTools, "mnuToolsImport", platform::LoadQStr(sMenuImport));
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
    const TMenuState state = TMenuRules::CurrentState(*this);
    if (action == mnuFileCheckAll) return AccountCount > 0 && !state.updating;
    if (action == mnuFileStopCheck) return state.checking;
    for (const TRule& rule : TMenuRules::MessageRules(*this, state))
        if (rule.action == action) return rule.enabled && rule.visible;
    TAccountRecord record;
    const bool read = (action == actnAccountRunMailProgram || action == actnAccountBrowseWebpage) &&
                      ReadSelectedAccount(state.accountId, record);
    for (const TRule& rule : TMenuRules::AccountRules(*this, state, read ? &record : nullptr))
        if (rule.action == action) return rule.enabled && rule.visible;
    return true;
}

// ---------------------------------------------------------------------------
// Opening handlers

void TfrmMain::mnuFileClick() {
    const bool updating = UpdateCheckRunning();
    mnuFileCheckAll->setEnabled(AccountCount > 0 && !updating);
    mnuFileCheck->menuAction()->setEnabled(AccountCount > 0 && !updating);
    mnuFileStopCheck->setEnabled(CheckManager->IsChecking());
}

void TfrmMain::mnuAccountClick(QMenu* opening) {
    const TMenuState state = TMenuRules::CurrentState(*this);
    TAccountRecord record;
    const bool read = ReadSelectedAccount(state.accountId, record);
    Apply(TMenuRules::AccountRules(*this, state, read ? &record : nullptr));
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

void TfrmMain::mnuMessageClick() { Apply(TMenuRules::MessageRules(*this, TMenuRules::CurrentState(*this))); }

void TfrmMain::mnuFiltersClick() {
    const bool free = !ProgramBusy();
    for (QAction* item : {mnuFiltersFilters, mnuFiltersFriends, mnuFiltersImportFriends, mnuFiltersUpdates})
        item->setEnabled(free);
}

void TfrmMain::mnuToolsClick() {
    TSettings settings;
    mnuToolsLaunchOnWindowsStartup->setChecked(settings.IsLaunchOnStartup());
    mnuToolsMinimizeOnStartup->setChecked(settings.GetMinimizeOnStartup());
    mnuToolsPopupMessageBoxWhenNewMailComes->setChecked(settings.GetPopupMessageBoxWhenNewMailComes());
    mnuToolsSuspend->setChecked(settings.GetSuspend());
    mnuToolsOptions->setEnabled(!ProgramBusy());
    mnuToolsRun->menuAction()->setEnabled(!mnuToolsRun->actions().isEmpty());
    mnuToolsBrowse->menuAction()->setEnabled(!mnuToolsBrowse->actions().isEmpty());
}

void TfrmMain::mnuToolsImportClick() {
    const bool free = !ProgramBusy();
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
    const bool descending = column >= 0 && column < app::models::kMessageColumnCount &&
                            settings.GetMessageViewColSortDirection(column) != 0;
    mnuViewSortByDesc->setChecked(descending);
    mnuViewSortByAsc->setChecked(!descending);
    const int sender = settings.GetShowEmailAddressItemType();
    for (QAction* item : {mnuViewSenderShowName, mnuViewSenderShowAddress, mnuViewSenderShowNameAndAddress})
        item->setChecked(item->data().toInt() == sender);
}

void TfrmMain::mnuHelpClick() {
    const bool updating = UpdateCheckRunning();
    mnuHelpCheckForFiltersUpdates->setEnabled(!ProgramBusy());
    mnuHelpUseWizard->setEnabled(!ProgramBusy());
    mnuHelpCheckForSoftUpdates->setEnabled(!updating);
}

// ---------------------------------------------------------------------------
// Account commands

void TfrmMain::actnAccountAddExecute() {
    if (ProgramBusy()) return;
    TDialogFactory::TAccountDialogResult result;
    {
        THoldAutoCheck hold(*this);
        result = dialogs_.AddAccount(this);
    }
    AfterAccountAdd(result.Accepted, result.NewAccountId, result.ProgramsChanged);
}

void TfrmMain::actnAccountPropertiesExecute() {
    const int32_t id = GetSelectedAccountId();
    if (ProgramBusy() || id == -1) return;
    TDialogFactory::TAccountDialogResult result;
    {
        THoldAutoCheck hold(*this);
        result = dialogs_.AccountProperties(this, id);
    }
    AfterAccountProperties(result.Accepted, result.ProgramsChanged);
}

void TfrmMain::actnAccountManagerExecute() {
    if (ProgramBusy()) return;
    TDialogFactory::TAccountManagerResult result;
    {
        THoldAutoCheck hold(*this);
        // Delete removes the inbox file, which the window may hold open.
        result = dialogs_.AccountManager(this, [this](int32_t id) {
            if (TAccountInfo* info = AccountInfoOf(id)) info->CloseInboxFile();
        });
    }
    AfterAccountManager(result.ActivatedIds, result.DeactivatedIds, result.UpdatedIds);
    if (result.ProgramsChanged) BuildProgramMenus();
}

void TfrmMain::actnAccountImportExecute() {
    if (ProgramBusy()) return;
    std::vector<int32_t> imported;
    {
        THoldAutoCheck hold(*this);
        imported = dialogs_.ImportAccountsWizard(this);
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
    if (ProgramBusy() || !CommandAllowed(actnMessageAddFilter)) return;
    const TMessageItemData data = MessageListModel->Row(FirstSelectedRow()).Data;
    TAccountInfo* info = AccountInfoOf(data.AccountId);
    TInboxFile* inbox = info ? info->GetInboxFile() : nullptr;
    if (!inbox) return;
    inbox->ReadAt(*MessageBuffer, ReadHeaderAndParts, data.RecordPos);
    bool added = false;
    {
        THoldAutoCheck hold(*this);
        added = dialogs_.AddFilter(this, *MessageBuffer);
    }
    if (added) SortFilters();
}

void TfrmMain::actnMessageAddFriendExecute() {
    if (ProgramBusy() || !CommandAllowed(actnMessageAddFriend)) return;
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
        added = dialogs_.AddFriend(this, sender, to);
    }
    if (added) SortFilters();
}

// ---------------------------------------------------------------------------
// Dialogs of the Tools, Filters and Help menus

void TfrmMain::mnuToolsOptionsClick() {
    if (ProgramBusy()) return;
    TOptionsRunResult result;
    {
        THoldAutoCheck hold(*this);
        TFlagHold open(OptionsOpen);
        result = dialogs_.Options(this);
    }
    if (result.Saved) ApplyOptions(result.InboxRecentRuleChanged, result.KilledRecentRuleChanged);
}

void TfrmMain::pmnuTrayIconOptionsClick() { mnuToolsOptionsClick(); }

void TfrmMain::mnuFiltersFiltersClick() {
    if (ProgramBusy()) return;
    TOptionsRunResult result;
    {
        THoldAutoCheck hold(*this);
        // The dialog sorts the filters file as it goes.
        result = dialogs_.Filters(this);
    }
    if (result.Saved) ApplyOptions(result.InboxRecentRuleChanged, result.KilledRecentRuleChanged);
}

void TfrmMain::mnuFiltersFriendsClick() {
    if (ProgramBusy()) return;
    THoldAutoCheck hold(*this);
    dialogs_.Friends(this);
}

void TfrmMain::mnuFiltersImportFriendsClick() {
    if (ProgramBusy()) return;
    bool imported = false;
    {
        THoldAutoCheck hold(*this);
        imported = dialogs_.ImportFriendsWizard(this);
    }
    if (imported) SortFilters();
}

// The Filters menu's hidden Filter Updates item does nothing.
void TfrmMain::mnuFiltersUpdatesClick() {}

void TfrmMain::mnuHelpUseWizardClick() {
    if (ProgramBusy()) return;
    TDialogFactory::TImportWizardResult result;
    {
        THoldAutoCheck hold(*this);
        result = dialogs_.ImportWizard(this);
    }
    TBusyCursorScope busy;
    if (result.ProgramsAdded) BuildProgramMenus();
    AfterAccountImport(result.AddedAccountIds);
    if (result.FriendsImported) SortFilters();
}

void TfrmMain::mnuHelpCheckForFiltersUpdatesClick() {
    if (ProgramBusy()) return;
    THoldAutoCheck hold(*this);
    TUpdateChecks::RunOnline([this] { updateChecks_->CheckForFilterUpdates(nullptr); });
}

void TfrmMain::mnuHelpCheckForSoftUpdatesClick() {
    TUpdateChecks::RunOnline([this] { updateChecks_->CheckForSoftUpdates(nullptr); });
}

void TfrmMain::mnuToolsMailProgramManagerClick() {
    if (dialogs_.MailProgramManager(this)) BuildProgramMenus();
}

void TfrmMain::mnuToolsWebpageManagerClick() {
    if (dialogs_.WebpageManager(this)) BuildProgramMenus();
}

void TfrmMain::mnuToolsDefaultAccountPropertiesClick() {
    if (dialogs_.DefaultAccountProperties(this)) BuildProgramMenus();
}

void TfrmMain::mnuToolsImportMailProgramsClick() {
    if (dialogs_.AutoDetectMailPrograms() > 0) BuildProgramMenus();
}

void TfrmMain::mnuHelpAboutClick() { dialogs_.About(this); }

// ---------------------------------------------------------------------------
// Help, web pages and programs

void TfrmMain::mnuHelpContentsClick() { ShowHelpContext(HelpContentsContext); }
void TfrmMain::mnuHelpGuidebookClick() { ShowHelpContext(kHelpGettingStarted); }
void TfrmMain::mnuHelpFAQClick() { ShowHelpContext(kHelpFaq); }
void TfrmMain::mnuHelpSoftHomePageClick() { OpenSitePage(ProductSiteUrl); }
void TfrmMain::mnuHelpBWKHomepageClick() { OpenSitePage(MakerSiteUrl); }
void TfrmMain::mnuHelpFAQsOnWebsiteClick() { OpenSitePage(FaqUrl); }

void TfrmMain::OpenSitePage(const std::string& url) {
    // A desktop without a browser only writes a line to standard error: the
    // user is told the address to open instead.
    if (!platform::DesktopHooks().OpenWebPage(url))
        MessageBox(platform::FmtLoadStr(sNoBrowserForWebPage, {url}), AppInfo.ProductName,
                   platform::TMessageKind::Warning);
}

void TfrmMain::mnuToolsRunDefaultMailProgramClick() {
    int32_t id = -1;
    TProgramRecord record;
    {
        TProgramsFile programs;
        id = programs.GetDefaultProgramId();
        if (id != -1 && !programs.FindById(record, id)) record.Path.clear();
    }
    if (id == -1) {
        MessageBox(platform::LoadStr(sSetDefaultMailProgram), AppInfo.ProductName,
                   platform::TMessageKind::Information);
        return;
    }
    platform::StartProgram(record.Path);
}

}  // namespace app
