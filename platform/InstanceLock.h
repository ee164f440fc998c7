#pragma once
// The single-instance lock: a lock file held with flock for the program's
// life, so two starts at the same moment cannot both win and a crashed
// program leaves no stale lock. The lock belongs to the file itself, so
// every path that reaches it (a symbolic link, "folder/.") and every login
// session meet the same lock.
#include <string>

namespace platform {

class TInstanceLock {
public:
    TInstanceLock() = default;
    ~TInstanceLock() { Release(); }
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Takes the lock of that file (made when missing, in a folder that
    // exists); false when another process (or another object of this one)
    // holds it (LastError() EWOULDBLOCK) or the file cannot be made or
    // opened (LastError() the cause).
    bool Acquire(const std::string& lockFile);
    void Release();
    bool Held() const { return fd_ >= 0; }
    int LastError() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace platform
