#pragma once
// The single-instance lock, held with flock for the program's life, so two
// starts at the same moment cannot both win and a crashed program leaves no
// stale lock. A flock belongs to the file itself, so every path that reaches
// it (a symbolic link, "folder/.") and every login session meet the same
// lock.
//
// Two locks are taken: the folder the lock file lies in, and the lock file.
// The folder is what guards: its holder keeps it, so deleting the lock file
// or putting another file in its place (a user cleaning "stale" locks, a
// backup restoring the folder) lets no second holder in. The file's lock
// keeps a program of an earlier version, which locks only the file, out as
// well. The file is never reached through a symbolic link.
#include <string>

namespace platform {

class TInstanceLock {
public:
    TInstanceLock() = default;
    ~TInstanceLock() { Release(); }
    TInstanceLock(const TInstanceLock&) = delete;
    TInstanceLock& operator=(const TInstanceLock&) = delete;

    // Takes the locks of that file's folder and of the file (made when
    // missing, in a folder that exists); the folder is reached as the
    // layer's file calls reach it (through a held folder it lies in, the
    // program folder). False when another process (or
    // another object of this one) holds either (LastError() EWOULDBLOCK), or
    // the folder or the file cannot be opened, or the file's name is a
    // symbolic link or not a plain file (LastError() the cause).
    bool Acquire(const std::string& lockFile);
    void Release();
    bool Held() const { return fd_ >= 0; }
    // The folder locked, as named at the Acquire, and its descriptor (-1
    // while nothing is held). What becomes of it while it is held is asked
    // of the hold made on that descriptor (platform/HeldFolder).
    const std::string& Folder() const { return folder_; }
    int FolderDescriptor() const { return folderFd_; }
    int LastError() const { return error_; }

private:
    std::string folder_;
    int folderFd_ = -1;
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace platform
