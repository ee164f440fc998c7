/*
 * Edits the incoming and outgoing mail server settings of an account record. SetData loads the
 * widgets, CheckData tests them against the rules for addresses and against the other accounts,
 * and GetData writes them back. The outgoing login has no widgets here: it is held in members that
 * the setup dialog changes and GetData copies out. CheckData also trims the host fields, so it
 * belongs before GetData.
 */
#include "config/AccountMailServerInfoFrame.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/ConfigTexts.h"
#include "config/OutgoingServerPropertiesForm.h"
#include "config/UiSupport.h"
#include "platform/Format.h"
#include "platform/StringTable.h"
#include "platform/QtText.h"
#include "records/AccountsFile.h"
#include "records/widgets/NestedDialogs.h"

using records::TAccountRecord;
using records::TAccountsFile;

namespace config {

namespace {
// Why a server field's text is no server name or address: a blank in it, or
// a port after the name or IPv4 address ("host:110"; an IPv6 address has
// several colons and stays allowed). 0 when it is none of these.
int ServerAddressFault(const std::string& host) {
    // Tested first, so an address with both a blank and a port is reported for the blank. Blanks
    // at the ends do not get this far, because CheckData trims the host.
    if (host.find_first_of(" \t") != std::string::npos) return sServerAddressHoldsABlank;
    const size_t colon = host.find(':');
    // Only text with exactly one colon can be a name with a port; "::1" has more and passes.
    if (colon == std::string::npos || host.find(':', colon + 1) != std::string::npos) return 0;
    const std::string port = host.substr(colon + 1);
    // Something must stand before the colon and only digits after it. In "host:110" the colon is
    // at 4 and the port is "110", so it is refused; ":110", "host:" and "host:abc" are not taken
    // for a port and give 0.
    if (colon > 0 && !port.empty() && port.find_first_not_of("0123456789") == std::string::npos)
        return sServerAddressHoldsAPort;
    return 0;
}

// Refuses the field's server address as above; true when it is fine.
bool CheckServerAddress(QLineEdit* edit, const std::string& host) {
    const int fault = ServerAddressFault(host);
    // The fault is itself the id of the message text, into which the refused host is put.
    // FailCheck runs only when there is a fault.
    return fault == 0 || FailCheck(edit, platform::FmtLoadStr(fault, {host}));
}
}  // namespace

TfraAccountMailServerInfo::TfraAccountMailServerInfo(QWidget* parent) : QWidget(parent) {
    setObjectName("fraAccountMailServerInfo");
    auto* layout = new QVBoxLayout(this);

    auto* incoming = new QGroupBox(platform::LoadQStr(sIncomingMail), this);
    auto* incomingForm = new QFormLayout(incoming);
    // A label and not a choice, since POP3 is the one server type offered.
    stctxtIncomingServerType = new QLabel(platform::LoadQStr(sPOP3), incoming);
    stctxtIncomingServerType->setObjectName("stctxtIncomingServerType");
    stctxtIncomingServerType->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    incomingForm->addRow(platform::LoadQStr(sServerType), stctxtIncomingServerType);
    edtIncomingHost = new QLineEdit(incoming);
    edtIncomingHost->setObjectName("edtIncomingHost");
    incomingForm->addRow(platform::LoadQStr(sServerAddress), edtIncomingHost);
    edtIncomingUserName = new QLineEdit(incoming);
    edtIncomingUserName->setObjectName("edtIncomingUserName");
    incomingForm->addRow(platform::LoadQStr(sUserNameKeyM), edtIncomingUserName);
    edtIncomingPassword = new QLineEdit(incoming);
    edtIncomingPassword->setObjectName("edtIncomingPassword");
    edtIncomingPassword->setEchoMode(QLineEdit::Password);
    incomingForm->addRow(platform::LoadQStr(sPassword), edtIncomingPassword);
    chkIncomingUseSecurePasswordAuth = new QCheckBox(platform::LoadQStr(sUseSecurePasswordAuthentication), incoming);
    chkIncomingUseSecurePasswordAuth->setObjectName("chkIncomingUseSecurePasswordAuth");
    incomingForm->addRow(chkIncomingUseSecurePasswordAuth);
    layout->addWidget(incoming);

    auto* outgoing = new QGroupBox(platform::LoadQStr(sOutgoingMail), this);
    auto* outgoingForm = new QFormLayout(outgoing);
    edtOutgoingHost = new QLineEdit(outgoing);
    edtOutgoingHost->setObjectName("edtOutgoingHost");
    outgoingForm->addRow(platform::LoadQStr(sServerAddressKeyD), edtOutgoingHost);
    auto* authRow = new QHBoxLayout;
    chkOutgoingServerRequiresAuthentication = new QCheckBox(platform::LoadQStr(sMyServerRequiresAuthentication), outgoing);
    chkOutgoingServerRequiresAuthentication->setObjectName("chkOutgoingServerRequiresAuthentication");
    btnOutgoingServerSetup = new QPushButton(platform::LoadQStr(sSetting), outgoing);
    btnOutgoingServerSetup->setObjectName("btnOutgoingServerSetup");
    authRow->addWidget(chkOutgoingServerRequiresAuthentication);
    authRow->addStretch();
    authRow->addWidget(btnOutgoingServerSetup);
    outgoingForm->addRow(authRow);
    layout->addWidget(outgoing);
    layout->addStretch();

    connect(btnOutgoingServerSetup, &QPushButton::clicked, this, [this] { btnOutgoingServerSetupClick(); });
}

// Outside edit mode only the switches are taken from the record; the text fields and the outgoing
// login keep what they had. The byte limits are set in both modes, before any text goes in.
void TfraAccountMailServerInfo::SetData(bool editMode, const TAccountRecord& record) {
    SetByteLimit(edtIncomingHost, 127);
    SetByteLimit(edtIncomingUserName, 127);
    SetByteLimit(edtIncomingPassword, 63);
    SetByteLimit(edtOutgoingHost, 127);
    chkIncomingUseSecurePasswordAuth->setChecked(record.IncomingUseSecurePasswordAuth);
    // The record holds this switch as a number, and only 1 ticks the box; GetData writes back 1 or
    // 0.
    chkOutgoingServerRequiresAuthentication->setChecked(record.OutgoingServerRequiresAuthentication == 1);
    // Kept in a member because no widget of this frame shows it; it goes to the setup dialog and
    // back to the record.
    outgoingSameAsIncoming_ = record.OutgoingSameAsIncoming;
    if (editMode) {
        edtIncomingHost->setText(platform::StoredTextToQString(record.IncomingHost));
        edtIncomingUserName->setText(platform::StoredTextToQString(record.IncomingUserName));
        edtIncomingPassword->setText(platform::StoredTextToQString(record.IncomingPassword));
        edtOutgoingHost->setText(platform::StoredTextToQString(record.OutgoingHost));
        outgoingUserName_ = record.OutgoingUserName;
        OutgoingPassword = record.OutgoingPassword;
    }
}

// Overwrites only the server fields, so whatever else the record holds stays as the caller passed
// it. The texts are copied without any test or trimming of their own.
void TfraAccountMailServerInfo::GetData(TAccountRecord& record) const {
    record.IncomingHost = FromQ(edtIncomingHost->text());
    record.IncomingUserName = FromQ(edtIncomingUserName->text());
    record.IncomingPassword = FromQ(edtIncomingPassword->text());
    record.OutgoingHost = FromQ(edtOutgoingHost->text());
    record.IncomingUseSecurePasswordAuth = chkIncomingUseSecurePasswordAuth->isChecked();
    record.OutgoingServerRequiresAuthentication = chkOutgoingServerRequiresAuthentication->isChecked() ? 1 : 0;
    record.OutgoingSameAsIncoming = outgoingSameAsIncoming_;
    record.OutgoingUserName = outgoingUserName_;
    record.OutgoingPassword = OutgoingPassword;
}

// Stops at the first fault, in this order: incoming host, user name, duplicate account, outgoing
// host. FailCheck gets the field concerned together with the message.
bool TfraAccountMailServerInfo::CheckData(bool editMode, TAccountsFile& accounts, int32_t editedId) {
    const std::string host = TrimEdit(edtIncomingHost);
    if (host.empty()) return FailCheck(edtIncomingHost, platform::LoadStr(sIncomingServerNameCanTBe));
    if (!CheckServerAddress(edtIncomingHost, host)) return false;
    // Unlike the hosts, the user name is not trimmed; blanks in it stay and count in the search
    // for a duplicate.
    const std::string user = FromQ(edtIncomingUserName->text());
    if (user.empty()) return FailCheck(edtIncomingUserName, platform::LoadStr(sUserNameOnIncomingServerCan));
    int32_t foundId = -1;
    // Server and user name together must be unique among the accounts. An account being edited may
    // find itself: with editedId 7, a match on 7 is allowed and one on 3 is refused. For a new
    // account any match is refused.
    if (accounts.FindByServerAndUser(host, user, foundId) && !(editMode && foundId == editedId))
        return FailCheck(edtIncomingHost, platform::FmtLoadStr(sIncomingServerAddress0SAnd, {host, user}));
    // The outgoing host may be empty: it holds neither a blank nor a colon, so the address test
    // passes it.
    return CheckServerAddress(edtOutgoingHost, TrimEdit(edtOutgoingHost));
}

// Lists the present contents of the widgets, whether checked or not. The passwords and the
// separate outgoing login are left out.
void TfraAccountMailServerInfo::GetSummary(std::vector<std::string>& lines) const {
    lines.push_back(platform::LoadStr(sIncomingServerAddress) + FromQ(edtIncomingHost->text()));
    lines.push_back(platform::LoadStr(sUserNameOnIncomingServer) + FromQ(edtIncomingUserName->text()));
    lines.push_back(platform::LoadStr(sOutgoingServerAddress) + FromQ(edtOutgoingHost->text()));
    lines.push_back(platform::LoadStr(sOutgoingServerRequiresAuthentication) +
                    platform::LoadStr(chkOutgoingServerRequiresAuthentication->isChecked() ? sYes : sNo));
}

void TfraAccountMailServerInfo::FocusIncomingPassword() { edtIncomingPassword->setFocus(); }

void TfraAccountMailServerInfo::btnOutgoingServerSetupClick() {
    // The dialog starts from the values held here, not from the record, so opening it again shows
    // changes accepted earlier.
    TfrmOutgoingServerProperties dialog(this, outgoingSameAsIncoming_, outgoingUserName_, OutgoingPassword);
    // The members change only when the dialog is accepted; any other way of closing it keeps the
    // old login. Accepted values reach the account record only through GetData.
    if (records::widgets::RunNestedDialog(dialog) == QDialog::Accepted) {
        outgoingSameAsIncoming_ = dialog.SameAsIncoming();
        outgoingUserName_ = dialog.UserName();
        OutgoingPassword = dialog.Password();
    }
}

}  // namespace config
