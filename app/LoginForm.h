#pragma once
// The password prompt shown before the main window when the program is
// protected by a password. Accepted only with the right password.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace app {

class TfrmLogin : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogin(QWidget* owner = nullptr);

    // True when the typed text is the stored password; otherwise focuses the
    // edit and tells the user (the text stays, no limit on attempts).
    bool CheckPassword();

public slots:
    void btnOKClick();

private:
    void Init();

    QLabel* lblPrompt;
    QLabel* lblPasswordTitle;
    QLineEdit* edtPassword;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

// The prompt while it is open (the start-up routine's), else nullptr.
extern TfrmLogin* frmLogin;

}  // namespace app
