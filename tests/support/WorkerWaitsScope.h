#pragma once
// Changes the program's bounds on its waits for workers (platform/WorkerWaits)
// while it lives, and puts the ones before back when it goes. Header only.
#include <functional>

#include "platform/WorkerWaits.h"

namespace testsupport {

class TWorkerWaitsScope {
public:
    explicit TWorkerWaitsScope(const std::function<void(platform::TWorkerWaits&)>& change)
        : saved_(platform::WorkerWaits()) {
        change(platform::WorkerWaits());
    }
    ~TWorkerWaitsScope() { platform::WorkerWaits() = saved_; }
    TWorkerWaitsScope(const TWorkerWaitsScope&) = delete;
    TWorkerWaitsScope& operator=(const TWorkerWaitsScope&) = delete;

private:
    platform::TWorkerWaits saved_;
};

}  // namespace testsupport
