/*
 * Runs GMime's initialisation once, with concurrent first callers waiting for it.
 */
#include "platform/GMimeInit.h"

#include <gmime/gmime.h>
#include <mutex>

namespace platform {

void EnsureGMimeInitialized() {
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

}  // namespace platform
