#include "platform/Events.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <exception>
#include <thread>

namespace platform {

namespace {
// How many ProcessMessages calls are under way on the main thread.
int nestedWaits = 0;

void ProcessNested(QEventLoop::ProcessEventsFlags flags) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    struct TNested {
        TNested() { ++nestedWaits; }
        ~TNested() { --nestedWaits; }
    } nested;
    QCoreApplication::processEvents(flags);
}
}  // namespace

void ProcessMessages() { ProcessNested(QEventLoop::AllEvents); }

void ProcessMessagesOrWait() { ProcessNested(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents); }

bool AtMainLoopLevel() { return nestedWaits == 0 && QThread::currentThread()->loopLevel() <= 1; }

void RunServingEvents(const std::function<void()>& work) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || QThread::currentThread()->loopLevel() == 0) {
        work();
        return;
    }
    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
        // Queued: it ends the loop also when the work was done before the loop ran.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // An application that quits ends every loop early: the work is waited for all the same.
    worker.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace platform
