#pragma once
// The end of the desktop session: SIGTERM and SIGHUP ask for the program's
// end at once (platform::TerminationRequested) and are taken on the main
// thread (a self-pipe read by a socket notifier), where they end every event
// loop with exit code 0. The main window's shut-down then runs at its end,
// after the main loop; the start checks the request between its steps and
// before the main loop, so a signal taken inside a start-up box is never
// lost.
class QObject;

namespace app {

// Installs the handlers; the notifier belongs to parent.
void WatchSessionEnd(QObject* parent);
// The session ended (or the program was told to end): the start goes no
// further and no box waits for an answer.
bool SessionEnded();

}  // namespace app
