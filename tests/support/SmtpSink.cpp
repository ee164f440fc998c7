/*
 * Runs the SMTP sink script as a child process and reads back the mail it stored. The constructor
 * builds the argument list from the options and starts the script either on the port the test
 * asked for or through StartOnFreePort, then keeps the outcome for Ok() and Error(). Messages()
 * talks to no process: the folder shared with the script is the only channel between them.
 */
#include "SmtpSink.h"

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

namespace {

std::string SinkScript() {
    return MAILKEEP_TEST_SUPPORT_DIR "/smtp_sink.py";
}

// The system's own interpreter: it has the distribution's aiosmtpd.
std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : FindProgram("python3"); }

// Probes with a real bind and closes the socket at once, so a true result holds only for that
// moment; nothing stays reserved for the caller.
bool CanBind(const std::string& host, int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    return ok;
}

}  // namespace

std::string FreeLoopbackAddressForPort(int port) {
    static std::mt19937 rng(std::random_device{}());
    std::uniform_int_distribution<int> part(1, 254);
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::string host = "127." + std::to_string(part(rng)) + "." + std::to_string(part(rng)) + "." +
                           std::to_string(part(rng));
        if (CanBind(host, port)) return host;
    }
    return "";
}

int BindUdp(const std::string& host, int port) {
    int fd = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &a.sin_addr);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void CloseFd(int fd) {
    if (fd >= 0) close(fd);
}

SmtpSink::SmtpSink(const SmtpSinkOptions& options) {
    host_ = options.host;
    // StartOnFreePort may call this several times with different ports, so the argument list is
    // built anew for the port it is given.
    auto start = [&](int port) {
        std::vector<std::string> argv = {Python(), SinkScript(), "--host", host_, "--port", std::to_string(port),
                                         "--dir", folder_.Path()};
        if (options.refuseRecipients) argv.push_back("--refuse");
        if (!options.authUser.empty()) {
            argv.push_back("--auth");
            argv.push_back(options.authUser + ":" + options.authPassword);
        }
        process_.Start(argv, folder_ / "sink.log");
    };
    if (options.port) {
        // A port of the test's choosing on an address of its own.
        port_ = options.port;
        start(port_);
        ok_ = WaitForTcpPort(host_, port_, 120000);
    } else {
        port_ = StartOnFreePort(process_, host_, start);
        ok_ = port_ != 0;
    }
    // Failure does not throw: the test sees Ok() false, with the script's own output in Error().
    if (!ok_) error_ = "SMTP sink did not start: " + ReadWholeFile(folder_ / "sink.log");
}

std::vector<ReceivedMail> SmtpSink::Messages() const {
    std::vector<ReceivedMail> out;
    // Files are numbered from 1 and the first missing .eml ends the list: with 1.eml, 2.eml and
    // 4.eml, two messages come back.
    for (int n = 1;; ++n) {
        std::string base = folder_ / std::to_string(n);
        if (!FileExists(base + ".eml")) break;
        out.push_back({ReadWholeFile(base + ".env"), ReadWholeFile(base + ".eml")});
    }
    return out;
}

}  // namespace testsupport
