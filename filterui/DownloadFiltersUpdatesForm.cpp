/*
 * Runs a series of downloads inside a modal dialog, on the main thread, and applies each file
 * before the next is fetched. The steps are the numbers from firstNumber_ to lastNumber_, followed
 * by one more for the plug-in when it is wanted. A file passes through Fetch() and FetchChecked(),
 * then is merged into the filters or handed to InstallPlugIn(). Events are processed during the
 * run, so running_, stopRequested_ and the enabled state of the Start and Cancel buttons tell the
 * click handlers which phase the dialog is in. The filters are sorted once, after the last merge.
 */
#include "filterui/DownloadFiltersUpdatesForm.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <utility>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QVBoxLayout>

#include "checking/UpdatesInfo.h"
#include "filtering/FiltersDllCheck.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FiltersFile.h"
#include "filtering/FiltersUpdatesFile.h"
#include "filterui/FilterUiTexts.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Hooks.h"
#include "platform/ProgramFolder.h"
#include "platform/QtText.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/HttpDownload.h"
#include "records/RecordTexts.h"
#include "records/SharedProcs.h"
#include "records/widgets/ControlProcs.h"
#include "records/widgets/Help.h"

using filtering::CheckFiltersDll;
using filtering::GetFiltersDllProxy;
using filtering::InstallCheckedFiltersDll;
using filtering::IsValidFiltersUpdatesFile;
using filtering::ReleaseFiltersDllProxy;
using filtering::SortFailureText;
using filtering::TFiltersDllCheck;
using filtering::TFiltersFile;
using filtering::TFiltersUpdatesFile;
using filtering::TSortResult;

using records::AppInfo;
using records::ApplyProxySettings;
using records::ApplyUpdateFetchRules;
using records::FiltersDllFileName;
using records::SetBusyCursor;
using records::UpdateFileMaxBytes;
using records::UpdatesFolderName;

using records::widgets::ScrollWindowToBottom;
using records::widgets::ShowHelpContext;

namespace filterui {

namespace {

QString Fmt(int id, const std::string& value) {
    return platform::StoredTextToQString(platform::FmtLoadStr(id, {value}));
}
}  // namespace

// The number is padded with zeros: 12 gives "update/0000000012.dat". The largest 32-bit value has
// ten digits, so the text and its end mark fit the buffer.
std::string FilterUpdateUrl(uint32_t number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010u", number);
    return checking::UpdateSiteUrl() + "update/" + digits + ".dat";
}

// The test for npos is needed: npos + 1 wraps to 0, and substr(0) would return the whole address
// instead of an empty name.
std::string UrlFileName(const std::string& url) {
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? std::string() : url.substr(slash + 1);
}

// Without numbered updates the range is set to first 1 and last 0, which is empty. StepCount() and
// the loop in btnStartClick() then need no special case for a run that fetches only the plug-in.
TfrmDownloadFiltersUpdates::TfrmDownloadFiltersUpdates(QWidget* owner, bool downloadUpdates, uint32_t lastNumber,
                                                       uint32_t firstNumber, bool downloadDll)
    : QDialog(owner),
      downloadUpdates_(downloadUpdates),
      lastNumber_(downloadUpdates ? lastNumber : 0),
      firstNumber_(downloadUpdates ? firstNumber : 1),
      downloadDll_(downloadDll) {
    setObjectName("frmDownloadFiltersUpdates");
    setWindowTitle(platform::LoadQStr(sFilterUpdates));
    lblFilterUpdatesLibCountTitle = new QLabel(platform::LoadQStr(sFileNumbersOfFilterLibraryToBe), this);
    lblFilterUpdatesLibCountTitle->setObjectName("lblFilterUpdatesLibCountTitle");
    lblFilterUpdatesLibCount = new QLabel(this);
    lblFilterUpdatesLibCount->setObjectName("lblFilterUpdatesLibCount");
    pbWholeProgress = new QProgressBar(this);
    pbWholeProgress->setObjectName("pbWholeProgress");
    rchedtStatus = new QTextEdit(this);
    rchedtStatus->setObjectName("rchedtStatus");
    rchedtStatus->setReadOnly(true);
    rchedtStatus->setAcceptRichText(false);
    rchedtStatus->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lblStatus = new QLabel(this);
    lblStatus->setObjectName("lblStatus");
    pbSingleProgress = new QProgressBar(this);
    pbSingleProgress->setObjectName("pbSingleProgress");
    btnStart = new QPushButton(platform::LoadQStr(sStartKeyS), this);
    btnStart->setObjectName("btnStart");
    btnStart->setDefault(true);
    btnCancel = new QPushButton(platform::LoadQStr(sCancel), this);
    btnCancel->setObjectName("btnCancel");
    btnHelp = new QPushButton(platform::LoadQStr(sHelpKeyH), this);
    btnHelp->setObjectName("btnHelp");
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    connect(btnStart, &QPushButton::clicked, this, &TfrmDownloadFiltersUpdates::btnStartClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmDownloadFiltersUpdates::btnCancelClick);

    auto* count = new QHBoxLayout;
    count->addWidget(lblFilterUpdatesLibCountTitle);
    count->addWidget(lblFilterUpdatesLibCount, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnStart);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(count);
    layout->addWidget(pbWholeProgress);
    layout->addWidget(rchedtStatus, 1);
    layout->addWidget(lblStatus);
    layout->addWidget(pbSingleProgress);
    layout->addLayout(buttons);
    resize(480, 360);
    Init();
}

// Updates 5 to 7 with the plug-in give 1 + 7 - 5 + 1 = 4 steps. With the empty range 1 to 0, the
// unsigned subtraction wraps and the final 1 brings it back: 0 steps, or 1 with the plug-in.
uint32_t TfrmDownloadFiltersUpdates::StepCount() const {
    return (downloadDll_ ? 1u : 0u) + lastNumber_ - firstNumber_ + 1u;
}

void TfrmDownloadFiltersUpdates::Init() {
    setProperty("helpContext", HelpContext);
    rchedtStatus->setFont(QApplication::font("QAbstractItemView"));
    pbWholeProgress->setRange(0, static_cast<int>(StepCount()));
    pbWholeProgress->setValue(0);
    lblFilterUpdatesLibCount->setText(QString::number(StepCount()));
}

namespace {
// Appends a line in its own colour: a line appended after a red one must not
// take the red over.
void AppendLine(QTextEdit* log, const QString& line, const QColor& colour) {
    // This cursor is separate from the one the user sees, so adding a line leaves a selection in
    // the log alone.
    QTextCursor cursor(log->document());
    cursor.movePosition(QTextCursor::End);
    QTextCharFormat format;
    format.setForeground(colour);
    // The first line goes into the block an empty document already has; starting a new block there
    // would leave a blank line at the top.
    if (!log->document()->isEmpty()) cursor.insertBlock(QTextBlockFormat(), format);
    cursor.insertText(line, format);
    ScrollWindowToBottom(log);
}
}  // namespace

void TfrmDownloadFiltersUpdates::Log(const QString& line) {
    AppendLine(rchedtStatus, line, palette().color(QPalette::Text));
}

// The flag set here also decides which closing message appears and whether the overall bar is
// filled, so a failure reported through Log() would count as success.
void TfrmDownloadFiltersUpdates::LogFailure(const QString& line) {
    failed_ = true;
    AppendLine(rchedtStatus, line, QColor(Qt::red));
}

// Downloads currentAddress_, which the caller must have set. The file has to exist already,
// because it is opened without O_CREAT; FetchChecked() creates it.
bool TfrmDownloadFiltersUpdates::Fetch(const std::string& fileName, std::string& fault) {
    // The temporary file made in the folder as held is written through it,
    // whatever is at the folder's name by now.
    struct TOut {
        // The descriptor is owned by this struct, so the early return paths close it too; -1 means
        // there is nothing left to close.
        int fd;
        bool ok;
        ~TOut() {
            if (fd >= 0) ::close(fd);
        }
    } out{platform::OpenPath(fileName, O_WRONLY | O_TRUNC | O_CLOEXEC), true};
    if (out.fd < 0) {
        fault = platform::FmtLoadStr(sFileCannotBeWrittenFmt, {fileName});
        return false;
    }
    platform::THttpOptions options;
    ApplyProxySettings(options);
    ApplyUpdateFetchRules(options, UpdateFileMaxBytes);
    // Connecting and reading may each take up to 60 seconds before they time out.
    options.ConnectTimeoutMs = options.ReadTimeoutMs = 60000;
    // The download runs on the main thread inside this dialog: the loops
    // below keep its log, progress and Stop button live while it waits.
    options.Idle = [] { QApplication::processEvents(); };
    Log(platform::LoadQStr(sConnectingServer));
    // A range of 0 to 0 makes Qt show a busy indicator, as the size of the file is not used here.
    pbSingleProgress->setRange(0, 0);
    pbSingleProgress->setValue(0);
    lblStatus->setText(Fmt(sDownloadingFmt, currentAddress_));
    // Lets the new texts appear before the transfer starts.
    QApplication::processEvents();
    int64_t received = 0;
    bool connected = false;
    const platform::THttpResult result =
        platform::HttpGet(currentAddress_, options, [&](const char* data, size_t size) {
            // The connection is reported when the first data arrives, so an attempt that brings no
            // data does not log it.
            if (!connected) {
                connected = true;
                Log(platform::LoadQStr(sConnectedServer));
            }
            // After one failed write nothing more is written, as a later piece would leave a gap
            // in the file. Returning false tells the transfer to stop.
            out.ok = out.ok && platform::WriteWhole(out.fd, std::string(data, size));
            received += static_cast<int64_t>(size);
            // The bar takes an int, so the count is capped: 3000000000 bytes would show as
            // 2147483647.
            pbSingleProgress->setValue(static_cast<int>(std::min<int64_t>(received, INT32_MAX)));
            pbSingleProgress->repaint();
            return out.ok;
        });
    // A write the file system reports only at the close fails the download too.
    out.ok = ::close(std::exchange(out.fd, -1)) == 0 && out.ok;
    Log(platform::LoadQStr(sDisconnectedServer));
    if (!result.Ok()) {
        // A failure while storing the data is reported with the file's name; other failures use
        // the transfer's own error text.
        fault = result.Status == platform::THttpStatus::SinkFailed
                    ? platform::FmtLoadStr(sFileCannotBeWrittenFmt, {fileName})
                    : result.Error;
        return false;
    }
    if (!out.ok) {
        fault = platform::FmtLoadStr(sFileCannotBeWrittenFmt, {fileName});
        return false;
    }
    return true;
}

// A failed transfer or check leaves whatever was at the final path as it was.
bool TfrmDownloadFiltersUpdates::FetchChecked(const std::string& path,
                                              const std::function<bool(const std::string&, std::string&)>& check,
                                              std::string& fault) {
    // The temporary file lies in the target's own folder, so the rename stays within one
    // directory. For "0000000012.dat" its name begins with ".0000000012.dat.".
    const std::string temp =
        platform::CreatePrivateTempFile(platform::ExtractFilePath(path), std::string(1, '.') + platform::ExtractFileName(path) + '.');
    if (temp.empty()) {
        fault = platform::FmtLoadStr(sNoTemporaryFileFmt, {platform::ExtractFilePath(path)});
        return false;
    }
    // The check runs only on a complete transfer, and the rename only after the check.
    if (Fetch(temp, fault) && check(temp, fault)) {
        if (platform::RenameFile(temp, path)) return true;
        fault = platform::FmtLoadStr(sFileCannotBeWrittenFmt, {path});
    }
    // Reached after a failed transfer, check or rename; a successful rename has already returned.
    platform::DeleteFile(temp);
    return false;
}

// The version is the one the check read from the downloaded file. After the installation the
// plug-in now in use is asked for its own, so an installation that reports success but leaves
// another version bound is still logged as a failure.
void TfrmDownloadFiltersUpdates::InstallPlugIn(const std::string& localName, uint32_t version) {
    if (checksRunning_ && checksRunning_()) {
        // The workers ask the running plug-in for every message: it is not
        // pulled from under them. The start-up installs this one.
        Log(Fmt(sDllWaitsWhileCheckingFmt, localName));
        // The downloaded file stays in the updates folder, and the run does not count as failed.
        return;
    }
    // The running plug-in is let go before its file is replaced; the next GetFiltersDllProxy()
    // call comes after the installation.
    ReleaseFiltersDllProxy();
    const bool installed = InstallCheckedFiltersDll();
    const uint32_t bound = GetFiltersDllProxy().GetVersionNumber();
    if (!installed)
        LogFailure(Fmt(sInstallingDllFailedFmt, localName));
    else if (bound != version)
        LogFailure(platform::StoredTextToQString(platform::FmtLoadStr(
            sInstallingDllWrongVersionFmt, {localName, std::to_string(bound), std::to_string(version)})));
    else
        Log(Fmt(sProcessedDllFmt, localName));
}

void TfrmDownloadFiltersUpdates::btnStartClick() {
    // The same button starts the run and later closes the dialog. Cancel is disabled only once a
    // run has ended, so that state marks the second role.
    if (!btnCancel->isEnabled()) {
        accept();
        return;
    }
    btnStart->setEnabled(false);
    running_ = true;
    failed_ = false;
    // Becomes true once an update has changed the filters; without a change there is nothing to
    // sort.
    bool applied = false;
    const std::string updatesFolder = AppInfo.Folder + UpdatesFolderName;
    platform::ForceDirectories(updatesFolder);
    {
        // One filters object serves the whole run, so the updates add up in it and a single sort
        // at the end is enough.
        TFiltersFile filters;
        const uint32_t lastStep = lastNumber_ + (downloadDll_ ? 1u : 0u);
        // The second test guards against wrapping: if lastStep is 4294967295, ++n gives 0, which
        // is below a first number of 1 or more and ends the loop.
        for (uint32_t n = firstNumber_; n <= lastStep && n >= firstNumber_; ++n) {
            pbWholeProgress->setValue(static_cast<int>(n - firstNumber_));
            QApplication::processEvents();
            // A request to stop takes effect here, between steps. A file already being fetched is
            // finished and applied first.
            if (stopRequested_) break;
            // The plug-in has the number after the last update: with updates 5 to 7, step 8 is the
            // plug-in.
            const bool dllStep = downloadDll_ && n == lastStep;
            currentAddress_ = dllStep ? checking::UpdateSiteUrl() + "update/filtersdll.dat" : FilterUpdateUrl(n);
            // The plug-in is stored under the name the program uses for it, not the one in its
            // address.
            const std::string localName = dllStep ? FiltersDllFileName : UrlFileName(currentAddress_);
            const std::string localPath = updatesFolder + localName;
            if (n != firstNumber_) Log({});
            Log(Fmt(sStartDownloadingFmt, currentAddress_));
            pbSingleProgress->setRange(0, 0);
            pbSingleProgress->setValue(0);
            lblStatus->clear();
            QApplication::processEvents();

            bool taken = false;
            // A valid update left in the folder is used without a new download. An invalid one is
            // deleted, and so is a plug-in file, which is fetched anew each time.
            if (platform::FileExists(localPath)) {
                if (!dllStep && IsValidFiltersUpdatesFile(localPath))
                    taken = true;
                else
                    platform::DeleteFile(localPath);
            }
            uint32_t dllVersion = 0;
            std::string fault;
            // An update only has to be a valid updates file. The plug-in is checked against the
            // version in use now, and its own version is kept for InstallPlugIn().
            const auto check = [&](const std::string& file, std::string& why) {
                if (!dllStep) {
                    if (IsValidFiltersUpdatesFile(file)) return true;
                    why = platform::LoadStr(sNotCompleteFilterUpdate);
                    return false;
                }
                const TFiltersDllCheck dll = CheckFiltersDll(file, GetFiltersDllProxy().GetVersionNumber());
                dllVersion = dll.Version;
                if (!dll.Ok) why = platform::FmtLoadStr(sNoUsableFilterDllFmt, {dll.Fault});
                return dll.Ok;
            };
            if (!taken && !FetchChecked(localPath, check, fault)) {
                LogFailure(Fmt(sDownloadingFailedFmt, currentAddress_));
                if (!fault.empty()) LogFailure(platform::StoredTextToQString(fault));
                // Later steps are not tried after a failure, so updates are not applied past a gap
                // in their numbers, and the plug-in is not fetched either.
                break;
            }
            // The bar may still be in its busy state of 0 to 0; it needs a real range before it
            // can be shown as full.
            if (pbSingleProgress->maximum() == 0) pbSingleProgress->setRange(0, 1);
            pbSingleProgress->setValue(pbSingleProgress->maximum());
            Log(Fmt(sDownloadedFmt, currentAddress_));
            Log(Fmt(dllStep ? sProcessingDllFmt : sProcessingUpdatesFileFmt, localName));
            QApplication::processEvents();
            if (!dllStep) {
                bool merged = false, fileApplied = false;
                {
                    // The inner block ends the life of the update object before its file may be
                    // deleted below.
                    TFiltersUpdatesFile update(localPath);
                    merged = update.ApplyTo(filters, fileApplied);
                }
                // Recorded before the result is tested, because an update that fails partway may
                // already have changed the filters, which then still need sorting.
                applied = applied || fileApplied;
                if (!merged) {
                    // Fetched afresh next time.
                    platform::DeleteFile(localPath);
                    LogFailure(Fmt(sProcessingUpdatesFileFailedFmt, localName));
                    break;
                }
                Log(Fmt(sProcessedUpdatesFileFmt, localName));
            } else {
                InstallPlugIn(localName, dllVersion);
            }
            ScrollWindowToBottom(rchedtStatus);
        }
        QApplication::processEvents();
        // Also reached after a stop or a failed step, so that the updates merged until then are
        // sorted.
        if (applied) {
            SetBusyCursor(true);
            const TSortResult sorted = filters.Sort(true);
            SetBusyCursor(false);
            if (sorted != TSortResult::Sorted) {
                LogFailure(platform::LoadQStr(sSortingTheFiltersFailed));
                LogFailure(platform::StoredTextToQString(SortFailureText(sorted, filters.FileName)));
            }
        }
    }
    running_ = false;
    // A stopped run closes the dialog at once, without a closing message.
    if (stopRequested_) {
        accept();
        return;
    }
    btnCancel->setEnabled(false);
    // The loop sets the bar to the number of steps done before the current one, so four steps
    // leave it at 3 and this moves it to 4. After a failure it stays at the step that failed.
    if (!failed_) pbWholeProgress->setValue(pbWholeProgress->maximum());
    btnStart->setText(platform::LoadQStr(sCloseKeyC));
    btnStart->setEnabled(true);
    QApplication::processEvents();
    if (failed_)
        platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName,
                                        platform::LoadStr(sUpdatingFiltersFailed));
    else
        platform::UiHooks().ShowMessage(platform::TMessageKind::Information, AppInfo.ProductName,
                                        platform::LoadStr(sUpdatingFiltersFinished));
}

void TfrmDownloadFiltersUpdates::btnCancelClick() {
    // Start is enabled here only before the run: during it Start is disabled, and afterwards
    // Cancel is.
    if (btnStart->isEnabled()) {
        QDialog::reject();
        return;
    }
    if (!running_) return;
    // Any answer other than No counts as consent. The flag only asks for the stop; the loop in
    // btnStartClick() acts on it before the next step.
    if (platform::UiHooks().AskMessage(platform::TMessageKind::Question, platform::LoadStr(records::sConfirm),
                                       platform::LoadStr(sCancelUpdatingFilters), platform::TBoxButtons::YesNo,
                                       0) != platform::TBoxAnswer::No)
        stopRequested_ = true;
}

void TfrmDownloadFiltersUpdates::reject() {
    // Escape and the close box act as Cancel: before the run they close the
    // dialog, during it they ask to stop, afterwards they close it.
    if (running_)
        btnCancelClick();
    else
        QDialog::reject();
}

}  // namespace filterui
