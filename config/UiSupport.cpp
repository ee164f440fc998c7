/*
 * Gives dialogs their common building blocks: tab pages, button rows, byte limits for text,
 * message boxes, and conversions of numbers and times, along with the drawn logo. The functions
 * stand alone and keep no state between calls, so they can be used in whatever order a dialog
 * needs. Text leaves a widget through FromQ as UTF-8, and the byte limit measures that same form.
 * Messages go through the platform's UI hooks with the product name as caption.
 */
#include "platform/QtText.h"
#include "config/ConfigTexts.h"
#include "config/UiSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QValidator>

#include "filtering/widgets/DialogProcs.h"
#include "platform/Format.h"
#include "platform/Hooks.h"
#include "platform/AsciiText.h"
#include "platform/IntParse.h"
#include "platform/Utf8.h"
#include "records/CommonProcs.h"
#include "records/Global.h"
#include "records/widgets/Help.h"

using records::AppInfo;

namespace config {

using filtering::widgets::ShowControlPage;

using records::widgets::ShowHelpContext;

QWidget* AddTabPage(QTabWidget* tabs, const char* name, int caption) {
    auto* page = new QWidget(tabs);
    page->setObjectName(name);
    tabs->addTab(page, platform::LoadQStr(caption));
    return page;
}

// ok, cancel and, where asked for, *help are filled in for the caller, with the dialog as parent
// of the buttons. OK does not close the dialog by itself: onOK has to accept it once its checks
// have passed.
void AddDialogButtons(QDialog* dialog, QBoxLayout* layout, const std::function<void()>& onOK, QPushButton*& ok,
                      QPushButton*& cancel, QPushButton** help, int helpContext) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    ok = new QPushButton(platform::LoadQStr(sOK), dialog);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    cancel = new QPushButton(platform::LoadQStr(sCancel), dialog);
    cancel->setObjectName("btnCancel");
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    if (help) {
        *help = new QPushButton(platform::LoadQStr(sHelp), dialog);
        (*help)->setObjectName("btnHelp");
        buttons->addWidget(*help);
        QObject::connect(*help, &QPushButton::clicked, dialog, [helpContext] { ShowHelpContext(helpContext); });
    }
    layout->addLayout(buttons);
    QObject::connect(ok, &QPushButton::clicked, dialog, onOK);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
}

std::string FromQ(const QString& text) { return text.toStdString(); }

namespace {

// Accepts a text while its UTF-8 form fits the limit.
class TByteLimitValidator : public QValidator {
public:
    TByteLimitValidator(int maxBytes, QObject* parent) : QValidator(parent), maxBytes_(maxBytes) {}
    State validate(QString& input, int&) const override {
        // Invalid makes the line edit refuse the keystroke. With a limit of 259, 129 letters "é"
        // of two bytes each take 258 bytes and fit; one more would make 260 and is refused.
        return input.toUtf8().size() <= maxBytes_ ? Acceptable : Invalid;
    }

private:
    int maxBytes_;
};

}  // namespace

void SetByteLimit(QLineEdit* edit, int maxBytes) {
    // maxLength counts characters: never fewer than the bytes allow.
    edit->setMaxLength(maxBytes);
    // The edit is the validator's parent and deletes it along with itself.
    edit->setValidator(new TByteLimitValidator(maxBytes, edit));
}

void SetByteLimit(QComboBox* combo, int maxBytes) {
    // A combo box that is not editable has no line edit, and so no typed text to limit.
    if (combo->lineEdit()) SetByteLimit(combo->lineEdit(), maxBytes);
}

bool FailCheck(QWidget* control, const std::string& message) {
    // The page is brought forward first, so the control is visible when it takes the focus. The
    // message comes last, when the control is ready for a new input.
    ShowControlPage(control);
    control->setFocus();
    // A refused text is selected, so the text typed next replaces it.
    if (auto* edit = qobject_cast<QLineEdit*>(control)) edit->selectAll();
    platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName, message);
    return false;
}

void ShowInformation(QWidget* control, const std::string& message) {
    control->setFocus();
    platform::UiHooks().ShowMessage(platform::TMessageKind::Information, AppInfo.ProductName, message);
}

void ReportRecordNotRead(const std::string& fileName) {
    platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName,
                                    platform::FmtLoadStr(sTheRecordCouldNotBeRead, {fileName}));
}

std::string TrimEdit(QLineEdit* edit) {
    std::string text = platform::Trim(FromQ(edit->text()));
    // Writing the text back keeps what the user sees equal to what the caller gets. It also moves
    // the cursor to the end, so this suits a check on leaving or on OK rather than one during
    // typing.
    edit->setText(platform::StoredTextToQString(text));
    return text;
}

std::string TrimEdit(QComboBox* combo) {
    std::string text = platform::Trim(FromQ(combo->currentText()));
    combo->setEditText(platform::StoredTextToQString(text));
    return text;
}

// The text "-1" gives the same result as an unreadable one, so this fits only values for which -1
// is not valid.
int32_t WholeNumberOrMinusOne(const QString& text) {
    int32_t value = -1;
    if (!platform::TryStrToInt(FromQ(text), value)) return -1;
    return value;
}

bool IsValidPort(const QString& text) {
    const int32_t port = WholeNumberOrMinusOne(text);
    // Empty or unreadable text arrives as -1 and fails the lower bound; 0 and 65536 fail as well.
    return port >= 1 && port <= 65535;
}

QTime TimeOfDay(platform::TDateTime value) {
    int hour = 0, minute = 0, second = 0, msec = 0;
    platform::DecodeTime(value, hour, minute, second, msec);
    return QTime(hour, minute, second);
}

platform::TDateTime TimeValue(const QTime& time) {
    platform::TDateTime value = 0;
    // Milliseconds are passed as 0, matching TimeOfDay, which drops them.
    platform::TryEncodeTime(time.hour(), time.minute(), time.second(), 0, value);
    return value;
}

QString LongTimeText(const QTime& time) {
    QString format = QLocale().timeFormat(QLocale::LongFormat);
    // Qt's long format may hold a zone field of one or more "t"; it goes together with the blanks
    // before it, so "h:mm:ss AP t" becomes "h:mm:ss AP". The trim below covers a zone that stood
    // in front.
    format.remove(QRegularExpression("\\s*t+"));
    return time.toString(format.trimmed());
}

// The program's own logo: an envelope under a shield.
QPixmap ProgramLogo(int size) {
    QPixmap pixmap(size, size);
    // A new pixmap has undefined content, so it is cleared before painting; the area outside the
    // shield stays transparent.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // All coordinates are fractions of the size. At 100 the shield runs from (50, 4) at the top to
    // its point at (50, 96), and the second curve mirrors the first: 92 on the right is 8 on the
    // left.
    const qreal s = size;
    QPainterPath shield;
    shield.moveTo(s * 0.5, s * 0.04);
    shield.lineTo(s * 0.92, s * 0.2);
    shield.cubicTo(s * 0.92, s * 0.62, s * 0.72, s * 0.84, s * 0.5, s * 0.96);
    shield.cubicTo(s * 0.28, s * 0.84, s * 0.08, s * 0.62, s * 0.08, s * 0.2);
    shield.closeSubpath();
    painter.fillPath(shield, QColor(36, 99, 160));
    const QRectF envelope(s * 0.24, s * 0.34, s * 0.52, s * 0.34);
    // The outline has the shield's colour, so it shows only against the white of the envelope, as
    // do the flap lines. At size 100 these meet at (50, 54.4): 34 + 34 * 0.6.
    painter.setPen(QPen(QColor(36, 99, 160), s * 0.03));
    painter.setBrush(Qt::white);
    painter.drawRect(envelope);
    painter.drawLine(envelope.topLeft(), QPointF(envelope.center().x(), envelope.top() + envelope.height() * 0.6));
    painter.drawLine(envelope.topRight(), QPointF(envelope.center().x(), envelope.top() + envelope.height() * 0.6));
    return pixmap;
}

QIcon ProgramIcon() {
    QIcon icon;
    // Each size is drawn anew rather than scaled from one picture, so the line widths suit it.
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) icon.addPixmap(ProgramLogo(size));
    return icon;
}

}  // namespace config
