#pragma once
// A disk of the test's own that loses power when the test says: a FUSE file
// system (a small program of the tests, PowerCutDiskDaemon.cpp) that keeps
// what the disk holds apart from what was written since, with the kernel's
// page cache above it as over a real disk. A successful fsync makes a file's
// bytes and size durable, a folder's fsync its names; a failed sync (armed by
// FailSync) returns its errno and forgets the pages written since, as Linux
// does, though reads may still show them from the kernel's cache. Cut writes
// out what the disk holds, as after a power cut, and unmounts. Mounting needs
// root and /dev/fuse: where the system refuses, Mounted() is false and Why()
// says why, so that the test skips saying so. The mount goes with the
// object, or with the thread that made it (the disk's program ends with it).
#include <map>
#include <string>

#include "ServerProcess.h"
#include "TempFolder.h"

namespace testsupport {

class PowerCutDisk {
public:
    // With a seed folder, its files and folders are on the disk from the start.
    explicit PowerCutDisk(const std::string& seedFolder = "");
    ~PowerCutDisk();
    PowerCutDisk(const PowerCutDisk&) = delete;
    PowerCutDisk& operator=(const PowerCutDisk&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    // The mounted folder, with a trailing "/".
    const std::string& Path() const { return path_; }
    // A path under Path() as the disk names it: from "/", its root.
    std::string OnDisk(const std::string& path) const;

    // The next `count` syncs (every one when count < 0) of each file or
    // folder that `pattern` names fail with `error`. A pattern that begins
    // with "/" is a whole path on the disk (OnDisk(a path)), where "*" takes
    // in "/" too ("/Mailkeep/Data/*": everything below that folder); any
    // other names the path's last names ("Inbox*.dat", "Mail/Uidl1.dat").
    bool FailSync(const std::string& pattern, int error, int count = -1);
    bool ClearFailures();

    struct TSyncs {
        int ok = 0;
        int failed = 0;
    };
    // The syncs made so far of each path on the disk (after the cut: up to
    // the cut).
    std::map<std::string, TSyncs> Syncs();
    TSyncs Syncs(const std::string& pathOnDisk) { return Syncs()[pathOnDisk]; }

    // The power cut: writes what the disk holds into `target` (a folder off
    // the mount, made when missing) and unmounts; what is still open on the
    // mount fails from then on. With tear, the first half of each page
    // written since its file's last sync reached the disk too.
    bool Cut(const std::string& target, bool tear = false);

private:
    std::string Ask(const std::string& command) const;
    void Unmount();

    TempFolder top_;
    std::string mountPoint_, path_, socket_, log_;
    ServerProcess daemon_;
    bool mounted_ = false;
    bool cut_ = false;
    std::map<std::string, TSyncs> syncsAtCut_;
    std::string why_;
};

}  // namespace testsupport
