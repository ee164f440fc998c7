#pragma once
// A desktop of its own for the window tests that need a real window manager
// and a system tray: an X server without a screen (Xvfb) with the openbox
// window manager and the trayer tray, and what the tests ask of the X server
// about a window. The offscreen platform has no window manager, so an
// iconify request, the hand-over of the focus or a tray click can only be
// tried here.
#include <cstdint>
#include <string>
#include <vector>

#include <sys/types.h>

#include "ServerProcess.h"  // FindProgram

namespace testsupport {

class TVirtualDesktop {
public:
    TVirtualDesktop() = default;
    TVirtualDesktop(const TVirtualDesktop&) = delete;
    TVirtualDesktop& operator=(const TVirtualDesktop&) = delete;
    ~TVirtualDesktop();

    // Starts the display, the window manager and the tray and points DISPLAY
    // at the display; false, with why, when a program is missing or does not
    // come up.
    bool Start(std::string& why);

private:
    // A process of the desktop: it ends with the test process, also when
    // that one crashes, so no display outlives its tests.
    struct TChild {
        pid_t pid = -1;
        void Start(const std::vector<std::string>& argv);
        void Stop();
    };
    TChild server_, windowManager_, tray_;
};

// What the X server knows of a top-level window (by its native id) on the
// display of DISPLAY.
struct TXWindowState {
    bool viewable = false;   // mapped, on screen
    uint32_t wmState = 0;    // ICCCM WM_STATE: 0 withdrawn, 1 normal, 3 iconic
};
TXWindowState XWindowState(uintptr_t window);
// The window the window manager calls active (_NET_ACTIVE_WINDOW), 0 for none.
uintptr_t XActiveWindow();
// Runs xdotool with the arguments (real input through the X server, as a
// user gives it); false when it failed.
bool Xdotool(const std::vector<std::string>& arguments);

}  // namespace testsupport
