#include "checking/InboxUpdates.h"

#include <string>

#include "checking/CheckTexts.h"
#include "filtering/InboxFile.h"
#include "platform/DateTime.h"
#include "platform/StringTable.h"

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
    uint8_t f = MessageStatusToFolder(status);
    total[f] += 1;
    unread[f] += 1;
}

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
    if (position < static_cast<int32_t>(inbox.Header->DataOffset)) throw EInboxPosition(position);
    TInboxRecordState state;
    inbox.ReadStateAt(state.status, state.kind, state.read, position);
    const auto& scan = inbox.Scan();
    if (inbox.Stream.Failed() || !scan.IsValid() || !scan.IsStatusValid() ||
        state.status == TManyRecordsDataFileRecord::DeletedStatus) {
        inbox.Stream.Clear();
        throw EInboxPosition(position);
    }
    return state;
}

namespace {
void Written(TInboxFile& inbox, bool written) {
    if (written) return;
    inbox.Stream.Clear();
    throw EInboxWrite("Cannot write to file '" + inbox.FileName + "'");
}
}  // namespace

EInboxFull::EInboxFull(const std::string& fileName) : EInboxWrite(platform::FmtLoadStr(sInboxFull, {fileName})) {}

void TInboxUpdates::AddNewMessage(TInboxFile& inbox, TMessageRecord& record) {
    if (inbox.Append(record)) return;
    if (inbox.IsFull()) throw EInboxFull(inbox.FileName);
    Written(inbox, false);
}

TInboxRecordState TInboxUpdates::MessageKilledOnServer(TInboxFile& inbox, int32_t position) {
    TInboxRecordState old = ReadState(inbox, position);
    // The kill is done: nothing is left pending for the next check.
    Written(inbox, inbox.WriteTimeAt(platform::Now(), position) &&
                       (!IsKillPending(old.kind) ||
                        inbox.WriteKindAt(static_cast<uint16_t>(old.kind & ~MessageKindKillBits), position)) &&
                       inbox.SetStatusAt(MessageStatusKilled, position));
    return old;
}

TInboxRecordState TInboxUpdates::RemoveInboxMessage(TInboxFile& inbox, int32_t position) {
    TInboxRecordState old = ReadState(inbox, position);
    Written(inbox, inbox.DeleteAt(position));
    return old;
}

uint16_t TInboxUpdates::SetMessageFlag(TInboxFile& inbox, int32_t position, uint8_t flag) {
    ReadState(inbox, position);
    uint16_t kind = static_cast<uint16_t>(inbox.ReadKindAt(position) | flag);
    Written(inbox, inbox.WriteKindAt(kind, position));
    return kind;
}

bool TInboxUpdates::SetKillPending(TInboxFile& inbox, int32_t position, uint16_t bits) {
    TInboxRecordState state = ReadState(inbox, position);
    const bool written = inbox.WriteKindAt(static_cast<uint16_t>((state.kind & ~MessageKindKillBits) | bits), position);
    inbox.Stream.Clear();
    return written;
}

}  // namespace checking
