/*
 * Presents a newer version to the user: number, date, notes and two web addresses, the addresses
 * both as links to click and as read-only text to copy. The constructor limits the addresses with
 * UsableAddress, builds and lays out the widgets, and ends with ShowInfo, which fills the value
 * fields from the members. The links take their address when they are made, so the address members
 * must be set before then, and a later change to them would not reach the links. The release notes
 * are kept whole and cut only for display.
 */
#include "filterui/NewVersionPromptForm.h"

#include <QDate>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include "filterui/FilterUiTexts.h"
#include "platform/QtText.h"
#include "platform/Utf8.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/widgets/Help.h"

using records::AppInfo;
using records::FormatVersion;

using records::widgets::ShowHelpContext;

namespace filterui {

namespace {
QLabel* Label(QWidget* parent, const char* name, const QString& text = {}) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    return label;
}

// A link label: a click opens the web address as given (web addresses only).
QLabel* LinkLabel(QWidget* parent, const char* name, const QString& text, const std::string& url) {
    auto* label = Label(parent, name);
    // The text is escaped, so "<" or "&" in it shows as itself. The "#" only makes Qt treat the
    // text as a link; the real address stays out of the markup and is held by the handler below.
    label->setText("<a href=\"#\" style=\"color: blue\">" + text.toHtmlEscaped() + "</a>");
    label->setCursor(Qt::PointingHandCursor);
    // Parsed once and copied into the handler, so the click does not depend on the caller's
    // string.
    const QUrl address(platform::StoredTextToQString(url));
    QObject::connect(label, &QLabel::linkActivated, label, [address] {
        if (address.scheme() == "http" || address.scheme() == "https") QDesktopServices::openUrl(address);
    });
    return label;
}

// Without a frame the field looks like a label, yet its text can be selected and copied.
QLineEdit* AddressEdit(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setFrame(false);
    return edit;
}

// What the prompt shows of a site's texts, whatever their size: the notes
// up to their first 64 KiB, each line up to 4,096 characters, and an address
// only when it is one a browser takes (longer ones are neither shown nor opened).
constexpr size_t kNotesShownBytes = 64 * 1024;
// Counted in QString's 16-bit units, while the two limits around it count bytes of the stored
// text.
constexpr qsizetype kLineShownCharacters = 4096;
constexpr size_t kAddressBytes = 2048;

// Limits the whole text first and single lines after that, so the splitting works on at most 64
// KiB. "..." marks both kinds of cut.
QString NotesShown(const std::string& notes) {
    const std::string part = platform::Utf8Truncate(notes, kNotesShownBytes);
    // Line ends are unified before the split; otherwise a carriage return would stay at the end of
    // each Windows line and count towards its length.
    QStringList lines = platform::StoredTextToQString(part).replace("\r\n", "\n").split('\n');
    // The reference changes the lines in place. A line of 5,000 characters becomes its first 4,096
    // followed by "...", one of exactly 4,096 stays as it is.
    for (QString& line : lines)
        if (line.size() > kLineShownCharacters) line = line.left(kLineShownCharacters) + "...";
    // The part is shorter than the notes just when something was cut off, and then a last line of
    // "..." says so.
    if (part.size() < notes.size()) lines.push_back("...");
    return lines.join('\n');
}

// An address is kept whole or dropped, since a shortened one would lead somewhere else: 2,048
// bytes pass, 2,049 give an empty string.
std::string UsableAddress(const std::string& url) { return url.size() <= kAddressBytes ? url : std::string(); }

// The date counts days from 30 December 1899 with the time of day as the fraction, which the cast
// drops: 2.75 gives 1 January 1900. The format follows the user's locale.
QString ShortDate(platform::TDateTime date) {
    const QDate base(1899, 12, 30);
    return QLocale().toString(base.addDays(static_cast<qint64>(date)), QLocale::ShortFormat);
}
}  // namespace

// The title labels get their texts here; the labels for the values stay empty until ShowInfo.
TfrmHasNewVersionPrompt::TfrmHasNewVersionPrompt(QWidget* owner, uint16_t major, uint16_t minor, uint16_t release,
                                                 platform::TDateTime releaseDate, const std::string& downloadUrl,
                                                 const std::string& newsUrl, const std::string& releaseNotes)
    : QDialog(owner),
      major_(major),
      minor_(minor),
      release_(release),
      releaseDate_(releaseDate),
      downloadUrl_(UsableAddress(downloadUrl)),
      newsUrl_(UsableAddress(newsUrl)),
      releaseNotes_(releaseNotes) {
    setObjectName("frmHasNewVersionPrompt");
    setWindowTitle(platform::LoadQStr(sNewVersionAvailable));
    lblTitle = Label(this, "lblTitle", platform::LoadQStr(sNewVersionAvailablePrompt));
    QFont big = lblTitle->font();
    // Relative to the inherited font, so the title grows with the user's setting: 10 points become
    // 16.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    lblTitle->setFont(big);
    lblTitle->setStyleSheet("color: red;");
    lblLatestVersionNoTitle = Label(this, "lblLatestVersionNoTitle", platform::LoadQStr(sLatestVersionNumber));
    lblLatestVersionNo = Label(this, "lblLatestVersionNo");
    lblLatestVersionNo->setStyleSheet("color: red;");
    lblReleaseDateTitle = Label(this, "lblReleaseDateTitle", platform::LoadQStr(sReleaseDate));
    lblReleaseDate = Label(this, "lblReleaseDate");
    lblCurrentVersionNoTitle =
        Label(this, "lblCurrentVersionNoTitle", platform::LoadQStr(sTheCurrentVersionNumberYouAreUsing));
    lblCurrentVersionNo = Label(this, "lblCurrentVersionNo");
    lblReleaseNotesTitle = Label(this, "lblReleaseNotesTitle", platform::LoadQStr(sReleaseNotes));
    mmReleaseNotes = new QPlainTextEdit(this);
    mmReleaseNotes->setObjectName("mmReleaseNotes");
    mmReleaseNotes->setReadOnly(true);
    mmReleaseNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lblDownloadSoft =
        LinkLabel(this, "lblDownloadSoft", platform::LoadQStr(sClickHereToDownloadTheLatestVersion), downloadUrl_);
    edtDownloadSoftURL = AddressEdit(this, "edtDownloadSoftURL");
    lblBrowseNews = LinkLabel(this, "lblBrowseNews", platform::LoadQStr(sClickHereToGetMoreInformationAbout), newsUrl_);
    edtBrowseNewsURL = AddressEdit(this, "edtBrowseNewsURL");
    lblNotice = Label(this, "lblNotice", platform::LoadQStr(sNoteAfterDownloadingTheInstallFileOf));
    lblNotice->setWordWrap(true);
    btnClose = new QPushButton(platform::LoadQStr(sCloseKeyC), this);
    btnClose->setObjectName("btnClose");
    btnHelp = new QPushButton(platform::LoadQStr(sHelpKeyH), this);
    btnHelp->setObjectName("btnHelp");
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    // Nothing here accepts the dialog, so closing it ends with the rejected result.
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    auto* facts = new QGridLayout;
    facts->addWidget(lblLatestVersionNoTitle, 0, 0);
    facts->addWidget(lblLatestVersionNo, 0, 1);
    facts->addWidget(lblReleaseDateTitle, 1, 0);
    facts->addWidget(lblReleaseDate, 1, 1);
    facts->addWidget(lblCurrentVersionNoTitle, 2, 0);
    facts->addWidget(lblCurrentVersionNo, 2, 1);
    facts->setColumnStretch(1, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    buttons->addWidget(btnHelp);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblTitle);
    layout->addLayout(facts);
    layout->addWidget(lblReleaseNotesTitle);
    // The notes are the one widget with a stretch factor, so they take the extra height when the
    // window grows.
    layout->addWidget(mmReleaseNotes, 1);
    layout->addWidget(lblDownloadSoft);
    layout->addWidget(edtDownloadSoftURL);
    layout->addWidget(lblBrowseNews);
    layout->addWidget(edtBrowseNewsURL);
    layout->addWidget(lblNotice);
    layout->addLayout(buttons);
    resize(440, 460);
    // Must come after the widgets are made, because it writes into them.
    ShowInfo();
}

void TfrmHasNewVersionPrompt::ShowInfo() {
    setProperty("helpContext", HelpContext);
    // Both version numbers go through FormatVersion, so the user compares like with like.
    lblLatestVersionNo->setText(platform::StoredTextToQString(FormatVersion(major_, minor_, release_)));
    lblCurrentVersionNo->setText(platform::StoredTextToQString(
        FormatVersion(AppInfo.MajorVersion, AppInfo.MinorVersion, AppInfo.ReleaseVersion)));
    lblReleaseDate->setText(ShortDate(releaseDate_));
    // Set as plain text, so markup in the notes is shown and not interpreted.
    mmReleaseNotes->setPlainText(NotesShown(releaseNotes_));
    edtDownloadSoftURL->setText(platform::StoredTextToQString(downloadUrl_));
    edtBrowseNewsURL->setText(platform::StoredTextToQString(newsUrl_));
}

}  // namespace filterui
