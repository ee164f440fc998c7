#pragma once
// Real HTTP servers for download tests, on free loopback ports:
// - HttpServer: python's http.server serving the files of its own folder
//   (a missing file answers 404);
// - HttpProxy: a forwarding HTTP proxy (http_proxy.py), optionally asking
//   for basic authentication, that logs every request it gets;
// - HttpsServer: the same over TLS (https_server.py), its certificate, for
//   127.0.0.1 only, signed by a certificate authority made with openssl for
//   the test run; a file can answer with a redirection instead;
// - StallingHttpServer: accepts connections and reads the request, then
//   sends the given bytes (possibly nothing, or only part of an answer) after
//   an optional delay and keeps the connection open without sending more.
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ServerProcess.h"
#include "TempFolder.h"

namespace testsupport {

class HttpServer {
public:
    HttpServer();
    bool Ok() const { return ok_; }
    int Port() const { return port_; }
    void AddFile(const std::string& name, const std::string& bytes);
    // "http://127.0.0.1:<port>/<name>"
    std::string Url(const std::string& name) const;

private:
    TempFolder folder_;
    ServerProcess process_;
    int port_ = 0;
    bool ok_ = false;
};

class HttpsServer {
public:
    HttpsServer();
    bool Ok() const { return ok_; }
    int Port() const { return port_; }
    void AddFile(const std::string& name, const std::string& bytes);
    // `name` answers with a redirection to `location`.
    void AddRedirect(const std::string& name, const std::string& location);
    // "https://127.0.0.1:<port>/<name>"
    std::string Url(const std::string& name) const;
    // The certificate authority that signed the server's certificate (PEM).
    static std::string CaFile();

private:
    TempFolder folder_;
    ServerProcess process_;
    int port_ = 0;
    bool ok_ = false;
};

class HttpProxy {
public:
    // With a user, requests without matching basic credentials get 407.
    explicit HttpProxy(const std::string& user = "", const std::string& password = "");
    bool Ok() const { return ok_; }
    int Port() const { return port_; }
    struct Request {
        std::string line;           // the request line as received
        std::string authorization;  // the Proxy-Authorization header, "" when none
        int status = 0;             // what the proxy answered
    };
    std::vector<Request> Requests() const;

private:
    TempFolder folder_;
    ServerProcess process_;
    int port_ = 0;
    bool ok_ = false;
};

class StallingHttpServer {
public:
    explicit StallingHttpServer(std::string reply = "", int delayMs = 0);
    ~StallingHttpServer();
    StallingHttpServer(const StallingHttpServer&) = delete;
    StallingHttpServer& operator=(const StallingHttpServer&) = delete;
    int Port() const { return port_; }
    std::string Url(const std::string& path = "file") const;
    int Connections() const { return connections_.load(); }
    // Answers at once from now on, the delay cut short.
    void Release() { released_ = true; }

private:
    void Run();

    std::string reply_;
    int delayMs_;
    std::atomic<bool> released_{false};
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> connections_{0};
    std::vector<int> clients_;
    std::thread thread_;
};

}  // namespace testsupport
