#pragma once
// "About": the product's name, version and release date, the rights line,
// the web site and support address as links, and the release date of the
// filter library in use (the later of the newest merged filter update and
// the installed plug-in).
#include <string>

#include <QDialog>

#include "platform/DateTime.h"

class QLabel;
class QPushButton;

namespace config {

class TfrmAbout : public QDialog {
public:
    explicit TfrmAbout(QWidget* owner);

    void InitInfo();
    void lblWebsiteClick();
    void lblEmailClick();

    // The later of the two dates, as the box shows it: the short date of
    // the locale, or "Unknown" for the minimum date.
    static std::string FiltersDateText(platform::TDateTime updateDate, platform::TDateTime pluginDate);

private:
    QLabel* imgLogo;
    QLabel* lblProductName;
    QLabel* lblVersion;
    QLabel* lblReleaseDate;
    QLabel* lblCopyright;
    QLabel* lblWebsite;
    QLabel* lblEmail;
    QLabel* lblLatestFiltersDate;
    QPushButton* btnOK;
};

// The program's release date.
extern const int ReleaseYear, ReleaseMonth, ReleaseDay;

}  // namespace config
