// A thread joined aside: the caller goes on while the thread still runs, and
// the wait for the threads handed over returns once each has ended and what
// was to follow it has run.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "checking/CheckThreads.h"

TEST(CheckThreads, AThreadJoinedAsideDoesNotHoldTheCallerAndIsWaitedForAtTheEnd) {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> toldToEnd{false};
    std::atomic<bool> ended{false};
    std::thread worker([released, &toldToEnd, &ended] {
        // A hang's bound: were the caller held until the thread ends, it
        // would never release it.
        toldToEnd = released.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
        ended = true;
    });
    // What is to follow the thread's end (a check's object, which the
    // thread used to its last line) comes after it, and off the caller.
    std::atomic<bool> followedTheEnd{false};
    std::thread::id followedOn;
    checking::JoinAside(std::move(worker), [&] {
        followedTheEnd = ended.load();
        followedOn = std::this_thread::get_id();
    });
    EXPECT_FALSE(worker.joinable());
    EXPECT_FALSE(ended);
    release.set_value();
    // A hang's bound, as above.
    EXPECT_TRUE(checking::WaitForThreadsJoinedAside(120000));
    EXPECT_TRUE(ended);
    EXPECT_TRUE(toldToEnd) << "the caller waited for the thread to end";
    EXPECT_TRUE(followedTheEnd);
    EXPECT_NE(followedOn, std::this_thread::get_id());
    // Nothing handed over: the wait returns at once, and so does an empty
    // hand-over, whose follower runs in place.
    bool followed = false;
    checking::JoinAside(std::thread(), [&followed] { followed = true; });
    EXPECT_TRUE(followed);
    EXPECT_TRUE(checking::WaitForThreadsJoinedAside(0));
}
