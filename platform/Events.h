#pragma once
// Lets the main thread's pending events run (timers, posted calls, the
// blocking calls of worker threads) during a long wait on that thread.
#include <functional>

namespace platform {

// Processes the pending events once when called on the main thread of a
// running Qt application; does nothing otherwise.
void ProcessMessages();

// The same, and when nothing was pending, waits for the next event and
// processes it: a wait on the main thread for something a timer or a posted
// call brings, with no sleep of its own that would keep the window's events
// waiting. Something must be due to come. Does nothing off the main thread.
void ProcessMessagesOrWait();

// Whether the main thread serves its events from its main loop's own level
// (or before any loop runs): not inside ProcessMessages or
// ProcessMessagesOrWait (a wait below a handler), nor inside an event loop of
// its own (a box, a dialog, RunServingEvents). A step that ends the program
// runs only there: a wait that served it would carry on after it.
bool AtMainLoopLevel();

// Runs work and returns once it has ended. Called on the main thread of a
// Qt application from within its event loop, work runs on a thread of its
// own while the main thread goes on running its events (the window answers,
// timers fire, the blocking calls of workers are served). Elsewhere, and on
// the main thread before its event loop runs (the start, which nothing waits
// on yet and whose own steps are not to be overtaken by queued events), it
// runs on the calling thread. What work raises is raised here.
void RunServingEvents(const std::function<void()>& work);

}  // namespace platform
