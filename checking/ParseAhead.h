#pragma once
// Messages parsed on threads of their own while the check goes on with the
// one before: the texts handed in are taken up in the order they came and
// taken out in that same order. The threads start with the first text and
// end with the object (after the parse they are in, if any).
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileSystem.h"
#include "platform/MailMessage.h"
#include "platform/Locks.h"

namespace checking {

// What is worked out of a parsed message beside it, on its parsing thread.
struct TPreparedMessage {
    // The decoded header of the message, then of each part.
    std::vector<std::string> headers;
    // By part: an attachment's content written to a file that is named in
    // turn (none where it was not written).
    std::vector<platform::TUnnamedFile> files;
};

class TParseAhead {
public:
    using TPrepare = std::function<TPreparedMessage(const platform::TMailMessage&)>;

    TParseAhead() = default;
    ~TParseAhead();
    TParseAhead(const TParseAhead&) = delete;
    TParseAhead& operator=(const TParseAhead&) = delete;

    // Sets what is worked out beside each message; before the first text.
    void SetPrepare(TPrepare prepare) { prepare_ = std::move(prepare); }
    // Hands a retrieved text over; it is freed once parsed. Without a thread
    // (none could be started) the text is parsed at once.
    void Submit(std::string text);
    // The oldest text handed over, parsed, with what was worked out of it
    // (empty when that failed): waits for its parse. Raises what the parse
    // raised. There must be one.
    void TakeOldest(platform::TMailMessage& message, TPreparedMessage& prepared);
    // The oldest one is not wanted: waits for its parse and lets it go.
    void DropOldest();
    // Lets every one go.
    void DropAll();
    // A message the checking thread is done with: freed by a parsing thread
    // (whose memory it mostly is) when it next takes a text up, so that the
    // checking thread does not wait on that thread's allocator; at once when
    // there is no parsing thread.
    void Discard(platform::TMailMessage&& message);
    // Handed over and not taken or dropped yet.
    size_t Outstanding() const { return jobs_.size(); }

private:
    struct TJob {
        std::string text;
        platform::TMailMessage message;
        TPreparedMessage prepared;
        std::exception_ptr failure;
        bool done = false;
    };
    void Parse(TJob& job) const;
    void Work();
    // Waits for the oldest job and takes it out of the queue.
    std::unique_ptr<TJob> PopOldest();

    TPrepare prepare_;
    platform::TMutex mutex_;
    // A job for the parsing threads; the job the checking thread waits for is done.
    std::condition_variable_any work_;
    std::condition_variable_any done_;
    int idle_ = 0;             // parsing threads waiting for a job
    bool awaiting_ = false;    // the checking thread waits for the oldest job
    // Only the checking thread adds and removes (a job only once it is
    // done); a parsing thread takes up the next job by position and marks it
    // done under the lock.
    std::deque<std::unique_ptr<TJob>> jobs_;
    std::vector<platform::TMailMessage> discarded_;
    size_t next_ = 0;  // the first job not taken up by a parsing thread
    bool stop_ = false;
    bool started_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace checking
