#pragma once
// Records the busy cursor as the code under test shows and restores it.
// Header-only: the test binaries that use it link the platform layer.
#include "platform/Hooks.h"

namespace testsupport {

class CursorHooks : public platform::TUiHooks {
public:
    void SetBusyCursor(bool on) override {
        depth += on ? 1 : -1;
        if (on) ++shown;
    }
    int depth = 0;  // open busy levels
    int shown = 0;  // times the busy cursor was shown
};

}  // namespace testsupport
