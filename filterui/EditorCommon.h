#pragma once
// What the filter and friend editors, the new-filter wizard and the find
// dialog share: texts at the widget boundary, coded lists in combo boxes,
// the byte limit of a stored condition text, the colours of value controls,
// the warning box of a failed check and the help of a form.
#include <cstdint>
#include <functional>
#include <string>

#include <QLineEdit>
#include <QString>

#include "filtering/FilterVocabulary.h"

class QCheckBox;
class QComboBox;
class QDialog;
class QHBoxLayout;
class QPushButton;
class QWidget;

#include "records/widgets/Help.h"
#include "records/widgets/MemoText.h"

namespace filterui {

// A condition text, header name or friend address is stored in a field of
// 64 bytes: at most 63 bytes of UTF-8 and a terminating zero.
constexpr int MaxConditionBytes = 63;

// A header text shown by platform::ShownText back as stored.
std::string FromShownHeaderText(const QString& text);
std::string FromQString(const QString& text);

// Each item carries its code as its data; lists are read and set by code.
void FillCodedCombo(QComboBox* combo, const filtering::TCodedTextList& items);
// The code of the selected item; -1 without a selection.
int SelectedCode(const QComboBox* combo);
void SelectCode(QComboBox* combo, int code);

// Limits what the edit (or an editable combo box) takes to maxBytes bytes
// of UTF-8: an input that would not fit is refused whole.
void LimitTextBytes(QLineEdit* edit, int maxBytes);
void LimitTextBytes(QComboBox* combo, int maxBytes);
// (Memos: records/widgets/MemoText.h.)

// Enables a value control with the window colour, or disables it with the
// button-face colour.
void SetValueControlEnabled(QWidget* control, bool enabled);

// Sets the bit exactly when the box is checked and enabled; clears it otherwise.
void SetOptionBit(uint8_t& options, uint8_t bit, const QCheckBox* box);

// A warning box with the program's caption; the focus goes to the control
// (brought forward on its page first) when one is given.
void ShowWarning(QWidget* control, const std::string& text);

// An error box naming the country list: a change to it was not written, and
// what the user chose stays on screen for another try.
void ReportCountriesNotWritten();

// The OK (default), Cancel and, where help is given, Help buttons of a
// dialog in a row aligned right, for the caller to place: OK runs onOK,
// Cancel rejects the dialog, Help opens the help at helpContext.
QHBoxLayout* MakeDialogButtons(QDialog* dialog, const std::function<void()>& onOK, QPushButton*& ok,
                               QPushButton*& cancel, QPushButton** help = nullptr, int helpContext = 0);

// A read-only line whose words the user selects for the dialog to take: the
// selection stays when the focus moves on (to Next, say), where a plain line
// edit drops it.
class TSelectionLineEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace filterui
