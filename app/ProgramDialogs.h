/*
 * Overrides the factory's calls with real dialogs, so that code holding only a TDialogFactory
 * reference, as TServerCommandsPresenter does, can open them without including any dialog's
 * header. The class adds no fields of its own.
 */
#pragma once
// The program's own dialogs behind the dialog factory.
#include "app/DialogFactory.h"

namespace app {

class TProgramDialogs : public TDialogFactory {
public:
    bool FirstUseWizard() override;
    // True only when the login form was accepted; closing it in another way counts as a refusal.
    bool Login() override;
    bool MailProgramManager(QWidget* owner) override;
    bool WebpageManager(QWidget* owner) override;
    int AutoDetectMailPrograms() override;
    std::vector<int32_t> ImportAccountsWizard(QWidget* owner) override;
    TImportWizardResult ImportWizard(QWidget* owner) override;
    TAccountDialogResult AddAccount(QWidget* owner) override;
    TAccountDialogResult AccountProperties(QWidget* owner, int32_t accountId) override;
    bool DefaultAccountProperties(QWidget* owner) override;
    TAccountManagerResult AccountManager(QWidget* owner, const std::function<void(int32_t id)>& closeHeldInbox) override;
    // Options, FilteringOptions and Filters report through one type, whose flags come from the
    // dialog and not from its exit code.
    filterui::TOptionsRunResult Options(QWidget* owner) override;
    filterui::TOptionsRunResult FilteringOptions(QWidget* owner) override;
    filterui::TOptionsRunResult Filters(QWidget* owner) override;
    void Friends(QWidget* owner) override;
    bool ImportFriendsWizard(QWidget* owner) override;
    bool AddFilter(QWidget* owner, const filtering::TMessageRecord& message) override;
    bool AddFriend(QWidget* owner, const std::string& sender, const std::string& to) override;
    // Empty unless the dialog was accepted, so test the request before using it.
    TRequest Complain(QWidget* owner, int32_t accountId, int32_t position) override;
    TRequest ForwardMessage(QWidget* owner, int32_t accountId, int32_t position) override;
    TRequest RetrieveMessage(QWidget* owner, int32_t accountId, int32_t position) override;
    void NewVersionPrompt(QWidget* owner, const TNewVersion& version) override;
    void DownloadFiltersUpdates(QWidget* owner, const TFiltersDownload& download,
                                const std::function<bool()>& checksRunning) override;
    void Password(QWidget* owner) override;
    void About(QWidget* owner) override;
};

}  // namespace app
