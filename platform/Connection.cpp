/*
 * Drives a non-blocking socket as if it blocked: a send or receive is tried at once and, when it
 * would block, WaitFor() polls in short slices until a deadline. Reads go through inbuf_, where
 * inpos_ marks how much has been handed out, and are refilled by DropTakenAndFill() and
 * FillBuffer(). Connections enter a registry on construction, so another thread can find a group,
 * set shutDown_ and shut the sockets down; the owner meets the flag at its next check.
 * TMessageClient builds command and reply on the line calls. An over-long answer closes the
 * connection, so Connect() must come before further I/O.
 */
#include "platform/Connection.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <set>
#include <string_view>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

#include "platform/IntParse.h"
#include "platform/Locks.h"

namespace platform {

namespace {

// The registry: every connection object, and the groups that were shut down.
// fd_ of a connection changes only under this lock, so that a shutdown from
// another thread never reaches a descriptor number that was closed and reused.
platform::TMutex& RegistryLock() {
    // Built on first use, inside the first connection's constructor at the latest, so it also
    // exists for connections with static storage and outlives them.
    static platform::TMutex m;
    return m;
}
std::set<TConnection*>& Registry() {
    static std::set<TConnection*> r;
    return r;
}
std::set<int>& ShutGroups() {
    static std::set<int> g;
    return g;
}

constexpr int kDefaultTimeoutMs = 30000;
// Longest single wait, so that a shutdown that poll() does not report (a
// socket still resolving its host) is noticed soon.
constexpr int kPollSliceMs = 200;

int EffectiveTimeout(int ms) { return ms > 0 ? ms : kDefaultTimeoutMs; }

using Clock = std::chrono::steady_clock;

// Whole milliseconds left, rounded down: with 0.9 ms to go the result is 0, which callers treat as
// expired. TimePoint::max() stands for no deadline and gives the largest int, as does a wait too
// long for an int.
int RemainingMs(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max()) return std::numeric_limits<int>::max();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    return left > 0 ? static_cast<int>(left) : 0;
}

std::string ErrnoText(int err) { return std::strerror(err); }

// Shared by the waiting caller and the helper thread. m guards the other fields, and addrs[i]
// belongs with lens[i].
struct TResolveState {
    platform::TMutex m;
    std::condition_variable_any cv;
    bool done = false;
    int rc = 0;
    std::vector<sockaddr_storage> addrs;
    std::vector<socklen_t> lens;
};

// getaddrinfo has no time-out of its own: it runs on a helper thread that
// is abandoned (and cleans up after itself) when the wait ends first.
void ResolveWithTimeout(const std::string& host, int port, int family, int timeoutMs,
                        const std::atomic<bool>* cancel, std::vector<sockaddr_storage>& addrs,
                        std::vector<socklen_t>& lens) {
    // Both sides hold a reference, so the state outlives whichever leaves first. The helper also
    // gets its own copy of host, since the caller's string may be gone by the time getaddrinfo
    // returns.
    auto state = std::make_shared<TResolveState>();
    std::thread([state, host, port, family]() {
        addrinfo hints{};
        hints.ai_family = family;
        // Without a socket type getaddrinfo would list the same address once for each type.
        hints.ai_socktype = SOCK_STREAM;
        addrinfo* res = nullptr;
        std::string service = std::to_string(port);
        int rc = getaddrinfo(host.c_str(), service.c_str(), &hints, &res);
        // Taken only after the lookup: held during it, the lock would keep the waiter from
        // checking its deadline or the cancel flag.
        std::lock_guard<platform::TMutex> lock(state->m);
        state->rc = rc;
        if (rc == 0) {
            for (addrinfo* ai = res; ai; ai = ai->ai_next) {
                sockaddr_storage ss{};
                // The list is freed below, so the addresses are copied out. sockaddr_storage has
                // room for IPv4 and IPv6 alike.
                std::memcpy(&ss, ai->ai_addr, ai->ai_addrlen);
                state->addrs.push_back(ss);
                state->lens.push_back(ai->ai_addrlen);
            }
            freeaddrinfo(res);
        }
        state->done = true;
        state->cv.notify_all();
    }).detach();

    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<platform::TMutex> lock(state->m);
    while (!state->done) {
        if (cancel && cancel->load()) throw EConnectionShutdown("Connection shut down.");
        if (Clock::now() >= deadline) throw ETimeoutError("Resolving host '" + host + "' timed out.");
        // Setting the cancel flag does not notify cv, so the wait ends after 200 ms at most to
        // look at it again. The lower bound of 1 ms keeps a nearly spent deadline from turning
        // into a busy loop.
        state->cv.wait_for(lock, std::chrono::milliseconds(std::min(kPollSliceMs, std::max(1, RemainingMs(deadline)))));
    }
    if (state->rc != 0 || state->addrs.empty())
        throw ESocketError("Cannot resolve host '" + host + "': " + gai_strerror(state->rc), state->rc);
    addrs = state->addrs;
    lens = state->lens;
}

}  // namespace

// Passes no cancel flag, so a connection shutdown does not end this wait; only the result or the
// time-out does. Asking for AF_INET alone is what makes the cast to sockaddr_in below valid.
std::vector<std::string> ResolveIPv4(const std::string& host, int timeoutMs) {
    std::vector<sockaddr_storage> addrs;
    std::vector<socklen_t> lens;
    ResolveWithTimeout(host, 0, AF_INET, EffectiveTimeout(timeoutMs), nullptr, addrs, lens);
    std::vector<std::string> out;
    for (auto& ss : addrs) {
        char buf[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&ss)->sin_addr, buf, sizeof buf);
        out.push_back(buf);
    }
    return out;
}

// ---------------------------------------------------------------------------

TConnection::TConnection() {
    std::lock_guard<platform::TMutex> lock(RegistryLock());
    Registry().insert(this);
}

TConnection::~TConnection() {
    // Close() takes the registry lock itself, so it has to run before the lock is taken here. A
    // group shutdown in between still finds a live object, with fd_ at -1.
    Close();
    std::lock_guard<platform::TMutex> lock(RegistryLock());
    Registry().erase(this);
}

// Joining a group that is already shut down does not mark the connection at once; Connect() looks
// the group up.
void TConnection::SetShutdownGroup(int group) {
    std::lock_guard<platform::TMutex> lock(RegistryLock());
    group_ = group;
}

int TConnection::ShutdownGroup() const {
    std::lock_guard<platform::TMutex> lock(RegistryLock());
    return group_;
}

void TConnection::Shutdown() {
    std::lock_guard<platform::TMutex> lock(RegistryLock());
    // Set before the socket is shut down, so that an owner woken by the shutdown finds the flag
    // and reports EConnectionShutdown rather than a closed peer.
    shutDown_ = true;
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

// Clears the flag only. A socket that was shut down stays dead, so the owner must connect again,
// and Connect() sets the flag anew while the group is still shut down.
void TConnection::ResetShutdown() { shutDown_ = false; }

void ShutdownConnectionGroup(int group) {
    if (group == 0) return;
    std::lock_guard<platform::TMutex> lock(RegistryLock());
    // Remembered for members that connect later, including objects that do not exist yet.
    ShutGroups().insert(group);
    for (TConnection* c : Registry()) {
        if (c->group_ == group) {
            // Works on the members directly, because Shutdown() would take the registry lock
            // already held here.
            c->shutDown_ = true;
            if (c->fd_ >= 0) ::shutdown(c->fd_, SHUT_RDWR);
        }
    }
}

void ClearShutdownGroup(int group) {
    std::lock_guard<platform::TMutex> lock(RegistryLock());
    ShutGroups().erase(group);
    for (TConnection* c : Registry())
        if (c->group_ == group) c->shutDown_ = false;
}

void TConnection::ThrowIfShutDown() const {
    if (shutDown_) throw EConnectionShutdown("Connection shut down.");
}

bool TConnection::Connected() const { return fd_ >= 0; }

// Unread input goes with the socket, so bytes of an old session cannot be taken for answers in the
// next one. Must not be called with the registry lock held.
void TConnection::Close() {
    std::lock_guard<platform::TMutex> lock(RegistryLock());
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    inbuf_.clear();
    inpos_ = 0;
}

void TConnection::Connect() { Connect(Host, Port, ConnectTimeoutMs); }

void TConnection::Connect(const std::string& host, int port, int timeoutMs) {
    Close();
    {
        std::lock_guard<platform::TMutex> lock(RegistryLock());
        // Covers a group shut down before this object joined it. A shutdown after this point
        // reaches the object through the registry.
        if (group_ != 0 && ShutGroups().count(group_)) shutDown_ = true;
    }
    ThrowIfShutDown();
    if (Socks.Version == TSocksVersion::None) {
        ConnectDirect(host, port, timeoutMs);
        return;
    }
    // A proxy that cannot be reached says so: the cause is the proxy setting,
    // not the mail server.
    try {
        ConnectDirect(Socks.Host, Socks.Port, timeoutMs);
    } catch (const ESocketError& e) {
        throw ESocketError(std::string("The mail proxy (SOCKS) server: ") + e.what(), e.ErrorCode());
    } catch (const ETimeoutError& e) {
        throw ETimeoutError(std::string("The mail proxy (SOCKS) server: ") + e.what());
    }
    // The handshake's reads are bounded by the connect time-out.
    int savedRead = ReadTimeoutMs;
    // ReadTimeoutMs is the caller's setting, borrowed for the handshake and put back on success
    // and on failure. A failed handshake also closes the socket, or Connected() would report a
    // link to the proxy as a usable connection.
    ReadTimeoutMs = EffectiveTimeout(timeoutMs);
    try {
        SocksHandshake(*this, Socks, host, port);
    } catch (...) {
        ReadTimeoutMs = savedRead;
        Close();
        throw;
    }
    ReadTimeoutMs = savedRead;
}

// One deadline covers the lookup and the attempts on the addresses found: with 30000 ms and a
// lookup of 12000 ms, the addresses share the remaining 18000. A refused address leads to the next
// one, and the last failure is what gets reported.
void TConnection::ConnectDirect(const std::string& host, int port, int timeoutMs) {
    if (host.empty()) throw ESocketError("No host to connect to.");
    if (port <= 0 || port > 65535) throw ESocketError("Invalid port " + std::to_string(port) + ".");
    auto deadline = Clock::now() + std::chrono::milliseconds(EffectiveTimeout(timeoutMs));
    std::vector<sockaddr_storage> addrs;
    std::vector<socklen_t> lens;
    ResolveWithTimeout(host, port, AF_UNSPEC, std::max(1, RemainingMs(deadline)), &shutDown_, addrs, lens);

    std::string lastError = "Connection refused.";
    int lastCode = ECONNREFUSED;
    for (size_t i = 0; i < addrs.size(); ++i) {
        ThrowIfShutDown();
        int fd = ::socket(addrs[i].ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            lastCode = errno;
            lastError = "Cannot create socket: " + ErrnoText(lastCode);
            continue;
        }
        {
            std::lock_guard<platform::TMutex> lock(RegistryLock());
            fd_ = fd;
            // A Shutdown() that came after the check above found no descriptor and could only set
            // the flag. Under the lock that is caught up on here, for the new socket.
            if (shutDown_) ::shutdown(fd_, SHUT_RDWR);
        }
        int rc = ::connect(fd, reinterpret_cast<sockaddr*>(&addrs[i]), lens[i]);
        // EINPROGRESS is the normal answer of a non-blocking connect; the outcome is then awaited
        // below.
        if (rc != 0 && errno != EINPROGRESS) {
            lastCode = errno;
            lastError = "Cannot connect to " + host + ":" + std::to_string(port) + ": " + ErrnoText(lastCode);
            Close();
            continue;
        }
        if (rc != 0) {
            int ready = 0;
            while (true) {
                // Looked at before each slice, so a shutdown is noticed within about 200 ms even
                // if poll() does not report it.
                if (shutDown_) {
                    Close();
                    ThrowIfShutDown();
                }
                int left = RemainingMs(deadline);
                if (left <= 0) break;
                pollfd p{fd, POLLOUT, 0};
                ready = ::poll(&p, 1, std::min(left, kPollSliceMs));
                if (ready < 0 && errno == EINTR) continue;
                if (ready != 0) break;
            }
            // The deadline is common to the addresses, so once it has passed there is no time for
            // the next one and the whole connect fails.
            if (ready == 0) {
                Close();
                throw ETimeoutError("Connecting to " + host + ":" + std::to_string(port) + " timed out.");
            }
            // poll() reports a failed connect as ready too; SO_ERROR tells the two apart, with 0
            // for success.
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            if (ready < 0) err = errno;
            if (err != 0 || shutDown_) {
                Close();
                ThrowIfShutDown();
                lastCode = err;
                lastError = "Cannot connect to " + host + ":" + std::to_string(port) + ": " + ErrnoText(err);
                continue;
            }
        }
        // Short commands go out at once instead of waiting for earlier data to be acknowledged.
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return;
    }
    throw ESocketError(lastError, lastCode);
}

// Returns 0 when the time runs out and a positive count when the socket is ready. An error or
// hang-up also counts as ready, leaving the next send or recv to find the cause. A timeoutMs of 0
// means the default of 30 seconds, not an immediate return.
int TConnection::WaitFor(short events, int timeoutMs) {
    auto deadline = Clock::now() + std::chrono::milliseconds(EffectiveTimeout(timeoutMs));
    while (true) {
        ThrowIfShutDown();
        int left = RemainingMs(deadline);
        if (left <= 0) return 0;
        pollfd p{fd_, events, 0};
        int rc = ::poll(&p, 1, std::min(left, kPollSliceMs));
        if (rc < 0) {
            // The deadline was fixed at the start, so interrupted waits do not lengthen the total.
            if (errno == EINTR) continue;
            throw ESocketError("Waiting on the socket failed: " + ErrnoText(errno), errno);
        }
        if (rc > 0) {
            ThrowIfShutDown();
            return rc;
        }
    }
}

void TConnection::Write(const std::string& bytes) {
    if (fd_ < 0) throw EConnectionClosed("Not connected.");
    size_t done = 0;
    while (done < bytes.size()) {
        ThrowIfShutDown();
        // MSG_NOSIGNAL turns a write to a closed peer into EPIPE; otherwise SIGPIPE could end the
        // process. A partial send just moves done forward.
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (WaitFor(POLLOUT, ReadTimeoutMs) == 0) throw ETimeoutError("Write timed out.");
            continue;
        }
        // Kept first, since later calls may change errno. The shutdown check comes next because a
        // socket shut down from another thread fails with EPIPE as well.
        int err = errno;
        ThrowIfShutDown();
        Close();
        if (err == EPIPE || err == ECONNRESET) throw EConnectionClosed("Connection closed by the peer.");
        throw ESocketError("Write failed: " + ErrnoText(err), err);
    }
}

void TConnection::WriteLn(const std::string& line) { Write(line + "\r\n"); }

// Computed once when a read begins and kept over its refills, so a line arriving byte by byte
// gains no extra time.
TConnection::TimePoint TConnection::LineDeadline() const {
    return Clock::now() + std::chrono::milliseconds(EffectiveTimeout(ReadTimeoutMs));
}

// Appends one chunk of at most 64 KB. The nearer of two limits applies: the caller's deadline and,
// during a multi-line response, the moment the bytes received so far have paid for.
bool TConnection::FillBuffer(TimePoint deadline) {
    if (fd_ < 0) throw EConnectionClosed("Not connected.");
    if (inpos_ > 0 && inpos_ == inbuf_.size()) {
        inbuf_.clear();
        inpos_ = 0;
    }
    while (true) {
        bool slow = false;
        TimePoint until = deadline;
        if (rateBound_ && MinCaptureBytesPerSecond > 0) {
            // The first time-out period is free; each further second must have brought its share.
            auto earned = std::chrono::milliseconds((received_ - rateStartBytes_) * 1000 / MinCaptureBytesPerSecond);
            // With a time-out of 30000 ms and 1024 bytes per second, 102400 bytes received earn
            // 100000 ms, so the limit lies 130 seconds after the start. It is worked out again on
            // each pass and moves on as data arrives.
            TimePoint rateEnd = rateStart_ + std::chrono::milliseconds(EffectiveTimeout(ReadTimeoutMs)) + earned;
            if (rateEnd < until) {
                until = rateEnd;
                slow = true;
            }
        }
        int left = RemainingMs(until);
        if (left <= 0) {
            if (slow) throw ETimeoutError("The server sends too slowly.");
            throw ETimeoutError("Read timed out.");
        }
        ThrowIfShutDown();
        char buf[65536];
        // What has arrived is taken at once; the wait is only for what has not.
        ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Silence is bounded by ReadTimeoutMs even when the limit is further away. left is at
            // least 1 here, so WaitFor() does not fall back to its default.
            if (WaitFor(POLLIN, std::min(left, EffectiveTimeout(ReadTimeoutMs))) == 0) {
                if (slow && RemainingMs(until) <= 0) throw ETimeoutError("The server sends too slowly.");
                throw ETimeoutError("Read timed out.");
            }
            // The socket is non-blocking, so this cannot hang if the data is gone after all;
            // EAGAIN goes round the loop again.
            n = ::recv(fd_, buf, sizeof buf, 0);
        }
        if (n > 0) {
            inbuf_.append(buf, static_cast<size_t>(n));
            received_ += static_cast<uint64_t>(n);
            return true;
        }
        if (n == 0) {
            // A shutdown from another thread also reads as the end of the stream, so the flag
            // decides which of the two it was.
            ThrowIfShutDown();
            return false;
        }
        if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
        int err = errno;
        ThrowIfShutDown();
        Close();
        if (err == ECONNRESET) throw EConnectionClosed("Connection reset by the peer.");
        throw ESocketError("Read failed: " + ErrnoText(err), err);
    }
}

std::string TConnection::ReadLn() { return ReadLnBefore(LineDeadline(), MaxLineLength); }

// The buffer's front moves, so positions the caller holds in inbuf_ must be lowered by the
// returned count, and pointers into it are no longer valid.
size_t TConnection::DropTakenAndFill(TimePoint deadline) {
    const size_t dropped = inpos_;
    if (dropped > 0) {
        inbuf_.erase(0, dropped);
        inpos_ = 0;
    }
    if (!FillBuffer(deadline)) {
        Close();
        throw EConnectionClosed("Connection closed by the peer.");
    }
    return dropped;
}

std::string TConnection::ReadLnBefore(TimePoint deadline, size_t maxLength, bool responseCap) {
    size_t scanFrom = inpos_;
    while (true) {
        size_t lf = inbuf_.find('\n', scanFrom);
        if (lf != std::string::npos) {
            size_t end = lf;
            // The comparison with inpos_ keeps an empty line from looking at a byte before its own
            // start.
            if (end > inpos_ && inbuf_[end - 1] == '\r') --end;
            std::string line = inbuf_.substr(inpos_, end - inpos_);
            inpos_ = lf + 1;
            return line;
        }
        if (inbuf_.size() - inpos_ > maxLength) {
            // The rest of the line is still on its way and would be read as the next answer, so
            // the connection cannot be kept.
            Close();
            if (responseCap)
                throw EResponseTooLong("The response is longer than " + std::to_string(MaxCaptureBytes) + " bytes.");
            throw EResponseTooLong("A line from the server is longer than " + std::to_string(maxLength) + " bytes.");
        }
        const size_t scanned = inbuf_.size();
        // Continues at the first new byte instead of searching the old ones again. With 100 bytes
        // buffered and 60 of them taken, 40 remain after the drop, and 100 - 60 = 40 is where the
        // new data starts.
        scanFrom = scanned - DropTakenAndFill(deadline);
    }
}

// The deadline is for the whole count, not for each chunk, and the bytes gather in the buffer
// until they are complete. A count of 0 returns at once without reading.
std::string TConnection::ReadBytes(size_t count) {
    const TimePoint deadline = LineDeadline();
    while (inbuf_.size() - inpos_ < count) {
        DropTakenAndFill(deadline);
    }
    std::string out = inbuf_.substr(inpos_, count);
    inpos_ += count;
    return out;
}

// The caller must keep the guard in a variable for the length of the response: its destructor
// turns the rate limit off again, also when a read throws.
TConnection::TRateBound TConnection::BoundByRate() {
    rateBound_ = true;
    rateStart_ = Clock::now();
    rateStartBytes_ = received_;
    return TRateBound{rateBound_};
}

// Hands each line to sink without its line end and with one leading dot removed. Sizes are counted
// as if lines ended in CR LF, whatever the server sent.
template <class Sink>
void TConnection::CaptureInto(Sink&& sink, bool boundEachLine) {
    const TRateBound rate = BoundByRate();
    size_t total = 0;
    // A message's lines are no protocol lines: only the response's own cap
    // bounds them.
    const bool longLines = !boundEachLine && MaxCaptureBytes > 0;
    while (true) {
        // A line longer than what is left of the cap makes the response too
        // long; the two more are a CR and a stuffed dot, or the end line's.
        std::string line = longLines ? ReadLnBefore(TimePoint::max(), MaxCaptureBytes - total + 2, true)
                                     : ReadLnBefore(boundEachLine ? LineDeadline() : TimePoint::max(), MaxLineLength);
        // Tested before the dot is removed: a line ".." is the text line ".", not the end.
        if (line == ".") return;
        if (!line.empty() && line[0] == '.') line.erase(0, 1);
        total += line.size() + 2;
        // Checked before the line is passed on, so sink gets nothing beyond the cap. It also keeps
        // total within MaxCaptureBytes, which the subtraction above relies on to stay above zero.
        if (MaxCaptureBytes > 0 && total > MaxCaptureBytes) {
            Close();
            throw EResponseTooLong("The response is longer than " + std::to_string(MaxCaptureBytes) + " bytes.");
        }
        sink(std::move(line));
    }
}

void TConnection::Capture(std::vector<std::string>& lines, bool boundEachLine) {
    CaptureInto([&](std::string&& l) { lines.push_back(std::move(l)); }, boundEachLine);
}

void TConnection::CaptureText(std::string& text, bool boundEachLine) {
    if (boundEachLine) {
        CaptureInto(
            [&](std::string&& l) {
                text += l;
                text += "\r\n";
            },
            boundEachLine);
        return;
    }
    // As CaptureInto, with each line taken from the buffer straight into the
    // text: a large message is read without a string for each of its lines.
    const TRateBound rate = BoundByRate();
    size_t total = 0;
    const bool longLines = MaxCaptureBytes > 0;
    // Lines that stay as they came (ended by CRLF, no leading dot) are taken
    // over in runs: inbuf_[runStart, inpos_) is read and not yet in the text.
    size_t runStart = inpos_;
    // inpos_ stands at the start of the line being looked at, so a run holds finished lines only.
    auto takeRun = [&] {
        if (inpos_ > runStart) text.append(inbuf_, runStart, inpos_ - runStart);
        runStart = inpos_;
    };
    auto tooLong = [&] {
        Close();
        throw EResponseTooLong("The response is longer than " + std::to_string(MaxCaptureBytes) + " bytes.");
    };
    while (true) {
        size_t scanFrom = inpos_;
        size_t lf;
        while ((lf = inbuf_.find('\n', scanFrom)) == std::string::npos) {
            // The refill erases the front of the buffer, so the pending run has to be copied out
            // first.
            takeRun();
            const size_t maxLength = longLines ? MaxCaptureBytes - total + 2 : MaxLineLength;
            if (inbuf_.size() - inpos_ > maxLength) {
                if (longLines) tooLong();
                Close();
                throw EResponseTooLong("A line from the server is longer than " + std::to_string(maxLength) + " bytes.");
            }
            const size_t scanned = inbuf_.size();
            scanFrom = scanned - DropTakenAndFill(TimePoint::max());
            // After the refill inpos_ is 0, and the run has to start from there.
            runStart = inpos_;
        }
        const size_t start = inpos_;
        size_t end = lf;
        const bool crlf = end > start && inbuf_[end - 1] == '\r';
        if (crlf) --end;
        size_t length = end - start;
        const bool dot = length > 0 && inbuf_[start] == '.';
        // Such a line is already what the text needs, so it only lengthens the run. A bare LF
        // needs a CR and a leading dot has to go, so those lines are copied singly below.
        if (crlf && !dot) {
            total += length + 2;
            if (MaxCaptureBytes > 0 && total > MaxCaptureBytes) {
                // Lines within the cap still reach the text before the error is raised.
                takeRun();
                tooLong();
            }
            inpos_ = lf + 1;
            continue;
        }
        takeRun();
        // Steps over the line for the run as well. For "a\r\nb\r\n..c\r\n.\r\n" the first 6 bytes
        // are taken as one run, "..c" is added as ".c", and the final "." ends the response.
        inpos_ = runStart = lf + 1;
        // Stays valid down to the append, because takeRun() copies from inbuf_ without changing
        // it.
        const char* line = inbuf_.data() + start;
        if (length == 1 && dot) return;
        if (dot) {
            ++line;
            --length;
        }
        total += length + 2;
        if (MaxCaptureBytes > 0 && total > MaxCaptureBytes) tooLong();
        text.append(line, length);
        text.append("\r\n", 2);
    }
}

namespace {
// Doubles a leading dot, so that a text line "." goes out as ".." and does not end the message
// early.
void AppendStuffed(std::string& out, const char* p, size_t n) {
    if (n > 0 && p[0] == '.') out += '.';
    out.append(p, n);
    out += "\r\n";
}
}  // namespace

// "a\n.b" goes out as "a\r\n..b\r\n.\r\n". A line break at the end of the text adds no empty line,
// and an empty text sends the end line alone.
void TConnection::WriteDotStuffed(const std::string& text) {
    std::string out;
    // Room for the CRs and dots to be added, by estimate; the string still grows when it is not
    // enough.
    out.reserve(text.size() + text.size() / 50 + 8);
    size_t start = 0;
    while (start < text.size()) {
        size_t lf = text.find('\n', start);
        size_t end = lf == std::string::npos ? text.size() : lf;
        size_t len = end - start;
        if (len > 0 && text[end - 1] == '\r') --len;
        AppendStuffed(out, text.data() + start, len);
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
    out += ".\r\n";
    Write(out);
}

// Each element is one line without its line end; breaks inside an element are not looked for.
void TConnection::WriteDotStuffed(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) AppendStuffed(out, l.data(), l.size());
    out += ".\r\n";
    Write(out);
}

// ---------------------------------------------------------------------------

std::string TReply::FullText() const {
    std::string out;
    for (size_t i = 0; i < Text.size(); ++i) {
        if (i) out += "\r\n";
        out += Text[i];
    }
    return out;
}

// With an empty line this just waits for a reply the server sends unasked. A code that is not
// allowed raises an error but leaves the connection open, and the reply can still be read through
// LastReply().
int TMessageClient::SendCmd(const std::string& line, std::initializer_list<int> allowed) {
    // The length is given because the set holds a NUL, at which a plain C string would end.
    if (line.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        throw EInvalidCommand("The command was not sent: it holds a line break or a NUL character.");
    if (!line.empty()) WriteLn(line);
    ReadReply();
    CheckReply(allowed);
    return reply_.Code;
}

// "250-SIZE" followed by "250 OK" gives code 250 and the texts "SIZE" and "OK". Code and status
// are those of the last line read.
int TMessageClient::ReadReply() {
    reply_ = TReply{};
    constexpr size_t kMaxReplyLines = 1000;
    while (true) {
        std::string line = ReadLn();
        bool numeric = line.size() >= 3 && isdigit(static_cast<unsigned char>(line[0])) &&
                       isdigit(static_cast<unsigned char>(line[1])) && isdigit(static_cast<unsigned char>(line[2]));
        // A line without three leading digits ends the reply with code 0, even in the middle of a
        // continued one. It is kept whole, after the texts already read.
        if (!numeric) {
            reply_.Code = 0;
            reply_.Status.clear();
            reply_.Text.push_back(line);
            return reply_.Code;
        }
        reply_.Status = line.substr(0, 3);
        reply_.Code = ParseIntStrict<int>(reply_.Status).value_or(0);
        bool more = line.size() > 3 && line[3] == '-';
        // The fourth character is the separator and is dropped; a bare "250" gives an empty text,
        // so the count of texts still matches the lines.
        reply_.Text.push_back(line.size() > 4 ? line.substr(4) : std::string());
        if (!more) return reply_.Code;
        // Comes after the return for a final line, so a reply of exactly 1000 lines passes and one
        // that announces more fails. Closing drops the rest of it.
        if (reply_.Text.size() >= kMaxReplyLines) {
            Close();
            throw EResponseTooLong("The reply has more than " + std::to_string(kMaxReplyLines) + " lines.");
        }
    }
}

// An empty list accepts any code. Codes are compared exactly, so 0 from a non-numeric line passes
// only when 0 is listed.
void TMessageClient::CheckReply(std::initializer_list<int> allowed) const {
    if (allowed.size() == 0) return;
    for (int c : allowed)
        if (c == reply_.Code) return;
    std::string text = reply_.FullText();
    if (text.empty()) text = "Unexpected reply " + std::to_string(reply_.Code) + ".";
    throw EProtocolError(reply_.Code, text);
}

}  // namespace platform
