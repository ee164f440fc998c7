#pragma once
// File > Password...: sets, changes or removes the program password. With a
// password set it first asks for the old one; the new one is typed twice.
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;

namespace app {

class TfrmPassword : public QDialog {
    Q_OBJECT
public:
    explicit TfrmPassword(QWidget* owner = nullptr);

    // The page's check: the old password, or the two new edits equal.
    bool CheckInput();
    // False when the password could not be stored.
    bool SavePassword();
    bool OnOldPasswordPage() const;

    static constexpr int HelpContext = 1001;

public slots:
    void btbtnOKClick();

private:
    void Init();

    QStackedWidget* pgctrWizard;
    QWidget* tbshtOldPassword;
    QWidget* tbshtNewPassword;
    QLabel* lblOldPasswordPrompt;
    QLabel* lblOldPasswordTitle;
    QLineEdit* edtOldPassword;
    QLabel* lblNewPasswordPrompt;
    QLabel* lblNewPasswordTitle;
    QLineEdit* edtNewPassword;
    QLabel* lblReEnterPasswordTitle;
    QLineEdit* edtReEnterPassword;
    QPushButton* btbtnOK;
    QPushButton* btbtnCancel;
    QPushButton* btnHelp;
};

}  // namespace app
