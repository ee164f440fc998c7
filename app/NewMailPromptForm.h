#pragma once
// The small notification window that lists, while the main window is hidden
// in the tray, which accounts got new mail in the current round of checks.
// It closes itself after a countdown that starts when the round ends, when it
// loses the focus, or when the user closes it or opens the main window. Its
// controls switch four display settings at once.
#include <cstdint>

#include <QDialog>
#include <QPointer>

class QCheckBox;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace app {

class TfrmNewMailPrompt : public QDialog {
    Q_OBJECT
public:
    // A window without a parent, freed when it closes.
    explicit TfrmNewMailPrompt(QWidget* owner = nullptr);

    void AddPromptLine(const QString& text);
    // The round ended (or not yet); restarts the countdown.
    void SetAutoCloseEnabled(bool roundEnded);
    void FillPositionList();
    void LoadSettings();

public slots:
    void chkAutoCloseClick();
    void spnedtAutoCloseSecondsChange();
    void chkPopupMessageBoxWhenNewMailComesClick();
    void chkStayOnTopClick();
    void cboPositionChange();
    void tmrAutoCloseTimer();
    void btnOpenClick();
    void btnCloseClick();
    // The cancel button and Escape close the window like every other way.
    void reject() override;

protected:
    // FormClose and FormDeactivate.
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    // The frame's size is known once the window is shown: placed again then.
    void showEvent(QShowEvent* event) override;

private:
    void RestartCountdown();
    void ApplyStayOnTop(bool onTop);

    QLabel* lblPrompt;
    QCheckBox* chkAutoClose;
    QSpinBox* spnedtAutoCloseSeconds;
    QLabel* lblAutoClose;
    QLabel* lblRemainderSeconds;
    QPlainTextEdit* mmPrompt;
    QCheckBox* chkPopupMessageBoxWhenNewMailComes;
    QCheckBox* chkStayOnTop;
    QLabel* lblPositionTitle;
    QComboBox* cboPosition;
    QPushButton* btnOpen;
    QPushButton* btnClose;
    QTimer* tmrAutoClose;

    bool LoadingSettings = false;
    int32_t SecondsLeft = 0;
    bool RoundEnded = false;
    // Losing the focus closes the window only once it had it.
    bool wasActive_ = false;
    bool placedShown_ = false;
};

// The open new-mail window, or null.
extern QPointer<TfrmNewMailPrompt> frmNewMailPrompt;

// Moves a top-level window to the position of the work area (0 centre,
// 1 left top, 2 right top, 3 right bottom, 4 left bottom, measured from the
// work area's top-left corner); any other value leaves it where it is.
void PlaceInWorkArea(QWidget* window, int position);

}  // namespace app
