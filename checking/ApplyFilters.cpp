#include "checking/ApplyFilters.h"

#include <QCoreApplication>
#include <algorithm>
#include <QMetaObject>
#include <chrono>
#include <exception>

#include "checking/InboxUpdates.h"
#include "checking/Synchronize.h"
#include "filtering/CountriesFile.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/InboxFile.h"
#include "filtering/MessageRecord.h"
#include "platform/Hooks.h"
#include "platform/TextCase.h"
#include "platform/Utf8.h"
#include "platform/WorkerWaits.h"
#include "records/Settings.h"

using filtering::AnalyzeReceivedField;
using filtering::HeaderTypeReceived;
using filtering::IsKillAction;
using filtering::MailsBeforeKill;
using filtering::MaxReasonLength;
using filtering::MessageKindFriend;
using filtering::MessageKindKillBits;
using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;
using filtering::ReadEverything;
using filtering::TCountriesFile;
using filtering::TInboxFile;
using filtering::TMessageRecord;
using filtering::faFriend;
using filtering::faKill;
using filtering::faKillAfterComplaining;
using filtering::faKillAfterErrorMessage;
using filtering::faNone;
using filtering::faPossibleSpam;
using filtering::faSpam;

using records::TSettings;

namespace checking {

namespace {
// Folder kinds of "Killed mails" and its two views.
bool IsKilledFolderKind(int kind) { return kind == 2 || kind == 9 || kind == 10; }


constexpr uint16_t MarkVerdictBits = MessageKindFriend | MessageKindPossibleSpam | MessageKindSpam;
}  // namespace

TApplyFilterContext::TApplyFilterContext(int selectedFolderKind) {
    TSettings settings;
    for (size_t n = 0; n < CategoryActive.size(); ++n) CategoryActive[n] = settings.GetFilterTypeActive(static_cast<int>(n));
    NeverKill = settings.GetNeverAutoKillMessage() || IsKilledFolderKind(selectedFolderKind);
    NeverSend = NeverKill || settings.GetNeverAutoSendErrorMessageAndComplain();
    if (CategoryActive[filtering::ftCountry]) {
        TCountriesFile countries;
        CountryCodes = countries.GetSelectedCountryCodes();
        CountryAction = countries.GetActionType();
    }
}

TApplyFilterContext::~TApplyFilterContext() = default;

void TApplyFilterContext::HandOverRequests(
    const std::function<void(const TCheckAccountParas&)>& checkAccount) const {
    for (const auto& [accountId, request] : Requests) checkAccount(*request);
}

bool ReadStoredMessage(TInboxFile& inbox, int64_t position, uint8_t fields, TMessageRecord& buffer) {
    buffer.Clear();
    buffer.BeginMarker = 0;
    buffer.EndMarker = 0;
    inbox.ReadAt(buffer, fields, position);
    return buffer.IsValid() && buffer.GetStatus() != TMessageRecord::DeletedStatus;
}

uint16_t MarkBitsForVerdict(uint8_t verdict) {
    switch (verdict) {
    case faFriend: return MessageKindFriend;
    case faPossibleSpam: return MessageKindPossibleSpam;
    case faSpam:
    case faKill:
    case faKillAfterComplaining:
    case faKillAfterErrorMessage: return MessageKindSpam;
    default: return 0;  // accept, ignore, nothing
    }
}

TApplyFilterResult ApplyFiltersToMessage(TApplyFilterContext& context, int32_t accountId, TInboxFile& inbox,
                                         int64_t position, TMessageRecord& buffer) {
    TApplyFilterResult result;
    // The attachment entries too: attachment filters and the plug-in see
    // what the check saw.
    if (!ReadStoredMessage(inbox, position, ReadEverything, buffer)) return result;
    // An account whose record is gone has no address to judge by.
    if (!context.Accounts.FindById(context.Account, accountId)) return result;
    const std::string lowerAddress = platform::AnsiLowerCase(context.Account.EmailAddress);

    // Judged from empty outputs: the engine leaves them alone when nothing decides.
    int32_t filterId = 0;
    std::string reason;
    uint16_t recipients = 0;
    uint8_t verdict;
    try {
        verdict = context.Filters.FilterMessage(buffer, lowerAddress, filterId, reason, recipients,
                                                context.CategoryActive);
    } catch (const std::exception& e) {
        // No verdict is not "nothing matched": the record keeps what it has.
        result.failure = *e.what() ? e.what() : "unknown error";
        return result;
    } catch (...) {
        result.failure = "unknown error";
        return result;
    }
    if (verdict != faNone && filterId >= 1) context.Filters.AddHit(filterId);

    if (verdict == faNone && context.CategoryActive[filtering::ftCountry]) {
        AnalyzeReceivedField(HeaderTypeReceived, buffer.GetHeaderValue("Received"), context.ReceivedAddresses,
                             context.ReceivedHosts, context.ReceivedCountries);
        if (TCheckFilters::ContainsCountryCode(context.CountryCodes, context.ReceivedCountries, reason))
            verdict = context.CountryAction;
    }

    if (MailsBeforeKill(verdict) && context.NeverSend) verdict = faKill;
    if (IsKillAction(verdict) && context.NeverKill) verdict = faSpam;

    result.judged = true;
    result.verdict = verdict;
    result.reason = platform::Utf8Truncate(reason, MaxReasonLength);
    // A kill left pending stays only while the filters still call for one.
    const uint16_t cleared = IsKillAction(verdict) ? MarkVerdictBits : MarkVerdictBits | MessageKindKillBits;
    const uint16_t bits = MarkBitsForVerdict(verdict);
    bool written = inbox.WriteReasonAt(result.reason, position);
    if (written) {
        const TMarkWordChange change = TInboxUpdates::ChangeMarkWord(
            inbox, position, [=](uint16_t stored) { return static_cast<uint16_t>((stored & ~cleared) | bits); });
        written = change.written;
        result.markWord = change.after;
    }
    if (!written) {
        // Nothing follows from a verdict the file does not hold; the row is
        // to show what the file holds now.
        inbox.Stream.Clear();
        result.written = false;
        result.stored = ReadStoredMessage(inbox, position, 0, buffer);
        inbox.Stream.Clear();
        result.reason = buffer.reason;
        result.markWord = buffer.kind;
        return result;
    }

    if (IsKillAction(verdict)) {
        auto& request = context.Requests[accountId];
        if (!request) request = std::make_unique<TCheckAccountParas>(accountId, true, false);
        request->AddKillMessage(TKillMessagePara(buffer.uidl, static_cast<int32_t>(position), verdict, recipients));
    }
    return result;
}

// ---------------------------------------------------------------------------
// TApplyFiltersJob

namespace {
// How often a worker hands results over: often enough for a live progress,
// seldom enough that updating the rows costs the window nothing noticeable.
constexpr auto BatchInterval = std::chrono::milliseconds(40);
}  // namespace

TApplyFiltersJob::TApplyFiltersJob(std::unique_ptr<TApplyFilterContext> context,
                                   std::map<int32_t, std::unique_ptr<TInboxFile>> inboxes,
                                   std::vector<TApplyFilterItem> items, TBatchHandler onBatch, TEndHandler onEnd)
    : run_(std::make_shared<TRun>()), onBatch_(std::move(onBatch)), onEnd_(std::move(onEnd)) {
    run_->context = std::move(context);
    run_->inboxes = std::move(inboxes);
    run_->items = std::move(items);
    run_->owner = this;
}

std::unique_ptr<TApplyFiltersJob> TApplyFiltersJob::Open(int selectedFolderKind, std::vector<TApplyFilterItem> items,
                                                         TBatchHandler onBatch, TEndHandler onEnd) {
    auto context = std::make_unique<TApplyFilterContext>(selectedFolderKind);
    std::map<int32_t, std::unique_ptr<TInboxFile>> inboxes;
    // Items of one account mostly follow each other.
    int32_t last = 0;
    for (const TApplyFilterItem& item : items) {
        if (!inboxes.empty() && item.accountId == last) continue;
        last = item.accountId;
        auto& inbox = inboxes[item.accountId];
        if (!inbox) inbox = std::make_unique<TInboxFile>(item.accountId);
    }
    return std::make_unique<TApplyFiltersJob>(std::move(context), std::move(inboxes), std::move(items),
                                              std::move(onBatch), std::move(onEnd));
}

void TApplyFiltersJob::HandOverRequests(const std::function<void(const TCheckAccountParas&)>& checkAccount) const {
    if (run_->completed) run_->context->HandOverRequests(checkAccount);
}

TApplyFiltersJob::~TApplyFiltersJob() {
    run_->canceled = true;
    // A box served below runs events: what is still queued for the job is dropped.
    going_ = true;
    bool finished = true;
    if (worker_.joinable()) {
        // The worker may be waiting for a call it handed to the main thread
        // (a box of the plug-in's): those are served until it has ended. Only
        // the calls threads handed over run here, not this job's own
        // deliveries nor the rest of the window's events.
        const auto start = std::chrono::steady_clock::now();
        const auto limit = std::chrono::milliseconds(platform::WorkerWaits().ApplyFiltersStopMs);
        for (;;) {
            RunHandedCalls();
            std::unique_lock lock(run_->mutex);
            if (run_->finished) break;
            const auto waited = std::chrono::steady_clock::now() - start;
            if (waited >= limit) {
                finished = false;
                break;
            }
            run_->finishedChanged.wait_for(
                lock, std::min<std::chrono::steady_clock::duration>(std::chrono::milliseconds(10), limit - waited),
                [this] { return run_->finished; });
        }
    }
    {
        // From here the worker delivers nothing: the job goes.
        std::lock_guard lock(run_->mutex);
        run_->owner = nullptr;
    }
    if (!worker_.joinable()) return;
    if (finished) {
        worker_.join();
        return;
    }
    // Stuck: it keeps what it uses, and ends by itself, if ever.
    leftBehind_ = true;
    for (const auto& [id, inbox] : run_->inboxes) leftBehindAccounts_.push_back(id);
    worker_.detach();
}

void TApplyFiltersJob::Start() {
    worker_ = std::thread([run = run_] { Run(run); });
}

void TApplyFiltersJob::Deliver(TRun& run, std::function<void(TApplyFiltersJob&)> call) {
    std::lock_guard lock(run.mutex);
    TApplyFiltersJob* job = run.owner;
    if (!job) return;
    // Queued on the job: what is still queued when it goes is dropped.
    QMetaObject::invokeMethod(
        job,
        [job, call = std::move(call)] {
            if (!job->going_) call(*job);
        },
        Qt::QueuedConnection);
}

void TApplyFiltersJob::Run(const std::shared_ptr<TRun>& shared) {
    TRun& run = *shared;
    // Started by the window's thread, whose short turns it would inherit.
    platform::AskUsualTurns();
    std::string error;
    size_t done = 0;
    TBatch batch;
    const auto deliverBatch = [&run](TBatch b, size_t n) {
        Deliver(run, [b = std::move(b), n](TApplyFiltersJob& job) { job.onBatch_(b, n); });
    };
    auto last = std::chrono::steady_clock::now();
    try {
        TMessageRecord buffer;
        for (const TApplyFilterItem& item : run.items) {
            if (run.canceled) break;
            auto inbox = run.inboxes.find(item.accountId);
            if (inbox != run.inboxes.end() && inbox->second) {
                TApplyFilterResult result =
                    ApplyFiltersToMessage(*run.context, item.accountId, *inbox->second, item.position, buffer);
                if (result.judged || !result.failure.empty()) {
                    const bool written = result.written;
                    batch.push_back({item, std::move(result), {}});
                    if (!written) batch.back().unwrittenFile = inbox->second->FileName;
                }
            }
            ++done;
            const auto now = std::chrono::steady_clock::now();
            if (now - last >= BatchInterval) {
                deliverBatch(std::exchange(batch, {}), done);
                last = now;
            }
        }
    } catch (const std::exception& e) {
        error = e.what();
    }
    deliverBatch(std::move(batch), done);
    const bool canceled = run.canceled && done < run.items.size();
    run.completed = error.empty() && done == run.items.size();
    Deliver(run, [canceled, error](TApplyFiltersJob& job) { job.onEnd_(canceled, error); });
    {
        std::lock_guard lock(run.mutex);
        run.finished = true;
    }
    run.finishedChanged.notify_all();
}

}  // namespace checking
