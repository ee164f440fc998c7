#pragma once
// Binary streams with positioned reads and writes and a sticky failure state:
// once a read or write fails, every further read or write does nothing until
// Clear() is called. Values are stored little-endian.
#include <cstddef>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace platform {

class TStream {
public:
    virtual ~TStream() = default;

    bool Good() const { return !failed_; }
    bool Failed() const { return failed_; }
    void Clear() { failed_ = false; }
    void SetFailed() { failed_ = true; }

    // Moves the position; a negative position fails the stream.
    void Seek(int64_t position);
    void SeekFromEnd(int64_t offset);
    void SeekRelative(int64_t offset);
    int64_t Position() const { return position_; }
    virtual int64_t Size() = 0;
    // The first position at or after `position` that may hold data other
    // than zero bytes: a file stream passes over the holes of a sparse file
    // there (the size when only a hole follows); others answer `position`.
    virtual int64_t NextDataFrom(int64_t position) { return position; }

    // Reads exactly n bytes or fails (a short read fails and leaves the
    // position at the end of the data).
    bool ReadBytes(void* buffer, size_t n);
    bool WriteBytes(const void* buffer, size_t n);

    // Hands what is buffered to the operating system; false when the stream
    // is failed or the write failed (which fails the stream).
    [[nodiscard]] virtual bool Flush() { return !failed_; }

protected:
    virtual size_t DoRead(int64_t position, void* buffer, size_t n) = 0;   // bytes read
    virtual bool DoWrite(int64_t position, const void* buffer, size_t n) = 0;

    int64_t position_ = 0;
    bool failed_ = false;
};

class TFileStream;

// What keeps a file's changes whole at a power cut (a journal written ahead
// of them): asked before each piece a stream writes reaches the file, with
// the piece; an errno other than 0 fails the write with nothing written.
// The stream then writes the piece and syncs the file, and tells After
// whether both succeeded.
class TWriteAhead {
public:
    virtual ~TWriteAhead() = default;
    [[nodiscard]] virtual int Before(const TFileStream& stream, int64_t position, const void* bytes, size_t n) = 0;
    virtual void After(bool written) = 0;
};

// Open modes of a file stream.
enum class TOpenMode {
    ReadWrite,  // the file must exist; others may open it at the same time
    ReadOnly,   // the file must exist; writes fail
    Create,     // create or truncate, write
    Append,     // create when missing, every write goes to the end
};

// A file stream over a POSIX descriptor with a read cache and write-back
// buffer. Files it creates get mode 0600.
class TFileStream : public TStream {
public:
    TFileStream() = default;
    ~TFileStream() override;
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Opens the file; failure marks the stream failed and returns false, with
    // the cause in LastOpenError().
    bool Open(const std::string& path, TOpenMode mode);
    bool IsOpen() const { return fd_ >= 0; }
    // Whether the open file still has a name: false once it was deleted, or
    // the folder it lay in (what is written to it then goes with it), and
    // when the system cannot tell. True for a stream not open.
    bool Linked() const;
    // The errno of the last Open that failed, 0 after one that succeeded.
    int LastOpenError() const { return openError_; }
    // Writes what is buffered and closes; a failure marks the stream failed.
    void Close();
    [[nodiscard]] bool Flush() override;
    // Cuts the file to `size` bytes (dropping what is buffered beyond it);
    // false when that failed. Leaves the failure state alone.
    [[nodiscard]] bool Truncate(int64_t size);
    // Flush, then force the data to the disk; a failure marks the stream
    // failed, with the system's reason in LastWriteError(), and is noted for
    // the run (SyncFailedThisRun).
    void Sync();
    // From now on the file is read as the disk holds it, not as the system
    // cached it: what is pending is written and synced, then the cached
    // pages are dropped. The errno of a failed sync (noted for the run), 0
    // when none failed; the stream's state is left alone.
    int ReadFromDisk();
    // The errno of the last write, cut or sync of this stream that failed,
    // until taken; 0 when none failed since the open or the last take.
    int LastWriteError() const { return writeError_; }
    int TakeWriteError() { return std::exchange(writeError_, 0); }
    int64_t Size() override;
    int64_t NextDataFrom(int64_t position) override;
    const std::string& Path() const { return path_; }
    // How many writes this process has made to the file so far, through any
    // of its streams (those that have it open): equal counts, no write between.
    uint64_t WriteGeneration() const { return generation_ ? generation_->load() : 0; }
    // Runs once, before this stream first changes the file (a write that
    // reaches it, or a cut), also when that is after a reopen.
    void SetBeforeFirstChange(std::function<void(TFileStream&)> hook) { beforeChange_ = std::move(hook); }
    // Every piece written to the file from now on (also after a reopen)
    // goes through it; null for none.
    void SetWriteAhead(std::shared_ptr<TWriteAhead> ahead) { writeAhead_ = std::move(ahead); }
    const std::shared_ptr<TWriteAhead>& WriteAhead() const { return writeAhead_; }
    // Writes the bytes at the position in the file now, ahead of what is
    // buffered for writing (which follows it); false when that failed.
    [[nodiscard]] bool WriteNow(int64_t position, const void* bytes, size_t n);

protected:
    size_t DoRead(int64_t position, void* buffer, size_t n) override;
    bool DoWrite(int64_t position, const void* buffer, size_t n) override;

private:
    void BeforeChange();
    [[nodiscard]] bool FlushWrites();
    // Writes the bytes at the position in the file now, unbuffered.
    [[nodiscard]] bool WriteThrough(int64_t position, const unsigned char* bytes, size_t n);
    void DropCache();

    int fd_ = -1;
    int openError_ = 0;
    int writeError_ = 0;
    std::string path_;
    // Write generation of the file, shared by every stream of this process
    // that has the same file open: a cached window is used only while no other
    // stream has written the file since it was filled.
    std::shared_ptr<std::atomic<uint64_t>> generation_;
    uint64_t cacheGeneration_ = 0;
    bool append_ = false;
    // Read cache: a window of the file.
    std::vector<unsigned char> cache_;
    int64_t cacheStart_ = 0;
    // Where the window read last ended.
    int64_t windowEnd_ = -1;
    // The file's size as last read, and the write generation it belongs to.
    int64_t size_ = 0;
    uint64_t sizeGeneration_ = 0;
    bool sizeKnown_ = false;
    // Write-back buffer: contiguous bytes waiting to be written at pendingStart_.
    std::vector<unsigned char> pending_;
    int64_t pendingStart_ = 0;
    std::function<void(TFileStream&)> beforeChange_;
    std::shared_ptr<TWriteAhead> writeAhead_;
};

// The errno a test makes the sync of a file's data or of a folder's entries
// at the path fail with (TTestSeam::SyncFailure); 0 in the program.
int SyncHookFailure(const std::string& path);

// Whether a sync of a file's data or a folder's entries failed in this run.
// After a failed sync the system marks the pages it could not write as
// written: they stay readable from its cache, and a later sync of the file
// succeeds without them. So nothing written before such a failure is known
// to be on the disk for the rest of the run, and no later sync vouches for it.
bool SyncFailedThisRun();
void NoteSyncFailure();
// The start of a run of the program (or a test's): no failed sync met yet.
void ForgetSyncFailure();

// A stream over bytes held in memory.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string bytes) : data_(std::move(bytes)) {}
    int64_t Size() override { return static_cast<int64_t>(data_.size()); }
    const std::string& Data() const { return data_; }
    std::string& Data() { return data_; }

protected:
    size_t DoRead(int64_t position, void* buffer, size_t n) override;
    bool DoWrite(int64_t position, const void* buffer, size_t n) override;

private:
    std::string data_;
};

// Little-endian codecs. Readers return the value read, or the given fallback
// when the stream is (or becomes) failed; they do nothing on a failed stream.
uint8_t ReadU8(TStream& s, uint8_t fallback = 0);
uint16_t ReadU16(TStream& s, uint16_t fallback = 0);
uint32_t ReadU32(TStream& s, uint32_t fallback = 0);
int32_t ReadI32(TStream& s, int32_t fallback = 0);
double ReadDouble(TStream& s, double fallback = 0.0);
bool ReadBool(TStream& s, bool fallback = false);  // any non-zero byte is true

void WriteU8(TStream& s, uint8_t v);
void WriteU16(TStream& s, uint16_t v);
void WriteU32(TStream& s, uint32_t v);
void WriteI32(TStream& s, int32_t v);
void WriteDouble(TStream& s, double v);
void WriteBool(TStream& s, bool v);  // 0 or 1

// Fields addressed by their absolute offset: the position is moved there.
// A failed stream stays failed (the access does nothing), so a failure is
// seen by whoever started the operation; that caller clears it.
uint8_t ReadU8At(TStream& s, int64_t offset);
uint32_t ReadU32At(TStream& s, int64_t offset);
bool ReadBoolAt(TStream& s, int64_t offset);
void WriteU8At(TStream& s, int64_t offset, uint8_t v);
void WriteU32At(TStream& s, int64_t offset, uint32_t v);
void WriteBoolAt(TStream& s, int64_t offset, bool v);

// Readers that leave the target alone when the stream fails.
inline void Read(TStream& s, uint8_t& v) { v = ReadU8(s, v); }
inline void Read(TStream& s, uint16_t& v) { v = ReadU16(s, v); }
inline void Read(TStream& s, uint32_t& v) { v = ReadU32(s, v); }
inline void Read(TStream& s, int32_t& v) { v = ReadI32(s, v); }
inline void Read(TStream& s, double& v) { v = ReadDouble(s, v); }
inline void Read(TStream& s, bool& v) { v = ReadBool(s, v); }

}  // namespace platform
