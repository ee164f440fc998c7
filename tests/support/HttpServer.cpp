/*
 * Runs small web servers on loopback for tests. Three of them are Python programs in processes of
 * their own: StartOnFreePort hands a port to a callback that starts the program, and a port of 0
 * afterwards means that it did not come up, which Ok reports. Their input and output are files in
 * the object's folder, so files can be added while the server runs. The stalling server is a
 * thread of the test process instead, steered by atomic flags. The HTTPS server also needs the
 * certificates that openssl makes on first use.
 */
#include "HttpServer.h"

#include <filesystem>

#include <arpa/inet.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <sstream>

namespace testsupport {

namespace {

// The macro must be a string literal, as it is joined to the "/" when compiled.
std::string SupportFolder() {
    return MAILKEEP_TEST_SUPPORT_DIR "/";
}

// The system's Python comes first, whatever PATH holds; the search is for machines without it.
std::string Python() { return access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : FindProgram("python3"); }

// The value of a string field in one JSON log line (our own, simple format).
std::string JsonField(const std::string& line, const std::string& key) {
    // The tag includes the colon and exactly one space. From {"line": "GET /", "status": 407}, the
    // key "line" gives GET / through the quoted branch, and "status" gives 407, cut at the comma
    // or brace that follows. A missing key gives "".
    std::string tag = "\"" + key + "\": ";
    size_t at = line.find(tag);
    if (at == std::string::npos) return "";
    at += tag.size();
    if (at < line.size() && line[at] == '"') {
        std::string value;
        for (size_t i = at + 1; i < line.size() && line[i] != '"'; ++i) {
            // A backslash is dropped and the character after it kept, so an escaped quote does not
            // end the value.
            if (line[i] == '\\' && i + 1 < line.size()) ++i;
            value += line[i];
        }
        return value;
    }
    size_t end = line.find_first_of(",}", at);
    return line.substr(at, end - at);
}

// Writes a file that a server serves, making its folders.
void PutServedFile(const TempFolder& root, const std::string& name, const std::string& bytes) {
    // The name may contain folders, as in "a/b.zip"; they are made first because the write needs
    // them.
    const std::string path = root / name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    WriteWholeFile(path, bytes);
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

void HttpServer::AddFile(const std::string& name, const std::string& bytes) { PutServedFile(folder_, name, bytes); }

std::string HttpServer::Url(const std::string& name) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + name;
}

namespace {

// Runs a program from an argument list and waits for it; true when it exited 0.
bool RunQuietly(const std::vector<std::string>& argv) {
    // posix_spawnp wants char* but does not change the strings. The pointers borrow from argv,
    // which outlives the call, and the list must end with a null.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int started = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    // A signal can interrupt the wait. Without the retry, status would still be 0 and read as a
    // successful exit.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A folder in /tmp for the whole process: tests that point TMPDIR at a
// folder of their own remove that folder when they end.
struct ProcessFolder {
    std::string path;
    ProcessFolder() {
        // mkdtemp fills in the X's in place, so this must be a writable array. On failure path
        // stays empty, which TestCertificates checks before it runs openssl.
        char name[] = "/tmp/mailkeep-certificates-XXXXXX";
        if (mkdtemp(name)) path = std::string(name) + "/";
    }
    ~ProcessFolder() {
        // The overload with an error code keeps a failed removal from throwing out of the
        // destructor.
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    std::string operator/(const std::string& name) const { return path + name; }
};

// The run's certificate authority and the server's key and certificate
// (for the address 127.0.0.1 only), made once per test process.
struct TestCertificates {
    ProcessFolder folder;
    bool ok = false;
    TestCertificates() {
        const std::string openssl = FindProgram("openssl");
        const std::string ca = folder / "ca.pem", caKey = folder / "ca.key";
        const std::string key = folder / "server.key", request = folder / "server.csr";
        const std::string extensions = folder / "server.ext";
        // Clients compare an IP address with the certificate's IP entries, not with its common
        // name, so the address has to be listed here.
        WriteWholeFile(extensions,
                       "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
        // Each step uses files of the one before, and the chain stops at the first failure: the
        // authority's own certificate, then the server's key and request, then the request signed
        // by the authority with the extensions.
        ok = !folder.path.empty() && !openssl.empty() &&
             RunQuietly({openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                         "-nodes", "-keyout", caKey, "-out", ca, "-days", "2", "-subj", "/CN=Mailkeep test CA"}) &&
             RunQuietly({openssl, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                         "-keyout", key, "-out", request, "-subj", "/CN=127.0.0.1"}) &&
             RunQuietly({openssl, "x509", "-req", "-in", request, "-CA", ca, "-CAkey", caKey, "-CAcreateserial",
                         "-out", folder / "server.pem", "-days", "2", "-extfile", extensions});
    }
};

const TestCertificates& Certificates() {
    // Made at the first call and removed at process exit, so a run without HTTPS tests never
    // starts openssl.
    static TestCertificates certificates;
    return certificates;
}

}  // namespace

HttpsServer::HttpsServer() {
    const TestCertificates& certificates = Certificates();
    // Without certificates no server is started: Ok stays false and the port 0.
    if (!certificates.ok) return;
    port_ = StartOnFreePort(process_, "127.0.0.1", [&](int port) {
        process_.Start({Python(), SupportFolder() + "https_server.py", "--port", std::to_string(port), "--directory",
                        folder_.Path(), "--cert", certificates.folder / "server.pem", "--key",
                        certificates.folder / "server.key"},
                       folder_ / "server.log");
    });
    ok_ = port_ != 0;
}

void HttpsServer::AddFile(const std::string& name, const std::string& bytes) { PutServedFile(folder_, name, bytes); }

void HttpsServer::AddRedirect(const std::string& name, const std::string& location) {
    // AddRedirect("a", url) writes a file "a.redirect" whose whole content is the url.
    AddFile(name + ".redirect", location);
}

std::string HttpsServer::Url(const std::string& name) const {
    return "https://127.0.0.1:" + std::to_string(port_) + "/" + name;
}

// Makes the certificates if no server has done so yet. The path is returned even when making them
// failed, so check Ok of a server first.
std::string HttpsServer::CaFile() { return Certificates().folder / "ca.pem"; }

HttpProxy::HttpProxy(const std::string& user, const std::string& password) {
    port_ = StartOnFreePort(process_, "127.0.0.1", [&](int port) {
        std::vector<std::string> argv{Python(), SupportFolder() + "http_proxy.py", "--port", std::to_string(port),
                                      "--log", folder_ / "requests.log"};
        // A password without a user is ignored, and the proxy then asks for no log-on.
        if (!user.empty()) argv.insert(argv.end(), {"--user", user, "--password", password});
        process_.Start(argv, folder_ / "proxy.log");
    });
    ok_ = port_ != 0;
}

std::vector<HttpProxy::Request> HttpProxy::Requests() const {
    std::vector<Request> out;
    // Each call reads the log again from its start, so the result holds all requests so far; no
    // log yet means none.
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

// The socket listens before the constructor returns, so a client can connect at once and waits in
// the backlog until the thread accepts it. Port 0 lets the kernel choose; getsockname tells which
// it took.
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

// The thread must have ended before the sockets are closed: Run adds to clients_ without a lock.
StallingHttpServer::~StallingHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    for (int fd : clients_) close(fd);
    if (listenFd_ >= 0) close(listenFd_);
}

std::string StallingHttpServer::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
}

// Connections are served one after another, so a second client waits until the first has had its
// reply. All waits are short slices, so that stop_ is noticed soon.
void StallingHttpServer::Run() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        if (poll(&p, 1, 20) <= 0) continue;
        int fd = accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        ++connections_;
        // Kept open until the destructor: the client sees a stall, not the end of the connection.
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
        // The delay counts from the end of the head, or from giving up on it. Release ends the
        // wait early.
        auto sendAt = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs_);
        while (!stop_ && !released_ && std::chrono::steady_clock::now() < sendAt)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // MSG_NOSIGNAL, because a client that has already gone would otherwise kill the test
        // process with SIGPIPE.
        if (!reply_.empty()) send(fd, reply_.data(), reply_.size(), MSG_NOSIGNAL);
    }
}

}  // namespace testsupport
