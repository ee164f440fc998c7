#include "records/DataFile.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <deque>
#include <limits>
#include <mutex>
#include <set>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/Termination.h"
#include "platform/StringTable.h"
#include "records/ChangeJournal.h"
#include "records/CommonProcs.h"
#include "records/RecordTexts.h"
#include "records/SharedProcs.h"
#include "platform/Locks.h"

using namespace platform;

namespace records {

ECannotOpenFile::ECannotOpenFile(const std::string& fileName, const std::string& cause)
    : std::runtime_error(cause.empty() ? FmtLoadStr(sCannotOpenFile, {fileName})
                                         : FmtLoadStr(sCannotOpenFileBecause, {fileName, cause})),
      FileName(fileName),
      Cause(cause) {}

namespace {
thread_local int openFailuresToCaller = 0;

// Whether an open failure on this thread ends the program (FatalError).
bool OpenFailureIsFatal() { return IsMainThread() && openFailuresToCaller == 0; }
}  // namespace

TOpenFailuresToCaller::TOpenFailuresToCaller() { ++openFailuresToCaller; }
TOpenFailuresToCaller::~TOpenFailuresToCaller() { --openFailuresToCaller; }

namespace {
// The boxes that came up on the main thread while it held a lock (only the
// main thread touches them), and whether a call to show them is queued.
std::deque<std::function<void()>>& HeldBoxes() {
    static std::deque<std::function<void()>> boxes;
    return boxes;
}
bool showingHeldBoxes = false;
bool heldBoxesPosted = false;

void PostHeldBoxes(int delayMs);

// Main thread, no lock held: the boxes that waited for it, in order. A box's
// own event loop may run this again: the boxes still waiting are left to
// the loop already showing them.
void ShowHeldBoxes() {
    if (showingHeldBoxes || !IsMainThread()) return;
    showingHeldBoxes = true;
    while (!HeldBoxes().empty() && !platform::AnyLockHeld()) {
        std::function<void()> box = std::move(HeldBoxes().front());
        HeldBoxes().pop_front();
        try {
            box();
        } catch (...) {
            // A box that failed still lets the others show.
        }
    }
    showingHeldBoxes = false;
}

// Queues the call that shows the waiting boxes from the event loop, once the
// code that raised them has returned and let go of its locks. Without an
// event loop (none made yet) they wait for ShowWaitingBoxes.
void PostHeldBoxes(int delayMs) {
    QCoreApplication* const app = QCoreApplication::instance();
    if (heldBoxesPosted || !app) return;
    heldBoxesPosted = true;
    QTimer::singleShot(delayMs, app, [] {
        heldBoxesPosted = false;
        ShowHeldBoxes();
        // Still under a lock (an event loop run while one was held): later.
        if (!HeldBoxes().empty() && !showingHeldBoxes) PostHeldBoxes(50);
    });
}
}  // namespace

void ShowWhenUnlocked(const std::function<void()>& box) {
    if (!IsMainThread() || (!platform::AnyLockHeld() && HeldBoxes().empty())) {
        box();
        return;
    }
    // Never from under a lock, nor from a destructor that lets one go while
    // an exception unwinds its caller: from the event loop, in turn.
    HeldBoxes().push_back(box);
    PostHeldBoxes(0);
}

void ShowWaitingBoxes() { ShowHeldBoxes(); }

void ShowMessageWhenUnlocked(TMessageKind kind, const std::string& text) {
    ShowWhenUnlocked([kind, text] { UiHooks().ShowMessage(kind, AppInfo.ProductName, text); });
}

namespace {
std::function<bool()> dataFolderWatch;  // main thread only
}  // namespace

void SetDataFolderWatch(std::function<bool()> inPlace) { dataFolderWatch = std::move(inPlace); }

namespace {
// Main thread only, for the UI hooks of one generation (a run of the
// program): a fatal error was met (its box may still wait for the event
// loop), and the text of the one told.
struct TFatalEnd {
    uint64_t generation = 0;
    bool raised = false;
    std::string told;
};
TFatalEnd& FatalEnd() {
    static TFatalEnd end;
    if (end.generation != platform::UiHooksGeneration()) end = {platform::UiHooksGeneration(), false, {}};
    return end;
}
}  // namespace

bool FatalErrorRaised() { return FatalEnd().raised; }

std::string FatalErrorText() { return FatalEnd().told; }

void ForgetWaitingDiskFailure();

void ForgetFatalError() {
    FatalEnd() = {platform::UiHooksGeneration(), false, {}};
    platform::ForgetSyncFailure();
    ForgetWaitingDiskFailure();
}

void FatalError(const std::string& text) {
    FatalEnd().raised = true;
    ShowWhenUnlocked([text] {
        if (dataFolderWatch && !dataFolderWatch()) return;
        // A failing disk fails every file of the folder in turn: the first
        // tells the cause, the others are the same end.
        TFatalEnd& end = FatalEnd();
        if (!end.told.empty()) return;
        end.told = text;
        UiHooks().StopAllChecks();
        UiHooks().ShowMessage(TMessageKind::Error, AppInfo.ProductName, text);
        UiHooks().CloseMainWindow();
    });
}

bool IsTransientOpenError(int error) {
    return error == EMFILE || error == ENFILE || error == EINTR || error == EAGAIN;
}

bool TryOpenFileStream(TFileStream& stream, const std::string& fileName, TOpenMode mode, std::string& cause) {
    stream.Clear();
    stream.Open(fileName, mode);
    // Only a worker waits for descriptors to come free: the ones that hold
    // them wait on the main thread, so there a retry could never succeed and
    // would only freeze the window.
    if (!stream.IsOpen() && IsTransientOpenError(stream.LastOpenError()) && !IsMainThread()) {
        uint32_t start = GetTickCount();
        for (;;) {
            stream.Close();
            Sleep(OpenRetryIntervalMs);
            stream.Clear();
            stream.Open(fileName, mode);
            if (stream.IsOpen() || !IsTransientOpenError(stream.LastOpenError()) ||
                MsSince(start) >= OpenRetryTimeoutMs)
                break;
        }
    }
    if (stream.IsOpen()) return true;
    cause = std::strerror(stream.LastOpenError());
    return false;
}

namespace {
// A program's own file that could not be opened or made, for the errno:
// told as OpenFileStreamWithRetry describes.
[[noreturn]] void CannotOpen(const std::string& fileName, int code) {
    const std::string cause = std::strerror(code);
    if (IsTransientOpenError(code)) {
        // Out of descriptors (at once on the main thread, after the retries
        // on a worker): too much is open at once.
        if (OpenFailureIsFatal()) FatalError(LoadStr(sOutOfFileHandles));
        throw ECannotOpenFile(fileName, cause);
    }
    ECannotOpenFile error(fileName, cause);
    if (OpenFailureIsFatal()) {
        const std::string folder = platform::FolderOf(fileName);
        FatalError(FmtLoadStr(sProgramEndsOnFolder, {AppInfo.ProductName, folder, cause, fileName}));
        error.Reported = true;
    }
    throw error;
}
}  // namespace

void OpenFileStreamWithRetry(TFileStream& stream, const std::string& fileName, TOpenMode mode) {
    std::string cause;
    if (TryOpenFileStream(stream, fileName, mode, cause)) return;
    CannotOpen(fileName, stream.LastOpenError());
}

// ---------------------------------------------------------------------------
// Finding records among damaged bytes

namespace {
// The file the first opener on this thread is checking or repairing; null
// outside that.
thread_local const std::string* fileUnderOpenCheck = nullptr;

class TOpenCheckScope {
public:
    explicit TOpenCheckScope(const std::string& fileName) : outer_(fileUnderOpenCheck) { fileUnderOpenCheck = &fileName; }
    ~TOpenCheckScope() { fileUnderOpenCheck = outer_; }
    TOpenCheckScope(const TOpenCheckScope&) = delete;
    TOpenCheckScope& operator=(const TOpenCheckScope&) = delete;

private:
    const std::string* outer_;
};

void GiveUpOpenCheckWhenStopped() {
    if (fileUnderOpenCheck && platform::TerminationRequested()) {
        ECannotOpenFile error(*fileUnderOpenCheck, LoadStr(sOpenCheckStopped));
        // The program is ending: nobody is told.
        error.Reported = true;
        throw error;
    }
}
}  // namespace

int64_t FindBeginMarker(TStream& stream, int64_t from, int64_t size) {
    if (from + 2 > size) return size;
    stream.Clear();
    stream.Seek(from);
    if (ReadU16(stream) == TDataFileRecord::BeginMarkerValue) return from;  // the common case
    // Damaged bytes: search the blocks behind for the marker's first byte,
    // in blocks that grow while nothing is found (a marker close by costs a
    // small read, a long run of damage few reads), passing over holes.
    constexpr auto low = static_cast<unsigned char>(TDataFileRecord::BeginMarkerValue & 0xFF);
    constexpr auto high = static_cast<unsigned char>(TDataFileRecord::BeginMarkerValue >> 8);
    constexpr size_t largest = size_t{1} << 16;
    thread_local std::vector<unsigned char> block(largest);
    size_t want = 256;
    int64_t q = from + 1;
    while (q + 2 <= size) {
        GiveUpOpenCheckWhenStopped();
        if (want > 256) {
            q = stream.NextDataFrom(q);
            if (q + 2 > size) break;
        }
        const size_t n = static_cast<size_t>(std::min<int64_t>(size - q, static_cast<int64_t>(want)));
        want = std::min(want * 2, largest);
        stream.Clear();
        stream.Seek(q);
        if (!stream.ReadBytes(block.data(), n)) break;  // the file ended sooner than it said
        // A marker may start at any byte but the last, which the next block
        // starts with.
        const unsigned char* at = block.data();
        const unsigned char* const last = block.data() + n - 1;
        while (at < last) {
            at = static_cast<const unsigned char*>(std::memchr(at, low, static_cast<size_t>(last - at)));
            if (!at) break;
            if (at[1] == high) {
                stream.Clear();
                return q + (at - block.data());
            }
            ++at;
        }
        q += static_cast<int64_t>(n) - 1;
    }
    stream.Clear();
    return size;
}

// ---------------------------------------------------------------------------
// Damaged files

std::string KeepDamagedCopy(const std::string& fileName) {
    char stamp[32] = "";
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local)) std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M", &local);
    const std::string base = fileName + ".damaged-" + stamp;
    std::string copy = base;
    for (int n = 2; FileExists(copy) || DirectoryExists(copy); ++n) {
        if (n > 99) return "";
        copy = base + "-" + std::to_string(n);
    }
    // Written whole under another name and renamed: a copy that is there is
    // a whole one.
    return CopyFileReplacing(fileName, copy) ? copy : "";
}

bool ProgramFolderInUse() {
    struct stat st {};
    return platform::StatPath(AppInfo.Folder + DataFolderName + AccountsFileName, st, false);
}

namespace {
platform::TMutex& NoticesLock() {
    static platform::TMutex lock;
    return lock;
}
std::deque<std::string>& WaitingNotices() {
    static std::deque<std::string> notices;
    return notices;
}
void ShowDamageNotice(const std::string& text) { ShowMessageWhenUnlocked(TMessageKind::Warning, text); }
// Main thread: the notices wait for ShowWaitingDamageNotices (a start).
bool& NoticesHeld() {
    static bool held = false;
    return held;
}
}  // namespace

void ReportDamagedFile(const std::string& text) {
    if (IsMainThread() && !NoticesHeld()) {
        ShowDamageNotice(text);
        return;
    }
    std::lock_guard<platform::TMutex> guard(NoticesLock());
    WaitingNotices().push_back(text);
}

namespace {
platform::TMutex& DiskFailureLock() {
    static platform::TMutex lock;
    return lock;
}
std::string& WaitingDiskFailure() {
    static std::string text;
    return text;
}
}  // namespace

void ReportFailedSync(const std::string& fileName, int error) {
    platform::NoteSyncFailure();
    const std::string text = FmtLoadStr(sProgramEndsOnSync, {AppInfo.ProductName, platform::FolderOf(fileName),
                                                             std::strerror(error != 0 ? error : EIO), fileName});
    if (IsMainThread()) {
        FatalError(text);
        return;
    }
    std::lock_guard<platform::TMutex> guard(DiskFailureLock());
    if (WaitingDiskFailure().empty()) WaitingDiskFailure() = text;
}

void ForgetWaitingDiskFailure() {
    std::lock_guard<platform::TMutex> guard(DiskFailureLock());
    WaitingDiskFailure().clear();
}

bool ShowWaitingDiskFailure() {
    std::string text;
    {
        std::lock_guard<platform::TMutex> guard(DiskFailureLock());
        text.swap(WaitingDiskFailure());
    }
    if (text.empty()) return false;
    FatalError(text);
    return true;
}

void HoldDamageNotices() { NoticesHeld() = true; }

bool ShowWaitingDamageNotices() {
    NoticesHeld() = false;
    std::deque<std::string> notices;
    {
        std::lock_guard<platform::TMutex> guard(NoticesLock());
        notices.swap(WaitingNotices());
    }
    if (notices.empty()) return false;
    if (notices.size() == 1) {
        ShowDamageNotice(notices.front());
        return true;
    }
    // One box for them all, each file's notice a paragraph of its own.
    std::string text = FmtLoadStr(sDamagedFiles, {AppInfo.ProductName, static_cast<int64_t>(notices.size())});
    for (const auto& notice : notices) text += "\r\n\r\n" + notice;
    ShowDamageNotice(text);
    return true;
}

// ---------------------------------------------------------------------------
// TDataFile

TDataFile::TDataFile(std::string fileName, std::unique_ptr<TDataFileHeader> header,
                     std::unique_ptr<TDataFileRecord> record)
    : FileName(std::move(fileName)), Header(std::move(header)), Record(std::move(record)) {
    // A change a power cut interrupted is completed first (one that could
    // not be is left for the next open, and the check finds the file as it
    // is).
    static_cast<void>(ReplayChangeJournal(FileName));
    if (!FileExists(FileName)) {
        // A pack that ended between replacing the file and renaming its copy.
        std::string twin = TempFileName(FileName, false);
        if (FileExists(twin)) RenameFile(twin, FileName);
    }
    struct stat there {};
    if (!platform::StatPath(FileName, there, false) && errno == ENOENT) {
        // Made whole: its header (and a single record's defaults) written
        // under another name, synced, then named and the name's folder
        // synced, so that a cut leaves no file or the whole new one. Only
        // where nothing is at the name: what cannot be opened there (a
        // folder, a link to nowhere) is told by the open below, never
        // written over.
        TMemoryStream bytes;
        Header->Write(bytes);
        if (auto* single = dynamic_cast<TSingleRecordDataFileRecord*>(Record.get())) {
            single->SetDefaults();
            bytes.Seek(Header->DataOffset);
            single->Write(bytes);
        }
        int error = 0;
        if (!ReplaceFileContents(FileName, bytes.Data(), {}, &error)) CannotOpen(FileName, error != 0 ? error : EIO);
        IsNew = true;
    }
    OpenFileStreamWithRetry(Stream, FileName, TOpenMode::ReadWrite);
}

TDataFile::~TDataFile() { Stream.Close(); }

bool TDataFile::ReadHeader(TFileCheckResult& result) {
    Header->Read(Stream);
    if (Stream.Failed()) return false;
    return Header->Check(result);
}

bool TDataFile::FindDamage(const TFileCheckResult& result) {
    Stream.Clear();
    const bool cut = Stream.Size() < Header->DataOffset;
    Stream.Clear();
    return cut || result.SignatureMismatch ||
           CompareVersion2(result.FileMajor, result.FileMinor, Header->ProgramMajor, Header->ProgramMinor) > 0;
}

std::string TDataFile::DamageReport(bool repaired, const std::string& copy) {
    return FmtLoadStr(repaired ? sDamagedFileRepaired : sDamagedFileLeft, {FileName, copy});
}

bool TDataFile::UnderOpenCheck() const { return fileUnderOpenCheck == &FileName; }

bool TDataFile::SetClosedFlag(uint8_t flag) {
    Stream.Clear();
    // A flag that did not reach the file only has the next opener check it.
    if (WriteUnjournaled([this, flag] { TDataFileHeader::WriteClosedFlag(Stream, flag); })) return true;
    Stream.Clear();
    return false;
}

void TDataFile::JournalChanges() { Stream.SetWriteAhead(ChangeJournalFor(FileName)); }

bool TDataFile::WriteUnjournaled(const std::function<void()>& write) {
    bool written = Flush();
    const std::shared_ptr<TWriteAhead> ahead = Stream.WriteAhead();
    Stream.SetWriteAhead(nullptr);
    write();
    written = Flush() && written;
    Stream.SetWriteAhead(ahead);
    return written;
}

bool TDataFile::Flush() { return Stream.Flush(); }

void TDataFile::ReadRecordHere(TDataFileRecord& record) { record.Read(Stream); }

void TDataFile::WriteRecordHere(TDataFileRecord& record) { record.Write(Stream); }

bool TDataFile::IsEmpty() {
    Stream.Clear();
    return Stream.Size() <= Header->DataOffset;
}

void TDataFile::Reopen() {
    Stream.Close();
    OpenFileStreamWithRetry(Stream, FileName, TOpenMode::ReadWrite);
}

bool TDataFile::ReplaceWithCopy(const std::function<bool(TFileStream&, TDataFileHeader&)>& copy) {
    // The copy keeps the ".tmp" name the constructor recovers.
    platform::TAtomicFile replacement(FileName, {.TempName = TempFileName(FileName, true)});
    bool ok;
    {
        replacement.Open();
        TFileStream temp;
        OpenFileStreamWithRetry(temp, replacement.TempPath(), TOpenMode::Create);
        std::unique_ptr<TDataFileHeader> fresh = Header->CreateEmpty();
        fresh->Write(temp);
        ok = temp.Good() && copy(temp, *fresh);
        temp.Close();
        ok = ok && temp.Good();
    }
    if (ok) {
        // What the old file's buffer held was read into the copy, which
        // replaces that file: a flush that fails loses nothing.
        static_cast<void>(Stream.Flush());
        ok = replacement.Commit();
    }
    if (!ok) {
        replacement.Cancel();
        Stream.Clear();
        return false;
    }
    Reopen();
    return true;
}

void ReportUnableToWrite(TDataFile& file) {
    file.Stream.Clear();
    ShowMessageWhenUnlocked(TMessageKind::Error, FmtLoadStr(sUnableToWriteFile, {file.FileName}));
}

// ---------------------------------------------------------------------------
// TDataFileWithManyRecords

TDataFileWithManyRecords::TDataFileWithManyRecords(std::string fileName,
                                                   std::unique_ptr<TManyRecordsDataFileHeader> header,
                                                   std::unique_ptr<TManyRecordsDataFileRecord> record)
    : TDataFile(std::move(fileName), std::move(header), std::move(record)) {
    ScanRecord = Record->CreateEmpty();
}

void TDataFileWithManyRecords::First() {
    IncludeDeleted = false;
    Stream.Clear();
    Stream.Seek(Header->DataOffset);
    SeekNext();
}

void TDataFileWithManyRecords::FirstIncludingDeleted() {
    IncludeDeleted = true;
    Stream.Clear();
    Stream.Seek(Header->DataOffset);
    SeekNext();
}

void TDataFileWithManyRecords::Read(TDataFileRecord& record) {
    record.Read(Stream);
    SeekNext();
}

void TDataFileWithManyRecords::Next() {
    if (!AtEnd) Stream.Seek(NextPosition);
}

void TDataFileWithManyRecords::SeekNext() {
    if (Stream.Failed()) {
        AtEnd = true;
        NextPosition = Stream.Position();
        return;
    }
    const int64_t start = Stream.Position();
    const int64_t found =
        ScanToNextRecord(Stream, [this] { return ScanRecordHere(); }, [this] { return ScanRecordSelected(); });
    AtEnd = found < 0;
    NextPosition = AtEnd ? start : found;
    Stream.Seek(NextPosition);
}

bool TDataFileWithManyRecords::FindDamage(const TFileCheckResult& result) {
    if (TDataFile::FindDamage(result)) return true;
    // Every byte behind the header belongs to a sound record (deleted ones
    // included), and none of the records the header counts is missing.
    Stream.Clear();
    const int64_t size = Stream.Size();
    const uint32_t counted = TManyRecordsDataFileHeader::ReadRecordCount(Stream);
    if (Stream.Failed()) {
        Stream.Clear();
        return true;
    }
    uint32_t found = 0;
    bool damaged = false;
    for (int64_t q = Header->DataOffset; q < size;) {
        Stream.Clear();
        Stream.Seek(q);
        const bool begins = ReadU16(Stream) == TDataFileRecord::BeginMarkerValue;
        Stream.Seek(q);
        if (!begins || !ScanRecordHere() || Stream.Position() <= q) {
            damaged = true;
            break;
        }
        ++found;
        q = Stream.Position();
    }
    Stream.Clear();
    return damaged || found < counted;
}

std::string TDataFileWithManyRecords::DamageReport(bool repaired, const std::string& copy) {
    if (!repaired) return TDataFile::DamageReport(repaired, copy);
    Stream.Clear();
    const uint32_t kept = TManyRecordsDataFileHeader::ReadRecordCount(Stream);
    Stream.Clear();
    return platform::FmtLoadCountStr(static_cast<int64_t>(kept), sDamagedFileKeptOneRecord, sDamagedFileKeptRecords,
                                     {FileName, static_cast<int64_t>(kept), copy});
}

bool TDataFileWithManyRecords::ScanRecordHere() {
    auto& scan = static_cast<TManyRecordsDataFileRecord&>(*ScanRecord);
    // The first opener's check and repair read every record whole: a record
    // a torn write left with its markers is found damaged there and is not
    // copied, so no later scan meets it.
    if (UnderOpenCheck()) return scan.ReadWhole(Stream);
    scan.ReadForScan(Stream);
    return Stream.Good() && scan.IsValid();
}

bool TDataFileWithManyRecords::ScanRecordSelected() {
    auto& scan = static_cast<TManyRecordsDataFileRecord&>(*ScanRecord);
    return IncludeDeleted || scan.Status != TManyRecordsDataFileRecord::DeletedStatus;
}

bool TDataFileWithManyRecords::Append(TDataFileRecord& record) {
    TDataFileRecord* const one[] = {&record};
    return AppendAtEnd(one);
}

bool TDataFileWithManyRecords::AppendAll(const std::vector<TDataFileRecord*>& records) {
    const bool appended = AppendAtEnd(records);
    if (!appended) Stream.Clear();
    return appended;
}

bool TDataFileWithManyRecords::AppendAtEnd(std::span<TDataFileRecord* const> records) {
    Stream.Clear();
    const int64_t end = Stream.Size();
    if (Stream.Failed()) return false;
    // One that began past the range of positions could never be found, and
    // the writes meant for it would land elsewhere in the file.
    if (end > MaxRecordStart) return false;
    Stream.Seek(end);
    bool whole = true;
    for (TDataFileRecord* record : records) {
        if (Stream.Position() > MaxRecordStart) {
            whole = false;
            break;
        }
        record->Write(Stream);
    }
    if (!whole || !Stream.Flush()) {
        // Nothing of records that did not reach the file whole stays behind
        // them, and nothing is counted for them. A tail that cannot be cut
        // either is an uncounted, damaged tail the next check of the file
        // repairs.
        static_cast<void>(Stream.Truncate(end));
        return false;
    }
    // The records are in the file; a count that could not be rewritten only
    // makes the next pack come later.
    if (!WriteUnjournaled([this, &records] {
            const uint32_t count = TManyRecordsDataFileHeader::ReadRecordCount(Stream);
            TManyRecordsDataFileHeader::WriteRecordCount(Stream, count + static_cast<uint32_t>(records.size()));
        }))
        Stream.Clear();
    return true;
}

bool TDataFileWithManyRecords::IsFull() {
    Stream.Clear();
    const bool full = Stream.Size() > MaxRecordStart;
    Stream.Clear();
    return full;
}

bool TDataFileWithManyRecords::DeleteCurrent() {
    Stream.Clear();
    int64_t p = Stream.Position();
    Stream.Seek(p);
    TManyRecordsDataFileRecord::WriteStatusHere(Stream, TManyRecordsDataFileRecord::DeletedStatus);
    if (!Stream.Flush()) return false;
    // Only the pack's schedule depends on the count.
    if (!WriteUnjournaled([this] {
            const uint32_t deleted = TManyRecordsDataFileHeader::ReadDeletedCount(Stream);
            TManyRecordsDataFileHeader::WriteDeletedCount(Stream, deleted + 1);
        }))
        Stream.Clear();
    return true;
}

void TDataFileWithManyRecords::WriteStatus(uint8_t status) { TManyRecordsDataFileRecord::WriteStatusHere(Stream, status); }

bool TDataFileWithManyRecords::SetStatusAt(uint8_t status, int64_t offset) {
    Stream.Clear();
    Stream.Seek(offset);
    WriteStatus(status);
    return Stream.Flush();
}

bool TDataFileWithManyRecords::EndsOnRecordBoundary() {
    Stream.Clear();
    const int64_t size = Stream.Size();
    int64_t end = Header->DataOffset;  // just behind the last sound record
    // Damaged bytes are stepped over the way the scan steps over them.
    for (int64_t q = FindBeginMarker(Stream, end, size); q < size;) {
        Stream.Clear();
        Stream.Seek(q);
        if (ScanRecordHere() && Stream.Position() > q) {
            end = Stream.Position();
            q = FindBeginMarker(Stream, end, size);
        } else {
            q = FindBeginMarker(Stream, q + 1, size);
        }
    }
    Stream.Clear();
    return end == size;
}

bool TDataFileWithManyRecords::NeedsPack() {
    Stream.Clear();
    uint32_t count = TManyRecordsDataFileHeader::ReadRecordCount(Stream);
    uint32_t deleted = TManyRecordsDataFileHeader::ReadDeletedCount(Stream);
    Stream.Clear();
    return count > 0 && static_cast<double>(deleted) / static_cast<double>(count) >= PackRatio;
}

bool TDataFileWithManyRecords::PackNow() {
    TFileCheckResult result;
    return Pack(result);
}

bool TDataFileWithManyRecords::Pack(TFileCheckResult&) { return PackKeeping(nullptr); }

bool TDataFileWithManyRecords::PackKeeping(
    const std::function<bool(TDataFileRecord&, TManyRecordsDataFileHeader&)>& keep) {
    return ReplaceWithCopy([this, &keep](TFileStream& temp, TDataFileHeader& header) {
        auto& counted = static_cast<TManyRecordsDataFileHeader&>(header);
        uint32_t n = 0;
        First();
        while (!Eof()) {
            Read(*Record);
            if (Stream.Failed()) break;
            if (Record->IsValid() && (!keep || keep(*Record, counted))) {
                Record->Write(temp);
                if (temp.Failed()) return false;
                ++n;
            }
            Next();
        }
        EndScan();
        counted.WriteForCopy(temp, n);
        return temp.Good();
    });
}

// ---------------------------------------------------------------------------
// TRandomDataFile

TRandomDataFile::TRandomDataFile(std::string fileName, std::unique_ptr<TManyRecordsDataFileHeader> header,
                                 std::unique_ptr<TRandomDataFileRecord> record)
    : TDataFileWithManyRecords(std::move(fileName), std::move(header), std::move(record)) {}

namespace {
// The position of the active record with that id, read into `record`; -1 when none.
int64_t FindPositionOfId(TRandomDataFile& file, TRandomDataFileRecord& record, int32_t id) {
    return file.FindRecord(record, [id](const TRandomDataFileRecord& r) { return r.Id == id; });
}
}  // namespace

bool TRandomDataFile::FindById(TDataFileRecord& record, int32_t id) {
    return FindPositionOfId(*this, static_cast<TRandomDataFileRecord&>(record), id) >= 0;
}

int32_t TRandomDataFile::FindPositionById(int32_t id) {
    auto probe = Record->CreateEmpty();
    return static_cast<int32_t>(FindPositionOfId(*this, static_cast<TRandomDataFileRecord&>(*probe), id));
}

bool TRandomDataFile::UpdateById(TRandomDataFileRecord& record, int32_t id) {
    int32_t position = FindPositionById(id);
    if (position < 0) return false;
    Stream.Clear();
    Stream.Seek(position);
    record.Id = id;
    record.Write(Stream);
    return Stream.Flush();
}

bool TRandomDataFile::DeleteById(int32_t id) {
    int32_t position = FindPositionById(id);
    if (position < 0) return false;
    Stream.Clear();
    Stream.Seek(position);
    return DeleteCurrent();
}

bool TRandomDataFile::NextFreeId(int32_t& id) {
    auto& proto = RandomRecord();
    const int32_t firstId = proto.FirstId;
    int32_t best = firstId;
    std::set<int32_t> seen;
    bool any = false;
    FirstIncludingDeleted();
    while (!Eof()) {
        Read(proto);
        seen.insert(proto.Id);
        any = true;
        if (proto.Id > best) best = proto.Id;
        Next();
    }
    EndScan();
    if (!any) {
        id = firstId;
        return true;
    }
    if (best < INT32_MAX) {
        id = best + 1;
        return true;
    }
    for (int64_t candidate = firstId; candidate <= INT32_MAX; ++candidate) {
        if (!seen.count(static_cast<int32_t>(candidate))) {
            id = static_cast<int32_t>(candidate);
            return true;
        }
    }
    return false;
}

bool TRandomDataFile::AddRecord(TRandomDataFileRecord& record) {
    int32_t id;
    if (!NextFreeId(id)) return false;
    record.Id = id;
    return Append(record);
}

// ---------------------------------------------------------------------------
// TSequentialDataFile

TSequentialDataFile::TSequentialDataFile(std::string fileName, std::unique_ptr<TManyRecordsDataFileHeader> header,
                                         std::unique_ptr<TSequentialDataFileRecord> record)
    : TDataFileWithManyRecords(std::move(fileName), std::move(header), std::move(record)) {}

void TSequentialDataFile::ReadAt(TDataFileRecord& record, int64_t offset) {
    Stream.Clear();
    Stream.Seek(offset);
    Read(record);
}

bool TSequentialDataFile::UpdateAt(TDataFileRecord& record, int64_t offset) {
    Stream.Clear();
    Stream.Seek(offset);
    record.Write(Stream);
    return Stream.Flush();
}

bool TSequentialDataFile::DeleteAt(int64_t offset) {
    Stream.Clear();
    Stream.Seek(offset);
    return DeleteCurrent();
}

// ---------------------------------------------------------------------------
// TDataFileWithSingleRecord

TDataFileWithSingleRecord::TDataFileWithSingleRecord(std::string fileName, std::unique_ptr<TDataFileHeader> header,
                                                     std::unique_ptr<TSingleRecordDataFileRecord> record)
    : TDataFile(std::move(fileName), std::move(header), std::move(record)) {}

void TDataFileWithSingleRecord::ReadRecord(TDataFileRecord& record) {
    Stream.Clear();
    Stream.Seek(Header->DataOffset);
    record.Read(Stream);
}

bool TDataFileWithSingleRecord::WriteRecord(TDataFileRecord& record) {
    Stream.Clear();
    Stream.Seek(Header->DataOffset);
    record.Write(Stream);
    return Stream.Flush();
}

bool TDataFileWithSingleRecord::FindDamage(const TFileCheckResult& result) {
    if (TDataFile::FindDamage(result)) return true;
    auto probe = Record->CreateEmpty();
    ReadRecord(*probe);
    const bool sound = Stream.Good() && probe->IsValid();
    Stream.Clear();
    return !sound;
}

std::string TDataFileWithSingleRecord::DamageReport(bool repaired, const std::string& copy) {
    if (!repaired || !rebuiltWithDefaults_) return TDataFile::DamageReport(repaired, copy);
    return FmtLoadStr(sDamagedFileDefaults, {FileName, copy});
}

bool TDataFileWithSingleRecord::Rebuild(TFileCheckResult&) {
    rebuiltWithDefaults_ = false;
    return ReplaceWithCopy([this](TFileStream& temp, TDataFileHeader&) {
        ReadRecord(*Record);
        if (!(Stream.Good() && Record->IsValid())) {
            rebuiltWithDefaults_ = true;
            // A fresh record: the damaged one's markers must not be written back.
            Record = Record->CreateEmpty();
            static_cast<TSingleRecordDataFileRecord&>(*Record).SetDefaults();
        }
        Stream.Clear();
        Record->Write(temp);
        return temp.Good();
    });
}

// ---------------------------------------------------------------------------
// The note of a clean close

std::string CleanCloseNoteName(const std::string& fileName) { return fileName + ".closed"; }

namespace {
constexpr const char* kNoteTag = "closed-cleanly";

int64_t NanoSeconds(const struct timespec& time) { return static_cast<int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec; }

// The note of a file whose last closer marked it closed cleanly: written
// after the file's bytes are on the disk, so a note never stands for bytes
// that a power cut could still take back (`written` says whether anything
// was written since the open; a file only opened and closed is as the last
// close or repair left it on the disk). One line: the tag, the stamp, the
// kind's state and "end" (a note cut short is no note).
void WriteCleanCloseNote(TDataFile& file, bool written) {
    const std::string note = CleanCloseNoteName(file.FileName);
    // After a failed sync the system's cache may show what the disk does not
    // hold, and a sync now would succeed without it: no note vouches for the
    // file, so the next start reads it from the disk and checks it.
    if (platform::SyncFailedThisRun()) {
        file.Stream.Clear();
        return;
    }
    if (written) {
        file.Stream.Sync();
        if (file.Stream.Failed()) {
            const int error = file.Stream.TakeWriteError();
            file.Stream.Clear();
            ReportFailedSync(file.FileName, error);
            return;
        }
    }
    platform::TFileStamp stamp;
    if (file.Stream.Failed() || !ReadFileStamp(file.FileName, stamp)) {
        file.Stream.Clear();
        return;
    }
    const std::string text = std::string(kNoteTag) + " " + std::to_string(stamp.Size) + " " +
                             std::to_string(stamp.ModifiedNs) + " " + std::to_string(stamp.ChangedNs) + " " +
                             std::to_string(stamp.Device) + " " + std::to_string(stamp.Inode) + " [" +
                             file.CleanCloseState() + "] end\n";
    const int fd = platform::OpenPath(note, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    bool kept = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The clock of file times moves in ticks of a few milliseconds: a change
    // made in the tick of the file's last write leaves its times as they
    // were. The note is only taken when it is of a later tick than that
    // write, so whatever changes the file after the note moves its times.
    bool later = false;
    for (int tries = 0; kept && !later && tries < 100; ++tries) {
        struct stat st {};
        if (::fstat(fd, &st) != 0) break;
        later = NanoSeconds(st.st_mtim) > stamp.ChangedNs;
        if (!later) {
            ::usleep(1000);
            ::futimens(fd, nullptr);
        }
    }
    kept = ::close(fd) == 0 && kept && later;
    if (!kept) platform::DeleteFile(note);
}

// Whether the note beside the file says it is as its clean close left it;
// the kind's state from the note in `state`.
bool FoundAsClosedCleanly(const TDataFile& file, std::string& state) {
    const std::string note = CleanCloseNoteName(file.FileName);
    std::string text;
    int error = 0;
    struct stat noteStat {};
    if (!platform::StatPath(note, noteStat) || !ReadWholeFile(note, text, error)) return false;
    platform::TFileStamp noted, now;
    char tag[32] = "";
    int used = 0;
    unsigned long long device = 0, inode = 0;
    long long size = 0, modified = 0, changed = 0;
    if (std::sscanf(text.c_str(), "%31s %lld %lld %lld %llu %llu [%n", tag, &size, &modified, &changed, &device, &inode,
                    &used) != 6 ||
        used == 0 || std::string(tag) != kNoteTag)
        return false;
    const size_t close = text.rfind("] end\n");
    if (close == std::string::npos || close < static_cast<size_t>(used) || close + 6 != text.size()) return false;
    noted = {size, modified, changed, device, inode};
    if (NanoSeconds(noteStat.st_mtim) <= noted.ChangedNs) return false;  // of the same tick as the file's last change
    if (!ReadFileStamp(file.FileName, now) || !(now == noted)) return false;
    state = text.substr(static_cast<size_t>(used), close - static_cast<size_t>(used));
    return true;
}
}  // namespace

// ---------------------------------------------------------------------------
// TOpenRegistry

void TOpenRegistry::Open(TDataFile& file, int key, const std::function<bool(TFileCheckResult&)>& repair,
                         bool forceRepairCheck) {
    std::lock_guard<TLock> guard(lock_);
    int before = counts_[key]++;
    try {
        if (before == 0) {
            std::string state;
            bool unchanged = false;
            // The note stands for the clean close only until the file is
            // used again: a file found unchanged keeps it until its first
            // change (below), any other loses it now.
            const std::string note = CleanCloseNoteName(file.FileName);
            if (file.CleanCloseState) {
                unchanged = !file.IsNew && FoundAsClosedCleanly(file, state);
                if (!unchanged && FileExists(note)) platform::DeleteFile(note);
            }
            if (!file.IsNew) {
                // A mail file not closed cleanly may show in the system's
                // cache what never reached the disk (written before a sync
                // that failed, then the program ended): it is checked, and
                // used, as the disk holds it. (The settings files keep no
                // note: each change of theirs is synced as it is made.)
                if (!unchanged && file.CleanCloseState) {
                    if (const int error = file.Stream.ReadFromDisk(); error != 0)
                        ReportFailedSync(file.FileName, error);
                }
                TOpenCheckScope checking(file.FileName);
                TFileCheckResult result;
                const bool sound = file.ReadHeader(result);
                // A file closed cleanly and unchanged since holds what the
                // last closer left: no damage to look for.
                unchanged = unchanged && sound;
                file.Damaged = !unchanged && file.FindDamage(result);
                if (sound && !unchanged && !file.EndsOnRecordBoundary()) {
                    // A cut or damaged tail is damage like any other.
                    result.DamagedTail = true;
                    file.Damaged = true;
                }
                std::string copy;
                if (file.Damaged) {
                    // Nothing of it is dropped before a copy of it is safe.
                    copy = KeepDamagedCopy(file.FileName);
                    if (copy.empty()) {
                        ECannotOpenFile error(file.FileName, LoadStr(sDamagedNoCopy));
                        if (OpenFailureIsFatal()) {
                            FatalError(FmtLoadStr(sProgramEnds, {error.what()}));
                            error.Reported = true;
                        }
                        throw error;
                    }
                }
                if (!sound || result.OlderVersion || forceRepairCheck || file.Damaged) {
                    unchanged = false;
                    bool repaired;
                    try {
                        repaired = repair(result);
                    } catch (...) {
                        // A repair given up as the program ends leaves the
                        // file as it was: the next start copies it again.
                        if (!copy.empty() && platform::TerminationRequested()) platform::DeleteFile(copy);
                        throw;
                    }
                    if (file.Damaged) ReportDamagedFile(file.DamageReport(repaired, copy));
                }
            }
            if (unchanged)
                deferred_[key] = std::make_shared<TInUse>();
            else if (file.CleanCloseState && FileExists(note))
                platform::DeleteFile(note);
            file.FirstOpened(unchanged ? &state : nullptr);
        }
        if (auto inUse = deferred_.find(key); inUse != deferred_.end()) {
            file.Stream.SetBeforeFirstChange(
                [state = inUse->second](platform::TFileStream& stream) { MarkInUse(*state, stream); });
        } else {
            // A flag that did not reach the file only has the next opener check it.
            static_cast<void>(file.SetClosedFlag(0));
        }
        if (before == 0 && file.CleanCloseState) {
            TAsOpened opened;
            if (!ReadFileStamp(file.FileName, opened.stamp)) opened.stamp.Inode = 0;
            opened.writes = file.Stream.WriteGeneration();
            asOpened_[key] = opened;
        }
    } catch (...) {
        if (--counts_[key] == 0) {
            counts_.erase(key);
            asOpened_.erase(key);
            static_cast<void>(DropDeferred(key));
        }
        throw;
    }
}

void TOpenRegistry::MarkInUse(TInUse& inUse, platform::TFileStream& stream) {
    std::lock_guard<platform::TMutex> guard(inUse.mutex);
    if (inUse.marked || inUse.closed) return;
    inUse.marked = true;
    // As at an open that marks it at once: the note goes first, and a flag
    // that did not reach the file only has the next opener check it.
    const std::string note = CleanCloseNoteName(stream.Path());
    if (FileExists(note)) platform::DeleteFile(note);
    const uint8_t open = 0;
    static_cast<void>(stream.WriteNow(TDataFileHeader::ClosedFlagOffset, &open, 1));
}

bool TOpenRegistry::DropDeferred(int key) {
    auto it = deferred_.find(key);
    if (it == deferred_.end()) return true;
    const std::shared_ptr<TInUse> inUse = it->second;
    deferred_.erase(it);
    std::lock_guard<platform::TMutex> guard(inUse->mutex);
    inUse->closed = true;
    return inUse->marked;
}

void TOpenRegistry::Close(TDataFile& file, int key) {
    std::lock_guard<TLock> guard(lock_);
    auto it = counts_.find(key);
    if (it == counts_.end()) return;
    if (--it->second == 0) {
        counts_.erase(it);
        // What waits to be written reaches the file (and marks it in use)
        // first; when that fails, the next opener checks the file.
        file.Stream.Clear();
        const bool flushed = file.Flush();
        const bool marked = DropDeferred(key);
        bool written = true;
        if (auto opened = asOpened_.find(key); opened != asOpened_.end()) {
            platform::TFileStamp now;
            written = !ReadFileStamp(file.FileName, now) || now.Inode != opened->second.stamp.Inode ||
                      now.Device != opened->second.stamp.Device ||
                      file.Stream.WriteGeneration() != opened->second.writes;
            asOpened_.erase(opened);
        }
        // Found closed cleanly and not changed since: the flag and the note
        // are still as that close left them.
        if (!flushed) {
            file.Stream.Clear();
            return;
        }
        if (!marked && !written) return;
        if (file.SetClosedFlag(1) && file.CleanCloseState) WriteCleanCloseNote(file, written);
    }
}

int TOpenRegistry::OpenCount(int key) {
    std::lock_guard<TLock> guard(lock_);
    auto it = counts_.find(key);
    return it == counts_.end() ? 0 : it->second;
}

}  // namespace records
