#pragma once
// A relay in front of a POP3 server (dovecot) that holds the client's
// commands from its Nth message fetch (RETR or TOP) until released: a test
// changes what lies around a check at a known point of its walk, however
// fast or slow the machine runs the check. Held commands are only delayed,
// never dropped: a client that closes while held has them delivered first,
// as the network would. Made with holdQuitAnswer, it holds the server's
// answer to the client's QUIT instead: the server has carried the QUIT out,
// the client still waits for its word.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ScriptedPeer.h"

namespace testsupport {

class GatedPop3 {
public:
    GatedPop3(int serverPort, int holdAtFetch, int maxConnections = 4, bool holdQuitAnswer = false)
        : serverPort_(serverPort),
          holdAt_(holdAtFetch),
          holdQuitAnswer_(holdQuitAnswer),
          peer_([this](PeerSocket& s) { Relay(s.Fd()); }, maxConnections) {}
    ~GatedPop3() {
        release_ = true;
        stop_ = true;
    }
    GatedPop3(const GatedPop3&) = delete;
    GatedPop3& operator=(const GatedPop3&) = delete;

    int Port() const { return peer_.Port(); }
    // True once the Nth fetch is held back from the server (or the answer
    // to the QUIT from the client).
    bool Held() const { return held_.load(); }
    bool WaitUntilHeld(std::chrono::milliseconds limit) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!held_ && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return held_;
    }
    void Release() { release_ = true; }

private:
    static bool SendAll(int fd, const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }

    static bool IsFetch(const std::string& line) {
        return strncasecmp(line.c_str(), "RETR ", 5) == 0 || strncasecmp(line.c_str(), "TOP ", 4) == 0;
    }

    void Relay(int client) {
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(serverPort_));
        if (::connect(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(server);
            return;
        }
        std::string fromClient;  // what the client sent and the server has not been given yet
        size_t passed = 0;       // of fromClient, the bytes that may go now
        bool clientOpen = true;
        bool quitPassed = false;
        while (!stop_) {
            // Whole lines pass until the Nth fetch; from there on, nothing
            // until the release.
            while (true) {
                if (held_ && !release_) break;
                const size_t lf = fromClient.find('\n', passed);
                if (lf == std::string::npos) break;
                const std::string line = fromClient.substr(passed, lf - passed);
                if (IsFetch(line) && ++fetches_ == holdAt_ && !release_) {
                    held_ = true;
                    break;
                }
                if (holdQuitAnswer_ && !release_ && strncasecmp(line.c_str(), "QUIT", 4) == 0) {
                    // Marked held before it goes on: held by the time the server has carried it out.
                    quitPassed = true;
                    held_ = true;
                }
                passed = lf + 1;
            }
            if (release_ || !clientOpen) passed = fromClient.size();
            if (passed > 0) {
                if (!SendAll(server, fromClient.substr(0, passed))) break;
                fromClient.erase(0, passed);
                passed = 0;
            }
            if (!clientOpen) break;
            // The QUIT went to the server: its answer waits there.
            const bool answerHeld = quitPassed && !release_;
            pollfd p[2] = {{client, POLLIN, 0}, {answerHeld ? -1 : server, POLLIN, 0}};
            if (::poll(p, 2, 50) <= 0) continue;
            char buf[16384];
            if (!answerHeld && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) {
                const ssize_t n = ::recv(server, buf, sizeof buf, 0);
                if (n <= 0 || !SendAll(client, std::string(buf, static_cast<size_t>(n)))) break;
            }
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(client, buf, sizeof buf, 0);
                if (n <= 0)
                    clientOpen = false;
                else
                    fromClient.append(buf, static_cast<size_t>(n));
            }
        }
        ::close(server);
    }

    const int serverPort_;
    const int holdAt_;
    const bool holdQuitAnswer_;
    int fetches_ = 0;
    std::atomic<bool> held_{false};
    std::atomic<bool> release_{false};
    std::atomic<bool> stop_{false};
    ScriptedPeer peer_;
};

}  // namespace testsupport
