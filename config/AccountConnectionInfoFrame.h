#pragma once
// How the machine connects before a check: directly, or by dialling a
// phonebook entry (a NetworkManager profile) when it is not connected. For
// an account the frame can follow the default account properties ("Set as
// default"); in its defaults mode (the Options dialog) it edits those
// defaults themselves and the choice is hidden.
//
// The password stored with a phonebook entry never enters the frame: with
// "Use default user name and password" the block keeps an empty password
// and the dialler uses the profile's own.
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace records {
class TGeneralAccountProperties;
}  // namespace records

namespace config {

class TfraAccountConnectionInfo : public QWidget {
public:
    explicit TfraAccountConnectionInfo(QWidget* parent = nullptr);

    bool CheckData() { return true; }
    // ownConnection: the account's own-connection switch (ignored in
    // defaults mode). When the account follows the defaults, the block
    // receives them first.
    void SetData(records::TGeneralAccountProperties& general, bool defaultsMode, bool ownConnection);
    // ownConnection, when given outside defaults mode, receives whether the
    // account uses its own settings.
    void GetData(records::TGeneralAccountProperties& general, bool* ownConnection = nullptr) const;
    void UpdateControls();
    void FillDialUpEntries();
    // The connection fields of the default account properties into the block.
    static void LoadDefaults(records::TGeneralAccountProperties& general);
    // The block uses the user name stored with its phonebook entry.
    static void LoadEntryCredentials(records::TGeneralAccountProperties& general);

    void optDirectClick() { UpdateControls(); }
    void cboEntriesClick();

private:
    bool DefaultsMode = false;

    QWidget* pnlUseDefaultConnectionSettingsInfo;
    QCheckBox* chkUseDefaultConnectionSettings;
    QRadioButton* optDirect;
    QRadioButton* optDialUp;
    QCheckBox* chkDialUpIfNotConnected;
    QComboBox* cboEntries;
    QCheckBox* chkUseDefaultUserNameAndPassword;
    QLineEdit* edtUserName;
    QLineEdit* edtPassword;
    QCheckBox* chkAutoHangUp;
};

}  // namespace config
