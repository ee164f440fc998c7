#include "platform/TestSeam.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/Stream.h"

// A scope keeps the hooks of the one around it and changes only its own;
// its end puts that one back, and the outermost's end leaves none installed.
TEST(TestSeam, AScopeAddsToTheSeamAroundItAndPutsItBack) {
    ASSERT_EQ(platform::InstalledTestSeam(), nullptr);
    EXPECT_EQ(platform::SyncHookFailure("/f"), 0);
    {
        const platform::TTestSeamScope outer([](platform::TTestSeam& with) {
            with.SyncFailure = [](const std::string&) { return EIO; };
            with.UpdateCaFile = "outer.pem";
        });
        {
            const platform::TTestSeamScope inner([](platform::TTestSeam& with) { with.UpdateCaFile = "inner.pem"; });
            EXPECT_EQ(platform::SyncHookFailure("/f"), EIO);
            EXPECT_EQ(platform::InstalledTestSeam()->UpdateCaFile, "inner.pem");
        }
        EXPECT_EQ(platform::SyncHookFailure("/f"), EIO);
        EXPECT_EQ(platform::InstalledTestSeam()->UpdateCaFile, "outer.pem");
    }
    EXPECT_EQ(platform::InstalledTestSeam(), nullptr);
    EXPECT_EQ(platform::SyncHookFailure("/f"), 0);
}
