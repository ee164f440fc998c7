#pragma once
// Fetches the numbered filter-library updates from the product's web site,
// merges each into the filters file, then fetches and installs a newer
// filter plug-in. The user starts the run; it can be stopped between files.
//
// Every file is fetched into a private temporary file in "Updates/" and gets
// its final name only once it passed its check; the plug-in is loaded only by
// the probe until then (see FiltersDllCheck.h). Every failed step is a red
// line in the log, and the closing box says whether the update failed.
#include <cstdint>
#include <functional>
#include <utility>
#include <string>

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;

namespace filterui {

// The address of numbered update n: site + "update/" + n in ten digits + ".dat".
std::string FilterUpdateUrl(uint32_t number);
// The text after an address's last "/" ("" when it has none).
std::string UrlFileName(const std::string& url);

class TfrmDownloadFiltersUpdates : public QDialog {
    Q_OBJECT
public:
    TfrmDownloadFiltersUpdates(QWidget* owner, bool downloadUpdates, uint32_t lastNumber, uint32_t firstNumber,
                               bool downloadDll);

    uint32_t StepCount() const;
    bool StopRequested() const { return stopRequested_; }
    // Whether a step of the run failed.
    bool Failed() const { return failed_; }

    // Whether account checks run now (their workers ask the plug-in): the
    // checked plug-in then waits in "Updates/" for the next start. Set by the
    // main window; empty counts as no check.
    void SetChecksRunning(std::function<bool()> checksRunning) { checksRunning_ = std::move(checksRunning); }

    static constexpr int HelpContext = 1022;

public slots:
    void btnStartClick();
    void btnCancelClick();

protected:
    void reject() override;

private:
    std::function<bool()> checksRunning_;
    QLabel* lblFilterUpdatesLibCountTitle;
    QLabel* lblFilterUpdatesLibCount;
    QProgressBar* pbWholeProgress;
    QTextEdit* rchedtStatus;
    QLabel* lblStatus;
    QProgressBar* pbSingleProgress;
    QPushButton* btnStart;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    void Init();
    void Log(const QString& line);
    // A failed step's line, in red; marks the run failed.
    void LogFailure(const QString& line);
    // Fetches the current address into a private temporary file in the
    // folder of `path`, runs `check` on it and only then renames it to
    // `path`. False (the temporary file gone, the cause in `fault`) when the
    // transfer or the check failed.
    bool FetchChecked(const std::string& path, const std::function<bool(const std::string&, std::string&)>& check,
                      std::string& fault);
    // Fetches the current address into the file; false (with the cause) on
    // any failure.
    bool Fetch(const std::string& fileName, std::string& fault);
    // Puts the checked plug-in in place of the running one, or leaves it
    // waiting while checks run.
    void InstallPlugIn(const std::string& localName, uint32_t version);

    bool downloadUpdates_;
    uint32_t lastNumber_;
    uint32_t firstNumber_;
    bool downloadDll_;
    std::string currentAddress_;
    bool stopRequested_ = false;
    bool running_ = false;
    bool failed_ = false;
};

}  // namespace filterui
