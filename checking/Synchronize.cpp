#include "checking/Synchronize.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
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

bool Post(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    auto guarded = [call = std::move(call)] {
        try {
            call();
        } catch (const std::exception& e) {
            // Nobody waits for the call: its failure can only be told here.
            std::fprintf(stderr, "%s\n", e.what());
        }
    };
    if (QThread::currentThread() == app->thread()) {
        guarded();
        return true;
    }
    return QMetaObject::invokeMethod(app, std::move(guarded), Qt::QueuedConnection);
}

}  // namespace checking
