#include "platform/InstanceLock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TempFolder.h"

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
    EXPECT_TRUE(different.Acquire(file + "x"));
    EXPECT_FALSE(different.Acquire(folder / "missing/program.lock"));
}
