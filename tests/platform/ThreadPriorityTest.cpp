// A worker that gives way to the window: it and the threads it starts run
// below normal priority, while the main thread and the other threads keep
// theirs.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <thread>

#include "platform/Hooks.h"

namespace {

int Niceness() {
    errno = 0;
    return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid()));
}

}  // namespace

TEST(ThreadPriority, AWorkerAndWhatItStartsGiveWayTheOtherThreadsKeepTheirs) {
    const int normal = Niceness();
    if (normal >= 19) GTEST_SKIP() << "the tests run at the lowest priority already";
    int worker = 0, started = 0;
    std::thread([&] {
        platform::LowerThreadPriority();
        worker = Niceness();
        std::thread([&] { started = Niceness(); }).join();
    }).join();
    int beside = 0;
    std::thread([&] { beside = Niceness(); }).join();
    EXPECT_GT(worker, normal);
    EXPECT_EQ(started, worker) << "a thread the worker starts inherits its priority";
    EXPECT_EQ(Niceness(), normal) << "the main thread keeps its priority";
    EXPECT_EQ(beside, normal) << "threads the main thread starts keep normal priority";
}

TEST(ThreadPriority, PromptTurnsKeepTheShareArePassedOnAndGiveWayToTheUsualOnesAsked) {
    std::thread([] {
        const int nice = Niceness();
        uint64_t usual = 0, asked = 0, started = 0, usualAgain = 0, startedAfter = 0;
        int lowered = 0, loweredAfter = 0;
        ASSERT_TRUE(platform::ReadTurnLength(usual));
        if (!platform::AskPromptTurns()) GTEST_SKIP() << "the system refuses the request";
        ASSERT_TRUE(platform::ReadTurnLength(asked));
        EXPECT_EQ(Niceness(), nice) << "no larger share is asked for";
        std::thread([&] {
            platform::ReadTurnLength(started);
            // A thread of long work asks for the usual turns, and keeps the
            // priority it has, lowered or not.
            platform::LowerThreadPriority();
            lowered = Niceness();
            EXPECT_TRUE(platform::AskUsualTurns());
            platform::ReadTurnLength(usualAgain);
            loweredAfter = Niceness();
            std::thread([&] { platform::ReadTurnLength(startedAfter); }).join();
        }).join();
        if (usual == 0) GTEST_SKIP() << "the system does not tell turn lengths";
        EXPECT_EQ(asked, 1000000u);
        EXPECT_EQ(started, asked) << "a thread it starts inherits the short turns";
        EXPECT_EQ(usualAgain, usual);
        EXPECT_EQ(startedAfter, usual);
        EXPECT_EQ(loweredAfter, lowered);
    }).join();
}
