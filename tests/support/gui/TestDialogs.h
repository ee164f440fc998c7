#pragma once
// The dialogs of the window tests: the program's own dialogs, except where a
// test puts its own in place through an On... member. The first-use wizard,
// the import wizards, the mail-program and web-page managers and the
// mail-program search open nothing and report nothing unless the test sets
// their On... member or asks for the program's own (UseProgramDialogs). The
// account dialogs (add, properties, manager) are the program's unless the
// test sets their On... member.
#include <functional>

#include "app/ProgramDialogs.h"

namespace testsupport {

class TTestDialogs : public app::TProgramDialogs {
public:
    std::function<bool()> OnFirstUseWizard;
    std::function<bool(QWidget* owner)> OnMailProgramManager;
    std::function<bool(QWidget* owner)> OnWebpageManager;
    std::function<int()> OnAutoDetectMailPrograms;
    std::function<std::vector<int32_t>(QWidget* owner)> OnImportAccountsWizard;
    std::function<TImportWizardResult(QWidget* owner)> OnImportWizard;
    std::function<void(QWidget* owner, const TFiltersDownload& download)> OnDownloadFiltersUpdates;
    std::function<TAccountDialogResult(QWidget* owner)> OnAddAccount;
    std::function<TAccountDialogResult(QWidget* owner, int32_t accountId)> OnAccountProperties;
    std::function<TAccountManagerResult(QWidget* owner)> OnAccountManager;

    // From now on the dialogs without an On... member set are the program's.
    void UseProgramDialogs() { programDialogs_ = true; }

    bool FirstUseWizard() override;
    bool MailProgramManager(QWidget* owner) override;
    bool WebpageManager(QWidget* owner) override;
    int AutoDetectMailPrograms() override;
    std::vector<int32_t> ImportAccountsWizard(QWidget* owner) override;
    TImportWizardResult ImportWizard(QWidget* owner) override;
    void DownloadFiltersUpdates(QWidget* owner, const TFiltersDownload& download,
                                const std::function<bool()>& checksRunning) override;
    TAccountDialogResult AddAccount(QWidget* owner) override;
    TAccountDialogResult AccountProperties(QWidget* owner, int32_t accountId) override;
    TAccountManagerResult AccountManager(QWidget* owner, const std::function<void(int32_t id)>& closeHeldInbox) override;

private:
    bool programDialogs_ = false;
};

}  // namespace testsupport
