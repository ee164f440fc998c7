#pragma once
// The inbox-file changes behind the four callbacks of a check worker (a new
// message, a message killed on the server, an old record removed before a
// message is stored again, a complaint or error flag). The main window and
// the test double both make them here, on the main thread, through the
// worker's own inbox file object, and then show or record them. Each change
// is flushed before it returns. A position that holds no live record raises
// EInboxPosition and changes nothing; a change that cannot be written
// raises EInboxWrite.
#include <array>
#include <cstdint>
#include <vector>
#include <functional>
#include <stdexcept>
#include <string>

namespace filtering {
class TInboxFile;
class TMessageRecord;
}  // namespace filtering

namespace checking {

class EInboxPosition : public std::runtime_error {
public:
    explicit EInboxPosition(int64_t position);
};

// A change that did not reach the inbox file; the message names it.
class EInboxWrite : public std::runtime_error {
public:
    explicit EInboxWrite(const std::string& text, int error = 0) : std::runtime_error(text), Error(error) {}
    // The system's errno of the write that failed; 0 when it is not known
    // (or the write did not fail at the system: a record of no room, say).
    int Error = 0;
};

// A new record that did not reach the inbox because the file is full
// (TDataFileWithManyRecords::IsFull); the message names the file and says so.
class EInboxFull : public EInboxWrite {
public:
    explicit EInboxFull(const std::string& fileName);
};

// A mark word changed in place: what it was and what it is now.
struct TMarkWordChange {
    bool written = false;  // false: the file did not take it (after is then what was meant)
    uint16_t before = 0;
    uint16_t after = 0;
};

// What a record was before a change.
struct TInboxRecordState {
    uint8_t status = 0;  // its folder: 0 inbox, 1 deleted, 2 killed
    uint16_t kind = 0;   // mark word
    bool read = false;
};

// Total and unread counts of the three folders of one account.
struct TFolderCounters {
    std::array<int32_t, 3> total{};
    std::array<int32_t, 3> unread{};

    void Added(uint8_t status);                                      // a new, unread record
    void Moved(const TInboxRecordState& old, uint8_t newStatus);   // a record changed folder
    void Removed(const TInboxRecordState& old);                      // a record went
    bool operator==(const TFolderCounters&) const = default;
};

class TInboxUpdates {
public:
    // Appends the record and flushes; the record's Id becomes its position.
    // Raises when the record did not reach the file (EInboxFull when the
    // file takes no more records).
    static void AddNewMessage(filtering::TInboxFile& inbox, filtering::TMessageRecord& record);
    // Appends the records in one write, in order; each record's Id becomes
    // its position. False, with nothing written, when they could not all be
    // appended: AddNewMessage one by one then tells which failed and why.
    [[nodiscard]] static bool AddNewMessages(filtering::TInboxFile& inbox,
                                             const std::vector<filtering::TMessageRecord*>& records);
    // Download time = now, status 2 (killed), no kill left pending, flushed.
    // Returns the state before.
    static TInboxRecordState MessageKilledOnServer(filtering::TInboxFile& inbox, int32_t position);
    // Deletes the record with its saved attachment files, flushed. Returns the state before.
    static TInboxRecordState RemoveInboxMessage(filtering::TInboxFile& inbox, int32_t position);
    // ORs the flag into the mark word, flushed. Returns the new mark word.
    static uint16_t SetMessageFlag(filtering::TInboxFile& inbox, int32_t position, uint8_t flag);

    // Marks a kill of the record pending (the bits of PendingKillBits, or 0
    // to take the mark away), flushed; false when it did not reach the file.
    static bool SetKillPending(filtering::TInboxFile& inbox, int32_t position, uint16_t bits);

    // Reads the record's mark word, lets change make the new one from it and
    // writes that, flushed: one step against every other change of a mark
    // word made through this function, whichever thread and file object make
    // it, so that no bit another one set in between is lost. The record
    // itself is not looked at (the caller has read it). Raises nothing; a
    // failed write leaves the stream as it is for the caller to clear.
    static TMarkWordChange ChangeMarkWord(filtering::TInboxFile& inbox, int64_t position,
                                          const std::function<uint16_t(uint16_t stored)>& change);

    // The state of the live record at the position; raises EInboxPosition when there is none.
    static TInboxRecordState ReadState(filtering::TInboxFile& inbox, int32_t position);
};

}  // namespace checking
