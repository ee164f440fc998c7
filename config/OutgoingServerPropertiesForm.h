#pragma once
// "Outgoing Server": the SMTP log-on of an account, the same as the incoming
// server's or its own user name and password. The three values are the
// input when constructed and the result after OK (Accepted); nothing is
// validated.
#include <string>

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace config {

class TfrmOutgoingServerProperties : public QDialog {
public:
    TfrmOutgoingServerProperties(QWidget* owner, bool sameAsIncoming, const std::string& userName,
                                 const std::string& password);

    void btnOKClick();
    void optOutgoingSameAsIncomingClick() { UpdateControls(); }
    void UpdateControls();

    // What OK accepted, read by the caller after the run.
    bool SameAsIncoming() const { return sameAsIncoming_; }
    const std::string& UserName() const { return userName_; }
    const std::string& Password() const { return password_; }

private:
    bool sameAsIncoming_;
    std::string userName_;
    std::string password_;

    QRadioButton* optOutgoingSameAsIncoming;
    QRadioButton* optLoginType;
    QLineEdit* edtOutgoingUserName;
    QLineEdit* edtOutgoingPassword;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

}  // namespace config
