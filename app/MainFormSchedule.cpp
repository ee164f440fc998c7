// The check schedule and the check commands.
#include "app/MainForm.h"

#include "checking/CheckAccounts.h"
#include "records/AccountsFile.h"

void TfrmMain::BuildCheckMenus(TAccountsFile&) {}
bool TfrmMain::IsAutoCheckOff() const { return Suspended; }
void TfrmMain::ShowNextCheckTime() {}
void TfrmMain::UpdateCheckTimer() {}
void TfrmMain::CheckAtStartup(bool) {}
void TfrmMain::UpdateToolbar() {}

void TfrmMain::StopAllChecks() {
    if (CheckManager) CheckManager->StopAllChecks();
}
