#pragma once
// Runs a call on the main thread while the calling thread waits: a queued,
// blocking invocation on the application object (which lives on the main
// thread). An exception thrown by the call is carried back and raised again
// in the caller. On the main thread itself the call runs at once. Needs a
// QCoreApplication whose event loop runs (or whose events the main thread
// processes) while workers call.
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace checking {

void Synchronize(const std::function<void()>& call);

// Runs a call on the main thread without waiting for it (at once when
// called there). Calls from one thread run in the order they were made,
// also among Synchronize calls. What the call raises is dropped on the main
// thread. False when there is no main thread to take it.
bool Post(std::function<void()> call);

// Calls from one thread for the main thread, run there in the order they
// were handed over, and in turn with that thread's Synchronize calls: a
// call handed over before a Synchronize runs before it. While the main
// thread has not yet come to the calls handed over, the next ones join them,
// so that a main thread that falls behind takes many calls per wake-up.
class TMainThreadQueue {
public:
    // What a handed call raises goes to onFailure, on the main thread (to
    // the standard error output when there is none, or when it fails too).
    explicit TMainThreadQueue(std::function<void(std::exception_ptr)> onFailure = {});

    // False when there is no main thread to take the call (it did not run).
    bool Hand(std::function<void()> call);

private:
    struct TShared {
        std::mutex mutex;
        std::vector<std::function<void()>> calls;
        bool posted = false;
        std::function<void(std::exception_ptr)> onFailure;
    };
    static void RunHanded(TShared& shared);
    std::shared_ptr<TShared> shared_ = std::make_shared<TShared>();
};

}  // namespace checking
