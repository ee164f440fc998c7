/*
 * Turns the choice between a whole message and its first lines into one retrieve entry of the
 * request. OK checks the line count, reads the message's UIDL from the inbox file, adds the entry
 * and only then accepts. With an unusable count the dialog stays open and the request is not
 * touched, so the user can correct it and press OK again.
 */
#include "filterui/RetrieveMessageForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "filtering/InboxFile.h"
#include "filtering/MessageRecord.h"
#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"
#include "platform/IntParse.h"
#include "records/widgets/Help.h"

using filtering::ReadUidlOnly;
using filtering::TInboxFile;
using filtering::TMessageRecord;

namespace filterui {

TfrmRetrieveMessage::TfrmRetrieveMessage(QWidget* owner, int32_t accountId, int32_t recordPos)
    : TMessageRequestDialog(owner, accountId, recordPos, true, HelpContext) {
    setObjectName("frmRetrieveMessage");
    setWindowTitle(platform::LoadQStr(sReRetrieveMessage));
    optAll = new QRadioButton(platform::LoadQStr(sReadCompleteMessage), this);
    optAll->setObjectName("optAll");
    optAll->setChecked(true);
    optTop = new QRadioButton(platform::LoadQStr(sReadTop), this);
    optTop->setObjectName("optTop");
    cboTopMsgLines = new QComboBox(this);
    cboTopMsgLines->setObjectName("cboTopMsgLines");
    cboTopMsgLines->setEditable(true);
    // The user may type a count that is not listed; without this policy, Enter would add it to the
    // list.
    cboTopMsgLines->setInsertPolicy(QComboBox::NoInsert);
    cboTopMsgLines->addItems({"0", "10", "25", "50", "100", "250", "500"});
    cboTopMsgLines->setEditText("250");
    lblTop = new QLabel(platform::LoadQStr(sLines), this);
    lblTop->setObjectName("lblTop");
    QHBoxLayout* buttons =
        filterui::MakeDialogButtons(this, [this] { btnOKClick(); }, btnOK, btnCancel, &btnHelp, HelpContext);

    auto* top = new QHBoxLayout;
    top->addWidget(optTop);
    top->addWidget(cboTopMsgLines);
    top->addWidget(lblTop);
    top->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(optAll);
    layout->addLayout(top);
    layout->addStretch(1);
    layout->addLayout(buttons);
    resize(320, 150);
}

// For a whole message the combo's text is not looked at, so a bad count left there does not block
// OK, and lines is 0.
bool TfrmRetrieveMessage::CheckData(int32_t& lines) {
    lines = 0;
    if (!optTop->isChecked()) return true;
    // The sign is tested after the text was read as a number: "0" is accepted, "-5" and "abc" give
    // the warning.
    if (platform::TryStrToInt(cboTopMsgLines->currentText().toStdString(), lines) && lines >= 0) return true;
    filterui::ShowWarning(cboTopMsgLines, platform::LoadStr(sEnterValidNumberOfLines));
    return false;
}

void TfrmRetrieveMessage::btnOKClick() {
    int32_t lines = 0;
    if (!CheckData(lines)) return;
    TMessageRecord record;
    {
        // The block ends the inbox object's life before the request is filled; just the UIDL is
        // needed from the record.
        TInboxFile inbox(AccountId);
        inbox.ReadAt(record, ReadUidlOnly, RecordPos);
    }
    const bool top = optTop->isChecked();
    // With 25 lines chosen the entry holds mode 1 and 25; for the whole message it holds mode 3
    // and 0.
    checkAccountParas_.AddRetrieveMessage(
        checking::TRetrieveMessagePara(record.uidl, RecordPos, top ? ModeTopLines : ModeWhole, top ? lines : 0));
    accept();
}

}  // namespace filterui
