/*
 * Plays the far side of a TCP connection for a test: a thread accepts connections one after
 * another, wraps each in a PeerSocket and runs the script on it. The readers take bytes from the
 * front of one buffer that Fill appends to, so bytes that arrive early wait for the next read and
 * line and byte reads can be mixed.
 */
#include "ScriptedPeer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>

namespace testsupport {

void PeerSocket::Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error; without it SIGPIPE
        // could end the whole test program.
        ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return;
        }
        done += static_cast<size_t>(n);
    }
}

bool PeerSocket::Fill(int timeoutMs) {
    pollfd p{fd_, POLLIN, 0};
    // A timeout leaves eof_ false; only a recv that returns 0 or fails sets it.
    if (::poll(&p, 1, timeoutMs) <= 0) return false;
    char buf[8192];
    ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
    if (n <= 0) {
        eof_ = true;
        return false;
    }
    buf_.append(buf, static_cast<size_t>(n));
    return true;
}

std::string PeerSocket::ReadLine(int timeoutMs) {
    while (true) {
        size_t lf = buf_.find('\n');
        if (lf != std::string::npos) {
            std::string line = buf_.substr(0, lf);
            buf_.erase(0, lf + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            return line;
        }
        // A partial line stays in buf_ for the next call. The timeout applies to each wait, not to
        // the whole line.
        if (!Fill(timeoutMs)) return "";
    }
}

std::string PeerSocket::ReadBytes(size_t count, int timeoutMs) {
    while (buf_.size() < count)
        if (!Fill(timeoutMs)) break;
    std::string out = buf_.substr(0, count);
    buf_.erase(0, out.size());
    return out;
}

std::string PeerSocket::ReadUntilDotLine(int timeoutMs) {
    std::string out;
    while (true) {
        std::string line = ReadLine(timeoutMs);
        if (eof_ && line.empty()) return out;
        out += line + "\r\n";
        if (line == ".") return out;
    }
}

ScriptedPeer::ScriptedPeer(Script script, int maxConnections) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 8) != 0)
        throw std::runtime_error("ScriptedPeer: cannot listen");
    // The bind left the port 0, so the kernel chose one and is asked for it here.
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this, script, maxConnections]() {
        for (int served = 0; served < maxConnections && !stop_;) {
            pollfd p{listenFd_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            int fd = ::accept(listenFd_, nullptr, nullptr);
            if (fd < 0) continue;
            ++accepted_;
            ++served;
            PeerSocket peer(fd);
            // An exception that left the thread's function would terminate the program.
            try {
                script(peer);
            } catch (...) {
            }
            ::close(fd);
        }
    });
}

ScriptedPeer::~ScriptedPeer() {
    stop_ = true;
    // Joined before the close because the thread still polls listenFd_; a running script is waited
    // for.
    if (thread_.joinable()) thread_.join();
    ::close(listenFd_);
}

}  // namespace testsupport
