#pragma once
// The single-instance lock: a lock file under the user's runtime folder held
// with flock, so two starts at the same moment cannot both win and a crashed
// program leaves no stale lock.
#include <string>

namespace platform {

class TInstanceLock {
public:
    TInstanceLock() = default;
    ~TInstanceLock() { Release(); }
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Takes the lock of that name; false when another process (or another
    // object of this one) holds it or the lock file cannot be made.
    bool Acquire(const std::string& name);
    void Release();
    bool Held() const { return fd_ >= 0; }

    // The lock file used for a name: $XDG_RUNTIME_DIR (else /tmp/mailkeep-<uid>)
    // + "mailkeep-" + a digest of the name + ".lock".
    static std::string LockFilePath(const std::string& name);

private:
    int fd_ = -1;
};

}  // namespace platform
