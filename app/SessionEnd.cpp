#include "app/SessionEnd.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QSocketNotifier>

#include "app/MainForm.h"
#include "records/Log.h"

namespace app {

namespace {
int signalPipe[2] = {-1, -1};
bool sessionEnded = false;

void OnSignal(int) {
    const char byte = 1;
    // Nothing else is safe in a signal handler.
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
        // From here on nobody answers a box: the shut-down reports without
        // waiting, and the program ends whatever fails in it.
        sessionEnded = true;
        try {
            if (frmMain) frmMain->Shutdown();
        } catch (...) {
            records::ReportToTroubleShootingLog({}, std::current_exception(), false);
        }
        QCoreApplication::exit(0);
    });
}

bool SessionEnded() { return sessionEnded; }

}  // namespace app
