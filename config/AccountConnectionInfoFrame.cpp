/*
 * Edits how an account reaches the network: directly, or through a dial-up entry with the entry's
 * credentials or its own. The same widget serves an account and, in defaults mode, the default
 * properties themselves; SetData remembers the mode for GetData. SetData also settles the record
 * (defaults, entry, credentials) before showing it, and UpdateControls then enables the controls
 * from the top down. While the default box is ticked, LoadDefaults supplies the values in both
 * directions.
 */
#include "config/AccountConnectionInfoFrame.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "checking/RASManager.h"
#include "config/ConfigTexts.h"
#include "config/UiSupport.h"
#include "platform/QtText.h"
#include "records/DefaultAccountPropertiesFile.h"

using records::TDefaultAccountPropertiesFile;
using records::TDefaultAccountPropertiesRecord;
using records::TGeneralAccountProperties;

namespace config {

namespace {

// The stored user name of a phonebook entry; "" without dial-up networking.
std::string EntryUserName(const std::string& entryName) {
    checking::TRASEntry entry;
    entry.entryName = entryName;
    // DialUpManager is a global pointer that may be null, so it is tested here and in
    // FillDialUpEntries before use.
    if (checking::DialUpManager) checking::DialUpManager->GetDialParams(entryName, entry);
    return entry.userName;
}

}  // namespace

TfraAccountConnectionInfo::TfraAccountConnectionInfo(QWidget* parent) : QWidget(parent) {
    setObjectName("fraAccountConnectionInfo");
    auto* layout = new QVBoxLayout(this);

    // The prompt and the default box share a panel so that defaults mode can hide both at once.
    pnlUseDefaultConnectionSettingsInfo = new QWidget(this);
    pnlUseDefaultConnectionSettingsInfo->setObjectName("pnlUseDefaultConnectionSettingsInfo");
    auto* panelLayout = new QVBoxLayout(pnlUseDefaultConnectionSettingsInfo);
    panelLayout->setContentsMargins(0, 0, 0, 0);
    auto* prompt =
        new QLabel(platform::LoadQStr(sIfThisAccountRequiresAConnection), pnlUseDefaultConnectionSettingsInfo);
    prompt->setWordWrap(true);
    panelLayout->addWidget(prompt);
    chkUseDefaultConnectionSettings = new QCheckBox(platform::LoadQStr(sSetAsDefault), pnlUseDefaultConnectionSettingsInfo);
    chkUseDefaultConnectionSettings->setObjectName("chkUseDefaultConnectionSettings");
    panelLayout->addWidget(chkUseDefaultConnectionSettings);
    layout->addWidget(pnlUseDefaultConnectionSettingsInfo);

    auto* connection = new QGroupBox(platform::LoadQStr(sConnection), this);
    auto* connectionLayout = new QVBoxLayout(connection);
    optDirect = new QRadioButton(platform::LoadQStr(sDirectConnection), connection);
    optDirect->setObjectName("optDirect");
    optDialUp = new QRadioButton(platform::LoadQStr(sDialUpConnection), connection);
    optDialUp->setObjectName("optDialUp");
    connectionLayout->addWidget(optDirect);
    connectionLayout->addWidget(optDialUp);
    layout->addWidget(connection);

    auto* dialUp = new QGroupBox(platform::LoadQStr(sDialUpConnectionCaption), this);
    auto* dialLayout = new QVBoxLayout(dialUp);
    auto* entryRow = new QHBoxLayout;
    chkDialUpIfNotConnected = new QCheckBox(platform::LoadQStr(sIfNotConnectedDialUp), dialUp);
    chkDialUpIfNotConnected->setObjectName("chkDialUpIfNotConnected");
    cboEntries = new QComboBox(dialUp);
    cboEntries->setObjectName("cboEntries");
    cboEntries->setMinimumContentsLength(20);
    entryRow->addWidget(chkDialUpIfNotConnected);
    entryRow->addWidget(cboEntries, 1);
    dialLayout->addLayout(entryRow);
    chkUseDefaultUserNameAndPassword = new QCheckBox(platform::LoadQStr(sUseDefaultUserNameAndPassword), dialUp);
    chkUseDefaultUserNameAndPassword->setObjectName("chkUseDefaultUserNameAndPassword");
    dialLayout->addWidget(chkUseDefaultUserNameAndPassword);
    auto* form = new QFormLayout;
    form->setContentsMargins(20, 0, 0, 0);
    edtUserName = new QLineEdit(dialUp);
    edtUserName->setObjectName("edtUserName");
    edtPassword = new QLineEdit(dialUp);
    edtPassword->setObjectName("edtPassword");
    edtPassword->setEchoMode(QLineEdit::Password);
    form->addRow(platform::LoadQStr(sUserNameKeyN), edtUserName);
    form->addRow(platform::LoadQStr(sPassword), edtPassword);
    dialLayout->addLayout(form);
    chkAutoHangUp = new QCheckBox(platform::LoadQStr(sHangUpWhenFinish), dialUp);
    chkAutoHangUp->setObjectName("chkAutoHangUp");
    dialLayout->addWidget(chkAutoHangUp);
    layout->addWidget(dialUp);
    layout->addStretch();

    optDirect->setChecked(true);
    // These five decide what is enabled further down, so they share one handler. Setting them from
    // code sends no clicked signal, hence the direct UpdateControls call at the end of SetData.
    for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
             optDirect, optDialUp, chkUseDefaultConnectionSettings, chkDialUpIfNotConnected,
             chkUseDefaultUserNameAndPassword})
        connect(button, &QAbstractButton::clicked, this, [this] { optDirectClick(); });
    // The activated signal is sent for a choice by the user, not for setCurrentIndex. SetData can
    // therefore select an entry without cboEntriesClick wiping the credentials it is about to
    // show.
    connect(cboEntries, &QComboBox::activated, this, [this] { cboEntriesClick(); });
}

// Clearing first keeps a second SetData from listing entries twice. Without a manager the list
// stays empty, which UpdateControls takes to mean that dial-up cannot be chosen.
void TfraAccountConnectionInfo::FillDialUpEntries() {
    cboEntries->clear();
    if (!checking::DialUpManager) return;
    bool ok = false;
    for (const checking::TRASEntry& entry : checking::DialUpManager->GetEntries(ok))
        cboEntries->addItem(platform::StoredTextToQString(entry.entryName));
}

// Needs DialUpEntry to be set already, since the user name is looked up by it. The password is
// emptied so that one from earlier own credentials does not stay in the record.
void TfraAccountConnectionInfo::LoadEntryCredentials(TGeneralAccountProperties& general) {
    general.UseOwnDialUpCredentials = false;
    general.DialUpUserName = EntryUserName(general.DialUpEntry);
    general.DialUpPassword.clear();
}

// Copies the stored default connection into the record, field by field, leaving its other
// properties alone.
void TfraAccountConnectionInfo::LoadDefaults(TGeneralAccountProperties& general) {
    TDefaultAccountPropertiesRecord defaults;
    {
        TDefaultAccountPropertiesFile file;
        file.ReadRecord(defaults);
    }
    const TGeneralAccountProperties& source = defaults.General;
    general.ConnectionType = source.ConnectionType;
    general.DialUpIfNotConnected = source.DialUpIfNotConnected;
    // Must come before LoadEntryCredentials below, which looks up the user name of this entry. If
    // the defaults name an entry "Office" without own credentials, the record gets the user name
    // of "Office" and an empty password.
    general.DialUpEntry = source.DialUpEntry;
    if (source.UseOwnDialUpCredentials) {
        general.DialUpUserName = source.DialUpUserName;
        general.DialUpPassword = source.DialUpPassword;
    } else {
        LoadEntryCredentials(general);
    }
    general.UseOwnDialUpCredentials = source.UseOwnDialUpCredentials;
    general.AutoHangUp = source.AutoHangUp;
}

// The record is changed as well as shown: it may receive the defaults, another entry and that
// entry's credentials.
void TfraAccountConnectionInfo::SetData(TGeneralAccountProperties& general, bool defaultsMode, bool ownConnection) {
    DefaultsMode = defaultsMode;
    SetByteLimit(edtUserName, 256);
    SetByteLimit(edtPassword, 256);
    if (defaultsMode) {
        pnlUseDefaultConnectionSettingsInfo->hide();
        // The box is hidden now but UpdateControls still reads it; left ticked, it would grey out
        // the whole frame with no way to untick it.
        chkUseDefaultConnectionSettings->setChecked(false);
    } else {
        chkUseDefaultConnectionSettings->setChecked(!ownConnection);
    }
    if (!defaultsMode && !ownConnection) LoadDefaults(general);
    // The list must be filled before the entry is searched for in it.
    FillDialUpEntries();
    (general.ConnectionType == 1 ? optDialUp : optDirect)->setChecked(true);
    chkDialUpIfNotConnected->setChecked(general.DialUpIfNotConnected);
    cboEntries->setCurrentIndex(cboEntries->findText(platform::StoredTextToQString(general.DialUpEntry),
                                                     Qt::MatchExactly | Qt::MatchCaseSensitive));
    // The stored entry may be gone from the list. With "Home" stored and "Office" and "Mobile"
    // listed, "Office" is selected and also written to the record, so that the credentials loaded
    // below belong to the entry shown.
    if (cboEntries->currentIndex() < 0 && cboEntries->count() > 0) {
        cboEntries->setCurrentIndex(0);
        general.DialUpEntry = FromQ(cboEntries->itemText(0));
    }
    chkUseDefaultUserNameAndPassword->setChecked(!general.UseOwnDialUpCredentials);
    if (!general.UseOwnDialUpCredentials) LoadEntryCredentials(general);
    edtUserName->setText(platform::StoredTextToQString(general.DialUpUserName));
    edtPassword->setText(platform::StoredTextToQString(general.DialUpPassword));
    chkAutoHangUp->setChecked(general.AutoHangUp);
    UpdateControls();
}

// Each step reads the enabled state set by the one before, so the order matters: default box,
// connection type, dial-up box, entry list, credentials. With dial-up chosen but its box unticked,
// the list and all below it are grey.
void TfraAccountConnectionInfo::UpdateControls() {
    optDirect->setEnabled(!chkUseDefaultConnectionSettings->isChecked());
    if (cboEntries->count() == 0) {
        // Ticking one radio button of the group unticks the other, so a stored dial-up choice
        // turns into a direct connection when there are no entries.
        optDirect->setChecked(true);
        optDialUp->setEnabled(false);
    } else {
        optDialUp->setEnabled(optDirect->isEnabled());
    }
    chkDialUpIfNotConnected->setEnabled(optDialUp->isEnabled() && optDialUp->isChecked());
    cboEntries->setEnabled(chkDialUpIfNotConnected->isEnabled() && chkDialUpIfNotConnected->isChecked());
    chkUseDefaultUserNameAndPassword->setEnabled(cboEntries->isEnabled());
    chkAutoHangUp->setEnabled(cboEntries->isEnabled());
    const bool ownCredentials =
        chkUseDefaultUserNameAndPassword->isEnabled() && !chkUseDefaultUserNameAndPassword->isChecked();
    edtUserName->setEnabled(ownCredentials);
    edtPassword->setEnabled(ownCredentials);
}

// Runs when the user picks an entry. The user name becomes the one stored for that entry, and the
// password is cleared because it was meant for the entry chosen before.
void TfraAccountConnectionInfo::cboEntriesClick() {
    edtUserName->setText(platform::StoredTextToQString(EntryUserName(FromQ(cboEntries->currentText()))));
    edtPassword->clear();
}

void TfraAccountConnectionInfo::GetData(TGeneralAccountProperties& general, bool* ownConnection) const {
    // The caller may pass null when it has no use for the flag; in defaults mode it is left
    // untouched.
    if (!DefaultsMode && ownConnection) *ownConnection = !chkUseDefaultConnectionSettings->isChecked();
    if (!DefaultsMode && chkUseDefaultConnectionSettings->isChecked()) {
        // Reads the defaults from their file again, so the greyed controls have no say.
        LoadDefaults(general);
        return;
    }
    general.ConnectionType = optDirect->isChecked() ? 0 : 1;
    general.DialUpIfNotConnected = chkDialUpIfNotConnected->isChecked();
    // An empty list has index -1 and gives an empty entry name. The entry is stored even for a
    // direct connection, so the choice is still there when the user returns to dial-up.
    general.DialUpEntry = cboEntries->currentIndex() < 0 ? std::string() : FromQ(cboEntries->currentText());
    // Tests the tick and not whether the box is enabled, so greyed credentials are kept as well.
    // DialUpEntry has just been set, as LoadEntryCredentials requires.
    if (chkUseDefaultUserNameAndPassword->isChecked()) {
        LoadEntryCredentials(general);
    } else {
        general.UseOwnDialUpCredentials = true;
        general.DialUpUserName = FromQ(edtUserName->text());
        general.DialUpPassword = FromQ(edtPassword->text());
    }
    general.AutoHangUp = chkAutoHangUp->isChecked();
}

}  // namespace config
