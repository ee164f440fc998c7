/*
 * Runs a child program with its own process group, a clean signal state and two pipes, and
 * collects what it writes. One deadline covers both phases: first the pipes are read until both
 * close, then the process is waited for; when time runs out, the whole group is killed. The public
 * call wraps this work in RunServingEvents and hands back the result. A separate helper builds the
 * command line for the program's own executables.
 */
#include "platform/Process.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/Events.h"

extern char** environ;

namespace platform {

namespace {

using Clock = std::chrono::steady_clock;

// Owns one descriptor and closes it on every return path. It cannot be copied, as two owners would
// close the same number twice.
class TFd {
public:
    TFd() = default;
    ~TFd() { Close(); }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    // Storing through this does not close a descriptor already held, so it is meant for an empty
    // object.
    int& Ref() { return fd_; }
    int Get() const { return fd_; }
    void Close() {
        if (fd_ >= 0) ::close(fd_);
        // Forgetting the number keeps the destructor from closing it again after the system has
        // given it to another file.
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// The inherited environment with the given "NAME=value" entries laid over it.
std::vector<std::string> BuildEnvironment(const std::vector<std::string>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        std::string name = entry.substr(0, entry.find('='));
        bool replaced = false;
        // Whole names are compared: an extra "LANG=C" replaces LANG but leaves LANGUAGE alone.
        for (const auto& x : extra)
            if (x.substr(0, x.find('=')) == name) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    env.insert(env.end(), extra.begin(), extra.end());
    return env;
}

int RemainingMs(Clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // Never negative, because poll takes a negative time-out as a wait without end.
    return left < 0 ? 0 : static_cast<int>(left);
}

void Append(std::string& to, const char* data, size_t n, size_t limit) {
    if (to.size() < limit) to.append(data, std::min(n, limit - to.size()));
}

// A descriptor that becomes readable when the process ends; -1 where the
// system has none.
int OpenProcessFd(pid_t pid) {
#ifdef SYS_pidfd_open
    // An older kernel may refuse the call; that also gives -1, and the caller then falls back to
    // short sleeps.
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    (void)pid;
    return -1;
#endif
}

TProcessResult RunProcessHere(const std::string& program, const std::vector<std::string>& arguments,
                              const TProcessOptions& options) {
    TProcessResult result;
    TFd outRead, outWrite, errRead, errWrite;
    int p[2];
    // On an early return started stays false, and the TFd objects close whatever was opened so
    // far.
    if (pipe2(p, O_CLOEXEC) != 0) return result;
    outRead.Ref() = p[0];
    outWrite.Ref() = p[1];
    if (pipe2(p, O_CLOEXEC) != 0) return result;
    errRead.Ref() = p[0];
    errWrite.Ref() = p[1];

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The passed file is laid over descriptor 3 only after these two copies: a pipe end may itself
    // have the number 3 and would be lost if overwritten first.
    posix_spawn_file_actions_adddup2(&actions, outWrite.Get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errWrite.Get(), 2);
    // The same number too: its close-on-exec mark is then cleared.
    if (options.passedFile >= 0) posix_spawn_file_actions_adddup2(&actions, options.passedFile, PassedFileDescriptor);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    // A blocked or ignored signal stays so across the start of a program; the empty mask and the
    // defaults keep this process's settings from reaching the child.
    sigemptyset(&none);
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGCHLD);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setpgroup(&attr, 0);  // its own group, so that a time-out ends its children too
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> args;
    args.push_back(program);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // The pointers are taken only once args is complete, since growing the vector could move its
    // strings. The same holds for env below.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = BuildEnvironment(options.environment);
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    // The parent's write ends must go, or the reads would never see the end of the streams.
    outWrite.Close();
    errWrite.Close();
    if (rc != 0) return result;
    result.started = true;
    TFd ended;
    ended.Ref() = OpenProcessFd(pid);

    const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
    char buffer[4096];
    bool outOpen = true, errOpen = true;
    // Both pipes are drained together; reading one to its end first could leave the child blocked
    // on the other. A helper that inherited a pipe can keep this loop going to the deadline even
    // after the program has ended, and the run then counts as timed out.
    while ((outOpen || errOpen) && !result.timedOut) {
        pollfd fds[2];
        nfds_t n = 0;
        if (outOpen) fds[n++] = {outRead.Get(), POLLIN, 0};
        if (errOpen) fds[n++] = {errRead.Get(), POLLIN, 0};
        int ready = poll(fds, n, RemainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            result.timedOut = ready == 0;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            // A closed pipe reports POLLHUP without being asked to, so any event leads to a read,
            // which then returns 0.
            if (!fds[i].revents) continue;
            bool isOut = fds[i].fd == outRead.Get();
            ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) {
                (isOut ? outOpen : errOpen) = false;
                continue;
            }
            Append(isOut ? result.output : result.errors, buffer, static_cast<size_t>(got), options.maxOutput);
        }
    }

    int status = 0;
    for (;;) {
        // Asked before the clock is looked at, so a program that has ended by itself is reaped
        // without a kill.
        pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        // There is no child left to collect, so its exit status stays unknown.
        if (done < 0 && errno != EINTR) {
            result.exitCode = -1;
            return result;
        }
        if (result.timedOut || RemainingMs(deadline) == 0) {
            result.timedOut = true;
            // The negative number addresses the whole group. SIGKILL cannot be caught, so the
            // blocking waitpid below then reaps the child.
            kill(-pid, SIGKILL);
            kill(pid, SIGKILL);
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
            break;
        }
        if (ended.Get() >= 0) {
            // Until the process ends or its time is up.
            pollfd end = {ended.Get(), POLLIN, 0};
            poll(&end, 1, RemainingMs(deadline));
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    if (result.timedOut) kill(-pid, SIGKILL);  // helpers it left behind
    // A program ended by a signal has no exit status and gives -1 as well.
    result.exitCode = (!result.timedOut && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return result;
}

}  // namespace

TProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const TProcessOptions& options) {
    TProcessResult result;
    // The lambda fills the local result, so this relies on RunServingEvents returning only after
    // the lambda has finished.
    RunServingEvents([&] { result = RunProcessHere(program, arguments, options); });
    return result;
}

std::vector<std::string> OwnProgramCommand(const std::string& program) {
    std::vector<std::string> command;
    if (const char* launcher = std::getenv("MAILKEEP_PROGRAM_LAUNCHER")) {
        // Words are split at blanks with no quoting: "emu -L /root" gives three words before the
        // program.
        std::istringstream words(launcher);
        for (std::string word; words >> word;) command.push_back(word);
    }
    command.push_back(program);
    return command;
}

}  // namespace platform
