/*
 * Moves texts, codes and option bits between stored records and the Qt controls of the editor
 * dialogs, and builds the parts those dialogs share. Lists carry a numeric code as item data, so
 * callers fill a combo box first and then select and read by code, whatever the order of its
 * items. Byte limits work while the user types, through validators attached to the controls.
 * Nothing is kept here between calls: the controls hold the state, and messages go out through
 * platform::UiHooks().
 */
#include "platform/QtText.h"
#include "filterui/EditorCommon.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QValidator>

#include "filtering/CountriesFile.h"
#include "filtering/widgets/DialogProcs.h"
#include "filterui/FilterUiTexts.h"
#include "platform/Format.h"
#include "platform/Hooks.h"
#include "platform/Utf8.h"
#include "records/Global.h"
#include "records/RecordTexts.h"
#include "records/widgets/ControlProcs.h"

using filtering::TCodedText;
using filtering::TCodedTextList;

using records::AppInfo;

using filtering::widgets::ShowControlPage;

using records::widgets::SelectComboItemByObject;
using records::widgets::ShowHelpContext;

namespace filterui {

namespace {

// Refuses any text longer than the stored field takes.
class TByteLengthValidator : public QValidator {
public:
    TByteLengthValidator(int maxBytes, QObject* parent) : QValidator(parent), maxBytes_(maxBytes) {}
    State validate(QString& input, int&) const override {
        // The count is in UTF-8 bytes, not characters: with a limit of 63, 31 two-byte letters (62
        // bytes) pass and one more (64 bytes) does not. Invalid makes the control drop the
        // keystroke or paste and keep its former text.
        return input.toUtf8().size() <= maxBytes_ ? Acceptable : Invalid;
    }

private:
    int maxBytes_;
};

}  // namespace

std::string FromQString(const QString& text) { return text.toStdString(); }

std::string FromShownHeaderText(const QString& text) { return FromQString(platform::RestoreBidiControls(text)); }

void FillCodedCombo(QComboBox* combo, const TCodedTextList& items) {
    combo->clear();
    for (const TCodedText& item : items) combo->addItem(platform::StoredTextToQString(item.Text), item.Code);
}

int SelectedCode(const QComboBox* combo) {
    if (!combo || combo->currentIndex() < 0) return -1;
    bool ok = false;
    int code = combo->currentData().toInt(&ok);
    // Item data that is no number gives the same -1 as an empty selection, so callers have one
    // value to test.
    return ok ? code : -1;
}

void SelectCode(QComboBox* combo, int code) { SelectComboItemByObject(combo, code); }

// setValidator takes no ownership, so the edit is made the validator's parent and deletes it.
void LimitTextBytes(QLineEdit* edit, int maxBytes) { edit->setValidator(new TByteLengthValidator(maxBytes, edit)); }

void LimitTextBytes(QComboBox* combo, int maxBytes) {
    // The combo box must be editable by now: Qt passes the validator to its line edit and ignores
    // the call without one.
    combo->setValidator(new TByteLengthValidator(maxBytes, combo));
}

void SetValueControlEnabled(QWidget* control, bool enabled) {
    if (!control) return;
    control->setEnabled(enabled);
    QPalette palette = control->palette();
    // Taken from the application, not from the control, whose own palette may still hold the
    // colour set by an earlier call.
    const QPalette standard = QApplication::palette(control);
    palette.setColor(QPalette::Base, enabled ? standard.color(QPalette::Active, QPalette::Base)
                                             : standard.color(QPalette::Active, QPalette::Button));
    control->setPalette(palette);
}

void SetOptionBit(uint8_t& options, uint8_t bit, const QCheckBox* box) {
    // A disabled box counts as unchecked. With options 0x05 and bit 0x04, a checked and enabled
    // box leaves 0x05, any other state gives 0x01.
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

void ReportCountriesNotWritten() {
    platform::UiHooks().ShowMessage(
        platform::TMessageKind::Error, AppInfo.ProductName,
        platform::FmtLoadStr(records::sUnableToWriteFile, {filtering::TCountriesFile::GetCountriesFileName()}));
}

void TSelectionLineEdit::focusOutEvent(QFocusEvent* event) {
    // Read before the base handler runs, because that handler may drop the selection.
    const int start = selectionStart();
    const int length = selectionLength();
    QLineEdit::focusOutEvent(event);
    if (start >= 0 && length > 0 && !hasSelectedText()) setSelection(start, length);
}

QHBoxLayout* MakeDialogButtons(QDialog* dialog, const std::function<void()>& onOK, QPushButton*& ok,
                               QPushButton*& cancel, QPushButton** help, int helpContext) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    ok = new QPushButton(platform::LoadQStr(sOK), dialog);
    ok->setObjectName("btnOK");
    ok->setDefault(true);
    cancel = new QPushButton(platform::LoadQStr(sCancel), dialog);
    cancel->setObjectName("btnCancel");
    row->addWidget(ok);
    row->addWidget(cancel);
    if (help) {
        *help = new QPushButton(platform::LoadQStr(sHelpKeyH), dialog);
        (*help)->setObjectName("btnHelp");
        row->addWidget(*help);
        // The context number is captured by value, since the parameter is gone by the time of a
        // click.
        QObject::connect(*help, &QPushButton::clicked, dialog, [helpContext] { ShowHelpContext(helpContext); });
    }
    // OK does not close the dialog by itself; onOK has to call accept() when its checks pass.
    QObject::connect(ok, &QPushButton::clicked, dialog, onOK);
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return row;
}

}  // namespace filterui
