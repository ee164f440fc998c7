/*
 * Mounts a FUSE file system served by a separate program and talks to it over a Unix socket, so
 * that a test can make syncs fail, count them and cut the power. The constructor waits until the
 * program answers, or leaves the reason in why_. Cut asks for the image, saves the sync counts and
 * unmounts, in that order, since nothing can be asked once the program has stopped.
 */
#include "PowerCutDisk.h"

#include <chrono>
#include <cstring>
#include <sstream>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

namespace testsupport {

PowerCutDisk::PowerCutDisk(const std::string& seedFolder)
    : mountPoint_(top_ / "disk"), path_(mountPoint_ + "/"), socket_(top_ / "control"), log_(top_ / "daemon.log") {
    if (::geteuid() != 0) {
        why_ = "mounting a FUSE file system of the test's own needs root";
        return;
    }
    if (std::string(MAILKEEP_POWER_CUT_DISK_PROGRAM).empty()) {
        why_ = "libfuse3 was not found when the tests were built";
        return;
    }
    if (::access("/dev/fuse", R_OK | W_OK) != 0) {
        why_ = "there is no usable /dev/fuse here";
        return;
    }
    ::mkdir(mountPoint_.c_str(), 0755);
    std::vector<std::string> argv{MAILKEEP_POWER_CUT_DISK_PROGRAM, mountPoint_, socket_};
    if (!seedFolder.empty()) argv.push_back(seedFolder);
    daemon_.Start(argv, log_);
    // The daemon listens once it has mounted, or ends saying why it could not.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    // Until the program listens, Ask cannot connect and returns "", so the loop simply tries
    // again. A program that has ended cuts the wait short.
    while (std::chrono::steady_clock::now() < deadline) {
        if (Ask("ping") == "ok\n") {
            mounted_ = true;
            return;
        }
        if (daemon_.Ended()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    daemon_.Stop();
    why_ = "the FUSE mount was refused here: " + ReadWholeFile(log_);
}

PowerCutDisk::~PowerCutDisk() { Unmount(); }

// With the mount at /tmp/x/disk, "/tmp/x/disk/a/b" becomes "/a/b". Paths outside the mount come
// back unchanged.
std::string PowerCutDisk::OnDisk(const std::string& path) const {
    if (path.compare(0, path_.size(), path_) != 0) return path;
    return "/" + path.substr(path_.size());
}

bool PowerCutDisk::FailSync(const std::string& pattern, int error, int count) {
    return Ask("fail " + std::to_string(error) + " " + std::to_string(count) + " " + pattern) == "ok\n";
}

bool PowerCutDisk::ClearFailures() { return Ask("clear") == "ok\n"; }

std::map<std::string, PowerCutDisk::TSyncs> PowerCutDisk::Syncs() {
    // After the cut the program is gone, so the counts saved by Cut answer. Before it, a line such
    // as "3 1 /a b" gives ok 3, failed 1 and the path "/a b", spaces kept.
    if (cut_) return syncsAtCut_;
    std::map<std::string, TSyncs> syncs;
    std::istringstream lines(Ask("syncs"));
    TSyncs counts;
    std::string path;
    while (lines >> counts.ok >> counts.failed >> std::ws && std::getline(lines, path)) syncs[path] = counts;
    return syncs;
}

bool PowerCutDisk::Cut(const std::string& target, bool tear) {
    // Written by the disk's own program, the image cannot be on the mount.
    if (!mounted_ || cut_ || target.compare(0, path_.size(), path_) == 0) return false;
    const std::string reply = Ask(std::string("cut ") + (tear ? "1 " : "0 ") + target);
    // Must come before cut_ is set, or Syncs would return the still empty saved counts. The disk
    // counts as cut even when the reply is not "ok".
    syncsAtCut_ = Syncs();
    cut_ = true;
    Unmount();
    return reply == "ok\n";
}

// One command a connection: the daemon answers and closes.
std::string PowerCutDisk::Ask(const std::string& command) const {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // One byte less than the field, so that the zeroed address keeps its final null.
    std::strncpy(address.sun_path, socket_.c_str(), sizeof address.sun_path - 1);
    // Bounds each read, so a hung program gives a short or empty reply instead of a hung test. An
    // empty reply also stands for a failed connection, and no caller takes it for "ok".
    timeval bound{120, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound);
    std::string reply;
    const std::string line = command + "\n";
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, line.data(), line.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(line.size())) {
        char buffer[4096];
        for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return reply;
}

// Runs after a cut and again in the destructor; the second time there is nothing left to do.
// MNT_DETACH takes the mount away even while files on it are open.
void PowerCutDisk::Unmount() {
    if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
    mounted_ = false;
    if (!daemon_.Running()) return;
    daemon_.Stop();
    // The disk's program is built with the sanitizers too: what they found
    // there fails the test.
    const std::string told = ReadWholeFile(log_);
    if (told.find("Sanitizer") != std::string::npos || told.find("runtime error") != std::string::npos)
        ADD_FAILURE() << "the power-cut disk's program: " << told;
}

}  // namespace testsupport
