/*
 * Routes each dialog call to the test's callback when one is set, and otherwise to the program's
 * dialog or, for those held back by programDialogs_, to an empty result. The callbacks are looked
 * at on every call, so a test can set or clear one while the window lives. A callback wins even
 * after UseProgramDialogs.
 */
#include "gui/TestDialogs.h"

using app::TDialogFactory;
using app::TProgramDialogs;

namespace testsupport {

bool TTestDialogs::FirstUseWizard() {
    if (OnFirstUseWizard) return OnFirstUseWizard();
    // The qualified name calls the base version directly; a plain call would enter this override
    // again without end.
    return programDialogs_ && TProgramDialogs::FirstUseWizard();
}

bool TTestDialogs::MailProgramManager(QWidget* owner) {
    if (OnMailProgramManager) return OnMailProgramManager(owner);
    return programDialogs_ && TProgramDialogs::MailProgramManager(owner);
}

bool TTestDialogs::WebpageManager(QWidget* owner) {
    if (OnWebpageManager) return OnWebpageManager(owner);
    return programDialogs_ && TProgramDialogs::WebpageManager(owner);
}

int TTestDialogs::AutoDetectMailPrograms() {
    if (OnAutoDetectMailPrograms) return OnAutoDetectMailPrograms();
    return programDialogs_ ? TProgramDialogs::AutoDetectMailPrograms() : 0;
}

std::vector<int32_t> TTestDialogs::ImportAccountsWizard(QWidget* owner) {
    if (OnImportAccountsWizard) return OnImportAccountsWizard(owner);
    return programDialogs_ ? TProgramDialogs::ImportAccountsWizard(owner) : std::vector<int32_t>();
}

TDialogFactory::TImportWizardResult TTestDialogs::ImportWizard(QWidget* owner) {
    if (OnImportWizard) return OnImportWizard(owner);
    return programDialogs_ ? TProgramDialogs::ImportWizard(owner) : TImportWizardResult();
}

void TTestDialogs::DownloadFiltersUpdates(QWidget* owner, const TFiltersDownload& download,
                                          const std::function<bool()>& checksRunning) {
    // programDialogs_ plays no part here: without a callback the program's download runs.
    // checksRunning reaches only that one, as the callback has no parameter for it.
    if (OnDownloadFiltersUpdates)
        OnDownloadFiltersUpdates(owner, download);
    else
        TProgramDialogs::DownloadFiltersUpdates(owner, download, checksRunning);
}

TDialogFactory::TAccountDialogResult TTestDialogs::AddAccount(QWidget* owner) {
    return OnAddAccount ? OnAddAccount(owner) : TProgramDialogs::AddAccount(owner);
}

TDialogFactory::TAccountDialogResult TTestDialogs::AccountProperties(QWidget* owner, int32_t accountId) {
    return OnAccountProperties ? OnAccountProperties(owner, accountId)
                               : TProgramDialogs::AccountProperties(owner, accountId);
}

TDialogFactory::TAccountManagerResult TTestDialogs::AccountManager(
    QWidget* owner, const std::function<void(int32_t id)>& closeHeldInbox) {
    // A test's callback does not receive closeHeldInbox, so a held inbox is closed through it only
    // when the program's manager runs.
    return OnAccountManager ? OnAccountManager(owner) : TProgramDialogs::AccountManager(owner, closeHeldInbox);
}

}  // namespace testsupport
