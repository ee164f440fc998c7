#pragma once
// The millisecond tick counter and sleeping, replaceable so that tests of
// waits and retries need not wait.
#include <cstdint>

namespace platform {

class TTickClock {
public:
    virtual ~TTickClock() = default;
    // Milliseconds since some fixed point, wrapping at 2^32.
    virtual uint32_t GetTickCount() = 0;
    virtual void Sleep(uint32_t ms) = 0;
};

// The clock in use (the system's monotonic clock unless a test set another).
TTickClock& TickClock();
// Installs a clock; nullptr puts the system clock back.
void SetTickClock(TTickClock* clock);

inline uint32_t GetTickCount() { return TickClock().GetTickCount(); }
inline void Sleep(uint32_t ms) { TickClock().Sleep(ms); }
// Milliseconds from `start` to now. A clock that went back (or wrapped)
// moves `start` to now, so the wait counts again from there.
inline uint32_t MsSince(uint32_t& start) {
    const uint32_t now = GetTickCount();
    if (now < start) start = now;
    return now - start;
}

}  // namespace platform
