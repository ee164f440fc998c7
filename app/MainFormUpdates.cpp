// The update checks of the main window: the end of the start's check, the
// software and the filter check (also by hand from the Help menu).
#include "app/MainForm.h"

#include <cstdio>

#include "app/AppTexts.h"
#include "app/CheckForUpdatesThread.h"
#include "checking/CheckAccounts.h"
#include "checking/HeldOpenFiles.h"
#include "platform/Events.h"
#include "netlib/BWKUtils.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/Settings.h"

using records::AppInfo;
using records::SetBusyCursor;
using records::TSettings;

namespace app {

namespace {
// Kept outside the window object: a check asked for again while its own download or dialog still
// runs returns at once. The two kinds have a flag each and do not block one another.
bool softUpdatesBusy = false;
bool filterUpdatesBusy = false;

// Sets a busy flag for the length of a check, whatever way it leaves.
class TBusy {
public:
    explicit TBusy(bool& flag) : flag_(flag) { flag_ = true; }
    ~TBusy() { flag_ = false; }

private:
    bool& flag_;
};

void Inform(TfrmMain& window, const std::string& text) {
    window.MessageBox(text, AppInfo.ProductName, platform::TMessageKind::Information);
}
}  // namespace

// Runs the start's check on its own thread. Once its finished signal has reached this thread, the
// held files are released, UpdatesChecked runs, and after it the thread object is let go.
// EnableExit(false) is undone at the end of UpdatesChecked.
void TfrmMain::StartUpdateThread() {
    EnableExit(false);
    UpdateThreadFiles = std::make_shared<checking::THeldOpenFiles>();
    auto* thread = new TCheckForUpdates(this);
    UpdateThread = thread;
    // With the window as the context object the lambda runs in the window's thread, so it may open
    // dialogs. deleteLater comes last because UpdatesChecked still reads the thread's Info.
    connect(thread, &QThread::finished, this, [this, thread] {
        // Before the prompts, whose download may replace the filters file.
        UpdateThreadFiles.reset();
        UpdatesChecked(*thread);
        thread->deleteLater();
    });
    thread->start();
}

// Waits in slices of 10 ms and handles events in between. The pointer is tested again in each
// round, as UpdatesChecked may clear it during ProcessMessages.
void TfrmMain::WaitForUpdateThread() {
    // The thread's calls into this thread are served while it ends.
    while (UpdateThread && !UpdateThread->wait(10)) platform::ProcessMessages();
}

void TfrmMain::UpdatesChecked(TCheckForUpdates& thread) {
    if (UpdateThread == &thread) UpdateThread = nullptr;
    if (shuttingDown_) return;
    bool filterChecks, softChecks;
    {
        TSettings settings;
        filterChecks = settings.GetAutoCheckForFilterUpdates();
        softChecks = settings.GetAutoCheckForSoftUpdates();
    }
    if (thread.Succeeded) {
        const checking::TUpdatesInfo& info = thread.Info;
        // The prompts run to their end while the check still counts as running.
        UpdateThread = &thread;
        // TooOld goes to the filter check as well, which then tells the user that the filters
        // cannot be updated.
        if (filterChecks && (info.HasNewFilters || info.HasNewFiltersDll || info.TooOld)) CheckForFilterUpdates(&info);
        if (softChecks && info.HasNewSoftware) CheckForSoftUpdates(&info);
        UpdateThread = nullptr;
    }
    // The window may have begun to shut down while a prompt was open, so the flag is tested a
    // second time.
    if (shuttingDown_) return;
    checkCommands_->CheckAtStartup(TSettings().GetCheckAllOnStartup());
    UpdateToolbar();
    EnableExit(true);
}

bool TfrmMain::GetLatestUpdatesInfo(checking::TUpdatesInfo& info, const std::string& failureText, bool show) {
    SetBusyCursor(true);
    bool fetched = false;
    try {
        fetched = checking::CheckForUpdates(info);
    } catch (...) {
        SetBusyCursor(false);
        throw;
    }
    SetBusyCursor(false);
    if (!fetched && show) MessageBox(failureText, AppInfo.ProductName, platform::TMessageKind::Warning);
    return fetched;
}

// threadResult is null for a check by hand: then the information is fetched here, and a result
// without news is told too. With the thread's result nothing is fetched again and the lack of news
// stays silent.
void TfrmMain::CheckForSoftUpdates(const checking::TUpdatesInfo* threadResult) {
    if (softUpdatesBusy) return;
    TBusy busy(softUpdatesBusy);
    const bool manual = threadResult == nullptr;
    checking::TUpdatesInfo info;
    if (manual) {
        if (!GetLatestUpdatesInfo(info, platform::LoadStr(sSoftInfoFailed), true)) return;
    } else {
        info = *threadResult;
    }
    if (!info.HasNewSoftware) {
        if (manual) Inform(*this, platform::FmtLoadStr(sLatestVersionAlready, {AppInfo.ProductName}));
        return;
    }
    const std::string temp = netlib::GetTemporaryFileName("mailkeep-suinfo");
    // Declared after temp, whose name it refers to, and before soft: destruction runs backwards,
    // so the file is removed once soft is gone, whichever return is taken. An empty name is left
    // alone.
    struct TRemove {
        const std::string& name;
        ~TRemove() {
            if (!name.empty()) std::remove(name.c_str());
        }
    } remove{temp};
    if (temp.empty()) return;
    if (!DownloadFile(checking::UpdateSiteUrl() + "update/suinfo.txt", temp, platform::LoadStr(sSoftInfoFailed), manual)) return;
    checking::TSoftUpdatesInfoFile soft(temp);
    dialogs_.NewVersionPrompt(this, {soft.LatestSoftVersion.Major, soft.LatestSoftVersion.Minor,
                                     soft.LatestSoftVersion.Release, soft.ReleaseDate, soft.FileURL, soft.NewsURL,
                                     soft.ReleaseNotes});
}

void TfrmMain::CheckForFilterUpdates(const checking::TUpdatesInfo* threadResult) {
    if (filterUpdatesBusy) return;
    TBusy busy(filterUpdatesBusy);
    const bool manual = threadResult == nullptr;
    checking::TUpdatesInfo info;
    if (manual) {
        if (!GetLatestUpdatesInfo(info, platform::LoadStr(sFilterInfoFailed), true)) return;
    } else {
        info = *threadResult;
    }
    // Tested first: a program that is too old gets the message and no download, even if new
    // filters are reported. This message appears after the start's check too.
    if (info.TooOld) {
        Inform(*this, platform::FmtLoadStr(sCannotUpdateFilters, {AppInfo.ProductName}));
        return;
    }
    if (info.HasNewFilters || info.HasNewFiltersDll) {
        // No scheduled check starts while the dialog may replace the plug-in,
        // whichever way it was opened.
        THoldAutoCheck hold(*this);
        dialogs_.DownloadFiltersUpdates(
            this, {info.HasNewFilters, info.LastUpdateNumber, info.FirstUpdateNumber, info.HasNewFiltersDll},
            [this] { return BusyBesidesUpdateCheck(); });
        return;
    }
    if (manual) Inform(*this, platform::LoadStr(sNoNewFilters));
}

}  // namespace app
