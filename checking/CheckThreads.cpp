#include "checking/CheckThreads.h"

#include <algorithm>
#include <mutex>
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

}  // namespace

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
