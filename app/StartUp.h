#pragma once
// The program's start: one instance per program folder, the data folders and
// default content, a waiting plug-in update, the plug-in binding, first use,
// the password prompt and the main window. Exit codes: 0 normal end, 1 another
// instance of this folder runs, 2 the start failed with an error, or a fatal
// error (a file of the data folder that cannot be opened) or a moved data
// folder ended the run, 3 the password prompt was not confirmed.
#include <functional>
#include <memory>

namespace app {

class TDialogFactory;
class TfrmMain;

enum TExitCode { ecNormal = 0, ecAlreadyRunning = 1, ecFailed = 2, ecPasswordRefused = 3 };

struct TStartUpResult {
    int exitCode = ecNormal;
    // The main window when the start got that far; the caller runs the loop.
    std::unique_ptr<TfrmMain> window;
};

// Everything up to and including the creation of the main window (shown,
// or kept hidden when it starts minimised). The first-use wizard and every
// dialog of the window come from dialogs, which outlives the window.
TStartUpResult StartUp(TDialogFactory& dialogs);
// StartUp; an error that ends it is shown once (not again when the fatal
// file error showed it), the plug-in binding and the instance lock are let
// go, and the exit code is ecFailed.
TStartUpResult StartUpOrReport(TDialogFactory& dialogs);
// StartUpOrReport, the event loop, the end of the window.
int RunProgram(TDialogFactory& dialogs);
// Runs step; an error it raises is shown once in an error box (not again
// when the fatal file error showed it). False when the step failed.
bool RunTellingErrors(const std::function<void()>& step);

}  // namespace app
