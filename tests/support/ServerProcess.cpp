/*
 * Runs servers as child processes, each in a process group of its own, and learns from /proc
 * whether that group holds the listening socket of a port. StartOnFreePort ties this together: it
 * picks a port, lets the caller launch the server there, and polls until the server listens, ends
 * or runs out of time. A pid_ above 0 stands for a child not yet reaped. Ended and Stop set it to
 * -1 once they have reaped the child, so that no later signal goes to a process that got the same
 * number.
 */
#include "ServerProcess.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace testsupport {

// Binds to port 0 so that the kernel picks the port, then closes the socket. The port is free only
// at that moment: another process can take it before the server binds, which is why
// StartOnFreePort makes several attempts.
int FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) throw std::runtime_error("socket failed");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        close(fd);
        throw std::runtime_error("bind failed");
    }
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    close(fd);
    return ntohs(addr.sin_port);
}

// Any listener satisfies this, whichever process owns it; Listens is the check that tells them
// apart. With a timeout of 0 nothing is tried and the result is false.
bool WaitForTcpPort(const std::string& host, int port, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        // A new socket for each try, since the state of one whose connect failed is unspecified.
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<uint16_t>(port));
        inet_pton(AF_INET, host.c_str(), &addr.sin_addr);
        bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        close(fd);
        if (ok) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

namespace {

// The inodes of the TCP sockets that listen on host:port (or on every
// address at that port).
std::set<std::string> ListeningSockets(const std::string& host, int port) {
    in_addr want{};
    inet_pton(AF_INET, host.c_str(), &want);
    std::set<std::string> inodes;
    // This table holds IPv4 sockets only, so a server that listens just on an IPv6 socket is not
    // found.
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column titles
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode;
        if (state != "0A" || local.size() != 13) continue;  // 0A: listening
        // The address's four bytes (network order) as the kernel's machine
        // reads them as one number, in hex: in this program's byte order on
        // the machine itself, but in the other one when the program runs
        // under an emulator of a processor of the other byte order (s390x on
        // x86-64). Either form is the address.
        uint32_t address = static_cast<uint32_t>(std::stoul(local.substr(0, 8), nullptr, 16));
        // The port needs no byte swap: "0100007F:1F90" is 13 characters long, and the text after
        // the colon gives 0x1F90, port 8080.
        int localPort = static_cast<int>(std::stoul(local.substr(9), nullptr, 16));
        bool sameAddress = address == want.s_addr || address == __builtin_bswap32(want.s_addr) || address == 0;
        if (localPort == port && sameAddress) inodes.insert(inode);
    }
    return inodes;
}

// The process group's members (a server's children stay in its group).
std::vector<std::string> GroupMembers(pid_t group) {
    std::vector<std::string> members;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
        std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        // A process that ends while it is read fails the read: getline takes
        // that as an empty line where reading through the buffer would throw.
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        std::getline(stat, text);
        // The command name stands in parentheses and may itself hold spaces or a ")", so the
        // fields are counted from the last one: "812 (a) b) S 1 812" gives state S, parent 1 and
        // group 812.
        size_t close = text.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(text.substr(close + 1));
        std::string state;
        long parent = 0, pgrp = 0;
        rest >> state >> parent >> pgrp;
        if (pgrp == group) members.push_back(name);
    }
    return members;
}

}  // namespace

std::string FindProgram(const std::string& name) {
    std::string path = getenv("PATH") ? getenv("PATH") : "";
    // Servers are often installed in these folders, which an ordinary user's PATH may lack. They
    // come last, so a program found through PATH wins.
    path += ":/usr/sbin:/sbin:/usr/local/sbin";
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(':', start);
        if (end == std::string::npos) end = path.size();
        std::string dir = path.substr(start, end - start);
        // An empty entry, as in "/bin::/usr/bin", is skipped rather than taken as the current
        // folder.
        if (!dir.empty()) {
            std::string candidate = dir + "/" + name;
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        start = end + 1;
    }
    return "";
}

ServerProcess::ServerProcess(const std::vector<std::string>& argv, const std::string& logFile) {
    Start(argv, logFile);
}

ServerProcess::~ServerProcess() { Stop(); }

// The source gives up the pid, or its destructor would stop the child that now belongs to this
// object.
ServerProcess::ServerProcess(ServerProcess&& other) noexcept : pid_(other.pid_) { other.pid_ = -1; }

ServerProcess& ServerProcess::operator=(ServerProcess&& other) noexcept {
    if (this != &other) {
        // The child held so far is stopped first; once pid_ is overwritten nothing could signal or
        // reap it.
        Stop();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

void ServerProcess::Start(const std::vector<std::string>& argv, const std::string& logFile) {
    Stop();
    if (argv.empty()) throw std::runtime_error("no program to start");
    // Built before the fork, so that the child need not allocate: in a program with threads,
    // another thread may have held the allocator's lock at the fork. The pointers refer to argv's
    // own strings.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // The child leads a new group whose number is its pid, so kill(-pid_) also reaches the
        // processes it starts.
        setpgid(0, 0);
        int out = open(logFile.empty() ? "/dev/null" : logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        // execv does not search PATH, so the first argument has to be a path, such as FindProgram
        // returns.
        execv(args[0], args.data());
        // _exit skips the exit handlers and stdio buffers copied from the test program. The parent
        // sees a failed exec only as a child that soon ends.
        _exit(127);
    }
    pid_ = pid;
}

bool ServerProcess::Ended() {
    if (pid_ <= 0) return true;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child runs, so this never blocks.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
    kill(-pid_, SIGKILL);  // what it left behind in its group
    pid_ = -1;
    return true;
}

bool ServerProcess::Listens(const std::string& host, int port) const {
    if (pid_ <= 0) return false;
    std::set<std::string> inodes = ListeningSockets(host, port);
    if (inodes.empty()) return false;
    for (const auto& member : GroupMembers(pid_)) {
        std::error_code ec;
        for (const auto& fd : std::filesystem::directory_iterator("/proc/" + member + "/fd", ec)) {
            std::error_code linkError;
            std::string target = std::filesystem::read_symlink(fd.path(), linkError).string();
            // The link of a socket reads "socket:[4711]": of its 13 characters, substr(8, 4)
            // leaves "4711", the form in which the inodes were collected. A descriptor closed
            // meanwhile gives an empty target and is passed over.
            if (target.size() > 9 && target.compare(0, 8, "socket:[") == 0 &&
                inodes.count(target.substr(8, target.size() - 9)))
                return true;
        }
    }
    return false;
}

int StartOnFreePort(ServerProcess& process, const std::string& host, const std::function<void(int port)>& start,
                    int timeoutMs) {
    // One deadline covers all the attempts, so a slow first one leaves less time for the others.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (int attempt = 0; attempt < 5 && std::chrono::steady_clock::now() < deadline; ++attempt) {
        int port = FreeLoopbackPort();
        start(port);
        // A stranger on the port makes the server end with "address in use";
        // give it a little while to do so before trying the next port.
        auto strangerSince = std::chrono::steady_clock::time_point::max();
        while (std::chrono::steady_clock::now() < deadline) {
            if (process.Listens(host, port)) return port;
            if (process.Ended()) break;
            auto now = std::chrono::steady_clock::now();
            // Listens has just said no, so a listener found here is taken for a stranger's. The
            // maximum time point means that none is seen; if the stranger goes away, the three
            // seconds start afresh.
            if (ListeningSockets(host, port).empty()) {
                strangerSince = std::chrono::steady_clock::time_point::max();
            } else if (strangerSince == std::chrono::steady_clock::time_point::max()) {
                strangerSince = now;
            } else if (now - strangerSince > std::chrono::seconds(3)) {
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Does nothing if the server has ended; otherwise it is stopped before the next port is
        // tried or 0 is returned.
        process.Stop();
    }
    return 0;
}

void ServerProcess::Stop() {
    if (pid_ <= 0) return;
    kill(-pid_, SIGTERM);
    // The group exists only once the child has run setpgid. A Stop soon after the fork can come
    // before that, and then only this signal reaches the child.
    kill(pid_, SIGTERM);
    // 200 waits of 10 ms give the server about two seconds to end by itself before SIGKILL.
    for (int i = 0; i < 200; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(-pid_, SIGKILL);
    kill(pid_, SIGKILL);
    // This wait may block, since SIGKILL cannot be caught or ignored; it also keeps the child from
    // staying a zombie.
    waitpid(pid_, nullptr, 0);
    pid_ = -1;
}

}  // namespace testsupport
