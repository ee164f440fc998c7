#pragma once
// The main window's message commands that need a mail server, and
// re-filtering. None of them talks to a server: the requests for the
// accounts concerned come from servercommands (app/models/ServerCommands)
// and go to the check manager without force. They change no row, record or
// counter themselves (re-filtering rewrites reasons and marks only); the
// workers' callbacks show what was done. A re-filtering run goes on a worker,
// one at a time, with its progress and Cancel in the window's status bar.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/DialogFactory.h"
#include "app/models/CommandRules.h"

namespace checking {
class TApplyFiltersJob;
struct TAppliedFilter;
}  // namespace checking

namespace app {

class TfrmMain;
class TWriteFailures;

class TServerCommandsPresenter {
public:
    explicit TServerCommandsPresenter(TfrmMain& window);
    ~TServerCommandsPresenter();
    TServerCommandsPresenter(const TServerCommandsPresenter&) = delete;
    TServerCommandsPresenter& operator=(const TServerCommandsPresenter&) = delete;

    // --- Re-filtering ---
    // One run over the selected rows, or over every row, in list order.
    void ApplyFiltersToSelected();
    void ApplyFiltersToAll();
    bool ApplyingFilters() const { return job_ != nullptr; }
    // Cancel: the run stops after the message being judged.
    void CancelApplyFilters();
    // The program ends: the run stops at once, its results unshown; the
    // failures it gathered are handed over (nullptr when none ran).
    void StopApplyFilters();
    std::unique_ptr<TWriteFailures> TakeApplyFiltersFailures();

    // --- Server commands ---
    void Kill();
    void KillAllSpam();
    void SendErrorMessage();
    void Complain();
    void Forward();
    void Retrieve();
    void ReportSpam();
    void ClearInboxOnServer();

private:
    // Starts a run on a worker (one at a time) with its progress and Cancel;
    // the rows show the results as they come.
    void ApplyFiltersToRows(const std::vector<int>& rows);
    // Shows a batch of results in the rows still listed.
    void ShowAppliedFilters(const std::vector<checking::TAppliedFilter>& batch);
    // The run's end: unless it was cancelled or failed, the collected
    // server work goes to the manager; the job is let go.
    void ApplyFiltersEnded(bool canceled, const std::string& error);
    // A run's progress and Cancel, at the right of the status bar while it
    // goes: inside the window, so the window keeps the focus and its colours.
    void ShowApplyFiltersProgress();
    void HideApplyFiltersProgress();
    // Kill requests for the rows, one per account in order of first
    // appearance; with none to kill only a plain check when plainCheck.
    void KillRows(const std::vector<int>& rows, bool plainCheck);
    // Runs a dialog that builds a request about the first selected message,
    // and hands the request over when the dialog ends with OK.
    // The command's rule is asked first: a shortcut acts on the state of the
    // moment, not on the state the menu was last opened in.
    void RunRequestDialog(app::models::TCommand command,
                          const std::function<TDialogFactory::TRequest(int32_t accountId, int32_t position)>& open);

    TfrmMain& window_;
    // The files a run could not change, shown in one box at its end.
    std::unique_ptr<TWriteFailures> failures_;
    std::unique_ptr<checking::TApplyFiltersJob> job_;
};

}  // namespace app
