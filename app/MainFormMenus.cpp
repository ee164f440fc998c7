// The menus: their items and order, the handlers that set what they offer
// when they open, the rule each shared command keeps also when its shortcut
// runs it, and the commands that open the dialogs, the help, the web pages
// and the programs.
#include "app/MainForm.h"

#include <QAction>
#include <QMenu>
#include <QTreeView>

#include "app/AppTexts.h"
#include "app/MessageViewModel.h"
#include "app/ServerCommandsPresenter.h"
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
        s.kind = w.accountTree_->GetSelectedFolderKind();
        s.accountId = w.accountTree_->GetSelectedAccountId();
        s.checking = w.CheckManager && w.CheckManager->IsChecking();
        s.updating = w.UpdateCheckRunning();
        s.refiltering = w.serverCommands_->ApplyingFilters();
        s.busy = w.ProgramBusy();
        if (!s.OnList()) return s;
        s.rows = w.MessageListModel->rowCount();
        const std::vector<int> selected = w.messageList_->SelectedRows();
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
        const TfrmMain::TAccountInfo* info = w.mailState_.AccountInfoOf(s.accountId);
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
            {w.actnAccountCheck, all ? w.mailState_.AccountCount() > 0 && !s.updating : !s.updating, true,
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
// The rules

bool TfrmMain::CommandAllowed(const QAction* action) const {
    const TMenuState state = TMenuRules::CurrentState(*this);
    if (action == mnuFileCheckAll) return mailState_.AccountCount() > 0 && !state.updating;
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
    mnuFileCheckAll->setEnabled(mailState_.AccountCount() > 0 && !updating);
    mnuFileCheck->menuAction()->setEnabled(mailState_.AccountCount() > 0 && !updating);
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
    if (result.Accepted) AddAccountById(result.NewAccountId);
    if (result.ProgramsChanged) checkCommands_->BuildProgramMenus();
}

void TfrmMain::actnAccountPropertiesExecute() {
    const int32_t id = accountTree_->GetSelectedAccountId();
    if (ProgramBusy() || id == -1) return;
    TDialogFactory::TAccountDialogResult result;
    {
        THoldAutoCheck hold(*this);
        result = dialogs_.AccountProperties(this, id);
    }
    if (result.Accepted) {
        TAccountsFile accounts;
        TAccountRecord record;
        // An account switched off in the dialog leaves the window (the dialog
        // was modal: the selected account is still the one it showed).
        if (accounts.FindById(record, id) && record.Active)
            UpdateSelectedAccount();
        else
            DeleteSelectedAccount();
    }
    if (result.ProgramsChanged) checkCommands_->BuildProgramMenus();
}

void TfrmMain::actnAccountManagerExecute() {
    if (ProgramBusy()) return;
    TDialogFactory::TAccountManagerResult result;
    {
        THoldAutoCheck hold(*this);
        // Delete removes the inbox file, which the window may hold open.
        result = dialogs_.AccountManager(this, [this](int32_t id) {
            if (TAccountInfo* info = mailState_.AccountInfoOf(id)) info->CloseInboxFile();
        });
    }
    TBusyCursorScope busy;
    AfterAccountImport(result.ActivatedIds);
    if (!result.DeactivatedIds.empty()) {
        DeleteAccounts(result.DeactivatedIds);
        if (accountTree_->GetSelectedAccountId() == -1) RefreshMessageList();
    }
    if (!result.UpdatedIds.empty()) UpdateAccounts(result.UpdatedIds);
    if (result.ProgramsChanged) checkCommands_->BuildProgramMenus();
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
    if (ReadSelectedAccount(accountTree_->GetSelectedAccountId(), record) && !record.General.MailProgramPath.empty())
        platform::StartProgram(record.General.MailProgramPath);
}

void TfrmMain::actnAccountBrowseWebpageExecute() {
    TAccountRecord record;
    if (ReadSelectedAccount(accountTree_->GetSelectedAccountId(), record) && !record.WebpageUrl.empty())
        checking::OpenProgramOrWebPage(record.WebpageUrl);
}

// ---------------------------------------------------------------------------
// Message commands that open a dialog

void TfrmMain::actnMessageAddFilterExecute() {
    if (ProgramBusy() || !CommandAllowed(actnMessageAddFilter)) return;
    const TMessageItemData data = MessageListModel->Row(messageList_->FirstSelectedRow()).Data;
    TMessageRecord& message = mailState_.MessageBuffer();
    if (!mailState_.ReadRecord(data.AccountId, data.RecordPos, ReadHeaderAndParts, message)) return;
    bool added = false;
    {
        THoldAutoCheck hold(*this);
        added = dialogs_.AddFilter(this, message);
    }
    if (added) SortFilters();
}

void TfrmMain::actnMessageAddFriendExecute() {
    if (ProgramBusy() || !CommandAllowed(actnMessageAddFriend)) return;
    const TMessageItemData data = MessageListModel->Row(messageList_->FirstSelectedRow()).Data;
    TMessageRecord message;
    if (!mailState_.ReadRecord(data.AccountId, data.RecordPos, ReadHeaderText, message)) return;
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
    if (result.ProgramsAdded) checkCommands_->BuildProgramMenus();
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
    if (dialogs_.MailProgramManager(this)) checkCommands_->BuildProgramMenus();
}

void TfrmMain::mnuToolsWebpageManagerClick() {
    if (dialogs_.WebpageManager(this)) checkCommands_->BuildProgramMenus();
}

void TfrmMain::mnuToolsDefaultAccountPropertiesClick() {
    if (dialogs_.DefaultAccountProperties(this)) checkCommands_->BuildProgramMenus();
}

void TfrmMain::mnuToolsImportMailProgramsClick() {
    if (dialogs_.AutoDetectMailPrograms() > 0) checkCommands_->BuildProgramMenus();
}

void TfrmMain::mnuHelpAboutClick() { dialogs_.About(this); }

// ---------------------------------------------------------------------------
// Help, web pages and programs

void TfrmMain::mnuHelpContentsClick() { ShowHelpContext(HelpContentsContext); }
void TfrmMain::mnuHelpGuidebookClick() { ShowHelpContext(kHelpGettingStarted); }
void TfrmMain::mnuHelpFAQClick() { ShowHelpContext(kHelpFaq); }
namespace {
void OpenSitePage(TfrmMain& window, const std::string& url) {
    // A desktop without a browser only writes a line to standard error: the
    // user is told the address to open instead.
    if (!platform::DesktopHooks().OpenWebPage(url))
        window.MessageBox(platform::FmtLoadStr(sNoBrowserForWebPage, {url}), AppInfo.ProductName,
                          platform::TMessageKind::Warning);
}
}  // namespace

void TfrmMain::mnuHelpSoftHomePageClick() { OpenSitePage(*this, ProductSiteUrl); }
void TfrmMain::mnuHelpBWKHomepageClick() { OpenSitePage(*this, MakerSiteUrl); }
void TfrmMain::mnuHelpFAQsOnWebsiteClick() { OpenSitePage(*this, FaqUrl); }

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
