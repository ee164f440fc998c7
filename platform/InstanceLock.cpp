#include "platform/InstanceLock.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

std::string TInstanceLock::LockFilePath(const std::string& name) {
    std::string dir;
    if (const char* runtime = getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        dir = runtime;
    } else {
        dir = "/tmp/mailkeep-" + std::to_string(getuid());
        mkdir(dir.c_str(), 0700);
    }
    uint64_t h = 14695981039346656037ull;  // FNV-1a
    for (unsigned char c : name) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(h));
    return dir + "/mailkeep-" + digest + ".lock";
}

bool TInstanceLock::Acquire(const std::string& name) {
    Release();
    int fd = open(LockFilePath(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void TInstanceLock::Release() {
    if (fd_ < 0) return;
    flock(fd_, LOCK_UN);
    close(fd_);
    fd_ = -1;
}

}  // namespace platform
