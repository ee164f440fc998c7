#include "platform/InstanceLock.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

using platform::TInstanceLock;

TEST(InstanceLock, OnlyOneHolderUntilReleased) {
    const std::string name = "/tmp/some/program/folder/bwkmailkeep-test-" + std::to_string(getpid());
    TInstanceLock first, second;
    ASSERT_TRUE(first.Acquire(name));
    EXPECT_FALSE(second.Acquire(name));
    // Another process cannot take it either.
    pid_t child = fork();
    if (child == 0) {
        TInstanceLock other;
        _exit(other.Acquire(name) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    first.Release();
    EXPECT_TRUE(second.Acquire(name));
    TInstanceLock different;
    EXPECT_TRUE(different.Acquire(name + "x"));
}
