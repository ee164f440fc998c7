#pragma once
// Asks for a stored message to be fetched from the server again, whole or
// its first lines. On OK the request (a full check of the account) holds one
// retrieve entry, which the caller hands to the check manager.
#include <cstdint>

#include "filterui/MessageRequestDialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;

namespace filterui {

class TfrmRetrieveMessage : public TMessageRequestDialog {
    Q_OBJECT
public:
    // The message is the record at recordPos in the account's inbox file.
    TfrmRetrieveMessage(QWidget* owner, int32_t accountId, int32_t recordPos);

    static constexpr int HelpContext = 1027;
    // Retrieve modes of the request.
    static constexpr uint8_t ModeTopLines = 1;
    static constexpr uint8_t ModeWhole = 3;

private:
    QRadioButton* optAll;
    QRadioButton* optTop;
    QComboBox* cboTopMsgLines;
    QLabel* lblTop;
    QPushButton* btnOK;

    // False (with a warning, the combo focused) when the line count is unusable.
    bool CheckData(int32_t& lines);
    void btnOKClick();
};

}  // namespace filterui
