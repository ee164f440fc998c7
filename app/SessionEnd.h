#pragma once
// The end of the desktop session: SIGTERM and SIGHUP are taken on the main
// thread (a self-pipe read by a socket notifier), where they run the main
// window's shut-down and end the event loop with exit code 0.
class QObject;

namespace app {

// Installs the handlers; the notifier belongs to parent.
void WatchSessionEnd(QObject* parent);
// The session ended before the main window existed (during the first-use
// wizard): the start goes no further.
bool SessionEnded();

}  // namespace app
