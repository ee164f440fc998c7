#include "platform/InstanceLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/FileSystem.h"

namespace platform {

namespace {
// The descriptor, locked, or -1 with errno set (EWOULDBLOCK when another
// holds it); the descriptor is closed when the lock cannot be had.
int Locked(int fd) {
    if (fd < 0) return -1;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    const int error = errno;
    close(fd);
    errno = error;
    return -1;
}
}  // namespace

bool TInstanceLock::Acquire(const std::string& lockFile) {
    Release();
    error_ = 0;
    const size_t slash = lockFile.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : lockFile.substr(0, slash);
    // Through a held folder it lies in (the program folder), as every file call.
    folderFd_ = Locked(OpenPath(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd_ < 0) {
        error_ = errno;
        return false;
    }
    folder_ = folder;
    // In the folder just locked, whatever its name leads to by now.
    // O_NOFOLLOW: a link in the file's place fails (ELOOP) rather than
    // making or locking whatever it points at; O_NONBLOCK: a FIFO there
    // does not hold the start.
    const std::string name = slash == std::string::npos ? lockFile : lockFile.substr(slash + 1);
    int fd = openat(folderFd_, name.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    struct stat st {};
    if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
        close(fd);
        fd = -1;
        errno = EINVAL;
    }
    fd_ = Locked(fd);
    if (fd_ < 0) {
        error_ = errno;
        Release();
        return false;
    }
    return true;
}

void TInstanceLock::Release() {
    for (int* fd : {&fd_, &folderFd_}) {
        if (*fd < 0) continue;
        flock(*fd, LOCK_UN);
        close(*fd);
        *fd = -1;
    }
    folder_.clear();
}

}  // namespace platform
