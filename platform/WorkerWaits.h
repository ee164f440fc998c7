#pragma once
// How long the program waits for a worker before it leaves that worker
// behind (at its end, or when a stop is asked): the one table of those
// bounds, read at each wait. The program keeps the values below. It is also
// the one place where tests reach into these waits: they shorten a bound to
// meet a worker that does not end in a test's time, and put it back.
// Main thread.
#include <cstdint>

namespace platform {

struct TWorkerWaits {
    // The checks asked to stop at the program's end (StopAllAndWait)
    // stopping by themselves.
    uint32_t CheckStopMs = 60000;
    // Checks whose connections the stop shut down ending, the ended checks'
    // threads winding down, and a check stopped by force ending after that.
    uint32_t CheckShutdownMs = 10000;
    // The re-filtering worker ending when its job goes.
    uint32_t ApplyFiltersStopMs = 60000;
    // The update check ending (the window's end waits for it).
    uint32_t UpdateCheckMs = 60000;
};

TWorkerWaits& WorkerWaits();

}  // namespace platform
