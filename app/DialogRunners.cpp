/*
 * Gives the window class its runners, each of which builds a dialog for one call, runs it modally
 * and copies the results out before the dialog is destroyed. What exec returns is not used: the
 * outcome is read from the dialog's own fields, so it does not hang on how the dialog was closed.
 */
#include "app/DialogRunners.h"

#include "app/MainForm.h"
#include "config/FirstUseWizardForm.h"
#include "config/ImportAccountsWizardForm.h"
#include "config/MailProgramDetection.h"
#include "config/MailProgramManagerForm.h"
#include "config/WebpageManagerForm.h"

void InstallDialogRunners() {
    TfrmMain::MailProgramManagerRunner = [](QWidget* owner) {
        TfrmMailProgramManager dialog(owner);
        dialog.exec();
        return dialog.Changed;
    };
    TfrmMain::WebpageManagerRunner = [](QWidget* owner) {
        TfrmWebpageManager dialog(owner);
        dialog.exec();
        return dialog.Changed;
    };
    TfrmMain::AutoDetectMailProgramsRunner = [] {
        bool defaultChanged = false;
        // The call needs a variable for its first argument, but its value is not passed on; the
        // window gets only the returned number.
        return AutoDetectMailPrograms(defaultChanged, true, true);
    };
    TfrmMain::ImportAccountsWizardRunner = [](QWidget* owner) {
        TfrmImportAccountsWizard dialog(owner);
        dialog.exec();
        // The ids count only when the wizard reports an import; otherwise the list is empty.
        return dialog.AccountsImported ? dialog.ImportedAccountIds : std::vector<int32_t>();
    };
    TfrmMain::ImportWizardRunner = [](QWidget* owner) {
        TfrmFirstUseWizard dialog(owner, true);
        dialog.exec();
        TfrmMain::TImportWizardResult result;
        result.ProgramsAdded = dialog.ProgramsChanged;
        result.AddedAccountIds = dialog.AddedAccountIds;
        result.FriendsImported = dialog.FriendsImported;
        return result;
    };
}
