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

using app::models::TCommand;
using app::models::TCommandRules;
using app::models::TCommandState;
using app::models::TMessageItemData;
using app::models::TProgramState;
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

// The account's record as the Account menu needs it (Run and Browse); false
// for All Accounts and for a record that is gone.
bool ReadSelectedAccount(int32_t id, TAccountRecord& record) {
    // Id -1 is the All Accounts selection, which has no record. The caller's record stays as it
    // was, so it may be used only after a true result.
    if (id == -1) return false;
    TAccountsFile accounts;
    return accounts.FindById(record, id);
}

// Whether the account names a mail program and a web page.
void NoteAccountPrograms(TProgramState& state, const TAccountRecord& record) {
    // The path and the address decide, not the names: a program with a name but no path counts as
    // none. The Run and Browse handlers below make the same tests before they start anything.
    state.mailProgram = !record.General.MailProgramPath.empty();
    state.webpage = !record.WebpageUrl.empty();
}

// Sets a flag for the length of a dialog, whatever way it ends.
class TFlagHold {
public:
    // Keeps the value found, not a plain false, so holds can nest: an inner hold that finds true
    // puts true back, and only the outermost returns the flag to false.
    explicit TFlagHold(bool& flag) : flag_(flag), before_(flag) { flag_ = true; }
    ~TFlagHold() { flag_ = before_; }
    // A copy would put the old value back a second time, possibly while the other hold is still
    // meant to last.
    TFlagHold(const TFlagHold&) = delete;
    TFlagHold& operator=(const TFlagHold&) = delete;

private:
    // A reference to the caller's flag, which therefore has to outlive the hold.
    bool& flag_;
    bool before_;
};

// Puts the filters file into its evaluation order after entries were added.
void SortFilters() {
    TBusyCursorScope busy;
    TFiltersFile filters;
    const TSortResult sorted = filters.Sort(true);
    // A sort that fails is reported here and goes no further: the callers get no result and carry
    // on as after a good one. The report needs the file object, so it is made while that is still
    // alive.
    if (sorted != TSortResult::Sorted) ReportSortFailure(filters, sorted);
}

// The first address of the decoded header value, "" when it has none.
std::string FirstAddress(uint8_t headerType, const std::string& value) {
    // The header value is decoded before the addresses are taken from it, since a raw header may
    // carry its text in encoded form.
    TStringList addresses;
    ExtractAddressesByType(headerType, DecodeHeaderText(value), addresses, true, true);
    // A header without an address leaves the list empty, and front() on an empty list is
    // undefined, hence the test first.
    return addresses.empty() ? std::string() : addresses.front();
}

// Enables the actions, and shows or hides those the rules may hide, as
// their commands' rules say.
void ShowCommandStates(const std::vector<TfrmMain::TCommandAction>& actions, const TProgramState& state,
                       bool showOrHide) {
    // Each action is judged against the one state the caller read, so the items of a menu cannot
    // disagree about the selection or a running check.
    for (const auto& [action, command] : actions) {
        const TCommandState now = app::models::CommandState(command, state);
        // The state is set on the QAction itself, so it shows in each menu that holds the action,
        // not only in the one opening.
        action->setEnabled(now.enabled);
        // With showOrHide false the visibility stays as it was. The Account and Message menus pass
        // true; the File, Filters, Help and Import menus only enable and disable.
        if (showOrHide) action->setVisible(now.shown);
    }
}
}  // namespace

// ---------------------------------------------------------------------------
// The rules

TProgramState TfrmMain::ReadProgramState(bool withAccountRecord) const {
    // Whatever is not reached below keeps the default of TProgramState, so the early return and
    // the skipped branches are also answers: nothing selected, no mail, no program.
    TProgramState s;
    s.kind = accountTree_->GetSelectedFolderKind();
    s.accountId = accountTree_->GetSelectedAccountId();
    s.accountCount = mailState_.AccountCount();
    s.checking = CheckManager && CheckManager->IsChecking();
    // The tests run from left to right: All Accounts is never asked about as a single account, and
    // a null CheckManager reads as not checking.
    s.accountChecking = s.accountId != -1 && CheckManager && CheckManager->IsAccountChecking(s.accountId);
    s.updating = UpdateCheckRunning();
    s.refiltering = serverCommands_ && serverCommands_->ApplyingFilters();
    s.autoCheckAllowed = schedule_.AutoCheckAllowed();
    s.optionsOpen = OptionsOpen;
    // An id without account information leaves both flags at their defaults. The counts are
    // indexed by message status, and a total other than zero means there is something to clear.
    if (const TAccountInfo* info = mailState_.AccountInfoOf(s.accountId)) {
        s.deletedMail = info->TotalCount[MessageStatusDeleted] != 0;
        s.killedMail = info->TotalCount[MessageStatusKilled] != 0;
    }
    TAccountRecord record;
    // The accounts file is read only on request. mnuAccountClick does its own reading instead,
    // because it needs the record for the captions too.
    if (withAccountRecord && ReadSelectedAccount(s.accountId, record)) NoteAccountPrograms(s, record);
    // Off a message list, or before the view has a selection model, the row fields below stay at
    // their defaults and the model is not asked.
    if (!s.OnList() || !lvwMessageView->selectionModel()) return s;
    s.rows = MessageListModel->rowCount();
    // Counted only up to 2, enough to tell none, one and several apart without going through a
    // long selection. A rule must take 2 as two or more: with 300 rows selected it is still 2.
    s.selected = messageList_->SelectedRowCountUpTo(2);
    // Mark and read flag describe a single row. With none or several selected they hold defaults,
    // so they mean something only when selected is 1.
    if (s.selected == 1) {
        const TMessageItemData& data = MessageListModel->Row(messageList_->FirstSelectedRow()).Data;
        s.mark = data.MarkWord;
        s.read = data.ReadFlag;
    }
    return s;
}

// Pairs each Message action with the command whose rule governs it. The table serves twice:
// mnuMessageClick sets the items from it, and CommandAllowed looks an action up in it when it
// fires. An action left out gets neither.
std::vector<TfrmMain::TCommandAction> TfrmMain::MessageCommandActions() const {
    return {
        {actnMessageDelete, TCommand::MessageDelete},
        {actnMessageKill, TCommand::Kill},
        {actnMessageKillAllSpam, TCommand::KillAllSpam},
        {actnMessageUndelete, TCommand::Undelete},
        {actnMessageMarkAsRead, TCommand::MarkAsRead},
        {actnMessageMarkAsUnread, TCommand::MarkAsUnread},
        {actnMessageMarkAsPossibleSpam, TCommand::MarkAsPossibleSpam},
        {actnMessageMarkAsSpam, TCommand::MarkAsSpam},
        {actnMessageMarkAsNormal, TCommand::MarkAsNormal},
        {actnMessageApplyFilters, TCommand::ApplyFilters},
        {actnMessageAddFilter, TCommand::AddFilter},
        {actnMessageAddFriend, TCommand::AddFriend},
        {actnMessageSendErrorMessage, TCommand::SendErrorMessage},
        {actnMessageComplain, TCommand::Complain},
        {actnMessageForward, TCommand::Forward},
        {actnMessageReportSpam, TCommand::ReportSpam},
        {actnMessageRetrieve, TCommand::Retrieve},
        {actnMessageMarkAllAsRead, TCommand::MarkAllAsRead},
        {actnMessageSelectAll, TCommand::SelectAll},
        {actnMessageQuickOperateMarkAllAsNormal, TCommand::MarkAllAsNormal},
        {actnMessageQuickOperateAllApplyFilters, TCommand::ApplyFiltersToAll},
        {actnMessageQuickOperateSelectAllPossibleSpam, TCommand::SelectAllPossibleSpam},
        {actnMessageQuickOperateSelectAllSpam, TCommand::SelectAllSpam},
        {actnMessageQuickOperateSelectAllPossibleSpamAndSpam, TCommand::SelectAllPossibleSpamAndSpam},
    };
}

// The same pairing for the Account actions, read by mnuAccountClick for both the Account menu and
// the tree's pop-up, and by CommandAllowed.
std::vector<TfrmMain::TCommandAction> TfrmMain::AccountCommandActions() const {
    return {
        {actnAccountAdd, TCommand::AccountAdd},
        {actnAccountManager, TCommand::AccountManager},
        {actnAccountImport, TCommand::AccountImport},
        {actnAccountProperties, TCommand::AccountProperties},
        {actnAccountDelete, TCommand::AccountDelete},
        {actnAccountCheck, TCommand::AccountCheck},
        {actnAccountStopCheck, TCommand::AccountStopCheck},
        {actnAccountAdvancedForceStopCheck, TCommand::AccountForceStopCheck},
        {actnAccountAdvancedClearInboxOnServer, TCommand::ClearInboxOnServer},
        {actnAccountClearDeletedMail, TCommand::ClearDeletedMail},
        {actnAccountClearKilledMail, TCommand::ClearKilledMail},
        {actnAccountRunMailProgram, TCommand::RunMailProgram},
        {actnAccountBrowseWebpage, TCommand::BrowseWebpage},
    };
}

// Only CommandAllowed reads this table. The File, Filters, Import and Help opening handlers list
// their own pairs, so moving an item to another command means changing both places. Submenus
// appear through their menuAction(), which is the QAction that can be enabled or compared.
std::vector<TfrmMain::TCommandAction> TfrmMain::OtherCommandActions() const {
    return {
        {mnuFileCheckAll, TCommand::CheckAll},
        {mnuFileCheck->menuAction(), TCommand::CheckMenu},
        {mnuFileStopCheck, TCommand::StopCheckAll},
        {mnuFiltersFilters, TCommand::FilterDialogs},
        {mnuFiltersFriends, TCommand::FilterDialogs},
        {mnuFiltersImportFriends, TCommand::FilterDialogs},
        {mnuFiltersUpdates, TCommand::FilterDialogs},
        {mnuToolsImportAccounts, TCommand::FilterDialogs},
        {mnuToolsImportFriends, TCommand::FilterDialogs},
        {mnuHelpCheckForFiltersUpdates, TCommand::FilterDialogs},
        {mnuHelpUseWizard, TCommand::FilterDialogs},
        {mnuHelpCheckForSoftUpdates, TCommand::CheckForSoftUpdates},
        {mnuToolsOptions, TCommand::Options},
        {pmnuTrayIconOptions, TCommand::TrayOptions},
        {pmnuTrayIconCheckAll, TCommand::TrayCheckAll},
        {pmnuTrayIconCheck->menuAction(), TCommand::TrayCheckAll},
        {pmnuTrayIconStopCheck, TCommand::StopCheckAll},
    };
}

// Goes from an action to its rule by searching the three tables in turn; the first match decides.
// The tables are built anew for each call, which is cheap enough for something that happens once
// per user command.
bool TfrmMain::CommandAllowed(const QAction* action) const {
    for (const auto& actions : {MessageCommandActions(), AccountCommandActions(), OtherCommandActions()})
        for (const auto& [item, command] : actions)
            if (item == action) return commandRules_.Allows(command);
    // An action in no table has no rule and may run.
    return true;
}

// For handlers that already know their command; CommandAllowed is the way in when only the action
// is at hand.
bool TfrmMain::Allows(TCommand command) const { return commandRules_.Allows(command); }

// ---------------------------------------------------------------------------
// Opening handlers

void TfrmMain::mnuFileClick() {
    const TProgramState state = commandRules_.State();
    ShowCommandStates({{mnuFileCheckAll, TCommand::CheckAll},
                                      {mnuFileCheck->menuAction(), TCommand::CheckMenu},
                                      {mnuFileStopCheck, TCommand::StopCheckAll}},
                      state, false);
}

// Prepares the actions the Account menu and the tree's pop-up share, then the separators and the
// Advanced submenu of the opening menu alone. The other menu's are set when it opens in its turn.
void TfrmMain::mnuAccountClick(QMenu* opening) {
    // The account's record is read once, for the rules and the captions.
    TProgramState state = commandRules_.State();
    TAccountRecord record;
    // When there is no record, the two program flags are not set from it, and the default record
    // stays unused as long as the flags are false.
    if (ReadSelectedAccount(state.accountId, record)) NoteAccountPrograms(state, record);
    // Has to come after the record's flags are noted, as the rules take them from state, and
    // before isVisible is read further down, which would otherwise answer for the last opening.
    ShowCommandStates(AccountCommandActions(), state, true);
    const bool all = state.accountId == -1;
    actnAccountCheck->setText(platform::LoadQStr(all ? sMenuCheckAll : sMenuCheck));
    actnAccountStopCheck->setText(platform::LoadQStr(all ? sMenuStopCheckingAll : sMenuStopChecking));
    // Without a program the caption stays as it was, so the action is not given an empty text. The
    // flag comes from the path, while the caption shows the stored name.
    if (state.mailProgram)
        actnAccountRunMailProgram->setText(platform::StoredTextToQString(record.General.MailProgramName));
    if (state.webpage) actnAccountBrowseWebpage->setText(platform::StoredTextToQString(record.WebpageName));
    const bool one = !all;
    // One visible item of the two is enough to keep the separator; with both hidden it goes as
    // well and leaves no stray line.
    const bool programs = actnAccountRunMailProgram->isVisible() || actnAccountBrowseWebpage->isVisible();
    if (opening == pmnuAccountView) {
        pmnuAccountViewRunSepBar->setVisible(programs);
        pmnuAccountViewAdvancedSepBar->setVisible(one);
        // A submenu is shown and hidden through its menuAction(), the entry in the parent menu.
        // setVisible on the QMenu itself would act on the pop-up window.
        pmnuAccountViewAdvanced->menuAction()->setVisible(one);
    } else {
        mnuAccountRunSepBar->setVisible(programs);
        mnuAccountAdvancedSepBar->setVisible(one);
        mnuAccountAdvanced->menuAction()->setVisible(one);
    }
}

void TfrmMain::mnuMessageClick() {
    const TProgramState state = commandRules_.State();
    ShowCommandStates(MessageCommandActions(), state, true);
    // In the deleted folder and the killed ones the item speaks of removing, elsewhere of marking
    // as deleted. Only the wording is chosen here: DeleteSelected runs the same TMove::Delete in
    // each case.
    const bool removes = state.kind == fkDeleted || state.KilledFolder();
    actnMessageDelete->setText(platform::LoadQStr(removes ? sMenuDelete : sMenuMarkAsDelete));
    // Follows the same test as the caption, so that the status bar and the menu describe one
    // action.
    actnMessageDelete->setStatusTip(
        platform::LoadQStr(removes ? sMenuRemoveAllSelectedMessagesFromLocal : sMenuMarkAllSelectedMessagesAsDeleted));
}

void TfrmMain::mnuFiltersClick() {
    // All four items hang on the one FilterDialogs command, so they are enabled or disabled
    // together.
    ShowCommandStates({{mnuFiltersFilters, TCommand::FilterDialogs},
                       {mnuFiltersFriends, TCommand::FilterDialogs},
                       {mnuFiltersImportFriends, TCommand::FilterDialogs},
                       {mnuFiltersUpdates, TCommand::FilterDialogs}},
                      commandRules_.State(), false);
}

void TfrmMain::mnuToolsClick() {
    // The check marks are read from the settings at each opening, so a change made elsewhere shows
    // too, such as Suspend from the tray menu, which shares its handler with this menu.
    TSettings settings;
    mnuToolsLaunchOnWindowsStartup->setChecked(settings.IsLaunchOnStartup());
    mnuToolsMinimizeOnStartup->setChecked(settings.GetMinimizeOnStartup());
    mnuToolsPopupMessageBoxWhenNewMailComes->setChecked(settings.GetPopupMessageBoxWhenNewMailComes());
    mnuToolsSuspend->setChecked(settings.GetSuspend());
    mnuToolsOptions->setEnabled(Allows(TCommand::Options));
    // Whether a submenu can be opened depends on its having items: an empty one is disabled, since
    // it would have nothing to show.
    mnuToolsRun->menuAction()->setEnabled(!mnuToolsRun->actions().isEmpty());
    mnuToolsBrowse->menuAction()->setEnabled(!mnuToolsBrowse->actions().isEmpty());
}

void TfrmMain::mnuToolsImportClick() {
    ShowCommandStates({{mnuToolsImportAccounts, TCommand::FilterDialogs}, {mnuToolsImportFriends, TCommand::FilterDialogs}},
                      commandRules_.State(), false);
    // Importing mail programs has no command in the tables, so it is offered whatever the state.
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
    // setChecked emits toggled but not triggered, and ConnectControls listens to triggered, so
    // setting the marks does not run the items' handlers. A connection to toggled would change
    // settings just by opening the menu.
    for (const auto& [item, on] : marks) item->setChecked(on);
    // The first column item whose tag is the sort column; the direction of
    // that column.
    const int column = settings.GetMessageViewColToSort();
    // All marks are cleared in a loop of their own because the next one stops at its first match,
    // which would leave an old mark on a later item. A sort column that no item carries leaves
    // none checked.
    for (QAction* item : mnuViewSortByColumn) item->setChecked(false);
    for (QAction* item : mnuViewSortByColumn) {
        if (item->data().toInt() == column) {
            item->setChecked(true);
            break;
        }
    }
    // The range is tested before the direction is asked for, so the settings never get a column
    // outside the list. A column of -1, for example, makes descending false, and the ascending
    // item is checked.
    const bool descending = column >= 0 && column < app::models::kMessageColumnCount &&
                            settings.GetMessageViewColSortDirection(column) != 0;
    mnuViewSortByDesc->setChecked(descending);
    mnuViewSortByAsc->setChecked(!descending);
    const int sender = settings.GetShowEmailAddressItemType();
    for (QAction* item : {mnuViewSenderShowName, mnuViewSenderShowAddress, mnuViewSenderShowNameAndAddress})
        item->setChecked(item->data().toInt() == sender);
}

void TfrmMain::mnuHelpClick() {
    ShowCommandStates({{mnuHelpCheckForFiltersUpdates, TCommand::FilterDialogs},
                       {mnuHelpUseWizard, TCommand::FilterDialogs},
                       {mnuHelpCheckForSoftUpdates, TCommand::CheckForSoftUpdates}},
                      commandRules_.State(), false);
}

// ---------------------------------------------------------------------------
// Account commands

void TfrmMain::actnAccountAddExecute() {
    if (!Allows(TCommand::AccountAdd)) return;
    TDialogFactory::TAccountDialogResult result;
    {
        // The hold covers the dialog only: the inner block ends it before the window takes in the
        // new account. The result is declared outside so that it outlives the block; the other
        // dialog handlers here are built the same way.
        THoldAutoCheck hold(schedule_);
        result = dialogs_.AddAccount(this);
    }
    if (result.Accepted) AddAccountById(result.NewAccountId);
    // Tested apart from Accepted, so the program menus are rebuilt also when programs changed but
    // the account dialog was not accepted.
    if (result.ProgramsChanged) checkCommands_->BuildProgramMenus();
}

void TfrmMain::actnAccountPropertiesExecute() {
    // Taken before the dialog opens, and used afterwards to find the record again.
    const int32_t id = accountTree_->GetSelectedAccountId();
    if (id == -1 || !Allows(TCommand::AccountProperties)) return;
    TDialogFactory::TAccountDialogResult result;
    {
        THoldAutoCheck hold(schedule_);
        result = dialogs_.AccountProperties(this, id);
    }
    if (result.Accepted) {
        // The record is read back from the file to see what the dialog stored. An account that is
        // no longer found is treated like an inactive one and leaves the window.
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
    if (!Allows(TCommand::AccountManager)) return;
    TDialogFactory::TAccountManagerResult result;
    {
        THoldAutoCheck hold(schedule_);
        // Delete removes the inbox file, which the window may hold open.
        result = dialogs_.AccountManager(this, [this](int32_t id) {
            // Null means that the window keeps nothing for this account, so there is no file of
            // its own to close.
            if (TAccountInfo* info = mailState_.AccountInfoOf(id)) info->CloseInboxFile();
        });
    }
    TBusyCursorScope busy;
    // The lists are worked off in a fixed order: activated, deactivated, updated. This one is
    // passed on even when empty, unlike the two below.
    AfterAccountImport(result.ActivatedIds);
    if (!result.DeactivatedIds.empty()) {
        DeleteAccounts(result.DeactivatedIds);
        // The selection is asked for after the deletion, as it then stands. With All Accounts
        // selected the list is refreshed, since it can show rows of the accounts just removed.
        if (accountTree_->GetSelectedAccountId() == -1) RefreshMessageList();
    }
    if (!result.UpdatedIds.empty()) UpdateAccounts(result.UpdatedIds);
    if (result.ProgramsChanged) checkCommands_->BuildProgramMenus();
}

void TfrmMain::actnAccountImportExecute() {
    if (Allows(TCommand::AccountImport)) ImportAccounts();
}

void TfrmMain::mnuToolsImportAccountsClick() {
    // Leads to the same import as the Account menu's item but under another command. This item is
    // connected without a check, so the test here is the one that counts when it fires.
    if (Allows(TCommand::FilterDialogs)) ImportAccounts();
}

void TfrmMain::ImportAccounts() {
    std::vector<int32_t> imported;
    {
        THoldAutoCheck hold(schedule_);
        imported = dialogs_.ImportAccountsWizard(this);
    }
    // Runs after the hold has ended, and with an empty list when nothing was imported.
    AfterAccountImport(imported);
}

void TfrmMain::actnAccountRunMailProgramExecute() {
    TAccountRecord record;
    // The record is read again at the click, so a path changed since the menu opened is the one
    // used. All Accounts, a missing record and an empty path each end here without a message.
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
    // Comes before the row is read: FirstSelectedRow is below zero when nothing is selected, and
    // Row() needs a real row.
    if (!Allows(TCommand::AddFilter)) return;
    const TMessageItemData data = MessageListModel->Row(messageList_->FirstSelectedRow()).Data;
    // A reference to the mail state's own buffer, not a copy. The dialog works on it for as long
    // as it is open, so nothing run meanwhile should read another record into that buffer.
    TMessageRecord& message = mailState_.MessageBuffer();
    // A record that cannot be read ends the command before the dialog opens.
    if (!mailState_.ReadRecord(data.AccountId, data.RecordPos, ReadHeaderAndParts, message)) return;
    bool added = false;
    {
        THoldAutoCheck hold(schedule_);
        added = dialogs_.AddFilter(this, message);
    }
    if (added) SortFilters();
}

void TfrmMain::actnMessageAddFriendExecute() {
    if (!Allows(TCommand::AddFriend)) return;
    const TMessageItemData data = MessageListModel->Row(messageList_->FirstSelectedRow()).Data;
    TMessageRecord message;
    // The header text is enough here, as only addresses are taken from it; adding a filter reads
    // the parts too. The record is a local one, so the shared buffer keeps its content.
    if (!mailState_.ReadRecord(data.AccountId, data.RecordPos, ReadHeaderText, message)) return;
    std::string sender = FirstAddress(HeaderTypeFrom, message.GetFrom());
    // Sender is only the fallback. A From value with just a display name gives no address, and the
    // one in Sender is then offered; with neither, the dialog gets an empty text.
    if (sender.empty()) sender = FirstAddress(HeaderTypeSender, message.GetHeaderValue("Sender"));
    const std::string to = FirstAddress(HeaderTypeTo, message.GetTo());
    bool added = false;
    {
        THoldAutoCheck hold(schedule_);
        added = dialogs_.AddFriend(this, sender, to);
    }
    if (added) SortFilters();
}

// ---------------------------------------------------------------------------
// Dialogs of the Tools, Filters and Help menus

void TfrmMain::mnuToolsOptionsClick() {
    if (Allows(TCommand::Options)) RunOptions();
}

// The tray's menu opens also while a dialog of the window is open: its
// Options does not open the options a second time.
void TfrmMain::pmnuTrayIconOptionsClick() {
    if (Allows(TCommand::TrayOptions)) RunOptions();
}

void TfrmMain::RunOptions() {
    TOptionsRunResult result;
    {
        THoldAutoCheck hold(schedule_);
        // ReadProgramState passes this flag on as optionsOpen, by which the rules can tell that
        // the dialog is already showing. It falls back when the block ends, also if the dialog
        // throws.
        TFlagHold open(OptionsOpen);
        result = dialogs_.Options(this);
    }
    // The options are applied after both holds have ended, and only if the dialog saved; the two
    // flags tell which recent rules changed.
    if (result.Saved) ApplyOptions(result.InboxRecentRuleChanged, result.KilledRecentRuleChanged);
}

void TfrmMain::mnuFiltersFiltersClick() {
    if (!Allows(TCommand::FilterDialogs)) return;
    TOptionsRunResult result;
    {
        THoldAutoCheck hold(schedule_);
        // The dialog sorts the filters file as it goes.
        result = dialogs_.Filters(this);
    }
    // The Filters dialog reports in the same form as the options and is applied the same way,
    // without a call to SortFilters.
    if (result.Saved) ApplyOptions(result.InboxRecentRuleChanged, result.KilledRecentRuleChanged);
}

void TfrmMain::mnuFiltersFriendsClick() {
    if (!Allows(TCommand::FilterDialogs)) return;
    // No inner block is needed: nothing follows the dialog, so the hold may last to the end of the
    // method.
    THoldAutoCheck hold(schedule_);
    dialogs_.Friends(this);
}

void TfrmMain::mnuFiltersImportFriendsClick() {
    if (!Allows(TCommand::FilterDialogs)) return;
    bool imported = false;
    {
        THoldAutoCheck hold(schedule_);
        imported = dialogs_.ImportFriendsWizard(this);
    }
    // Only a true result sorts the filters, so a wizard that was left without importing does not
    // touch the file's order.
    if (imported) SortFilters();
}

// The Filters menu's hidden Filter Updates item does nothing.
void TfrmMain::mnuFiltersUpdatesClick() {}

void TfrmMain::mnuHelpUseWizardClick() {
    if (!Allows(TCommand::FilterDialogs)) return;
    TDialogFactory::TImportWizardResult result;
    {
        THoldAutoCheck hold(schedule_);
        result = dialogs_.ImportWizard(this);
    }
    TBusyCursorScope busy;
    // The program menus come first, then the accounts, and the sorting last. Each part has its own
    // result, so a wizard that brought only friends skips the menus and still sorts.
    if (result.ProgramsAdded) checkCommands_->BuildProgramMenus();
    AfterAccountImport(result.AddedAccountIds);
    if (result.FriendsImported) SortFilters();
}

void TfrmMain::mnuToolsMailProgramManagerClick() {
    // Neither a rule nor a hold applies to this dialog. Its true result is the sign to rebuild the
    // menus that list programs and web pages.
    if (dialogs_.MailProgramManager(this)) checkCommands_->BuildProgramMenus();
}

void TfrmMain::mnuToolsWebpageManagerClick() {
    if (dialogs_.WebpageManager(this)) checkCommands_->BuildProgramMenus();
}

void TfrmMain::mnuToolsDefaultAccountPropertiesClick() {
    if (dialogs_.DefaultAccountProperties(this)) checkCommands_->BuildProgramMenus();
}

void TfrmMain::mnuToolsImportMailProgramsClick() {
    // The result is a count: with none found, the program menus stay as they are.
    if (dialogs_.AutoDetectMailPrograms() > 0) checkCommands_->BuildProgramMenus();
}

void TfrmMain::mnuHelpAboutClick() { dialogs_.About(this); }

// ---------------------------------------------------------------------------
// Help, web pages and programs

void TfrmMain::mnuHelpContentsClick() { ShowHelpContext(HelpContentsContext); }
void TfrmMain::mnuHelpGuidebookClick() { ShowHelpContext(kHelpGettingStarted); }
void TfrmMain::mnuHelpFAQClick() { ShowHelpContext(kHelpFaq); }
namespace {
// A free function shared by the three web page items; it takes the window so that the warning box
// belongs to it.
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
        // The inner block lets go of the programs file before the message box or the program
        // starts; id and record are declared outside to outlast it.
        TProgramsFile programs;
        id = programs.GetDefaultProgramId();
        // A default id whose record is gone gives an empty path. That is not the same as id -1,
        // where no default is set and the user is asked to choose one.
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
