#include "gui/TestDialogs.h"

namespace testsupport {

bool TTestDialogs::FirstUseWizard() {
    if (OnFirstUseWizard) return OnFirstUseWizard();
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
    if (OnDownloadFiltersUpdates)
        OnDownloadFiltersUpdates(owner, download);
    else
        TProgramDialogs::DownloadFiltersUpdates(owner, download, checksRunning);
}

}  // namespace testsupport
