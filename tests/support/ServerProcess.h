#pragma once
#include <string>
#include <sys/types.h>
#include <vector>

namespace testsupport {

// A free TCP port on 127.0.0.1 at the moment of the call.
int FreeLoopbackPort();

// True when something accepts TCP connections on 127.0.0.1:port within the time.
bool WaitForLoopbackPort(int port, int timeoutMs);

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

private:
    pid_t pid_ = -1;
};

}  // namespace testsupport
