/*
 * Builds the new-mail window in code, ties its controls to the stored settings and runs its
 * countdown. The change handlers store a new value at once and apply it where the window itself is
 * affected; LoadSettings sets LoadingSettings so that filling the controls does not write the
 * settings back. The countdown runs only with the box ticked and the round ended, so a change to
 * either goes through RestartCountdown. The countdown, the close button, Escape and a lost focus
 * all call close(), and closeEvent then does the clearing up.
 */
#include "app/NewMailPromptForm.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

#include "app/AppTexts.h"
#include "app/Desktop.h"
#include "app/MainForm.h"
#include "checking/MainWindowServices.h"
#include "platform/QtText.h"
#include "platform/StringTable.h"
#include "records/Settings.h"

using records::TSettings;

namespace app {

// A QPointer turns null by itself when the window is destroyed, so a deletion that bypasses
// closeEvent leaves no dangling pointer here.
QPointer<TfrmNewMailPrompt> frmNewMailPrompt;

namespace {
// The smallest starting size, not a fixed one: a size hint of 420 x 180 opens the window at 490 x
// 180.
constexpr int ClientWidth = 490;
constexpr int ClientHeight = 165;

// Returns the widget with its own type, so creating, naming and assigning it fit in one
// expression.
template <class T>
T* Named(T* widget, const char* name) {
    widget->setObjectName(name);
    return widget;
}

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}
}  // namespace

TfrmNewMailPrompt::TfrmNewMailPrompt(QWidget* owner) : QDialog(owner) {
    setObjectName("frmNewMailPrompt");
    // An accepted close deletes the object, so it has to be created with new, and plain pointers
    // to it must not be used after the close.
    setAttribute(Qt::WA_DeleteOnClose);
    // The window opens by itself, while the user may be typing elsewhere: it
    // takes the focus only when the user clicks it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setWindowTitle(platform::LoadQStr(sNewMailCaption));

    lblPrompt = Named(new QLabel(platform::LoadQStr(sNewMailPrompt), this), "lblPrompt");
    QFont promptFont = lblPrompt->font();
    // Fractional point sizes keep the factor exact: 9 points become 13.5.
    promptFont.setPointSizeF(promptFont.pointSizeF() * 1.5);
    promptFont.setBold(true);
    lblPrompt->setFont(promptFont);
    SetTextColour(lblPrompt, Qt::red);

    chkAutoClose = Named(new QCheckBox(platform::LoadQStr(sCloseAfter), this), "chkAutoClose");
    spnedtAutoCloseSeconds = Named(new QSpinBox(this), "spnedtAutoCloseSeconds");
    // Set before LoadSettings fills the box, because a spin box clamps what it is given: with the
    // default range of 0 to 99 a stored 300 would show as 99. A stored 0 shows as 1.
    spnedtAutoCloseSeconds->setRange(1, 86400);
    lblAutoClose = Named(new QLabel(platform::LoadQStr(sSeconds), this), "lblAutoClose");
    lblRemainderSeconds = Named(new QLabel(this), "lblRemainderSeconds");
    SetTextColour(lblRemainderSeconds, Qt::blue);
    lblRemainderSeconds->setVisible(false);

    mmPrompt = Named(new QPlainTextEdit(this), "mmPrompt");
    mmPrompt->setReadOnly(true);
    mmPrompt->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmPrompt->setLineWrapMode(QPlainTextEdit::NoWrap);

    chkPopupMessageBoxWhenNewMailComes = Named(
        new QCheckBox(platform::LoadQStr(sShowNewMailWindow), this), "chkPopupMessageBoxWhenNewMailComes");
    chkStayOnTop = Named(new QCheckBox(platform::LoadQStr(sStayOnTop), this), "chkStayOnTop");
    lblPositionTitle = Named(new QLabel(platform::LoadQStr(sPositionTitle), this), "lblPositionTitle");
    cboPosition = Named(new QComboBox(this), "cboPosition");
    lblPositionTitle->setBuddy(cboPosition);

    btnOpen = Named(new QPushButton(platform::LoadQStr(sOpenButton), this), "btnOpen");
    btnClose = Named(new QPushButton(platform::LoadQStr(sCloseButton), this), "btnClose");
    // Push buttons in a dialog are auto-default, so Enter in the seconds box could otherwise press
    // one and open or close something by accident.
    btnOpen->setAutoDefault(false);
    btnClose->setAutoDefault(false);

    tmrAutoClose = Named(new QTimer(this), "tmrAutoClose");
    // One tick a second, which is the unit SecondsLeft counts in.
    tmrAutoClose->setInterval(1000);

    auto* top = new QHBoxLayout;
    top->addWidget(lblPrompt, 1);
    top->addWidget(chkAutoClose);
    top->addWidget(spnedtAutoCloseSeconds);
    top->addWidget(lblAutoClose);
    top->addWidget(lblRemainderSeconds);
    auto* switches = new QGridLayout;
    switches->addWidget(chkPopupMessageBoxWhenNewMailComes, 0, 0, 1, 3);
    switches->addWidget(chkStayOnTop, 1, 0);
    switches->addWidget(lblPositionTitle, 1, 1, Qt::AlignRight);
    switches->addWidget(cboPosition, 1, 2);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(btnOpen);
    buttons->addWidget(btnClose);
    auto* bottom = new QHBoxLayout;
    bottom->addLayout(switches, 1);
    bottom->addLayout(buttons);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(mmPrompt, 1);
    layout->addLayout(bottom);
    resize(sizeHint().expandedTo(QSize(ClientWidth, ClientHeight)));

    // Connected before LoadSettings runs, so the handlers do fire while it fills the controls;
    // LoadingSettings makes them return at once.
    connect(chkAutoClose, &QCheckBox::toggled, this, &TfrmNewMailPrompt::chkAutoCloseClick);
    connect(spnedtAutoCloseSeconds, &QSpinBox::valueChanged, this, &TfrmNewMailPrompt::spnedtAutoCloseSecondsChange);
    connect(chkPopupMessageBoxWhenNewMailComes, &QCheckBox::toggled, this,
            &TfrmNewMailPrompt::chkPopupMessageBoxWhenNewMailComesClick);
    connect(chkStayOnTop, &QCheckBox::toggled, this, &TfrmNewMailPrompt::chkStayOnTopClick);
    connect(cboPosition, &QComboBox::currentIndexChanged, this, &TfrmNewMailPrompt::cboPositionChange);
    connect(tmrAutoClose, &QTimer::timeout, this, &TfrmNewMailPrompt::tmrAutoCloseTimer);
    connect(btnOpen, &QPushButton::clicked, this, &TfrmNewMailPrompt::btnOpenClick);
    connect(btnClose, &QPushButton::clicked, this, &TfrmNewMailPrompt::btnCloseClick);

    // LoadSettings comes last because it uses the controls and the timer made above. With
    // RoundEnded false it leaves the countdown stopped.
    LoadingSettings = false;
    RoundEnded = false;
    LoadSettings();
}

void TfrmNewMailPrompt::AddPromptLine(const QString& text) { mmPrompt->appendPlainText(text); }

// Each call starts from the full time again: with 30 seconds set and 12 left, a second call with
// true goes back to 30. False stops the timer and hides the number.
void TfrmNewMailPrompt::SetAutoCloseEnabled(bool roundEnded) {
    RoundEnded = roundEnded;
    RestartCountdown();
}

// The item data holds the position number that PlaceInWorkArea takes, and the five texts must have
// consecutive ids from sPromptPositions. Adding the first item to the empty box selects it and
// signals a change, so call this with LoadingSettings set, or cboPositionChange stores position 0.
void TfrmNewMailPrompt::FillPositionList() {
    cboPosition->clear();
    for (int value = 0; value <= 4; ++value)
        cboPosition->addItem(platform::LoadQStr(sPromptPositions + value), value);
}

void TfrmNewMailPrompt::LoadSettings() {
    LoadingSettings = true;
    FillPositionList();
    TSettings settings;
    chkAutoClose->setChecked(settings.GetNewMailPromptWindowAutoClose());
    spnedtAutoCloseSeconds->setValue(settings.GetNewMailPromptWindowAutoCloseSeconds());
    // Called directly because the two handlers that would do it are muted. It reads both controls,
    // so it has to follow them.
    RestartCountdown();
    chkPopupMessageBoxWhenNewMailComes->setChecked(settings.GetPopupMessageBoxWhenNewMailComes());
    chkStayOnTop->setChecked(settings.GetNewMailPromptWindowStayOnTop());
    ApplyStayOnTop(chkStayOnTop->isChecked());
    const int position = settings.GetNewMailPromptWindowPositionType();
    // A stored value outside 0 to 4 is not found, and the resulting index of -1 leaves the box
    // without a choice; PlaceInWorkArea ignores such a value as well.
    cboPosition->setCurrentIndex(cboPosition->findData(position));
    PlaceInWorkArea(this, position);
    LoadingSettings = false;
}

// Starting a timer that already runs begins its interval anew, so the first second after a change
// is a full one.
void TfrmNewMailPrompt::RestartCountdown() {
    SecondsLeft = spnedtAutoCloseSeconds->value();
    const bool run = chkAutoClose->isChecked() && RoundEnded;
    if (run)
        tmrAutoClose->start();
    else
        tmrAutoClose->stop();
    lblRemainderSeconds->setText(QString::number(SecondsLeft));
    lblRemainderSeconds->setVisible(run);
}

void TfrmNewMailPrompt::ApplyStayOnTop(bool onTop) {
    // Setting the flag hides a visible window even if nothing changes, so an equal state is left
    // alone.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    // Read before the flag changes, because the change hides the window. While the constructor
    // runs it is false, and the window stays hidden until its creator shows it.
    const bool shown = isVisible();
    // Changing the flag hides the window; the focus it loses meanwhile does not close it.
    wasActive_ = false;
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (shown) {
        show();
        // WA_ShowWithoutActivating keeps show() from giving the focus back to the window the user
        // has just clicked in, so it is asked for here.
        activateWindow();
    }
}

void TfrmNewMailPrompt::chkAutoCloseClick() {
    if (LoadingSettings) return;
    TSettings().SetNewMailPromptWindowAutoClose(chkAutoClose->isChecked());
    RestartCountdown();
}

void TfrmNewMailPrompt::spnedtAutoCloseSecondsChange() {
    if (LoadingSettings) return;
    TSettings().SetNewMailPromptWindowAutoCloseSeconds(spnedtAutoCloseSeconds->value());
    RestartCountdown();
}

void TfrmNewMailPrompt::chkPopupMessageBoxWhenNewMailComesClick() {
    if (LoadingSettings) return;
    // Stored only; nothing in the open window depends on it.
    TSettings().SetPopupMessageBoxWhenNewMailComes(chkPopupMessageBoxWhenNewMailComes->isChecked());
}

void TfrmNewMailPrompt::chkStayOnTopClick() {
    if (LoadingSettings) return;
    TSettings().SetNewMailPromptWindowStayOnTop(chkStayOnTop->isChecked());
    ApplyStayOnTop(chkStayOnTop->isChecked());
}

void TfrmNewMailPrompt::cboPositionChange() {
    // The index is -1 while the list is empty or has no choice, and there is no position to store
    // then.
    if (LoadingSettings || cboPosition->currentIndex() < 0) return;
    const int position = cboPosition->currentData().toInt();
    TSettings().SetNewMailPromptWindowPositionType(static_cast<int8_t>(position));
    PlaceInWorkArea(this, position);
}

// With 3 seconds set, the ticks show 2, 1 and 0, and the third one closes the window.
void TfrmNewMailPrompt::tmrAutoCloseTimer() {
    if (!RoundEnded) return;
    --SecondsLeft;
    lblRemainderSeconds->setText(QString::number(SecondsLeft));
    if (SecondsLeft <= 0) close();
}

void TfrmNewMailPrompt::btnOpenClick() {
    // Restoring the main window from the tray closes this window.
    if (frmMain)
        frmMain->tiMainRestore();
    else
        close();
}

void TfrmNewMailPrompt::btnCloseClick() { close(); }

// The base version takes the dialog down without a close event, which would skip the work in
// closeEvent.
void TfrmNewMailPrompt::reject() { close(); }

void TfrmNewMailPrompt::closeEvent(QCloseEvent* event) {
    tmrAutoClose->stop();
    // Cleared now rather than at the deletion, which comes later: a line added in between must
    // open a new window, not go to this one. The comparison leaves the pointer alone if it already
    // names another window.
    if (frmNewMailPrompt == this) frmNewMailPrompt = nullptr;
    // No second window in this round.
    if (auto* notices = frmMain ? checking::NewMailServices() : nullptr) notices->SetNewMailPromptAllowed(false);
    // Accepted here without calling QDialog::closeEvent, which would call reject() and so lead
    // back to close().
    event->accept();
}

// The event comes both when the window gains and when it loses the focus, and isActiveWindow()
// tells which. A window that opened without the focus stays open while the user works elsewhere,
// since wasActive_ is still false.
void TfrmNewMailPrompt::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    if (event->type() != QEvent::ActivationChange) return;
    if (isActiveWindow())
        wasActive_ = true;
    else if (wasActive_ && isVisible())
        close();
}

void TfrmNewMailPrompt::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Placed on the first show only, so the show() in ApplyStayOnTop does not undo a move made by
    // the user.
    if (placedShown_) return;
    placedShown_ = true;
    if (cboPosition->currentIndex() >= 0) PlaceInWorkArea(this, cboPosition->currentData().toInt());
}

// Offsets are worked out within the work area and its origin is added at the end. A frame of 500 x
// 200 in an area of 1920 x 1040 starting at (0, 40) gets 1420 and 840 for position 3 and moves to
// (1420, 880). The frame's size is used because move() places the frame's corner, not the client
// area's.
void PlaceInWorkArea(QWidget* window, int position) {
    const QRect area = Desktop().WorkArea();
    const QSize frame = window->frameGeometry().size();
    const int areaWidth = area.width(), areaHeight = area.height();
    const int width = frame.width(), height = frame.height();
    int left, top;
    switch (position) {
    case 0:
        left = (areaWidth - width) / 2;
        top = (areaHeight - height) / 2;
        break;
    case 1:
        left = 0;
        top = 0;
        break;
    case 2:
        left = areaWidth - width;
        top = 0;
        break;
    case 3:
        left = areaWidth - width;
        top = areaHeight - height;
        break;
    case 4:
        left = 0;
        top = areaHeight - height;
        break;
    // Has to return, since left and top are not set on this path.
    default: return;
    }
    window->move(area.left() + left, area.top() + top);
}

}  // namespace app
