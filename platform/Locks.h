#pragma once
// The program's locks, each counted for the thread that holds it (the record
// files' open locks too: records::TLock is built on TRecursiveMutex). No box
// and no nested event loop runs while the main thread holds one (a worker
// that waits for the lock would wait for the user): the box entry points ask
// AnyLockHeld and let the box wait for the event loop instead.
#include <mutex>

namespace platform {

namespace detail {
inline thread_local int locksHeld = 0;
}

// Whether the calling thread holds any of the program's locks now.
inline bool AnyLockHeld() { return detail::locksHeld > 0; }

// A mutex that is counted while held; used as the standard one is.
template <class TMutexKind>
class TCountedMutex {
public:
    void lock() {
        mutex_.lock();
        ++detail::locksHeld;
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        ++detail::locksHeld;
        return true;
    }
    void unlock() {
        --detail::locksHeld;
        mutex_.unlock();
    }

private:
    TMutexKind mutex_;
};

using TMutex = TCountedMutex<std::mutex>;
using TRecursiveMutex = TCountedMutex<std::recursive_mutex>;

}  // namespace platform
