#include "app/ServerCommandsPresenter.h"

#include <algorithm>

#include <QAction>
#include <QLayout>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>

#include "app/AppTexts.h"
#include "app/MainForm.h"
#include "app/MessageViewModel.h"
#include "app/WriteFailures.h"
#include "app/models/ServerCommands.h"
#include "checking/ApplyFilters.h"
#include "checking/CheckAccounts.h"
#include "checking/ComplaintRecipients.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/InboxFile.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/QtText.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/RecordTexts.h"
#include "records/Settings.h"

using app::models::TCommand;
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

// Gives a command's requests to the check manager.
void HandOver(checking::TCheckAccounts& manager, const servercommands::THandOver& handOver) {
    using TKind = servercommands::THandOver::TKind;
    if (handOver.Kind == TKind::One)
        manager.CheckAccount(handOver.Requests.front());
    else if (handOver.Kind == TKind::Several)
        manager.CheckAccounts(handOver.Requests);  // none: a plain check of every account
}

}  // namespace

TServerCommandsPresenter::TServerCommandsPresenter(TfrmMain& window) : window_(window) {}

// The run stops before the failures it gathered are shown.
TServerCommandsPresenter::~TServerCommandsPresenter() { job_.reset(); }

void TServerCommandsPresenter::RunRequestDialog(
    TCommand command, const std::function<TDialogFactory::TRequest(int32_t accountId, int32_t position)>& open) {
    if (!window_.Allows(command)) return;
    const TMessageItemData data = window_.MessageListModel->Row(window_.messageList_->FirstSelectedRow()).Data;
    if (!window_.mailState_.AccountInfoOf(data.AccountId)) return;
    if (const TDialogFactory::TRequest request = open(data.AccountId, data.RecordPos))
        window_.CheckManager->CheckAccount(*request);
}

// ---------------------------------------------------------------------------
// Re-filtering

void TServerCommandsPresenter::ApplyFiltersToRows(const std::vector<int>& rows) {
    if (job_) return;
    // The rows of the accounts the window lists, in list order: a plain copy
    // into a list made in one piece (a whole inbox's rows are copied while
    // the window waits). Rows of one account mostly follow each other: its
    // lookup is made once per run of them, not once per row.
    std::vector<TApplyFilterItem> items(rows.size());
    TApplyFilterItem* item = items.data();
    int32_t lastAccount = 0;
    bool looked = false, lastListed = false;
    for (const int *row = rows.data(), *end = row + rows.size(); row != end; ++row) {
        const TMessageItemData& data = window_.MessageListModel->Row(*row).Data;
        if (!looked || data.AccountId != lastAccount) {
            looked = true;
            lastAccount = data.AccountId;
            lastListed = window_.mailState_.AccountInfoOf(data.AccountId) != nullptr;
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
        job_ = TApplyFiltersJob::Open(
            window_.accountTree_->GetSelectedFolderKind(), std::move(items),
            [this](const TApplyFiltersJob::TBatch& batch, size_t done) {
                ShowAppliedFilters(batch);
                window_.prgbrApplyFilters->setValue(static_cast<int>(done));
            },
            [this](bool canceled, const std::string& error) { ApplyFiltersEnded(canceled, error); });
    }
    failures_ = std::make_unique<TWriteFailures>();
    TApplyFiltersJob* job = job_.get();
    window_.prgbrApplyFilters->setRange(0, static_cast<int>(job->Count()));
    window_.prgbrApplyFilters->setValue(0);
    // A small run shows its progress only when it takes a moment; a large
    // one at once.
    if (job->Count() >= LargeApplyFiltersRun)
        ShowApplyFiltersProgress();
    else
        QTimer::singleShot(ApplyFiltersProgressDelay, job, [this] {
            if (job_) ShowApplyFiltersProgress();
        });
    job->Start();
    // The commands that wait for the program to be free grey now.
    window_.UpdateToolbar();
}

void TServerCommandsPresenter::ShowApplyFiltersProgress() {
    // Shown also when the user has switched the status bar off: a run can
    // always be cancelled.
    if (window_.stsbrMain->isHidden()) {
        window_.stsbrMain->show();
        window_.UpdateCheckStatusPanelVisibility();
        window_.centralWidget()->layout()->activate();
        window_.LayoutCheckStatusPane();
    }
    window_.pnlApplyFilters->show();
}

void TServerCommandsPresenter::HideApplyFiltersProgress() {
    window_.pnlApplyFilters->hide();
    if (!window_.mnuViewShowStatusBar->isChecked() && !window_.stsbrMain->isHidden()) {
        window_.stsbrMain->hide();
        window_.UpdateCheckStatusPanelVisibility();
        window_.centralWidget()->layout()->activate();
        window_.LayoutCheckStatusPane();
    }
}

void TServerCommandsPresenter::ShowAppliedFilters(const std::vector<TAppliedFilter>& batch) {
    app::models::localcommands::TCommandResult shown;
    for (const TAppliedFilter& applied : batch) {
        if (!applied.result.failure.empty()) {
            // Not judged: the row stays as its record does.
            if (failures_) failures_->NoteJudgingFailure(applied.result.failure);
            continue;
        }
        if (!applied.unwrittenFile.empty()) {
            shown.FailedFiles.push_back(applied.unwrittenFile);
            // The row shows what the file holds, or stays when that is not known.
            if (!applied.result.stored) continue;
        }
        shown.Rejudged.push_back({applied.item.accountId, static_cast<int32_t>(applied.item.position),
                                  applied.result.markWord, applied.result.reason});
    }
    // The files go into the run's one box at its end.
    TWriteFailures unshown;
    window_.ApplyCommandResult(std::move(shown), failures_ ? failures_.get() : &unshown);
}

void TServerCommandsPresenter::ApplyFiltersEnded(bool canceled, const std::string& error) {
    HideApplyFiltersProgress();
    // The job is inside its own call here: it goes once that returned.
    TApplyFiltersJob* job = job_.release();
    job->deleteLater();
    // One box for the files the run could not change and the messages it could not judge.
    if (failures_) failures_->Show();
    failures_.reset();
    window_.UpdateToolbar();
    if (!error.empty()) {
        window_.MessageBox(error, AppInfo.ProductName, platform::TMessageKind::Error, platform::TBoxButtons::Ok);
        return;
    }
    // A cancelled run deletes nothing on the server: its marks stay as judged.
    if (canceled) return;
    job->HandOverRequests([this](const TCheckAccountParas& request) { window_.CheckManager->CheckAccount(request); });
}

void TServerCommandsPresenter::CancelApplyFilters() {
    if (job_) job_->Cancel();
}

void TServerCommandsPresenter::StopApplyFilters() { job_.reset(); }

std::unique_ptr<TWriteFailures> TServerCommandsPresenter::TakeApplyFiltersFailures() { return std::move(failures_); }

void TServerCommandsPresenter::ApplyFiltersToSelected() {
    if (window_.Allows(TCommand::ApplyFilters)) ApplyFiltersToRows(window_.messageList_->SelectedRows());
}

void TServerCommandsPresenter::ApplyFiltersToAll() {
    if (window_.Allows(TCommand::ApplyFiltersToAll)) ApplyFiltersToRows(window_.messageList_->AllRows());
}

// ---------------------------------------------------------------------------
// Kill

void TServerCommandsPresenter::KillRows(const std::vector<int>& rows, bool plainCheck) {
    const int32_t selectedId = window_.accountTree_->GetSelectedAccountId();
    std::vector<servercommands::TKillRow> kills;
    kills.reserve(rows.size());
    for (int row : rows) {
        const TMessageItemData data = window_.MessageListModel->Row(row).Data;
        servercommands::TKillRow& kill = kills.emplace_back();
        kill.AccountId = data.AccountId;
        kill.RecordPos = data.RecordPos;
        if (const auto* record = window_.mailState_.ReadRowRecord(data.AccountId, data.RecordPos, ReadUidlOnly))
            kill.Uidl = record->uidl;
    }
    HandOver(*window_.CheckManager, servercommands::KillRequests(selectedId, kills, plainCheck));
}

void TServerCommandsPresenter::Kill() {
    if (!window_.Allows(TCommand::Kill)) return;
    KillRows(window_.messageList_->SelectedRows(), false);
}

void TServerCommandsPresenter::KillAllSpam() {
    if (!window_.Allows(TCommand::KillAllSpam)) return;
    std::vector<int> rows;
    for (int row : window_.messageList_->AllRows())
        if (window_.MessageListModel->Row(row).Data.MarkWord & MessageKindSpam) rows.push_back(row);
    KillRows(rows, true);
}

// ---------------------------------------------------------------------------
// Error messages, complaints, forwards, retrievals, reports

void TServerCommandsPresenter::SendErrorMessage() {
    if (!window_.Allows(TCommand::SendErrorMessage)) return;
    TSettings settings;
    const std::string templatePath = settings.GetDefaultSendErrorMessageFilePathName();
    if (templatePath.empty() || !platform::FileExists(templatePath)) return;
    const TMessageItemData data = window_.MessageListModel->Row(window_.messageList_->FirstSelectedRow()).Data;
    const filtering::TMessageRecord* record =
        window_.mailState_.ReadRowRecord(data.AccountId, data.RecordPos, ReadEverything);
    if (!record) return;
    // Single parsed mailboxes only, never a raw header value.
    HandOver(*window_.CheckManager,
             servercommands::ErrorMessageRequest(data.AccountId, data.RecordPos,
                                                 checking::TSpamAddresses::OfRecord(*record),
                                                 settings.GetDefaultSendErrorMessageToActionExtInfo(), templatePath));
}

void TServerCommandsPresenter::Complain() {
    RunRequestDialog(
        TCommand::Complain, [this](int32_t id, int32_t position) { return window_.dialogs_.Complain(&window_, id, position); });
}
void TServerCommandsPresenter::Forward() {
    RunRequestDialog(
        TCommand::Forward, [this](int32_t id, int32_t position) { return window_.dialogs_.ForwardMessage(&window_, id, position); });
}
void TServerCommandsPresenter::Retrieve() {
    RunRequestDialog(
        TCommand::Retrieve, [this](int32_t id, int32_t position) { return window_.dialogs_.RetrieveMessage(&window_, id, position); });
}

void TServerCommandsPresenter::ReportSpam() {
    if (!window_.Allows(TCommand::ReportSpam)) return;
    TSettings settings;
    if (settings.GetShowWarningBeforeReportSpam() &&
        window_.MessageBox(platform::FmtLoadStr(sReportSpamQuestion, {ReportSpamAddress}), platform::LoadStr(sConfirm),
                           platform::TMessageKind::Question,
                           platform::TBoxButtons::YesNo) != platform::TBoxAnswer::Yes)
        return;
    // The selection may have changed while the box was open.
    const int row = window_.messageList_->FirstSelectedRow();
    if (row < 0) return;
    const TMessageItemData data = window_.MessageListModel->Row(row).Data;
    if (!window_.mailState_.AccountInfoOf(data.AccountId)) return;
    HandOver(*window_.CheckManager, servercommands::ReportSpamRequest(data.AccountId, data.RecordPos, ReportSpamAddress,
                                                                      settings.GetUseSMTPRelayWhenReportsSpam()));
}

// ---------------------------------------------------------------------------
// Account > Advanced

void TServerCommandsPresenter::ClearInboxOnServer() {
    // Offered only on a single account's node or folders.
    const int32_t id = window_.accountTree_->GetSelectedAccountId();
    if (!window_.Allows(TCommand::ClearInboxOnServer) || !window_.mailState_.AccountInfoOf(id)) return;
    if (window_.MessageBox(platform::LoadStr(sClearInboxOnServerQuestion), platform::LoadStr(sConfirm),
                           platform::TMessageKind::Question,
                           platform::TBoxButtons::YesNo) != platform::TBoxAnswer::Yes)
        return;
    HandOver(*window_.CheckManager, servercommands::ClearInboxRequest(id));
}

}  // namespace app
