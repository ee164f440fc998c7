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
#include "app/models/MailState.h"
#include "platform/Hooks.h"

class QAction;
class QProgressBar;
class QStatusBar;
class QToolButton;
class QWidget;

namespace checking {
class TApplyFiltersJob;
class TCheckAccounts;
struct TAppliedFilter;
}  // namespace checking

namespace app {

namespace models {
class TMailState;
}
class TMessageListPresenter;
class TMessageViewModel;
class TWriteFailures;

class TServerCommandsPresenter {
public:
    struct TControls {
        // The owner of the dialogs, and of the commands' connections.
        QWidget* window = nullptr;
        TMessageViewModel* list = nullptr;
        // The run's progress and Cancel, in the status bar; View > Status Bar.
        QStatusBar* statusBar = nullptr;
        QWidget* progressPanel = nullptr;
        QProgressBar* progress = nullptr;
        QToolButton* cancel = nullptr;
        QAction* showStatusBar = nullptr;
        // The commands' actions and tool-bar buttons.
        QAction* kill = nullptr;
        QAction* killButton = nullptr;
        QAction* killAllSpam = nullptr;
        QAction* applyFilters = nullptr;
        QAction* applyFiltersButton = nullptr;
        QAction* applyFiltersToAll = nullptr;
        QAction* sendErrorMessage = nullptr;
        QAction* complain = nullptr;
        QAction* forward = nullptr;
        QAction* retrieve = nullptr;
        QAction* reportSpam = nullptr;
        QAction* clearInboxOnServer = nullptr;
    };
    struct THooks {
        // The command rules of the moment.
        std::function<bool(models::TCommand command)> allows;
        std::function<int32_t()> selectedAccountId;
        std::function<int()> selectedFolderKind;
        std::function<checking::TCheckAccounts&()> checks;
        // A box of the window's own.
        std::function<platform::TBoxAnswer(const std::string& text, const std::string& caption,
                                           platform::TMessageKind kind, platform::TBoxButtons buttons)>
            messageBox;
        std::function<void()> updateToolbar;
        // The status bar was shown or hidden: the panes are laid out again.
        std::function<void()> statusBarShownOrHidden;
        // Shows what a batch of the run changed; the files go to the failures.
        std::function<void(models::localcommands::TCommandResult result, TWriteFailures* failures)> applyResult;
    };

    TServerCommandsPresenter(TControls controls, TMessageListPresenter& rows, models::TMailState& mail,
                             TDialogFactory& dialogs, THooks hooks);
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

    // --- The commands as the controls give them ---
    void actnMessageKillExecute() { Kill(); }
    void actnMessageKillAllSpamExecute() { KillAllSpam(); }
    void actnMessageApplyFiltersExecute() { ApplyFiltersToSelected(); }
    void actnMessageQuickOperateAllApplyFiltersExecute() { ApplyFiltersToAll(); }
    void actnMessageSendErrorMessageExecute() { SendErrorMessage(); }
    void actnMessageComplainExecute() { Complain(); }
    void actnMessageForwardExecute() { Forward(); }
    void actnMessageRetrieveExecute() { Retrieve(); }
    void actnMessageReportSpamExecute() { ReportSpam(); }
    void actnAccountAdvancedClearInboxOnServerExecute() { ClearInboxOnServer(); }
    void btnApplyFiltersCancelClick() { CancelApplyFilters(); }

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

    TControls controls_;
    TMessageListPresenter& rows_;
    models::TMailState& mail_;
    TDialogFactory& dialogs_;
    THooks hooks_;
    // The files a run could not change, shown in one box at its end.
    std::unique_ptr<TWriteFailures> failures_;
    std::unique_ptr<checking::TApplyFiltersJob> job_;
};

}  // namespace app
