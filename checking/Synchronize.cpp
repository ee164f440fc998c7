#include "checking/Synchronize.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <exception>
#include <stdexcept>

namespace checking {

void Synchronize(const std::function<void()>& call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) throw std::logic_error("Synchronize needs an application object");
    if (QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    std::exception_ptr failure;
    bool ran = QMetaObject::invokeMethod(
        app,
        [&call, &failure] {
            try {
                call();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (!ran) throw std::runtime_error("The main thread did not take the call");
    if (failure) std::rethrow_exception(failure);
}

}  // namespace checking
