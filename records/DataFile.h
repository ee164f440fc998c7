#pragma once
// Record files: opening (with recovery of an interrupted pack), the scan
// cursor, appending, in-place changes, deletion and packing, and the open
// protocol that lets the first opener of a file check and repair it and the
// last closer mark it closed cleanly.
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <span>
#include <string>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/Stream.h"
#include "records/DataFileHeader.h"
#include "records/DataFileRecord.h"
#include "records/Global.h"
#include "records/RecordFields.h"
#include "platform/Locks.h"

namespace records {

// A record or log file that could not be opened: at once for a cause that
// does not pass (Cause holds it), else within the retry time.
class ECannotOpenFile : public std::runtime_error {
public:
    explicit ECannotOpenFile(const std::string& fileName, const std::string& cause = "");
    std::string FileName;
    std::string Cause;
    // The user was told already (FatalError's box): whoever catches it shows
    // nothing more.
    bool Reported = false;
};

// How long a worker keeps trying to open a file, and how often. The main
// thread never retries.
constexpr uint32_t OpenRetryTimeoutMs = 5000;
constexpr uint32_t OpenRetryIntervalMs = 10;

// Whether an open that failed with this errno may work when tried again (no
// descriptors left, interrupted, busy); a missing or unreadable file, a
// folder, a read-only file system never heal by waiting.
bool IsTransientOpenError(int error);

// Opens the stream; on a worker thread a transient failure is retried every
// 10 ms for up to five seconds (measured with the tick clock of
// platform/Clock.h), on the main thread it fails at once. False when it
// could not be opened, with the reason in `cause`; reports nothing. For a
// file the user picked.
bool TryOpenFileStream(platform::TFileStream& stream, const std::string& fileName, platform::TOpenMode mode,
                       std::string& cause);

// TryOpenFileStream for the program's own files. When the file cannot be
// opened: on the main thread FatalError first (with the cause, or the advice
// about limits when descriptors ran out); then, on every thread,
// ECannotOpenFile.
void OpenFileStreamWithRetry(platform::TFileStream& stream, const std::string& fileName, platform::TOpenMode mode);

// The orderly end of the program on an unusable file: stop all checks, show
// the error, close the main window. Main thread only; under a lock all three
// wait until it is let go (ShowWhenUnlocked).
// The first one alone is told and ends the program: one cause, one box;
// what fails after it as the program ends (the same folder's other files)
// is no second box (see FatalErrorText).
void FatalError(const std::string& text);
// Whether a fatal error ended (or is ending) the program: its exit code then
// says it failed.
bool FatalErrorRaised();
// The text of the fatal error told; "" when none was. Once one was, no
// further error box is shown: the rest fails of the same cause.
std::string FatalErrorText();
// The start of a run of the program (or a test's): no fatal error met or
// told yet.
void ForgetFatalError();
// Asked (on the main thread) before FatalError tells its box: false once the
// data folder was found moved or deleted, whose own end tells the user and
// ends the program instead (a file that vanished with its folder is no error
// of its own). Unset: every fatal error is told. The window sets it.
void SetDataFolderWatch(std::function<bool()> inPlace);

// Shows a box of the record files: at once, or, on the main thread while it
// holds one of the program's locks (platform/Locks.h: the open lock of a
// file class, which a worker closing its inbox may be waiting for), from
// the event loop once the caller has returned, in the order they came. No
// box and no nested event loop ever runs under a lock, nor from a lock's
// end in a destructor.
void ShowWhenUnlocked(const std::function<void()>& box);
void ShowMessageWhenUnlocked(platform::TMessageKind kind, const std::string& text);
// Main thread, no lock held: shows the boxes that wait for the event loop
// now, for code that runs before there is one or ends without it (the
// program's start).
void ShowWaitingBoxes();

// While one lives on the main thread, a file opened there that cannot be
// opened (or is damaged and cannot be copied aside) raises ECannotOpenFile
// without FatalError: for opens ahead of a worker's own, which meets the
// same failure and tells it where a check tells its errors.
class TOpenFailuresToCaller {
public:
    TOpenFailuresToCaller();
    ~TOpenFailuresToCaller();
    TOpenFailuresToCaller(const TOpenFailuresToCaller&) = delete;
    TOpenFailuresToCaller& operator=(const TOpenFailuresToCaller&) = delete;
};

// A damaged record file is copied aside before its repair changes it, in its
// folder, as "<name>.damaged-YYYYMMDD-HHMM" (with "-2", "-3", ... when that
// name is taken). The copy's path; "" when no copy could be made.
std::string KeepDamagedCopy(const std::string& fileName);
// Whether the program folder has been used before: its accounts file is
// there. A text file of the program that is empty there was emptied by
// damage (the program never writes one empty); in a new folder it is new.
bool ProgramFolderInUse();
// A file of the data folder whose sync failed (errno `error`): what was
// written to it is not on the disk, though the system's cache still shows
// it, and no later sync of this run can vouch for it. Ends the program as
// FatalError does, from any thread: on the main thread at once, from
// another once the main thread calls ShowWaitingDiskFailure.
void ReportFailedSync(const std::string& fileName, int error);
// Main thread: raises the failed sync a worker reported, if any; true then.
bool ShowWaitingDiskFailure();
// Tells the user of a damaged file, once: on the main thread at once (once
// its locks are let go); from another thread the notice waits until the
// main thread shows it (ShowWaitingDamageNotices).
void ReportDamagedFile(const std::string& text);
// Main thread: from now on the main thread's notices wait as well, until
// ShowWaitingDamageNotices (the start tells every file it repaired at once).
void HoldDamageNotices();
// Main thread: shows the notices that wait (other threads', and the main
// thread's while they were held), all in one box, and holds them no more;
// false when there were none.
bool ShowWaitingDamageNotices();
// From `from` on (up to `size`), the first position where a record's begin
// marker stands; `size` when there is none. Bytes that cannot start a record
// are passed over by blocks, and the holes of a sparse file without reading
// them. While the first opener of a file checks or repairs it, a stop
// request (the program ends: platform/Termination.h) ends the search with
// ECannotOpenFile, the file left as it is.
int64_t FindBeginMarker(platform::TStream& stream, int64_t from, int64_t size);

// The resynchronising step of every scan over many-record frames. From the
// stream's position, looks for the next record start: at each begin marker
// `sound` reads the record there (leaving the position behind it) and tells
// whether it is whole and valid; bytes that are not a sound record (a stray
// byte, a damaged or cut record) are stepped over (FindBeginMarker), so
// damage hides nothing behind it. A sound record that `selected` refuses is
// passed over whole. Returns the start of the first sound record `selected`
// accepts, with the stream's error state cleared and its position behind
// the record; -1 when the stream ends first (the position then at its end).
template <typename TSound, typename TSelected>
int64_t ScanToNextRecord(platform::TStream& stream, TSound sound, TSelected selected) {
    const int64_t size = stream.Size();
    int64_t q = FindBeginMarker(stream, stream.Position(), size);
    while (q < size) {
        stream.Clear();
        stream.Seek(q);
        if (!sound()) {
            // A damaged record: find the next good one behind its start
            // instead of giving up on the rest of the stream.
            q = FindBeginMarker(stream, q + 1, size);
            continue;
        }
        const int64_t behind = stream.Position();
        if (selected()) {
            stream.Clear();
            stream.Seek(behind);
            return q;
        }
        q = FindBeginMarker(stream, behind, size);
    }
    stream.Clear();
    stream.Seek(q > size ? q : size);
    return -1;
}

// The note a file kind may keep beside its file at a clean close: the file's
// stamp (platform::ReadFileStamp) and the kind's own state, so that the next
// first opener that finds the file as that close left it need not scan it.
std::string CleanCloseNoteName(const std::string& fileName);

class TDataFile {
public:
    TDataFile(std::string fileName, std::unique_ptr<TDataFileHeader> header, std::unique_ptr<TDataFileRecord> record);
    virtual ~TDataFile();
    TDataFile(const TDataFile&) = delete;
    TDataFile& operator=(const TDataFile&) = delete;

    // Reads and checks the header; false when it cannot be read or the check fails.
    bool ReadHeader(TFileCheckResult& result);
    // Whether the file holds something its repair would drop, after
    // ReadHeader gave `result`: a header that is cut, of another kind or of
    // a newer version, or (the kinds below) records that cannot be read or
    // fewer records than the header counts.
    virtual bool FindDamage(const TFileCheckResult& result);
    // The report of a damaged file after its repair (`repaired` false when
    // the repair could not be written), naming the kept copy.
    virtual std::string DamageReport(bool repaired, const std::string& copy);
    // 1 = closed cleanly, 0 = in use; flushed at once. False when it did not
    // reach the file.
    [[nodiscard]] bool SetClosedFlag(uint8_t flag);
    // A kind that notes its clean close (CleanCloseNoteName of its file)
    // sets this, to what it keeps in the note besides the stamp (the last
    // closer's state; it is called as the last object of the file goes, so
    // it holds nothing of the object). Then the first opener that finds the
    // file closed cleanly and unchanged since skips the scan for damage;
    // any change, an unclean end or a missing note has the file scanned as
    // before.
    std::function<std::string()> CleanCloseState;
    // Handed to the first opener: the state kept in the note when the file
    // is as its clean close left it, nullptr when it is not, when there was
    // no note or the file is new.
    virtual void FirstOpened(const std::string* cleanCloseState) { (void)cleanCloseState; }
    // Hands what is buffered to the operating system; false when the stream
    // failed. Every record change below does this before it returns.
    [[nodiscard]] bool Flush();
    void ReadRecordHere(TDataFileRecord& record);
    void WriteRecordHere(TDataFileRecord& record);
    // True when the file holds no more than its header.
    bool IsEmpty();
    // Whether the file's last record ends where the file does. A record cut
    // short at the end would be made whole again by the bytes of the next
    // append (the cut record read with the new one inside it, the new one
    // lost), so the first opener repairs such a file before anything is
    // appended.
    virtual bool EndsOnRecordBoundary() { return true; }
    // One field in place, `fieldOffset` bytes after `start` (a record's
    // position, or 0 for a header field). A write is handed to the operating
    // system and is false (the stream left failed) when it did not get there.
    template <typename T>
    T ReadInPlace(int64_t start, int64_t fieldOffset) {
        return ReadFieldAt<T>(Stream, start, fieldOffset);
    }
    template <typename T>
    [[nodiscard]] bool WriteInPlace(int64_t start, int64_t fieldOffset, T value) {
        WriteFieldAt(Stream, start, fieldOffset, value);
        return Stream.Flush();
    }

    // A kind whose every change must be its old or its new whole self after
    // a power cut (the settings) calls this before its first open: each
    // piece its stream writes goes through the file's change journal
    // (records/ChangeJournal.h) and is synced.
    void JournalChanges();
    // Runs `write` with the change journal set aside: for writes whose loss,
    // or tear, at a cut costs nothing (a count kept for the pack's schedule,
    // the closed flag the next opener checks, a filter's hits), so that they
    // are neither journaled nor synced each time. What waited to be written
    // goes first, journaled. False when something did not reach the file.
    [[nodiscard]] bool WriteUnjournaled(const std::function<void()>& write);
    // Whether this object is its file's first opener on this thread, now
    // checking or repairing the file: its scans then take a record only
    // when it is whole (TManyRecordsDataFileRecord::ReadWhole).
    bool UnderOpenCheck() const;

    bool IsNew = false;  // this object created the file
    bool Damaged = false;  // the first opener found damage (FindDamage) and repairs it
    std::string FileName;
    platform::TFileStream Stream;
    std::unique_ptr<TDataFileHeader> Header;
    std::unique_ptr<TDataFileRecord> Record;  // prototype of the file's records

protected:
    // Reopens the stream on the file (after a pack replaced it).
    void Reopen();
    // Writes a fresh header and the records `copy` writes into a temporary
    // file, makes it durable and renames it over the file. False, with the
    // original untouched and the copy removed, when anything failed.
    [[nodiscard]] bool ReplaceWithCopy(const std::function<bool(platform::TFileStream& temp, TDataFileHeader& header)>& copy);
};

// Main thread: tells the user that a change did not reach the file
// ("Unable to write to ...") and clears the stream's failure for the next one.
void ReportUnableToWrite(TDataFile& file);

class TDataFileWithManyRecords : public TDataFile {
public:
    TDataFileWithManyRecords(std::string fileName, std::unique_ptr<TManyRecordsDataFileHeader> header,
                             std::unique_ptr<TManyRecordsDataFileRecord> record);

    // Scan idiom: First (or FirstIncludingDeleted); while !Eof(): Read, use
    // the record, Next; then EndScan.
    void First();
    void FirstIncludingDeleted();
    bool Eof() const { return AtEnd; }
    void Read(TDataFileRecord& record);
    void Next();
    void EndScan() {}

    // The first record the scan shows that was read whole, is valid and that
    // `match` accepts, read into `record`; its position, -1 when none.
    template <typename TRecord, typename TMatch>
    int64_t FindRecord(TRecord& record, TMatch match) {
        return ScanValidRecords(record, [&match](TRecord& r, int64_t) { return match(r); });
    }
    // Hands every record the scan shows that was read whole and is valid to
    // `visit`, with its position.
    template <typename TRecord, typename TVisit>
    void ForEachRecord(TRecord& record, TVisit visit) {
        ScanValidRecords(record, [&visit](TRecord& r, int64_t position) {
            visit(r, position);
            return false;
        });
    }

    // Appends the record at the end of the file and counts it. False when it
    // did not reach the file: the file is cut back to where it ended, the
    // count stays and the stream is left failed for the caller to see.
    // False too, with nothing written, when the file is full.
    [[nodiscard]] virtual bool Append(TDataFileRecord& record);
    // Appends the records in one piece, in their order, and counts them:
    // all of them, or (false) none, the file cut back to where it ended and
    // the stream left clear. A record that would begin past MaxRecordStart
    // makes it none; Append one by one then says which could not be added.
    [[nodiscard]] virtual bool AppendAll(const std::vector<TDataFileRecord*>& records);
    // A record is found again by its position, a 32-bit number: none may
    // begin past this one (about 2 GiB into the file).
    static constexpr int64_t MaxRecordStart = std::numeric_limits<int32_t>::max();
    // The file takes no more records: it ends past MaxRecordStart.
    bool IsFull();
    // Marks the record at the read position deleted and counts it; false
    // (stream failed) when the mark did not reach the file.
    [[nodiscard]] bool DeleteCurrent();
    void WriteStatus(uint8_t status);
    [[nodiscard]] bool SetStatusAt(uint8_t status, int64_t offset);
    bool NeedsPack();
    [[nodiscard]] bool PackNow();
    bool EndsOnRecordBoundary() override;
    // Copies the active, valid records into a new file that replaces this
    // one. A record that fails its full check is left out and the copy goes
    // on with the next good one. False when the new file could not be
    // written: the original is kept as it was.
    [[nodiscard]] virtual bool Pack(TFileCheckResult& result);
    // The pack's copy, keeping only the active, valid records that `keep`
    // accepts (all of them when it is empty); `keep` may also change the
    // record before it is copied and count it in the new file's header.
    [[nodiscard]] bool PackKeeping(const std::function<bool(TDataFileRecord& record, TManyRecordsDataFileHeader& fresh)>& keep);
    // Moves the cursor to the next record the scan shows. Bytes that are not
    // a sound record (a stray byte, a damaged or cut record) are stepped over
    // one at a time until a valid record starts, so damage hides nothing
    // behind it.
    void SeekNext();

    bool FindDamage(const TFileCheckResult& result) override;
    std::string DamageReport(bool repaired, const std::string& copy) override;

    TManyRecordsDataFileHeader& ManyHeader() { return static_cast<TManyRecordsDataFileHeader&>(*Header); }

    double PackRatio = 0.2;
    std::unique_ptr<TDataFileRecord> ScanRecord;

protected:
    // Appends the records in one piece and counts them, as Append describes
    // for one; a failure leaves the stream failed.
    [[nodiscard]] bool AppendAtEnd(std::span<TDataFileRecord* const> records);
    // Scans from the first record until `stop` (given each record read whole
    // and valid, and its position) returns true; that record's position, -1
    // when the scan ran to the end.
    template <typename TRecord, typename TStop>
    int64_t ScanValidRecords(TRecord& record, TStop stop) {
        First();
        while (!Eof()) {
            const int64_t position = Stream.Position();
            Read(record);
            if (Stream.Good() && record.IsValid() && stop(record, position)) {
                EndScan();
                return position;
            }
            Next();
        }
        EndScan();
        return -1;
    }

    // The scan's two questions about the record at the position: whether it
    // is sound (read into ScanRecord as far as the judgement needs, leaving
    // the position behind it), and whether the scan shows it.
    virtual bool ScanRecordHere();
    virtual bool ScanRecordSelected();

public:
    int64_t NextPosition = 0;
    bool AtEnd = true;
    bool IncludeDeleted = false;
};

class TRandomDataFile : public TDataFileWithManyRecords {
public:
    TRandomDataFile(std::string fileName, std::unique_ptr<TManyRecordsDataFileHeader> header,
                    std::unique_ptr<TRandomDataFileRecord> record);

    // Reads the active record with that id into `record`.
    bool FindById(TDataFileRecord& record, int32_t id);
    int32_t FindPositionById(int32_t id);  // -1 when none
    // False when there is no such record or the write failed.
    [[nodiscard]] bool UpdateById(TRandomDataFileRecord& record, int32_t id);
    [[nodiscard]] bool DeleteById(int32_t id);
    // The next id to hand out; false when every id is taken.
    bool NextFreeId(int32_t& id);
    // Gives the record a new id and appends it; false (nothing written) when no id is free.
    [[nodiscard]] bool AddRecord(TRandomDataFileRecord& record);

    TRandomDataFileRecord& RandomRecord() { return static_cast<TRandomDataFileRecord&>(*Record); }
};

class TSequentialDataFile : public TDataFileWithManyRecords {
public:
    TSequentialDataFile(std::string fileName, std::unique_ptr<TManyRecordsDataFileHeader> header,
                        std::unique_ptr<TSequentialDataFileRecord> record);

    void ReadAt(TDataFileRecord& record, int64_t offset);
    // The new record must have the old one's size.
    [[nodiscard]] bool UpdateAt(TDataFileRecord& record, int64_t offset);
    [[nodiscard]] bool DeleteAt(int64_t offset);
};

class TDataFileWithSingleRecord : public TDataFile {
public:
    TDataFileWithSingleRecord(std::string fileName, std::unique_ptr<TDataFileHeader> header,
                              std::unique_ptr<TSingleRecordDataFileRecord> record);

    void ReadRecord(TDataFileRecord& record);
    [[nodiscard]] bool WriteRecord(TDataFileRecord& record);
    // Rewrites the file with its record, or the defaults when the record
    // cannot be read or is invalid. False when the new file could not be
    // written (the original is kept).
    [[nodiscard]] virtual bool Rebuild(TFileCheckResult& result);

    bool FindDamage(const TFileCheckResult& result) override;
    std::string DamageReport(bool repaired, const std::string& copy) override;

private:
    bool rebuiltWithDefaults_ = false;
};

// The open protocol of one file class: a process-wide lock and a count of
// the live objects per file (one key for a single file, the account id for
// per-account files).
class TOpenRegistry {
public:

    // Counts one more open object of the file; the first opener of a file
    // that already existed checks its header and runs `repair` (false when
    // its new file could not be written) when the check fails, the file is
    // older, `forceRepairCheck` is set or the file is damaged. A damaged file
    // is copied aside first and the user told once after the repair; when no
    // copy can be made the file is left as it is and ECannotOpenFile raised.
    // The file is then marked in use. If anything raises, the count is taken
    // back.
    void Open(TDataFile& file, int key, const std::function<bool(TFileCheckResult&)>& repair,
              bool forceRepairCheck = false);
    // Counts one object less; the last closer marks the file closed cleanly.
    void Close(TDataFile& file, int key);
    int OpenCount(int key);
    TLock& Lock() { return lock_; }

private:
    TLock lock_;
    std::map<int, int> counts_;
    // Per open file that notes its clean close: the file and its write count
    // as the first opener left it, so the last closer knows whether anything
    // was written since.
    struct TAsOpened {
        platform::TFileStamp stamp;
        uint64_t writes = 0;
    };
    std::map<int, TAsOpened> asOpened_;
    // Per open file found closed cleanly and unchanged: its note and its
    // closed flag stay as they are until one of its openers first changes
    // it, so that a file only read keeps its bytes, times and note.
    struct TInUse {
        platform::TMutex mutex;
        bool marked = false;
        bool closed = false;
    };
    std::map<int, std::shared_ptr<TInUse>> deferred_;
    static void MarkInUse(TInUse& inUse, platform::TFileStream& stream);
    // Ends the key's deferral; whether the file was marked in use (true
    // also when it was never deferred).
    bool DropDeferred(int key);
};

// Holds a file class's open lock from before the file is opened until the
// end of the concrete constructor, so an object never opens the file while
// another object of the class is packing, sorting or creating it (which
// renames a new copy over the file): derive from this before the file base
// and release it at the end of the constructor.
class TOpenLockHolder {
protected:
    explicit TOpenLockHolder(TLock& lock) : lock_(lock) { lock_.Enter(); }
    explicit TOpenLockHolder(TOpenRegistry& registry) : TOpenLockHolder(registry.Lock()) {}
    ~TOpenLockHolder() { ReleaseOpenLock(); }
    TOpenLockHolder(const TOpenLockHolder&) = delete;
    TOpenLockHolder& operator=(const TOpenLockHolder&) = delete;
    void ReleaseOpenLock() {
        if (held_) {
            held_ = false;
            lock_.Leave();
        }
    }

private:
    TLock& lock_;
    bool held_ = true;
};

}  // namespace records
