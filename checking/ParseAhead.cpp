/*
 * Parses submitted texts on up to two helper threads and gives the results back in the order of
 * submission. Submit appends a job, a helper claims the one at next_ under mutex_, parses it
 * unlocked and marks it done, and PopOldest waits for the front job alone. With no helper running,
 * Submit parses on the caller's thread and the same queue still works.
 */
#include "checking/ParseAhead.h"

#include <system_error>
#include <utility>

#include "checking/CheckThreads.h"

namespace checking {

TParseAhead::~TParseAhead() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so a helper about to wait cannot miss it. Jobs not yet claimed are
        // never parsed.
        stop_ = true;
    }
    work_.notify_all();
    for (auto& thread : threads_) thread.join();
}

void TParseAhead::Parse(TJob& job) const {
    try {
        job.message.Parse(job.text);
    } catch (...) {
        // Kept for TakeOldest, since an exception leaving a thread's function ends the process.
        job.failure = std::current_exception();
    }
    std::string().swap(job.text);
    if (job.failure || !prepare_) return;
    try {
        job.prepared = prepare_(job.message);
    } catch (...) {
        // The taker works it out itself.
        job.prepared = {};
    }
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
                // One running helper is enough, and started_ stays true, so starting is not tried
                // again.
                break;
            }
        }
    }
    if (threads_.empty()) {
        Parse(*job);
        job->done = true;
    }
    bool wake;
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // Keeps the decrement in PopOldest balanced: one job makes next_ 1, and popping it gives
        // 0.
        if (threads_.empty()) next_ = jobs_.size();
        // A busy thread takes the job up when it is done with its own.
        wake = idle_ > 0;
    }
    if (wake) work_.notify_one();
}

void TParseAhead::Work() {
    const TCheckThread helper(TCheckThread::TKind::Helper);
    std::unique_lock lock(mutex_);
    for (;;) {
        if (!discarded_.empty()) {
            std::vector<platform::TMailMessage> spent;
            // Swapped out so that the messages are freed without the lock.
            spent.swap(discarded_);
            lock.unlock();
            spent.clear();
            lock.lock();
            continue;
        }
        if (!stop_ && next_ >= jobs_.size()) {
            ++idle_;
            work_.wait(lock, [this] { return stop_ || next_ < jobs_.size(); });
            --idle_;
        }
        if (stop_) return;
        if (next_ >= jobs_.size()) continue;
        // The reference outlives the unlock because PopOldest removes no job before it is done.
        TJob& job = *jobs_[next_++];
        lock.unlock();
        Parse(job);
        lock.lock();
        job.done = true;
        if (awaiting_ && jobs_.front()->done) done_.notify_one();
    }
}

std::unique_ptr<TParseAhead::TJob> TParseAhead::PopOldest() {
    std::unique_lock lock(mutex_);
    if (!jobs_.front()->done) {
        awaiting_ = true;
        done_.wait(lock, [this] { return jobs_.front()->done; });
        awaiting_ = false;
    }
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    // Positions move down with the front gone: 3 becomes 2 for the same unclaimed job.
    next_ -= 1;
    return job;
}

void TParseAhead::TakeOldest(platform::TMailMessage& message, TPreparedMessage& prepared) {
    auto job = PopOldest();
    // The failed job has already left the queue, so the next call gets the one after it.
    if (job->failure) std::rethrow_exception(job->failure);
    message = std::move(job->message);
    prepared = std::move(job->prepared);
}

void TParseAhead::Discard(platform::TMailMessage&& message) {
    if (threads_.empty()) {
        platform::TMailMessage spent(std::move(message));
        return;
    }
    // Freed when a parsing thread next wakes for a text.
    std::lock_guard lock(mutex_);
    discarded_.push_back(std::move(message));
}

void TParseAhead::DropOldest() { PopOldest(); }

void TParseAhead::DropAll() {
    while (!jobs_.empty()) PopOldest();
}

}  // namespace checking
