#pragma once
// Calls from other threads for the main thread. Every thread hands its calls
// over in a lane of its own; the main thread runs each lane's calls in the
// order they were handed over, taking the lanes in turns, and works on them a
// few milliseconds at a time, returning to its event loop in between, so that
// a window stays answerable however much the threads hand over. While calls
// keep coming, the main thread looks for them now and then instead of being
// woken for each. A thread that waits for its calls hurries them (Synchronize
// does), and so does a thread's end. What a call captured is destroyed by the
// thread that handed it over, at its next hand-over or at its end; a call that
// the main thread runs after that end goes with the thread's lane, on the main
// thread. A call may run an event loop of its own (a box): the calls of every
// lane, its own lane's later ones too, go on running in it. Needs a
// QCoreApplication whose event loop runs (or whose events the main thread
// processes) while threads hand calls over.
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>

#include "platform/Locks.h"

// The main thread's waits. A check's threads run at lowered priority once two
// checks run (CheckThreads.h), and one of them that holds a lock may wait
// long for a processor: the window's thread is not to wait on a lock such a
// thread may hold for long. The locks it takes, and those it only tries:
// - It only tries, and never waits for: each lane's lock here, and the locks
//   of the steps handed to WhenFreeOnMainThread: a check's lock of the
//   records it handed over (TCheckAccount), and the mail files' open lock at
//   a check's start (TCheckAccounts, which holds it across the opens of the
//   check's files). A lane found held is passed over, and a pass that finds
//   every lane held comes back when one is let go; a step whose lock is held
//   waits, and the passes try it again after a moment each. Neither spins
//   nor sleeps on the lock.
// - It takes locks a lowered thread holds only briefly (a push, a pop, a
//   count, a socket's close) and never across a box: the turns and a
//   Synchronize call's wait here, the connections' registry
//   (platform/Connection), the damage notices waiting for it
//   (records/DataFile), an inbox's tally of pending kills, a check's hold
//   on its owner (TCheckAccount::Abandon).
// - It takes locks shared only with threads of its own priority: those of
//   the threads kept for starting and joining (CheckThreads), a mark word's
//   (a re-filtering run).
// - It still takes, and may wait for, the record files' open locks outside a
//   check's start: as it opens or closes a file of its own (an inbox shown,
//   the filters file), while a check may hold the same lock opening or
//   closing its files (the last closer syncs the file under it).
// - The C library's locks: its heap's, which a check thread takes when it
//   frees a block the window's thread made (the lanes keep their room for run
//   calls with the lane, and an ended check is deleted on the joining
//   thread), and the address-space lock, which a new thread's stack takes
//   (check threads are started aside) and the heap's growth (below).
// The process-wide settings made for the window's thread are gathered in
// SetUpTheWindowsThread.

namespace checking {

// The settings made for the window's thread's latency, on that thread as the
// program starts, with what each was measured to do in the window benchmark
// under load:
// - Short turns of the processor (platform::AskPromptTurns), passed on to
//   the threads it starts, the toolkit's painting helpers among them (check
//   threads and re-filtering runs ask for the usual ones again): the Inbox
//   view's worst delay was 16.9-48.5 ms over 14 runs with them, 22.2-56.5 ms
//   without (over 50 ms in none of the 14 against 2); passed on to the
//   helpers, the window's longest wait for one fell from 65.8 ms to 5.2 ms.
// - A heap that grows and shrinks in 8 MiB steps (platform::AskSteadyHeap):
//   the window's thread slept up to 62.4 ms growing its heap, on the
//   address-space lock lowered check threads held; with the setting it grows
//   its heap no more during two rounds of ten checks (21 times before).
// - One painting helper (the toolkit's global thread pool at one thread):
//   a tall strip is painted in pieces, each on a helper, and the window waits
//   for all of them; it waited up to 31.8 ms for the last of eight to get a
//   processor. One helper takes the pieces in turn.
// A setting the system or the allocator refuses changes nothing.
void SetUpTheWindowsThread();

// Runs a call on the main thread while the calling thread waits, in turn
// with the calls the thread handed over before. An exception thrown by the
// call is carried back and raised again in the caller. On the main thread
// itself the call runs at once.
void Synchronize(const std::function<void()>& call);

// Runs a call on the main thread without waiting for it (at once when
// called there). Calls from one thread run in the order they were made,
// also among Synchronize calls. What the call raises is dropped on the main
// thread. False when there is no main thread to take it.
bool Post(std::function<void()> call);

// A thread about to wait for what its handed calls do: the main thread takes
// them up now rather than at its next look.
void HurryHandedCalls();

// How many calls the calling thread has handed over to the main thread's
// turns so far (equal counts: it handed nothing over in between).
uint64_t CallsHandedByThisThread();

// Main thread: calls handed over wait for their turn.
bool HandedCallsWaiting();

// Main thread: runs handed calls now, for a few milliseconds, as the event
// loop would (for a wait that serves them without running the loop).
void RunHandedCalls();

// A lock of the program's for WhenFreeOnMainThread: `lock` is tried, taken
// and let go through the three functions.
struct TStepLock {
    void* lock;
    bool (*tryLock)(void*);
    void (*take)(void*);
    void (*letGo)(void*);
};
void WhenFreeOnMainThread(TStepLock lock, std::function<void()> step);
// Main thread: a step handed to WhenFreeOnMainThread for `lock` still waits
// for it (a check's start waiting for the mail files' open lock, say).
bool StepWaitsFor(const void* lock);

// Runs `step` under `lock` on the main thread without waiting for a thread
// that holds it (a worker others keep from the processor would keep the
// window waiting). At once when the lock is free and no step handed over
// earlier for it still waits; else the step waits, and the hand-over's
// passes try the lock again, as they try a held lane, after a moment each
// until it is free. The steps for one lock run in the order they were
// handed over. What a step that waited raises is written to the standard
// error output; one that runs at once raises to the caller.
// The lock is used until the step has run, and not after it: its owner
// keeps it until then (a check waits for its steps before it ends).
// Off the main thread, or without an application, the step takes the lock
// as usual. `TLockable`: platform::TMutex, records::TLock, any lock with
// try_lock, lock and unlock.
template <class TLockable>
void WhenFreeOnMainThread(TLockable& lock, std::function<void()> step) {
    WhenFreeOnMainThread(TStepLock{&lock, [](void* l) { return static_cast<TLockable*>(l)->try_lock(); },
                                   [](void* l) { static_cast<TLockable*>(l)->lock(); },
                                   [](void* l) { static_cast<TLockable*>(l)->unlock(); }},
                         std::move(step));
}

// A thread's calls for the main thread, handed over as Post does: in turn
// with that thread's Synchronize calls (a call handed over before a
// Synchronize runs before it).
class TMainThreadQueue {
public:
    // What a handed call raises goes to onFailure, on the main thread (to
    // the standard error output when there is none, or when it fails too).
    explicit TMainThreadQueue(std::function<void(std::exception_ptr)> onFailure = {});

    // False when there is no main thread to take the call (it did not run).
    bool Hand(std::function<void()> call);

private:
    std::shared_ptr<const std::function<void(std::exception_ptr)>> onFailure_;
};

}  // namespace checking
