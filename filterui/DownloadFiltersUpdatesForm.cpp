#include "filterui/DownloadFiltersUpdatesForm.h"

#include <cstdio>
#include <fstream>

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include "checking/UpdatesInfo.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FiltersFile.h"
#include "filtering/FiltersUpdatesFile.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Hooks.h"
#include "platform/StringTable.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/RecordTexts.h"
#include "records/widgets/Help.h"
#include "records/HttpDownload.h"
#include "records/SharedProcs.h"
#include "records/widgets/ControlProcs.h"

namespace {
QString Qs(const std::string& text) { return QString::fromStdString(text); }

QString Fmt(const char* format, const std::string& value) { return Qs(platform::Format(format, {value})); }
}  // namespace

std::string FilterUpdateUrl(uint32_t number) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%010u", number);
    return checking::UpdateSiteUrl() + "update/" + digits + ".dat";
}

std::string UrlFileName(const std::string& url) {
    const size_t slash = url.rfind('/');
    return slash == std::string::npos ? std::string() : url.substr(slash + 1);
}

TfrmDownloadFiltersUpdates::TfrmDownloadFiltersUpdates(QWidget* owner, bool downloadUpdates, uint32_t lastNumber,
                                                       uint32_t firstNumber, bool downloadDll)
    : QDialog(owner),
      downloadUpdates_(downloadUpdates),
      lastNumber_(downloadUpdates ? lastNumber : 0),
      firstNumber_(downloadUpdates ? firstNumber : 1),
      downloadDll_(downloadDll) {
    setObjectName("frmDownloadFiltersUpdates");
    setWindowTitle(tr("Filter Updates"));
    lblFilterUpdatesLibCountTitle =
        new QLabel(tr("File numbers of filter library to be downloaded and updated:"), this);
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
    btnStart = new QPushButton(tr("&Start"), this);
    btnStart->setObjectName("btnStart");
    btnStart->setDefault(true);
    btnCancel = new QPushButton(tr("Cancel"), this);
    btnCancel->setObjectName("btnCancel");
    btnHelp = new QPushButton(tr("&Help"), this);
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

void TfrmDownloadFiltersUpdates::Log(const QString& line) {
    AddMemoLine(rchedtStatus, line);
    ScrollWindowToBottom(rchedtStatus);
}

bool TfrmDownloadFiltersUpdates::Fetch(const std::string& fileName) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    platform::THttpOptions options;
    ApplyProxySettings(options);
    options.ConnectTimeoutMs = options.ReadTimeoutMs = 60000;
    options.Idle = [] { QApplication::processEvents(); };
    Log(tr("Connecting server..."));
    pbSingleProgress->setRange(0, 0);
    pbSingleProgress->setValue(0);
    lblStatus->setText(Fmt("Downloading '%s' ...", currentAddress_));
    QApplication::processEvents();
    int64_t received = 0;
    bool connected = false;
    const platform::THttpResult result =
        platform::HttpGet(currentAddress_, options, [&](const char* data, size_t size) {
            if (!connected) {
                connected = true;
                Log(tr("Connected server"));
            }
            out.write(data, static_cast<std::streamsize>(size));
            received += static_cast<int64_t>(size);
            pbSingleProgress->setValue(static_cast<int>(std::min<int64_t>(received, INT32_MAX)));
            pbSingleProgress->repaint();
            return static_cast<bool>(out);
        });
    out.close();
    Log(tr("Disconnected server"));
    return result.Ok() && out;
}

void TfrmDownloadFiltersUpdates::btnStartClick() {
    if (!btnCancel->isEnabled()) {
        accept();
        return;
    }
    btnStart->setEnabled(false);
    running_ = true;
    bool applied = false;
    bool lastSucceeded = true;
    std::string writeFailure;  // the filters file could not take the updates
    const std::string updatesFolder = AppInfo.Folder + UpdatesFolderName;
    platform::ForceDirectories(updatesFolder);
    {
        TFiltersFile filters;
        const uint32_t lastStep = lastNumber_ + (downloadDll_ ? 1u : 0u);
        for (uint32_t n = firstNumber_; n <= lastStep && n >= firstNumber_; ++n) {
            pbWholeProgress->setValue(static_cast<int>(n - firstNumber_));
            QApplication::processEvents();
            if (stopRequested_) break;
            const bool dllStep = downloadDll_ && n == lastStep;
            currentAddress_ = dllStep ? checking::UpdateSiteUrl() + "update/filtersdll.dat" : FilterUpdateUrl(n);
            const std::string localName = dllStep ? FiltersDllFileName : UrlFileName(currentAddress_);
            const std::string localPath = updatesFolder + localName;
            if (n != firstNumber_) Log({});
            Log(Fmt("Start downloading '%s' ...", currentAddress_));
            pbSingleProgress->setRange(0, 0);
            pbSingleProgress->setValue(0);
            lblStatus->clear();
            QApplication::processEvents();

            bool taken = false;
            if (platform::FileExists(localPath)) {
                if (!dllStep && IsValidFiltersUpdatesFile(localPath))
                    taken = true;
                else
                    std::remove(localPath.c_str());
            }
            if (!taken && !Fetch(localPath)) {
                std::remove(localPath.c_str());
                Log(Fmt("Downloading '%s' failed.", currentAddress_));
                lastSucceeded = false;
                break;
            }
            if (pbSingleProgress->maximum() == 0) pbSingleProgress->setRange(0, 1);
            pbSingleProgress->setValue(pbSingleProgress->maximum());
            Log(Fmt("Downloaded '%s' successfully.", currentAddress_));
            Log(Fmt(dllStep ? "Processing filter DLL file '%s' ..." : "Processing filter updates file '%s' ...",
                    localName));
            QApplication::processEvents();
            if (!dllStep) {
                TFiltersUpdatesFile update(localPath);
                bool applied1 = false;
                const bool written = update.ApplyTo(filters, applied1);
                applied = applied || applied1;
                if (!written) {
                    writeFailure = platform::FmtLoadStr(sUnableToWriteFile, {filters.FileName});
                    Log(QString::fromStdString(writeFailure));
                    lastSucceeded = false;
                    break;
                }
                Log(Fmt("Processed filter updates file '%s' successfully.", localName));
            } else {
                ReleaseFiltersDllProxy();
                try {
                    InstallDownloadedFiltersDll();
                } catch (...) {
                }
                GetFiltersDllProxy();
                Log(Fmt("Processed filter DLL file '%s' successfully.", localName));
            }
            ScrollWindowToBottom(rchedtStatus);
        }
        QApplication::processEvents();
        if (applied) {
            SetBusyCursor(true);
            if (!filters.Sort(true) && writeFailure.empty()) {
                writeFailure = platform::FmtLoadStr(sUnableToWriteFile, {filters.FileName});
                Log(QString::fromStdString(writeFailure));
            }
            SetBusyCursor(false);
        }
    }
    running_ = false;
    if (stopRequested_) {
        accept();
        return;
    }
    btnCancel->setEnabled(false);
    if (lastSucceeded) pbWholeProgress->setValue(pbWholeProgress->maximum());
    btnStart->setText(tr("&Close"));
    btnStart->setEnabled(true);
    QApplication::processEvents();
    if (!writeFailure.empty()) {
        platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName, writeFailure);
        return;
    }
    platform::UiHooks().ShowMessage(platform::TMessageKind::Information, AppInfo.ProductName,
                                    "Updating filters finished!");
}

void TfrmDownloadFiltersUpdates::btnCancelClick() {
    if (btnStart->isEnabled()) {
        QDialog::reject();
        return;
    }
    if (!running_) return;
    if (platform::UiHooks().AskMessage(platform::TMessageKind::Question, "Confirm",
                                       "Are you sure to cancel updating filters?", platform::TBoxButtons::YesNo,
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
