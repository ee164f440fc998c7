#pragma once
// Runs a call on the main thread while the calling thread waits: a queued,
// blocking invocation on the application object (which lives on the main
// thread). An exception thrown by the call is carried back and raised again
// in the caller. On the main thread itself the call runs at once. Needs a
// QCoreApplication whose event loop runs (or whose events the main thread
// processes) while workers call.
#include <functional>

namespace checking {

void Synchronize(const std::function<void()>& call);

// Runs a call on the main thread without waiting for it (at once when
// called there). Calls from one thread run in the order they were made,
// also among Synchronize calls. What the call raises is dropped on the main
// thread. False when there is no main thread to take it.
bool Post(std::function<void()> call);

}  // namespace checking
