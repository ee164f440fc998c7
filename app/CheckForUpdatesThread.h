#pragma once
// The update check of the start: runs once on its own thread; its end is
// handed to the main window on the main thread.
#include <QThread>

#include "checking/UpdatesInfo.h"

namespace app {

class TCheckForUpdates : public QThread {
    Q_OBJECT
public:
    using QThread::QThread;
    // Written by the thread, read after it finished.
    bool Succeeded = false;
    checking::TUpdatesInfo Info;

protected:
    void run() override;
};

}  // namespace app
