#pragma once
// A witness of the stretches in which the machine ran none of our threads.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

// A thread of the highest real-time priority that asks to wake every
// millisecond and notes each stretch in which it woke late. Nothing of the
// process's own (no lock, no priority, no amount of work) keeps such a
// thread from a processor: when it is late, the machine itself ran nothing
// of ours (the host held the virtual machine, or the kernel kept the
// processor). It needs the right to real-time priority (root); without it
// Running() is false and it notes nothing.
class TStallWitness {
public:
    TStallWitness();
    ~TStallWitness();
    TStallWitness(const TStallWitness&) = delete;
    TStallWitness& operator=(const TStallWitness&) = delete;

    bool Running() const { return running_; }

    // Of the stretch [fromNs, toNs] of the monotonic clock, how many
    // milliseconds the witness was held.
    double HeldMsWithin(int64_t fromNs, int64_t toNs) const;

    // How many times it was held longer than minMs, and the longest.
    std::pair<int, double> HeldLongerThan(double minMs) const;

    static int64_t NowNs();

private:
    void Watch();

    std::atomic<bool> stop_{false};
    bool running_ = false;
    mutable std::mutex lock_;
    // Stretches from when it should have woken to when it woke, for wakes
    // more than a millisecond late.
    std::vector<std::pair<int64_t, int64_t>> held_;
    std::thread thread_;
};

}  // namespace bench
