#pragma once
// The program's end asked for from outside (SIGTERM, SIGHUP, the end of the
// desktop session). The signal handler sets it at once, so it holds even
// while the main thread is busy: long work on any thread polls it to stop
// early and leave its files whole, and the start goes no further.
#include <atomic>

namespace platform {

namespace detail {
inline constinit std::atomic<bool> terminationRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");
}  // namespace detail

// Safe in a signal handler and on any thread.
inline void RequestTermination() { detail::terminationRequested.store(true, std::memory_order_relaxed); }
inline bool TerminationRequested() { return detail::terminationRequested.load(std::memory_order_relaxed); }
// Takes the request back, for a process that goes on after it was handled.
inline void ClearTerminationRequest() { detail::terminationRequested.store(false, std::memory_order_relaxed); }

}  // namespace platform
