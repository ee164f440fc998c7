#pragma once
// The main window's update checks: the start's check on a worker thread and
// what follows its end, the software and the filter check (also by hand from
// the Help menu, with the line dialled when the machine is offline), and the
// downloads from the update site. The window asks and shows; the start's
// check counts as running until the prompts that follow it have ended.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "app/DialogFactory.h"
#include "app/models/CommandRules.h"
#include "platform/Hooks.h"

namespace checking {
class THeldOpenFiles;
struct TUpdatesInfo;
}  // namespace checking

class QAction;
class QWidget;

namespace app {

namespace models {
class TCheckSchedule;
}
class TCheckForUpdates;

class TUpdateChecks {
public:
    struct TControls {
        // The owner of the check's thread, its dialogs and connections.
        QWidget* window = nullptr;
        // Help > Check for Software Updates and Check for Filter Updates,
        // and the tool bar's Filter Updates.
        QAction* checkForSoftUpdates = nullptr;
        QAction* checkForFilterUpdates = nullptr;
        QAction* filterUpdatesButton = nullptr;
    };
    struct THooks {
        std::function<bool(models::TCommand command)> allows;
        // A box of the window's own.
        std::function<platform::TBoxAnswer(const std::string& text, const std::string& caption,
                                           platform::TMessageKind kind)>
            messageBox;
        std::function<void(bool enabled)> enableExit;
        std::function<void()> updateToolbar;
        // The program is ending: what the check found is not shown.
        std::function<bool()> shuttingDown;
        // A check or a re-filtering run is at work on the files.
        std::function<bool()> busyBesidesUpdateCheck;
        // The start's check of all accounts, once the update check ended.
        std::function<void(bool checkAll)> checkAtStartup;
    };

    TUpdateChecks(TControls controls, TDialogFactory& dialogs, models::TCheckSchedule& schedule, THooks hooks);
    TUpdateChecks(const TUpdateChecks&) = delete;
    TUpdateChecks& operator=(const TUpdateChecks&) = delete;

    // The Help menu's checks, with the line dialled when the machine is offline.
    void mnuHelpCheckForFiltersUpdatesClick();
    void mnuHelpCheckForSoftUpdatesClick();

    // The start's check runs (with the prompts that follow it).
    bool Running() const { return thread_ != nullptr; }
    void Start();
    // Serves the thread's calls into this thread until it has ended, up to
    // its bound (platform/WorkerWaits); false when it has not ended by then.
    // It is left behind then: nothing follows its end, if it ever comes, it
    // keeps the files it opened, and the window's end no longer owns it (the
    // process is to end before it could reach what goes).
    bool Wait();
    bool LeftBehind() const { return leftBehind_; }
    // With the start's result, or by hand (nullptr): the user hears of every
    // outcome then.
    void CheckForSoftUpdates(const checking::TUpdatesInfo* threadResult);
    void CheckForFilterUpdates(const checking::TUpdatesInfo* threadResult);
    // Runs the check with the line dialled when the machine is offline,
    // hung up afterwards when it was dialled.
    static void RunOnline(const std::function<void()>& check);
    // A file of the update site; a failure is told in a box when showError.
    bool DownloadFile(const std::string& url, const std::string& fileName, int messageId, bool showError);
    bool DownloadFile(const std::string& url, const std::string& fileName, const std::string& failureText,
                      bool showError);

private:
    // The end of the start's check, on the main thread.
    void UpdatesChecked(TCheckForUpdates& thread);
    bool GetLatestUpdatesInfo(checking::TUpdatesInfo& info, const std::string& failureText, bool show);

    TControls controls_;
    TDialogFactory& dialogs_;
    models::TCheckSchedule& schedule_;
    THooks hooks_;
    // The start's check while it runs, and the files it opens, opened first
    // here (their first opener's work stays on this thread).
    TCheckForUpdates* thread_ = nullptr;
    std::shared_ptr<checking::THeldOpenFiles> files_;
    bool leftBehind_ = false;
};

}  // namespace app
