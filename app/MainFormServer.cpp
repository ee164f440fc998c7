// The message commands that need a mail server, and re-filtering.
#include "app/MainForm.h"

void TfrmMain::actnMessageKillExecute() {}
void TfrmMain::actnMessageKillAllSpamExecute() {}
void TfrmMain::actnMessageApplyFiltersExecute() {}
void TfrmMain::actnMessageQuickOperateAllApplyFiltersExecute() {}
void TfrmMain::actnMessageSendErrorMessageExecute() {}
void TfrmMain::actnMessageComplainExecute() {}
void TfrmMain::actnMessageForwardExecute() {}
void TfrmMain::actnMessageRetrieveExecute() {}
void TfrmMain::actnMessageReportSpamExecute() {}
void TfrmMain::actnAccountAdvancedClearInboxOnServerExecute() {}
