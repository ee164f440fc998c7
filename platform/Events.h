#pragma once
// Lets the main thread's pending events run (timers, posted calls, the
// blocking calls of worker threads) during a long wait on that thread.
namespace platform {

// Processes the pending events once when called on the main thread of a
// running Qt application; does nothing otherwise.
void ProcessMessages();

}  // namespace platform
