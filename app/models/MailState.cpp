/*
 * Keeps each account's folder counters in memory and moves them in step with the inbox files they
 * describe. Entries sit in a map by account id, where -1 holds the sums and has no inbox. Commands
 * and worker reports write the file first and then pass the change to CountMessages, which moves
 * the account and the sum together. GetInboxFile closes the earliest opened inbox at the cap, so
 * an inbox pointer holds only until another account's inbox is opened. Closing writes no counters,
 * so SaveCounters has to come before CloseInboxFile where they are to be kept.
 */
#include "app/models/MailState.h"

#include <algorithm>

#include "checking/ApplyFilters.h"
#include "checking/InboxUpdates.h"
#include "filtering/MessageRecord.h"
#include "records/AccountsFile.h"
#include "records/ProgramsFile.h"
#include "records/Settings.h"
#include "records/UidlFile.h"

using filtering::MessageStatusToFolder;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using records::TAccountRecord;
using records::TAccountsFile;

namespace app::models {

using namespace localcommands;

// ---------------------------------------------------------------------------
// TAccountInfo

TAccountInfo::TAccountInfo(TMailState& state, int32_t id) : Id(id), state_(state) {}

TAccountInfo::~TAccountInfo() { CloseInboxFile(); }

TInboxFile* TAccountInfo::GetInboxFile() {
    // A file already held returns here without moving its place in the list, so the cap closes by
    // order of opening, not by last use.
    if (HeldInboxFile) return HeldInboxFile.get();
    if (Id == -1) return nullptr;
    std::list<TAccountInfo*>& opened = state_.openedInboxes_;
    // One file closed per opening: a lowered cap shrinks the list no
    // further than that.
    if (opened.size() >= state_.GetMaxOpenedInboxFileCount() && !opened.empty()) {
        // With a cap of 10 and ten held, the eleventh opening closes the first and the list is
        // back at ten. Saving comes before closing: the entry still holds its file, so
        // SaveCounters gets it from the early return above, while after the close it would open
        // the file again.
        TAccountInfo* oldest = opened.front();
        oldest->SaveCounters();
        oldest->CloseInboxFile();
    }
    // The entry joins the list only once the file object exists; if its constructor throws, the
    // entry holds nothing and is not listed.
    HeldInboxFile = std::make_unique<TInboxFile>(Id);
    opened.push_back(this);
    return HeldInboxFile.get();
}

void TAccountInfo::CloseInboxFile() {
    HeldInboxFile.reset();
    // Removing an entry that is not listed does nothing, so closing an inbox that was never opened
    // is harmless. The destructor relies on that.
    state_.openedInboxes_.remove(this);
}

// An inbox that is not held is opened for the write, which may in turn close another account's.
// The entry -1 gets no file, so its sums are not stored.
void TAccountInfo::SaveCounters() {
    if (TInboxFile* inbox = GetInboxFile()) {
        // Counters that did not reach the header are counted again by the
        // next opener (the file is then not marked closed cleanly).
        if (!inbox->WriteCounters(TotalCount, UnreadCount)) inbox->Stream.Clear();
    }
}

// ---------------------------------------------------------------------------
// Accounts

TMailState::TMailState(workercallbacks::TWorkerCallbacks& reports)
    : reports_(reports), messageBuffer_(std::make_unique<TMessageRecord>()) {}

// Members are destroyed in reverse order of declaration, so the entries go while openedInboxes_
// still exists for them to leave. No counters are written on this way; a caller that wants them
// kept saves first.
TMailState::~TMailState() = default;

TAccountInfo& TMailState::AddAccountInfo(int32_t id) {
    // The old entry leaves first, closing its inbox.
    accountInfos_.erase(id);
    // The new entry starts with zero counters and no file, and the sums under -1 are not touched.
    // Its counters should be loaded before other inboxes are opened, since the cap writes whatever
    // the entry holds at that time. The reference stays valid until this id is erased or added
    // again.
    return *(accountInfos_[id] = std::make_unique<TAccountInfo>(*this, id));
}

TAccountInfo* TMailState::AccountInfoOf(int32_t id) const {
    auto found = accountInfos_.find(id);
    return found == accountInfos_.end() ? nullptr : found->second.get();
}

std::vector<int32_t> TMailState::AccountIds() const {
    // A copy in ascending order, as the map keeps its keys.
    std::vector<int32_t> ids;
    for (const auto& [id, info] : accountInfos_)
        if (id != -1) ids.push_back(id);
    return ids;
}

std::vector<TAccountRecord> TMailState::EnteringAccounts(const std::vector<int32_t>& ids,
                                                         TAccountsFile& accounts) const {
    std::vector<TAccountRecord> entering;
    for (int32_t id : ids) {
        // Looks only among the records already accepted; a repeated id that was refused is simply
        // refused again.
        const bool met = std::any_of(entering.begin(), entering.end(), [id](const auto& r) { return r.Id == id; });
        TAccountRecord record;
        // The cheap tests come first, so the accounts file is searched only for ids that could
        // enter, and Active is read only after FindById has filled the record. For ids 5, 5, 7
        // where 7 has an entry, at most one record comes back, that of 5.
        if (id == -1 || met || accountInfos_.count(id) || !accounts.FindById(record, id) || !record.Active) continue;
        entering.push_back(std::move(record));
    }
    return entering;
}

std::vector<int32_t> TMailState::RemoveAccounts(const std::vector<int32_t>& ids, TAccountsFile& accounts) {
    std::vector<int32_t> removed;
    for (int32_t id : ids) {
        auto found = accountInfos_.find(id);
        if (id == -1 || found == accountInfos_.end()) continue;
        // Saving may open the inbox, so it is left out for an account the accounts file no longer
        // holds. It has to happen while the entry is still in the map.
        if (accounts.AccountExists(id)) SaveAccountCounters(id);
        const TAccountInfo& info = *found->second;
        // The id -1 makes CountMessages move the sums alone, once for each folder. With a sum of
        // 12 and 5 in this account, 7 remain.
        for (int status = 0; status < 3; ++status)
            CountMessages(-1, status, -info.TotalCount[status], -info.UnreadCount[status]);
        // Erasing also closes the inbox and ends the life of info, so the counters are taken off
        // the sums before this. An id given twice finds no entry the second time and is not
        // subtracted again.
        accountInfos_.erase(found);
        removed.push_back(id);
    }
    return removed;
}

TCommandResult TMailState::DeleteAccountRecord(int32_t id) {
    TCommandResult result;
    // The inbox is let go before the deletion, so that this program does not hold it open while
    // the account's files are removed. Its counters are not written.
    if (TAccountInfo* info = AccountInfoOf(id)) info->CloseInboxFile();
    result.Accounts.push_back(id);
    TAccountsFile accounts;
    if (!accounts.DeleteAccount(id)) {
        accounts.Stream.Clear();
        result.FailedFiles.push_back(accounts.FileName);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Counters

void TMailState::LoadCounters(TAccountsFile& accounts) {
    // LoadAccountCounters only adds to the sums, so they start from zero; otherwise a second load
    // would double them.
    if (TAccountInfo* all = AccountInfoOf(-1)) {
        all->TotalCount = {};
        all->UnreadCount = {};
    }
    TAccountRecord record;
    std::vector<int32_t> ids;
    accounts.First();
    while (!accounts.Eof()) {
        accounts.Read(record);
        if (record.Active) ids.push_back(record.Id);
        accounts.Next();
    }
    // The scan of the accounts file is finished before the first inbox is opened. Active accounts
    // without an entry are in the list too and are passed over by LoadAccountCounters.
    accounts.EndScan();
    LoadCountersOf(ids);
}

void TMailState::LoadAccountCounters(int32_t id) {
    TAccountInfo* info = id == -1 ? nullptr : AccountInfoOf(id);
    if (!info) return;
    // Opening and reading follow each other directly, so the counters are in the entry before a
    // later opening can make this inbox the one that is saved and closed.
    if (TInboxFile* inbox = info->GetInboxFile()) inbox->ReadCounters(info->TotalCount, info->UnreadCount);
    TAccountInfo* all = AccountInfoOf(-1);
    // Adds without taking off what the account gave earlier, so an entry is loaded once for each
    // fresh start of the sums. Without an entry for -1 the loop ends at once.
    for (int status = 0; all && status < 3; ++status) {
        all->TotalCount[status] += info->TotalCount[status];
        all->UnreadCount[status] += info->UnreadCount[status];
    }
}

void TMailState::LoadCountersOf(const std::vector<int32_t>& ids) {
    for (int32_t id : ids) LoadAccountCounters(id);
}

// Goes by entry and not by held file, so inboxes that are closed are opened again for the write,
// within the cap.
void TMailState::SaveCounters() {
    // Every account with an entry is an active account of the accounts file.
    for (int32_t id : AccountIds()) SaveAccountCounters(id);
}

void TMailState::SaveAndCloseAllBut(const std::vector<int32_t>& kept) {
    for (auto& [id, info] : accountInfos_) {
        if (id == -1 || std::find(kept.begin(), kept.end(), id) != kept.end()) continue;
        // Saved first, then closed: the other way round SaveCounters would open the file again and
        // leave it held.
        info->SaveCounters();
        info->CloseInboxFile();
    }
}

void TMailState::SaveAccountCounters(int32_t id) {
    if (TAccountInfo* info = id == -1 ? nullptr : AccountInfoOf(id)) info->SaveCounters();
}

// The amounts are changes, not new values; a negative one takes messages away.
void TMailState::CountMessages(int32_t id, int status, int32_t total, int32_t unread) {
    for (int32_t owner : {id, int32_t{-1}}) {
        TAccountInfo* info = AccountInfoOf(owner);
        // The range test stands before the casts, as the status becomes an array index below.
        if (!info || status < 0 || status > 2) continue;
        info->TotalCount[static_cast<size_t>(status)] += total;
        info->UnreadCount[static_cast<size_t>(status)] += unread;
        // For -1 both rounds of the loop name the same entry; stopping here keeps a change of -3
        // from becoming -6.
        if (id == -1) break;
    }
}

void TMailState::CountMessages(int32_t id, const std::vector<TCountChange>& counts) {
    for (const TCountChange& change : counts) CountMessages(id, change.Status, change.Total, change.Unread);
}

// ---------------------------------------------------------------------------
// Reading records

TInboxFile* TMailState::InboxOf(int32_t accountId) {
    // Opening this inbox may close that of another account, so pointers got earlier for other
    // accounts must not be used after this call.
    TAccountInfo* info = AccountInfoOf(accountId);
    return info ? info->GetInboxFile() : nullptr;
}

bool TMailState::ReadRecord(int32_t accountId, int32_t position, uint8_t fields, TMessageRecord& into) {
    TInboxFile* inbox = InboxOf(accountId);
    if (!inbox) return false;
    inbox->ReadAt(into, fields, position);
    return true;
}

// The result points into the one shared buffer. The next ReadRowRecord or ReadMessageRows
// overwrites it, so whatever has to last is copied out before then.
const TMessageRecord* TMailState::ReadRowRecord(int32_t accountId, int32_t position, uint8_t fields) {
    TInboxFile* inbox = InboxOf(accountId);
    if (!inbox || !checking::ReadStoredMessage(*inbox, position, fields, *messageBuffer_)) return nullptr;
    return messageBuffer_.get();
}

bool TMailState::ReadMessageRows(int32_t accountId, const folders::TFolderSelection& selection,
                                 TMessageRowsRead& into) {
    TInboxFile* inbox = InboxOf(accountId);
    if (!inbox) return false;
    models::ReadMessageRows(*inbox, accountId, selection, *messageBuffer_, into);
    return true;
}

namespace {
// Searches the list from the front and appends, so the order of first meeting is kept. The lists
// are short enough in use as accounts and file names.
template <typename T>
void AddOnce(std::vector<T>& list, const T& value) {
    if (std::find(list.begin(), list.end(), value) == list.end()) list.push_back(value);
}

// The write failed: the stream is left failed by it, the next one starts afresh.
void NoteFailed(TCommandResult& result, TInboxFile& inbox) {
    inbox.Stream.Clear();
    AddOnce(result.FailedFiles, inbox.FileName);
}

// The stored state of a record; none when the record or its inbox is gone.
std::optional<TStoredState> StoredState(TInboxFile* inbox, int32_t position) {
    if (!inbox) return std::nullopt;
    // Only a position the inbox refuses counts as a record that is gone; other exceptions pass on
    // to the caller.
    try {
        const checking::TInboxRecordState state = checking::TInboxUpdates::ReadState(*inbox, position);
        return TStoredState{state.status, state.read};
    } catch (const checking::EInboxPosition&) {
        return std::nullopt;
    }
}
}  // namespace

TCommandResult TMailState::WriteChosenPart(int32_t accountId, int32_t position, uint16_t part) {
    TCommandResult result;
    TInboxFile* inbox = InboxOf(accountId);
    if (!inbox) return result;
    // The account is named before the write, so it is in the result even when the write fails.
    result.Accounts.push_back(accountId);
    if (!inbox->WriteChosenPartAt(part, position)) NoteFailed(result, *inbox);
    return result;
}

// ---------------------------------------------------------------------------
// The message commands

TCommandResult TMailState::EachInFileOrder(std::vector<TListedRecord> rows, const TVisitRow& visit) {
    // Records one after the other in their files: each read and write then
    // finds its bytes in the stream's window instead of fetching a new one.
    std::sort(rows.begin(), rows.end(), [](const TListedRecord& a, const TListedRecord& b) {
        // Rows (2, 300), (1, 900), (2, 100), as account and position, are visited as (1, 900), (2,
        // 100), (2, 300). Grouping by account also means that a command over more accounts than
        // the cap does not keep closing and reopening the same inboxes.
        return a.AccountId != b.AccountId ? a.AccountId < b.AccountId : a.RecordPos < b.RecordPos;
    });
    TCommandResult result;
    for (const TListedRecord& row : rows) {
        AddOnce(result.Accounts, row.AccountId);
        // The inbox is asked for again at each row, because moving to the next account may have
        // closed the one before.
        visit(row, InboxOf(row.AccountId), result);
    }
    return result;
}

// Called only after the file took the change. The state and the result receive the same amounts,
// so the window can follow without reading the counters again.
void TMailState::Count(TCommandResult& result, int32_t id, const std::vector<TCountChange>& counts, int32_t viewTotal,
                       int32_t viewUnread) {
    for (const TCountChange& count : counts) {
        CountMessages(id, count.Status, count.Total, count.Unread);
        result.Counts.emplace_back(id, count);
    }
    MoveViewCounts(viewTotal, viewUnread);
    result.ViewTotal += viewTotal;
    result.ViewUnread += viewUnread;
}

TCommandResult TMailState::SetItemRead(uint8_t value, int kind, std::vector<TListedRecord> rows) {
    std::erase_if(rows, [value](const TListedRecord& row) { return row.ReadFlag == value; });
    return EachInFileOrder(std::move(rows), [&](const TListedRecord& row, TInboxFile* inbox, TCommandResult& result) {
        if (!inbox) return;
        // The change is worked out from the byte in the file, not from the cached one. A row
        // cached as 0 whose record already holds 1 is thus judged as 1, and the counters are not
        // moved on the strength of an outdated copy. Nonzero bytes are taken as 1.
        const uint8_t stored = inbox->ReadReadFlagAt(row.RecordPos) ? 1 : 0;
        const TReadChange change = ReadChange(kind, stored, value);
        if (change.Write && !inbox->WriteReadFlagAt(value, row.RecordPos)) {
            // The row shows what the file holds.
            NoteFailed(result, *inbox);
            result.ReadFlags.emplace_back(row.Row, stored);
            return;
        }
        // Reached also when no write was needed, so a row with an outdated cached byte is brought
        // up to date.
        result.ReadFlags.emplace_back(row.Row, value);
        Count(result, row.AccountId, change.Counts, 0, change.ViewUnread);
    });
}

TCommandResult TMailState::SetItemMark(uint16_t value, std::vector<TListedRecord> rows) {
    std::erase_if(rows, [value](const TListedRecord& row) { return !NeedsMark(row.MarkWord, value); });
    return EachInFileOrder(std::move(rows), [&](const TListedRecord& row, TInboxFile* inbox, TCommandResult& result) {
        if (!inbox) return;
        // The lambda receives the word as stored, so the new word builds on bits set since the row
        // was read. The answer carries the word before and after, and the row shows whichever the
        // file now holds. Marks do not touch the counters.
        const checking::TMarkWordChange change = checking::TInboxUpdates::ChangeMarkWord(
            *inbox, row.RecordPos, [value](uint16_t stored) { return MarkedWord(stored, value); });
        if (!change.written) NoteFailed(result, *inbox);
        result.MarkWords.emplace_back(row.Row, change.written ? change.after : change.before);
    });
}

TCommandResult TMailState::MoveRecords(TMove move, int kind, std::vector<TListedRecord> rows) {
    return EachInFileOrder(std::move(rows), [&](const TListedRecord& row, TInboxFile* inbox, TCommandResult& result) {
        // An empty state stands for a missing inbox or record. The writes below use inbox without
        // a test, so DeleteChange and UndeleteChange must answer LeaveList for an empty state.
        const std::optional<TStoredState> stored = StoredState(inbox, row.RecordPos);
        const TRowChange change = move == TMove::Delete ? DeleteChange(kind, stored) : UndeleteChange(stored);
        // A record gone or moved meanwhile only leaves the list.
        if (change.Action != TRowChange::TAction::LeaveList) {
            const bool written = change.Action == TRowChange::TAction::SetStatus
                                     ? inbox->SetStatusAt(change.NewStatus, row.RecordPos)
                                     : inbox->DeleteAt(row.RecordPos);
            if (!written) {
                NoteFailed(result, *inbox);
                // Leaves before both the counting and LeavingRows, so the row stays in the list
                // and the counters stay as they were.
                return;
            }
            Count(result, row.AccountId, change.Counts, change.ViewTotal, change.ViewUnread);
        }
        result.LeavingRows.push_back(row.Row);
    });
}

TCommandResult TMailState::ClearFolder(int32_t accountId, uint8_t status) {
    TCommandResult result;
    if (status > 2) return result;
    // The folder's counters afterwards: none, or what the file still holds;
    // All Accounts' sums follow each account's change.
    auto clear = [&](TAccountInfo& info) {
        // Zeros stand for a folder that was emptied; only a failed clearing replaces them with a
        // fresh count.
        int32_t total = 0, unread = 0;
        TInboxFile* inbox = info.GetInboxFile();
        if (inbox && !inbox->ClearFolder(status)) {
            NoteFailed(result, *inbox);
            inbox->CountFolder(status, total, unread);
        }
        // Taken as the difference from the counters in memory, so the account lands exactly on the
        // new numbers. A folder counted as 8 with 3 unread gives -8 and -3 when cleared; if
        // clearing fails and the file still holds 8 and 3, the change is 0 and 0.
        const TCountChange change{status, total - info.TotalCount[status], unread - info.UnreadCount[status]};
        CountMessages(info.Id, change.Status, change.Total, change.Unread);
        result.Counts.emplace_back(info.Id, change);
        result.Accounts.push_back(info.Id);
    };
    if (accountId == -1) {
        // The pointer needs no test: the ids come from the map, and clearing neither adds nor
        // drops entries.
        for (int32_t id : AccountIds()) clear(*AccountInfoOf(id));
    } else if (TAccountInfo* info = AccountInfoOf(accountId)) {
        clear(*info);
    }
    return result;
}

// ---------------------------------------------------------------------------
// A worker's report

void TMailState::AddNewMessage(int32_t accountId, TInboxFile& inbox, TMessageRecord& record,
                               const workercallbacks::TShownNode& shown) {
    // The record is in the file before it is counted, so an exception from the write leaves
    // counters and rows alone.
    checking::TInboxUpdates::AddNewMessage(inbox, record);
    Arrived(accountId, record, shown);
}

bool TMailState::AddNewMessages(int32_t accountId, TInboxFile& inbox, const std::vector<TMessageRecord*>& records,
                                const workercallbacks::TShownNode& shown) {
    // Nothing is counted until the whole batch is in the file; then each record is reported
    // singly, in the order given.
    if (!checking::TInboxUpdates::AddNewMessages(inbox, records)) return false;
    for (TMessageRecord* record : records) Arrived(accountId, *record, shown);
    return true;
}

void TMailState::Arrived(int32_t accountId, const TMessageRecord& record, const workercallbacks::TShownNode& shown) {
    const workercallbacks::TArrival arrival =
        reports_.NewMessage(accountId, MessageStatusToFolder(record.GetStatus()), record.kind, shown);
    // Counted before the question of a row, since a message that the shown list does not take
    // still belongs to its folder's counters. The view's counts move only together with a row.
    CountMessages(accountId, arrival.Counts);
    if (!arrival.AddRow) return;
    reports_.HoldRow(MakeMessageRow(accountId, record));
    MoveViewCounts(arrival.ViewTotal, arrival.ViewUnread);
}

workercallbacks::TDeparture TMailState::Departed(int32_t accountId, const checking::TInboxRecordState& old,
                                                 const workercallbacks::TShownNode& shown, TDecideDeparture decide) {
    // The old state has to be handed in, as the inbox was already changed when this runs and no
    // longer tells which folder the message left or whether it was read. The member pointer picks
    // the rule, KilledOnServer or Removed; the rest is common to both.
    const workercallbacks::TDeparture departure =
        (reports_.*decide)(accountId, {MessageStatusToFolder(old.status), old.read}, shown);
    CountMessages(accountId, departure.Counts);
    return departure;
}

workercallbacks::TDeparture TMailState::MessageKilledOnServer(int32_t accountId, TInboxFile& inbox,
                                                              int32_t position,
                                                              const workercallbacks::TShownNode& shown) {
    // The inbox call is an argument and therefore finishes before Departed starts: the file is
    // written first, then the counters move.
    return Departed(accountId, checking::TInboxUpdates::MessageKilledOnServer(inbox, position), shown,
                    &workercallbacks::TWorkerCallbacks::KilledOnServer);
}

workercallbacks::TDeparture TMailState::RemoveInboxMessage(int32_t accountId, TInboxFile& inbox, int32_t position,
                                                           const workercallbacks::TShownNode& shown) {
    return Departed(accountId, checking::TInboxUpdates::RemoveInboxMessage(inbox, position), shown,
                    &workercallbacks::TWorkerCallbacks::Removed);
}

bool TMailState::SetMessageFlag(int32_t accountId, TInboxFile& inbox, int32_t position, uint8_t flag,
                                const workercallbacks::TShownNode& shown) {
    // The flag goes into the file whatever is shown; the steps after it only settle who updates
    // the row.
    checking::TInboxUpdates::SetMessageFlag(inbox, position, flag);
    if (!workercallbacks::TWorkerCallbacks::FlagShown(accountId, shown)) return false;
    // A held row takes the flag in its own copy, so the answer is false and the window has no
    // listed row to change. The flag is added with OR, which keeps the other bits: a word of 1 and
    // a flag of 4 give 5.
    if (TMessageRow* held = reports_.HeldRow(accountId, position)) {
        held->Data.MarkWord = static_cast<uint16_t>(held->Data.MarkWord | flag);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// The exit maintenance

std::vector<std::string> TMailState::CompactFiles(const TRunStep& run) {
    // These values stand if the settings step raises: files are still packed at 0.2, but no folder
    // is cleared.
    double ratio = 0.2;
    bool clearDeleted = false;
    bool clearKilled = false;
    run([&] {
        records::TSettings settings;
        ratio = settings.GetRequireCompressingRatio();
        clearDeleted = settings.GetClearDeletedMessageOnExit();
        clearKilled = settings.GetClearKilledMessageOnExit();
    });
    // Copies ratio, so it has to be made after the settings step has run. PackRatio is set before
    // NeedsPack is asked.
    auto packWhenDue = [ratio](records::TDataFileWithManyRecords& file) {
        file.PackRatio = ratio;
        // A pack that could not be written leaves the file as it was, to be
        // packed at the next exit.
        if (file.NeedsPack() && !file.PackNow()) file.Stream.Clear();
    };
    // Each file on its own: one that cannot be opened keeps none of the
    // others from their maintenance.
    std::vector<int32_t> ids;
    run([&] {
        TAccountsFile accounts;
        packWhenDue(accounts);
        // Collects the ids of inactive accounts too, for their UIDL files are packed further down.
        // If this step raises, only the ids gathered so far are used there.
        accounts.ForEachRecord(*accounts.Record, [&ids](records::TDataFileRecord& record, int64_t) {
            ids.push_back(static_cast<TAccountRecord&>(record).Id);
        });
    });
    run([&] {
        records::TProgramsFile programs;
        packWhenDue(programs);
    });
    std::vector<std::string> failed;
    for (auto& [id, info] : accountInfos_) {
        run([&, &info = *info] {
            // Goes through the entry, so a file already held is used again and the cap still
            // applies.
            TInboxFile* inbox = info.GetInboxFile();
            if (!inbox) return;
            bool cleared = false;
            const std::pair<bool, uint8_t> folders[] = {{clearDeleted, 1}, {clearKilled, 2}};
            for (const auto& [clear, status] : folders) {
                if (!clear) continue;
                // A failed clearing keeps this folder's counters and goes on with the other
                // folder.
                if (!inbox->ClearFolder(status)) {
                    inbox->Stream.Clear();
                    AddOnce(failed, inbox->FileName);
                    continue;
                }
                info.TotalCount[status] = 0;
                info.UnreadCount[status] = 0;
                cleared = true;
            }
            // The header is rewritten only when a folder was emptied, and before the packing and
            // the flush, so that the zeroed counters are part of what those leave in the file.
            if (cleared && !inbox->WriteCounters(info.TotalCount, info.UnreadCount)) inbox->Stream.Clear();
            packWhenDue(*inbox);
            if (!inbox->Flush()) inbox->Stream.Clear();
        });
    }
    for (int32_t id : ids) {
        run([id, &packWhenDue] {
            // Local to the step, so each UIDL file is gone again before the next one is opened.
            records::TUidlFile uidls(id);
            packWhenDue(uidls);
        });
    }
    return failed;
}

}  // namespace app::models
