#pragma once
// Tells the user that a newer version of the program is available: its
// number, date and release notes, and where to download it.
#include <cstdint>
#include <string>

#include <QDialog>

#include "platform/DateTime.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace filterui {

class TfrmHasNewVersionPrompt : public QDialog {
    Q_OBJECT
public:
    TfrmHasNewVersionPrompt(QWidget* owner, uint16_t major, uint16_t minor, uint16_t release,
                            platform::TDateTime releaseDate, const std::string& downloadUrl,
                            const std::string& newsUrl, const std::string& releaseNotes);

    static constexpr int HelpContext = 1021;

private:
    QLabel* lblTitle;
    QLabel* lblLatestVersionNoTitle;
    QLabel* lblLatestVersionNo;
    QLabel* lblReleaseDateTitle;
    QLabel* lblReleaseDate;
    QLabel* lblCurrentVersionNoTitle;
    QLabel* lblCurrentVersionNo;
    QLabel* lblReleaseNotesTitle;
    QPlainTextEdit* mmReleaseNotes;
    QLabel* lblDownloadSoft;
    QLineEdit* edtDownloadSoftURL;
    QLabel* lblBrowseNews;
    QLineEdit* edtBrowseNewsURL;
    QLabel* lblNotice;
    QPushButton* btnClose;
    QPushButton* btnHelp;

    void ShowInfo();

    uint16_t major_, minor_, release_;
    platform::TDateTime releaseDate_;
    std::string downloadUrl_, newsUrl_, releaseNotes_;
};

}  // namespace filterui
