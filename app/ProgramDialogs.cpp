/*
 * Each method here builds a dialog as a local object, runs it through RunNestedDialog and copies
 * the outcome out before the dialog is destroyed on return; the start-up wizard and the mail
 * program detection are handed to config functions instead. Two kinds of outcome are told apart:
 * some methods go by the exit code, others ignore it and ask the dialog what it changed. Nothing
 * is kept between calls, and the one thing shared with other code is the global frmLogin, set
 * while the login runs.
 */
#include "app/ProgramDialogs.h"

#include "app/LoginForm.h"
#include "app/PasswordForm.h"
#include "config/AboutForm.h"
#include "config/AccountManagerForm.h"
#include "config/AccountPropertiesForm.h"
#include "config/AddAccountForm.h"
#include "config/DefaultAccountPropertiesForm.h"
#include "config/FirstUseWizardForm.h"
#include "config/ImportAccountsWizardForm.h"
#include "config/MailProgramDetection.h"
#include "config/MailProgramManagerForm.h"
#include "config/OptionsForm.h"
#include "config/WebpageManagerForm.h"
#include "filtering/widgets/ImportFriendsWizardForm.h"
#include "filterui/AddFilterForm.h"
#include "filterui/ComplaintsFileForm.h"
#include "filterui/DownloadFiltersUpdatesForm.h"
#include "filterui/FriendForm.h"
#include "filterui/ForwardMessageForm.h"
#include "filterui/FriendsForm.h"
#include "filterui/NewVersionPromptForm.h"
#include "filterui/RetrieveMessageForm.h"
#include "filterui/SendComplaintMessageForm.h"
#include "records/widgets/NestedDialogs.h"

using filtering::TMessageRecord;

using config::RunFirstUseWizardAtStartUp;
using config::TfrmAbout;
using config::TfrmAccountManager;
using config::TfrmAccountProperties;
using config::TfrmAddAccount;
using config::TfrmDefaultAccountProperties;
using config::TfrmFirstUseWizard;
using config::TfrmImportAccountsWizard;
using config::TfrmMailProgramManager;
using config::TfrmOptions;
using config::TfrmWebpageManager;

using filterui::TOptionsRunResult;
using filterui::TfrmAddEditComplaintsFile;
using filterui::TfrmAddEditFriend;
using filterui::TfrmAddFilter;
using filterui::TfrmDownloadFiltersUpdates;
using filterui::TfrmFilters;
using filterui::TfrmForwardMessage;
using filterui::TfrmFriends;
using filterui::TfrmHasNewVersionPrompt;
using filterui::TfrmRetrieveMessage;
using filterui::TfrmSendComplaintMessage;

using filtering::widgets::TfrmImportFriendsWizard;

namespace app {

namespace {
// Serves both Options and FilteringOptions, which differ only in filteringPage. The exit code is
// dropped and the result is read from the dialog's own flags, so the caller must go by Saved and
// not assume that a closed dialog saved something.
TOptionsRunResult RunOptionsDialog(QWidget* owner, bool filteringPage) {
    TfrmOptions dialog(owner, filteringPage);
    // The options dialog reaches the template editor through this callback, which has to be set
    // before the run. It passes its own widget as the editor's owner. An editor that is not
    // accepted gives the empty string, so the callback's user can tell it from a file name.
    dialog.SetEditComplaintTemplate([](QWidget* editorOwner, const std::string& path, bool edit) {
        TfrmAddEditComplaintsFile editor(editorOwner, path, edit);
        return records::widgets::RunNestedDialog(editor) == QDialog::Accepted ? editor.FileName() : std::string();
    });
    records::widgets::RunNestedDialog(dialog);
    return {.Saved = dialog.Saved(),
            .InboxRecentRuleChanged = dialog.InboxRecentRuleChanged(),
            .KilledRecentRuleChanged = dialog.KilledRecentRuleChanged()};
}

// Runs a dialog that reports nothing back.
template <class TDialog>
void ExecDialog(QWidget* owner) {
    // The exit code is dropped, so this suits only dialogs whose caller has nothing to do
    // afterwards.
    TDialog dialog(owner);
    records::widgets::RunNestedDialog(dialog);
}

// Runs one of the dialogs that build a request about a stored message.
template <class TDialog>
TDialogFactory::TRequest RunRequestDialog(QWidget* owner, int32_t accountId, int32_t position) {
    TDialog dialog(owner, accountId, position);
    // An ending other than Accepted gives no request. TServerCommandsPresenter::RunRequestDialog
    // tests for this and then hands nothing to the check manager.
    if (records::widgets::RunNestedDialog(dialog) != QDialog::Accepted) return std::nullopt;
    return dialog.CheckAccountParas();
}
}  // namespace

bool TProgramDialogs::FirstUseWizard() { return RunFirstUseWizardAtStartUp(); }

bool TProgramDialogs::Login() {
    TfrmLogin login;
    // The global points at a local object, so it is valid only during the run. It must be null
    // again before this method returns, or it would be left pointing at a destroyed form.
    frmLogin = &login;
    const int answer = records::widgets::RunNestedDialog(login);
    frmLogin = nullptr;
    return answer == QDialog::Accepted;
}

bool TProgramDialogs::MailProgramManager(QWidget* owner) {
    TfrmMailProgramManager dialog(owner);
    records::widgets::RunNestedDialog(dialog);
    // Asked of the dialog however it was closed, since the exit code is not looked at.
    return dialog.Changed();
}

bool TProgramDialogs::WebpageManager(QWidget* owner) {
    TfrmWebpageManager dialog(owner);
    records::widgets::RunNestedDialog(dialog);
    return dialog.Changed();
}

int TProgramDialogs::AutoDetectMailPrograms() {
    // Needed as an argument for the call but not read afterwards: the caller gets only the
    // returned number.
    bool defaultChanged = false;
    return config::AutoDetectMailPrograms(defaultChanged, true, true);
}

std::vector<int32_t> TProgramDialogs::ImportAccountsWizard(QWidget* owner) {
    TfrmImportAccountsWizard dialog(owner);
    records::widgets::RunNestedDialog(dialog);
    // Without a finished import the list is empty, which AccountManager's callback takes as
    // nothing imported.
    return dialog.AccountsImported() ? dialog.ImportedAccountIds() : std::vector<int32_t>();
}

TDialogFactory::TImportWizardResult TProgramDialogs::ImportWizard(QWidget* owner) {
    TfrmFirstUseWizard dialog(owner, true);
    records::widgets::RunNestedDialog(dialog);
    TImportWizardResult result;
    // All three values are filled in whatever the exit code was, and the result has no field that
    // tells how the wizard ended.
    result.ProgramsAdded = dialog.ProgramsChanged();
    result.AddedAccountIds = dialog.AddedAccountIds();
    result.FriendsImported = dialog.FriendsImported();
    return result;
}

TDialogFactory::TAccountDialogResult TProgramDialogs::AddAccount(QWidget* owner) {
    TfrmAddAccount dialog(owner);
    TAccountDialogResult result;
    result.Accepted = records::widgets::RunNestedDialog(dialog) == QDialog::Accepted;
    // Copied after a cancelled dialog too, so Accepted has to be read along with it.
    // ProgramsChanged is separate from Accepted and can be reported without it.
    result.NewAccountId = dialog.NewAccountId();
    result.ProgramsChanged = dialog.ProgramsChanged();
    return result;
}

TDialogFactory::TAccountDialogResult TProgramDialogs::AccountProperties(QWidget* owner, int32_t accountId) {
    TfrmAccountProperties dialog(owner, false, accountId);
    TAccountDialogResult result;
    // NewAccountId keeps its initial value here, because this dialog works on the existing account
    // given by accountId.
    result.Accepted = records::widgets::RunNestedDialog(dialog) == QDialog::Accepted;
    result.ProgramsChanged = dialog.ProgramsChanged();
    return result;
}

bool TProgramDialogs::DefaultAccountProperties(QWidget* owner) {
    TfrmDefaultAccountProperties dialog(owner);
    records::widgets::RunNestedDialog(dialog);
    return dialog.ProgramsChanged();
}

TDialogFactory::TAccountManagerResult TProgramDialogs::AccountManager(
    QWidget* owner, const std::function<void(int32_t id)>& closeHeldInbox) {
    TfrmAccountManager dialog(owner);
    dialog.SetCloseHeldInbox(closeHeldInbox);
    // Lets the manager start the import wizard with itself as the owner. The reference to dialog
    // holds because the callback is used during the run, while dialog still exists. A wizard that
    // yields ids 4 and 7 fills ids and gives true; one that imports nothing empties ids and gives
    // false.
    dialog.SetImportAccounts([this, &dialog](std::vector<int32_t>& ids) {
        ids = ImportAccountsWizard(&dialog);
        return !ids.empty();
    });
    records::widgets::RunNestedDialog(dialog);
    TAccountManagerResult result;
    // The lists are collected once the manager has closed, so the caller handles all account
    // changes together.
    result.ActivatedIds = dialog.ActivatedIds();
    result.DeactivatedIds = dialog.DeactivatedIds();
    result.UpdatedIds = dialog.UpdatedIds();
    result.ProgramsChanged = dialog.ProgramsChanged();
    return result;
}

TOptionsRunResult TProgramDialogs::Options(QWidget* owner) { return RunOptionsDialog(owner, false); }

TOptionsRunResult TProgramDialogs::FilteringOptions(QWidget* owner) { return RunOptionsDialog(owner, true); }

TOptionsRunResult TProgramDialogs::Filters(QWidget* owner) {
    // Passing this lets the filters dialog open further dialogs through the same factory, which
    // therefore has to outlive the run.
    TfrmFilters dialog(owner, this);
    records::widgets::RunNestedDialog(dialog);
    // Uses the same result type as the options dialogs, so a caller can treat options saved from
    // either place alike.
    return {.Saved = dialog.OptionsSaved(),
            .InboxRecentRuleChanged = dialog.InboxRecentRuleChanged(),
            .KilledRecentRuleChanged = dialog.KilledRecentRuleChanged()};
}

void TProgramDialogs::Friends(QWidget* owner) { ExecDialog<TfrmFriends>(owner); }

bool TProgramDialogs::ImportFriendsWizard(QWidget* owner) {
    TfrmImportFriendsWizard dialog(owner);
    records::widgets::RunNestedDialog(dialog);
    return dialog.AddressesImported();
}

bool TProgramDialogs::AddFilter(QWidget* owner, const TMessageRecord& message) {
    TfrmAddFilter dialog(owner, message);
    // Here the exit code decides, unlike in ImportFriendsWizard above: anything but Accepted
    // counts as no filter added.
    return records::widgets::RunNestedDialog(dialog) == QDialog::Accepted;
}

bool TProgramDialogs::AddFriend(QWidget* owner, const std::string& sender, const std::string& to) {
    TfrmAddEditFriend dialog(owner, sender, to);
    return records::widgets::RunNestedDialog(dialog) == QDialog::Accepted;
}

TDialogFactory::TRequest TProgramDialogs::Complain(QWidget* owner, int32_t accountId, int32_t position) {
    // The template argument alone picks the dialog; Complain, ForwardMessage and RetrieveMessage
    // share the rule that only an accepted dialog yields a request.
    return RunRequestDialog<TfrmSendComplaintMessage>(owner, accountId, position);
}

TDialogFactory::TRequest TProgramDialogs::ForwardMessage(QWidget* owner, int32_t accountId, int32_t position) {
    return RunRequestDialog<TfrmForwardMessage>(owner, accountId, position);
}

TDialogFactory::TRequest TProgramDialogs::RetrieveMessage(QWidget* owner, int32_t accountId, int32_t position) {
    return RunRequestDialog<TfrmRetrieveMessage>(owner, accountId, position);
}

void TProgramDialogs::NewVersionPrompt(QWidget* owner, const TNewVersion& version) {
    TfrmHasNewVersionPrompt prompt(owner, version.Major, version.Minor, version.Release, version.ReleaseDate,
                                   version.DownloadUrl, version.NewsUrl, version.ReleaseNotes);
    // The answer is not passed on, so the caller cannot tell how the prompt was closed.
    records::widgets::RunNestedDialog(prompt);
}

void TProgramDialogs::DownloadFiltersUpdates(QWidget* owner, const TFiltersDownload& download,
                                             const std::function<bool()>& checksRunning) {
    TfrmDownloadFiltersUpdates dialog(owner, download.Updates, download.LastNumber, download.FirstNumber,
                                      download.PlugIn);
    // Given as a function and not as a value, so the dialog can ask for the current state while it
    // is open. It is set before the run for that reason.
    dialog.SetChecksRunning(checksRunning);
    records::widgets::RunNestedDialog(dialog);
}

void TProgramDialogs::Password(QWidget* owner) { ExecDialog<TfrmPassword>(owner); }

void TProgramDialogs::About(QWidget* owner) { ExecDialog<TfrmAbout>(owner); }

}  // namespace app
