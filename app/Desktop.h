#pragma once
// What the window asks of the desktop: whether a system tray exists, the
// work area of the primary screen (the desktop less its panels) and the
// screen's width. One replaceable source, so tests can set each.
#include <functional>

#include <QRect>

namespace app {

struct TDesktopInfo {
    std::function<bool()> TrayAvailable;
    std::function<QRect()> WorkArea;
    std::function<int()> ScreenWidth;
};

// The current source; starts with the real desktop's answers.
TDesktopInfo& Desktop();
// Puts the real desktop's answers back.
void ResetDesktop();

}  // namespace app
