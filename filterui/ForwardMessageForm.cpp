/*
 * Lets the user tick some of their own active accounts as recipients, add a copy line and turn the
 * answers into one forward entry. Init fills the list from the accounts file, and a tick then
 * switches the OK button through UpdateOKButton. On OK the ticked items are turned back into
 * mailboxes, and the entry goes into the request held by the base class before the dialog closes.
 */
#include "filterui/ForwardMessageForm.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"
#include "platform/MailAddress.h"
#include "platform/QtText.h"
#include "records/AccountsFile.h"
#include "records/Settings.h"
#include "records/widgets/ControlProcs.h"
#include "records/widgets/Help.h"

using records::TAccountRecord;
using records::TAccountsFile;
using records::TSettings;

using records::widgets::AnyCheckListBoxItemChecked;

namespace filterui {

namespace {
// Written by FillRecipients and read back by btnOKClick; the item's visible text is the bare
// address.
constexpr int DisplayNameRole = Qt::UserRole;
}

TfrmForwardMessage::TfrmForwardMessage(QWidget* owner, int32_t accountId, int32_t recordPos)
    : TMessageRequestDialog(owner, accountId, recordPos, false, HelpContext) {
    setObjectName("frmForwardMessage");
    setWindowTitle(platform::LoadQStr(sForwardMessage));
    lblToTitle = new QLabel(platform::LoadQStr(sForwardToKeyT), this);
    lblToTitle->setObjectName("lblToTitle");
    clbTo = new QListWidget(this);
    clbTo->setObjectName("clbTo");
    lblToTitle->setBuddy(clbTo);
    lblCcTitle = new QLabel(platform::LoadQStr(sCopyToKeyC), this);
    lblCcTitle->setObjectName("lblCcTitle");
    edtCc = new QLineEdit(this);
    edtCc->setObjectName("edtCc");
    lblCcTitle->setBuddy(edtCc);
    chkUseSMTPRelay = new QCheckBox(platform::LoadQStr(sUsePostRunnerToSendKeyU), this);
    chkUseSMTPRelay->setObjectName("chkUseSMTPRelay");
    QHBoxLayout* buttons =
        filterui::MakeDialogButtons(this, [this] { btnOKClick(); }, btnOK, btnCancel, &btnHelp, HelpContext);
    connect(clbTo, &QListWidget::itemChanged, this, [this] { UpdateOKButton(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(lblToTitle);
    layout->addWidget(clbTo, 1);
    layout->addWidget(lblCcTitle);
    layout->addWidget(edtCc);
    layout->addWidget(chkUseSMTPRelay);
    layout->addLayout(buttons);
    resize(360, 300);
    // Comes last because it fills the list and sets the state of the OK button, which must both
    // exist by then.
    Init();
}

void TfrmForwardMessage::Init() {
    chkUseSMTPRelay->setChecked(TSettings().GetUseSMTPRelayWhenForwardsMessage());
    FillRecipients();
    // The list's signals were blocked while it was filled, so the button is brought up to date
    // here. With nothing ticked yet it starts disabled.
    UpdateOKButton();
}

void TfrmForwardMessage::FillRecipients() {
    // Each item is already in the list when its flags, check state and data are set, so every one
    // of these would otherwise emit itemChanged and rescan the list.
    const QSignalBlocker quiet(clbTo);
    TAccountsFile accounts;
    accounts.First();
    while (!accounts.Eof()) {
        TAccountRecord account;
        accounts.Read(account);
        if (account.Active) {
            auto* item = new QListWidgetItem(platform::StoredTextToQString(account.EmailAddress), clbTo);
            // Added to the default flags, so the item stays enabled and selectable as well.
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Unchecked);
            item->setData(DisplayNameRole, platform::StoredTextToQString(account.RealName));
        }
        // Must run for inactive accounts too, or the loop would stay on the same record.
        accounts.Next();
    }
    accounts.EndScan();
}

void TfrmForwardMessage::UpdateOKButton() { btnOK->setEnabled(AnyCheckListBoxItemChecked(clbTo)); }

void TfrmForwardMessage::btnOKClick() {
    // Each recipient as a mailbox, so a display name holding a comma or
    // other special characters is quoted and stays one recipient.
    platform::TMailAddressList to;
    for (int i = 0; i < clbTo->count(); ++i) {
        const QListWidgetItem* item = clbTo->item(i);
        if (item->checkState() != Qt::Checked) continue;
        // The name goes first, then the address. The OK button is enabled only while an item is
        // ticked, so a click on it gives at least one entry.
        to.push_back({item->data(DisplayNameRole).toString().toStdString(), item->text().toStdString()});
    }
    checking::TForwardMessagePara entry;
    entry.inboxPosition = RecordPos;
    entry.to = platform::AddressListText(to);
    // Passed on as typed, without the quoting the recipients get; it may be empty.
    entry.cc = edtCc->text().toStdString();
    entry.withAttachments = 1;
    entry.asReport = 0;
    entry.useRelay = chkUseSMTPRelay->isChecked() ? 1 : 0;
    checkAccountParas_.AddForwardMessage(entry);
    // Closes the dialog only after the entry is stored, so a caller that sees it accepted finds
    // the request filled.
    accept();
}

}  // namespace filterui
