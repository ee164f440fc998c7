#pragma once
// Holds the mail files' open lock on a thread of its own, as a worker does
// while it opens or closes its files, until let go (or for a minute at most:
// a hang's bound).
#include <atomic>
#include <chrono>
#include <thread>

#include "records/UidlFile.h"

namespace testsupport {

class OpenLockHolder {
public:
    OpenLockHolder()
        : thread_([this] {
              records::MailFilesOpenLock().Enter();
              holding_ = true;
              const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
              while (!letGo_ && std::chrono::steady_clock::now() < deadline)
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              records::MailFilesOpenLock().Leave();
          }) {
        while (!holding_) std::this_thread::yield();
    }
    ~OpenLockHolder() { LetGo(); }
    OpenLockHolder(const OpenLockHolder&) = delete;
    OpenLockHolder& operator=(const OpenLockHolder&) = delete;
    void LetGo() {
        letGo_ = true;
        if (thread_.joinable()) thread_.join();
    }
    // Lets go without waiting for the thread to do so.
    void Release() { letGo_ = true; }

private:
    std::atomic<bool> holding_{false}, letGo_{false};
    std::thread thread_;
};

}  // namespace testsupport
