/*
 * Changes single records in an inbox file and keeps folder counts that can follow those changes. A
 * change to an existing record first passes through ReadState, which throws before anything is
 * written if the position holds no live record. The state from before the change is what
 * TFolderCounters needs to take the record out of its old folder. Mark words are changed through
 * ChangeMarkWord, and most failed writes end in Written, which turns them into exceptions.
 */
#include "checking/InboxUpdates.h"

#include <cstring>
#include <mutex>
#include <string>

#include "checking/CheckSteps.h"
#include "checking/CheckTexts.h"
#include "filtering/InboxFile.h"
#include "platform/DateTime.h"
#include "platform/StringTable.h"
#include "platform/Locks.h"

using filtering::IsKillPending;
using filtering::MessageKindKillBits;
using filtering::MessageStatusKilled;
using filtering::MessageStatusToFolder;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using records::TManyRecordsDataFileRecord;

namespace checking {

EInboxPosition::EInboxPosition(int64_t position)
    : std::runtime_error("No message record at inbox position " + std::to_string(position)) {}

void TFolderCounters::Added(uint8_t status) {
    // The folder indexes arrays of three, so it must be 0, 1 or 2.
    uint8_t f = MessageStatusToFolder(status);
    total[f] += 1;
    unread[f] += 1;
}

// Moving an unread record from folder 0 to folder 2 turns totals {5, 1, 0} into {4, 1, 1}, and the
// unread counts shift likewise. A move within one folder cancels out.
void TFolderCounters::Moved(const TInboxRecordState& old, uint8_t newStatus) {
    uint8_t from = MessageStatusToFolder(old.status), to = MessageStatusToFolder(newStatus);
    total[from] -= 1;
    total[to] += 1;
    if (!old.read) {
        unread[from] -= 1;
        unread[to] += 1;
    }
}

void TFolderCounters::Removed(const TInboxRecordState& old) {
    uint8_t f = MessageStatusToFolder(old.status);
    total[f] -= 1;
    if (!old.read) unread[f] -= 1;
}

TInboxRecordState TInboxUpdates::ReadState(TInboxFile& inbox, int32_t position) {
    // A smaller position would lie inside the file header, before the first record.
    if (position < static_cast<int32_t>(inbox.Header->DataOffset)) throw EInboxPosition(position);
    TInboxRecordState state;
    inbox.ReadStateAt(state.status, state.kind, state.read, position);
    const auto& scan = inbox.Scan();
    if (inbox.Stream.Failed() || !scan.IsValid() || !scan.IsStatusValid() ||
        state.status == TManyRecordsDataFileRecord::DeletedStatus) {
        // Clearing the failure keeps the inbox object usable for a caller that catches the
        // exception.
        inbox.Stream.Clear();
        throw EInboxPosition(position);
    }
    return state;
}

namespace {
void Written(TInboxFile& inbox, bool written) {
    if (written) return;
    // The system's reason, when a write of the file itself failed.
    const int error = inbox.Stream.TakeWriteError();
    inbox.Stream.Clear();
    std::string text = "Cannot write to file '" + inbox.FileName + "'";
    if (error != 0) text += std::string(": ") + std::strerror(error);
    throw EInboxWrite(text, error);
}
}  // namespace

EInboxFull::EInboxFull(const std::string& fileName) : EInboxWrite(platform::FmtLoadStr(sInboxFull, {fileName})) {}

TMarkWordChange TInboxUpdates::ChangeMarkWord(TInboxFile& inbox, int64_t position,
                                              const std::function<uint16_t(uint16_t stored)>& change) {
    // A mark word is written by the main thread (the window's commands, the
    // checks' steps) and by a re-filtering worker, each through a file object
    // of its own: the read and the write go together.
    static platform::TMutex markWords;
    // The one static mutex covers all inbox files and is held while change runs, so a slow change
    // delays mark words of other files too.
    std::lock_guard lock(markWords);
    TMarkWordChange result;
    result.before = inbox.ReadKindAt(position);
    result.after = change(result.before);
    // An unchanged word counts as written without touching the file. On a failed stream nothing is
    // written, because the word read cannot be relied on.
    result.written = !inbox.Stream.Failed() && (result.after == result.before || inbox.WriteKindAt(result.after, position));
    return result;
}

void TInboxUpdates::AddNewMessage(TInboxFile& inbox, TMessageRecord& record) {
    if (inbox.Append(record)) return;
    if (inbox.IsFull()) throw EInboxFull(inbox.FileName);
    // Passing false makes this throw every time, so a failed append never returns normally.
    Written(inbox, false);
}

bool TInboxUpdates::AddNewMessages(TInboxFile& inbox, const std::vector<TMessageRecord*>& records) {
    // A vector of derived pointers does not convert to a vector of base pointers, so the pointers
    // are copied; the records themselves are not.
    const std::vector<records::TDataFileRecord*> all(records.begin(), records.end());
    return inbox.AppendAll(all);
}

TInboxRecordState TInboxUpdates::MessageKilledOnServer(TInboxFile& inbox, int32_t position) {
    TInboxRecordState old = ReadState(inbox, position);
    // The kill is done: nothing is left pending for the next check. The
    // record is killed before its pending kill goes: a program ended
    // between the two leaves a killed record whose mark the next check
    // clears, never one in the inbox whose kill nobody remembers.
    const bool killed = inbox.WriteTimeAt(platform::Now(), position) && inbox.SetStatusAt(MessageStatusKilled, position);
    if (killed) CheckStepReached(TCheckStep::KilledStatusWritten);
    // With no kill pending in the old mark word, the second write is skipped and the change
    // already counts as complete.
    Written(inbox, killed && (!IsKillPending(old.kind) || ChangeMarkWord(inbox, position, [](uint16_t stored) {
                                                              return static_cast<uint16_t>(stored & ~MessageKindKillBits);
                                                          }).written));
    return old;
}

TInboxRecordState TInboxUpdates::RemoveInboxMessage(TInboxFile& inbox, int32_t position) {
    TInboxRecordState old = ReadState(inbox, position);
    Written(inbox, inbox.DeleteAt(position));
    return old;
}

uint16_t TInboxUpdates::SetMessageFlag(TInboxFile& inbox, int32_t position, uint8_t flag) {
    // Called only for its exception: ChangeMarkWord does not check that the record is live.
    ReadState(inbox, position);
    const TMarkWordChange change =
        ChangeMarkWord(inbox, position, [flag](uint16_t stored) { return static_cast<uint16_t>(stored | flag); });
    Written(inbox, change.written);
    return change.after;
}

bool TInboxUpdates::SetKillPending(TInboxFile& inbox, int32_t position, uint16_t bits) {
    ReadState(inbox, position);
    const bool written = ChangeMarkWord(inbox, position, [bits](uint16_t stored) {
                             // The old kill bits go first, so the new ones replace them instead of
                             // adding to them. The argument is not masked, so it must hold kill
                             // bits only.
                             return static_cast<uint16_t>((stored & ~MessageKindKillBits) | bits);
                         }).written;
    // A failed write is reported by the result, not by Written, so the stream is cleared here.
    inbox.Stream.Clear();
    return written;
}

}  // namespace checking
