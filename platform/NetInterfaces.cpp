/*
 * Reports the machine's IPv4 interfaces, its host name and whether it is online. The online check
 * first asks the nmcli program through the runner here, which starts a child without a shell and
 * reads its output through a pipe up to a deadline. When that gives no clear answer, it goes by
 * the interface list. Failures come back as empty results or false rather than as exceptions.
 */
#include "platform/NetInterfaces.h"

#include <arpa/inet.h>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/AsciiText.h"

extern char** environ;

namespace platform {

namespace {

// An address that is missing or of another family gives "", so callers may pass the pointers of
// getifaddrs as they are.
std::string Dotted(const sockaddr* sa) {
    if (!sa || sa->sa_family != AF_INET) return "";
    char buf[INET_ADDRSTRLEN] = {};
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, buf, sizeof buf);
    return buf;
}

}  // namespace

std::vector<TNetInterface> ListNetInterfaces() {
    std::vector<TNetInterface> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    // getifaddrs gives one entry per address, so an interface with two IPv4 addresses appears
    // twice and is merged by name into one element.
    for (ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
        if (!ifa->ifa_name) continue;
        TNetInterface* target = nullptr;
        for (auto& i : out)
            if (i.Name == ifa->ifa_name) target = &i;
        if (!target) {
            out.push_back({});
            // The pointer holds for this round only: a later push_back may move the elements.
            target = &out.back();
            target->Name = ifa->ifa_name;
            target->Index = if_nametoindex(ifa->ifa_name);
        }
        target->Up = target->Up || (ifa->ifa_flags & IFF_UP);
        target->Running = target->Running || (ifa->ifa_flags & IFF_RUNNING);
        target->Loopback = target->Loopback || (ifa->ifa_flags & IFF_LOOPBACK);
        if (ifa->ifa_addr && ifa->ifa_addr->sa_family == AF_INET) {
            TInterfaceAddress a;
            a.Address = Dotted(ifa->ifa_addr);
            a.Netmask = Dotted(ifa->ifa_netmask);
            // The broadcast pointer shares its storage with the peer address of a point-to-point
            // link, so it is read only when the flag says which one it is.
            if (ifa->ifa_flags & IFF_BROADCAST) a.Broadcast = Dotted(ifa->ifa_broadaddr);
            target->IPv4.push_back(a);
        }
    }
    freeifaddrs(list);
    return out;
}

unsigned InterfaceIndex(const std::string& name) { return if_nametoindex(name.c_str()); }

std::string HostName() {
    // One zeroed byte is held back, so that a name cut to the buffer still ends in a NUL.
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
}

bool RunProgramOutput(const std::vector<std::string>& argv, int timeoutMs, std::string& output) {
    output.clear();
    if (argv.empty()) return false;
    int pipefd[2];
    if (pipe2(pipefd, O_CLOEXEC) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The copy on standard output loses the close-on-exec mark, while both original pipe ends
    // close when the program starts.
    posix_spawn_file_actions_adddup2(&actions, pipefd[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // While the parent held a write end, the read below would never see the end of the output.
    close(pipefd[1]);
    if (rc != 0) {
        close(pipefd[0]);
        return false;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool timedOut = false;
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{pipefd[0], POLLIN, 0};
        int r = poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) continue;
        char buf[4096];
        ssize_t n = read(pipefd[0], buf, sizeof buf);
        if (n <= 0) break;
        // Past 1 MiB the data is still read but dropped, so that the child does not block on a
        // full pipe.
        if (output.size() < 1024 * 1024) output.append(buf, static_cast<size_t>(n));
    }
    close(pipefd[0]);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool NetworkConnected() {
    std::string out;
    // Any other answer, such as "unknown", falls through to the interface list, as does a failed
    // run.
    if (RunProgramOutput({"nmcli", "networking", "connectivity"}, 5000, out)) {
        out = Trim(out);
        if (out == "full") return true;
        if (out == "none" || out == "portal" || out == "limited") return false;
    }
    for (const auto& i : ListNetInterfaces())
        if (!i.Loopback && i.Up && i.Running && !i.IPv4.empty()) return true;
    return false;
}

}  // namespace platform
