#include "checking/CheckThreads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <vector>

#include "platform/Hooks.h"
#include "platform/Locks.h"

namespace checking {

namespace {

struct TCheckThreads {
    platform::TMutex mutex;
    std::vector<long> threads;
    int checks = 0;
    bool lowered = false;
};

// Never destroyed: check threads may end while the process ends.
TCheckThreads& Registry() {
    static auto* threads = new TCheckThreads;
    return *threads;
}

struct TJoiner {
    std::mutex mutex;
    std::condition_variable handed;
    std::condition_variable joined;
    std::deque<std::thread> waiting;
    int unjoined = 0;  // handed over and not joined yet
    bool started = false;

    void Work() {
        std::unique_lock lock(mutex);
        for (;;) {
            handed.wait(lock, [this] { return !waiting.empty(); });
            std::thread next = std::move(waiting.front());
            waiting.pop_front();
            lock.unlock();
            next.join();
            lock.lock();
            --unjoined;
            joined.notify_all();
        }
    }
};

// Never destroyed, and its thread never ends: threads may be handed over
// while the process ends.
TJoiner& Joiner() {
    static auto* joiner = new TJoiner;
    return *joiner;
}

}  // namespace

void JoinAside(std::thread thread) {
    if (!thread.joinable()) return;
    TJoiner& j = Joiner();
    {
        std::lock_guard lock(j.mutex);
        if (!j.started) {
            try {
                std::thread([&j] { j.Work(); }).detach();
                j.started = true;
            } catch (const std::system_error&) {
            }
        }
        if (j.started) {
            j.waiting.push_back(std::move(thread));
            ++j.unjoined;
        }
    }
    if (thread.joinable()) {
        thread.join();  // no joiner could be started: as before
        return;
    }
    j.handed.notify_one();
}

void WaitForThreadsJoinedAside() {
    TJoiner& j = Joiner();
    std::unique_lock lock(j.mutex);
    j.joined.wait(lock, [&j] { return j.unjoined == 0; });
}

TCheckThread::TCheckThread(TKind kind) : id_(platform::CurrentThreadId()), check_(kind == TKind::Check) {
    // A thread the window's thread starts inherits its short turns; a
    // check's runs in the usual ones.
    platform::AskUsualTurns();
    TCheckThreads& r = Registry();
    std::lock_guard lock(r.mutex);
    r.threads.push_back(id_);
    if (check_) ++r.checks;
    if (r.lowered) {
        platform::LowerThreadPriority(id_);
    } else if (r.checks >= 2) {
        r.lowered = true;
        for (long thread : r.threads) platform::LowerThreadPriority(thread);
    }
}

TCheckThread::~TCheckThread() {
    TCheckThreads& r = Registry();
    std::lock_guard lock(r.mutex);
    if (auto it = std::find(r.threads.begin(), r.threads.end(), id_); it != r.threads.end()) r.threads.erase(it);
    if (check_) --r.checks;
    if (r.threads.empty()) r.lowered = false;
}

}  // namespace checking
