#include "platform/FileSystem.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

#include "platform/AtomicFile.h"
#include "platform/HeldFolder.h"

// Every call that takes a path takes it through TFolderPath: a path at or
// below a held folder reaches the folder as it was held (the *at calls
// relative to its descriptor), any other path is taken by its name.

namespace platform {

int OpenPath(const std::string& path, int flags, mode_t mode) {
    const TFolderPath at(path);
    int fd;
    do {
        fd = ::openat(at.Dir(), at.Name(), flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool StatPath(const std::string& path, struct stat& st, bool follow) {
    if (path.empty()) {
        errno = ENOENT;
        return false;
    }
    const TFolderPath at(path);
    return fstatat(at.Dir(), at.Name(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
}

int CreateUniqueFile(std::string& path, int flags, mode_t mode) {
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static constexpr size_t kRandom = 6;
    if (path.size() < kRandom || path.compare(path.size() - kRandom, kRandom, "XXXXXX") != 0) {
        errno = EINVAL;
        return -1;
    }
    static std::atomic<uint64_t> counter{0};
    const size_t from = path.size() - kRandom;
    // As many tries as mkstemp makes: a folder full of such names ends it.
    for (int tries = 0; tries < 62 * 62 * 62; ++tries) {
        uint64_t bits = 0;
        if (getrandom(&bits, sizeof bits, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bits)) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            bits = (static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30)) +
                   counter.fetch_add(1) * 0x9E3779B97F4A7C15ull + static_cast<uint64_t>(getpid());
        }
        for (size_t i = 0; i < kRandom; ++i, bits /= 62) path[from + i] = kLetters[bits % 62];
        const int fd = OpenPath(path, flags | O_CREAT | O_EXCL, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    errno = EEXIST;
    return -1;
}

bool ReadWholeFile(const std::string& path, std::string& bytes, int& error) {
    bytes.clear();
    error = 0;
    const int fd = OpenPath(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = errno;
        return false;
    }
    char buffer[8192];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) error = errno;
        if (got <= 0) break;
        bytes.append(buffer, static_cast<size_t>(got));
    }
    close(fd);
    return error == 0;
}

namespace {
// The loop of a whole read or write: `step` moves what is left from `done`
// on and gives the system call's answer; one interrupted is made again, and
// one that moved nothing (an error, or the end of the file) ends it, false.
template <class TStep>
bool Whole(size_t size, const TStep& step) {
    for (size_t done = 0; done < size;) {
        const ssize_t n = step(done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

bool WriteWhole(int fd, const std::string& bytes) {
    return Whole(bytes.size(), [&](size_t done) { return ::write(fd, bytes.data() + done, bytes.size() - done); });
}

bool ReadWholeAt(int fd, int64_t offset, void* buffer, size_t size) {
    auto* bytes = static_cast<char*>(buffer);
    return Whole(size, [&](size_t done) {
        return ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + static_cast<int64_t>(done)));
    });
}

namespace {

std::atomic<int> unnamedFilesOpen{0};

}  // namespace

TUnnamedFile& TUnnamedFile::operator=(TUnnamedFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void TUnnamedFile::Close() {
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    unnamedFilesOpen.fetch_sub(1);
}

bool TUnnamedFile::Write(const std::string& folder, const std::string& bytes) {
    Close();
    if (folder.empty()) return false;
    if (unnamedFilesOpen.fetch_add(1) >= kMaxOpen) {
        unnamedFilesOpen.fetch_sub(1);
        return false;
    }
    const int fd = OpenPath(folder, O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        unnamedFilesOpen.fetch_sub(1);
        return false;
    }
    fd_ = fd;
    if (!WriteWhole(fd_, bytes)) {
        Close();
        return false;
    }
    return true;
}

bool TUnnamedFile::LinkAs(const std::string& path) {
    if (fd_ < 0) return false;
    // Through the descriptor's entry in /proc: linking the descriptor
    // itself needs a privilege the program does not have.
    const std::string self = DescriptorName(fd_);
    const TFolderPath at(path);
    if (::linkat(AT_FDCWD, self.c_str(), at.Dir(), at.Name(), AT_SYMLINK_FOLLOW) != 0) return false;
    const int fd = fd_;
    fd_ = -1;
    unnamedFilesOpen.fetch_sub(1);
    // A write that failed late (a file system that reports at the close)
    // leaves no named file behind.
    if (::close(fd) != 0) {
        ::unlinkat(at.Dir(), at.Name(), 0);
        return false;
    }
    return true;
}

bool FileExists(const std::string& path) {
    struct stat st {};
    return StatPath(path, st) && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return StatPath(path, st) && S_ISDIR(st.st_mode);
}

bool FileOrDirectoryExists(const std::string& path) {
    struct stat st {};
    return StatPath(path, st) && (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
}

bool CreateDir(const std::string& path) {
    const TFolderPath at(path);
    return mkdirat(at.Dir(), at.Name(), 0700) == 0;
}

bool ForceDirectories(const std::string& path) {
    if (path.empty()) return false;
    // The held folder's own name is its descriptor's ".", there as long as
    // the descriptor is (moved or deleted alike): the climb ends there, and
    // nothing above it is made again by name. In a deleted one the first
    // level fails (ENOENT).
    if (DirectoryExists(path)) return true;
    const std::string p = WithoutTrailingSlashes(path);
    size_t slash = p.rfind('/');
    if (slash != std::string::npos && slash > 0 && !ForceDirectories(p.substr(0, slash))) return false;
    if (CreateDir(p)) {
        // Its entry on the disk, so that what is made in it later and synced
        // is not lost with its folder at a cut. Best effort: the folder is
        // made whatever this says.
        static_cast<void>(SyncFolder(FolderOf(p)));
        return true;
    }
    // Made meanwhile by another process is as good; otherwise errno keeps
    // mkdir's reason for the caller.
    const int error = errno;
    if (DirectoryExists(p)) return true;
    errno = error;
    return false;
}

bool DeleteFile(const std::string& path) {
    const TFolderPath at(path);
    return unlinkat(at.Dir(), at.Name(), 0) == 0;
}

bool RemoveDir(const std::string& path) {
    const TFolderPath at(path);
    return unlinkat(at.Dir(), at.Name(), AT_REMOVEDIR) == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
    const TFolderPath source(from), target(to);
    return renameat(source.Dir(), source.Name(), target.Dir(), target.Name()) == 0;
}

std::string CreatePrivateTempFile(const std::string& folder, const std::string& prefix) {
    std::string name = folder;
    if (!name.empty() && name.back() != '/') name += '/';
    name += prefix + "XXXXXX";
    const int fd = CreateUniqueFile(name, O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) return {};
    close(fd);
    return name;
}

namespace {
bool AllZero(const char* bytes, size_t n) { return n == 0 || (bytes[0] == 0 && std::memcmp(bytes, bytes + 1, n - 1) == 0); }
}  // namespace

bool CopyFileReplacing(const std::string& from, const std::string& to) {
    const int in = OpenPath(from, O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat st {};
    TAtomicFile out(to);
    bool ok = fstat(in, &st) == 0 && out.Open();
    // Only the file's data is read and written: its holes, and runs of zero
    // bytes, stay holes in the copy (a file extended by a crash may hold
    // gigabytes of them), and the size is set at the end.
    off_t size = st.st_size;
    std::vector<char> buf(1 << 16);
    for (off_t pos = 0; ok && pos < size;) {
        off_t data = lseek(in, pos, SEEK_DATA);
        if (data < 0 && errno == ENXIO) break;  // a hole up to the end
        if (data < 0) data = pos;               // holes not told: copy everything
        off_t hole = lseek(in, data, SEEK_HOLE);
        if (hole < 0 || hole > size) hole = size;
        for (off_t at = data; ok && at < hole;) {
            const auto chunk = static_cast<size_t>(std::min<off_t>(hole - at, static_cast<off_t>(buf.size())));
            const ssize_t n = pread(in, buf.data(), chunk, at);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) ok = false;
            if (n <= 0) {
                // The file ended sooner than it said: the copy ends there too.
                size = at;
                break;
            }
            if (!AllZero(buf.data(), static_cast<size_t>(n))) ok = out.WriteAt(buf.data(), static_cast<size_t>(n), at);
            at += n;
        }
        pos = std::max(hole, pos + 1);
    }
    // What lies beyond the size the file told (it grew meanwhile, or it is
    // one that tells no size).
    for (off_t at = size; ok;) {
        const ssize_t n = pread(in, buf.data(), buf.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = out.WriteAt(buf.data(), static_cast<size_t>(n), at);
        size = at += n;
    }
    close(in);
    return ok && out.SetSize(size) && out.Commit();
}

bool WriteFileReplacing(const std::string& path, const std::string& bytes) {
    return ReplaceFileContents(path, bytes);
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    if (!StatPath(path, st)) return -1;
    return st.st_size;
}

int64_t FreeSpace(const std::string& folder) {
    const int fd = OpenPath(folder, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct statvfs st {};
    const int asked = ::fstatvfs(fd, &st);
    ::close(fd);
    if (asked != 0) return -1;
    return static_cast<int64_t>(st.f_bavail) * static_cast<int64_t>(st.f_frsize);
}

bool ReadFileStamp(const std::string& path, TFileStamp& stamp) {
    struct stat st {};
    if (!StatPath(path, st)) return false;
    stamp.Size = st.st_size;
    stamp.ModifiedNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.ChangedNs = static_cast<int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    stamp.Device = static_cast<uint64_t>(st.st_dev);
    stamp.Inode = static_cast<uint64_t>(st.st_ino);
    return true;
}

std::vector<std::string> ListFiles(const std::string& folder) {
    std::vector<std::string> names;
    const int fd = folder.empty() ? -1 : OpenPath(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* dir = fd >= 0 ? fdopendir(fd) : nullptr;
    if (!dir) {
        if (fd >= 0) close(fd);
        return names;
    }
    // Each entry looked at in the folder opened, whatever its name leads to
    // meanwhile.
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        if (fstatat(dirfd(dir), e->d_name, &st, 0) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    }
    closedir(dir);
    return names;
}

std::string WithoutTrailingSlashes(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string LexicalPath(const std::string& path) {
    if (path.empty() || path[0] != '/') return WithoutTrailingSlashes(path);
    std::vector<std::string> parts;
    for (size_t at = 1; at <= path.size();) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(at, end - at);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        at = end + 1;
    }
    std::string normal;
    for (const auto& part : parts) normal += "/" + part;
    return normal.empty() ? "/" : normal;
}

std::string ExtractFileName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string ExtractFileExt(const std::string& path) {
    std::string name = ExtractFileName(path);
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? std::string() : name.substr(dot);
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    std::string name = ExtractFileName(path);
    size_t dot = name.rfind('.');
    if (dot == std::string::npos) return path + ext;
    return path.substr(0, path.size() - (name.size() - dot)) + ext;
}

std::string ExpandFileName(const std::string& path) {
    if (path.empty()) return "";
    std::error_code ec;
    const std::filesystem::path absolute = std::filesystem::absolute(path, ec);
    if (ec) return "";
    // A name at or below a held folder is spelled as held, never looked up:
    // its name may lead elsewhere by now.
    const std::string lexical = LexicalPath(absolute.string());
    if (TFolderPath(lexical).Dir() != AT_FDCWD) return lexical;
    auto p = std::filesystem::weakly_canonical(absolute, ec);
    if (ec) return "";
    return p.string();
}

std::string PathNow(const std::string& path) {
    const int fd = OpenPath(path, O_PATH | O_CLOEXEC);
    if (fd < 0) return {};
    std::string now = NameLeadingTo(fd);
    close(fd);
    return now;
}

}  // namespace platform

namespace platform {
bool CreateEmptyFileIfMissing(const std::string& path) {
    const int fd = OpenPath(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    return errno == EEXIST;
}
}  // namespace platform
