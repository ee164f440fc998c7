#include "platform/Events.h"

#include <QCoreApplication>
#include <QThread>

namespace platform {

void ProcessMessages() {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

}  // namespace platform
