// The accounts in the main window: their entries with counters, log tabs and
// schedules, their nodes in the account tree, and what the window does when
// accounts enter or leave it.
#include "app/MainForm.h"

#include <algorithm>

#include <QTabWidget>
#include <QTreeView>

#include "app/AppTexts.h"
#include "checking/CheckAccounts.h"
#include "platform/QtText.h"
#include "platform/StringTable.h"
#include "records/AccountsFile.h"
#include "records/CommonProcs.h"
#include "records/RecordTexts.h"

using filtering::TInboxFile;

using records::ReportUnableToWrite;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TBusyCursorScope;
using records::sConfirm;

namespace app {

namespace {
bool Contains(const std::vector<int32_t>& ids, int32_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); }
}  // namespace

// ---------------------------------------------------------------------------
// Entries and nodes

QModelIndex TfrmMain::AddAccountInfo(const TAccountRecord& record) {
    // The old entry leaves first, so its tab goes before the new one comes.
    AccountInfos.erase(record.Id);
    AccountInfos[record.Id] = std::make_unique<TAccountInfo>(*this, record);
    schedule_.RemoveAccount(record.Id);
    schedule_.SetAccount(record.Id, record);
    return accountTree_->AddAccountNodes(record.Id, record.AccountName);
}

// ---------------------------------------------------------------------------
// Counters

void TfrmMain::LoadCounters(TAccountsFile& accounts) {
    TAccountInfo& all = *AccountInfos.at(-1);
    all.TotalCount = {};
    all.UnreadCount = {};
    TAccountRecord record;
    std::vector<int32_t> ids;
    accounts.First();
    while (!accounts.Eof()) {
        accounts.Read(record);
        if (record.Active) ids.push_back(record.Id);
        accounts.Next();
    }
    accounts.EndScan();
    LoadCountersOf(ids);
}

void TfrmMain::LoadAccountCounters(int32_t id) {
    auto found = AccountInfos.find(id);
    if (id == -1 || found == AccountInfos.end()) return;
    TAccountInfo& info = *found->second;
    if (TInboxFile* inbox = info.GetInboxFile()) inbox->ReadCounters(info.TotalCount, info.UnreadCount);
    TAccountInfo& all = *AccountInfos.at(-1);
    for (int status = 0; status < 3; ++status) {
        all.TotalCount[status] += info.TotalCount[status];
        all.UnreadCount[status] += info.UnreadCount[status];
    }
}

void TfrmMain::LoadCountersOf(const std::vector<int32_t>& ids) {
    for (int32_t id : ids) LoadAccountCounters(id);
}

void TfrmMain::SaveCounters() {
    // Every account in the window is an active account of the accounts file.
    for (auto& [id, info] : AccountInfos)
        if (id != -1) SaveAccountCounters(id);
}

void TfrmMain::SaveAccountCounters(int32_t id) {
    auto found = AccountInfos.find(id);
    if (id != -1 && found != AccountInfos.end()) found->second->SaveCounters();
}

// ---------------------------------------------------------------------------
// Accounts entering and leaving the window

void TfrmMain::AddAccounts(const std::vector<int32_t>& ids) {
    TAccountsFile accounts;
    int added = 0;
    for (int32_t id : ids) {
        TAccountRecord record;
        if (id == -1 || AccountInfos.count(id) || !accounts.FindById(record, id) || !record.Active) continue;
        AddAccountInfo(record);
        CheckManager->AddAccount(id);
        ++added;
    }
    AccountCount += added;
    checkCommands_->BuildCheckMenus(accounts);
    UpdateToolbar();
    checkCommands_->UpdateCheckTimer();
}

void TfrmMain::AddAccountById(int32_t id) { AddAccounts({id}); }

void TfrmMain::UpdateAccounts(const std::vector<int32_t>& ids) {
    TAccountsFile accounts;
    for (int32_t id : ids) {
        TAccountRecord record;
        auto found = AccountInfos.find(id);
        if (id == -1 || found == AccountInfos.end() || !accounts.FindById(record, id)) continue;
        TAccountInfo& info = *found->second;
        if (AccountTreeModel->AccountRow(id) >= 0) {
            AccountTreeModel->SetAccountCaption(id, platform::StoredTextToQString(record.AccountName));
            accountTree_->RefreshAccountNodes({id});
        }
        const int tab = pgctrCheckStatus->indexOf(info.LogPage);
        if (tab >= 0) pgctrCheckStatus->setTabText(tab, platform::StoredTextToQString(record.AccountName));
        schedule_.SetAccount(id, record);
    }
    checkCommands_->BuildCheckMenus(accounts);
    checkCommands_->UpdateCheckTimer();
}

void TfrmMain::UpdateSelectedAccount() { UpdateAccounts({accountTree_->GetSelectedAccountId()}); }

void TfrmMain::DeleteAccounts(const std::vector<int32_t>& ids) {
    TAccountsFile accounts;
    int deleted = 0;
    for (int32_t id : ids) {
        auto found = AccountInfos.find(id);
        if (id == -1 || found == AccountInfos.end()) continue;
        if (accounts.AccountExists(id)) SaveAccountCounters(id);
        AccountTreeModel->RemoveAccount(id);
        TAccountInfo& info = *found->second;
        TAccountInfo& all = *AccountInfos.at(-1);
        for (int status = 0; status < 3; ++status) {
            all.TotalCount[status] -= info.TotalCount[status];
            all.UnreadCount[status] -= info.UnreadCount[status];
        }
        accountTree_->RefreshAccountNodes({-1});
        AccountInfos.erase(found);
        schedule_.RemoveAccount(id);
        CheckManager->DeleteAccount(id);
        ++deleted;
    }
    AccountCount -= deleted;
    checkCommands_->BuildCheckMenus(accounts);
    UpdateToolbar();
    checkCommands_->UpdateCheckTimer();
}

void TfrmMain::DeleteSelectedAccount() { DeleteAccounts({accountTree_->GetSelectedAccountId()}); }

bool TfrmMain::AllAccountsSelected() const { return accountTree_->GetSelectedAccountId() == -1; }

// ---------------------------------------------------------------------------
// The account commands

void TfrmMain::AfterAccountAdd(bool accepted, int32_t newAccountId, bool programsChanged) {
    if (accepted) AddAccountById(newAccountId);
    if (programsChanged) checkCommands_->BuildProgramMenus();
}

void TfrmMain::AfterAccountProperties(bool accepted, bool programsChanged) {
    const int32_t id = accountTree_->GetSelectedAccountId();
    if (accepted && id != -1) {
        bool active = false;
        {
            TAccountsFile accounts;
            TAccountRecord record;
            active = accounts.FindById(record, id) && record.Active;
        }
        if (active)
            UpdateSelectedAccount();
        else
            DeleteSelectedAccount();
    }
    if (programsChanged) checkCommands_->BuildProgramMenus();
}

void TfrmMain::AfterAccountManager(const std::vector<int32_t>& activatedIds,
                                   const std::vector<int32_t>& deactivatedIds,
                                   const std::vector<int32_t>& updatedIds) {
    TBusyCursorScope busy;
    if (!activatedIds.empty()) AfterAccountImport(activatedIds);
    if (!deactivatedIds.empty()) {
        DeleteAccounts(deactivatedIds);
        if (AllAccountsSelected()) RefreshMessageList();
    }
    if (!updatedIds.empty()) UpdateAccounts(updatedIds);
}

void TfrmMain::AfterAccountImport(const std::vector<int32_t>& importedIds) {
    if (importedIds.empty()) return;
    TBusyCursorScope busy;
    // Only the ids that really enter the window bring their counters.
    std::vector<int32_t> entering;
    for (int32_t id : importedIds)
        if (id != -1 && !AccountInfos.count(id) && !Contains(entering, id)) entering.push_back(id);
    AddAccounts(entering);
    std::vector<int32_t> added;
    for (int32_t id : entering)
        if (AccountInfos.count(id)) added.push_back(id);
    LoadCountersOf(added);
    accountTree_->RefreshAccountNodes(added);
    if (AllAccountsSelected()) RefreshMessageList();
}

void TfrmMain::actnAccountDeleteExecute() {
    if (ProgramBusy()) return;
    const int32_t id = accountTree_->GetSelectedAccountId();
    if (id == -1) return;
    const auto answer = MessageBox(platform::LoadStr(sDeleteAccountQuestion), platform::LoadStr(sConfirm),
                                   platform::TMessageKind::Question, platform::TBoxButtons::YesNo);
    if (answer != platform::TBoxAnswer::Yes) return;
    THoldAutoCheck hold(*this);
    if (auto found = AccountInfos.find(id); found != AccountInfos.end()) found->second->CloseInboxFile();
    {
        TAccountsFile accounts;
        if (!accounts.DeleteAccount(id)) {
            // The account stays, in the file as in the window.
            ReportUnableToWrite(accounts);
            return;
        }
    }
    DeleteAccounts({id});
}

}  // namespace app
