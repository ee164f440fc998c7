#include "platform/FileSystem.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/ProgramFolder.h"

namespace platform {

bool FileExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
    struct stat st {};
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDir(const std::string& path) { return mkdir(path.c_str(), 0700) == 0; }

bool ForceDirectories(const std::string& path) {
    if (path.empty()) return false;
    if (DirectoryExists(path)) return true;
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    if (slash != std::string::npos && slash > 0 && !ForceDirectories(p.substr(0, slash))) return false;
    return CreateDir(p) || DirectoryExists(p);
}

bool DeleteFile(const std::string& path) { return unlink(path.c_str()) == 0; }

bool RemoveDir(const std::string& path) { return rmdir(path.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }

namespace {

bool WriteAll(int fd, const char* data, size_t size) {
    size_t done = 0;
    while (done < size) {
        ssize_t w = write(fd, data + done, size - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<size_t>(w);
    }
    return true;
}

// Writes a new file through fill, then puts it in place of to: a temporary
// file (mode 0600) in the target's folder, with a short name so that a target
// name as long as the folder allows still leaves room, flushed to disk and
// renamed over the target. False leaves the target as it was.
template <class Fill>
bool ReplaceThrough(const std::string& to, Fill fill) {
    std::string temp = ExtractFilePath(to) + ".part-XXXXXX";
    int out = mkstemp(temp.data());
    if (out < 0) return false;
    fchmod(out, 0600);
    bool ok = fill(out);
    if (fsync(out) != 0) ok = false;
    if (close(out) != 0) ok = false;
    if (ok && rename(temp.c_str(), to.c_str()) != 0) ok = false;
    if (!ok) unlink(temp.c_str());
    return ok;
}

}  // namespace

bool CopyFileReplacing(const std::string& from, const std::string& to) {
    int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    bool ok = ReplaceThrough(to, [in](int out) {
        char buf[65536];
        for (;;) {
            ssize_t n = read(in, buf, sizeof buf);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) return false;
            if (n == 0) return true;
            if (!WriteAll(out, buf, static_cast<size_t>(n))) return false;
        }
    });
    close(in);
    return ok;
}

bool WriteFileReplacing(const std::string& path, const std::string& bytes) {
    return ReplaceThrough(path, [&bytes](int out) { return WriteAll(out, bytes.data(), bytes.size()); });
}

int64_t FileSize(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return -1;
    return st.st_size;
}

std::vector<std::string> ListFiles(const std::string& folder) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.c_str());
    if (!dir) return names;
    std::string base = folder;
    if (!base.empty() && base.back() != '/') base += '/';
    while (dirent* e = readdir(dir)) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        if (FileExists(base + name)) names.push_back(name);
    }
    closedir(dir);
    return names;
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
    auto p = std::filesystem::weakly_canonical(std::filesystem::absolute(path, ec), ec);
    if (ec) return "";
    return p.string();
}

}  // namespace platform

namespace platform {
bool CreateEmptyFileIfMissing(const std::string& path) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    return errno == EEXIST;
}
}  // namespace platform
