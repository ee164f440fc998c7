/*
 * Detects times when a processor could not run even a top-priority thread. The constructor pins
 * one real-time thread to each allowed processor, and each loops in Watch, adding its late wakes
 * to a list of its own. The two queries lock those lists one at a time, so they can be called
 * while the watching goes on. Destruction raises a shared stop flag and joins the threads.
 */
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
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) return;
    running_ = true;
    for (int processor = 0; processor < CPU_SETSIZE; ++processor) {
        if (!CPU_ISSET(processor, &allowed)) continue;
        auto watch = std::make_unique<TWatch>();
        watch->processor = processor;
        // Stays valid after the unique_ptr moves into watches_, as the TWatch itself does not
        // move.
        TWatch* w = watch.get();
        watch->thread = std::thread([this, w] {
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(w->processor, &one);
            sched_param top{};
            top.sched_priority = sched_get_priority_max(SCHED_FIFO);
            const bool raised = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0 &&
                                pthread_setschedparam(pthread_self(), SCHED_FIFO, &top) == 0;
            w->started.store(raised ? 1 : -1);
            w->started.notify_one();
            if (raised) Watch(*w);
        });
        // Blocks until the thread has stored 1 or -1, so a single refusal leaves running_ false.
        w->started.wait(0);
        running_ = running_ && w->started.load() == 1;
        watches_.push_back(std::move(watch));
    }
    running_ = running_ && !watches_.empty();
}

TStallWitness::~TStallWitness() {
    stop_.store(true);
    for (auto& watch : watches_) watch->thread.join();
}

void TStallWitness::Watch(TWatch& watch) {
    int64_t due = NowNs() + kStepNs;
    while (!stop_.load(std::memory_order_relaxed)) {
        timespec at{static_cast<time_t>(due / 1'000'000'000), static_cast<long>(due % 1'000'000'000)};
        // An absolute deadline keeps time lost before the call from shifting the wake-up.
        clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr);
        const int64_t woke = NowNs();
        if (woke - due > kNotedFromNs) {
            std::lock_guard<std::mutex> hold(watch.lock);
            watch.held.emplace_back(due, woke);
        }
        // Counting on from the later time notes one hold once: due at 5 ms and woken at 9 ms, the
        // next is due at 10 ms, not 6.
        due = std::max(due, woke) + kStepNs;
    }
}

double TStallWitness::HeldMsWithin(int64_t fromNs, int64_t toNs, int processor) const {
    int64_t most = 0;
    for (const auto& watch : watches_) {
        if (processor >= 0 && watch->processor != processor) continue;
        std::lock_guard<std::mutex> hold(watch->lock);
        int64_t total = 0;
        for (const auto& [due, woke] : watch->held) {
            // Clips to the window: a stretch of 5 to 9 ms within 7 to 20 ms adds 2 ms. A hold
            // still going on is not in the list yet.
            const int64_t from = std::max(due, fromNs), to = std::min(woke, toNs);
            if (to > from) total += to - from;
        }
        most = std::max(most, total);
    }
    return static_cast<double>(most) / 1e6;
}

std::pair<int, double> TStallWitness::HeldLongerThan(double minMs) const {
    int count = 0;
    double longest = 0;
    for (const auto& watch : watches_) {
        std::lock_guard<std::mutex> hold(watch->lock);
        for (const auto& [due, woke] : watch->held) {
            const double ms = static_cast<double>(woke - due) / 1e6;
            // Taken over every noted stretch, including those not above minMs.
            longest = std::max(longest, ms);
            count += ms > minMs;
        }
    }
    return {count, longest};
}

}  // namespace bench
