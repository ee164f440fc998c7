// The accounts in the main window: their counters, the inboxes the window
// holds and the account operations.
#include "app/MainForm.h"

#include <QStandardItemModel>

#include "records/AccountsFile.h"

void TfrmMain::BuildAccountTree(TAccountsFile&) {}

void TfrmMain::LoadCounters(TAccountsFile&) {}

void TfrmMain::SaveCounters() {
    for (auto& [id, info] : AccountInfos)
        if (TInboxFile* inbox = info->GetInboxFile()) inbox->WriteCounters(info->TotalCount, info->UnreadCount);
}
