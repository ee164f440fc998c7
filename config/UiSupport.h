#pragma once
// What the configuration dialogs share: text conversion at the widget
// boundary, text limits in stored bytes, the failure steps of a settings
// check, the information box, times of day and the program's logo. Main
// thread only.
#include <cstdint>
#include <functional>
#include <string>

#include <QIcon>
#include <QString>
#include <QTabWidget>
#include <QTime>
#include <QVBoxLayout>

#include "platform/DateTime.h"

class QBoxLayout;
class QComboBox;
class QDialog;
class QPixmap;
class QLineEdit;
class QPushButton;
class QWidget;

namespace config {

// A new tab page with that object name and the caption of that string-table
// number, added last.
QWidget* AddTabPage(QTabWidget* tabs, const char* name, int caption);
// A new tab page that holds one frame of settings; the frame.
template <class TFrame>
TFrame* AddFramePage(QTabWidget* tabs, const char* name, int caption) {
    QWidget* page = AddTabPage(tabs, name, caption);
    auto* frame = new TFrame(page);
    (new QVBoxLayout(page))->addWidget(frame);
    return frame;
}

// The row of buttons at the foot of a dialog, added to its layout and aligned
// right: OK (the default button) runs onOK, Cancel rejects the dialog, and
// where help is given, Help opens the help at helpContext.
void AddDialogButtons(QDialog* dialog, QBoxLayout* layout, const std::function<void()>& onOK, QPushButton*& ok,
                      QPushButton*& cancel, QPushButton** help = nullptr, int helpContext = 0);

// (Stored text to a widget's text: platform::StoredTextToQString.)
// A widget's text in its stored form (UTF-8).
std::string FromQ(const QString& text);

// Limits what can be typed to maxBytes bytes of UTF-8, so that nothing is cut
// when the text is stored.
void SetByteLimit(QLineEdit* edit, int maxBytes);
// The same for an editable combo box.
void SetByteLimit(QComboBox* combo, int maxBytes);

// The failure steps of a settings check: the control's tab page comes to the
// front, the control takes the focus, a warning box with the product name as
// caption shows the message. Always false, for "return FailCheck(...)".
bool FailCheck(QWidget* control, const std::string& message);
// Focuses the control and shows an information box with the product name.
void ShowInformation(QWidget* control, const std::string& message);
// An error box: the record a dialog was to show could not be read from the
// file, so the dialog does not open (it would show, and save, an empty one).
void ReportRecordNotRead(const std::string& fileName);

// The control's text trimmed (blanks and control characters at both ends),
// written back into it; the trimmed text in its stored form.
std::string TrimEdit(QLineEdit* edit);
std::string TrimEdit(QComboBox* combo);

// A whole number (decimal, or hexadecimal after "$" or "0x", blanks around);
// -1 for anything else.
int32_t WholeNumberOrMinusOne(const QString& text);

// Whether the text is a TCP port a connection can use: 1 to 65535.
bool IsValidPort(const QString& text);

// The time of day of a date-time (seconds kept, milliseconds dropped), and a
// time of day as a date-time of day 0.
QTime TimeOfDay(platform::TDateTime value);
platform::TDateTime TimeValue(const QTime& time);
// A time in the locale's long time format, without a time-zone field.
QString LongTimeText(const QTime& time);

// The program's own logo, drawn at the size asked.
QPixmap ProgramLogo(int size);
// The logo at the sizes title bars, task bars and switchers ask for: the
// icon of every window of the program.
QIcon ProgramIcon();

}  // namespace config
