#include "checking/WriteBehind.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "checking/CheckThreads.h"
#include "platform/FileSystem.h"

namespace checking {

namespace {

// Written out in steps of this many bytes of growth.
constexpr int64_t kStepBytes = 32 * 1024 * 1024;

}  // namespace

TWriteBehind::~TWriteBehind() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void TWriteBehind::Grown(int64_t bytes) {
    sinceLast_ += bytes;
    if (sinceLast_ < kStepBytes) return;
    sinceLast_ = 0;
    if (!started_) {
        started_ = true;
        try {
            thread_ = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            // Without the thread the file is written out at its sync.
            return;
        }
    }
    {
        std::lock_guard lock(mutex_);
        asked_ = true;
    }
    wake_.notify_one();
}

void TWriteBehind::Work() {
    const TCheckThread helper(TCheckThread::TKind::Helper);
    int fd = -1;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return asked_ || stop_; });
        if (stop_) break;
        asked_ = false;
        lock.unlock();
        if (fd < 0) {
            fd = platform::OpenPath(path_, O_RDONLY | O_CLOEXEC);
        }
        // The pages written so far that are not on their way yet; the
        // appends go on meanwhile.
        if (fd >= 0) (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        lock.lock();
    }
    lock.unlock();
    if (fd >= 0) ::close(fd);
}

}  // namespace checking
