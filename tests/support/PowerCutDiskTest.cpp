// The disk that loses power on the test's command, through plain system
// calls: what a sync makes durable, what a failed one loses though reads
// still show it, which names survive a cut, torn pages, and the calls the
// program makes on its data folder.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <vector>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "PowerCutDisk.h"
#include "TempFolder.h"

using namespace testsupport;

namespace {

constexpr size_t kPage = 4096;

bool WriteAt(int fd, const std::string& bytes, off_t at = 0) {
    return ::pwrite(fd, bytes.data(), bytes.size(), at) == static_cast<ssize_t>(bytes.size());
}

std::string ReadAll(int fd) {
    std::string bytes;
    char buffer[65536];
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, at);
        if (n <= 0) return bytes;
        bytes.append(buffer, static_cast<size_t>(n));
        at += n;
    }
}

// 0, or the errno of the folder's sync.
int SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const int result = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    return result;
}

// A file made and written on the disk, its name synced (its bytes not).
int NewFile(PowerCutDisk& disk, const std::string& name, const std::string& bytes) {
    const int fd = ::open((disk.Path() + name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0640);
    EXPECT_GE(fd, 0) << name << ": " << std::strerror(errno);
    EXPECT_TRUE(WriteAt(fd, bytes));
    EXPECT_EQ(SyncFolder(disk.Path() + name.substr(0, name.rfind('/') + 1)), 0);
    return fd;
}

class PowerCutDiskTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!disk_.Mounted()) GTEST_SKIP() << disk_.Why();
    }
    // The disk's file after the cut, "<missing>" when it is not there.
    std::string AfterCut(const std::string& name) {
        const std::string path = image_ / name;
        return FileExists(path) ? ReadWholeFile(path) : "<missing>";
    }

    PowerCutDisk disk_;
    TempFolder image_;
};

TEST_F(PowerCutDiskTest, ASyncedFileIsOnTheDiskAndAnUnsyncedOneLosesItsBytes) {
    const std::string synced(3 * kPage + 100, 's'), unsynced(5000, 'u');
    const int a = NewFile(disk_, "synced", synced);
    ASSERT_EQ(::fsync(a), 0);
    const int b = NewFile(disk_, "unsynced", unsynced);
    EXPECT_EQ(ReadAll(b), unsynced);
    // Written after the sync: the disk keeps the synced bytes.
    ASSERT_TRUE(WriteAt(a, "later", 0));
    ::close(a);
    ::close(b);
    ASSERT_TRUE(disk_.Cut(image_.Path()));
    EXPECT_EQ(AfterCut("synced"), synced);
    EXPECT_EQ(AfterCut("unsynced"), "");
    EXPECT_EQ(::access((disk_.Path() + "synced").c_str(), F_OK), -1) << "the mount is gone";
    EXPECT_EQ(disk_.Syncs("/synced").ok, 1);
    EXPECT_EQ(disk_.Syncs("/").ok, 2);
}

// A failed fsync marks the written pages clean without writing them: reads
// still show them from the kernel's cache, in this process and another, a
// later fsync succeeds without writing them, and the cut loses them. Only a
// rewrite brings them to the disk.
TEST_F(PowerCutDiskTest, AFailedSyncLosesTheBytesThatReadsStillShow) {
    const std::string bytes(2 * kPage, 'n');
    const int lost = NewFile(disk_, "lost", bytes);
    const int rewritten = NewFile(disk_, "rewritten", bytes);
    ASSERT_TRUE(disk_.FailSync("lost", EIO, 1));
    ASSERT_TRUE(disk_.FailSync("rewritten", ENOSPC, 1));
    errno = 0;
    EXPECT_EQ(::fsync(lost), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(::fdatasync(rewritten), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(ReadAll(lost), bytes);
    const int again = ::open((disk_.Path() + "lost").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(ReadAll(again), bytes) << "a new open reads the kernel's cache";
    ::close(again);
    const std::string other = image_ / "read-by-cat";
    ASSERT_EQ(std::system(("cat '" + disk_.Path() + "lost' > '" + other + "'").c_str()), 0);
    EXPECT_EQ(ReadWholeFile(other), bytes) << "another process reads the kernel's cache";
    ::unlink(other.c_str());
    EXPECT_EQ(::fsync(lost), 0);
    ASSERT_TRUE(WriteAt(rewritten, bytes));
    EXPECT_EQ(::fsync(rewritten), 0);
    ::close(lost);
    ::close(rewritten);
    const auto syncs = disk_.Syncs();
    EXPECT_EQ(syncs.at("/lost").ok, 1);
    EXPECT_EQ(syncs.at("/lost").failed, 1);
    EXPECT_EQ(syncs.at("/rewritten").failed, 1);
    ASSERT_TRUE(disk_.Cut(image_.Path()));
    // The size reached the disk with the later sync; the bytes did not.
    EXPECT_EQ(AfterCut("lost"), std::string(bytes.size(), '\0'));
    EXPECT_EQ(AfterCut("rewritten"), bytes);
}

// Dropping the kernel's clean pages after a failed sync shows what the disk
// has. A page that the kernel did not hold before a partial write of it is
// not held after it either: it may read as the disk has it at once (this
// kernel's way), never as anything else.
TEST_F(PowerCutDiskTest, DroppedPagesAfterAFailedSyncShowTheDisksBytes) {
    const std::string old(3 * kPage, 'o');
    const int fd = NewFile(disk_, "file", old);
    ASSERT_EQ(::fsync(fd), 0);
    std::string now = std::string(kPage, 'n') + std::string(100, 'p');
    ASSERT_TRUE(WriteAt(fd, now));
    ASSERT_TRUE(disk_.FailSync("/file", EIO));
    EXPECT_EQ(::fsync(fd), -1);
    EXPECT_TRUE(ReadAll(fd) == now + old.substr(now.size())) << "the kernel's cache, the partial page too";
    ASSERT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    EXPECT_TRUE(ReadAll(fd) == old);
    ASSERT_EQ(::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED), 0);
    ASSERT_TRUE(WriteAt(fd, std::string(100, 'q'), 2 * kPage));
    EXPECT_EQ(::fsync(fd), -1);
    const std::string seen = ReadAll(fd);
    EXPECT_TRUE(seen == old || seen == old.substr(0, 2 * kPage) + std::string(100, 'q') + old.substr(2 * kPage + 100));
    ::close(fd);
    EXPECT_EQ(disk_.Syncs("/file").failed, 2);
}

// A failure's pattern names a whole path (from "/", where "*" takes in
// folders too) or the path's last names.
TEST_F(PowerCutDiskTest, AFailuresPatternNamesTheSyncsThatFail) {
    const std::vector<std::string> paths{"/a", "/a/Inbox1.dat", "/a/Uidl1.dat", "/b/Inbox1.dat"};
    ASSERT_EQ(::mkdir((disk_.Path() + "a").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((disk_.Path() + "b").c_str(), 0700), 0);
    for (const auto& path : paths)
        if (path.find('.') != std::string::npos) ::close(::creat((disk_.Path() + path.substr(1)).c_str(), 0600));
    const struct {
        const char* pattern;
        std::string failing;
    } cases[] = {
        {"Inbox*.dat", "/a/Inbox1.dat /b/Inbox1.dat "},
        {"a/Uidl1.dat", "/a/Uidl1.dat "},
        {"/a", "/a "},
        {"/a/*", "/a/Inbox1.dat /a/Uidl1.dat "},
        {"*", "/a /a/Inbox1.dat /a/Uidl1.dat /b/Inbox1.dat "},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(disk_.FailSync(c.pattern, EIO));
        std::string failing;
        for (const auto& path : paths) {
            const int fd = ::open((disk_.Path() + path.substr(1)).c_str(), O_RDONLY | O_CLOEXEC);
            if (::fsync(fd) != 0) failing += path + " ";
            ::close(fd);
        }
        EXPECT_EQ(failing, c.failing) << c.pattern;
        ASSERT_TRUE(disk_.ClearFailures());
    }
}

// A name is on the disk once its folder is synced. The program's replace
// (write a temporary file, sync it, rename it over the target, sync the
// folder) leaves the old file after a cut before the folder's sync.
TEST_F(PowerCutDiskTest, NamesAreOnTheDiskOnceTheirFolderIsSynced) {
    ASSERT_EQ(::mkdir((disk_.Path() + "kept").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((disk_.Path() + "replaced").c_str(), 0700), 0);
    ASSERT_EQ(SyncFolder(disk_.Path()), 0);
    for (const char* folder : {"kept", "replaced"}) {
        const std::string at = disk_.Path() + folder + "/";
        int fd = NewFile(disk_, std::string(folder) + "/target", "old");
        ASSERT_EQ(::fsync(fd), 0);
        ::close(fd);
        fd = ::open((at + "temp").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        ASSERT_TRUE(WriteAt(fd, "new"));
        ASSERT_EQ(::fsync(fd), 0);
        ::close(fd);
        ASSERT_EQ(::rename((at + "temp").c_str(), (at + "target").c_str()), 0);
        fd = ::open((at + "new-name").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_TRUE(WriteAt(fd, "bytes"));
        ASSERT_EQ(::fsync(fd), 0);
        ::close(fd);
    }
    ASSERT_EQ(SyncFolder(disk_.Path() + "replaced"), 0);
    // An unlink, a new folder and a failed folder sync: none reaches the disk.
    ASSERT_EQ(::unlink((disk_.Path() + "kept/target").c_str()), 0);
    ASSERT_EQ(::mkdir((disk_.Path() + "new-folder").c_str(), 0700), 0);
    ASSERT_TRUE(disk_.FailSync("/", ENOSPC, 1));
    EXPECT_EQ(SyncFolder(disk_.Path()), ENOSPC);
    ASSERT_TRUE(disk_.Cut(image_.Path()));
    EXPECT_EQ(AfterCut("kept/target"), "old");
    EXPECT_EQ(AfterCut("kept/temp"), "<missing>");
    EXPECT_EQ(AfterCut("kept/new-name"), "<missing>");
    EXPECT_EQ(AfterCut("replaced/target"), "new");
    EXPECT_EQ(AfterCut("replaced/temp"), "<missing>");
    EXPECT_EQ(AfterCut("replaced/new-name"), "bytes");
    EXPECT_FALSE(FileExists(image_ / "new-folder"));
    struct stat st {};
    ASSERT_EQ(::stat((image_ / "replaced/target").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(PowerCutDiskTest, ATornCutWritesTheFirstHalfOfEachUnsyncedPage) {
    const int fd = NewFile(disk_, "torn", std::string(2 * kPage, 'x'));
    ::close(fd);
    ASSERT_TRUE(disk_.Cut(image_.Path(), true));
    const std::string half(kPage / 2, 'x'), zeros(kPage / 2, '\0');
    EXPECT_EQ(AfterCut("torn"), half + zeros + half);
}

TEST(PowerCutDiskSeed, ASeedFolderIsOnTheDiskFromTheStart) {
    TempFolder seed, image;
    ASSERT_EQ(::mkdir((seed / "sub").c_str(), 0750), 0);
    WriteWholeFile(seed / "sub/file", "seeded");
    ASSERT_EQ(::symlink("sub/file", (seed / "link").c_str()), 0);
    PowerCutDisk disk(seed.Path());
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    EXPECT_EQ(ReadWholeFile(disk.Path() + "sub/file"), "seeded");
    EXPECT_EQ(ReadWholeFile(disk.Path() + "link"), "seeded");
    ASSERT_TRUE(disk.Cut(image.Path()));
    EXPECT_EQ(ReadWholeFile(image / "sub/file"), "seeded");
    EXPECT_EQ(ReadWholeFile(image / "link"), "seeded");
}

// The calls the program makes on its data folder work on the mount.
TEST_F(PowerCutDiskTest, TheProgramsFileCallsWork) {
    ASSERT_EQ(::mkdir((disk_.Path() + "data").c_str(), 0700), 0);
    const int folder = ::open((disk_.Path() + "data").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folder, 0);
    // Locks are the kernel's own, on a folder and on a file.
    const int other = ::open((disk_.Path() + "data").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(::flock(folder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    ::close(other);
    const int file = ::openat(folder, "file", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    const int second = ::openat(folder, "file", O_RDWR | O_CLOEXEC);
    EXPECT_EQ(::flock(file, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(::flock(second, LOCK_SH | LOCK_NB), -1);
    ::close(second);
    // Size, holes, and the name an open file has now.
    ASSERT_TRUE(WriteAt(file, "abc", 10000));
    struct stat st {};
    ASSERT_EQ(::fstat(file, &st), 0);
    EXPECT_EQ(st.st_size, 10003);
    EXPECT_EQ(::lseek(file, 0, SEEK_DATA), 0);
    EXPECT_EQ(::lseek(file, 0, SEEK_HOLE), 10003);
    EXPECT_EQ(::lseek(file, 10003, SEEK_DATA), -1);
    EXPECT_EQ(errno, ENXIO);
    ASSERT_EQ(::ftruncate(file, 5), 0);
    ASSERT_EQ(::fstat(file, &st), 0);
    EXPECT_EQ(st.st_size, 5);
    EXPECT_EQ(ReadAll(file), std::string(5, '\0'));
    EXPECT_EQ(::posix_fadvise(file, 0, 0, POSIX_FADV_DONTNEED), 0);
    ASSERT_EQ(::renameat(folder, "file", folder, "moved"), 0);
    const int path = ::openat(folder, "moved", O_PATH | O_CLOEXEC);
    ASSERT_GE(path, 0);
    char name[4096] = {};
    ASSERT_GT(::readlink(("/proc/self/fd/" + std::to_string(path)).c_str(), name, sizeof name - 1), 0);
    EXPECT_EQ(std::string(name), disk_.Path() + "data/moved");
    ::close(path);
    // A hard link (as a file written without a name gets one), a rename
    // that does not replace, and a folder removed.
    EXPECT_EQ(::linkat(folder, "moved", folder, "linked", 0), 0);
    EXPECT_EQ(::fstatat(folder, "linked", &st, 0), 0);
    EXPECT_EQ(st.st_nlink, 2u);
    EXPECT_EQ(::renameat2(folder, "moved", folder, "linked", RENAME_NOREPLACE), -1);
    EXPECT_EQ(errno, EEXIST);
    // A symbolic link, which the lock file's open refuses to follow.
    ASSERT_EQ(::symlinkat("moved", folder, "symbolic"), 0);
    EXPECT_EQ(::readlinkat(folder, "symbolic", name, sizeof name), 5);
    EXPECT_EQ(::openat(folder, "symbolic", O_RDONLY | O_NOFOLLOW | O_CLOEXEC), -1);
    EXPECT_EQ(errno, ELOOP);
    // Removed while open: a file and a folder have no link left.
    ASSERT_EQ(::mkdirat(folder, "empty", 0700), 0);
    const int removed = ::openat(folder, "empty", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    EXPECT_EQ(::unlinkat(folder, "empty", AT_REMOVEDIR), 0);
    ASSERT_EQ(::fstat(removed, &st), 0);
    EXPECT_EQ(st.st_nlink, 0u);
    ::close(removed);
    EXPECT_EQ(::unlinkat(folder, "linked", 0), 0);
    EXPECT_EQ(::unlinkat(folder, "moved", 0), 0);
    ASSERT_EQ(::fstat(file, &st), 0);
    EXPECT_EQ(st.st_nlink, 0u);
    EXPECT_EQ(::fsync(folder), 0);
    ::close(file);
    ::close(folder);
    EXPECT_EQ(disk_.Syncs("/data").ok, 1);
}

}  // namespace
