/*
 * Keeps one shared set of desktop answers, filled from Qt at the first call of Desktop() and
 * replaceable through the reference it returns.
 */
#include "app/Desktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>

namespace app {

namespace {
TDesktopInfo RealDesktop() {
    TDesktopInfo info;
    info.TrayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    info.WorkArea = [] {
        // Asked anew at each call, so a changed primary screen counts; without a screen, 800 by
        // 600 stands in.
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->availableGeometry() : QRect(0, 0, 800, 600);
    };
    info.ScreenWidth = [] {
        QScreen* screen = QGuiApplication::primaryScreen();
        return screen ? screen->geometry().width() : 800;
    };
    return info;
}
}  // namespace

TDesktopInfo& Desktop() {
    static TDesktopInfo info = RealDesktop();
    return info;
}

void ResetDesktop() { Desktop() = RealDesktop(); }

}  // namespace app
