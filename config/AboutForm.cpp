/*
 * Shows the product's details in a dialog of fixed size and opens the web site or a mail to
 * support when the matching label is clicked. The constructor builds the widgets, most of them
 * without their texts, and then calls InitInfo, which fills them from the program's constants,
 * AppInfo and the two sources of the filter date. TLinkLabel turns a plain label into a link by
 * running a callback, and the callbacks given here lead to lblWebsiteClick and lblEmailClick.
 */
#include "config/AboutForm.h"

#include <algorithm>

#include <QDate>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "config/ConfigTexts.h"
#include "config/UiSupport.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FiltersFile.h"
#include "platform/QtText.h"
#include "platform/Shell.h"
#include "platform/StringTable.h"
#include "records/CommonProcs.h"
#include "records/Global.h"

using filtering::GetFiltersDllProxy;
using filtering::TFiltersFile;

using records::AppInfo;
using records::FormatVersion;
using records::MinDate;
using records::ProductSiteUrl;
using records::SupportAddress;

namespace config {

// A const at namespace level is local to its file unless it was declared extern first; the
// declaration in the header is what lets other files link to these three.
const int ReleaseYear = 2004, ReleaseMonth = 5, ReleaseDay = 6;

namespace {

// A label that acts on a click, drawn as a link.
class TLinkLabel : public QLabel {
public:
    // The callback runs at click time, so whatever it captures must live as long as the label. In
    // TfrmAbout it captures the dialog, which owns the label as its child.
    TLinkLabel(QWidget* parent, std::function<void()> onClick) : QLabel(parent), onClick_(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
        // This is a copy, so the new colour has no effect until setPalette hands it back.
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, Qt::blue);
        setPalette(colours);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Acts on the release, not the press: moving off the label with the button held down
        // cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onClick_();
    }

private:
    std::function<void()> onClick_;
};

// Goes through calendar fields because QLocale formats a QDate, not the program's own date type.
// Order and separators follow the locale, so the text is for display and not for parsing back.
QString ShortDate(platform::TDateTime value) {
    int year = 0, month = 0, day = 0;
    platform::DecodeDate(value, year, month, day);
    return QLocale().toString(QDate(year, month, day), QLocale::ShortFormat);
}

}  // namespace

TfrmAbout::TfrmAbout(QWidget* owner) : QDialog(owner) {
    setObjectName("frmAbout");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    auto* layout = new QHBoxLayout(this);
    imgLogo = new QLabel(this);
    imgLogo->setObjectName("imgLogo");
    imgLogo->setFixedSize(96, 96);
    imgLogo->setScaledContents(true);
    layout->addWidget(imgLogo, 0, Qt::AlignTop);

    auto* info = new QVBoxLayout;
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(4);
    lblProductName = new QLabel(this);
    lblProductName->setObjectName("lblProductName");
    QFont nameFont = lblProductName->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.8);
    nameFont.setBold(true);
    lblProductName->setFont(nameFont);
    QPalette red = lblProductName->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    lblProductName->setPalette(red);
    lblVersion = new QLabel(this);
    lblVersion->setObjectName("lblVersion");
    // Bottom alignment sets the small version text at the foot of the name, whose font is 1.8
    // times the normal size: 10 points become 18.
    nameRow->addWidget(lblProductName, 0, Qt::AlignBottom);
    nameRow->addWidget(lblVersion, 0, Qt::AlignBottom);
    nameRow->addStretch();
    info->addLayout(nameRow);

    auto* grid = new QGridLayout;
    lblReleaseDate = new QLabel(this);
    lblReleaseDate->setObjectName("lblReleaseDate");
    grid->addWidget(new QLabel(platform::LoadQStr(sReleaseDate), this), 0, 0);
    grid->addWidget(lblReleaseDate, 0, 1);
    lblCopyright = new QLabel(this);
    lblCopyright->setObjectName("lblCopyright");
    grid->addWidget(lblCopyright, 1, 0, 1, 2);
    lblWebsite = new TLinkLabel(this, [this] { lblWebsiteClick(); });
    lblWebsite->setObjectName("lblWebsite");
    grid->addWidget(new QLabel(platform::LoadQStr(sWebsite), this), 2, 0);
    grid->addWidget(lblWebsite, 2, 1);
    lblEmail = new TLinkLabel(this, [this] { lblEmailClick(); });
    lblEmail->setObjectName("lblEmail");
    grid->addWidget(new QLabel(platform::LoadQStr(sEMail), this), 3, 0);
    grid->addWidget(lblEmail, 3, 1);
    lblLatestFiltersDate = new QLabel(this);
    lblLatestFiltersDate->setObjectName("lblLatestFiltersDate");
    grid->addWidget(new QLabel(platform::LoadQStr(sFilterLibraryReleaseDate), this), 4, 0);
    grid->addWidget(lblLatestFiltersDate, 4, 1);
    grid->setColumnStretch(1, 1);
    info->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton(platform::LoadQStr(sOK), this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    buttons->addWidget(btnOK);
    info->addLayout(buttons);
    layout->addLayout(info);
    // Ties the dialog to its size hint: it cannot be resized by hand, and it adapts by itself when
    // InitInfo puts texts into the labels.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    // Has to come after the widgets are made, since it writes to the labels without testing them.
    InitInfo();
}

std::string TfrmAbout::FiltersDateText(platform::TDateTime updateDate, platform::TDateTime pluginDate) {
    // A known date wins over a missing one: MinDate and 6 May 2004 give 6 May 2004. With MinDate
    // on both sides the result is MinDate, and the unknown text is shown.
    const platform::TDateTime latest = std::max(updateDate, pluginDate);
    if (latest == MinDate) return platform::LoadStr(sUnknown);
    return FromQ(ShortDate(latest));
}

void TfrmAbout::InitInfo() {
    setWindowTitle(platform::StoredTextToQString(platform::LoadStr(sAbout) + AppInfo.ProductName));
    imgLogo->setPixmap(ProgramLogo(96));
    lblProductName->setText(platform::StoredTextToQString(AppInfo.ProductName));
    lblVersion->setText(platform::StoredTextToQString(
        FormatVersion(AppInfo.MajorVersion, AppInfo.MinorVersion, AppInfo.ReleaseVersion)));
    platform::TDateTime release = 0;
    // The result is not tested because 2004, 5, 6 is a real calendar day; a new release date must
    // be one too.
    platform::TryEncodeDate(ReleaseYear, ReleaseMonth, ReleaseDay, release);
    lblReleaseDate->setText(ShortDate(release));
    // The year range is fixed text and does not follow ReleaseYear.
    lblCopyright->setText(
        platform::StoredTextToQString(platform::FmtLoadStr(sCopyright, {"2003-2004", AppInfo.CompanyName})));
    lblWebsite->setText(platform::StoredTextToQString(ProductSiteUrl));
    lblEmail->setText(platform::StoredTextToQString(SupportAddress));
    platform::TDateTime updateDate = MinDate;
    {
        // The block ends the life of the file object once the date is read, before the plug-in is
        // asked for its own.
        TFiltersFile filters;
        updateDate = filters.GetUpdateDate();
    }
    lblLatestFiltersDate->setText(
        platform::StoredTextToQString(FiltersDateText(updateDate, GetFiltersDllProxy().GetVersionDate())));
}

void TfrmAbout::lblWebsiteClick() { platform::OpenWebPage(ProductSiteUrl); }

void TfrmAbout::lblEmailClick() {
    // The one address that is not a web page: the program's own support
    // address, never one taken from data.
    QDesktopServices::openUrl(QUrl(platform::StoredTextToQString("mailto:" + SupportAddress)));
}

}  // namespace config
