#include "HttpServer.h"

#include <filesystem>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <sstream>

namespace testsupport {

namespace {

std::string SupportFolder() {
    return MAILKEEP_TEST_SUPPORT_DIR "/";
}

std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : FindProgram("python3"); }

// The value of a string field in one JSON log line (our own, simple format).
std::string JsonField(const std::string& line, const std::string& key) {
    std::string tag = "\"" + key + "\": ";
    size_t at = line.find(tag);
    if (at == std::string::npos) return "";
    at += tag.size();
    if (at < line.size() && line[at] == '"') {
        std::string value;
        for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            value += line[i];
        }
        return value;
    }
    size_t end = line.find_first_of(",}", at);
    return line.substr(at, end - at);
}

}  // namespace

HttpServer::HttpServer() {
    port_ = StartOnFreePort(process_, "127.0.0.1", [&](int port) {
        process_.Start({Python(), "-m", "http.server", std::to_string(port), "--bind", "127.0.0.1", "--directory",
                        folder_.Path()},
                       folder_ / "server.log");
    });
    ok_ = port_ != 0;
}

void HttpServer::AddFile(const std::string& name, const std::string& bytes) {
    const std::string path = folder_ / name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteWholeFile(path, bytes);
}

std::string HttpServer::Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
}

HttpProxy::HttpProxy(const std::string& user, const std::string& password) {
    port_ = StartOnFreePort(process_, "127.0.0.1", [&](int port) {
        std::vector<std::string> argv{Python(), SupportFolder() + "http_proxy.py", "--port", std::to_string(port),
                                      "--log", folder_ / "requests.log"};
        if (!user.empty()) argv.insert(argv.end(), {"--user", user, "--password", password});
        process_.Start(argv, folder_ / "proxy.log");
    });
    ok_ = port_ != 0;
}

std::vector<HttpProxy::Request> HttpProxy::Requests() const {
    std::vector<Request> out;
    std::istringstream in(FileExists(folder_ / "requests.log") ? ReadWholeFile(folder_ / "requests.log") : "");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        Request r;
        r.line = JsonField(line, "line");
        r.authorization = JsonField(line, "auth");
        r.status = std::atoi(JsonField(line, "status").c_str());
        out.push_back(r);
    }
    return out;
}

StallingHttpServer::StallingHttpServer(std::string reply, int delayMs) : reply_(std::move(reply)), delayMs_(delayMs) {
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    listen(listenFd_, 8);
    thread_ = std::thread([this] { Run(); });
}

StallingHttpServer::~StallingHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : clients_) close(fd);
    if (listenFd_ >= 0) close(listenFd_);
}

std::string StallingHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

void StallingHttpServer::Run() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        ++connections_;
        clients_.push_back(fd);
        // Read the request head (up to the empty line or a short wait).
        std::string head;
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (head.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until && !stop_) {
            pollfd c{fd, POLLIN, 0};
            if (poll(&c, 1, 20) <= 0) continue;
            char buf[1024];
            ssize_t n = recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            head.append(buf, static_cast<size_t>(n));
        }
        auto sendAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs_);
        while (!stop_ && std::chrono::steady_clock::now() < sendAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (!reply_.empty()) send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    }
}

}  // namespace testsupport
