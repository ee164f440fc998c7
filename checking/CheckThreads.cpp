#include "checking/CheckThreads.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <system_error>
#include <utility>
#include <vector>

#include "checking/ExceptionText.h"
#include "platform/Clock.h"
#include "platform/Hooks.h"
#include "platform/Locks.h"
#include "platform/TestSeam.h"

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

void RunAfterJoin(const std::function<void()>& afterJoin) {
    if (!afterJoin) return;
    try {
        afterJoin();
    } catch (...) {
        // Nothing may leave the joining thread.
        std::fprintf(stderr, "%s\n", ExceptionText(std::current_exception()).c_str());
    }
}

struct TJoiner {
    std::mutex mutex;
    std::condition_variable handed;
    std::condition_variable joined;
    struct TJoin {
        std::thread thread;
        std::function<void()> afterJoin;
    };
    std::deque<TJoin> waiting;
    int unjoined = 0;  // handed over and not joined yet (or its afterJoin not run)
    bool started = false;

    void Work() {
        std::unique_lock lock(mutex);
        for (;;) {
            handed.wait(lock, [this] { return !waiting.empty(); });
            TJoin next = std::move(waiting.front());
            waiting.pop_front();
            lock.unlock();
            next.thread.join();
            RunAfterJoin(next.afterJoin);
            next = {};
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

struct TStart {
    std::thread* into;
    std::function<void()> body;
    std::function<void(std::exception_ptr)> failed;
};

// Starts a thread for `start`, stored in its `into` before its body runs.
// Throws what starting it threw.
void StartNow(const std::shared_ptr<TStart>& start) {
    if (const auto seam = platform::InstalledTestSeam(); seam && seam->RefuseThreadStart && seam->RefuseThreadStart())
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                "Cannot start a thread");
    auto stored = std::make_shared<std::binary_semaphore>(0);
    *start->into = std::thread([start, stored] {
        stored->acquire();
        start->body();
    });
    stored->release();
}

struct TStarter {
    std::mutex mutex;
    std::condition_variable handed;
    std::deque<std::shared_ptr<TStart>> waiting;
    bool started = false;

    void Work() {
        std::unique_lock lock(mutex);
        for (;;) {
            handed.wait(lock, [this] { return !waiting.empty(); });
            std::shared_ptr<TStart> next = std::move(waiting.front());
            waiting.pop_front();
            lock.unlock();
            Start(next);
            lock.lock();
        }
    }

    static void Start(const std::shared_ptr<TStart>& start) {
        uint32_t begin = platform::GetTickCount();
        for (;;) {
            std::exception_ptr failure;
            try {
                StartNow(start);
                return;
            } catch (const std::system_error&) {
                failure = std::current_exception();
            }
            if (platform::MsSince(begin) >= StartRetryMs) {
                try {
                    start->failed(failure);
                } catch (...) {
                    // Nothing may leave the thread, and nothing here can end
                    // what the start was for: `failed` ends it whatever else
                    // in it fails, and what it raised comes from that end's
                    // own last step (a check's hand-over of its end to the
                    // main thread, see StartAside). What it raised is told.
                    std::fprintf(stderr, "%s\n", ExceptionText(std::current_exception()).c_str());
                }
                return;
            }
            platform::Sleep(10);
        }
    }
};

// Never destroyed, and its thread never ends, like the joiner's.
TStarter& Starter() {
    static auto* starter = new TStarter;
    return *starter;
}

// Starts a thread running `work` on `owner`, once; false where the system
// could not start it.
template <class Owner>
bool EnsureStarted(Owner& owner) {
    if (!owner.started) {
        try {
            std::thread([&owner] { owner.Work(); }).detach();
            owner.started = true;
        } catch (const std::system_error&) {
        }
    }
    return owner.started;
}

}  // namespace

void StartAside(std::thread& into, std::function<void()> body, std::function<void(std::exception_ptr)> failed) {
    auto start = std::make_shared<TStart>(TStart{&into, std::move(body), std::move(failed)});
    TStarter& s = Starter();
    {
        std::lock_guard lock(s.mutex);
        if (EnsureStarted(s)) {
            s.waiting.push_back(std::move(start));
            s.handed.notify_one();
            return;
        }
    }
    StartNow(start);
}

void PrepareThreadsAside() {
    {
        TStarter& s = Starter();
        std::lock_guard lock(s.mutex);
        EnsureStarted(s);
    }
    TJoiner& j = Joiner();
    std::lock_guard lock(j.mutex);
    EnsureStarted(j);
}

void JoinAside(std::thread thread, std::function<void()> afterJoin) {
    TJoiner& j = Joiner();
    bool handed = false;
    if (thread.joinable()) {
        std::lock_guard lock(j.mutex);
        if (EnsureStarted(j)) {
            j.waiting.push_back({std::move(thread), std::move(afterJoin)});
            ++j.unjoined;
            handed = true;
        }
    }
    if (handed) {
        j.handed.notify_one();
        return;
    }
    // No thread, or no joiner could be started: here, as before.
    if (thread.joinable()) thread.join();
    RunAfterJoin(afterJoin);
}

bool WaitForThreadsJoinedAside(uint32_t timeoutMs) {
    TJoiner& j = Joiner();
    std::unique_lock lock(j.mutex);
    return j.joined.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&j] { return j.unjoined == 0; });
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
