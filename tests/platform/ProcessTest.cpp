/*
 * Runs real commands through RunProcess and checks the exit code, both output streams, the
 * time-out and the output limit. The last test builds a command with OwnProgramCommand and runs
 * it, the first word as the program and the rest as its arguments. That test changes the
 * environment of the test process itself, so it has to put the launcher variable back.
 */
#include "platform/Process.h"

#include <chrono>
#include <cstdlib>
#include <gtest/gtest.h>
#include <optional>

using platform::OwnProgramCommand;
using platform::RunProcess;
using platform::TProcessOptions;

TEST(ProcessTest, PassesArgumentsUnchangedAndCollectsBothStreams) {
    // A shell receives the hostile-looking argument as data, never as code.
    auto r = RunProcess("sh", {"-c", "printf '%s|' \"$@\"; echo err >&2; exit 3", "sh", "a b", "$(touch /x);'"});
    ASSERT_TRUE(r.started);
    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.exitCode, 3);
    // The shell takes the word after the script as $0, so "$@" holds the last two arguments, and
    // printf repeats its format for each.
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
    EXPECT_LT(took, std::chrono::seconds(20)) << "well before the children's end";
}

TEST(ProcessTest, EnvironmentOverlayAndOutputLimit) {
    TProcessOptions o;
    o.environment = {"MAILKEEP_PROCESS_TEST=overlay"};
    o.maxOutput = 4;
    auto r = RunProcess("sh", {"-c", "printf %s \"$MAILKEEP_PROCESS_TEST\""}, o);
    // "overlay" is cut to its first 4 bytes; reaching the limit is no failure.
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.output, "over");
}

TEST(ProcessTest, OwnProgramsStartThroughTheNamedLauncher) {
    // (A cross build's tests have it set to their emulator.)
    const char* before = std::getenv("MAILKEEP_PROGRAM_LAUNCHER");
    // Copied because setenv may invalidate the pointer from getenv; nullopt keeps "not set" apart
    // from "empty".
    const std::optional<std::string> kept = before ? std::optional<std::string>(before) : std::nullopt;

    unsetenv("MAILKEEP_PROGRAM_LAUNCHER");
    EXPECT_EQ(OwnProgramCommand("/opt/x/FiltersProbe"), std::vector<std::string>{"/opt/x/FiltersProbe"});
    setenv("MAILKEEP_PROGRAM_LAUNCHER", " ", 1);
    EXPECT_EQ(OwnProgramCommand("/opt/x/FiltersProbe"), std::vector<std::string>{"/opt/x/FiltersProbe"});

    setenv("MAILKEEP_PROGRAM_LAUNCHER", "env  MAILKEEP_LAUNCHED=yes\t", 1);
    auto command = OwnProgramCommand("sh");
    // The double space and the tab at the end must not produce empty words.
    EXPECT_EQ(command, (std::vector<std::string>{"env", "MAILKEEP_LAUNCHED=yes", "sh"}));
    command.insert(command.end(), {"-c", "printf %s \"$MAILKEEP_LAUNCHED\""});
    auto r = RunProcess(command.front(), {command.begin() + 1, command.end()});
    EXPECT_TRUE(r.Succeeded());
    EXPECT_EQ(r.output, "yes");

    // The checks above are EXPECT, not ASSERT, so a failed one still reaches this restore.
    if (kept) setenv("MAILKEEP_PROGRAM_LAUNCHER", kept->c_str(), 1);
    else unsetenv("MAILKEEP_PROGRAM_LAUNCHER");
}
