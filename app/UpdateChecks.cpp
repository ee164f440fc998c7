#include "app/UpdateChecks.h"

#include <cstdio>

#include "app/AppTexts.h"
#include "app/CheckForUpdatesThread.h"
#include "app/MainForm.h"
#include "checking/CheckAccounts.h"
#include "checking/DialUp.h"
#include "checking/HeldOpenFiles.h"
#include "checking/RASManager.h"
#include "checking/UpdatesInfo.h"
#include "netlib/BWKUtils.h"
#include "platform/Events.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/HttpDownload.h"
#include "records/Settings.h"

using records::AppInfo;
using records::SetBusyCursor;
using records::TSettings;
using records::UpdateDownload;
using records::UpdateInfoMaxBytes;

namespace app {

namespace {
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

void TUpdateChecks::Start() {
    window_.EnableExit(false);
    files_ = std::make_shared<checking::THeldOpenFiles>();
    auto* thread = new TCheckForUpdates(&window_);
    thread_ = thread;
    QObject::connect(thread, &QThread::finished, &window_, [this, thread] {
        // Before the prompts, whose download may replace the filters file.
        files_.reset();
        UpdatesChecked(*thread);
        thread->deleteLater();
    });
    thread->start();
}

void TUpdateChecks::Wait() {
    // The thread's calls into this thread are served while it ends.
    while (thread_ && !thread_->wait(10)) platform::ProcessMessages();
}

void TUpdateChecks::UpdatesChecked(TCheckForUpdates& thread) {
    if (thread_ == &thread) thread_ = nullptr;
    if (window_.shuttingDown_) return;
    bool filterChecks, softChecks;
    {
        TSettings settings;
        filterChecks = settings.GetAutoCheckForFilterUpdates();
        softChecks = settings.GetAutoCheckForSoftUpdates();
    }
    if (thread.Succeeded) {
        const checking::TUpdatesInfo& info = thread.Info;
        // The prompts run to their end while the check still counts as running.
        thread_ = &thread;
        if (filterChecks && (info.HasNewFilters || info.HasNewFiltersDll || info.TooOld)) CheckForFilterUpdates(&info);
        if (softChecks && info.HasNewSoftware) CheckForSoftUpdates(&info);
        thread_ = nullptr;
    }
    if (window_.shuttingDown_) return;
    window_.checkCommands_->CheckAtStartup(TSettings().GetCheckAllOnStartup());
    window_.UpdateToolbar();
    window_.EnableExit(true);
}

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
    if (!fetched && show) window_.MessageBox(failureText, AppInfo.ProductName, platform::TMessageKind::Warning);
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
    if (!info.HasNewSoftware) {
        if (manual) Inform(window_, platform::FmtLoadStr(sLatestVersionAlready, {AppInfo.ProductName}));
        return;
    }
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
    window_.dialogs_.NewVersionPrompt(&window_, {soft.LatestSoftVersion.Major, soft.LatestSoftVersion.Minor,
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
    if (info.TooOld) {
        Inform(window_, platform::FmtLoadStr(sCannotUpdateFilters, {AppInfo.ProductName}));
        return;
    }
    if (info.HasNewFilters || info.HasNewFiltersDll) {
        // No scheduled check starts while the dialog may replace the plug-in,
        // whichever way it was opened.
        THoldAutoCheck hold(window_);
        window_.dialogs_.DownloadFiltersUpdates(
            &window_, {info.HasNewFilters, info.LastUpdateNumber, info.FirstUpdateNumber, info.HasNewFiltersDll},
            [this] { return window_.BusyBesidesUpdateCheck(); });
        return;
    }
    if (manual) Inform(window_, platform::LoadStr(sNoNewFilters));
}

bool TUpdateChecks::DownloadFile(const std::string& url, const std::string& fileName, int messageId, bool showError) {
    return DownloadFile(url, fileName, platform::LoadStr(messageId), showError);
}

bool TUpdateChecks::DownloadFile(const std::string& url, const std::string& fileName, const std::string& failureText,
                                 bool showError) {
    // Only the update site is fetched from: its rules hold for every fetch.
    if (UpdateDownload(url, fileName, UpdateInfoMaxBytes)) return true;
    if (showError) window_.MessageBox(failureText, AppInfo.ProductName, platform::TMessageKind::Warning);
    return false;
}

void TUpdateChecks::RunOnline(const std::function<void()>& check) {
    bool hangUp = false;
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
