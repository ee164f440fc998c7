#include "app/SessionEnd.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "platform/Termination.h"

namespace app {

namespace {
int signalPipe[2] = {-1, -1};

void OnSignal(int) {
    // Nothing else is safe in a signal handler.
    platform::RequestTermination();
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(signalPipe[1], &byte, 1);
}
}  // namespace

void WatchSessionEnd(QObject* parent) {
    if (signalPipe[0] < 0) {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0) return;
        ::fcntl(signalPipe[1], F_SETFL, O_NONBLOCK);
        struct sigaction action {};
        action.sa_handler = OnSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGHUP, &action, nullptr);
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, parent);
    QObject::connect(notifier, &QSocketNotifier::activated, parent, [] {
        char byte;
        [[maybe_unused]] ssize_t got = ::read(signalPipe[0], &byte, 1);
        // Every event loop ends, a box's too, and from here on no box waits
        // for an answer. The shut-down runs once the main loop has returned,
        // at the main window's end: run here, inside whatever loop took the
        // signal, it would pull the window's state from under the code that
        // opened that loop. A signal taken during the start is answered by
        // the start itself, which looks at the request before the main loop.
        QCoreApplication::exit(0);
    });
}

bool SessionEnded() { return platform::TerminationRequested(); }

}  // namespace app
