#pragma once
// The disk writing of a file that grows through a check, started on a
// thread of its own while the check goes on: the file's sync at the end
// then finds little left to write. Only a start: nothing waits for the
// writing, and a file that cannot be opened or written out here is simply
// written at its sync, as without it.
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include "platform/Locks.h"

namespace checking {

class TWriteBehind {
public:
    // filesFolder: where the check saves the files it keeps beside the
    // inbox (empty for none).
    explicit TWriteBehind(std::string path, std::string filesFolder = {})
        : path_(std::move(path)), filesFolder_(std::move(filesFolder)) {}
    // Waits for a write-out under way (no longer than the write-out itself).
    ~TWriteBehind();
    TWriteBehind(const TWriteBehind&) = delete;
    TWriteBehind& operator=(const TWriteBehind&) = delete;

    // The file has grown (or will soon) by about this much: every few
    // megabytes the thread starts writing out what has reached it so far.
    // And so many files were saved into the files' folder: every few
    // hundred, the thread brings what its file system holds onto the disk
    // (where the files' sync at the end is one of that file system), so that
    // the sync before the QUIT finds little left to do.
    void Grown(int64_t bytes, size_t files = 0);

private:
    void Ask(bool files);
    void Work();

    const std::string path_;
    const std::string filesFolder_;
    int64_t sinceLast_ = 0;  // the caller's own counts
    size_t filesSinceLast_ = 0;
    bool askedFiles_ = false;
    platform::TMutex mutex_;
    std::condition_variable_any wake_;
    bool asked_ = false;
    bool stop_ = false;
    bool started_ = false;
    std::thread thread_;
};

}  // namespace checking
