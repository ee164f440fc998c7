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
    explicit TWriteBehind(std::string path) : path_(std::move(path)) {}
    // Waits for a write-out under way (no longer than the write-out itself).
    ~TWriteBehind();
    TWriteBehind(const TWriteBehind&) = delete;
    TWriteBehind& operator=(const TWriteBehind&) = delete;

    // The file has grown (or will soon) by about this much: every few
    // megabytes the thread starts writing out what has reached it so far.
    void Grown(int64_t bytes);

private:
    void Work();

    const std::string path_;
    int64_t sinceLast_ = 0;  // the caller's own count
    platform::TMutex mutex_;
    std::condition_variable_any wake_;
    bool asked_ = false;
    bool stop_ = false;
    bool started_ = false;
    std::thread thread_;
};

}  // namespace checking
