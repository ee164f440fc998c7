/*
 * A dialog that edits an SMTP log-on through two radio buttons and two line edits. The constructor
 * keeps the passed values in members and also fills the widgets from them; after that, edits live
 * only in the widgets. btnOKClick copies the widgets back into the members before it closes, so
 * after Cancel the getters still return what was passed in. UpdateControls ties the two edits to
 * the radio choice, once at construction and again on a click of either button.
 */
#include "config/OutgoingServerPropertiesForm.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "config/ConfigTexts.h"
#include "config/UiSupport.h"
#include "platform/QtText.h"

namespace config {

TfrmOutgoingServerProperties::TfrmOutgoingServerProperties(QWidget* owner, bool sameAsIncoming,
                                                           const std::string& userName, const std::string& password)
    : QDialog(owner), sameAsIncoming_(sameAsIncoming), userName_(userName), password_(password) {
    setObjectName("frmOutgoingServerProperties");
    setWindowTitle(platform::LoadQStr(sOutgoingServer));
    auto* layout = new QVBoxLayout(this);
    auto* group = new QGroupBox(platform::LoadQStr(sLogonInformation), this);
    auto* groupLayout = new QVBoxLayout(group);
    optOutgoingSameAsIncoming = new QRadioButton(platform::LoadQStr(sSameSettingAsTheIncomingServer), group);
    optOutgoingSameAsIncoming->setObjectName("optOutgoingSameAsIncoming");
    optLoginType = new QRadioButton(platform::LoadQStr(sLogonMode), group);
    optLoginType->setObjectName("optLoginType");
    groupLayout->addWidget(optOutgoingSameAsIncoming);
    groupLayout->addWidget(optLoginType);
    auto* form = new QFormLayout;
    form->setContentsMargins(20, 0, 0, 0);
    edtOutgoingUserName = new QLineEdit(group);
    edtOutgoingUserName->setObjectName("edtOutgoingUserName");
    edtOutgoingPassword = new QLineEdit(group);
    edtOutgoingPassword->setObjectName("edtOutgoingPassword");
    edtOutgoingPassword->setEchoMode(QLineEdit::Password);
    form->addRow(platform::LoadQStr(sUserName), edtOutgoingUserName);
    form->addRow(platform::LoadQStr(sPassword), edtOutgoingPassword);
    groupLayout->addLayout(form);
    layout->addWidget(group);
    AddDialogButtons(this, layout, [this] { btnOKClick(); }, btnOK, btnCancel);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    SetByteLimit(edtOutgoingUserName, 127);
    SetByteLimit(edtOutgoingPassword, 63);
    (sameAsIncoming ? optOutgoingSameAsIncoming : optLoginType)->setChecked(true);
    edtOutgoingUserName->setText(platform::StoredTextToQString(userName));
    edtOutgoingPassword->setText(platform::StoredTextToQString(password));
    // Needed here because setChecked does not emit clicked, and the handlers are connected only
    // below; otherwise both edits would start enabled even with "same as incoming" chosen.
    UpdateControls();

    connect(optOutgoingSameAsIncoming, &QRadioButton::clicked, this, [this] { optOutgoingSameAsIncomingClick(); });
    connect(optLoginType, &QRadioButton::clicked, this, [this] { optOutgoingSameAsIncomingClick(); });
}

void TfrmOutgoingServerProperties::UpdateControls() {
    // Only the enabled state changes. The texts stay, so switching back and forth loses nothing,
    // and OK returns the name and password even when the edits are disabled.
    const bool own = !optOutgoingSameAsIncoming->isChecked();
    edtOutgoingUserName->setEnabled(own);
    edtOutgoingPassword->setEnabled(own);
}

void TfrmOutgoingServerProperties::btnOKClick() {
    sameAsIncoming_ = optOutgoingSameAsIncoming->isChecked();
    userName_ = FromQ(edtOutgoingUserName->text());
    password_ = FromQ(edtOutgoingPassword->text());
    accept();
}

}  // namespace config
