#include "platform/Stream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include "platform/FileSystem.h"
#include "platform/Locks.h"
#include "platform/TestSeam.h"

namespace platform {

namespace {
constexpr size_t kCacheSize = 64 * 1024;
// The file's first page, where the headers are.
constexpr size_t kFirstWindow = 4 * 1024;

// One write generation per open file (device and inode) in this process.
std::shared_ptr<std::atomic<uint64_t>> GenerationOf(int fd) {
    static platform::TMutex lock;
    static std::map<std::pair<dev_t, ino_t>, std::weak_ptr<std::atomic<uint64_t>>> generations;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return std::make_shared<std::atomic<uint64_t>>(0);
    std::lock_guard<platform::TMutex> guard(lock);
    auto& slot = generations[{st.st_dev, st.st_ino}];
    auto shared = slot.lock();
    if (!shared) {
        shared = std::make_shared<std::atomic<uint64_t>>(0);
        slot = shared;
    }
    // Forget files that nobody holds any more.
    for (auto it = generations.begin(); it != generations.end();) {
        if (it->second.expired()) it = generations.erase(it);
        else ++it;
    }
    return shared;
}

std::atomic<bool> syncFailed{false};
}  // namespace

bool SyncFailedThisRun() { return syncFailed.load(); }

void NoteSyncFailure() { syncFailed.store(true); }

void ForgetSyncFailure() { syncFailed.store(false); }

int SyncHookFailure(const std::string& path) {
    const std::shared_ptr<const TTestSeam> seam = InstalledTestSeam();
    return seam && seam->SyncFailure ? seam->SyncFailure(path) : 0;
}

void TStream::Seek(int64_t position) {
    if (position < 0) {
        failed_ = true;
        return;
    }
    position_ = position;
}

void TStream::SeekFromEnd(int64_t offset) { Seek(Size() + offset); }

void TStream::SeekRelative(int64_t offset) { Seek(position_ + offset); }

bool TStream::ReadBytes(void* buffer, size_t n) {
    if (failed_) return false;
    if (n == 0) return true;
    size_t got = DoRead(position_, buffer, n);
    position_ += static_cast<int64_t>(got);
    if (got != n) failed_ = true;
    return !failed_;
}

bool TStream::WriteBytes(const void* buffer, size_t n) {
    if (failed_) return false;
    if (n == 0) return true;
    if (!DoWrite(position_, buffer, n)) {
        failed_ = true;
        return false;
    }
    position_ += static_cast<int64_t>(n);
    return true;
}

// ---------------------------------------------------------------------------

TFileStream::~TFileStream() { Close(); }

bool TFileStream::Open(const std::string& path, TOpenMode mode) {
    Close();
    int flags = O_CLOEXEC;
    switch (mode) {
        case TOpenMode::ReadWrite: flags |= O_RDWR; break;
        case TOpenMode::ReadOnly: flags |= O_RDONLY; break;
        case TOpenMode::Create: flags |= O_WRONLY | O_CREAT | O_TRUNC; break;
        case TOpenMode::Append: flags |= O_WRONLY | O_CREAT | O_APPEND; break;
    }
    // Below a held folder, in the folder as it was held.
    const int fd = OpenPath(path, flags, 0600);
    path_ = path;
    position_ = 0;
    append_ = mode == TOpenMode::Append;
    DropCache();
    windowEnd_ = -1;
    pending_.clear();
    writeError_ = 0;
    if (fd < 0) {
        openError_ = errno;
        failed_ = true;
        return false;
    }
    openError_ = 0;
    fd_ = fd;
    generation_ = GenerationOf(fd);
    sizeKnown_ = false;
    return true;
}

void TFileStream::Close() {
    if (fd_ < 0) return;
    if (!FlushWrites()) failed_ = true;
    if (::close(fd_) != 0) failed_ = true;
    fd_ = -1;
    generation_.reset();
    sizeKnown_ = false;
    DropCache();
}

bool TFileStream::Linked() const {
    if (fd_ < 0) return true;
    struct stat st {};
    return ::fstat(fd_, &st) == 0 && st.st_nlink > 0;
}

void TFileStream::DropCache() {
    cache_.clear();
    cacheStart_ = 0;
}

bool TFileStream::FlushWrites() {
    if (pending_.empty()) return true;
    const bool ok = WriteThrough(pendingStart_, pending_.data(), pending_.size());
    pending_.clear();
    return ok;
}

void TFileStream::BeforeChange() {
    if (!beforeChange_ || fd_ < 0) return;
    // Once: what the hook writes itself comes through here again.
    auto hook = std::move(beforeChange_);
    beforeChange_ = nullptr;
    hook(*this);
}

bool TFileStream::WriteNow(int64_t position, const void* bytes, size_t n) {
    // The read cache may hold bytes still waiting in the write-back buffer
    // for the same place: it is read again from the file.
    DropCache();
    return WriteThrough(position, static_cast<const unsigned char*>(bytes), n);
}

bool TFileStream::WriteThrough(int64_t position, const unsigned char* bytes, size_t n) {
    BeforeChange();
    const std::shared_ptr<TWriteAhead> ahead = fd_ >= 0 ? writeAhead_ : nullptr;
    if (ahead) {
        if (const int error = ahead->Before(*this, position, bytes, n); error != 0) {
            writeError_ = error;
            return false;
        }
    }
    bool ok = fd_ >= 0;
    size_t done = 0;
    while (ok && done < n) {
        ssize_t w = ::pwrite(fd_, bytes + done, n - done, position + static_cast<int64_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            ok = false;
            writeError_ = w < 0 ? errno : ENOSPC;
        } else {
            done += static_cast<size_t>(w);
        }
    }
    if (fd_ < 0) writeError_ = EBADF;
    if (ahead) {
        // What the journal holds is on the disk here too before it is let go.
        int error = ok ? SyncHookFailure(path_) : 0;
        if (ok && error == 0 && ::fsync(fd_) != 0) error = errno;
        if (error != 0) {
            ok = false;
            writeError_ = error;
        }
        ahead->After(ok);
    }
    if (generation_) {
        // Our cache holds what we wrote; it stays usable unless another stream
        // wrote the file since the cache was filled.
        uint64_t before = generation_->fetch_add(1);
        if (before == cacheGeneration_) cacheGeneration_ = before + 1;
        else DropCache();
    }
    if (!ok) DropCache();
    return ok;
}

bool TFileStream::Flush() {
    if (!FlushWrites()) failed_ = true;
    return !failed_;
}

bool TFileStream::Truncate(int64_t size) {
    if (fd_ < 0 || size < 0) return false;
    if (!pending_.empty()) {
        if (pendingStart_ >= size) pending_.clear();
        else if (pendingStart_ + static_cast<int64_t>(pending_.size()) > size)
            pending_.resize(static_cast<size_t>(size - pendingStart_));
    }
    bool ok = FlushWrites();
    BeforeChange();
    int r;
    do {
        r = ::ftruncate(fd_, size);
    } while (r != 0 && errno == EINTR);
    if (r != 0) writeError_ = errno;
    ok = ok && r == 0;
    DropCache();
    if (generation_) generation_->fetch_add(1);
    return ok;
}

void TFileStream::Sync() {
    // A failed flush leaves the stream failed; nothing is synced then.
    if (!Flush()) return;
    if (fd_ < 0) {
        writeError_ = EBADF;
        failed_ = true;
        return;
    }
    int error = SyncHookFailure(path_);
    if (error == 0 && ::fsync(fd_) != 0) error = errno;
    if (error != 0) {
        NoteSyncFailure();
        writeError_ = error;
        failed_ = true;
    }
}

int TFileStream::ReadFromDisk() {
    if (fd_ < 0) return 0;
    int error = FlushWrites() ? 0 : (writeError_ != 0 ? writeError_ : EIO);
    if (error == 0 && ::fsync(fd_) != 0) error = errno;
    if (error != 0) NoteSyncFailure();
    // Pages the disk refused are clean in the cache now: dropped, they are
    // read again from what the disk holds.
    static_cast<void>(::posix_fadvise(fd_, 0, 0, POSIX_FADV_DONTNEED));
    DropCache();
    sizeKnown_ = false;
    return error;
}

int64_t TFileStream::Size() {
    if (fd_ < 0) return 0;
    if (!FlushWrites()) failed_ = true;
    // Every write of this process to the file moves its generation, so the
    // size read last stays true until then (scans ask for it per record).
    const uint64_t generation = generation_ ? generation_->load() : 0;
    if (sizeKnown_ && generation_ && generation == sizeGeneration_) return size_;
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return 0;
    size_ = st.st_size;
    sizeGeneration_ = generation;
    sizeKnown_ = true;
    return size_;
}

int64_t TFileStream::NextDataFrom(int64_t position) {
    if (fd_ < 0 || position < 0) return position;
    if (!FlushWrites()) {
        failed_ = true;
        return position;
    }
    const off_t data = ::lseek(fd_, position, SEEK_DATA);
    if (data >= 0) return std::max<int64_t>(data, position);
    // ENXIO: nothing but a hole from there on; anything else (holes not
    // told) leaves the position as it is.
    return errno == ENXIO ? std::max(position, Size()) : position;
}

size_t TFileStream::DoRead(int64_t position, void* buffer, size_t n) {
    if (fd_ < 0 || append_) return 0;
    auto* out = static_cast<unsigned char*>(buffer);
    size_t total = 0;
    if (!cache_.empty() && generation_ && generation_->load() != cacheGeneration_) DropCache();
    while (total < n) {
        int64_t pos = position + static_cast<int64_t>(total);
        int64_t cacheEnd = cacheStart_ + static_cast<int64_t>(cache_.size());
        if (!cache_.empty() && pos >= cacheStart_ && pos < cacheEnd) {
            size_t take = std::min(n - total, static_cast<size_t>(cacheEnd - pos));
            std::memcpy(out + total, cache_.data() + (pos - cacheStart_), take);
            total += take;
            continue;
        }
        // Cache miss: what is waiting to be written must reach the file first.
        if (!FlushWrites()) return total;
        if (n - total >= kCacheSize) {
            ssize_t r = ::pread(fd_, out + total, n - total, pos);
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) return total;
            total += static_cast<size_t>(r);
            continue;
        }
        // A look at the file's first page (its header) that does not go on
        // from the last window reads that page alone: counting an appended
        // record reads four bytes there, not a window of the records.
        const bool headerLook = pos < static_cast<int64_t>(kFirstWindow) && pos != windowEnd_;
        const size_t want = std::max(headerLook ? kFirstWindow : kCacheSize, n - total);
        uint64_t generation = generation_ ? generation_->load() : 0;
        cache_.resize(want);
        ssize_t r;
        do {
            r = ::pread(fd_, cache_.data(), want, pos);
        } while (r < 0 && errno == EINTR);
        if (r <= 0) {
            DropCache();
            return total;
        }
        cache_.resize(static_cast<size_t>(r));
        cacheStart_ = pos;
        cacheGeneration_ = generation;
        windowEnd_ = pos + r;
    }
    return total;
}

bool TFileStream::DoWrite(int64_t position, const void* buffer, size_t n) {
    if (fd_ < 0) return false;
    const auto* in = static_cast<const unsigned char*>(buffer);
    if (append_) {
        BeforeChange();
        size_t done = 0;
        bool ok = true;
        while (done < n) {
            ssize_t w = ::write(fd_, in + done, n - done);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += static_cast<size_t>(w);
        }
        if (generation_ && done > 0) generation_->fetch_add(1);
        return ok;
    }
    // Keep the read cache in step with what is written.
    int64_t cacheEnd = cacheStart_ + static_cast<int64_t>(cache_.size());
    int64_t from = std::max(position, cacheStart_);
    int64_t to = std::min(position + static_cast<int64_t>(n), cacheEnd);
    if (!cache_.empty() && from < to) {
        std::memcpy(cache_.data() + (from - cacheStart_), in + (from - position), static_cast<size_t>(to - from));
    }
    if (!cache_.empty() && position + static_cast<int64_t>(n) > cacheEnd && position <= cacheEnd) {
        // The write grows past the cached window (an append at the end of a
        // short file): drop the cache so the next read sees the new bytes.
        DropCache();
    }
    if (!pending_.empty() && position != pendingStart_ + static_cast<int64_t>(pending_.size())) {
        if (!FlushWrites()) return false;
    }
    if (n >= kCacheSize) {
        // A large piece (a long text of a message) goes to the file as it
        // is: gathering it first would hold it twice.
        return FlushWrites() && WriteThrough(position, in, n);
    }
    if (pending_.empty()) pendingStart_ = position;
    pending_.insert(pending_.end(), in, in + n);
    if (pending_.size() >= kCacheSize) return FlushWrites();
    return true;
}

// ---------------------------------------------------------------------------

size_t TMemoryStream::DoRead(int64_t position, void* buffer, size_t n) {
    if (position >= static_cast<int64_t>(data_.size())) return 0;
    size_t take = std::min(n, data_.size() - static_cast<size_t>(position));
    std::memcpy(buffer, data_.data() + position, take);
    return take;
}

bool TMemoryStream::DoWrite(int64_t position, const void* buffer, size_t n) {
    size_t end = static_cast<size_t>(position) + n;
    if (data_.size() < end) data_.resize(end, '\0');
    std::memcpy(data_.data() + position, buffer, n);
    return true;
}

// ---------------------------------------------------------------------------

namespace {
template <typename T>
T ReadLE(TStream& s, T fallback) {
    unsigned char b[sizeof(T)];
    if (!s.ReadBytes(b, sizeof b)) return fallback;
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i) v |= static_cast<uint64_t>(b[i]) << (8 * i);
    return static_cast<T>(v);
}

template <typename T>
void WriteLE(TStream& s, T value) {
    unsigned char b[sizeof(T)];
    auto v = static_cast<uint64_t>(value);
    for (size_t i = 0; i < sizeof(T); ++i) b[i] = static_cast<unsigned char>(v >> (8 * i));
    s.WriteBytes(b, sizeof b);
}
}  // namespace

uint8_t ReadU8(TStream& s, uint8_t fallback) { return ReadLE<uint8_t>(s, fallback); }
uint16_t ReadU16(TStream& s, uint16_t fallback) { return ReadLE<uint16_t>(s, fallback); }
uint32_t ReadU32(TStream& s, uint32_t fallback) { return ReadLE<uint32_t>(s, fallback); }
int32_t ReadI32(TStream& s, int32_t fallback) {
    return static_cast<int32_t>(ReadLE<uint32_t>(s, static_cast<uint32_t>(fallback)));
}
double ReadDouble(TStream& s, double fallback) {
    uint64_t bits;
    std::memcpy(&bits, &fallback, sizeof bits);
    bits = ReadLE<uint64_t>(s, bits);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
bool ReadBool(TStream& s, bool fallback) { return ReadLE<uint8_t>(s, fallback ? 1 : 0) != 0; }

void WriteU8(TStream& s, uint8_t v) { WriteLE(s, v); }
void WriteU16(TStream& s, uint16_t v) { WriteLE(s, v); }
void WriteU32(TStream& s, uint32_t v) { WriteLE(s, v); }
void WriteI32(TStream& s, int32_t v) { WriteLE(s, static_cast<uint32_t>(v)); }
void WriteDouble(TStream& s, double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteLE(s, bits);
}
void WriteBool(TStream& s, bool v) { WriteLE<uint8_t>(s, v ? 1 : 0); }

namespace {
TStream& At(TStream& s, int64_t offset) {
    if (s.Good()) s.Seek(offset);
    return s;
}
}  // namespace

uint8_t ReadU8At(TStream& s, int64_t offset) { return ReadU8(At(s, offset)); }
uint32_t ReadU32At(TStream& s, int64_t offset) { return ReadU32(At(s, offset)); }
bool ReadBoolAt(TStream& s, int64_t offset) { return ReadBool(At(s, offset)); }
void WriteU8At(TStream& s, int64_t offset, uint8_t v) { WriteU8(At(s, offset), v); }
void WriteU32At(TStream& s, int64_t offset, uint32_t v) { WriteU32(At(s, offset), v); }
void WriteBoolAt(TStream& s, int64_t offset, bool v) { WriteBool(At(s, offset), v); }

}  // namespace platform
