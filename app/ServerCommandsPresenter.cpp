#include "app/ServerCommandsPresenter.h"

#include <algorithm>

#include <QAction>
#include <QProgressBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>

#include "app/AppTexts.h"
#include "app/MessageListPresenter.h"
#include "app/models/MailState.h"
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

TServerCommandsPresenter::TServerCommandsPresenter(TControls controls, TMessageListPresenter& rows,
                                                   models::TMailState& mail, TDialogFactory& dialogs, THooks hooks)
    : controls_(controls), rows_(rows), mail_(mail), dialogs_(dialogs), hooks_(std::move(hooks)) {
    // Each command asks its rule when it runs, whichever control gave it.
    const std::pair<QAction*, void (TServerCommandsPresenter::*)()> commands[] = {
        {controls_.kill, &TServerCommandsPresenter::actnMessageKillExecute},
        {controls_.killButton, &TServerCommandsPresenter::actnMessageKillExecute},
        {controls_.killAllSpam, &TServerCommandsPresenter::actnMessageKillAllSpamExecute},
        {controls_.applyFilters, &TServerCommandsPresenter::actnMessageApplyFiltersExecute},
        {controls_.applyFiltersButton, &TServerCommandsPresenter::actnMessageApplyFiltersExecute},
        {controls_.applyFiltersToAll, &TServerCommandsPresenter::actnMessageQuickOperateAllApplyFiltersExecute},
        {controls_.sendErrorMessage, &TServerCommandsPresenter::actnMessageSendErrorMessageExecute},
        {controls_.complain, &TServerCommandsPresenter::actnMessageComplainExecute},
        {controls_.forward, &TServerCommandsPresenter::actnMessageForwardExecute},
        {controls_.retrieve, &TServerCommandsPresenter::actnMessageRetrieveExecute},
        {controls_.reportSpam, &TServerCommandsPresenter::actnMessageReportSpamExecute},
        {controls_.clearInboxOnServer, &TServerCommandsPresenter::actnAccountAdvancedClearInboxOnServerExecute},
    };
    for (const auto& [action, command] : commands)
        QObject::connect(action, &QAction::triggered, controls_.window, [this, command = command] { (this->*command)(); });
    QObject::connect(controls_.cancel, &QToolButton::clicked, controls_.window,
                     [this] { btnApplyFiltersCancelClick(); });
}

// The run stops before the failures it gathered are shown.
TServerCommandsPresenter::~TServerCommandsPresenter() { job_.reset(); }

void TServerCommandsPresenter::RunRequestDialog(
    TCommand command, const std::function<TDialogFactory::TRequest(int32_t accountId, int32_t position)>& open) {
    if (!hooks_.allows(command)) return;
    const TMessageItemData data = controls_.list->Row(rows_.FirstSelectedRow()).Data;
    if (!mail_.AccountInfoOf(data.AccountId)) return;
    if (const TDialogFactory::TRequest request = open(data.AccountId, data.RecordPos))
        hooks_.checks().CheckAccount(*request);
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
        const TMessageItemData& data = controls_.list->Row(*row).Data;
        if (!looked || data.AccountId != lastAccount) {
            looked = true;
            lastAccount = data.AccountId;
            lastListed = mail_.AccountInfoOf(data.AccountId) != nullptr;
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
            hooks_.selectedFolderKind(), std::move(items),
            [this](const TApplyFiltersJob::TBatch& batch, size_t done) {
                ShowAppliedFilters(batch);
                controls_.progress->setValue(static_cast<int>(done));
            },
            [this](bool canceled, const std::string& error) { ApplyFiltersEnded(canceled, error); });
    }
    failures_ = std::make_unique<TWriteFailures>();
    TApplyFiltersJob* job = job_.get();
    controls_.progress->setRange(0, static_cast<int>(job->Count()));
    controls_.progress->setValue(0);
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
    hooks_.updateToolbar();
}

void TServerCommandsPresenter::ShowApplyFiltersProgress() {
    // Shown also when the user has switched the status bar off: a run can
    // always be cancelled.
    if (controls_.statusBar->isHidden()) {
        controls_.statusBar->show();
        hooks_.statusBarShownOrHidden();
    }
    controls_.progressPanel->show();
}

void TServerCommandsPresenter::HideApplyFiltersProgress() {
    controls_.progressPanel->hide();
    if (!controls_.showStatusBar->isChecked() && !controls_.statusBar->isHidden()) {
        controls_.statusBar->hide();
        hooks_.statusBarShownOrHidden();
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
        shown.Rejudged.push_back({.AccountId = applied.item.accountId,
                                  .RecordPos = static_cast<int32_t>(applied.item.position),
                                  .MarkWord = applied.result.markWord,
                                  .Reason = applied.result.reason});
    }
    // The files go into the run's one box at its end.
    TWriteFailures unshown;
    hooks_.applyResult(std::move(shown), failures_ ? failures_.get() : &unshown);
}

void TServerCommandsPresenter::ApplyFiltersEnded(bool canceled, const std::string& error) {
    HideApplyFiltersProgress();
    // The job is inside its own call here: it goes once that returned.
    TApplyFiltersJob* job = job_.release();
    job->deleteLater();
    // One box for the files the run could not change and the messages it could not judge.
    if (failures_) failures_->Show();
    failures_.reset();
    hooks_.updateToolbar();
    if (!error.empty()) {
        hooks_.messageBox(error, AppInfo.ProductName, platform::TMessageKind::Error, platform::TBoxButtons::Ok);
        return;
    }
    // A cancelled run deletes nothing on the server: its marks stay as judged.
    if (canceled) return;
    job->HandOverRequests([this](const TCheckAccountParas& request) { hooks_.checks().CheckAccount(request); });
}

void TServerCommandsPresenter::CancelApplyFilters() {
    if (job_) job_->Cancel();
}

void TServerCommandsPresenter::StopApplyFilters() { job_.reset(); }

std::unique_ptr<TWriteFailures> TServerCommandsPresenter::TakeApplyFiltersFailures() { return std::move(failures_); }

void TServerCommandsPresenter::ApplyFiltersToSelected() {
    if (hooks_.allows(TCommand::ApplyFilters)) ApplyFiltersToRows(rows_.SelectedRows());
}

void TServerCommandsPresenter::ApplyFiltersToAll() {
    if (hooks_.allows(TCommand::ApplyFiltersToAll)) ApplyFiltersToRows(rows_.AllRows());
}

// ---------------------------------------------------------------------------
// Kill

void TServerCommandsPresenter::KillRows(const std::vector<int>& rows, bool plainCheck) {
    const int32_t selectedId = hooks_.selectedAccountId();
    std::vector<servercommands::TKillRow> kills;
    kills.reserve(rows.size());
    for (int row : rows) {
        const TMessageItemData data = controls_.list->Row(row).Data;
        servercommands::TKillRow& kill = kills.emplace_back();
        kill.AccountId = data.AccountId;
        kill.RecordPos = data.RecordPos;
        if (const auto* record = mail_.ReadRowRecord(data.AccountId, data.RecordPos, ReadUidlOnly))
            kill.Uidl = record->uidl;
    }
    HandOver(hooks_.checks(), servercommands::KillRequests(selectedId, kills, plainCheck));
}

void TServerCommandsPresenter::Kill() {
    if (!hooks_.allows(TCommand::Kill)) return;
    KillRows(rows_.SelectedRows(), false);
}

void TServerCommandsPresenter::KillAllSpam() {
    if (!hooks_.allows(TCommand::KillAllSpam)) return;
    std::vector<int> rows;
    for (int row : rows_.AllRows())
        if (controls_.list->Row(row).Data.MarkWord & MessageKindSpam) rows.push_back(row);
    KillRows(rows, true);
}

// ---------------------------------------------------------------------------
// Error messages, complaints, forwards, retrievals, reports

void TServerCommandsPresenter::SendErrorMessage() {
    if (!hooks_.allows(TCommand::SendErrorMessage)) return;
    TSettings settings;
    const std::string templatePath = settings.GetDefaultSendErrorMessageFilePathName();
    if (templatePath.empty() || !platform::FileExists(templatePath)) return;
    const TMessageItemData data = controls_.list->Row(rows_.FirstSelectedRow()).Data;
    const filtering::TMessageRecord* record =
        mail_.ReadRowRecord(data.AccountId, data.RecordPos, ReadEverything);
    if (!record) return;
    // Single parsed mailboxes only, never a raw header value.
    HandOver(hooks_.checks(),
             servercommands::ErrorMessageRequest(data.AccountId, data.RecordPos,
                                                 checking::TSpamAddresses::OfRecord(*record),
                                                 settings.GetDefaultSendErrorMessageToActionExtInfo(), templatePath));
}

void TServerCommandsPresenter::Complain() {
    RunRequestDialog(
        TCommand::Complain, [this](int32_t id, int32_t position) { return dialogs_.Complain(controls_.window, id, position); });
}
void TServerCommandsPresenter::Forward() {
    RunRequestDialog(
        TCommand::Forward, [this](int32_t id, int32_t position) { return dialogs_.ForwardMessage(controls_.window, id, position); });
}
void TServerCommandsPresenter::Retrieve() {
    RunRequestDialog(
        TCommand::Retrieve, [this](int32_t id, int32_t position) { return dialogs_.RetrieveMessage(controls_.window, id, position); });
}

void TServerCommandsPresenter::ReportSpam() {
    if (!hooks_.allows(TCommand::ReportSpam)) return;
    TSettings settings;
    if (settings.GetShowWarningBeforeReportSpam() &&
        hooks_.messageBox(platform::FmtLoadStr(sReportSpamQuestion, {ReportSpamAddress}), platform::LoadStr(sConfirm),
                           platform::TMessageKind::Question,
                           platform::TBoxButtons::YesNo) != platform::TBoxAnswer::Yes)
        return;
    // The selection may have changed while the box was open.
    const int row = rows_.FirstSelectedRow();
    if (row < 0) return;
    const TMessageItemData data = controls_.list->Row(row).Data;
    if (!mail_.AccountInfoOf(data.AccountId)) return;
    HandOver(hooks_.checks(), servercommands::ReportSpamRequest(data.AccountId, data.RecordPos, ReportSpamAddress,
                                                                      settings.GetUseSMTPRelayWhenReportsSpam()));
}

// ---------------------------------------------------------------------------
// Account > Advanced

void TServerCommandsPresenter::ClearInboxOnServer() {
    // Offered only on a single account's node or folders.
    const int32_t id = hooks_.selectedAccountId();
    if (!hooks_.allows(TCommand::ClearInboxOnServer) || !mail_.AccountInfoOf(id)) return;
    if (hooks_.messageBox(platform::LoadStr(sClearInboxOnServerQuestion), platform::LoadStr(sConfirm),
                           platform::TMessageKind::Question,
                           platform::TBoxButtons::YesNo) != platform::TBoxAnswer::Yes)
        return;
    HandOver(hooks_.checks(), servercommands::ClearInboxRequest(id));
}

}  // namespace app
