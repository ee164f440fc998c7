#pragma once
// A process-wide request to stop, for loops that can run long on bad input
// (the repair's scan over damaged bytes): the handler of the signals that end
// the program sets it, and such a loop gives up when it finds it set. Safe
// to set from a signal handler and to read from any thread.
namespace platform {

void RequestStop();
bool StopRequested();
// Takes the request back, for a process that goes on after it was handled.
void ClearStopRequest();

}  // namespace platform
