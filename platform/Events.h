#pragma once
// Lets the main thread's pending events run (timers, posted calls, the
// blocking calls of worker threads) during a long wait on that thread.
#include <functional>

namespace platform {

// Processes the pending events once when called on the main thread of a
// running Qt application; does nothing otherwise.
void ProcessMessages();

// Runs work and returns once it has ended. Called on the main thread of a
// Qt application, work runs on a thread of its own while the main thread
// goes on running its events (the window answers, timers fire, the blocking
// calls of workers are served); elsewhere it runs on the calling thread.
// What work raises is raised here.
void RunServingEvents(const std::function<void()>& work);

}  // namespace platform
