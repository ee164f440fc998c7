#include "filtering/InboxFile.h"

#include <mutex>
#include <unordered_map>

#include "platform/FileSystem.h"
#include "records/AccountsFile.h"
#include "records/SharedProcs.h"
#include "records/UidlFile.h"
#include "platform/Locks.h"

using records::CompareVersion2;
using records::GetAccountAttachmentsFolder;
using records::GetAccountInboxFileName;
using records::MailFilesOpenLock;
using records::SetUidlInboxLookupFactory;
using records::TDataFileRecord;
using records::TFileCheckResult;
using records::THeaderKind;
using records::TKindFile;
using records::TManyRecordsDataFileHeader;
using records::TRecordFields;
using records::TSequentialDataFile;
using records::TUidlFile;
using records::TUidlInboxLookup;

using namespace platform;

namespace filtering {

namespace {
constexpr const char* kInboxSignature = "bwkmkinbox";

// Per account: how many records of the inbox may have a kill pending (any
// folder), when known. Never below the true number: every write that sets
// the bit counts first, a clear counts down only for a bit seen set, and
// a full read sets it to what it found plus what was added meanwhile.
struct TPendingKillTally {
    bool known = false;
    int64_t count = 0;
    uint64_t added = 0;  // bits set so far
};

platform::TMutex& TallyLock() {
    static platform::TMutex lock;
    return lock;
}

TPendingKillTally& Tally(int32_t accountId) {
    static std::unordered_map<int32_t, TPendingKillTally> tallies;
    return tallies[accountId];
}

void PendingKillAdded(int32_t accountId) {
    std::lock_guard<platform::TMutex> guard(TallyLock());
    auto& tally = Tally(accountId);
    ++tally.added;
    ++tally.count;
}

void PendingKillCleared(int32_t accountId) {
    std::lock_guard<platform::TMutex> guard(TallyLock());
    auto& tally = Tally(accountId);
    if (tally.count > 0) --tally.count;
}

constexpr const char* kPendingKillsKey = "pending-kills=";
}  // namespace

// ---------------------------------------------------------------------------
// TInboxFileHeader

TInboxFileHeader::TInboxFileHeader() : THeaderKind(Major, Minor, kInboxSignature, 24) {}

bool TInboxFileHeader::Check(TFileCheckResult& result) {
    bool ok = CheckKind(result);
    if (ok) {
        for (int32_t unread : unreadCounts) {
            if (unread < 0) {
                result.NotClosedCleanly = true;
                ok = false;
                break;
            }
        }
    }
    return ok;
}

// ---------------------------------------------------------------------------
// TInboxFile

std::string TInboxFile::InboxFileName(int32_t accountId) { return GetAccountInboxFileName(accountId); }

std::string TInboxFile::AttachmentFolder(int32_t accountId) { return GetAccountAttachmentsFolder(accountId); }

TInboxFile::TInboxFile(int32_t id)
    // The lock shared with the UIDL stores: the repairs of the two files open
    // each other.
    : TKindFile(InboxFileName(id), id, &MailFilesOpenLock()), accountId(id) {
    CleanCloseState = [id] {
        std::lock_guard<platform::TMutex> guard(TallyLock());
        const auto& tally = Tally(id);
        return tally.known ? kPendingKillsKey + std::to_string(tally.count) : std::string();
    };
    SelectAllFolders();
    TakeEmptyAsNew(records::GetUidlFileName(id));
    OpenKind();
}

bool TInboxFile::Selected(const TMessageRecord& r) const {
    if (r.Status >= 128 || !selection.statuses.test(r.Status)) return false;
    if (selection.markTest && (selection.markMask & r.kind & 7) == 0) return false;
    if (selection.recentTest && r.downloadTime < selection.recentSince) return false;
    if (selection.unreadOnly && r.read) return false;
    return true;
}

bool TInboxFile::ScanRecordSelected() { return Selected(Scan()); }

void TInboxFile::SelectAllFolders() {
    selection.statuses.set(MessageStatusInbox).set(MessageStatusDeleted).set(MessageStatusKilled);
    selection.markTest = selection.recentTest = selection.unreadOnly = false;
}

void TInboxFile::FirstAll() {
    SelectAllFolders();
    First();
}

void TInboxFile::FirstFiltered(const TStatusSet& statuses, bool markFilter, uint16_t mask, bool timeFilter,
                               TDateTime minTime, bool unread) {
    FirstSelected({.statuses = statuses,
                   .markTest = markFilter,
                   .markMask = mask,
                   .recentTest = timeFilter,
                   .recentSince = minTime,
                   .unreadOnly = unread});
}

void TInboxFile::FirstSelected(const TInboxSelection& shown) {
    selection = shown;
    First();
}

void TInboxFile::ReadCurrent(TMessageRecord& record, uint8_t flags) {
    record.ReadSelectedTexts(Stream, flags);
    SeekNext();
}

void TInboxFile::ReadAt(TMessageRecord& record, uint8_t flags, int64_t position) {
    Stream.Clear();
    Stream.Seek(position);
    ReadCurrent(record, flags);
}

namespace {
void SeekRecord(TStream& s, int64_t position) {
    s.Clear();
    s.Seek(position);
}
}  // namespace

bool TInboxFile::WriteTimeAt(TDateTime time, int64_t position) {
    return WriteInPlace(position, TMessageRecord::DownloadTimeOffset, time);
}

bool TInboxFile::ReadReadFlagAt(int64_t position) {
    return ReadInPlace<bool>(position, TMessageRecord::ReadFlagOffset);
}

bool TInboxFile::WriteReadFlagAt(uint8_t flag, int64_t position) {
    return WriteInPlace(position, TMessageRecord::ReadFlagOffset, flag);
}

uint16_t TInboxFile::ReadKindAt(int64_t position) {
    return ReadInPlace<uint16_t>(position, TMessageRecord::KindOffset);
}

bool TInboxFile::WriteKindAt(uint16_t kind, int64_t position) {
    // The one place a stored mark word changes: the tally of pending kills
    // follows its kill-pending bit.
    // (A stream failed already stays so: the write then does not happen.)
    const bool usable = Stream.Good();
    const bool wasPending = usable && IsKillPending(ReadKindAt(position)) && Stream.Good();
    if (usable) Stream.Clear();
    if (IsKillPending(kind) && !wasPending) PendingKillAdded(accountId);
    const bool written = WriteInPlace(position, TMessageRecord::KindOffset, kind);
    if (written && wasPending && !IsKillPending(kind)) PendingKillCleared(accountId);
    return written;
}

bool TInboxFile::Append(TDataFileRecord& record) {
    if (IsKillPending(static_cast<TMessageRecord&>(record).kind)) PendingKillAdded(accountId);
    return TSequentialDataFile::Append(record);
}

bool TInboxFile::AppendAll(const std::vector<TDataFileRecord*>& records) {
    for (TDataFileRecord* record : records)
        if (IsKillPending(static_cast<TMessageRecord*>(record)->kind)) PendingKillAdded(accountId);
    return TSequentialDataFile::AppendAll(records);
}


void TInboxFile::FirstOpened(const std::string* cleanCloseState) {
    std::lock_guard<platform::TMutex> guard(TallyLock());
    auto& tally = Tally(accountId);
    // A new inbox has no kill pending; one as its clean close left it has
    // what that close noted; of any other nothing is known until it is read.
    tally.known = IsNew;
    tally.count = 0;
    const std::string key = kPendingKillsKey;
    if (!IsNew && cleanCloseState && cleanCloseState->rfind(key, 0) == 0) {
        const std::string digits = cleanCloseState->substr(key.size());
        if (!digits.empty() && digits.size() <= 10 && digits.find_first_not_of("0123456789") == std::string::npos) {
            tally.known = true;
            tally.count = std::stoll(digits);
        }
    }
}

bool TInboxFile::WriteReasonAt(const std::string& reason, int64_t position) {
    SeekRecord(Stream, position);
    TMessageRecord::WriteReasonAt(Stream, reason);
    return Stream.Flush();
}

bool TInboxFile::WriteChosenPartAt(uint16_t part, int64_t position) {
    return WriteInPlace(position, TMessageRecord::ChosenPartOffset, part);
}

void TInboxFile::ReadStateCurrent(uint8_t& status, uint16_t& kind, bool& read) {
    auto& scan = Scan();
    scan.ReadSkippingTexts(Stream);
    status = scan.Status;
    kind = scan.kind;
    read = scan.read;
}

void TInboxFile::ReadStateAt(uint8_t& status, uint16_t& kind, bool& read, int64_t position) {
    SeekRecord(Stream, position);
    ReadStateCurrent(status, kind, read);
}

void TInboxFile::ReadCounters(TFolderCounts& totals, TFolderCounts& unread) {
    SeekRecord(Stream, TInboxFileHeader::CountersOffset);
    TRecordFields(Stream, TRecordFields::FromStream)(totals)(unread);
}

bool TInboxFile::WriteCounters(const TFolderCounts& totals, const TFolderCounts& unread) {
    SeekRecord(Stream, TInboxFileHeader::CountersOffset);
    TFolderCounts t = totals, u = unread;
    TRecordFields(Stream, TRecordFields::ToStream)(t)(u);
    return Stream.Flush();
}

bool TInboxFile::DeleteAt(int64_t position) {
    auto& scan = Scan();
    SeekRecord(Stream, position);
    scan.attachments.clear();
    scan.ReadSelectedTexts(Stream, ReadAttachmentTexts);
    // A record whose deletion did not reach the file keeps its files.
    if (!TSequentialDataFile::DeleteAt(position)) return false;
    std::vector<std::string> paths;
    for (const auto& a : scan.attachments) paths.push_back(a.path);
    DeleteSavedFiles(paths);
    return true;
}

void TInboxFile::DeleteSavedFiles(const std::vector<std::string>& paths) const {
    // Only files the program saved for this account are removed: a damaged or
    // forged record must not name files elsewhere. The program saves them
    // right in the account's folder: a name one step below it is deleted
    // there, through the folder as held; the names are spelled, not looked
    // up (platform::ExpandFileName), so ".." climbs by its letters and a link
    // on the way is never followed to where it leads now.
    std::string folder = platform::ExpandFileName(AttachmentFolder(accountId));
    if (folder.empty()) return;
    folder += "/";
    for (const std::string& saved : paths) {
        if (saved.empty()) continue;
        const std::string path = platform::ExpandFileName(saved);
        if (path.size() <= folder.size() || path.compare(0, folder.size(), folder) != 0) continue;
        if (path.find('/', folder.size()) != std::string::npos) continue;
        if (platform::FileExists(path)) platform::DeleteFile(path);
    }
}

bool TInboxFile::ClearFolder(uint8_t status) {
    TStatusSet one;
    if (status < 128) one.set(status);
    FirstFiltered(one, false, 0, false, 0, false);
    auto& scan = Scan();
    while (!Eof()) {
        int64_t position = Stream.Position();
        scan.ReadSelectedTexts(Stream, 0);
        SeekNext();
        if (!DeleteAt(position)) {
            Stream.Clear();
            EndScan();
            return false;
        }
        Next();
    }
    EndScan();
    return true;
}

void TInboxFile::CountFolder(uint8_t status, int32_t& total, int32_t& unread) {
    TStatusSet one;
    if (status < 128) one.set(status);
    FirstFiltered(one, false, 0, false, 0, false);
    total = unread = 0;
    while (!Eof()) {
        uint8_t stored;
        uint16_t kind;
        bool read;
        ReadStateCurrent(stored, kind, read);
        SeekNext();
        ++total;
        if (!read) ++unread;
        Next();
    }
    EndScan();
}

template <typename TStop>
void TInboxFile::ScanInboxAndDeleted(uint8_t flags, TStop stop) {
    TStatusSet inboxAndDeleted;
    inboxAndDeleted.set(MessageStatusInbox).set(MessageStatusDeleted);
    FirstFiltered(inboxAndDeleted, false, 0, false, 0, false);
    auto& scan = Scan();
    while (!Eof()) {
        int64_t position = Stream.Position();
        scan.ReadSelectedTexts(Stream, flags);
        SeekNext();
        if (stop(position)) break;
        Next();
    }
    EndScan();
}

int32_t TInboxFile::FindByUidl(const std::string& uidl) {
    int32_t result = -1;
    ScanInboxAndDeleted(ReadUidlText, [&](int64_t position) {
        if (Scan().uidl != uidl) return false;
        result = static_cast<int32_t>(position);
        return true;
    });
    return result;
}

bool TInboxFile::Pack(TFileCheckResult& result) {
    const bool decodeHeaders =
        result.OlderVersion && CompareVersion2(result.FileMajor, result.FileMinor, TInboxFileHeader::Major,
                                               TInboxFileHeader::Minor) < 0;
    // A message held twice under one UIDL keeps its newest record, as the
    // check that stored it again would have left it: a program ended between
    // storing a message retrieved again and removing its old record (or a
    // removal that did not reach the file) left both. The files saved for a
    // record that goes go with it, unless the record kept names them too.
    std::unordered_map<std::string, int64_t> newest;
    std::unordered_set<std::string> twice;
    ScanInboxAndDeleted(ReadUidlText, [&](int64_t position) {
        auto [at, added] = newest.insert_or_assign(Scan().uidl, position);
        if (!added) twice.insert(at->first);
        return false;
    });
    std::vector<std::string> droppedFiles;
    std::unordered_set<std::string> keptFiles;
    SelectAllFolders();
    bool packed = PackKeeping([&](TDataFileRecord& copied, TManyRecordsDataFileHeader& fresh) {
        auto& record = static_cast<TMessageRecord&>(copied);
        auto& header = static_cast<TInboxFileHeader&>(fresh);
        const bool held = record.Status == MessageStatusInbox || record.Status == MessageStatusDeleted;
        if (held && twice.count(record.uidl) != 0) {
            const bool kept = newest.at(record.uidl) == record.Id;
            for (const auto& a : record.attachments) {
                if (kept)
                    keptFiles.insert(a.path);
                else
                    droppedFiles.push_back(a.path);
            }
            if (!kept) return false;
        }
        if (decodeHeaders) record.SetHeaderText(DecodeHeaderText(record.header));
        int folder = MessageStatusToFolder(record.Status);
        ++header.totalCounts[static_cast<size_t>(folder)];
        if (!record.read) ++header.unreadCounts[static_cast<size_t>(folder)];
        return true;
    });
    if (packed) {
        std::erase_if(droppedFiles, [&](const std::string& path) { return keptFiles.count(path) != 0; });
        DeleteSavedFiles(droppedFiles);
    }
    // The UIDL store follows its inbox: it keeps only what the inbox still holds.
    TUidlFile uidls(accountId, true);
    return packed;
}

std::unordered_set<std::string> TInboxFile::ReadHeldUidls() {
    std::unordered_set<std::string> held;
    ScanInboxAndDeleted(ReadUidlText, [&](int64_t) {
        held.insert(Scan().uidl);
        return false;
    });
    return held;
}

std::vector<std::string> TInboxFile::ReadHeldUidlsInOrder() {
    std::vector<std::string> held;
    ScanInboxAndDeleted(ReadUidlText, [&](int64_t) {
        held.push_back(Scan().uidl);
        return false;
    });
    return held;
}

std::vector<TInboxFile::TPendingKill> TInboxFile::ReadPendingKills() {
    std::vector<TPendingKill> pending;
    uint64_t addedBefore;
    {
        std::lock_guard<platform::TMutex> guard(TallyLock());
        const auto& tally = Tally(accountId);
        if (tally.known && tally.count == 0) return pending;
        addedBefore = tally.added;
    }
    // Every folder is read for the tally.
    int64_t marked = 0;
    FirstAll();
    auto& scan = Scan();
    while (!Eof()) {
        const int64_t position = Stream.Position();
        scan.ReadSelectedTexts(Stream, ReadUidlText);
        // The scan step reads the next record's fixed fields into the same record.
        const uint16_t kind = scan.kind;
        const uint8_t status = scan.Status;
        if (IsKillPending(kind)) {
            ++marked;
            if (status == MessageStatusInbox || status == MessageStatusDeleted || status == MessageStatusKilled)
                pending.push_back({scan.uidl, static_cast<int32_t>(position), kind, status == MessageStatusKilled});
        }
        SeekNext();
        Next();
    }
    EndScan();
    std::lock_guard<platform::TMutex> guard(TallyLock());
    auto& tally = Tally(accountId);
    tally.known = true;
    tally.count = marked + static_cast<int64_t>(tally.added - addedBefore);
    return pending;
}

// The UIDL store's pack asks the account's inbox whether a UIDL is still
// held: the inbox is read once into a set, so a pack costs one pass over
// each file however many messages they hold.
namespace {
class TInboxUidlLookup : public TUidlInboxLookup {
public:
    explicit TInboxUidlLookup(int32_t accountId) {
        TInboxFile inbox(accountId);
        inOrder_ = inbox.ReadHeldUidlsInOrder();
        held_.insert(inOrder_.begin(), inOrder_.end());
    }
    bool FindByUidl(const std::string& uidl) override { return held_.count(uidl) != 0; }
    std::vector<std::string> HeldUidls() override { return inOrder_; }

private:
    std::vector<std::string> inOrder_;
    std::unordered_set<std::string> held_;
};

const bool uidlLookupInstalled = [] {
    SetUidlInboxLookupFactory([](int32_t accountId) -> std::unique_ptr<TUidlInboxLookup> {
        return std::make_unique<TInboxUidlLookup>(accountId);
    });
    return true;
}();
}  // namespace

}  // namespace filtering
