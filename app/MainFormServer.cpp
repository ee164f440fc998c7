// The message commands that need a mail server, and re-filtering: the
// window's handlers, carried out by its server commands presenter
// (app/ServerCommandsPresenter), and the progress panel of a run.
#include "app/MainForm.h"
#include "app/ServerCommandsPresenter.h"
#include "checking/ApplyFilters.h"
#include "checking/CheckAccounts.h"

namespace app {

void TfrmMain::btnApplyFiltersCancelClick() { serverCommands_->CancelApplyFilters(); }

void TfrmMain::actnMessageApplyFiltersExecute() { serverCommands_->ApplyFiltersToSelected(); }
void TfrmMain::actnMessageQuickOperateAllApplyFiltersExecute() { serverCommands_->ApplyFiltersToAll(); }
void TfrmMain::actnMessageKillExecute() { serverCommands_->Kill(); }
void TfrmMain::actnMessageKillAllSpamExecute() { serverCommands_->KillAllSpam(); }
void TfrmMain::actnMessageSendErrorMessageExecute() { serverCommands_->SendErrorMessage(); }
void TfrmMain::actnMessageComplainExecute() { serverCommands_->Complain(); }
void TfrmMain::actnMessageForwardExecute() { serverCommands_->Forward(); }
void TfrmMain::actnMessageRetrieveExecute() { serverCommands_->Retrieve(); }
void TfrmMain::actnMessageReportSpamExecute() { serverCommands_->ReportSpam(); }
void TfrmMain::actnAccountAdvancedClearInboxOnServerExecute() { serverCommands_->ClearInboxOnServer(); }

}  // namespace app
