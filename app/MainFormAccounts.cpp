// The accounts in the main window: their mail state, log tabs and
// schedules, their nodes in the account tree, and what the window does when
// accounts enter or leave it.
#include "app/MainForm.h"

#include <QTabWidget>
#include <QTreeView>

#include "app/AppTexts.h"
#include "checking/CheckAccounts.h"
#include "platform/QtText.h"
#include "platform/StringTable.h"
#include "records/AccountsFile.h"
#include "records/CommonProcs.h"
#include "records/RecordTexts.h"

using records::TAccountRecord;
using records::TAccountsFile;
using records::TBusyCursorScope;
using records::sConfirm;

namespace app {

// ---------------------------------------------------------------------------
// Entries and nodes

void TfrmMain::AddAccountInfo(int32_t id, const TAccountRecord* record) {
    const std::string caption = record ? record->AccountName : platform::LoadStr(sAllAccounts);
    // The old tab leaves first, so that it goes before the new one comes.
    AccountLogs.erase(id);
    mailState_.AddAccountInfo(id);
    AccountLogs[id] = std::make_unique<TAccountLog>(*this, id, caption);
    // All Accounts comes without a record and so gets no schedule entry here. For an account
    // entered again under a known id the old entry goes first, while UpdateAccounts sets the new
    // values over the entry already there.
    if (record) {
        schedule_.RemoveAccount(id);
        schedule_.SetAccount(id, *record);
    }
}

// ---------------------------------------------------------------------------
// Accounts entering and leaving the window

std::vector<int32_t> TfrmMain::AddAccounts(const std::vector<int32_t>& ids) {
    TAccountsFile accounts;
    std::vector<int32_t> added;
    // The records returned decide what enters, so the ids handed back follow their order and not
    // that of the ids passed in.
    for (const TAccountRecord& record : mailState_.EnteringAccounts(ids, accounts)) {
        AddAccountInfo(record.Id, &record);
        accountTree_->AddAccountNodes(record.Id, record.AccountName);
        CheckManager->AddAccount(record.Id);
        added.push_back(record.Id);
    }
    // Done once after the loop, and also when no account entered.
    checkCommands_->BuildCheckMenus(accounts);
    UpdateToolbar();
    checkCommands_->UpdateCheckTimer();
    return added;
}

void TfrmMain::AddAccountById(int32_t id) { AddAccounts({id}); }

// Renews the name and schedule of accounts already in the window, leaving their log and mail state
// as they are.
void TfrmMain::UpdateAccounts(const std::vector<int32_t>& ids) {
    TAccountsFile accounts;
    for (int32_t id : ids) {
        TAccountRecord record;
        auto found = AccountLogs.find(id);
        // The log map tells which accounts are in the window. All Accounts can have a log there
        // too, under -1, so it needs its own test.
        if (id == -1 || found == AccountLogs.end() || !accounts.FindById(record, id)) continue;
        if (AccountTreeModel->AccountRow(id) >= 0) {
            AccountTreeModel->SetAccountCaption(id, platform::StoredTextToQString(record.AccountName));
            accountTree_->RefreshAccountNodes({id});
        }
        // The position is looked up by page each time, since tabs shift as others go; indexOf
        // gives -1 for a page not in the control.
        const int tab = pgctrCheckStatus->indexOf(found->second->LogPage);
        if (tab >= 0) pgctrCheckStatus->setTabText(tab, platform::StoredTextToQString(record.AccountName));
        schedule_.SetAccount(id, record);
    }
    checkCommands_->BuildCheckMenus(accounts);
    checkCommands_->UpdateCheckTimer();
}

// With All Accounts selected the id is -1, which the loop skips: only the menus and the timer are
// renewed.
void TfrmMain::UpdateSelectedAccount() { UpdateAccounts({accountTree_->GetSelectedAccountId()}); }

void TfrmMain::DeleteAccounts(const std::vector<int32_t>& ids) {
    TAccountsFile accounts;
    const std::vector<int32_t> deleted = mailState_.RemoveAccounts(ids, accounts);
    // Only ids the mail state really removed are taken out of the other parts: for {5, -1} with
    // account 5 in the window, that is 5 alone.
    for (int32_t id : deleted) {
        AccountTreeModel->RemoveAccount(id);
        AccountLogs.erase(id);
        schedule_.RemoveAccount(id);
        CheckManager->DeleteAccount(id);
    }
    if (!deleted.empty()) accountTree_->RefreshAccountNodes({-1});
    checkCommands_->BuildCheckMenus(accounts);
    UpdateToolbar();
    checkCommands_->UpdateCheckTimer();
}

void TfrmMain::DeleteSelectedAccount() { DeleteAccounts({accountTree_->GetSelectedAccountId()}); }

// ---------------------------------------------------------------------------
// The account commands

void TfrmMain::AfterAccountImport(const std::vector<int32_t>& importedIds) {
    if (importedIds.empty()) return;
    TBusyCursorScope busy;
    // Only the ids that really enter the window bring their counters.
    const std::vector<int32_t> added = AddAccounts(importedIds);
    // AddAccounts made the nodes before these counters were loaded, so the captions are refreshed
    // after this step.
    mailState_.LoadCountersOf(added);
    accountTree_->RefreshAccountNodes(added);
    if (accountTree_->GetSelectedAccountId() == -1) RefreshMessageList();
}

void TfrmMain::actnAccountDeleteExecute() {
    // Read before the question is shown, so the answer applies to the account it was asked about.
    const int32_t id = accountTree_->GetSelectedAccountId();
    if (id == -1 || !Allows(TCommand::AccountDelete)) return;
    const auto answer = MessageBox(platform::LoadStr(sDeleteAccountQuestion), platform::LoadStr(sConfirm),
                                   platform::TMessageKind::Question, platform::TBoxButtons::YesNo);
    if (answer != platform::TBoxAnswer::Yes) return;
    // Held until the function returns, across both the record's deletion and the account's leaving
    // the window.
    THoldAutoCheck hold(schedule_);
    const TCommandResult result = mailState_.DeleteAccountRecord(id);
    if (!result.FailedFiles.empty()) {
        // The account stays, in the file as in the window.
        const std::string text = platform::FmtLoadStr(records::sUnableToWriteFile, {result.FailedFiles.front()});
        records::ShowMessageWhenUnlocked(platform::TMessageKind::Error, text);
        return;
    }
    // Runs only once the record is deleted: DeleteAccounts opens the accounts file anew and builds
    // the check menus from it.
    DeleteAccounts({id});
}

}  // namespace app
