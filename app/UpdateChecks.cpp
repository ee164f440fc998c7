/*
 * Runs the update checks, which come by two ways that meet in CheckForSoftUpdates and
 * CheckForFilterUpdates. Start sets a worker thread going, and its finished signal leads to
 * UpdatesChecked, which passes the thread's result to those two as the settings allow. The menu
 * handlers call them with a null pointer inside RunOnline, and they then fetch the result
 * themselves. thread_ marks the start's check as running: it is cleared when the thread ends, set
 * again around the prompts, and given up by Wait when its time is over.
 */
#include "app/UpdateChecks.h"

#include <cstdio>
#include <utility>

#include <QAction>

#include "app/AppTexts.h"
#include "app/CheckForUpdatesThread.h"
#include "app/models/CheckSchedule.h"
#include "checking/CheckAccounts.h"
#include "checking/DialUp.h"
#include "checking/HeldOpenFiles.h"
#include "checking/RASManager.h"
#include "checking/UpdatesInfo.h"
#include "netlib/BWKUtils.h"
#include "platform/Clock.h"
#include "platform/Events.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/WorkerWaits.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/HttpDownload.h"
#include "records/Settings.h"

using app::models::THoldAutoCheck;
using records::AppInfo;
using records::SetBusyCursor;
using records::TSettings;
using records::UpdateDownload;
using records::UpdateInfoMaxBytes;

namespace app {

namespace {
// Shared by all TUpdateChecks objects and not guarded by a lock, so the checks have to run on one
// thread.
bool softUpdatesBusy = false;
bool filterUpdatesBusy = false;

// Sets a busy flag for the length of a check, whatever way it leaves.
class TBusy {
public:
    // Does not look at the old value. The caller tests the flag first, or the inner object's end
    // would clear it while the outer check is still running.
    explicit TBusy(bool& flag) : flag_(flag) { flag_ = true; }
    ~TBusy() { flag_ = false; }

private:
    bool& flag_;
};

void Inform(const TUpdateChecks::THooks& hooks, const std::string& text) {
    hooks.messageBox(text, AppInfo.ProductName, platform::TMessageKind::Information);
}
}  // namespace

TUpdateChecks::TUpdateChecks(TControls controls, TDialogFactory& dialogs, models::TCheckSchedule& schedule,
                             THooks hooks)
    : controls_(controls), dialogs_(dialogs), schedule_(schedule), hooks_(std::move(hooks)) {
    // The window is the context, so the connection ends with it. The lambda holds this object's
    // address, which must stay valid as long as the action can trigger.
    QObject::connect(controls_.checkForSoftUpdates, &QAction::triggered, controls_.window,
                     [this] { mnuHelpCheckForSoftUpdatesClick(); });
    for (QAction* item : {controls_.checkForFilterUpdates, controls_.filterUpdatesButton})
        QObject::connect(item, &QAction::triggered, controls_.window, [this] { mnuHelpCheckForFiltersUpdatesClick(); });
}

void TUpdateChecks::mnuHelpCheckForFiltersUpdatesClick() {
    if (!hooks_.allows(models::TCommand::FilterDialogs)) return;
    // Covers the dialling and the fetch too; CheckForFilterUpdates takes a hold of its own only
    // around its dialog.
    THoldAutoCheck hold(schedule_);
    RunOnline([this] { CheckForFilterUpdates(nullptr); });
}

void TUpdateChecks::mnuHelpCheckForSoftUpdatesClick() {
    if (!hooks_.allows(models::TCommand::CheckForSoftUpdates)) return;
    RunOnline([this] { CheckForSoftUpdates(nullptr); });
}

void TUpdateChecks::Start() {
    // Exit stays off until UpdatesChecked turns it on again.
    hooks_.enableExit(false);
    files_ = std::make_shared<checking::THeldOpenFiles>();
    auto* thread = new TCheckForUpdates(controls_.window);
    thread_ = thread;
    // The signal comes from the worker, and with the window as context the lambda is queued to the
    // window's thread, where prompts may be shown.
    QObject::connect(thread, &QThread::finished, controls_.window, [this, thread] {
        // Before the prompts, whose download may replace the filters file.
        files_.reset();
        UpdatesChecked(*thread);
        // Comes last because UpdatesChecked reads the result through a reference into the thread
        // object.
        thread->deleteLater();
    });
    thread->start();
}

// Waits in steps of 10 ms with the events handled in between. True means the thread has ended, but
// its finished handler may still be queued, so UpdatesChecked need not have run yet.
bool TUpdateChecks::Wait() {
    // The thread's calls into this thread are served while it ends.
    uint32_t start = platform::GetTickCount();
    while (thread_ && !thread_->wait(10)) {
        platform::ProcessMessages();
        // Handling the events can run UpdatesChecked, which clears thread_, so the pointer is
        // tested again before the time is looked at.
        if (!thread_ || platform::MsSince(start) < platform::WorkerWaits().UpdateCheckMs) continue;
        // Stuck (a fetch that neither answers nor times out): its end, if it
        // comes, reaches nobody, and the window's end leaves it alone.
        TCheckForUpdates* thread = std::exchange(thread_, nullptr);
        // Drops the finished handler made in Start, which would otherwise call UpdatesChecked on a
        // late end.
        QObject::disconnect(thread, nullptr, controls_.window, nullptr);
        // As a child it would be deleted with the window, and Qt aborts the program when a running
        // QThread is destroyed.
        thread->setParent(nullptr);
        QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
        leftBehind_ = true;
        return false;
    }
    return true;
}

void TUpdateChecks::UpdatesChecked(TCheckForUpdates& thread) {
    // From here Running() is false, also on the early return at shutdown.
    if (thread_ == &thread) thread_ = nullptr;
    if (hooks_.shuttingDown()) return;
    bool filterChecks, softChecks;
    {
        // The block ends the settings object before any prompt opens.
        TSettings settings;
        filterChecks = settings.GetAutoCheckForFilterUpdates();
        softChecks = settings.GetAutoCheckForSoftUpdates();
    }
    if (thread.Succeeded) {
        const checking::TUpdatesInfo& info = thread.Info;
        // The prompts run to their end while the check still counts as running.
        thread_ = &thread;
        // TooOld counts even without new filters, so that the user is told why the filters cannot
        // be updated.
        if (filterChecks && (info.HasNewFilters || info.HasNewFiltersDll || info.TooOld)) CheckForFilterUpdates(&info);
        if (softChecks && info.HasNewSoftware) CheckForSoftUpdates(&info);
        thread_ = nullptr;
    }
    // Asked a second time because the program may have begun to end while a prompt was open.
    if (hooks_.shuttingDown()) return;
    // Reached after a failed check as well, so a missing connection does not keep the accounts
    // from being checked. thread_ is already null here, so the hook finds Running() false.
    hooks_.checkAtStartup(TSettings().GetCheckAllOnStartup());
    hooks_.updateToolbar();
    hooks_.enableExit(true);
}

// The cursor is restored on both ways out, and before the warning box opens. An exception from the
// fetch goes on to the caller without a box.
bool TUpdateChecks::GetLatestUpdatesInfo(checking::TUpdatesInfo& info, const std::string& failureText, bool show) {
    SetBusyCursor(true);
    bool fetched = false;
    try {
        fetched = checking::CheckForUpdates(info);
    } catch (...) {
        SetBusyCursor(false);
        throw;
    }
    SetBusyCursor(false);
    if (!fetched && show) hooks_.messageBox(failureText, AppInfo.ProductName, platform::TMessageKind::Warning);
    return fetched;
}

void TUpdateChecks::CheckForSoftUpdates(const checking::TUpdatesInfo* threadResult) {
    if (softUpdatesBusy) return;
    TBusy busy(softUpdatesBusy);
    const bool manual = threadResult == nullptr;
    checking::TUpdatesInfo info;
    if (manual) {
        if (!GetLatestUpdatesInfo(info, platform::LoadStr(sSoftInfoFailed), true)) return;
    } else {
        info = *threadResult;
    }
    // Only a check by hand reports that there is nothing new; the start's check ends silently.
    if (!info.HasNewSoftware) {
        if (manual) Inform(hooks_, platform::FmtLoadStr(sLatestVersionAlready, {AppInfo.ProductName}));
        return;
    }
    // The guard below deletes the file on each way out. It refers to temp and is declared after
    // it, so it is destroyed while the name still exists.
    const std::string temp = netlib::GetTemporaryFileName("mailkeep-suinfo");
    struct TRemove {
        const std::string& name;
        ~TRemove() {
            if (!name.empty()) std::remove(name.c_str());
        }
    } remove{temp};
    if (temp.empty()) return;
    if (!DownloadFile(checking::UpdateSiteUrl() + "update/suinfo.txt", temp, platform::LoadStr(sSoftInfoFailed), manual)) return;
    checking::TSoftUpdatesInfoFile soft(temp);
    // The temporary file stays until this call returns, as the guard runs at the end of the
    // function.
    dialogs_.NewVersionPrompt(controls_.window, {soft.LatestSoftVersion.Major, soft.LatestSoftVersion.Minor,
                                                  soft.LatestSoftVersion.Release, soft.ReleaseDate, soft.FileURL, soft.NewsURL,
                                                  soft.ReleaseNotes});
}

void TUpdateChecks::CheckForFilterUpdates(const checking::TUpdatesInfo* threadResult) {
    if (filterUpdatesBusy) return;
    TBusy busy(filterUpdatesBusy);
    const bool manual = threadResult == nullptr;
    checking::TUpdatesInfo info;
    if (manual) {
        if (!GetLatestUpdatesInfo(info, platform::LoadStr(sFilterInfoFailed), true)) return;
    } else {
        info = *threadResult;
    }
    // Tested before the new filters, so with TooOld and HasNewFilters both true the user gets the
    // notice and no download dialog. The start's check shows it too.
    if (info.TooOld) {
        Inform(hooks_, platform::FmtLoadStr(sCannotUpdateFilters, {AppInfo.ProductName}));
        return;
    }
    if (info.HasNewFilters || info.HasNewFiltersDll) {
        // No scheduled check starts while the dialog may replace the plug-in,
        // whichever way it was opened.
        THoldAutoCheck hold(schedule_);
        // The callback holds this object's address, so the dialog must not keep it beyond this
        // object's life.
        dialogs_.DownloadFiltersUpdates(
            controls_.window, {info.HasNewFilters, info.LastUpdateNumber, info.FirstUpdateNumber, info.HasNewFiltersDll},
            [this] { return hooks_.busyBesidesUpdateCheck(); });
        return;
    }
    if (manual) Inform(hooks_, platform::LoadStr(sNoNewFilters));
}

bool TUpdateChecks::DownloadFile(const std::string& url, const std::string& fileName, int messageId, bool showError) {
    return DownloadFile(url, fileName, platform::LoadStr(messageId), showError);
}

// Failure gives false with or without a box, so callers must test the result before reading the
// file.
bool TUpdateChecks::DownloadFile(const std::string& url, const std::string& fileName, const std::string& failureText,
                                 bool showError) {
    // Only the update site is fetched from: its rules hold for every fetch.
    if (UpdateDownload(url, fileName, UpdateInfoMaxBytes)) return true;
    if (showError) hooks_.messageBox(failureText, AppInfo.ProductName, platform::TMessageKind::Warning);
    return false;
}

// The line stays up until check returns, which includes the dialogs it opens. The hang-up sits in
// a destructor so that it also happens when check throws.
void TUpdateChecks::RunOnline(const std::function<void()>& check) {
    bool hangUp = false;
    // Fills hangUp by reference; the guard below copies it, so it has to be made after this call.
    checking::DialDefaultConnection(hangUp);
    struct THangUp {
        bool dialled;
        ~THangUp() {
            if (dialled && checking::DialUpManager) checking::DialUpManager->HangUp();
        }
    } hangUpAfterwards{hangUp};
    check();
}

}  // namespace app
