// The memory a large message costs the POP3 client: the growth of the peak
// resident size while its text is read (RETR), and then while the text is
// parsed into the message model, in copies of the message's size. The
// server is a child process, so that none of its memory is counted.
// Two messages at the cap: a text with a base64 attachment, and one plain
// text of the whole size.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "checking/IdPOP3.h"
#include "platform/MailMessage.h"

namespace {

long MaxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The peak resident size since the last ResetPeakRss (VmHWM), or the
// process's peak where that cannot be read.
long PeakRssKb() {
    long peak = -1;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f))
            if (std::sscanf(line, "VmHWM: %ld kB", &peak) == 1) break;
        std::fclose(f);
    }
    return peak >= 0 ? peak : MaxRssKb();
}

// Starts a new peak, so that each case counts its own.
void ResetPeakRss() {
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

long CurrentRssKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// A message of about the size: a header, a text part and one base64
// attachment; or (plain) one plain text of sentences, the whole size.
std::string Message(size_t size, bool plain) {
    std::string m = plain ? "From: a@example.org\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: text/plain; charset=us-ascii\r\n\r\n"
                          : "From: a@example.org\r\nSubject: big\r\nMIME-Version: 1.0\r\n"
                            "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
                            "--b\r\nContent-Type: application/octet-stream; name=\"a.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    std::string line = plain ? "The quarterly report is attached, please review the numbers before the meeting.\r\n"
                             : std::string(76, 'Q') + "\r\n";
    m.reserve(size + 100);
    while (m.size() + line.size() + 10 < size) m += line;
    return plain ? m : m + "--b--\r\n";
}

void Serve(int listener, size_t size, bool plain) {
    int fd = accept(listener, nullptr, nullptr);
    std::string message = Message(size, plain);
    auto send = [fd](const std::string& s) {
        for (size_t done = 0; done < s.size();) {
            ssize_t n = ::send(fd, s.data() + done, s.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return;
            done += static_cast<size_t>(n);
        }
    };
    send("+OK ready\r\n");
    char c;
    while (recv(fd, &c, 1, 0) == 1 && c != '\n') {
    }
    send("+OK\r\n");
    send(message);
    send(".\r\n");
    while (recv(fd, &c, 1, 0) == 1) {
    }
    _exit(0);
}

void RetrieveAtTheCap(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0)) * 1024 * 1024;
    const bool plain = state.range(1) != 0;
    for (auto _ : state) {
        int listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        listen(listener, 1);
        getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
        pid_t child = fork();
        if (child == 0) Serve(listener, size, plain);
        close(listener);

        checking::TIdPOP3 pop3;
        pop3.Host = "127.0.0.1";
        pop3.Port = ntohs(addr.sin_port);
        pop3.ReadTimeoutMs = 60000;
        pop3.ConnectOnly(10000);
        ResetPeakRss();
        const long before = CurrentRssKb();
        std::string text;
        pop3.RetrieveMessage(1, text);
        const long read = PeakRssKb() - before;
        platform::TMailMessage message;
        message.Parse(text);
        const long parsed = PeakRssKb() - before;
        pop3.Close();
        waitpid(child, nullptr, 0);
        const double kb = static_cast<double>(text.size()) / 1024;
        state.counters["read_copies"] = static_cast<double>(read) / kb;
        state.counters["read_and_parse_copies"] = static_cast<double>(parsed) / kb;
    }
    state.SetLabel(plain ? "plain text" : "text and attachment");
}

}  // namespace

BENCHMARK(RetrieveAtTheCap)
    ->ArgsProduct({{255}, {0, 1}})
    ->ArgNames({"MiB", "plain"})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
