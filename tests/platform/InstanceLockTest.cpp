#include "platform/InstanceLock.h"
#include "platform/HeldFolder.h"

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"
#include "platform/FileSystem.h"

using platform::TInstanceLock;

TEST(InstanceLock, OnlyOneHolderUntilReleased) {
    testsupport::TempFolder folder;
    const std::string file = folder / "program.lock";
    TInstanceLock first, second;
    ASSERT_TRUE(first.Acquire(file));
    EXPECT_FALSE(second.Acquire(file));
    // Another process cannot take it either, nor through another path.
    ASSERT_EQ(symlink(folder.Path().c_str(), (folder / "link").c_str()), 0);
    for (const std::string& path : {file, folder / "link/program.lock", folder / "./program.lock"}) {
        pid_t child = fork();
        if (child == 0) {
            TInstanceLock other;
            _exit(other.Acquire(path) ? 1 : 0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(WEXITSTATUS(status), 0) << path;
    }
    first.Release();
    EXPECT_TRUE(second.Acquire(file));
    TInstanceLock different;
    EXPECT_FALSE(different.Acquire(folder / "missing/program.lock"));
    EXPECT_NE(different.LastError(), EWOULDBLOCK);
}

// The folder is what guards: whatever becomes of the lock file's name while
// its holder runs, nobody else gets in.
TEST(InstanceLock, TheHolderKeepsTheFolderWhateverBecomesOfTheFile) {
    testsupport::TempFolder folder;
    const std::string file = folder / "program.lock";
    TInstanceLock holder;
    ASSERT_TRUE(holder.Acquire(file));
    const struct {
        const char* what;
        std::function<void()> change;
        std::string path;
    } cases[] = {
        {"deleted", [&] { unlink(file.c_str()); }, file},
        {"replaced", [&] { testsupport::WriteWholeFile(file, "new"); }, file},
        {"another lock file beside it", [] {}, file + "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        TInstanceLock second;
        EXPECT_FALSE(second.Acquire(c.path));
        EXPECT_EQ(second.LastError(), EWOULDBLOCK);
    }
    holder.Release();
    TInstanceLock after;
    EXPECT_TRUE(after.Acquire(file));
}

// A holder of an earlier version locks only the file.
TEST(InstanceLock, AHolderOfTheFileAloneKeepsOthersOut) {
    testsupport::TempFolder folder;
    const std::string file = folder / "program.lock";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);
    TInstanceLock second;
    EXPECT_FALSE(second.Acquire(file));
    EXPECT_EQ(second.LastError(), EWOULDBLOCK);
    EXPECT_FALSE(second.Held());
    close(fd);
    EXPECT_TRUE(second.Acquire(file));
}

// A link, a folder or a FIFO in the lock file's place is refused; nothing is
// made where a link points.
TEST(InstanceLock, OnlyAPlainFileIsALockFile) {
    testsupport::TempFolder folder, outside;
    const std::string file = folder / "program.lock";
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a link to a missing file", [&] { ASSERT_EQ(symlink((outside / "made").c_str(), file.c_str()), 0); }},
        {"a link to a file", [&] {
             testsupport::WriteWholeFile(outside / "made", "");
             ASSERT_EQ(symlink((outside / "made").c_str(), file.c_str()), 0);
         }},
        {"a folder", [&] { ASSERT_EQ(mkdir(file.c_str(), 0700), 0); }},
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        unlink((outside / "made").c_str());
        unlink(file.c_str());
        rmdir(file.c_str());
        c.make();
        const bool targetExisted = access((outside / "made").c_str(), F_OK) == 0;
        TInstanceLock lock;
        EXPECT_FALSE(lock.Acquire(file));
        EXPECT_NE(lock.LastError(), EWOULDBLOCK);
        EXPECT_FALSE(lock.Held());
        EXPECT_EQ(access((outside / "made").c_str(), F_OK) == 0, targetExisted);
    }
}

// The folder locked, held on the lock's descriptor as the start holds it, is
// found out of place once its name no longer leads to it: moved aside,
// deleted, or another folder (empty, or a copy) put in its place, where a
// second start locks a folder of its own.
TEST(InstanceLock, TheHeldFolderIsFoundOutOfPlaceWhereASecondStartCanLockAnother) {
    const auto inPlace = [](const std::string& folder) {
        return platform::HeldFolderPlace(folder).kind == platform::THeldFolderPlace::InPlace;
    };
    testsupport::TempFolder top;
    const std::string data = top / "Data", aside = top / "Data.aside";
    const struct {
        const char* what;
        std::function<void()> change;
        bool inPlace;
    } cases[] = {
        {"left alone", [] {}, true},
        {"its lock file deleted", [&] { unlink((data + "/program.lock").c_str()); }, true},
        {"moved aside", [&] { ASSERT_EQ(rename(data.c_str(), aside.c_str()), 0); }, false},
        {"moved aside, an empty folder in its place",
         [&] {
             ASSERT_EQ(rename(data.c_str(), aside.c_str()), 0);
             ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
         },
         false},
        {"moved aside, a copy in its place",
         [&] {
             ASSERT_EQ(rename(data.c_str(), aside.c_str()), 0);
             std::filesystem::copy(aside, data);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
        TInstanceLock holder;
        ASSERT_TRUE(holder.Acquire(data + "/program.lock"));
        platform::HoldFolder(holder.Folder(), holder.FolderDescriptor());
        c.change();
        EXPECT_EQ(inPlace(data), c.inPlace);
        if (!c.inPlace) {
            // The folder found there now can be locked by another start (a
            // process of its own, which holds nothing).
            platform::LetGoHeldFolder();
            TInstanceLock second;
            EXPECT_EQ(second.Acquire(data + "/program.lock"), std::filesystem::is_directory(data));
            platform::HoldFolder(holder.Folder(), holder.FolderDescriptor());
        }
        // Back in place, it is the held folder again.
        if (std::filesystem::exists(aside)) {
            std::filesystem::remove_all(data);
            ASSERT_EQ(rename(aside.c_str(), data.c_str()), 0);
        }
        EXPECT_TRUE(inPlace(data));
        platform::LetGoHeldFolder();
        holder.Release();
        EXPECT_TRUE(inPlace(data)) << "nothing held";
        std::filesystem::remove_all(data);
    }
    // Deleted outright.
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    TInstanceLock holder;
    ASSERT_TRUE(holder.Acquire(data + "/program.lock"));
    platform::HoldFolder(holder.Folder(), holder.FolderDescriptor());
    ASSERT_EQ(unlink((data + "/program.lock").c_str()), 0);
    ASSERT_EQ(rmdir(data.c_str()), 0);
    EXPECT_EQ(platform::HeldFolderPlace(data).kind, platform::THeldFolderPlace::Deleted);
    platform::LetGoHeldFolder();
    // Reached through a link to it, it stays in place.
    ASSERT_EQ(mkdir(aside.c_str(), 0700), 0);
    ASSERT_EQ(symlink(aside.c_str(), (top / "link").c_str()), 0);
    TInstanceLock throughLink;
    ASSERT_TRUE(throughLink.Acquire(top / "link/program.lock"));
    platform::HoldFolder(throughLink.Folder(), throughLink.FolderDescriptor());
    EXPECT_TRUE(inPlace(top / "link"));
    platform::LetGoHeldFolder();
}
