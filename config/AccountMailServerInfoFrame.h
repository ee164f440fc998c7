#pragma once
// An account's incoming and outgoing servers and their log-on. The outgoing
// log-on (same as incoming, or its own user name and password) is kept in
// three working copies between SetData and GetData, changed only by the
// outgoing-server dialog behind the Setting button.
#include <cstdint>
#include <string>
#include <vector>

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace records {
class TAccountRecord;
class TAccountsFile;
}  // namespace records

namespace config {

class TfraAccountMailServerInfo : public QWidget {
public:
    explicit TfraAccountMailServerInfo(QWidget* parent = nullptr);

    bool CheckData(bool editMode, records::TAccountsFile& accounts, int32_t editedId);
    void SetData(bool editMode, const records::TAccountRecord& record);
    void GetData(records::TAccountRecord& record) const;
    void GetSummary(std::vector<std::string>& lines) const;

    void btnOutgoingServerSetupClick();
    // Puts the focus into the incoming password.
    void FocusIncomingPassword();

    bool OutgoingSameAsIncoming() const { return outgoingSameAsIncoming_; }
    const std::string& OutgoingUserName() const { return outgoingUserName_; }

private:
    QLabel* stctxtIncomingServerType;
    QLineEdit* edtIncomingHost;
    QLineEdit* edtIncomingUserName;
    QLineEdit* edtIncomingPassword;
    QCheckBox* chkIncomingUseSecurePasswordAuth;
    QLineEdit* edtOutgoingHost;
    QCheckBox* chkOutgoingServerRequiresAuthentication;
    QPushButton* btnOutgoingServerSetup;

    // Working copies of the outgoing log-on.
    bool outgoingSameAsIncoming_ = false;
    std::string outgoingUserName_;
    std::string OutgoingPassword;
};

}  // namespace config
