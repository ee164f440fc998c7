#pragma once
// "Account Properties": one existing account of "Accounts.dat" on eight tabs.
// Writes the account only on OK after every check passed (result Accepted);
// ProgramsChanged tells the caller that the save added a mail program or web
// page to "Programs.dat".
#include <cstdint>

#include <QDialog>

#include "records/AccountsFile.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace config {

class TfraAccountAdvancedTitleInfo;
class TfraAccountCheckingInfo;
class TfraAccountCommonInfo;
class TfraAccountConnectionInfo;
class TfraAccountEventsInfo;
class TfraAccountGeneralAdvancedInfo;
class TfraAccountMailProgramInfo;
class TfraAccountMailServerInfo;
class TfraAccountReceiveMessagesInfo;
class TfraAccountWebpageInfo;

class TfrmAccountProperties : public QDialog {
public:
    // focusPassword: open on the Server tab with the incoming password focused.
    TfrmAccountProperties(QWidget* owner, bool focusPassword, int32_t accountId);

    // An account that could not be read is told, and the dialog does not
    // open (Rejected).
    int exec() override;

    // False when the account could not be read (the controls then stay empty).
    bool LoadAccount();
    bool CheckData();
    // False (with an error box) when the account could not be written.
    [[nodiscard]] bool SaveAccount();

    void btnOKClick();
    void btnSetIncomingPortAsDefaultClick();
    void btnSetOutgoingPortAsDefaultClick();
    void edtIncomingPortChange();

    bool ProgramsChanged() const { return programsChanged_; }

private:
    bool programsChanged_ = false;
    bool loaded_ = false;

    QTabWidget* pgctrProperties;
    TfraAccountCommonInfo* fraCommon;
    QCheckBox* chkActive;
    TfraAccountMailServerInfo* fraMailServer;
    TfraAccountConnectionInfo* fraConnection;
    TfraAccountCheckingInfo* fraChecking;
    TfraAccountReceiveMessagesInfo* fraReceive;
    TfraAccountMailProgramInfo* fraMailProgram;
    TfraAccountWebpageInfo* fraWebpage;
    TfraAccountEventsInfo* fraEvents;
    TfraAccountAdvancedTitleInfo* fraAdvancedTitle;
    QLineEdit* edtIncomingPort;
    QPushButton* btnSetIncomingPortAsDefault;
    QLineEdit* edtOutgoingPort;
    QPushButton* btnSetOutgoingPortAsDefault;
    TfraAccountGeneralAdvancedInfo* fraGeneralAdvanced;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    int32_t accountId_;
    records::TAccountRecord record_;
};

}  // namespace config
