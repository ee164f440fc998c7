// One check of one account: its thread, the files and connections it holds,
// and its calls into the main window. The phases follow in CheckAccountSession
// (log-on, listings, the walk's loop), CheckAccountWalk (each message retrieved,
// judged and stored), CheckAccountKills (DELEs and what the session's end
// commits) and CheckAccountSend (mail sent about messages).
#include "checking/CheckAccount.h"
#include "checking/HeldOpenFiles.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "checking/CheckSteps.h"
#include "checking/CheckTexts.h"
#include "checking/CheckThreads.h"
#include "checking/ExceptionText.h"
#include "checking/FilterEngineCalls.h"
#include "checking/IdPOP3.h"
#include "checking/InboxUpdates.h"
#include "checking/Synchronize.h"
#include "filtering/InboxFile.h"
#include "netlib/BWKSMTPRelay.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/StringTable.h"
#include "platform/TestSeam.h"
#include "platform/TextCase.h"
#include "records/Log.h"
#include "records/SharedProcs.h"
#include "records/UidlFile.h"

using filtering::TInboxFile;
using filtering::TMessageRecord;

using records::ECannotOpenFile;
using records::ReportToTroubleShootingLog;
using records::TAccountsFile;
using records::TUidlFile;
using records::TUidlRecord;

namespace checking {

namespace {

std::atomic<int> nextShutdownGroup{100000};

}  // namespace

void TUidlTable::Add(std::string_view uidl, int32_t value) {
    if ((taken_ + 1) * 4 > slots_.size() * 3) Grow();
    const uint64_t hash = std::hash<std::string_view>{}(uidl);
    const size_t mask = slots_.size() - 1;
    size_t i = hash & mask;
    // A removed slot is not taken again: a probe for another UIDL may need
    // to go past it.
    while (slots_[i].value != kEmpty) i = (i + 1) & mask;
    slots_[i] = {hash, static_cast<uint32_t>(texts_.size()), static_cast<uint32_t>(uidl.size()), value};
    texts_.append(uidl);
    taken_ += 1;
}

int32_t TUidlTable::Lowest(std::string_view uidl) const {
    if (slots_.empty()) return -1;
    const uint64_t hash = std::hash<std::string_view>{}(uidl);
    const size_t mask = slots_.size() - 1;
    int32_t lowest = -1;
    for (size_t i = hash & mask; slots_[i].value != kEmpty; i = (i + 1) & mask) {
        const TSlot& slot = slots_[i];
        if (slot.value >= 0 && Matches(slot, hash, uidl) && (lowest < 0 || slot.value < lowest)) lowest = slot.value;
    }
    return lowest;
}

void TUidlTable::Remove(std::string_view uidl, int32_t value) {
    if (slots_.empty()) return;
    const uint64_t hash = std::hash<std::string_view>{}(uidl);
    const size_t mask = slots_.size() - 1;
    for (size_t i = hash & mask; slots_[i].value != kEmpty; i = (i + 1) & mask)
        if (slots_[i].value == value && Matches(slots_[i], hash, uidl)) slots_[i].value = kRemoved;
}

void TUidlTable::Clear() {
    texts_.clear();
    slots_.clear();
    taken_ = 0;
}

void TUidlTable::Reserve(size_t entries) {
    if (taken_ != 0) return;
    size_t size = 64;
    while (size * 3 < (entries + 1) * 4) size *= 2;
    if (size > slots_.size()) slots_.assign(size, TSlot{});
    // A UIDL is at most 70 characters, mostly far fewer.
    texts_.reserve(entries * 24);
}

void TUidlTable::Grow() {
    std::vector<TSlot> old;
    old.swap(slots_);
    size_t live = 0;
    for (const TSlot& slot : old) live += slot.value >= 0 ? 1 : 0;
    // Twice what the live entries need, and never less than 64 slots.
    size_t size = 64;
    while (size < (live + 1) * 2 * 4 / 3) size *= 2;
    slots_.assign(size, TSlot{});
    taken_ = 0;
    const size_t mask = size - 1;
    for (const TSlot& slot : old) {
        if (slot.value < 0) continue;
        size_t i = slot.hash & mask;
        while (slots_[i].value != kEmpty) i = (i + 1) & mask;
        slots_[i] = slot;
        taken_ += 1;
    }
}

void TUidlIndex::Build(TUidlFile& file) {
    positions_.Clear();
    // Sized from the store's own count, bounded by what its bytes can hold
    // (a damaged count asks for no more room than the file could fill).
    const uint64_t counted = records::TManyRecordsDataFileHeader::ReadRecordCount(file.Stream);
    const uint64_t fits = static_cast<uint64_t>(std::max<int64_t>(file.Stream.Size(), 0)) / 16;
    file.Stream.Clear();
    positions_.Reserve(static_cast<size_t>(std::min(counted, fits)));
    TUidlRecord record;
    file.First();
    while (!file.Eof()) {
        file.Read(record);
        if (file.Stream.Good() && record.IsValid()) positions_.Add(record.Uidl, record.Id);
        file.Next();
    }
    file.EndScan();
    file.Stream.Clear();
}

TCheckAccount* TCheckAccount::Start(TCheckAccountOwner& owner, TAccountsFile& accounts,
                                    const TCheckAccountParas& request, std::shared_ptr<THeldOpenFiles> held) {
    assert(platform::IsMainThread());
    auto* worker = new TCheckAccount(owner, accounts, request);
    worker->held_ = std::move(held);
    try {
        StartAside(
            worker->thread_, [worker] { worker->Run(); },
            [worker](std::exception_ptr cause) { worker->RunUnstarted(cause); });
    } catch (...) {
        delete worker;
        throw;
    }
    return worker;
}

void TCheckAccount::ReportCannotStart(int32_t accountId, const std::string& reason) {
    assert(platform::IsMainThread());
    if (auto* w = LogServices()) w->AddLog(platform::FmtLoadStr(sCheckCouldNotStart, {accountId, reason}), TLogColour::clRed);
}

TCheckAccount::TCheckAccount(TCheckAccountOwner& owner, TAccountsFile& accounts, const TCheckAccountParas& request)
    : owner_(owner),
      settings_(owner.Settings()),
      accountId_(request.accountId),
      request_(request),
      // A log line or a record step that fails on the main thread is a red
      // line in the account's log.
      toMain_([id = request.accountId](std::exception_ptr failure) {
          if (auto* w = LogServices()) w->AddAccountLog(id, ExceptionText(failure), TLogColour::clRed);
      }),
      retryRequest_(request.accountId, true, false),
      shutdownGroup_(nextShutdownGroup.fetch_add(1)) {
    if (!settings_) throw std::logic_error("A check needs the round's settings");
    if (!accounts.FindById(account_, accountId_))
        throw std::runtime_error("Account " + std::to_string(accountId_) + " cannot be read");
    checkMail_ = request_.checkMail != 0;

    int id;
    switch (request_.Kind()) {
    case TCheckKind::Forward: id = sStartForwarding; break;
    case TCheckKind::Complaint: id = sStartComplaints; break;
    case TCheckKind::ClearInbox: id = sStartClearingInbox; break;
    case TCheckKind::Kill: id = sStartKilling; break;
    default: id = sStartChecking; break;
    }
    AddLog(platform::FmtLoadStr(id, {account_.AccountName}));
    if (auto* w = LogServices()) w->ClearAccountLog(accountId_);
}

TCheckAccount::~TCheckAccount() {
    if (thread_.joinable()) thread_.join();
}

void TCheckAccount::Abandon() {
    assert(platform::IsMainThread());
    std::lock_guard lock(ownerMutex_);
    abandoned_ = true;
}

void TCheckAccount::ShutdownConnections() {
    assert(platform::IsMainThread());
    platform::ShutdownConnectionGroup(shutdownGroup_);
}

void TCheckAccount::Run() {
    const TCheckThread check(TCheckThread::TKind::Check);
    workerThread_.store(std::this_thread::get_id());
    try {
        Execute();
    } catch (...) {
        // Nothing leaves the thread: the check ends with an error line.
        std::exception_ptr e = std::current_exception();
        results_.errors += 1;
        ShowLine(ExceptionText(e), true);
        try {
            FreeConnections(true);
        } catch (...) {
            // Nothing may leave the thread; the files close with their objects.
            std::fprintf(stderr, "%s\n", ExceptionText(std::current_exception()).c_str());
        }
    }
    End();
}

void TCheckAccount::RunUnstarted(std::exception_ptr cause) {
    workerThread_.store(std::this_thread::get_id());
    results_.errors += 1;
    try {
        if (const auto seam = platform::InstalledTestSeam(); seam && seam->UnstartedLine) seam->UnstartedLine();
        ShowLine(platform::FmtLoadStr(sCheckCouldNotStart, {accountId_, ExceptionText(cause)}), true);
    } catch (...) {
        // The check ends all the same (its slot is freed, a shut-down waits
        // for it): the line that could not be shown goes to the standard
        // error output.
        std::fprintf(stderr, "%s\n", ExceptionText(std::current_exception()).c_str());
    }
    End();
}

void TCheckAccount::End() {
    // Nothing handed to the main thread may outlive the worker.
    WaitForStores();
    platform::ClearShutdownGroup(shutdownGroup_);
    // The files opened ahead close here, before the end's own opens on the
    // main thread (the UIDL store of an empty mailbox is replaced there).
    // Their last closer syncs them and notes their clean close: that waits
    // on the disk, which is the worker's to do, not the window's.
    held_.reset();
    TCheckAccount* self = this;
    // Handing it over is the worker's last use of the object: the end runs
    // while the thread winds down. The thread is joined aside: a lowered
    // thread may wait long for a processor to end on, and the window does
    // not wait for it. The object goes there too, once the thread has
    // ended: what the worker built up is freed under the lock of the
    // worker's memory, which the winding-down thread may hold.
    auto finish = [self] {
        try {
            // Tells the end and hands the check over, whatever the telling raised.
            self->CheckAccountTerminate();
        } catch (...) {
            // What the owner's hand-over raised once it had freed the slot:
            // the end handler runs from the event loop, nothing may leave it.
            ReportToTroubleShootingLog({}, std::current_exception(), true);
        }
        JoinAside(std::move(self->thread_), [self] { delete self; });
    };
    // In turn with the calls handed over before: the last log lines are
    // shown before the end's.
    if (!Post(finish)) {
        // No main loop to end on: the object stays (nothing can use it any more).
        return;
    }
}

void TCheckAccount::Execute() {
    if (!OpenFiles()) return;
    bool abandoned;
    {
        // An owner that let go of the check meanwhile may be gone: the check
        // then goes no further.
        std::lock_guard lock(ownerMutex_);
        abandoned = abandoned_;
        if (!abandoned) attachmentFolder_ = owner_.GetAccountDirectory(accountId_);
    }
    if (abandoned) {
        FreeConnections(true);
        return;
    }
    if (!attachmentFolder_.empty() && !platform::DirectoryExists(attachmentFolder_))
        platform::ForceDirectories(attachmentFolder_);
    if (!attachmentFolder_.empty()) savedAttachments_.Watch(attachmentFolder_);
    lowerAddress_ = platform::AnsiLowerCase(account_.EmailAddress);
    receivedLists_ = settings_->categoryActive[filtering::ftCountry];
    CreateSocksProxy();
    if (checkMail_) {
        pop3_ = std::make_unique<TIdPOP3>();
        pop3_->SetPrepare([folder = attachmentFolder_](const platform::TMailMessage& message) {
            return PrepareMessage(message, folder);
        });
        incoming_ = std::make_unique<platform::TMailMessage>();
    }
    // The inbox grows by the new messages: its writing to the disk starts
    // while the walk goes on.
    writeBehind_ = std::make_unique<TWriteBehind>(filtering::TInboxFile::InboxFileName(accountId_), attachmentFolder_);
    bool ranToEnd = false;
    try {
        ranToEnd = MainPhase();
    } catch (...) {
        writeBehind_.reset();
        FreeConnections(true);
        throw;
    }
    writeBehind_.reset();
    FreeConnections(true);
    if (ranToEnd && !Terminated() && !recordsGone_ && !recordsNotSynced_ && retryRequest_.HasKillMessages())
        RetryFailedKills();
}

bool TCheckAccount::OpenFiles() {
    try {
        inbox_ = std::make_unique<TInboxFile>(accountId_);
        uidlFile_ = std::make_unique<TUidlFile>(accountId_, false);
        filters_ = std::make_unique<TCheckFilters>();
    } catch (const ECannotOpenFile& e) {
        statusText_ = e.what();
        ShowErrorStatus();
        results_.errors += 1;
        FreeConnections(true);
        return false;
    }
    try {
        indexBuilt_ = std::async(std::launch::async, [this] {
            const TCheckThread helper(TCheckThread::TKind::Helper);
            uidlIndex_.Build(*uidlFile_);
        });
    } catch (const std::system_error&) {
        uidlIndex_.Build(*uidlFile_);
    }
    ReadPendingKills();
    inboxFull_ = inbox_->IsFull();
    return true;
}

void TCheckAccount::WaitForIndex() {
    if (indexBuilt_.valid()) indexBuilt_.get();
}

bool TCheckAccount::InboxHasRoom() {
    // A failed write of the disk was told where it failed.
    if (storeFailed_) return false;
    if (!inboxFull_) return true;
    if (!inboxFullTold_.exchange(true)) {
        ShowLine(platform::FmtLoadStr(sInboxFull, {inbox_->FileName}), true);
        results_.errors += 1;
    }
    return false;
}

std::string TCheckAccount::StoreFailureLine(std::exception_ptr failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const EInboxFull& e) {
        inboxFull_ = true;
        return inboxFullTold_.exchange(true) ? std::string() : std::string(e.what());
    } catch (const EInboxWrite& e) {
        if (e.Error != 0) return StoreStopped(inbox_->FileName, e.Error);
        return e.what();
    } catch (...) {
        return ExceptionText(std::current_exception());
    }
}

std::string TCheckAccount::StoreStopped(const std::string& fileName, int error) {
    storeFailed_ = true;
    if (error == ENOSPC || error == EDQUOT) NoRoomMet() = true;
    if (storeFailedTold_.exchange(true)) return std::string();
    std::string line = platform::FmtLoadStr(sStoreFailedStops, {fileName, std::strerror(error)});
    TellStop(line);
    return line;
}

std::atomic<bool>& TCheckAccount::NoRoomMet() {
    static std::atomic<bool> met{false};
    return met;
}

void TCheckAccount::TellStop(const std::string& line) {
    {
        std::lock_guard lock(diskFailuresMutex_);
        diskFailures_.push_back(line);
        stopLine_ = line;
    }
    if (!settings_->troubleShootingLogToFile) return;
    auto write = [line = account_.AccountName + ": " + line] {
        try {
            records::TTroubleShootingLog().WriteText(line, true, false);
        } catch (const std::exception& e) {
            // The log cannot be written (on the same full disk, say): the
            // account's log and the summary still tell it.
            std::fprintf(stderr, "%s\n", e.what());
        }
    };
    if (platform::IsMainThread())
        write();
    else
        toMain_.Hand(write);
}

bool TCheckAccount::SentAhead(int n) const {
    return std::any_of(window_.begin(), window_.end(), [n](const auto& w) { return w.first == n; });
}

bool TCheckAccount::RoomToFetch(int64_t size, bool stop) {
    if (storeFailed_) return false;
    if (!spaceGate_) return true;
    // What is on its way or handed over and not yet written needs its room too.
    int64_t pending = 0;
    for (const auto& w : window_) pending += w.second;
    {
        std::lock_guard lock(posted_.mutex);
        pending += posted_.bytes;
    }
    const std::string folder = records::HeldMailFolderName();
    const int64_t free = platform::FreeSpace(folder);
    // Not known: the store tells what becomes of the message.
    if (free < 0) return true;
    // Beside the message, its record's and its UIDL's room in their files.
    constexpr int64_t kBeside = 64 * 1024;
    if (free >= pending + std::max<int64_t>(size, 0) + kBeside) return true;
    if (!stop) return false;
    storeFailed_ = true;
    if (!storeFailedTold_.exchange(true)) {
        const std::string line =
            platform::FmtLoadStr(sNoRoomToFetch, {folder, free / 1024, std::max<int64_t>(size, 0) / 1024 + 1});
        ShowLine(line, true);
        results_.errors += 1;
        TellStop(line);
    }
    return false;
}

std::string TCheckAccount::UidlFailureLine(int n, int error) {
    if (error != 0) return StoreStopped(uidlFile_->FileName, error);
    return platform::FmtLoadStr(sUidlStoreFailed, {n});
}

bool TCheckAccount::CancelTest() {
    if (!Terminated()) return false;
    results_.SetCanceled(true);
    return true;
}

void TCheckAccount::FreeConnections(bool quit) {
    if (connectionGuard_) return;
    connectionGuard_ = true;
    struct TGuardReset {
        bool& flag;
        ~TGuardReset() { flag = false; }
    } reset{connectionGuard_};
    WaitForIndex();
    // Every record handed to the main thread is in place (or reported)
    // before the session ends and the files close.
    WaitForStores();

    // The POP3 session ends first: what its deletions did is settled while
    // the files are still open.
    if (pop3_) {
        // The DELEs of killed messages whose copies are now stored go out
        // before QUIT (on a connection that is gone they fail as any DELE).
        SendCopiesAhead(true);
        bool committed = false;
        if (quit && pop3_->Connected()) {
            // The answers still on their way first: then nothing lies between
            // the look at the records and QUIT.
            bool answered = true;
            try {
                pop3_->ReadAnswersAhead();
            } catch (...) {
                answered = false;
            }
            if (!answered) {
                pop3_->Close();
            } else if (!RecordsInPlace()) {
                // The server would delete messages whose records went with
                // the folder: it keeps them all (a session ended without
                // QUIT commits nothing), and the next check meets them again.
                pop3_->Close();
                if (!std::exchange(recordsGone_, true)) {
                    ShowLine(platform::LoadStr(sRecordsGoneNoQuit), true);
                    results_.errors += 1;
                }
            } else if (pop3_->DeletedInSession() > 0) {
                // The server deletes on QUIT: the records of what it deletes
                // reach the disk first, or it keeps every message.
                const std::string unsynced = SyncRecords();
                if (unsynced.empty()) {
                    committed = pop3_->Disconnect();
                } else {
                    pop3_->Close();
                    if (!std::exchange(recordsNotSynced_, true)) {
                        ShowLine(unsynced, true);
                        results_.errors += 1;
                        std::lock_guard lock(diskFailuresMutex_);
                        diskFailures_.push_back(unsynced);
                    }
                }
            } else {
                committed = pop3_->Disconnect();
            }
        } else {
            pop3_->Close();
        }
        SettleKillsAhead(true);
        const bool killsCommitted = committed && !sessionKills_.empty();
        SettleSessionKills(committed);
        if (killsCommitted) SyncKillMarks();
    }
    SyncLeftAttachments();
    // Every change reached the files when it was made (or was reported).
    inbox_.reset();
    uidlFile_.reset();
    filters_.reset();
    if (smtp_) {
        if (quit && smtp_->Connected()) smtp_->Disconnect();
        smtp_.reset();
    }
    relay_.reset();
    incoming_.reset();
    pop3_.reset();
    socks_.reset();
    receivedLists_ = false;
}

namespace {
void AddFolder(std::vector<std::string>& folders, const std::string& folder) {
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
}

// Forces the stream's data to the disk; the errno of a failure (the stream
// cleared), 0 when it went through.
int SyncStream(platform::TFileStream& stream) {
    // A failure met before was told where it was met; what depends on the
    // file went through, and goes to the disk now.
    stream.Clear();
    stream.TakeWriteError();
    stream.Sync();
    if (!stream.Failed()) return 0;
    const int error = stream.TakeWriteError();
    stream.Clear();
    return error != 0 ? error : EIO;
}
}  // namespace

std::string TCheckAccount::SyncFolders(const std::vector<std::string>& folders, int text) {
    for (const std::string& folder : folders) {
        if (const int error = platform::SyncFolder(folder); error != 0) {
            // A folder that is gone took its files along (told where that is
            // met); any other failure is the disk's.
            if (error != ENOENT) records::ReportFailedSync(folder, error);
            return platform::FmtLoadStr(text, {folder, std::strerror(error)});
        }
    }
    return std::string();
}

std::string TCheckAccount::SyncSavedAttachments(std::vector<std::string>& folders, int text) {
    if (savedAttachments_.Empty()) return std::string();
    std::string failed;
    if (const int error = savedAttachments_.Sync(failed); error != 0) {
        records::ReportFailedSync(failed, error);
        return platform::FmtLoadStr(text, {failed, std::strerror(error)});
    }
    savedAttachments_.Clear();
    // The account's attachment folder, the folder it is in (either may be
    // new) and the mail folder that holds that one.
    std::string folder = platform::WithoutTrailingSlashes(attachmentFolder_);
    for (int level = 0; level < 3 && folder.size() > 1; ++level) {
        AddFolder(folders, folder);
        folder = platform::FolderOf(folder);
    }
    return std::string();
}

std::string TCheckAccount::SyncRecords() {
    // After a failed sync the system's cache shows what may not be on the
    // disk, and a sync now would succeed without it: no kill is committed on
    // it (the program is ending on that failure, told once).
    if (platform::SyncFailedThisRun()) return platform::LoadStr(sEarlierSyncFailedNoQuit);
    // A killed message's kept copy is whole on the disk before the server
    // lets it go: its attachments first, then its record.
    std::vector<std::string> folders;
    if (std::string failure = SyncSavedAttachments(folders, sRecordsNotSyncedNoQuit); !failure.empty()) return failure;
    for (platform::TFileStream* stream : {inbox_ ? &inbox_->Stream : nullptr, uidlFile_ ? &uidlFile_->Stream : nullptr}) {
        if (!stream) continue;
        if (const int error = SyncStream(*stream); error != 0) {
            records::ReportFailedSync(stream->Path(), error);
            return platform::FmtLoadStr(sRecordsNotSyncedNoQuit, {stream->Path(), std::strerror(error)});
        }
        AddFolder(folders, platform::FolderOf(stream->Path()));
    }
    // The files' entries: a file made since the folder was last synced (by
    // this check, or an earlier one that committed nothing) is found by its
    // name only once they are on the disk too.
    if (std::string failure = SyncFolders(folders, sRecordsNotSyncedNoQuit); !failure.empty()) return failure;
    CheckStepReached(TCheckStep::RecordsSynced);
    return std::string();
}

void TCheckAccount::SyncKillMarks() {
    if (platform::SyncFailedThisRun()) return;
    for (platform::TFileStream* stream : {inbox_ ? &inbox_->Stream : nullptr, uidlFile_ ? &uidlFile_->Stream : nullptr}) {
        if (!stream) continue;
        if (const int error = SyncStream(*stream); error != 0) {
            records::ReportFailedSync(stream->Path(), error);
            ShowLine(platform::FmtLoadStr(sKillMarksNotSynced, {stream->Path(), std::strerror(error)}), true);
            results_.errors += 1;
            return;
        }
    }
    CheckStepReached(TCheckStep::KillMarksSynced);
}

void TCheckAccount::SyncLeftAttachments() {
    if (savedAttachments_.Empty()) return;
    // Records gone with their folder (told where met), or a run whose sync
    // failed (told once): nothing here is made sure of.
    if (platform::SyncFailedThisRun() || !RecordsInPlace()) {
        savedAttachments_.Clear();
        return;
    }
    std::vector<std::string> folders;
    std::string failure = SyncSavedAttachments(folders, sAttachmentsNotSynced);
    if (failure.empty()) failure = SyncFolders(folders, sAttachmentsNotSynced);
    savedAttachments_.Clear();
    if (failure.empty()) return;
    ShowLine(failure, true);
    results_.errors += 1;
}

bool TCheckAccount::RecordsInPlace() const {
    if (records::HeldRecordsFolderDeleted()) return false;
    return (!inbox_ || inbox_->Stream.Linked()) && (!uidlFile_ || uidlFile_->Stream.Linked());
}

void TCheckAccount::ShowLine(const std::string& text, bool error, bool fetchLine) {
    statusText_ = text;
    ShowStatusLine(error ? TLogColour::clRed : TLogColour::clBlue, fetchLine);
}

// A log line does not hold the check up: it reaches the window in turn
// with the stored records, without the worker waiting for it.
void TCheckAccount::ShowStatus() { ShowStatusLine(TLogColour::clBlue); }

void TCheckAccount::ShowErrorStatus() { ShowStatusLine(TLogColour::clRed); }

void TCheckAccount::ShowStatusLine(TLogColour colour, bool fetchLine) {
    if (std::this_thread::get_id() == workerThread_.load()) {
        // With the records around it: the main thread takes a row of them
        // at a time.
        auto entry = std::make_unique<TPostedEntry>();
        entry->line = statusText_;
        entry->colour = colour;
        entry->fetchLine = fetchLine;
        PostEntry(std::move(entry));
        return;
    }
    toMain_.Hand([text = statusText_, id = accountId_, colour] {
        if (auto* w = LogServices()) w->AddAccountLog(id, text, colour);
    });
}

void TCheckAccount::AddLog(const std::string& text) {
    if (auto* w = LogServices()) w->AddLog(text, TLogColour::clBlue);
}

void TCheckAccount::AddErrorLog(const std::string& text) {
    if (auto* w = LogServices()) w->AddLog(text, TLogColour::clRed);
}

int32_t TCheckAccount::AppendRecordAndUidl(TMessageRecord& record, const std::string* uidl, std::string& removal) {
    auto* w = MailStateServices();
    if (w)
        w->AddNewMessage(accountId_, *inbox_, record);
    else
        TInboxUpdates::AddNewMessage(*inbox_, record);
    CheckStepReached(TCheckStep::InboxAppended);
    if (!uidl) return -1;
    // The record goes first: after an unclean end the UIDL store is
    // repaired from the inbox, never the other way round.
    const int32_t uidlPosition = uidlFile_->AddUidl(*uidl);
    uidlWriteError_ = uidlPosition < 0 ? uidlFile_->Stream.TakeWriteError() : 0;
    uidlFile_->Stream.Clear();
    if (uidlPosition >= 0) {
        CheckStepReached(TCheckStep::UidlAppended);
        return uidlPosition;
    }
    removal = RemoveRecordWithoutUidl(record);
    return -1;
}

std::string TCheckAccount::RemoveRecordWithoutUidl(const TMessageRecord& record) {
    try {
        if (auto* w = MailStateServices())
            w->RemoveInboxMessage(accountId_, *inbox_, record.Id);
        else
            TInboxUpdates::RemoveInboxMessage(*inbox_, record.Id);
    } catch (const EInboxPosition& e) {
        return e.what();
    } catch (const EInboxWrite& e) {
        return e.what();
    }
    return std::string();
}

void TCheckAccount::NotStored(TPostedEntry& posted, std::exception_ptr failure) {
    posted.outcome.uidlPosition = -1;
    std::string line = StoreFailureLine(failure);
    if (!line.empty()) posted.outcome.redLines.push_back(std::move(line));
    // Not stored: the files saved for it have no record to belong to.
    for (const auto& a : posted.record->attachments)
        if (!a.path.empty()) platform::DeleteFile(a.path);
}

int32_t TCheckAccount::AddMessageToInbox(const std::string* uidl, std::string& removal) {
    WaitForStores();
    int32_t uidlPosition = -1;
    Synchronize([this, uidl, &removal, &uidlPosition] { uidlPosition = AppendRecordAndUidl(record_, uidl, removal); });
    return uidlPosition;
}

namespace {

// Records handed to the main thread and not yet appended: at most this many,
// and no more text than this beyond the first of them, so that a main thread
// that falls behind holds the walk back instead of its memory growing.
constexpr int kPostedRecords = 256;
constexpr int64_t kPostedBytes = 32 * 1024 * 1024;

int64_t HeldBytes(const TMessageRecord& record) {
    int64_t bytes = static_cast<int64_t>(record.header.size() + record.uidl.size());
    for (const auto& part : record.textParts) bytes += static_cast<int64_t>(part.header.size() + part.body.size());
    return bytes;
}

}  // namespace

std::shared_ptr<TMessageRecord> TCheckAccount::PostRecord(int n, const std::string& uidl,
                                                          std::shared_ptr<TStoredCopy> copy, std::string storedLine) {
    auto record = std::make_shared<TMessageRecord>();
    std::swap(*record, record_);
    record_.Clear();
    const int64_t bytes = HeldBytes(*record);
    if (writeBehind_) writeBehind_->Grown(bytes, record->attachments.size());
    {
        std::unique_lock lock(posted_.mutex);
        auto room = [&] {
            return posted_.pending == 0 || (posted_.pending < kPostedRecords && posted_.bytes + bytes <= kPostedBytes);
        };
        if (!room()) {
            lock.unlock();
            HurryHandedCalls();
            lock.lock();
            posted_.changed.wait(lock, room);
        }
        posted_.pending += 1;
        posted_.bytes += bytes;
    }
    auto posted = std::make_unique<TPostedEntry>();
    posted->record = record;
    posted->n = n;
    posted->bytes = bytes;
    posted->outcome.uidl = uidl;
    posted->outcome.counted = countedStore_;
    countedStore_ = {};
    posted->copy = std::move(copy);
    posted->storedLine = std::move(storedLine);
    PostEntry(std::move(posted));
    return record;
}

void TCheckAccount::PostEntry(std::unique_ptr<TPostedEntry> entry) {
    // It joins the row handed over last when nothing else was handed over
    // since (its place in the lane is kept) and the main thread has not
    // taken the row up yet.
    if (openRow_ && rowHandedAt_ == CallsHandedByThisThread()) {
        const int k = openRow_->published.load(std::memory_order_acquire);
        if (k >= 0 && k < TPostedRow::kSlots) {
            openRow_->entries[k] = std::move(entry);
            int expected = k;
            if (openRow_->published.compare_exchange_strong(expected, k + 1, std::memory_order_acq_rel)) return;
            // Taken up meanwhile, without this one: it starts a row of its own.
            entry = std::move(openRow_->entries[k]);
        }
    }
    auto row = std::make_shared<TPostedRow>();
    row->entries[0] = std::move(entry);
    row->published.store(1, std::memory_order_release);
    openRow_ = row;
    // The entries stay in the row, which the call holds: they are freed on
    // this thread, whose memory they are, not on the main thread.
    auto handle = [this, row] {
        const int taken = row->published.exchange(-1, std::memory_order_acq_rel);
        std::vector<TPostedEntry*> entries;
        entries.reserve(static_cast<size_t>(std::max(taken, 0)));
        for (int i = 0; i < taken; ++i) entries.push_back(row->entries[i].get());
        TakeUpPostedRow(entries);
    };
    if (!toMain_.Hand(handle)) handle();
    rowHandedAt_ = CallsHandedByThisThread();
}

void TCheckAccount::AppendPostedRecord(TPostedEntry& posted) {
    TStoreOutcome& outcome = posted.outcome;
    try {
        std::string removal;
        outcome.uidlPosition = AppendRecordAndUidl(*posted.record, &outcome.uidl, removal);
        if (outcome.uidlPosition < 0) {
            // Without its UIDL the message would be stored again by the
            // next check: the record went too, and the message stays on
            // the server.
            if (std::string line = UidlFailureLine(posted.n, uidlWriteError_); !line.empty())
                outcome.redLines.push_back(std::move(line));
            if (!removal.empty()) outcome.redLines.push_back(removal);
        }
    } catch (...) {
        NotStored(posted, std::current_exception());
    }
}

bool TCheckAccount::AppendPostedTogether(std::vector<TPostedEntry*>& row) {
    std::vector<TMessageRecord*> records;
    records.reserve(row.size());
    for (TPostedEntry* posted : row) records.push_back(posted->record.get());
    auto* w = MailStateServices();
    if (w ? !w->AddNewMessages(accountId_, *inbox_, records) : !TInboxUpdates::AddNewMessages(*inbox_, records))
        return false;
    for (size_t i = 0; i < row.size(); ++i) CheckStepReached(TCheckStep::InboxAppended);
    // The records went first: after an unclean end the UIDL store is
    // repaired from the inbox, never the other way round.
    std::vector<const std::string*> uidls;
    uidls.reserve(row.size());
    for (TPostedEntry* posted : row) uidls.push_back(&posted->outcome.uidl);
    const std::vector<int32_t> positions = uidlFile_->AddUidls(uidls);
    if (positions.size() == row.size()) {
        for (size_t i = 0; i < row.size(); ++i) {
            row[i]->outcome.uidlPosition = positions[i];
            CheckStepReached(TCheckStep::UidlAppended);
        }
        return true;
    }
    // The UIDLs one by one, as a record appended alone has its UIDL added.
    for (TPostedEntry* posted : row) {
        TStoreOutcome& outcome = posted->outcome;
        outcome.uidlPosition = uidlFile_->AddUidl(outcome.uidl);
        const int error = outcome.uidlPosition < 0 ? uidlFile_->Stream.TakeWriteError() : 0;
        uidlFile_->Stream.Clear();
        if (outcome.uidlPosition >= 0) {
            CheckStepReached(TCheckStep::UidlAppended);
            continue;
        }
        if (std::string line = UidlFailureLine(posted->n, error); !line.empty())
            outcome.redLines.push_back(std::move(line));
        std::string removal = RemoveRecordWithoutUidl(*posted->record);
        if (!removal.empty()) outcome.redLines.push_back(std::move(removal));
    }
    return true;
}

void TCheckAccount::TakeUpPostedRow(const std::vector<TPostedEntry*>& row) {
    std::vector<TPostedEntry*> records;
    for (TPostedEntry* entry : row)
        if (entry->record) records.push_back(entry);
    bool together = false;
    if (records.size() > 1) {
        try {
            together = AppendPostedTogether(records);
        } catch (...) {
            // Told as a failure of each, as for a record appended alone.
            for (TPostedEntry* posted : records) NotStored(*posted, std::current_exception());
            together = true;
        }
    }
    if (!together)
        for (TPostedEntry* posted : records) AppendPostedRecord(*posted);
    // The lines in their places, and each record's where the worker would
    // have shown them: after the message's own lines, before the next
    // message's. A line the log cannot take is told there as a red line.
    auto show = [this](const std::string& text, TLogColour colour) {
        auto* w = LogServices();
        if (!w) return;
        try {
            w->AddAccountLog(accountId_, text, colour);
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            try {
                w->AddAccountLog(accountId_, ExceptionText(failure), TLogColour::clRed);
            } catch (...) {
                std::fprintf(stderr, "%s\n", ExceptionText(failure).c_str());
            }
        }
    };
    // Once the log says that the check stores no more, a message fetched
    // only because the walk had begun it is not told as retrieved.
    auto noteStop = [this](const std::string& line) {
        if (stopLineShown_) return;
        std::lock_guard lock(diskFailuresMutex_);
        stopLineShown_ = !stopLine_.empty() && line == stopLine_;
    };
    for (const TPostedEntry* entry : row) {
        if (!entry->record) {
            if (entry->fetchLine && stopLineShown_) continue;
            show(entry->line, entry->colour);
            noteStop(entry->line);
            continue;
        }
        for (const auto& line : entry->outcome.redLines) {
            show(line, TLogColour::clRed);
            noteStop(line);
        }
        if (entry->outcome.uidlPosition >= 0 && !entry->storedLine.empty())
            show(entry->storedLine, TLogColour::clBlue);
    }
    if (records.empty()) return;
    // What became of them goes back; the records themselves stay with the
    // call, which the worker frees. The worker waits for this, not the
    // window for the worker.
    struct TDone {
        TStoreOutcome outcome;
        std::shared_ptr<TStoredCopy> copy;
        int64_t bytes;
    };
    std::vector<TDone> done;
    done.reserve(records.size());
    for (TPostedEntry* posted : records) done.push_back({std::move(posted->outcome), std::move(posted->copy), posted->bytes});
    WhenFreeOnMainThread(posted_.mutex, [this, done = std::move(done)]() mutable {
        for (TDone& d : done) {
            if (d.copy) {
                d.copy->done = true;
                d.copy->uidlPosition = d.outcome.uidlPosition;
            }
            posted_.done.push_back(std::move(d.outcome));
            posted_.pending -= 1;
            posted_.bytes -= d.bytes;
        }
        posted_.changed.notify_all();
    });
}

void TCheckAccount::WaitForStores() {
    std::vector<TStoreOutcome> done;
    {
        std::unique_lock lock(posted_.mutex);
        if (posted_.pending == 0 && posted_.done.empty()) return;
        if (posted_.pending != 0) {
            lock.unlock();
            HurryHandedCalls();
            lock.lock();
        }
        posted_.changed.wait(lock, [this] { return posted_.pending == 0; });
        done.swap(posted_.done);
    }
    for (auto& outcome : done) {
        if (outcome.uidlPosition >= 0) {
            uidlIndex_.Added(outcome.uidl, outcome.uidlPosition);
            continue;
        }
        // A message that is not stored is not counted as new.
        if (outcome.counted.counter) *outcome.counted.counter -= 1;
        if (outcome.counted.newMessage) results_.newMessages -= 1;
        results_.errors += static_cast<int32_t>(outcome.redLines.size());
        if (!outcome.redLines.empty()) statusText_ = outcome.redLines.back();
    }
}

// The three callbacks on a stored record report a position that holds no
// record (a stale request) as a failed step and let the check go on.
void TCheckAccount::SynchronizeRecordStep(const std::function<void()>& step) {
    WaitForStores();
    try {
        Synchronize(step);
    } catch (const EInboxPosition& e) {
        ShowLine(e.what(), true);
        results_.errors += 1;
    } catch (const EInboxWrite& e) {
        ShowLine(e.what(), true);
        results_.errors += 1;
    }
}

void TCheckAccount::MessageKilledOnServer() {
    SynchronizeRecordStep([this] {
        if (auto* w = MailStateServices())
            w->MessageKilledOnServer(accountId_, *inbox_, currentInboxIndex_);
        else
            TInboxUpdates::MessageKilledOnServer(*inbox_, currentInboxIndex_);
    });
}

void TCheckAccount::RemoveOldInboxMessage() {
    SynchronizeRecordStep([this] {
        if (auto* w = MailStateServices())
            w->RemoveInboxMessage(accountId_, *inbox_, currentInboxIndex_);
        else
            TInboxUpdates::RemoveInboxMessage(*inbox_, currentInboxIndex_);
    });
}

void TCheckAccount::UpdateMessageFlags() {
    SynchronizeRecordStep([this] {
        if (auto* w = MailStateServices())
            w->SetMessageFlag(accountId_, *inbox_, currentInboxIndex_, messageFlag_);
        else
            TInboxUpdates::SetMessageFlag(*inbox_, currentInboxIndex_, messageFlag_);
    });
}

}  // namespace checking
