#pragma once
// A blocking TCP connection with time-outs, line I/O and dot-stuffed
// multi-line responses, optionally through a SOCKS 4, 4A or 5 proxy, and the
// message client that the mail protocols derive from.
//
// Every wait is bounded: the connect by ConnectTimeoutMs, each wait for data
// (or for room to write) by ReadTimeoutMs. A peer that trickles is bounded
// too: a line read on its own must be complete within ReadTimeoutMs, and a
// multi-line response must keep an average of MinCaptureBytesPerSecond once
// its first ReadTimeoutMs have passed; past that a read fails with
// ETimeoutError as a silent peer does. Another thread may end a
// connection at once with Shutdown() or ShutdownConnectionGroup(): the socket
// is shut down (never closed from outside), so that a pending call on the
// owner's thread fails with EConnectionShutdown. Everything else belongs to
// the thread that uses the connection.
//
// Texts read from a server are untrusted: lines are bounded by MaxLineLength,
// multi-line responses by MaxCaptureBytes.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/NetError.h"
#include "platform/Socks.h"

namespace platform {

class TConnection {
public:
    TConnection();
    virtual ~TConnection();
    TConnection(const TConnection&) = delete;
    TConnection& operator=(const TConnection&) = delete;

    // Settings, read by Connect().
    std::string Host;
    int Port = 0;
    int ConnectTimeoutMs = 30000;  // <= 0: 30000
    int ReadTimeoutMs = 30000;     // <= 0: 30000
    size_t MaxLineLength = 1024 * 1024;
    size_t MaxCaptureBytes = 0;  // 0: no cap of the layer's own
    size_t MinCaptureBytesPerSecond = 1024;  // 0: no rate asked
    TSocksInfo Socks;            // Version None: a direct connection

    // Connects to Host:Port (through Socks when set). Raises ESocketError,
    // ETimeoutError, ESocksError or EConnectionShutdown. A connection that is
    // already open is closed first.
    void Connect();
    void Connect(const std::string& host, int port, int timeoutMs);
    bool Connected() const;
    // Closes the socket; safe to call at any time on the owner's thread.
    void Close();

    // Thread-safe: shuts the socket down so that a pending or later call of
    // the owner fails at once. Stays in force (Connect() fails too) until
    // ResetShutdown().
    void Shutdown();
    void ResetShutdown();
    bool IsShutDown() const { return shutDown_.load(); }

    // Connections of one group (for example one check) can be shut down
    // together without holding the objects: see ShutdownConnectionGroup().
    void SetShutdownGroup(int group);
    int ShutdownGroup() const;

    // Raw and line I/O. Lines are written with CR LF; ReadLn returns a line
    // without its LF and a CR before it.
    void Write(const std::string& bytes);
    void WriteLn(const std::string& line);
    std::string ReadLn();
    std::string ReadBytes(size_t count);

    // Reads a multi-line response up to the line "." and undoes the dot
    // stuffing. CaptureText appends each line with CR LF. With boundEachLine
    // every line must also be complete within ReadTimeoutMs (listings, whose
    // lines are short); without it only the response's rate counts (message
    // texts, whose lines may be long: with a MaxCaptureBytes they are bounded
    // by what is left of it rather than by MaxLineLength).
    void Capture(std::vector<std::string>& lines, bool boundEachLine = true);
    void CaptureText(std::string& text, bool boundEachLine = true);
    // Writes the text (lines separated by LF or CR LF) dot-stuffed, each line
    // ended by CR LF, followed by the line ".".
    void WriteDotStuffed(const std::string& text);
    void WriteDotStuffed(const std::vector<std::string>& lines);

private:
    using TimePoint = std::chrono::steady_clock::time_point;
    void ConnectDirect(const std::string& host, int port, int timeoutMs);
    // Reads what is there into the buffer, waiting until the deadline at most
    // (and until the rate of a multi-line response runs out); false at the
    // end of the stream.
    bool FillBuffer(TimePoint deadline);
    // Drops what was taken from the front of the buffer and reads more; the
    // end of the stream closes the connection (EConnectionClosed). Returns
    // how many bytes were dropped.
    size_t DropTakenAndFill(TimePoint deadline);
    // A line of at most maxLength bytes; beyond it EResponseTooLong, naming
    // the response's cap (MaxCaptureBytes) when that is what bounds the line.
    std::string ReadLnBefore(TimePoint deadline, size_t maxLength, bool responseCap = false);
    TimePoint LineDeadline() const;
    void ThrowIfShutDown() const;
    int WaitFor(short events, int timeoutMs);
    template <class Sink> void CaptureInto(Sink&& sink, bool boundEachLine);
    // A multi-line response begins: until the guard goes, its reads are also
    // bounded by the minimum rate from now on.
    struct TRateBound {
        bool& bound;
        ~TRateBound() { bound = false; }
    };
    [[nodiscard]] TRateBound BoundByRate();

    friend void ShutdownConnectionGroup(int group);
    friend void ClearShutdownGroup(int group);

    int fd_ = -1;  // changed only by the owner, under the registry lock
    int group_ = 0;
    std::atomic<bool> shutDown_{false};
    std::string inbuf_;
    size_t inpos_ = 0;
    uint64_t received_ = 0;  // bytes read from the socket so far
    // The multi-line response being read: when it began and what had been
    // received then.
    bool rateBound_ = false;
    TimePoint rateStart_{};
    uint64_t rateStartBytes_ = 0;
};

// Shuts down every open connection of the group and makes later connects of
// that group fail until ClearShutdownGroup(). Group 0 is no group.
void ShutdownConnectionGroup(int group);
void ClearShutdownGroup(int group);

// The IPv4 addresses of a host name (or literal), waiting at most timeoutMs.
// Raises ESocketError or ETimeoutError.
std::vector<std::string> ResolveIPv4(const std::string& host, int timeoutMs);

// The last reply of a message client: the numeric code (or the one that
// ReadReply maps a status token to), the status token and the text lines.
struct TReply {
    int Code = 0;
    std::string Status;
    std::vector<std::string> Text;
    // All text lines joined with CR LF.
    std::string FullText() const;
};

// The base of the line-oriented mail protocols: send a command, read its
// reply, check the reply's code.
class TMessageClient : public TConnection {
public:
    const TReply& LastReply() const { return reply_; }

    // Sends the line (nothing when empty) and reads the reply. When allowed
    // is not empty and the code is not in it, raises EProtocolError with the
    // reply text. Returns the code. A line holding CR, LF or NUL would be
    // more than the one command: it raises EInvalidCommand, sending nothing.
    int SendCmd(const std::string& line, std::initializer_list<int> allowed = {});
    // Reads one reply into LastReply() and returns its code. The default reads
    // an SMTP-style reply: "ddd text", continued by lines "ddd-text".
    virtual int ReadReply();
    // Raises EProtocolError when the last reply's code is not allowed.
    void CheckReply(std::initializer_list<int> allowed) const;

protected:
    TReply reply_;
};

}  // namespace platform
