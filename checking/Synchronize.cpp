#include "checking/Synchronize.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <cstdio>
#include <exception>
#include <stdexcept>

#include "checking/ExceptionText.h"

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

TMainThreadQueue::TMainThreadQueue(std::function<void(std::exception_ptr)> onFailure) {
    shared_->onFailure = std::move(onFailure);
}

bool TMainThreadQueue::Hand(std::function<void()> call) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) return false;
    if (QThread::currentThread() == app->thread()) {
        // On the main thread: after what was handed over before, at once.
        RunHanded(*shared_);
        call();
        return true;
    }
    std::unique_lock lock(shared_->mutex);
    shared_->calls.push_back(std::move(call));
    if (shared_->posted) return true;
    shared_->posted = true;
    lock.unlock();
    // The event is queued before any Synchronize call this thread makes
    // later, and it runs every call handed over until it runs.
    const bool queued = QMetaObject::invokeMethod(
        app, [shared = shared_] { RunHanded(*shared); }, Qt::QueuedConnection);
    if (!queued) {
        lock.lock();
        shared_->posted = false;
        shared_->calls.pop_back();
    }
    return queued;
}

void TMainThreadQueue::RunHanded(TShared& shared) {
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard lock(shared.mutex);
        calls.swap(shared.calls);
        shared.posted = false;
    }
    for (auto& call : calls) {
        try {
            call();
        } catch (...) {
            // Nobody waits for the call: its failure is told here.
            const std::exception_ptr failure = std::current_exception();
            try {
                if (!shared.onFailure) throw;
                shared.onFailure(failure);
            } catch (...) {
                std::fprintf(stderr, "%s\n", ExceptionText(failure).c_str());
            }
        }
    }
}

}  // namespace checking
