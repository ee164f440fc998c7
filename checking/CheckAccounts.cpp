#include "checking/CheckAccounts.h"
#include "checking/HeldOpenFiles.h"

#include "records/DataFile.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <exception>
#include <limits>
#include <utility>

#include "checking/CheckAccount.h"
#include "checking/CheckThreads.h"
#include "checking/DialUp.h"
#include "checking/ExceptionText.h"
#include "checking/MainWindowServices.h"
#include "checking/RASManager.h"
#include "checking/Synchronize.h"
#include "filtering/CountriesFile.h"
#include "filtering/FiltersFile.h"
#include "filtering/HtmlFormatMail.h"
#include "platform/AsciiText.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/Termination.h"
#include "platform/FileSystem.h"
#include "platform/DesktopHooks.h"
#include "platform/Hooks.h"
#include "platform/StringTable.h"
#include "platform/WorkerWaits.h"
#include "records/AccountsFile.h"
#include "records/CommonProcs.h"
#include "records/DataFile.h"
#include "records/Global.h"
#include "records/Log.h"
#include "records/UidlFile.h"
#include "records/Settings.h"

using filtering::TCountriesFile;
using filtering::TFiltersFile;
using filtering::THtmlFormatMail;

using records::AppInfo;
using records::AttachmentsFolderName;
using records::ECannotOpenFile;
using records::MaxDate;
using records::ReportToTroubleShootingLog;
using records::ShowWaitingDamageNotices;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TBusyCursorScope;
using records::TComplaintsFile;
using records::TSettings;

namespace checking {

namespace {

constexpr size_t SlotGrowth = 20;
constexpr uint32_t PollMs = 10;
// How long a stop by force waits for the worker to stop by itself (the
// other bounds: platform/WorkerWaits).
constexpr uint32_t StopByForceWaitMs = 10000;

// A pause of a wait for the workers, skipped while calls they handed over
// wait: the main thread takes those in slices, one for each look at its events.
void PauseUnlessHandedCalls() {
    if (!HandedCallsWaiting()) platform::Sleep(PollMs);
}

// String-table entries of the manager and its rounds.
enum : int {
    sRoundForward = 1760,
    sRoundComplaint = 1761,
    sRoundClearInbox = 1762,
    sRoundKill = 1763,
    sRoundCheck = 1764,
    sLastOperated = 1765,
    sLastChecked = 1766,
    sCanceled = 1767,
    sSomeErrors = 1768,
    sFoundNew = 1769,
    sNoNew = 1770,
    sKilled = 1771,
    sSent = 1772,
    sForwarded = 1773,
    sFoundNewOne = 1477,
    sKilledOne = 1478,
    sSentOne = 1479,
    sForwardedOne = 1774,
    sStopByForce = 1389,
    sStopAccountByForce = 1390,
    sUidlStoreUnreadable = 1496,
    sCheckNotEndedYet = 1498,
    sLastCheckNotEnded = 1499,
    // A round none of whose checks could start: nothing was checked.
    sNotChecked = 3351,
    sNotOperated = 3352,
};


}  // namespace

void OpenProgramOrWebPage(const std::string& rawEntry) {
    const std::string entry = platform::Trim(rawEntry);
    if (entry.empty()) return;
    platform::TDesktopHooks& desktop = platform::DesktopHooks();
    if (platform::IsWebAddress(entry)) {
        desktop.OpenWebPage(entry);
    } else if (entry.find("://") != std::string::npos) {
        // Some other kind of address: not opened.
    } else if (platform::StartsText(entry, "www.")) {
        desktop.OpenWebPage("http://" + entry);
    } else {
        desktop.StartProgram(entry);
    }
}

// ---------------------------------------------------------------------------
// Life and accounts

TCheckAccounts::TCheckAccounts(TAccountsFile& accounts)
    : roundStart_(MaxDate),
      accountFolderBase_(AppInfo.Folder + AttachmentsFolderName) {
    auto initial = std::make_shared<TCheckSettings>();
    initial->accountFolderBase = accountFolderBase_;
    settings_ = initial;
    PlaySounds = [](const std::vector<std::string>& files) { platform::DesktopHooks().PlaySounds(files); };
    OpenProgram = [](const std::string& entry) { OpenProgramOrWebPage(entry); };
    slots_.reserve(SlotGrowth);
    PrepareThreadsAside();
    TAccountRecord record;
    accounts.First();
    while (!accounts.Eof()) {
        accounts.Read(record);
        if (record.Active) AddAccount(record.Id);
        accounts.Next();
    }
    accounts.EndScan();
}

TCheckAccounts::~TCheckAccounts() {
    // Checks left behind never reach the manager again: they may outlive it.
    try {
        StopAllAndWait();
    } catch (...) {
        // The checks stop as the program ends (the events run meanwhile):
        // nothing may leave a destructor, so the failure is only reported.
        ReportToTroubleShootingLog({}, std::current_exception(), IsChecking());
    }
}

void TCheckAccounts::GrowSlots() {
    if (slots_.size() == slots_.capacity()) slots_.reserve(slots_.capacity() + SlotGrowth);
}

void TCheckAccounts::AddAccount(int32_t accountId) {
    assert(platform::IsMainThread());
    GrowSlots();
    TCheckAccountSlot slot;
    slot.accountId = accountId;
    slots_.push_back(std::move(slot));
    std::string folder = accountFolderBase_ + std::to_string(accountId);
    // Made with its entry synced in the attachments folder (ForceDirectories).
    if (!platform::DirectoryExists(folder)) platform::ForceDirectories(folder);
}

void TCheckAccounts::DeleteAccount(int32_t accountId) {
    assert(platform::IsMainThread());
    int i = FindSlot(accountId);
    if (i >= 0) slots_[static_cast<size_t>(i)].accountId = -1;
}

std::string TCheckAccounts::GetAccountDirectory(int32_t accountId) const {
    return accountFolderBase_ + std::to_string(accountId) + "/";
}

int TCheckAccounts::FindSlot(int32_t accountId) const {
    if (accountId == -1) return -1;
    for (size_t i = 0; i < slots_.size(); ++i)
        if (slots_[i].accountId == accountId) return static_cast<int>(i);
    return -1;
}

// ---------------------------------------------------------------------------
// Queries

bool TCheckAccounts::IsBusy(const TCheckAccountSlot& slot) const {
    // A worker keeps its slot busy until it ends, also after its account was deleted.
    return slot.worker != nullptr || (slot.accountId != -1 && slot.pending != nullptr);
}

bool TCheckAccounts::IsMaxCheckingReached() const {
    size_t running = 0;
    for (const auto& slot : slots_)
        if (slot.worker) ++running;
    uint16_t limit;
    if (auto* limits = CheckLimitServices())
        limit = limits->GetMaxCheckingThreadCount();
    else
        limit = TSettings().GetMaxCheckingThreadCount();
    return running >= limit;
}

bool TCheckAccounts::IsAccountChecking(int32_t accountId) const {
    for (const auto& slot : slots_) {
        if (slot.accountId != -1 && slot.accountId == accountId && (slot.worker || slot.pending)) return true;
        if (slot.worker && slot.worker->AccountId() == accountId) return true;
    }
    return false;
}

bool TCheckAccounts::HasBusySlots() const {
    return std::any_of(slots_.begin(), slots_.end(), [this](const TCheckAccountSlot& s) { return IsBusy(s); });
}

bool TCheckAccounts::IsChecking() const { return startDepth_ > 0 || HasBusySlots(); }

// ---------------------------------------------------------------------------
// Starting

bool TCheckAccounts::CheckAccount(const TCheckAccountParas& request, bool force) {
    return CheckAccounts(std::vector<TCheckAccountParas>{request}, force);
}

void TCheckAccounts::EndStartCall(bool allPass) {
    if (allPass) allPassIdle_ = true;
    --startDepth_;
    if (startDepth_ <= 0)
        if (auto* limits = CheckLimitServices()) limits->EnableExit(true);
}

bool TCheckAccounts::CheckAccounts(const std::vector<TCheckAccountParas>& requestsIn, bool force) {
    assert(platform::IsMainThread());
    const bool allPass = requestsIn.empty();
    if (allPass && !allPassIdle_) return false;
    if (startGuard_ && !startGuard_()) return false;
    // Our own copy: the caller's list may change while events run.
    const std::vector<TCheckAccountParas> requests = requestsIn;
    if (dialling_) {
        // A round's start is dialling: these start once the connection is up.
        HoldForDial(requests);
        return false;
    }
    stopRequested_ = false;
    ++startDepth_;
    if (auto* limits = CheckLimitServices()) limits->EnableExit(false);
    try {
        // A failed dial starts nothing: the machine is offline.
        const bool online = !BeginCheckRound(requests) || !dialFailed_;
        TAccountsFile accounts;
        if (online && !allPass) {
            for (const auto& request : requests) {
                if (stopRequested_) break;
                for (size_t i = 0; i < slots_.size(); ++i) {
                    // Between starts: the window stays live (Stop can be
                    // pressed) and finished workers hand their slots back.
                    platform::ProcessMessages();
                    if (stopRequested_) break;
                    if (request.accountId != -1 && slots_[i].accountId == request.accountId) {
                        ApplyStartRule(i, request, force, accounts);
                        break;
                    }
                }
            }
        } else if (online) {
            allPassIdle_ = false;
            for (size_t i = 0; i < slots_.size() && !stopRequested_; ++i) {
                // As above: Stop and the workers' calls are served between starts.
                platform::ProcessMessages();
                if (stopRequested_) break;
                if (slots_[i].accountId == -1) continue;
                TCheckAccountParas plain(slots_[i].accountId, true, false);
                ApplyStartRule(i, plain, force, accounts);
            }
            allPassIdle_ = true;
        }
        StartHeldRequests(online ? &accounts : nullptr);
    } catch (...) {
        // Told by whoever raised it (the fatal error's box, say); the round
        // does not end as one that checked.
        ++roundStartsFailed_;
        StartHeldRequests(nullptr);
        EndStartCall(allPass);
        try {
            EndCheckRound();
        } catch (const std::exception&) {
            // The start's failure is the one the caller hears of; the round
            // end's own is reported beside it.
            ReportToTroubleShootingLog({}, std::current_exception(), IsChecking());
        }
        throw;
    }
    EndStartCall(allPass);
    return EndCheckRound();
}

void TCheckAccounts::Queue(size_t slot, const TCheckAccountParas& request) {
    auto& pending = slots_[slot].pending;
    if (!pending) pending = std::make_unique<TCheckAccountParas>(request.accountId, false, false);
    pending->Merge(request);
}

void TCheckAccounts::ApplyStartRule(size_t slot, const TCheckAccountParas& request, bool force,
                                    TAccountsFile& accounts) {
    if (IsLeftBehind(slots_[slot].accountId)) {
        // Its last check may still hold its files.
        ReportCannotStart(slots_[slot].accountId, platform::LoadStr(sLastCheckNotEnded));
        return;
    }
    // The worker's files first, here: their first opener's repairs, merge
    // and boxes happen on this thread. The account's files are opened under
    // the mail files' open lock, which the running workers share: the window
    // serves its events until no worker holds it (one that does may be kept
    // from the processor by others), rather than wait for it, and then holds
    // it across the opens (which take it again inside), so that no worker
    // takes it in between.
    struct TOpened {
        bool done = false;
        bool dropped = false;  // the start was dropped first
        std::shared_ptr<THeldOpenFiles> held;
        std::exception_ptr failure;
    };
    // While events run, the start is dropped by its account's deletion, a
    // stop of the account (or of all) and the program's end asked for from
    // outside; nothing is queued for it then.
    const uint32_t stopsBefore = slots_[slot].stops;
    const auto dropped = [this, slot, stopsBefore] {
        return slots_[slot].accountId == -1 || slots_[slot].stops != stopsBefore || platform::TerminationRequested();
    };
    const auto opened = std::make_shared<TOpened>();
    WhenFreeOnMainThread(records::MailFilesOpenLock(), [opened, accountId = slots_[slot].accountId] {
        if (opened->dropped) return;
        try {
            opened->held = std::make_shared<THeldOpenFiles>(accountId);
        } catch (...) {
            opened->failure = std::current_exception();
        }
        opened->done = true;
    });
    // A step found held is tried again by the hand-over's passes a
    // millisecond apart: the window's events are served in between, without
    // a sleep that would keep them waiting.
    const bool waited = !opened->done;
    {
        // Also when an event raises: the step that waits then opens nothing.
        struct TWaiting {
            TOpened& opened;
            ~TWaiting() {
                if (!opened.done) opened.dropped = true;
            }
        };
        const TWaiting waiting{*opened};
        while (!opened->done && !opened->dropped) {
            platform::ProcessMessagesOrWait();
            if (!opened->done && dropped()) opened->dropped = true;
        }
    }
    if (!opened->done || dropped()) return;
    // The guard's answer may have changed while the events ran.
    if (waited && startGuard_ && !startGuard_()) return;
    if (opened->failure) std::rethrow_exception(opened->failure);
    const std::shared_ptr<THeldOpenFiles> held = std::move(opened->held);
    // A box shown here runs events, so the slot is read after it.
    TellUidlStoreFailure(slots_[slot].accountId, *held, accounts);
    if (dropped()) return;
    const bool limitReached = IsMaxCheckingReached();
    TCheckAccount* worker = slots_[slot].worker;
    // Force passes over the limit only: a slot never gets a second worker.
    if (!worker && (force || !limitReached)) {
        StartWorker(slot, request, accounts, held);
    } else if (worker && request.IsPlain() && (!request.checkMail || worker->ChecksMail())) {
        // The running check does it already.
    } else {
        Queue(slot, request);
    }
}

void TCheckAccounts::TellUidlStoreFailure(int32_t accountId, const THeldOpenFiles& held, TAccountsFile& accounts) {
    if (accountId == -1) return;
    if (held.UidlStoreFailure().empty()) {
        uidlStoreFailuresTold_.erase(accountId);
        return;
    }
    if (!uidlStoreFailuresTold_.insert(accountId).second) return;
    TAccountRecord record;
    const std::string name = accounts.FindById(record, accountId) ? record.AccountName : std::to_string(accountId);
    platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName,
                                    platform::FmtLoadStr(sUidlStoreUnreadable, {held.UidlStoreFailure(), name}));
}

bool TCheckAccounts::StartWorker(size_t slot, const TCheckAccountParas& request, TAccountsFile& accounts,
                                 const std::shared_ptr<THeldOpenFiles>& held) {
    std::exception_ptr failure;
    auto attempt = [&]() -> bool {
        try {
            slots_[slot].worker = TCheckAccount::Start(*this, accounts, request, held);
            return true;
        } catch (...) {
            failure = std::current_exception();
            slots_[slot].worker = nullptr;
            return false;
        }
    };
    if (attempt()) return true;
    uint32_t start = platform::GetTickCount();
    for (;;) {
        // Waiting for a free slot: only the workers' blocking calls into the
        // main thread, served here, let a running check end and free one.
        platform::ProcessMessages();
        if (stopRequested_) break;
        if (platform::MsSince(start) >= StartRetryMs) break;
        // A check that started for the account meanwhile takes the request.
        if (slots_[slot].worker) {
            Queue(slot, request);
            return false;
        }
        if (attempt()) return true;
        PauseUnlessHandedCalls();
    }
    // The request is lost: say so.
    ReportCannotStart(request.accountId, ExceptionText(failure));
    return false;
}

void TCheckAccounts::ReportCannotStart(int32_t accountId, const std::string& reason) {
    ++roundStartsFailed_;
    TCheckAccount::ReportCannotStart(accountId, reason);
}

void TCheckAccounts::CheckAccountFinished(int32_t accountId, const TCheckAccountResults& results) {
    assert(platform::IsMainThread());
    ++roundChecksEnded_;
    // The slot of the ending worker, freed first: the object goes after
    // this call whatever the rest of it raises. The account's own slot, or
    // the one its deleted account left behind.
    int found = -1;
    for (size_t i = 0; i < slots_.size() && found < 0; ++i)
        if (slots_[i].accountId == accountId && slots_[i].worker && slots_[i].worker->AccountId() == accountId)
            found = static_cast<int>(i);
    for (size_t i = 0; i < slots_.size() && found < 0; ++i)
        if (slots_[i].worker && slots_[i].worker->AccountId() == accountId) found = static_cast<int>(i);
    if (found >= 0) slots_[static_cast<size_t>(found)].worker = nullptr;
    roundResults_.Add(results);
    if (auto* mail = MailStateServices()) mail->CheckFinished();
    // A file the worker could not bring onto the disk ends the program,
    // told once; no check starts after it.
    records::ShowWaitingDiskFailure();

    // The next waiting request of an account without a running check joins the round.
    for (size_t i = 0; i < slots_.size() && !records::FatalErrorRaised(); ++i) {
        if (slots_[i].worker || !slots_[i].pending) continue;
        std::unique_ptr<TCheckAccountParas> next = std::move(slots_[i].pending);
        if (slots_[i].accountId == -1) continue;  // the account is gone
        try {
            CheckAccount(*next, true);
        } catch (...) {
            // This is the end handler of another check: the request is given
            // up with its cause in the log rather than thrown there.
            ReportCannotStart(next->accountId, ExceptionText(std::current_exception()));
        }
        break;
    }
    EndCheckRound();
}

// ---------------------------------------------------------------------------
// Stopping

bool TCheckAccounts::WaitWhile(const std::function<bool()>& busy, uint32_t timeoutMs) {
    uint32_t start = platform::GetTickCount();
    while (busy()) {
        // The workers being waited for end only once their blocking calls
        // into the main thread have run: served here.
        platform::ProcessMessages();
        if (!busy()) break;
        if (platform::MsSince(start) >= timeoutMs) return false;
        PauseUnlessHandedCalls();
    }
    return true;
}

bool TCheckAccounts::IsLeftBehind(int32_t accountId) const {
    return accountId != -1 && std::find(leftBehind_.begin(), leftBehind_.end(), accountId) != leftBehind_.end();
}

void TCheckAccounts::LeaveBehind() {
    for (auto& slot : slots_) {
        slot.pending.reset();
        TCheckAccount* worker = std::exchange(slot.worker, nullptr);
        if (!worker) continue;
        worker->Abandon();
        if (!IsLeftBehind(worker->AccountId())) leftBehind_.push_back(worker->AccountId());
    }
}

void TCheckAccounts::StopCheckAccounts(const std::vector<int32_t>& ids) {
    assert(platform::IsMainThread());
    auto stop = [this](size_t i) {
        slots_[i].pending.reset();
        ++slots_[i].stops;
        if (slots_[i].worker) slots_[i].worker->Terminate();
    };
    if (ids.empty()) {
        stopRequested_ = true;
        // A round that is starting checks the flag between its starts: let
        // it see the flag before the slots are cleared under it.
        platform::ProcessMessages();
        // Every account, and the checks of deleted accounts that still run.
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].accountId != -1 || slots_[i].worker) stop(i);
        return;
    }
    for (int32_t id : ids) {
        int i = FindSlot(id);
        if (i >= 0) stop(static_cast<size_t>(i));
    }
}

void TCheckAccounts::StopCheckAccount(int32_t accountId) { StopCheckAccounts({accountId}); }

void TCheckAccounts::StopAllAndWait() {
    assert(platform::IsMainThread());
    if (IsChecking()) {
        StopCheckAccounts({});
        // Start calls below us on the stack end when we return (they see the
        // stop), so only the workers and the waiting requests are waited for.
        auto busy = [this] { return HasBusySlots(); };
        if (!WaitWhile(busy, platform::WorkerWaits().CheckStopMs)) {
            for (size_t i = 0; i < slots_.size(); ++i) {
                slots_[i].pending.reset();
                if (slots_[i].worker) slots_[i].worker->ShutdownConnections();
            }
            if (!WaitWhile(busy, platform::WorkerWaits().CheckShutdownMs)) {
                // Stuck where a shut-down connection does not reach (a file
                // lock, a disk that does not answer): the program's end does
                // not wait for them, and the round ends without them.
                LeaveBehind();
                EndCheckRound();
            }
        }
    }
    // The ended checks' threads, joined aside, wind down as well; those that
    // do not in time are left to the thread that joins them.
    WaitForThreadsJoinedAside(platform::WorkerWaits().CheckShutdownMs);
}

void TCheckAccounts::StopCheckAccountByForce(int32_t accountId) {
    assert(platform::IsMainThread());
    StopCheckAccount(accountId);
    auto busy = [this, accountId] { return IsAccountChecking(accountId); };
    if (WaitWhile(busy, StopByForceWaitMs)) return;
    int slot = FindSlot(accountId);
    if (slot < 0) return;
    slots_[static_cast<size_t>(slot)].pending.reset();
    TCheckAccount* worker = slots_[static_cast<size_t>(slot)].worker;
    if (!worker) return;
    worker->ShutdownConnections();
    // Not ended by then: the slot keeps it, and no second check starts on its files.
    const bool ended = WaitWhile(busy, platform::WorkerWaits().CheckShutdownMs);
    std::string name;
    try {
        TAccountsFile accounts;
        TAccountRecord record;
        if (accounts.FindById(record, accountId)) name = record.AccountName;
    } catch (const ECannotOpenFile&) {
        // The name only labels the line below; the account's own log still
        // tells of the stop.
    }
    if (auto* w = LogServices()) {
        w->AddAccountLog(accountId, platform::LoadStr(sStopByForce), TLogColour::clRed);
        w->AddLog(platform::FmtLoadStr(sStopAccountByForce, {name}), TLogColour::clRed);
        if (!ended) w->AddAccountLog(accountId, platform::LoadStr(sCheckNotEndedYet), TLogColour::clRed);
    }
}

// ---------------------------------------------------------------------------
// Rounds

TRoundKind TCheckAccounts::RoundKind(const std::vector<TCheckAccountParas>& requests) {
    bool clear = false, kill = false;
    for (const auto& r : requests) {
        if (r.HasForwardMessages()) return TRoundKind::Forward;
        if (r.HasSendComplaintMessages()) return TRoundKind::Complaint;
        if (r.clearInbox)
            clear = true;
        else if (r.HasKillMessages())
            kill = true;
    }
    return clear ? TRoundKind::ClearInbox : kill ? TRoundKind::Kill : TRoundKind::Check;
}

std::string TCheckAccounts::RoundStatusText(TRoundKind kind) {
    switch (kind) {
    case TRoundKind::Forward: return platform::LoadStr(sRoundForward);
    case TRoundKind::Complaint: return platform::LoadStr(sRoundComplaint);
    case TRoundKind::ClearInbox: return platform::LoadStr(sRoundClearInbox);
    case TRoundKind::Kill: return platform::LoadStr(sRoundKill);
    case TRoundKind::Check: break;
    }
    return platform::LoadStr(sRoundCheck);
}

std::string TCheckAccounts::RoundSummary(platform::TDateTime roundStart, bool operateRound,
                                         const TCheckAccountResults& r) {
    std::string text =
        platform::FmtLoadStr(operateRound ? sLastOperated : sLastChecked, {platform::ShortTimeToStr(roundStart)});
    if (r.canceled > 0)
        text += platform::LoadStr(sCanceled);
    else if (!r.IsSuccessful())
        text += platform::LoadStr(sSomeErrors);
    if (r.newMessages > 0)
        text += platform::FmtLoadCountStr(r.newMessages, sFoundNewOne, sFoundNew, {r.newMessages});
    else if (!operateRound && !r.HasFailed())
        text += platform::LoadStr(sNoNew);
    if (r.killed > 0) text += platform::FmtLoadCountStr(r.killed, sKilledOne, sKilled, {r.killed});
    if (const int32_t sent = r.complaintsSent + r.errorsSent; sent > 0)
        text += platform::FmtLoadCountStr(sent, sSentOne, sSent, {sent});
    if (r.forwarded > 0) text += platform::FmtLoadCountStr(r.forwarded, sForwardedOne, sForwarded, {r.forwarded});
    return text;
}

std::shared_ptr<TCheckSettings> TCheckAccounts::ReadSettings() {
    TSettings s;
    auto snap = std::make_shared<TCheckSettings>();
    snap->neverAutoKillMessage = s.GetNeverAutoKillMessage();
    snap->noComplaints = snap->neverAutoKillMessage || s.GetNeverAutoSendErrorMessageAndComplain();
    snap->saveACopyOfKilledMessages = s.GetSaveACopyOfKilledMessages();
    snap->useSMTPRelayWhenComplains = s.GetUseSMTPRelayWhenComplains();
    snap->mailProxyType = s.GetMailProxyType();
    snap->mailProxyServer = s.GetMailProxyServer();
    snap->mailProxyPort = s.GetMailProxyPort();
    snap->mailProxyAuthentication = s.GetMailProxyAuthentication();
    snap->mailProxyUsername = s.GetMailProxyUsername();
    snap->mailProxyPassword = s.GetMailProxyPassword();
    for (size_t n = 0; n < snap->categoryActive.size(); ++n) snap->categoryActive[n] = s.GetFilterTypeActive(static_cast<int>(n));

    // The default templates, read afresh: a deleted file leaves its template empty.
    auto load = [](TComplaintsFile& t, const std::string& path) {
        t = TComplaintsFile(path);
        t.Clear();
        t.LoadFromFile();
    };
    load(snap->errorTemplate, s.GetDefaultSendErrorMessageFilePathName());
    load(snap->userComplaintTemplate, s.GetDefaultComplainToUserMessageFilePathName());
    load(snap->adminComplaintTemplate, s.GetDefaultComplainToAdminMessageFilePathName());
    if (snap->errorTemplate.Description.empty() && snap->userComplaintTemplate.Description.empty() &&
        snap->adminComplaintTemplate.Description.empty())
        snap->noComplaints = true;

    if (snap->categoryActive[filtering::ftCountry]) {
        TCountriesFile countries;
        snap->countryCodes = countries.GetSelectedCountryCodes();
        snap->countryAction = countries.GetActionType();
    }
    snap->htmlMarkers = std::make_shared<const THtmlFormatMail>();
    snap->troubleShootingLogToFile = s.GetTroubleShootingLogToFile();
    return snap;
}

void TCheckAccounts::LoadSettings() {
    auto snap = ReadSettings();
    // The country list only when its category is on; otherwise the last values stay.
    if (snap->categoryActive[filtering::ftCountry]) {
        countryCodes_ = snap->countryCodes;
        countryAction_ = snap->countryAction;
    }
    snap->countryCodes = countryCodes_;
    snap->countryAction = countryAction_;
    snap->accountFolderBase = accountFolderBase_;
    settings_ = std::move(snap);
}

bool TCheckAccounts::Dial(const std::vector<TCheckAccountParas>& requests) {
    if (!DialUpManager) return true;
    // The window's events run while the connection's state is asked and
    // while the dial waits: a start asked for meanwhile waits for what they
    // give (HoldForDial), from the first question on.
    struct TDialling {
        bool& flag;
        explicit TDialling(bool& f) : flag(f) { flag = true; }
        ~TDialling() { flag = false; }
    } dialling(dialling_);
    if (!DialUpManager->IsUsable() || DialUpManager->IsConnected()) return true;
    TBusyCursorScope busy;
    // The first account whose properties ask for a dial decides; without
    // one, the default properties.
    TDialResult result = TDialResult::NotAsked;
    {
        TAccountsFile accounts;
        TAccountRecord record;
        if (!requests.empty()) {
            for (const auto& request : requests) {
                if (!accounts.FindById(record, request.accountId)) continue;
                result = checking::Dial(record.General, hangUpAtRoundEnd_, record.UseOwnConnectionSettings);
                if (result != TDialResult::NotAsked) break;
            }
        } else {
            accounts.First();
            while (!accounts.Eof() && result == TDialResult::NotAsked) {
                accounts.Read(record);
                result = checking::Dial(record.General, hangUpAtRoundEnd_, record.UseOwnConnectionSettings);
                accounts.Next();
            }
            accounts.EndScan();
        }
    }
    if (result == TDialResult::NotAsked) result = DialDefaultConnection(hangUpAtRoundEnd_);
    if (result != TDialResult::Failed) return true;
    roundResults_.errors += 1;
    return false;
}

void TCheckAccounts::HoldForDial(const std::vector<TCheckAccountParas>& requests) {
    if (requests.empty()) {
        for (size_t i = 0; i < slots_.size(); ++i)
            if (slots_[i].accountId != -1) Queue(i, TCheckAccountParas(slots_[i].accountId, true, false));
    } else {
        for (const auto& request : requests)
            if (const int slot = FindSlot(request.accountId); slot >= 0) Queue(static_cast<size_t>(slot), request);
    }
    heldForDial_ = true;
}

void TCheckAccounts::StartHeldRequests(TAccountsFile* accounts) {
    if (!std::exchange(heldForDial_, false)) return;
    for (size_t i = 0; i < slots_.size(); ++i) {
        if (slots_[i].worker || !slots_[i].pending) continue;
        std::unique_ptr<TCheckAccountParas> held = std::move(slots_[i].pending);
        // Without the connection they could only fail.
        if (accounts && slots_[i].accountId != -1) ApplyStartRule(i, *held, false, *accounts);
    }
}

bool TCheckAccounts::BeginCheckRound(const std::vector<TCheckAccountParas>& requests) {
    // A running round goes on: also in the moment between the end of its last
    // check and the start of a request that waited for it.
    if (roundRunning_ || HasBusySlots()) return false;
    LoadSettings();
    TRoundKind kind = RoundKind(requests);
    roundStart_ = platform::Now();
    operateRound_ = kind == TRoundKind::Forward || kind == TRoundKind::Complaint;
    roundRunning_ = true;
    if (auto* log = LogServices()) {
        log->SetCheckStatePanelText(RoundStatusText(kind));
        log->ClearAllAccountsLog();
    }
    roundResults_.Clear();
    roundChecksEnded_ = 0;
    roundStartsFailed_ = 0;
    if (auto* newMail = NewMailServices()) newMail->SetNewMailPromptAllowed(true);
    hangUpAtRoundEnd_ = false;
    dialFailed_ = !Dial(requests);
    if (auto* newMail = NewMailServices()) newMail->UpdateTrayState(true);
    if (auto* limits = CheckLimitServices()) limits->UpdateToolbar();
    // The tray and tool bar show the running round before the first worker
    // starts (dialling may have held the thread for a while).
    platform::ProcessMessages();
    return true;
}

void TCheckAccounts::AddFilterHits() {
    if (roundResults_.filterHits.empty()) return;
    TFiltersFile filters;
    // Hit counts are statistics: those that cannot be written are dropped.
    for (const auto& [position, hits] : roundResults_.filterHits)
        if (!filters.AddHits(position, hits)) filters.Stream.Clear();
}

bool TCheckAccounts::EndCheckRound() {
    if (IsChecking() || !roundRunning_) return false;
    roundRunning_ = false;
    const bool hangUp = hangUpAtRoundEnd_;
    hangUpAtRoundEnd_ = false;

    if (!roundResults_.soundFiles.empty() && PlaySounds) PlaySounds(roundResults_.soundFiles);
    if (OpenProgram)
        for (const auto& entry : roundResults_.programFiles)
            if (!entry.empty()) OpenProgram(entry);
    try {
        AddFilterHits();
    } catch (const std::exception&) {
        // A filters file that cannot be opened costs this round's counts
        // only; the log says why.
        ReportToTroubleShootingLog({}, std::current_exception(), false);
    }
    // A request whose check could not start is a failure of the round; a
    // round in which no check ran checked nothing, and says so.
    roundResults_.errors += roundStartsFailed_;
    std::string summary =
        roundStartsFailed_ > 0 && roundChecksEnded_ == 0
            ? platform::FmtLoadStr(operateRound_ ? sNotOperated : sNotChecked, {platform::ShortTimeToStr(roundStart_)})
            : RoundSummary(roundStart_, operateRound_, roundResults_);
    roundStartsFailed_ = 0;
    if (auto* newMail = NewMailServices()) {
        if (auto* log = LogServices()) log->SetCheckStatePanelText(summary);
        if (newMail->IsHiddenInTray())
            newMail->NotifyNewMail(roundResults_);
        else
            newMail->UpdateTrayState(false);
        if (newMail->IsNewMailPromptOpen()) newMail->SetNewMailPromptAutoCloseEnabled(true);
        if (auto* limits = CheckLimitServices()) limits->UpdateToolbar();
        // Damaged files the workers repaired are told now, on this thread.
        ShowWaitingDamageNotices();
    }
    // The round's end is shown before hanging up, which may take seconds.
    platform::ProcessMessages();
    if (hangUp && DialUpManager) DialUpManager->HangUp();
    return true;
}

}  // namespace checking
