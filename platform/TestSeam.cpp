#include "platform/TestSeam.h"

#include <atomic>
#include <mutex>

#include "platform/Locks.h"

namespace platform {

namespace {

struct TInstalled {
    TMutex lock;
    std::shared_ptr<const TTestSeam> seam;
};

// Kept for the whole process: a worker left behind may still ask at the end.
TInstalled& Installed() {
    static auto* installed = new TInstalled;
    return *installed;
}

// Whether a seam is installed: the program asks only this.
std::atomic<bool> anyInstalled{false};

void Install(std::shared_ptr<const TTestSeam> seam) {
    TInstalled& installed = Installed();
    {
        std::lock_guard<TMutex> guard(installed.lock);
        installed.seam.swap(seam);
        anyInstalled.store(installed.seam != nullptr);
    }
    // The seam put aside goes here, outside the lock, unless a thread is
    // still running one of its hooks.
}

}  // namespace

std::shared_ptr<const TTestSeam> InstalledTestSeam() {
    if (!anyInstalled.load()) return nullptr;
    TInstalled& installed = Installed();
    std::lock_guard<TMutex> guard(installed.lock);
    return installed.seam;
}

TTestSeamScope::TTestSeamScope(const std::function<void(TTestSeam&)>& change) : previous_(InstalledTestSeam()) {
    auto seam = previous_ ? std::make_shared<TTestSeam>(*previous_) : std::make_shared<TTestSeam>();
    change(*seam);
    Install(std::move(seam));
}

TTestSeamScope::~TTestSeamScope() { Install(std::move(previous_)); }

}  // namespace platform
