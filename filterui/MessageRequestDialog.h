#pragma once
// What the dialogs that prepare work on one stored message share (forward,
// re-retrieve, complain): the message, the request they fill for the check
// manager, and their Cancel and Help buttons.
#include <cstdint>

#include <QDialog>
#include <QVariant>

#include "checking/CheckAccountParas.h"

class QPushButton;

namespace filterui {

class TMessageRequestDialog : public QDialog {
public:
    // What to hand to the check manager after the dialog was accepted.
    const checking::TCheckAccountParas& CheckAccountParas() const { return checkAccountParas_; }

protected:
    // checkMail: the request is a check of the account as well.
    TMessageRequestDialog(QWidget* owner, int32_t accountId, int32_t recordPos, bool checkMail, int helpContext)
        : QDialog(owner), checkAccountParas_(accountId, checkMail, false), AccountId(accountId), RecordPos(recordPos) {
        setProperty("helpContext", helpContext);
    }

    QPushButton* btnCancel = nullptr;
    QPushButton* btnHelp = nullptr;

    // The request the dialog fills.
    checking::TCheckAccountParas checkAccountParas_;
    // The message is the record at RecordPos in the account's inbox file.
    const int32_t AccountId;
    const int32_t RecordPos;
};

}  // namespace filterui
