#include "records/ChangeJournal.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Locks.h"

using namespace platform;

namespace records {

namespace {
constexpr char kMagic[8] = {'M', 'K', 'C', 'H', 'A', 'N', 'G', 'E'};
constexpr size_t kHeadSize = 8 + 8 + 8 + 8 + 4;

// Every journaled write of the process, from its journal to its file's sync,
// and every replay: one journal is never written by two at once, and a
// replay never meets one in use.
TMutex& JournalLock() {
    static TMutex lock;
    return lock;
}

// The files with a batch at work in this process (under the journal lock).
std::set<std::string>& BatchesAtWork() {
    static std::set<std::string> files;
    return files;
}

std::string BatchCopyName(const std::string& fileName) { return fileName + ".before"; }

uint64_t Fnv1a(const std::string& bytes) {
    uint64_t hash = 14695981039346656037ull;
    for (unsigned char c : bytes) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

void PutLE(std::string& out, uint64_t value, int width) {
    for (int i = 0; i < width; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

uint64_t GetLE(const std::string& in, size_t at, int width) {
    uint64_t value = 0;
    for (int i = 0; i < width; ++i) value |= static_cast<uint64_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return value;
}

bool WriteAllAt(int fd, const std::string& bytes, off_t at) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) {
            if (w == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

// The file's data synced, through the test hook; the errno, 0 when done.
int SyncData(int fd, const std::string& path) {
    int error = SyncHookFailure(path);
    if (error == 0 && ::fdatasync(fd) != 0) error = errno;
    return error;
}

class TChangeJournal : public TWriteAhead {
public:
    explicit TChangeJournal(std::string fileName)
        : fileName_(std::move(fileName)), journal_(ChangeJournalName(fileName_)) {}

    int Before(const TFileStream&, int64_t position, const void* bytes, size_t n) override {
        JournalLock().lock();
        TFileStamp file;
        if (!ReadFileStamp(fileName_, file)) return Fail(errno != 0 ? errno : ENOENT);
        std::string entry(kMagic, sizeof kMagic);
        PutLE(entry, file.Device, 8);
        PutLE(entry, file.Inode, 8);
        PutLE(entry, static_cast<uint64_t>(position), 8);
        PutLE(entry, n, 4);
        entry.append(static_cast<const char*>(bytes), n);
        PutLE(entry, Fnv1a(entry), 8);
        // Made once and kept (emptied after each change): its name is synced
        // in its folder when it is made.
        int fd = OpenPath(journal_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        const bool made = fd >= 0;
        if (!made && errno == EEXIST) fd = OpenPath(journal_, O_WRONLY | O_CLOEXEC);
        if (fd < 0) return Fail(errno);
        int error = 0;
        if (!WriteAllAt(fd, entry, 0) || ::ftruncate(fd, static_cast<off_t>(entry.size())) != 0) error = errno;
        if (error == 0) error = SyncData(fd, journal_);
        if (error == 0 && made) error = SyncFolder(FolderOf(journal_));
        if (error != 0) {
            // Nothing of it is to be written back: the file is left as it is.
            static_cast<void>(::ftruncate(fd, 0));
            ::close(fd);
            return Fail(error);
        }
        fd_ = fd;
        return 0;
    }

    void After(bool written) override {
        // Written and synced, the journal's piece is in the file; one that
        // failed was told as failed and is never written back later.
        static_cast<void>(written);
        static_cast<void>(::ftruncate(fd_, 0));
        ::close(fd_);
        fd_ = -1;
        JournalLock().unlock();
    }

private:
    int Fail(int error) {
        JournalLock().unlock();
        return error != 0 ? error : EIO;
    }

    std::string fileName_;
    std::string journal_;
    int fd_ = -1;
};
}  // namespace

std::string ChangeJournalName(const std::string& fileName) { return fileName + ".journal"; }

std::shared_ptr<TWriteAhead> ChangeJournalFor(const std::string& fileName) {
    return std::make_shared<TChangeJournal>(fileName);
}

TChangeBatch::TChangeBatch(TDataFile& file) : file_(file) {
    if (!file_.Stream.WriteAhead()) return;
    // What this object wrote before is in the file (journaled, outside the
    // lock the journal takes) when it is copied.
    file_.Stream.Clear();
    const bool flushed = file_.Flush();
    file_.Stream.Clear();
    std::lock_guard<TMutex> guard(JournalLock());
    // One at a time per file: a batch within another rides on the outer one.
    if (!flushed || !BatchesAtWork().insert(file_.FileName).second) return;
    const std::string copy = BatchCopyName(file_.FileName);
    if (!CopyFileReplacing(file_.FileName, copy) || SyncFolder(FolderOf(copy)) != 0) {
        DeleteFile(copy);
        BatchesAtWork().erase(file_.FileName);
        return;
    }
    ahead_ = file_.Stream.WriteAhead();
    file_.Stream.SetWriteAhead(nullptr);
    active_ = true;
}

TChangeBatch::~TChangeBatch() { static_cast<void>(Commit()); }

bool TChangeBatch::Commit() {
    if (!active_) return true;
    active_ = false;
    // A stream left failed by a change keeps its failure for the caller.
    const bool good = file_.Stream.Good();
    file_.Stream.Clear();
    file_.Stream.Sync();
    const bool synced = file_.Stream.Good();
    // The cache keeps showing what the disk refused: the run ends on it.
    if (!synced) ReportFailedSync(file_.FileName, file_.Stream.LastWriteError());
    if (!good || !synced) file_.Stream.SetFailed();
    file_.Stream.SetWriteAhead(ahead_);
    std::lock_guard<TMutex> guard(JournalLock());
    BatchesAtWork().erase(file_.FileName);
    if (!synced) return false;
    const std::string copy = BatchCopyName(file_.FileName);
    return DeleteFile(copy) && SyncFolder(FolderOf(copy)) == 0;
}

bool ReplayChangeJournal(const std::string& fileName) {
    const std::string journal = ChangeJournalName(fileName);
    const std::string copy = BatchCopyName(fileName);
    struct stat st {};
    const bool batchLeft = StatPath(copy, st);
    if (!batchLeft && (!StatPath(journal, st) || st.st_size == 0)) return true;
    std::lock_guard<TMutex> guard(JournalLock());
    if (batchLeft && BatchesAtWork().count(fileName) == 0) {
        // Whole, or it would not have its name; the journal is of the file
        // it replaces, and is dropped below.
        if (!RenameFile(copy, fileName) || SyncFolder(FolderOf(fileName)) != 0) return false;
    }
    std::string entry;
    int error = 0;
    if (!ReadWholeFile(journal, entry, error)) return error == ENOENT;
    if (entry.empty()) return true;
    auto empty = [&journal] {
        const int fd = OpenPath(journal, O_WRONLY | O_TRUNC | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        return true;
    };
    if (entry.size() < kHeadSize + 8 || std::memcmp(entry.data(), kMagic, sizeof kMagic) != 0) return empty();
    const uint64_t length = GetLE(entry, 32, 4);
    if (entry.size() != kHeadSize + length + 8 ||
        GetLE(entry, kHeadSize + length, 8) != Fnv1a(entry.substr(0, kHeadSize + length)))
        return empty();
    TFileStamp file;
    if (!ReadFileStamp(fileName, file) || file.Device != GetLE(entry, 8, 8) || file.Inode != GetLE(entry, 16, 8))
        return empty();
    const int fd = OpenPath(fileName, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool written = WriteAllAt(fd, entry.substr(kHeadSize, length), static_cast<off_t>(GetLE(entry, 24, 8))) &&
                         SyncData(fd, fileName) == 0;
    const bool closed = ::close(fd) == 0;
    return written && closed && empty();
}

}  // namespace records
