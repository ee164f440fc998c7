#include "platform/Process.h"

#include <chrono>
#include <gtest/gtest.h>

using platform::RunProcess;
using platform::TProcessOptions;

TEST(ProcessTest, PassesArgumentsUnchangedAndCollectsBothStreams) {
    // A shell receives the hostile-looking argument as data, never as code.
    auto r = RunProcess("sh", {"-c", "printf '%s|' \"$@\"; echo err >&2; exit 3", "sh", "a b", "$(touch /x);'"});
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_EQ(r.output, "a b|$(touch /x);'|");
    EXPECT_EQ(r.errors, "err\n");
    EXPECT_FALSE(r.Succeeded());
}

TEST(ProcessTest, MissingProgramIsNotStarted) {
    auto r = RunProcess("mailkeep-no-such-program", {});
    EXPECT_FALSE(r.started);
    EXPECT_FALSE(r.Succeeded());
}

TEST(ProcessTest, TimeOutKillsTheProgramAndItsChildren) {
    TProcessOptions o;
    o.timeoutMs = 300;
    auto start = std::chrono::steady_clock::now();
    // The child "sleep" keeps the output pipe open: the time-out must not wait for it.
    auto r = RunProcess("sh", {"-c", "sleep 30 & sleep 30"}, o);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timedOut);
    EXPECT_FALSE(r.Succeeded());
    EXPECT_LT(took, std::chrono::seconds(5));
}

TEST(ProcessTest, EnvironmentOverlayAndOutputLimit) {
    TProcessOptions o;
    o.environment = {"MAILKEEP_PROCESS_TEST=overlay"};
    o.maxOutput = 4;
    auto r = RunProcess("sh", {"-c", "printf %s \"$MAILKEEP_PROCESS_TEST\""}, o);
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.output, "over");
}
