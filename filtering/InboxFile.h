#pragma once
// The inbox of one account, "Data/Mail/Inbox<id>.dat": a sequential record
// file of message records whose status byte is the folder (inbox, deleted,
// killed). Scans select by folder, mark, download time and read state;
// fields are patched in place; per-folder counters live in the header.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "filtering/MessageRecord.h"
#include "records/RecordKind.h"

namespace filtering {

class TInboxFileHeader : public records::THeaderKind<TInboxFileHeader, records::TManyRecordsDataFileHeader> {
public:
    static constexpr uint16_t Major = 1;
    static constexpr uint16_t Minor = 20;
    static constexpr int64_t CountersOffset = 29;

    TInboxFileHeader();
    // The signature and the base checks; a negative unread count counts as an
    // unclean close so that the next pack counts again.
    bool Check(records::TFileCheckResult& result) override;
    // The folder counters: the totals, then the unread counts.
    void Fields(records::TRecordFields& io) { io(totalCounts)(unreadCounts); }

    int32_t GetTotal(int folder) const { return totalCounts[static_cast<size_t>(folder)]; }
    void SetTotal(int folder, int32_t v) { totalCounts[static_cast<size_t>(folder)] = v; }
    int32_t GetUnread(int folder) const { return unreadCounts[static_cast<size_t>(folder)]; }
    void SetUnread(int folder, int32_t v) { unreadCounts[static_cast<size_t>(folder)] = v; }

    std::array<int32_t, 3> totalCounts{};
    std::array<int32_t, 3> unreadCounts{};
};

using TFolderCounts = std::array<int32_t, 3>;
using TStatusSet = std::bitset<128>;

// What a scan of an inbox shows: records of these folders, with any of the
// mark bits (when markTest is on), downloaded from recentSince on (when
// recentTest is on), unread ones only (when unreadOnly is on).
struct TInboxSelection {
    TStatusSet statuses;
    bool markTest = false;
    uint16_t markMask = 0;
    bool recentTest = false;
    platform::TDateTime recentSince = 0;
    bool unreadOnly = false;
};

class TInboxFile : public records::TKindFile<TInboxFile, records::TSequentialDataFile, TInboxFileHeader, TMessageRecord> {
public:
    explicit TInboxFile(int32_t accountId);

    static std::string InboxFileName(int32_t accountId);
    // The folder an account's attachments are saved in, with a trailing "/".
    static std::string AttachmentFolder(int32_t accountId);

    // Scans.
    void FirstAll();
    void FirstFiltered(const TStatusSet& statuses, bool markFilter, uint16_t mask, bool timeFilter,
                       platform::TDateTime minTime, bool unread);
    void FirstSelected(const TInboxSelection& shown);
    void ReadCurrent(TMessageRecord& record, uint8_t flags);
    void ReadAt(TMessageRecord& record, uint8_t flags, int64_t position);

    // Fields of the record at a position. A writer hands the change to the
    // operating system and is false (the stream left failed) when it did
    // not get there.
    [[nodiscard]] bool WriteTimeAt(platform::TDateTime time, int64_t position);
    bool ReadReadFlagAt(int64_t position);
    [[nodiscard]] bool WriteReadFlagAt(uint8_t flag, int64_t position);
    uint16_t ReadKindAt(int64_t position);
    [[nodiscard]] bool WriteKindAt(uint16_t kind, int64_t position);
    [[nodiscard]] bool WriteReasonAt(const std::string& reason, int64_t position);
    [[nodiscard]] bool WriteChosenPartAt(uint16_t part, int64_t position);
    void ReadStateCurrent(uint8_t& status, uint16_t& kind, bool& read);
    void ReadStateAt(uint8_t& status, uint16_t& kind, bool& read, int64_t position);

    void ReadCounters(TFolderCounts& totals, TFolderCounts& unread);
    [[nodiscard]] bool WriteCounters(const TFolderCounts& totals, const TFolderCounts& unread);

    // Deletes the record at the position with its saved attachment files
    // (only files inside the account's own attachment folder).
    [[nodiscard]] bool DeleteAt(int64_t position);
    // False when a deletion did not reach the file (the rest stays).
    [[nodiscard]] bool ClearFolder(uint8_t status);
    // The messages of a folder and the unread ones among them, as the file holds them.
    void CountFolder(uint8_t status, int32_t& total, int32_t& unread);
    // Position of the first inbox or deleted record with exactly this UIDL; -1 when none.
    int32_t FindByUidl(const std::string& uidl);
    // The UIDLs of every inbox and deleted record, in one scan.
    std::unordered_set<std::string> ReadHeldUidls();
    // The same in file order (a UIDL held twice comes twice).
    std::vector<std::string> ReadHeldUidlsInOrder();
    // The records whose kill on the server is pending (IsKillPending of
    // their mark word), in file order: the inbox and deleted ones, and the
    // killed ones whose mark was left behind (the program ended between the
    // two writes of the kill's commit). The file is read only when the
    // account's tally of pending kills (below) may be above 0.
    struct TPendingKill {
        std::string uidl;
        int32_t position = -1;
        uint16_t kind = 0;
        bool killed = false;  // killed already: only the mark is left to clear
    };
    std::vector<TPendingKill> ReadPendingKills();

    // Copies the valid records, recounting the folder counters (and decoding
    // the headers of files older than 1.20), then packs the account's UIDL
    // store. Of the inbox and deleted records that share a UIDL only the
    // newest (the last in the file) is kept, with its saved files; the others
    // go with theirs. False when the new file could not be written (the
    // original stays).
    [[nodiscard]] bool Pack(records::TFileCheckResult& result) override;
    // Counts a new record whose kill is pending in the tally.
    [[nodiscard]] bool Append(records::TDataFileRecord& record) override;
    [[nodiscard]] bool AppendAll(const std::vector<records::TDataFileRecord*>& records) override;

    // The clean close notes, beside the inbox, the account's tally of records
    // whose kill is pending: an upper bound kept by every write of the mark
    // word (WriteKindAt, Append) and made exact by each full read; unknown
    // after an unclean end or a change the note does not know of.
    void FirstOpened(const std::string* cleanCloseState) override;

    TMessageRecord& Scan() { return static_cast<TMessageRecord&>(*ScanRecord); }

    int32_t accountId;
    TInboxSelection selection;

protected:
    bool ScanRecordSelected() override;

private:
    bool Selected(const TMessageRecord& record) const;
    // Deletes the saved files with these paths that lie inside the account's
    // own attachment folder.
    void DeleteSavedFiles(const std::vector<std::string>& paths) const;
    // Adds the three folders to the selection and switches its other tests off.
    void SelectAllFolders();
    // Scans the inbox and deleted folders, reading each record with the
    // texts `flags` names, until `stop` (given its position) returns true.
    template <typename TStop>
    void ScanInboxAndDeleted(uint8_t flags, TStop stop);
};

}  // namespace filtering
