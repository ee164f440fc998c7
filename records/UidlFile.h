#pragma once
// "Data/Mail/Uidl<id>.dat": the UIDLs of the messages that checks of one
// account have already taken from the server. A 29-byte header
// ("bwkmkuidl", version 1.0) and sequential records: marker, status, the
// UIDL as a length-prefixed text (16-bit length + 1, the bytes, a zero byte),
// end marker. A record's id is its file offset.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <unordered_map>
#include <vector>

#include "records/RecordKind.h"

namespace records {

class TUidlRecord : public TRecordKind<TUidlRecord, TSequentialDataFileRecord> {
public:
    static constexpr size_t MaxUidlLength = 65534;

    void Fields(TRecordFields& io) { io(Length).Bytes(Uidl, Length); }
    void ReadForScan(platform::TStream& stream) override;
    // Whole: the UIDL ends in its one zero byte at the length stored.
    bool ReadWhole(platform::TStream& stream) override;

    // Longer texts are cut to MaxUidlLength bytes.
    void SetUidl(const std::string& text);

    uint16_t Length = 1;  // the UIDL's length + 1
    std::string Uidl;
};

class TUidlFileHeader : public THeaderKind<TUidlFileHeader, TManyRecordsDataFileHeader> {
public:
    TUidlFileHeader() : THeaderKind(1, 0, "bwkmkuidl") {}
};

// What a pack of a UIDL store asks of the account's inbox, open for the
// length of the pack: whether a message with that UIDL is still kept in its
// inbox or deleted folder, and the UIDLs of all those messages in the
// inbox's order.
class TUidlInboxLookup {
public:
    virtual ~TUidlInboxLookup() = default;
    virtual bool FindByUidl(const std::string& uidl) = 0;
    // None by default: the pack then only drops.
    virtual std::vector<std::string> HeldUidls() { return {}; }
};
// Opens the lookup for an account; may return nullptr for "keep every UIDL".
using TUidlInboxLookupFactory = std::function<std::unique_ptr<TUidlInboxLookup>(int32_t accountId)>;
// Installed by the inbox files; until then (and with an empty factory) a pack
// keeps every UIDL.
void SetUidlInboxLookupFactory(TUidlInboxLookupFactory factory);

// The one lock around the open protocols of the inbox and UIDL files. The
// first-open repair of either opens the other (a UIDL pack asks the inbox, an
// inbox pack forces a check of the UIDL store), so each class's protocol runs
// inside this lock, taken before the class's own: two threads opening the
// inbox of one account and the UIDL store of another can then never wait on
// each other. Re-entrant for the thread that holds it.
TLock& MailFilesOpenLock();

class TUidlFile : public TKindFile<TUidlFile, TSequentialDataFile, TUidlFileHeader, TUidlRecord> {
public:
    // forceCheck: the first opener packs the store even when it is sound.
    explicit TUidlFile(int32_t accountId, bool forceCheck = false);

    // The offset of the first active record with exactly that UIDL
    // (case-sensitive), -1 when none.
    int32_t FindUidl(const std::string& uidl);
    // Every active UIDL with the offset of its first record, in one scan (for
    // a caller that looks up many UIDLs at once).
    std::unordered_map<std::string, int32_t> ReadAllUidls();
    // Appends the UIDL; its offset, or -1 when it could not be written.
    int32_t AddUidl(const std::string& uidl);
    // Appends the UIDLs in one piece: their offsets in order, or none (an
    // empty list, nothing written) when they could not all be written.
    std::vector<int32_t> AddUidls(const std::vector<const std::string*>& uidls);
    // Empties the store: a fresh header only. Nothing happens to a store that
    // holds no record. No other object of the store may be open. False (the
    // store kept as it was) when the new file could not be written.
    [[nodiscard]] bool Clear();
    // Makes the store agree with the account's inbox: keeps the UIDLs whose
    // messages the inbox still holds (inbox and deleted folders), in their
    // order and each once, then adds those of the inbox's messages the store
    // had lost (a program ended between storing a message and its UIDL, a
    // damaged store), so that no message is fetched twice and every message
    // whose record is gone is fetched again. False when the new file could
    // not be written (the store is kept as it was).
    [[nodiscard]] bool Pack(TFileCheckResult& result) override;

    int32_t AccountId;
};

// The program folder, "Data/Mail/", "Uidl", the id in decimal and ".dat".
std::string GetUidlFileName(int32_t accountId);

}  // namespace records
