#pragma once
// Forwards a stored message to addresses of the user's own active accounts.
// The dialog only prepares the work: on OK its request holds one forward
// entry, which the caller hands to the check manager.
#include <cstdint>

#include "filterui/MessageRequestDialog.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace filterui {

class TfrmForwardMessage : public TMessageRequestDialog {
    Q_OBJECT
public:
    // The message is the record at recordPos in the account's inbox file.
    TfrmForwardMessage(QWidget* owner, int32_t accountId, int32_t recordPos);

    static constexpr int HelpContext = 1006;

private:
    QListWidget* clbTo;  // one checkable item per active account: its address, its display name kept with it

    QLabel* lblToTitle;
    QLabel* lblCcTitle;
    QLineEdit* edtCc;
    QCheckBox* chkUseSMTPRelay;
    QPushButton* btnOK;

    void Init();
    void FillRecipients();
    void UpdateOKButton();
    void btnOKClick();
};

}  // namespace filterui
