#pragma once
// A file system of the test's own over a fresh folder, for a disk that fails
// as a user's does: a small tmpfs that fills, or an ext4 image on a loop
// device that the kernel switches read-only (its own error path, as on a
// disk error). Mounting needs root and, for the image, a loop device and
// mkfs.ext4: where the system refuses, Mounted() is false and Why() says
// why, so that the test skips saying so.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "TempFolder.h"

namespace testsupport {

class SmallFileSystem {
public:
    enum class TKind { Tmpfs, Ext4 };

    // Mounted over `over` (an existing folder, whose own files it hides
    // while mounted) where one is named, else over a fresh folder of its own.
    SmallFileSystem(TKind kind, uint64_t bytes, const std::string& over = {})
        : kind_(kind), at_(over.empty() || over.back() == '/' ? over : over + "/") {
        if (::geteuid() != 0) {
            why_ = "mounting a file system of the test's own needs root";
            return;
        }
        const std::string at = Quoted(MountPoint());
        if (kind == TKind::Tmpfs) {
            if (!Run("mount -t tmpfs -o size=" + std::to_string(bytes) + ",mode=0700 mailkeep-test " + at)) {
                why_ = "mount -t tmpfs failed here";
                return;
            }
        } else {
            image_ = image_folder_ / "disk.img";
            if (!Run("truncate -s " + std::to_string(bytes) + " " + Quoted(image_) + " && mkfs.ext4 -q -F " +
                     Quoted(image_))) {
                why_ = "mkfs.ext4 failed here";
                return;
            }
            if (!Run("mount -o loop,errors=remount-ro " + Quoted(image_) + " " + at)) {
                why_ = "an ext4 image cannot be mounted on a loop device here";
                return;
            }
        }
        mounted_ = true;
    }
    ~SmallFileSystem() {
        if (mounted_) Run("umount " + Quoted(MountPoint()) + " || umount -l " + Quoted(MountPoint()));
    }
    SmallFileSystem(const SmallFileSystem&) = delete;
    SmallFileSystem& operator=(const SmallFileSystem&) = delete;

    bool Mounted() const { return mounted_; }
    const std::string& Why() const { return why_; }
    // The mounted folder, with a trailing "/".
    const std::string& Path() const { return at_.empty() ? folder_.Path() : at_; }

    // tmpfs: the same files on a file system of the new size.
    bool Resize(uint64_t bytes) {
        return mounted_ && kind_ == TKind::Tmpfs &&
               Run("mount -o remount,size=" + std::to_string(bytes) + " " + Quoted(MountPoint()));
    }

    // ext4: the kernel's own handling of a disk error (errors=remount-ro):
    // from now on every write, sync and new file fails with EROFS.
    bool SwitchReadOnly() {
        if (!mounted_ || kind_ != TKind::Ext4) return false;
        const std::string device = Device();
        const std::string name = device.substr(device.rfind('/') + 1);
        std::ofstream trigger("/sys/fs/ext4/" + name + "/trigger_fs_error");
        trigger << "mailkeep test\n";
        trigger.close();
        return static_cast<bool>(trigger);
    }

private:
    static bool Run(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }
    static std::string Quoted(const std::string& path) { return "'" + path + "'"; }
    std::string MountPoint() const { return Path().substr(0, Path().size() - 1); }
    // The device mounted at the folder, from the system's table of mounts.
    std::string Device() const {
        std::ifstream mounts("/proc/self/mounts");
        std::string line, found;
        while (std::getline(mounts, line)) {
            std::istringstream fields(line);
            std::string device, point;
            fields >> device >> point;
            if (point == MountPoint()) found = device;
        }
        return found;
    }

    TKind kind_;
    std::string at_;
    TempFolder image_folder_;
    std::string image_;
    TempFolder folder_;
    bool mounted_ = false;
    std::string why_;
};

// TMPDIR pointed at a folder while the object lives: the test's own
// temporary folders (a program folder among them) are made there.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const std::string& folder) {
        const char* old = std::getenv("TMPDIR");
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv("TMPDIR", folder.c_str(), 1);
    }
    ~TemporaryFolderAt() {
        if (had_)
            ::setenv("TMPDIR", old_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    TemporaryFolderAt(const TemporaryFolderAt&) = delete;
    TemporaryFolderAt& operator=(const TemporaryFolderAt&) = delete;

private:
    bool had_ = false;
    std::string old_;
};

}  // namespace testsupport
