// The message commands that need a mail server, and re-filtering. None of
// them talks to a server: the requests for the accounts concerned come from
// servercommands (app/models/ServerCommands) and go to the check manager
// without force. They change no row, record or counter themselves
// (re-filtering rewrites reasons and marks only); the workers' callbacks show
// what was done.
#include <algorithm>

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "app/MainForm.h"
#include "app/MessageViewModel.h"
#include "app/models/ServerCommands.h"
#include "checking/ApplyFilters.h"
#include "checking/CheckAccounts.h"
#include "checking/ComplaintRecipients.h"
#include "filtering/InboxFile.h"
#include "filtering/FilterVocabulary.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/QtText.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/RecordTexts.h"
#include "records/Settings.h"
#include "app/AppTexts.h"

using app::models::TMessageItemData;
namespace folders = app::models::folders;
namespace servercommands = app::models::servercommands;

using filtering::MessageKindSpam;
using filtering::ReadEverything;
using filtering::ReadUidlOnly;

using records::AppInfo;
using records::ReportSpamAddress;
using records::TBusyCursorScope;
using records::TSettings;
using records::sConfirm;

using checking::TAppliedFilter;
using checking::TApplyFilterItem;
using checking::TApplyFiltersJob;
using checking::TCheckAccountParas;
using namespace folders;

namespace app {

namespace {
// Messages from which a re-filtering run shows its progress at once.
constexpr size_t LargeApplyFiltersRun = 2000;
// How long a smaller run goes before its progress shows.
constexpr int ApplyFiltersProgressDelay = 500;

bool IsKilledKind(int kind) { return kind == fkKilled || kind == fkKilledRecent || kind == fkKilledUnread; }

// A command's shortcut acts on the state of the moment, not on the state the
// menu was last opened in: a message command needs a shown list, no start-up
// update check and, when it works on rows, a selected one.
bool MessageCommandAllowed(const TMessageListPresenter& list, bool updating, bool needsRow) {
    return servercommands::MessageCommandAllowed(list.ShownKind(), updating, needsRow,
                                                 needsRow && list.FirstSelectedRow() >= 0);
}

// Gives a command's requests to the check manager.
void HandOver(checking::TCheckAccounts& manager, const servercommands::THandOver& handOver) {
    using TKind = servercommands::THandOver::TKind;
    if (handOver.Kind == TKind::One)
        manager.CheckAccount(handOver.Requests.front());
    else if (handOver.Kind == TKind::Several)
        manager.CheckAccounts(handOver.Requests);  // none: a plain check of every account
}

}  // namespace

void TfrmMain::RunRequestDialog(
    const std::function<TDialogFactory::TRequest(int32_t accountId, int32_t position)>& open) {
    if (!MessageCommandAllowed(*messageList_, UpdateCheckRunning(), true)) return;
    const TMessageItemData data = MessageListModel->Row(messageList_->FirstSelectedRow()).Data;
    if (!mailState_.AccountInfoOf(data.AccountId)) return;
    if (const TDialogFactory::TRequest request = open(data.AccountId, data.RecordPos)) CheckManager->CheckAccount(*request);
}

// ---------------------------------------------------------------------------
// Re-filtering

void TfrmMain::ApplyFiltersToRows(const std::vector<int>& rows) {
    if (ApplyFiltersJob) return;
    // The rows of the accounts the window lists, in list order: a plain copy
    // into a list made in one piece (a whole inbox's rows are copied while
    // the window waits). Rows of one account mostly follow each other: its
    // lookup is made once per run of them, not once per row.
    std::vector<TApplyFilterItem> items(rows.size());
    TApplyFilterItem* item = items.data();
    int32_t lastAccount = 0;
    bool looked = false, lastListed = false;
    for (const int *row = rows.data(), *end = row + rows.size(); row != end; ++row) {
        const TMessageItemData& data = MessageListModel->Row(*row).Data;
        if (!looked || data.AccountId != lastAccount) {
            looked = true;
            lastAccount = data.AccountId;
            lastListed = mailState_.AccountInfoOf(data.AccountId) != nullptr;
        }
        if (!lastListed) continue;
        item->accountId = data.AccountId;
        item->position = data.RecordPos;
        ++item;
    }
    items.resize(static_cast<size_t>(item - items.data()));
    {
        // The files are opened here, where one that cannot be opened ends
        // in the fatal file error; the worker gets them for itself.
        TBusyCursorScope busy;
        ApplyFiltersJob = TApplyFiltersJob::Open(
            accountTree_->GetSelectedFolderKind(), std::move(items),
            [this](const TApplyFiltersJob::TBatch& batch, size_t done) {
                ShowAppliedFilters(batch);
                prgbrApplyFilters->setValue(static_cast<int>(done));
            },
            [this](bool canceled, const std::string& error) { ApplyFiltersEnded(canceled, error); });
    }
    ApplyFiltersFailures = std::make_unique<TWriteFailures>();
    TApplyFiltersJob* job = ApplyFiltersJob.get();
    prgbrApplyFilters->setRange(0, static_cast<int>(job->Count()));
    prgbrApplyFilters->setValue(0);
    // A small run shows its progress only when it takes a moment; a large
    // one at once.
    if (job->Count() >= LargeApplyFiltersRun)
        ShowApplyFiltersProgress();
    else
        QTimer::singleShot(ApplyFiltersProgressDelay, job, [this] {
            if (ApplyFiltersJob) ShowApplyFiltersProgress();
        });
    job->Start();
    // The commands that wait for the program to be free grey now.
    UpdateToolbar();
}

void TfrmMain::btnApplyFiltersCancelClick() {
    if (ApplyFiltersJob) ApplyFiltersJob->Cancel();
}

void TfrmMain::ShowApplyFiltersProgress() {
    // Shown also when the user has switched the status bar off: a run can
    // always be cancelled.
    if (stsbrMain->isHidden()) {
        stsbrMain->show();
        UpdateCheckStatusPanelVisibility();
        centralWidget()->layout()->activate();
        LayoutCheckStatusPane();
    }
    pnlApplyFilters->show();
}

void TfrmMain::HideApplyFiltersProgress() {
    pnlApplyFilters->hide();
    if (!mnuViewShowStatusBar->isChecked() && !stsbrMain->isHidden()) {
        stsbrMain->hide();
        UpdateCheckStatusPanelVisibility();
        centralWidget()->layout()->activate();
        LayoutCheckStatusPane();
    }
}

void TfrmMain::ShowAppliedFilters(const std::vector<TAppliedFilter>& batch) {
    int first = MessageListModel->rowCount(), last = -1;
    for (const TAppliedFilter& applied : batch) {
        if (!applied.result.failure.empty()) {
            // Not judged: the row stays as its record does.
            if (ApplyFiltersFailures) ApplyFiltersFailures->NoteJudgingFailure(applied.result.failure);
            continue;
        }
        if (!applied.unwrittenFile.empty()) {
            if (ApplyFiltersFailures) ApplyFiltersFailures->Note(applied.unwrittenFile);
            // The row shows what the file holds, or stays when that is not known.
            if (!applied.result.stored) continue;
        }
        // Found again: a check may have added or moved rows meanwhile.
        const int row = MessageListModel->FindRow(applied.item.accountId, static_cast<int32_t>(applied.item.position));
        if (row < 0) continue;
        MessageListModel->SetReason(row, applied.result.reason);
        MessageListModel->ItemData(row).MarkWord = applied.result.markWord;
        first = std::min(first, row);
        last = std::max(last, row);
    }
    // The run goes in list order: one redraw over the batch's few rows.
    MessageListModel->RowsChanged(first, last);
}

void TfrmMain::ApplyFiltersEnded(bool canceled, const std::string& error) {
    HideApplyFiltersProgress();
    // The job is inside its own call here: it goes once that returned.
    TApplyFiltersJob* job = ApplyFiltersJob.release();
    job->deleteLater();
    // One box for the files the run could not change and the messages it could not judge.
    ApplyFiltersFailures.reset();
    UpdateToolbar();
    if (!error.empty()) {
        MessageBox(error, AppInfo.ProductName, platform::TMessageKind::Error, platform::TBoxButtons::Ok);
        return;
    }
    // A cancelled run deletes nothing on the server: its marks stay as judged.
    if (canceled) return;
    job->HandOverRequests([this](const TCheckAccountParas& request) { CheckManager->CheckAccount(request); });
}

bool TfrmMain::BusyBesidesUpdateCheck() const {
    return (CheckManager && CheckManager->IsChecking()) || ApplyingFilters();
}

void TfrmMain::ApplyFiltersToSelected() {
    if (MessageCommandAllowed(*messageList_, UpdateCheckRunning(), true)) ApplyFiltersToRows(messageList_->SelectedRows());
}

void TfrmMain::ApplyFiltersToAll() {
    if (MessageCommandAllowed(*messageList_, UpdateCheckRunning(), false)) ApplyFiltersToRows(messageList_->AllRows());
}

void TfrmMain::actnMessageApplyFiltersExecute() { ApplyFiltersToSelected(); }
void TfrmMain::actnMessageQuickOperateAllApplyFiltersExecute() { ApplyFiltersToAll(); }

// ---------------------------------------------------------------------------
// Kill

void TfrmMain::KillRows(const std::vector<int>& rows, bool plainCheck) {
    const int32_t selectedId = accountTree_->GetSelectedAccountId();
    std::vector<servercommands::TKillRow> kills;
    kills.reserve(rows.size());
    for (int row : rows) {
        const TMessageItemData data = MessageListModel->Row(row).Data;
        servercommands::TKillRow& kill = kills.emplace_back();
        kill.AccountId = data.AccountId;
        kill.RecordPos = data.RecordPos;
        if (const auto* record = mailState_.ReadRowRecord(data.AccountId, data.RecordPos, ReadUidlOnly))
            kill.Uidl = record->uidl;
    }
    HandOver(*CheckManager, servercommands::KillRequests(selectedId, kills, plainCheck));
}

void TfrmMain::actnMessageKillExecute() {
    if (!MessageCommandAllowed(*messageList_, UpdateCheckRunning(), true) ||
        IsKilledKind(accountTree_->GetSelectedFolderKind()))
        return;
    KillRows(messageList_->SelectedRows(), false);
}

void TfrmMain::actnMessageKillAllSpamExecute() {
    if (!MessageCommandAllowed(*messageList_, UpdateCheckRunning(), false) ||
        IsKilledKind(accountTree_->GetSelectedFolderKind()))
        return;
    std::vector<int> rows;
    for (int row : messageList_->AllRows())
        if (MessageListModel->Row(row).Data.MarkWord & MessageKindSpam) rows.push_back(row);
    KillRows(rows, true);
}

// ---------------------------------------------------------------------------
// Error messages, complaints, forwards, retrievals, reports

void TfrmMain::actnMessageSendErrorMessageExecute() {
    if (!MessageCommandAllowed(*messageList_, UpdateCheckRunning(), true)) return;
    TSettings settings;
    const std::string templatePath = settings.GetDefaultSendErrorMessageFilePathName();
    if (templatePath.empty() || !platform::FileExists(templatePath)) return;
    const TMessageItemData data = MessageListModel->Row(messageList_->FirstSelectedRow()).Data;
    const filtering::TMessageRecord* record = mailState_.ReadRowRecord(data.AccountId, data.RecordPos, ReadEverything);
    if (!record) return;
    // Single parsed mailboxes only, never a raw header value.
    HandOver(*CheckManager, servercommands::ErrorMessageRequest(
                                data.AccountId, data.RecordPos, checking::TSpamAddresses::OfRecord(*record),
                                settings.GetDefaultSendErrorMessageToActionExtInfo(), templatePath));
}

void TfrmMain::actnMessageComplainExecute() {
    RunRequestDialog([this](int32_t id, int32_t position) { return dialogs_.Complain(this, id, position); });
}
void TfrmMain::actnMessageForwardExecute() {
    RunRequestDialog([this](int32_t id, int32_t position) { return dialogs_.ForwardMessage(this, id, position); });
}
void TfrmMain::actnMessageRetrieveExecute() {
    RunRequestDialog([this](int32_t id, int32_t position) { return dialogs_.RetrieveMessage(this, id, position); });
}

void TfrmMain::actnMessageReportSpamExecute() {
    if (!MessageCommandAllowed(*messageList_, UpdateCheckRunning(), true)) return;
    TSettings settings;
    if (settings.GetShowWarningBeforeReportSpam() &&
        MessageBox(platform::FmtLoadStr(sReportSpamQuestion, {ReportSpamAddress}), platform::LoadStr(sConfirm),
                   platform::TMessageKind::Question,
                   platform::TBoxButtons::YesNo) != platform::TBoxAnswer::Yes)
        return;
    // The selection may have changed while the box was open.
    const int row = messageList_->FirstSelectedRow();
    if (row < 0) return;
    const TMessageItemData data = MessageListModel->Row(row).Data;
    if (!mailState_.AccountInfoOf(data.AccountId)) return;
    HandOver(*CheckManager, servercommands::ReportSpamRequest(data.AccountId, data.RecordPos, ReportSpamAddress,
                                                              settings.GetUseSMTPRelayWhenReportsSpam()));
}

// ---------------------------------------------------------------------------
// Account > Advanced

void TfrmMain::actnAccountAdvancedClearInboxOnServerExecute() {
    // Offered only on a single account's node or folders.
    const int32_t id = accountTree_->GetSelectedAccountId();
    if (id == -1 || !mailState_.AccountInfoOf(id) || UpdateThread) return;
    if (MessageBox(platform::LoadStr(sClearInboxOnServerQuestion), platform::LoadStr(sConfirm),
                   platform::TMessageKind::Question,
                   platform::TBoxButtons::YesNo) != platform::TBoxAnswer::Yes)
        return;
    HandOver(*CheckManager, servercommands::ClearInboxRequest(id));
}

}  // namespace app
