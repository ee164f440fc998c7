#include "checking/WriteBehind.h"

#include <cerrno>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include "checking/CheckThreads.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"

namespace checking {

namespace {

// Written out in steps of this many bytes of growth, and of this many files.
constexpr int64_t kStepBytes = 32 * 1024 * 1024;
constexpr size_t kStepFiles = 256;

}  // namespace

TWriteBehind::~TWriteBehind() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void TWriteBehind::Grown(int64_t bytes, size_t files) {
    sinceLast_ += bytes;
    if (!filesFolder_.empty()) filesSinceLast_ += files;
    if (filesSinceLast_ >= kStepFiles) {
        filesSinceLast_ = 0;
        sinceLast_ = 0;  // the file system's write-out takes the inbox along
        Ask(true);
    } else if (sinceLast_ >= kStepBytes) {
        sinceLast_ = 0;
        Ask(false);
    }
}

void TWriteBehind::Ask(bool files) {
    if (!started_) {
        started_ = true;
        try {
            thread_ = std::thread([this] { Work(); });
        } catch (const std::system_error&) {
            // Without the thread the files are written at their sync.
            return;
        }
    }
    {
        std::lock_guard lock(mutex_);
        (files ? askedFiles_ : asked_) = true;
    }
    wake_.notify_one();
}

void TWriteBehind::Work() {
    const TCheckThread helper(TCheckThread::TKind::Helper);
    int fd = -1;
    int folderFd = -1;
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return asked_ || askedFiles_ || stop_; });
        if (stop_) break;
        const bool files = askedFiles_;
        asked_ = false;
        askedFiles_ = false;
        lock.unlock();
        if (files) {
            // Its outcome is for the files' own sync to tell.
            if (folderFd < 0) folderFd = platform::OpenPath(filesFolder_, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            if (folderFd >= 0) platform::WriteOutFileSystem(folderFd);
        } else {
            if (fd < 0) fd = platform::OpenPath(path_, O_RDONLY | O_CLOEXEC);
            // The pages written so far that are not on their way yet; the
            // appends go on meanwhile.
            if (fd >= 0) (void)::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        }
        lock.lock();
    }
    lock.unlock();
    if (fd >= 0) ::close(fd);
    if (folderFd >= 0) ::close(folderFd);
}

}  // namespace checking
