#include "platform/AtomicFile.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include "platform/FileSystem.h"
#include "platform/Stream.h"

// The temporary file, the target and their folder are all reached as
// FileSystem reaches paths: through the held folder they are below.

namespace platform {

std::string FolderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

int SyncFolder(const std::string& folder) {
    const int fd = OpenPath(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno != 0 ? errno : EIO;
    int error = SyncHookFailure(folder);
    if (error == 0 && fsync(fd) != 0) error = errno;
    close(fd);
    return error;
}

int SyncFiles(const std::vector<std::string>& paths, std::string& failed) {
    // In batches, so that descriptors stay free for everything else.
    constexpr size_t kBatch = 64;
    for (size_t start = 0; start < paths.size(); start += kBatch) {
        const size_t end = std::min(paths.size(), start + kBatch);
        std::vector<std::pair<int, const std::string*>> open;
        open.reserve(end - start);
        int error = 0;
        for (size_t k = start; k < end && error == 0; ++k) {
            const int fd = OpenPath(paths[k], O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                if (errno == ENOENT) continue;
                error = errno != 0 ? errno : EIO;
                failed = paths[k];
                break;
            }
            static_cast<void>(::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE));
            open.emplace_back(fd, &paths[k]);
        }
        for (const auto& [fd, path] : open) {
            if (error == 0) {
                error = SyncHookFailure(*path);
                if (error == 0 && ::fdatasync(fd) != 0) error = errno;
                if (error != 0) failed = *path;
            }
            ::close(fd);
        }
        if (error != 0) {
            NoteSyncFailure();
            return error;
        }
    }
    return 0;
}

namespace {

// From this many files on, one sync of their file system costs less than
// a sync of each.
constexpr size_t kOneSyncFrom = 64;

// A file system of the machine's own disk, whose sync brings every file of
// it onto the disk and tells every write-back failure since the descriptor
// was opened. On others (FUSE, network shares) it may reach nothing.
bool SyncsAsOne(int fd) {
    struct statfs fs {};
    if (::fstatfs(fd, &fs) != 0) return false;
    switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case F2FS_SUPER_MAGIC:
    case TMPFS_MAGIC:
        return true;
    default:
        return false;
    }
}

}  // namespace

void WriteOutFileSystem(int folderFd) {
    if (SyncsAsOne(folderFd)) static_cast<void>(::syncfs(folderFd));
}

bool SyncsAsOne(const std::string& folder) {
    const int fd = OpenPath(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool one = SyncsAsOne(fd);
    ::close(fd);
    return one;
}

TFilesToSync::~TFilesToSync() {
    if (folderFd_ >= 0) ::close(folderFd_);
}

void TFilesToSync::Watch(const std::string& folder) {
    if (folderFd_ >= 0) ::close(folderFd_);
    folder_ = WithoutTrailingSlashes(folder);
    folderFd_ = OpenPath(folder_, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int TFilesToSync::Sync(std::string& failed) {
    if (paths_.size() < kOneSyncFrom || folderFd_ < 0 || !SyncsAsOne(folderFd_)) return SyncFiles(paths_, failed);
    int error = SyncHookFailure(folder_);
    if (error == 0 && ::syncfs(folderFd_) != 0) error = errno != 0 ? errno : EIO;
    if (error == 0) return 0;
    // Each file's own sync still tells its failure.
    std::string file;
    failed = SyncFiles(paths_, file) != 0 ? file : folder_;
    NoteSyncFailure();
    return error;
}

TAtomicFile::TAtomicFile(std::string target, TAtomicFileOptions options)
    : target_(std::move(target)), options_(std::move(options)) {}

TAtomicFile::~TAtomicFile() { Cancel(); }

void TAtomicFile::Fail(int code) {
    if (error_ == 0) error_ = code != 0 ? code : EIO;
}

bool TAtomicFile::Open() {
    if (fd_ >= 0) return true;
    error_ = 0;
    if (options_.TempName.empty()) {
        // A short name, so that a target name as long as the folder allows
        // still leaves room.
        std::string folder = FolderOf(target_);
        temp_ = (folder == "/" ? folder : folder + "/") + ".part-XXXXXX";
        fd_ = CreateUniqueFile(temp_, O_RDWR | O_CLOEXEC, 0600);
    } else {
        temp_ = options_.TempName;
        DeleteFile(temp_);
        fd_ = OpenPath(temp_, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, options_.Mode);
    }
    if (fd_ < 0) {
        Fail(errno);
        if (options_.TempName.empty()) temp_.clear();
        return false;
    }
    if (fchmod(fd_, options_.Mode) != 0) Fail(errno);
    return error_ == 0;
}

bool TAtomicFile::Write(const void* data, size_t size) {
    if (fd_ < 0) Fail(EBADF);
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (error_ == 0 && done < size) {
        ssize_t w = write(fd_, bytes + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) Fail(w < 0 ? errno : EIO);
        else done += static_cast<size_t>(w);
    }
    return error_ == 0;
}

bool TAtomicFile::WriteAt(const void* data, size_t size, off_t offset) {
    if (fd_ < 0) Fail(EBADF);
    const char* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (error_ == 0 && done < size) {
        ssize_t w = pwrite(fd_, bytes + done, size - done, offset + static_cast<off_t>(done));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) Fail(w < 0 ? errno : EIO);
        else done += static_cast<size_t>(w);
    }
    return error_ == 0;
}

bool TAtomicFile::SetSize(off_t size) {
    if (fd_ < 0) Fail(EBADF);
    while (error_ == 0 && ftruncate(fd_, size) != 0) {
        if (errno != EINTR) Fail(errno);
    }
    return error_ == 0;
}

bool TAtomicFile::Commit() {
    if (fd_ < 0) {
        Fail(EBADF);
        Cancel();
        return false;
    }
    // The test hook sees the data synced under the name they are to have.
    if (const int hooked = SyncHookFailure(target_); hooked != 0)
        Fail(hooked);
    else if (fsync(fd_) != 0)
        Fail(errno);
    int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) Fail(errno);
    if (error_ == 0 && !RenameFile(temp_, target_)) Fail(errno);
    if (error_ != 0) {
        Cancel();
        return false;
    }
    temp_.clear();
    // Best effort: the new file is in place whatever this says, and nothing
    // could put the old one back.
    static_cast<void>(SyncFolder(FolderOf(target_)));
    return true;
}

void TAtomicFile::Cancel() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        DeleteFile(temp_);
        temp_.clear();
    }
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes, TAtomicFileOptions options,
                         int* error) {
    TAtomicFile file(path, std::move(options));
    bool ok = file.Open() && file.Write(bytes) && file.Commit();
    if (!ok) file.Cancel();
    if (error) *error = file.Error();
    return ok;
}

}  // namespace platform
