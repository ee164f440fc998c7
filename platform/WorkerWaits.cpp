/*
 * Holds the one shared, changeable table, built with its defaults at first use.
 */
#include "platform/WorkerWaits.h"

namespace platform {

TWorkerWaits& WorkerWaits() {
    static TWorkerWaits waits;
    return waits;
}

}  // namespace platform
