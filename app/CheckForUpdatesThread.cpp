/*
 * Runs the update check on its own thread, any exception counting as failure.
 */
#include "app/CheckForUpdatesThread.h"

namespace app {

void TCheckForUpdates::run() {
    try {
        Succeeded = checking::CheckForUpdates(Info);
    } catch (...) {
        Succeeded = false;
    }
}

}  // namespace app
