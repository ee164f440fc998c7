#pragma once
// The program's locks, each counted for the thread that holds it. No box and
// no nested event loop runs while the main thread holds one (a worker that
// waits for the lock would wait for the user): the box entry points ask
// AnyLockHeld and let the box wait for the event loop instead.
#include <mutex>

namespace platform {

namespace detail {
inline thread_local int locksHeld = 0;
}

// How many of the program's locks the calling thread holds now.
inline int LocksHeldByThisThread() { return detail::locksHeld; }
inline bool AnyLockHeld() { return detail::locksHeld > 0; }
// For a lock of another kind (the record files' open locks) to be counted.
inline void NoteLockTaken() { ++detail::locksHeld; }
inline void NoteLockLetGo() { --detail::locksHeld; }

// A mutex that is counted while held; used as the standard one is.
template <class TMutexKind>
class TCountedMutex {
public:
    void lock() {
        mutex_.lock();
        NoteLockTaken();
    }
    bool try_lock() {
        if (!mutex_.try_lock()) return false;
        NoteLockTaken();
        return true;
    }
    void unlock() {
        NoteLockLetGo();
        mutex_.unlock();
    }

private:
    TMutexKind mutex_;
};

using TMutex = TCountedMutex<std::mutex>;
using TRecursiveMutex = TCountedMutex<std::recursive_mutex>;

}  // namespace platform
