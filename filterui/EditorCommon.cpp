#include "platform/QtText.h"
#include "filterui/EditorCommon.h"

#include <memory>

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QValidator>

#include "filtering/widgets/DialogProcs.h"
#include "platform/Hooks.h"
#include "platform/Utf8.h"
#include "records/Global.h"
#include "records/widgets/ControlProcs.h"

namespace filterui {

namespace {

// Refuses any text longer than the stored field takes.
class TByteLengthValidator : public QValidator {
public:
    TByteLengthValidator(int maxBytes, QObject* parent) : QValidator(parent), maxBytes_(maxBytes) {}
    State validate(QString& input, int&) const override {
        return input.toUtf8().size() <= maxBytes_ ? Acceptable : Invalid;
    }

private:
    int maxBytes_;
};

}  // namespace

QString ToQString(const std::string& text) {
    return platform::StoredTextToQString(text);
}

std::string FromQString(const QString& text) { return text.toStdString(); }

QString ShownHeaderText(const std::string& text) { return platform::ShowBidiControls(ToQString(text)); }

std::string FromShownHeaderText(const QString& text) { return FromQString(platform::RestoreBidiControls(text)); }

std::string MemoTextToStored(const QString& text) {
    QString t = text;
    t.replace(QChar(0x2029), QChar('\n'));  // paragraph breaks of a selection
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    t.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return FromQString(t);
}

QString StoredToMemoText(const std::string& text) {
    QString t = ToQString(text);
    t.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return t;
}

int StoredByteCount(const QString& text) { return static_cast<int>(MemoTextToStored(text).size()); }

void FillCodedCombo(QComboBox* combo, const TCodedTextList& items) {
    combo->clear();
    for (const TCodedText& item : items) combo->addItem(ToQString(item.Text), item.Code);
}

int SelectedCode(const QComboBox* combo) {
    if (!combo || combo->currentIndex() < 0) return -1;
    bool ok = false;
    int code = combo->currentData().toInt(&ok);
    return ok ? code : -1;
}

void SelectCode(QComboBox* combo, int code) { SelectComboItemByObject(combo, code); }

void LimitTextBytes(QLineEdit* edit, int maxBytes) { edit->setValidator(new TByteLengthValidator(maxBytes, edit)); }

void LimitTextBytes(QComboBox* combo, int maxBytes) {
    combo->setValidator(new TByteLengthValidator(maxBytes, combo));
}

void LimitMemoBytes(QPlainTextEdit* memo, int maxBytes, bool singleLine) {
    // The last text that fitted: an edit that makes the text too long, or
    // puts a line break into a single-line memo, is undone.
    auto last = std::make_shared<QString>(memo->toPlainText());
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, maxBytes, singleLine, last] {
        const QString text = memo->toPlainText();
        const bool fits = StoredByteCount(text) <= maxBytes && !(singleLine && text.contains(QChar('\n')));
        if (fits) {
            *last = text;
            return;
        }
        const int position = std::min(memo->textCursor().position(), static_cast<int>(last->size()));
        QSignalBlocker block(memo);
        memo->setPlainText(*last);
        QTextCursor cursor = memo->textCursor();
        cursor.setPosition(std::max(0, std::min(position, static_cast<int>(last->size()))));
        memo->setTextCursor(cursor);
    });
}

void SetValueControlEnabled(QWidget* control, bool enabled) {
    if (!control) return;
    control->setEnabled(enabled);
    QPalette palette = control->palette();
    const QPalette standard = QApplication::palette(control);
    palette.setColor(QPalette::Base, enabled ? standard.color(QPalette::Active, QPalette::Base)
                                             : standard.color(QPalette::Active, QPalette::Button));
    control->setPalette(palette);
}

void SetOptionBit(uint8_t& options, uint8_t bit, const QCheckBox* box) {
    if (box && box->isChecked() && box->isEnabled())
        options |= bit;
    else
        options &= static_cast<uint8_t>(~bit);
}

void ShowWarning(QWidget* control, const std::string& text) {
    if (control) {
        ShowControlPage(control);
        control->setFocus();
    }
    platform::UiHooks().ShowMessage(platform::TMessageKind::Warning, AppInfo.ProductName, text);
}

QPixmap DrawWizardLogo() {
    QPixmap pixmap(120, 300);
    QPainter painter(&pixmap);
    QLinearGradient gradient(0, 0, 0, 300);
    gradient.setColorAt(0, QColor(32, 78, 140));
    gradient.setColorAt(1, QColor(12, 34, 70));
    painter.fillRect(pixmap.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    // An envelope with a shield in front of it.
    painter.setPen(QPen(Qt::white, 3));
    painter.setBrush(Qt::NoBrush);
    QRect envelope(20, 60, 80, 52);
    painter.drawRect(envelope);
    painter.drawLine(envelope.topLeft(), QPoint(envelope.center().x(), envelope.top() + 30));
    painter.drawLine(envelope.topRight(), QPoint(envelope.center().x(), envelope.top() + 30));
    QPainterPath shield;
    shield.moveTo(60, 100);
    shield.lineTo(84, 110);
    shield.quadTo(84, 140, 60, 154);
    shield.quadTo(36, 140, 36, 110);
    shield.closeSubpath();
    painter.setBrush(QColor(240, 176, 48));
    painter.drawPath(shield);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPointSize(13);
    painter.setFont(font);
    painter.drawText(QRect(0, 190, 120, 30), Qt::AlignCenter, QString::fromUtf8(AppInfo.ProductName));
    return pixmap;
}

void TSelectionLineEdit::focusOutEvent(QFocusEvent* event) {
    const int start = selectionStart();
    const int length = selectionLength();
    QLineEdit::focusOutEvent(event);
    if (start >= 0 && length > 0 && !hasSelectedText()) setSelection(start, length);
}

QHBoxLayout* MakeDialogButtons(QDialog* dialog, const std::function<void()>& onOK, QPushButton*& ok,
                               QPushButton*& cancel, QPushButton** help, int helpContext) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Cancel"), dialog);
    cancel->setObjectName("btnCancel");
    row->addWidget(ok);
    row->addWidget(cancel);
    if (help) {
        *help = new QPushButton(QStringLiteral("&Help"), dialog);
        (*help)->setObjectName("btnHelp");
        row->addWidget(*help);
        QObject::connect(*help, &QPushButton::clicked, dialog, [helpContext] { ShowHelpContext(helpContext); });
    }
    QObject::connect(ok, &QPushButton::clicked, dialog, onOK);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

}  // namespace filterui
