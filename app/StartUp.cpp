#include "app/StartUp.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include <QApplication>
#include <QEvent>

#include "app/AppTexts.h"
#include "app/DefaultContent.h"
#include "app/MainForm.h"
#include "app/Desktop.h"
#include "app/ProgramPassword.h"
#include "app/SessionEnd.h"
#include "filtering/CountriesFile.h"
#include "config/UiSupport.h"
#include "checking/RASManager.h"
#include "checking/Synchronize.h"
#include "filtering/FiltersDllCheck.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FiltersFile.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/ProgramFolder.h"
#include "platform/QtText.h"
#include "platform/Termination.h"
#include "platform/StringTable.h"
#include "records/AccountsFile.h"
#include "records/CommonProcs.h"
#include "records/DataFile.h"
#include "records/Global.h"
#include "records/Log.h"
#include "records/Settings.h"
#include "records/widgets/ControlProcs.h"
#include "records/widgets/ProgramStyle.h"
#include "records/SharedProcs.h"

using filtering::CheckCountriesFile;
using filtering::GetFiltersDllProxy;
using filtering::InstallDownloadedFiltersDll;
using filtering::ReleaseFiltersDllProxy;
using filtering::ReportSortFailure;
using filtering::TFiltersFile;
using filtering::TSortResult;

using records::AppInfo;
using records::CheckSettingsFile;
using records::CreateDataFolders;
using records::ECannotOpenFile;
using records::FailureText;
using records::GetAccountsFileName;
using records::InstanceMutexHandle;
using records::DataFolderName;
using records::InstanceLockFile;
using records::ReleaseInstanceMutex;
using records::SetBusyCursor;
using records::TAccountsFile;
using records::TAppInfo;
using records::TSettings;

using config::ProgramIcon;

using records::widgets::ApplyShowHints;
using records::widgets::InstallProgramStyle;

namespace app {

namespace {
void ShowError(const std::string& text) {
    platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName, text);
}

// The accounts file names an account while the mail folder, which keeps the
// accounts' mail and the records of what was fetched, is missing: moved
// aside (by a sync tool, or told by the last run's end) or deleted.
bool AccountsWithoutTheirMailFolder() {
    if (platform::DirectoryExists(records::HeldMailFolderName()) || !platform::FileExists(GetAccountsFileName()))
        return false;
    TAccountsFile accounts;
    bool any = false;
    accounts.ForEachRecord(*accounts.Record, [&any](records::TDataFileRecord&, int64_t) { any = true; });
    return any;
}
}  // namespace

namespace {
TStartUpResult StartUpSteps(TDialogFactory& dialogs);
}  // namespace

TStartUpResult StartUp(TDialogFactory& dialogs) {
    // Every file the start repairs is told in one box, once its files are
    // open (or the start has failed), not a box per file.
    records::HoldDamageNotices();
    TStartUpResult result;
    try {
        result = StartUpSteps(dialogs);
    } catch (...) {
        records::ShowWaitingDamageNotices();
        throw;
    }
    records::ShowWaitingDamageNotices();
    return result;
}

namespace {
TStartUpResult StartUpSteps(TDialogFactory& dialogs) {
    TStartUpResult result;
    // A run of its own: no fatal error met or told yet.
    records::ForgetFatalError();
    AppInfo = TAppInfo(platform::ExecutablePath());
    // Every window and box of the run, the start's own questions too, bears
    // the program's name and icon.
    QApplication::setApplicationName(platform::StoredTextToQString(AppInfo.ProductName));
    QApplication::setApplicationDisplayName(platform::StoredTextToQString(AppInfo.ProductName));
    QApplication::setWindowIcon(ProgramIcon());
    checking::CreateDialUpManager();
    // The program folder is held first, by its name: the data folder is
    // made, reached and locked through it, so the two holds are of one tree.
    records::HoldProgramFolder();
    // The lock lives in the folder it guards: the data folder comes first.
    // A lock file that cannot be made is an error of its own, not another
    // program.
    platform::ForceDirectories(AppInfo.Folder + DataFolderName);
    const std::string lockFile = InstanceLockFile(AppInfo.Folder);
    if (!InstanceMutexHandle().Acquire(lockFile) && InstanceMutexHandle().LastError() != EWOULDBLOCK) {
        const int error = InstanceMutexHandle().LastError();
        throw ECannotOpenFile(lockFile, error == ELOOP || error == EINVAL ? "it is a link or not a plain file"
                                                                         : std::strerror(error));
    }
    if (!InstanceMutexHandle().Held()) {
        platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName,
                                        platform::FmtLoadStr(sAlreadyRunning, {AppInfo.ProductName}));
        ReleaseInstanceMutex();
        result.exitCode = ecAlreadyRunning;
        return result;
    }
    // From here on the folder locked is the one written into, wherever it
    // is moved meanwhile.
    records::HoldDataFolder();
    // The session may end at any step (a box or a long repair under way):
    // the start then goes no further and the program ends as after a run.
    auto ended = [&result] {
        if (!SessionEnded()) return false;
        ReleaseFiltersDllProxy();
        ReleaseInstanceMutex();
        result.exitCode = ecNormal;
        return true;
    };
    const auto tellRepairs = [] {
        records::ShowWaitingDamageNotices();
        records::HoldDamageNotices();
    };
    // A new empty mail folder would have every message still on the servers
    // fetched again as new mail, and show none of the kept ones: made only
    // when the user says so, and never while the user may still put the old
    // one back.
    if (AccountsWithoutTheirMailFolder() &&
        platform::UiHooks().AskMessage(platform::TMessageKind::Warning, AppInfo.ProductName,
                                       platform::FmtLoadStr(sMailFolderMissing,
                                                            {records::HeldMailFolderName(), AppInfo.ProductName}),
                                       platform::TBoxButtons::YesNo, 1) != platform::TBoxAnswer::Yes) {
        ReleaseInstanceMutex();
        result.exitCode = SessionEnded() ? ecNormal : ecFailed;
        return result;
    }
    // This thread runs the window: it is to be given a processor promptly
    // even while checks and other programs keep the processors busy, and
    // not wait for locks that lowered check threads hold.
    checking::SetUpTheWindowsThread();
    InstallProgramStyle();
    CreateDataFolders();
    // Its inboxes and UIDL stores as well, wherever the mail folder is moved.
    records::HoldMailFolder();
    CheckSettingsFile();
    if (ended()) return result;
    InstallDefaultContent();
    CheckCountriesFile(DefaultCountryList());
    InstallDownloadedFiltersDll();
    GetFiltersDllProxy();

    bool minimizeOnStartup;
    {
        TSettings settings;
        ApplyShowHints(settings.GetShowHints());
        minimizeOnStartup = settings.GetMinimizeOnStartup();
    }
    if (ended()) return result;

    if (!platform::FileExists(GetAccountsFileName())) {
        { TAccountsFile accounts; }
        // The repairs so far are told before the start's own windows.
        tellRepairs();
        const bool importedFriends = dialogs.FirstUseWizard();
        if (ended()) return result;
        SetBusyCursor(true);
        try {
            if (importedFriends) {
                TFiltersFile filters;
                const TSortResult sorted = filters.Sort(true);
                if (sorted != TSortResult::Sorted) ReportSortFailure(filters, sorted);
            }
        } catch (...) {
            SetBusyCursor(false);
            throw;
        }
        SetBusyCursor(false);
    }
    // The filters are read by every check: one that cannot be read ends the
    // start here, named with its cause, as the accounts file does, rather
    // than every check failing without a word about it.
    { TFiltersFile filters; }

    if (TProgramPassword().IsSet()) {
        tellRepairs();
        if (!dialogs.Login() && !SessionEnded()) {
            ReleaseFiltersDllProxy();
            ReleaseInstanceMutex();
            result.exitCode = ecPasswordRefused;
            return result;
        }
    }
    if (ended()) return result;

    result.window = std::make_unique<TfrmMain>(dialogs);
    if (!minimizeOnStartup)
        result.window->show();
    else if (!Desktop().TrayAvailable())
        result.window->showMinimized();  // nothing hides without a tray
    return result;
}
}  // namespace

bool RunTellingErrors(const std::function<void()>& step) {
    std::string error;
    bool done = false;
    try {
        step();
        done = true;
    } catch (const ECannotOpenFile& e) {
        // The fatal file error told the user already.
        if (!e.Reported) error = e.what();
    } catch (...) {
        error = FailureText(std::current_exception());
    }
    // The boxes the step raised under a lock come now that it has returned
    // (the start runs before the event loop does), then its error.
    records::ShowWaitingBoxes();
    if (!error.empty()) ShowError(error);
    return done;
}

TStartUpResult StartUpOrReport(TDialogFactory& dialogs) {
    TStartUpResult started;
    if (RunTellingErrors([&started, &dialogs] { started = StartUp(dialogs); })) return started;
    if (TfrmMain::StartLeftWorkersBehind()) {
        // The window's start stopped a check that did not end: it may still
        // reach the plug-in and the folders held, which stay with the process.
        std::fflush(nullptr);
        std::_Exit(ecFailed);
    }
    ReleaseFiltersDllProxy();
    ReleaseInstanceMutex();
    TStartUpResult failed;
    // A start cut short by the end of the session is an orderly end.
    failed.exitCode = platform::TerminationRequested() ? ecNormal : ecFailed;
    return failed;
}

int RunProgram(TDialogFactory& dialogs) {
    // The dial-up manager is freed last, whichever way the run returns; a
    // run that ends the process with _Exit below leaves it to the process's
    // end (it holds memory only: no line is hung up by freeing it).
    struct TDialUpEnd {
        ~TDialUpEnd() { checking::FreeDialUpManager(); }
    } dialUpEnd;
    // From the first moment: a session that ends during the start is
    // answered as soon as the event loop runs.
    WatchSessionEnd(qApp);
    TStartUpResult start = StartUpOrReport(dialogs);
    if (!start.window) return start.exitCode;
    try {
        QApplication::setQuitOnLastWindowClosed(false);
        // A session that ended inside a box of the window's start ended that
        // box's loop only: the main loop would never hear of it.
        if (!SessionEnded()) QApplication::exec();
    } catch (...) {
        ShowError(FailureText(std::current_exception()));
    }
    // The shut-down (which reports its own failures and always ends) runs
    // while the window is whole, before its end.
    start.window->Shutdown();
    // A failed run, whatever started the end (the user, the session, a
    // fatal error, the moved folder): one a fatal error ended, or met during
    // the shut-down, and one whose shut-down could not save what it had to.
    const bool failed = start.window->EndedOnMovedDataFolder() || records::FatalErrorRaised() ||
                        start.window->ShutdownFailed();
    const int code = failed ? ecFailed : ecNormal;
    if (start.window->LeftChecksBehind()) {
        // A check that did not end still runs on its thread: the process ends
        // here, before anything it may still reach (the window, the plug-in,
        // the program's globals) goes. Its files are found as after a crash.
        std::fflush(nullptr);
        std::_Exit(ecFailed);
    }
    start.window.reset();
    return code;
}

}  // namespace app
