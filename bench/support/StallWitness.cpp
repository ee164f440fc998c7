#include "StallWitness.h"

#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <algorithm>

namespace bench {

namespace {

constexpr int64_t kStepNs = 1'000'000;
// Lateness below this is the usual cost of a wake-up, not a stall.
constexpr int64_t kNotedFromNs = 1'000'000;

}  // namespace

int64_t TStallWitness::NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

TStallWitness::TStallWitness() {
    std::atomic<int> started{0};
    thread_ = std::thread([this, &started] {
        sched_param top{};
        top.sched_priority = sched_get_priority_max(SCHED_FIFO);
        const bool raised = pthread_setschedparam(pthread_self(), SCHED_FIFO, &top) == 0;
        started.store(raised ? 1 : -1);
        started.notify_one();
        if (raised) Watch();
    });
    started.wait(0);
    running_ = started.load() == 1;
}

TStallWitness::~TStallWitness() {
    stop_.store(true);
    thread_.join();
}

void TStallWitness::Watch() {
    int64_t due = NowNs() + kStepNs;
    while (!stop_.load(std::memory_order_relaxed)) {
        timespec at{static_cast<time_t>(due / 1'000'000'000), static_cast<long>(due % 1'000'000'000)};
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        const int64_t woke = NowNs();
        if (woke - due > kNotedFromNs) {
            std::lock_guard<std::mutex> hold(lock_);
            held_.emplace_back(due, woke);
        }
        due = std::max(due, woke) + kStepNs;
    }
}

double TStallWitness::HeldMsWithin(int64_t fromNs, int64_t toNs) const {
    std::lock_guard<std::mutex> hold(lock_);
    int64_t total = 0;
    for (const auto& [due, woke] : held_) {
        const int64_t from = std::max(due, fromNs), to = std::min(woke, toNs);
        if (to > from) total += to - from;
    }
    return static_cast<double>(total) / 1e6;
}

std::pair<int, double> TStallWitness::HeldLongerThan(double minMs) const {
    std::lock_guard<std::mutex> hold(lock_);
    int count = 0;
    double longest = 0;
    for (const auto& [due, woke] : held_) {
        const double ms = static_cast<double>(woke - due) / 1e6;
        longest = std::max(longest, ms);
        count += ms > minMs;
    }
    return {count, longest};
}

}  // namespace bench
