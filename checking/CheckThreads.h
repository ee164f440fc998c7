#pragma once
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>

// Check threads give way to the window alike. One check alone keeps normal
// priority: it competes with the window for little, and with other
// programs on the machine as they compete with each other. Once a second
// check runs beside it, every thread of every check (the checks' own and the
// threads they start) is lowered at once, and so is every check or thread
// that starts while any is lowered; so the number of checks running, not the
// order of a round, decides who slows down. A lowered thread stays lowered
// until it ends (the system lets a program raise no thread again). A check
// thread runs in the system's usual turns, whatever turns the thread that
// started it has.
namespace checking {

class TCheckThread {
public:
    enum class TKind { Check, Helper };
    // For the lifetime of the scope the calling thread is one of a check's.
    explicit TCheckThread(TKind kind);
    ~TCheckThread();
    TCheckThread(const TCheckThread&) = delete;
    TCheckThread& operator=(const TCheckThread&) = delete;

private:
    long id_;
    bool check_;
};

// How long a check that cannot start is tried again: a check ending
// meanwhile may leave room for it.
constexpr uint32_t StartRetryMs = 10000;

// Starts a thread that runs `body` from a thread kept for that, and returns
// at once: mapping a new thread's stack takes the process's address-space
// lock, which the window's thread may wait long for while lowered check
// threads hold it. The new thread is stored in `into` before `body` runs, so
// `body` may hand it on. When the system has no room for another thread, the
// start is tried again for StartRetryMs; then `failed` runs, with the cause,
// on the thread kept for starting (`into` stays empty). `failed` must end
// what the start was for whatever else in it fails (a check ends as a failed
// one and frees its slot): nothing else will, and what it raises is only
// written to the standard error output. Where the thread kept for starting
// cannot be started, the thread is started here, and a failure to start it
// is thrown.
void StartAside(std::thread& into, std::function<void()> body, std::function<void(std::exception_ptr)> failed);
// Starts the threads kept for starting and joining threads, if they are not
// running yet: the window's thread starts them as it starts, rather than at
// its first check.
void PrepareThreadsAside();

// Joins the thread on a thread kept for that, and returns at once: the
// window's thread hands a check's thread here rather than wait for it to
// end, as a lowered thread may wait long for a processor to end on. Then
// `afterJoin` runs there (what it raises is written to the standard error
// output). A thread that cannot be handed over is joined here, and
// `afterJoin` runs here.
void JoinAside(std::thread thread, std::function<void()> afterJoin = {});
// Waits until every thread handed to JoinAside so far has been joined and
// its afterJoin has run, for up to timeoutMs; false when some have not by
// then (they are joined when they end, without a wait).
bool WaitForThreadsJoinedAside(uint32_t timeoutMs);

}  // namespace checking
