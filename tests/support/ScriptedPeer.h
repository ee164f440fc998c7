#pragma once
// A TCP peer on a free 127.0.0.1 port that runs a script for each connection
// it accepts, on its own thread: for tests of the connection layer itself,
// where no real server speaks the bytes needed (raw framing, a peer that
// stays silent, a proxy's handshake bytes).
#include <atomic>
#include <functional>
#include <string>
#include <thread>

namespace testsupport {

class PeerSocket {
public:
    explicit PeerSocket(int fd) : fd_(fd) {}
    void Send(const std::string& bytes);
    // One line without its CR LF; empty with Eof() at the end of the stream.
    std::string ReadLine(int timeoutMs = 5000);
    std::string ReadBytes(size_t count, int timeoutMs = 5000);
    // Everything up to and including the line ".".
    std::string ReadUntilDotLine(int timeoutMs = 5000);
    bool Eof() const { return eof_; }
    int Fd() const { return fd_; }

private:
    bool Fill(int timeoutMs);
    int fd_;
    std::string buf_;
    bool eof_ = false;
};

class ScriptedPeer {
public:
    using Script = std::function<void(PeerSocket&)>;
    // maxConnections: how many connections the script serves before the
    // peer stops accepting.
    explicit ScriptedPeer(Script script, int maxConnections = 1);
    ~ScriptedPeer();
    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    int Port() const { return port_; }
    // Connections accepted so far.
    int Accepted() const { return accepted_.load(); }

private:
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
    std::thread thread_;
};

}  // namespace testsupport
