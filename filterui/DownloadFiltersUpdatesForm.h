#pragma once
// Fetches the numbered filter-library updates from the product's web site,
// merges each into the filters file, then fetches and installs a newer
// filter plug-in. The user starts the run; it can be stopped between files.
#include <cstdint>
#include <string>

#include <QDialog>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;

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

    QLabel* lblFilterUpdatesLibCountTitle;
    QLabel* lblFilterUpdatesLibCount;
    QProgressBar* pbWholeProgress;
    QTextEdit* rchedtStatus;
    QLabel* lblStatus;
    QProgressBar* pbSingleProgress;
    QPushButton* btnStart;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    static constexpr int HelpContext = 1022;

public slots:
    void btnStartClick();
    void btnCancelClick();

protected:
    void reject() override;

private:
    void Init();
    void Log(const QString& line);
    // Fetches the current address into the file; false on any failure.
    bool Fetch(const std::string& fileName);

    bool downloadUpdates_;
    uint32_t lastNumber_;
    uint32_t firstNumber_;
    bool downloadDll_;
    std::string currentAddress_;
    bool stopRequested_ = false;
    bool running_ = false;
};
