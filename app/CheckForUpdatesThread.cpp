#include "app/CheckForUpdatesThread.h"

void TCheckForUpdates::run() {
    try {
        Succeeded = checking::CheckForUpdates(Info);
    } catch (...) {
        Succeeded = false;
    }
}
