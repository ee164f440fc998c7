/*
 * Keeps one store per mail account of the UIDLs its checks have taken from the server. New UIDLs
 * go at the end, singly or as a batch, and are found again by scanning the active records. A pack
 * rewrites the store to match the account's inbox, which it reaches through a lookup installed at
 * run time, so this code doesn't call the inbox class itself. Opening can start a pack, so the
 * constructor prepares what a pack needs first.
 */
#include "records/UidlFile.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_set>
#include <vector>

#include "platform/FileSystem.h"
#include "records/AccountsFile.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "platform/Locks.h"

using namespace platform;

namespace records {

// ---------------------------------------------------------------------------
// TUidlRecord

void TUidlRecord::SetUidl(const std::string& text) {
    // The text ends at its first zero byte, since a stored UIDL is read back only that far: "ab",
    // zero, "c" becomes "ab" with Length 3. The 65534-byte limit leaves room for the + 1 in 16
    // bits.
    Uidl = text.substr(0, std::min(text.find('\0'), MaxUidlLength));
    Length = static_cast<uint16_t>(Uidl.size() + 1);
}

void TUidlRecord::ReadForScan(TStream& stream) {
    TManyRecordsDataFileRecord::ReadForScan(stream);
    if (!stream.Good()) return;
    uint16_t n = ReadU16(stream);
    if (!stream.Good()) return;
    // The stored length counts the closing zero byte, so this lands right on the end marker
    // without loading the text.
    if (n > 0) stream.SeekRelative(n);
    ReadEndMarker(stream);
}

// A stored length of 5 with a text that ends after "ab" gives 3, not 5, and the record is refused.
bool TUidlRecord::ReadWhole(TStream& stream) {
    Read(stream);
    // The read stops at the first zero byte.
    return stream.Good() && IsValid() && Uidl.size() + 1 == Length;
}

// ---------------------------------------------------------------------------
// The inbox lookup and the shared lock

namespace {

// Function-local statics: the inbox files install their lookup while the
// program's globals are being constructed, in no fixed order with this file's.
platform::TMutex& FactoryMutex() {
    static platform::TMutex mutex;
    return mutex;
}

TUidlInboxLookupFactory& InboxLookupFactory() {
    static TUidlInboxLookupFactory factory;
    return factory;
}

std::unique_ptr<TUidlInboxLookup> OpenInboxLookup(int32_t accountId) {
    TUidlInboxLookupFactory factory;
    {
        std::lock_guard<platform::TMutex> guard(FactoryMutex());
        // Copied under the mutex but called after its release, so opening an inbox never runs with
        // the mutex held.
        factory = InboxLookupFactory();
    }
    return factory ? factory(accountId) : nullptr;
}

}  // namespace

void SetUidlInboxLookupFactory(TUidlInboxLookupFactory factory) {
    std::lock_guard<platform::TMutex> guard(FactoryMutex());
    InboxLookupFactory() = std::move(factory);
}

TLock& MailFilesOpenLock() {
    static TLock lock;
    return lock;
}

// ---------------------------------------------------------------------------
// TUidlFile

std::string GetUidlFileName(int32_t accountId) {
    return AppInfo.Folder + MailFolderName + UidlFilePrefix + std::to_string(accountId) + UidlFileExtension;
}

// AccountId is set before OpenKind runs, because a pack started by the open uses it to find the
// inbox.
TUidlFile::TUidlFile(int32_t accountId, bool forceCheck)
    : TKindFile(GetUidlFileName(accountId), accountId, &MailFilesOpenLock()), AccountId(accountId) {
    // Noted at a clean close: an unchanged store is not scanned again.
    CleanCloseState = [] { return std::string(); };
    TakeEmptyAsNew(GetAccountInboxFileName(accountId));
    OpenKind(forceCheck);
}

int32_t TUidlFile::FindUidl(const std::string& uidl) {
    TUidlRecord record;
    return FindRecord(record, [&uidl](const TUidlRecord& r) { return r.Uidl == uidl; }) < 0 ? -1 : record.Id;
}

std::unordered_map<std::string, int32_t> TUidlFile::ReadAllUidls() {
    std::unordered_map<std::string, int32_t> all;
    TUidlRecord record;
    // emplace leaves an existing entry alone, so a duplicate UIDL keeps the offset of its first
    // record.
    ForEachRecord(record, [&all](const TUidlRecord& r, int64_t) { all.emplace(r.Uidl, r.Id); });
    return all;
}

int32_t TUidlFile::AddUidl(const std::string& uidl) {
    TUidlRecord record;
    record.SetUidl(uidl);
    const bool ok = Append(record);
    // Clears a failed write's error state, so later calls can still use the stream.
    Stream.Clear();
    return ok ? record.Id : -1;
}

std::vector<int32_t> TUidlFile::AddUidls(const std::vector<const std::string*>& uidls) {
    // Sized once and never grown, so the pointers taken below stay valid.
    std::vector<TUidlRecord> records(uidls.size());
    std::vector<TDataFileRecord*> pointers;
    pointers.reserve(uidls.size());
    for (size_t i = 0; i < uidls.size(); ++i) {
        records[i].SetUidl(*uidls[i]);
        pointers.push_back(&records[i]);
    }
    std::vector<int32_t> positions;
    if (!AppendAll(pointers)) return positions;  // the stream is left clear
    positions.reserve(records.size());
    for (const TUidlRecord& record : records) positions.push_back(record.Id);
    return positions;
}

bool TUidlFile::Clear() {
    if (IsEmpty()) return true;
    // A fresh header alone, put in place as a pack puts its copy.
    return ReplaceWithCopy([](TFileStream&, TDataFileHeader&) { return true; });
}

bool TUidlFile::Pack(TFileCheckResult&) {
    std::unique_ptr<TUidlInboxLookup> inbox = OpenInboxLookup(AccountId);
    // Without an inbox to ask, no UIDL can be judged stale, so none is dropped for that.
    if (!inbox) return PackKeeping(nullptr);
    std::unordered_set<std::string> kept;
    return ReplaceWithCopy([&](TFileStream& temp, TDataFileHeader& header) {
        auto& counted = static_cast<TManyRecordsDataFileHeader&>(header);
        uint32_t n = 0;
        auto& record = static_cast<TUidlRecord&>(*Record);
        First();
        while (!Eof()) {
            Read(record);
            if (Stream.Failed()) break;
            // The insert comes last, so only UIDLs really written enter the set. With A, B, A
            // stored and A, C in the inbox, this loop writes A once.
            if (record.IsValid() && inbox->FindByUidl(record.Uidl) && kept.insert(record.Uidl).second) {
                record.Write(temp);
                if (temp.Failed()) return false;
                ++n;
            }
            Next();
        }
        EndScan();
        // A read error ends the loop early; the records not reached can still come back from the
        // inbox below.
        Stream.Clear();
        for (const std::string& uidl : inbox->HeldUidls()) {
            // Skips what the first loop wrote: in the example only C is added, making n 2.
            if (uidl.empty() || !kept.insert(uidl).second) continue;
            TUidlRecord lost;
            lost.SetUidl(uidl);
            lost.Status = 0;
            lost.Write(temp);
            if (temp.Failed()) return false;
            ++n;
        }
        // The count is known only now, so the header is completed after the records.
        counted.WriteForCopy(temp, n);
        return temp.Good();
    });
}

}  // namespace records
