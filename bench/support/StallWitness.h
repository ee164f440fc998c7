#pragma once
// A witness of the stretches in which a processor ran none of our threads.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace bench {

// On each processor, a thread of the highest real-time priority, bound to
// it, that asks to wake every millisecond and notes each stretch in which it
// woke late. Nothing of the process's own (no lock, no priority, no amount
// of work in our threads) keeps such a thread from its processor: when it is
// late, that processor ran nothing of ours (the host did not run it, or the
// kernel kept it). A thread waiting on that processor's queue meanwhile
// waited for the machine. It needs the right to real-time priority (root);
// without it Running() is false and it notes nothing.
class TStallWitness {
public:
    TStallWitness();
    ~TStallWitness();
    TStallWitness(const TStallWitness&) = delete;
    TStallWitness& operator=(const TStallWitness&) = delete;

    bool Running() const { return running_; }

    // Of the stretch [fromNs, toNs] of the monotonic clock, how many
    // milliseconds the witness of the processor was held (0 for a processor
    // without one); for processor -1, the most any witness was held.
    double HeldMsWithin(int64_t fromNs, int64_t toNs, int processor) const;

    // How many times a witness was held longer than minMs, and the longest.
    std::pair<int, double> HeldLongerThan(double minMs) const;

    static int64_t NowNs();

private:
    struct TWatch {
        int processor = -1;
        // 1 once it runs at its priority, -1 when that was refused.
        std::atomic<int> started{0};
        mutable std::mutex lock;
        // Stretches from when it should have woken to when it woke, for
        // wakes more than a millisecond late.
        std::vector<std::pair<int64_t, int64_t>> held;
        std::thread thread;
    };
    void Watch(TWatch& watch);

    std::atomic<bool> stop_{false};
    bool running_ = false;
    std::vector<std::unique_ptr<TWatch>> watches_;
};

}  // namespace bench
