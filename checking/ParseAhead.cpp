#include "checking/ParseAhead.h"

#include <system_error>
#include <utility>

namespace checking {

TParseAhead::~TParseAhead() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void TParseAhead::Parse(TJob& job) {
    try {
        job.message.Parse(job.text);
    } catch (...) {
        job.failure = std::current_exception();
    }
    std::string().swap(job.text);
}

void TParseAhead::Submit(std::string text) {
    // Two, so that one long message does not hold the next ones up.
    constexpr size_t kThreads = 2;
    auto job = std::make_unique<TJob>();
    job->text = std::move(text);
    if (!started_) {
        started_ = true;
        for (size_t i = 0; i < kThreads; ++i) {
            try {
                threads_.emplace_back([this] { Work(); });
            } catch (const std::system_error&) {
                break;
            }
        }
    }
    if (threads_.empty()) {
        Parse(*job);
        job->done = true;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        if (threads_.empty()) next_ = jobs_.size();
    }
    changed_.notify_all();
}

void TParseAhead::Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stop_ || next_ < jobs_.size(); });
        if (stop_) return;
        TJob& job = *jobs_[next_++];
        lock.unlock();
        Parse(job);
        lock.lock();
        job.done = true;
        changed_.notify_all();
    }
}

std::unique_ptr<TParseAhead::TJob> TParseAhead::PopOldest() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.front()->done; });
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    next_ -= 1;
    return job;
}

void TParseAhead::TakeOldest(platform::TMailMessage& message) {
    auto job = PopOldest();
    if (job->failure) std::rethrow_exception(job->failure);
    message = std::move(job->message);
}

void TParseAhead::DropOldest() { PopOldest(); }

void TParseAhead::DropAll() {
    while (!jobs_.empty()) PopOldest();
}

}  // namespace checking
