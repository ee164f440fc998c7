#include "checking/MainWindowServices.h"

#include <atomic>

namespace checking {

namespace {
std::atomic<TMainWindowServices*> mainWindow{nullptr};
}

TMainWindowServices* MainWindow() { return mainWindow.load(); }
void SetMainWindow(TMainWindowServices* window) { mainWindow.store(window); }

}  // namespace checking
