/*
 * Keeps one process-wide clock behind an atomic pointer, which starts at the system clock.
 */
#include "platform/Clock.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace platform {

namespace {
class TSystemTickClock : public TTickClock {
public:
    uint32_t GetTickCount() override {
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count();
        // The cast keeps the low 32 bits, so the count starts again at 0 after about 49.7 days.
        return static_cast<uint32_t>(ms);
    }
    void Sleep(uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

TSystemTickClock systemClock;
std::atomic<TTickClock*> current{&systemClock};
}  // namespace

TTickClock& TickClock() { return *current.load(); }

// An installed clock stays the caller's and must outlive its use.
void SetTickClock(TTickClock* clock) { current.store(clock ? clock : &systemClock); }

}  // namespace platform
