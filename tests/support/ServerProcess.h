#pragma once
#include <functional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// A free TCP port on 127.0.0.1 at the moment of the call. Another process may
// take it before the caller binds it: a server started on it goes through
// StartOnFreePort, which tries again on a new port.
int FreeLoopbackPort();

// True when something accepts TCP connections on host:port within the time.
bool WaitForTcpPort(const std::string& host, int port, int timeoutMs);
inline bool WaitForLoopbackPort(int port, int timeoutMs) { return WaitForTcpPort("127.0.0.1", port, timeoutMs); }

// Path of a program on PATH (or in the usual sbin folders), empty when absent.
std::string FindProgram(const std::string& name);

// A child process started from an argument list (never a shell), stopped with
// SIGTERM (then SIGKILL) when the object goes.
class ServerProcess {
public:
    ServerProcess() = default;
    explicit ServerProcess(const std::vector<std::string>& argv, const std::string& logFile = "");
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    ServerProcess(ServerProcess&& other) noexcept;
    ServerProcess& operator=(ServerProcess&& other) noexcept;

    void Start(const std::vector<std::string>& argv, const std::string& logFile = "");
    void Stop();
    bool Running() const { return pid_ > 0; }
    pid_t Pid() const { return pid_; }
    // Whether the process has ended (it is then reaped and no longer Running).
    bool Ended();
    // Whether the process or one of its children listens on TCP host:port.
    bool Listens(const std::string& host, int port) const;

private:
    pid_t pid_ = -1;
};

// Starts a server on a free TCP port of host: start(port) writes what the
// server needs and starts `process` for that port. A port that another
// process takes first (the server ends, or a stranger answers there) is
// given up for a new one. The port the server listens on, 0 when it did not
// come up within the time.
int StartOnFreePort(ServerProcess& process, const std::string& host, const std::function<void(int port)>& start,
                    int timeoutMs = 120000);

}  // namespace testsupport
