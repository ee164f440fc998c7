/*
 * One lock-free flag, set, polled and cleared by the functions below.
 */
#include "platform/StopRequest.h"

#include <atomic>

namespace platform {

namespace {
std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
}  // namespace

// Relaxed order is enough: the flag stands alone and publishes no other data.
void RequestStop() { stopRequested.store(true, std::memory_order_relaxed); }

bool StopRequested() { return stopRequested.load(std::memory_order_relaxed); }

void ClearStopRequest() { stopRequested.store(false, std::memory_order_relaxed); }

}  // namespace platform
