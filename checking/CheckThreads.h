#pragma once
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

// Joins the thread on a thread kept for that, and returns at once: the
// window's thread hands a check's thread here rather than wait for it to
// end, as a lowered thread may wait long for a processor to end on. A
// thread that cannot be handed over is joined here.
void JoinAside(std::thread thread);
// Waits until every thread handed to JoinAside so far has been joined.
void WaitForThreadsJoinedAside();

}  // namespace checking
