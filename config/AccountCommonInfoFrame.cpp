/*
 * Edits who an account belongs to, and guards against two accounts sharing a name. SetData
 * prepares the edits, CheckData refuses missing or duplicate entries, and GetData and GetSummary
 * read the edits as they stand. Since trimming happens in CheckData, it should pass before the
 * texts are taken over.
 */
#include "config/AccountCommonInfoFrame.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "config/ConfigTexts.h"
#include "config/UiSupport.h"
#include "platform/Format.h"
#include "platform/QtText.h"
#include "records/AccountsFile.h"

using records::TAccountRecord;
using records::TAccountsFile;

namespace config {

TfraAccountCommonInfo::TfraAccountCommonInfo(QWidget* parent) : QWidget(parent) {
    setObjectName("fraAccountCommonInfo");
    auto* layout = new QVBoxLayout(this);
    auto* namePrompt = new QLabel(platform::LoadQStr(sPleaseEnterAnAccountNameDifferent), this);
    namePrompt->setWordWrap(true);
    layout->addWidget(namePrompt);
    auto* nameForm = new QFormLayout;
    edtAccountName = new QLineEdit(this);
    edtAccountName->setObjectName("edtAccountName");
    nameForm->addRow(platform::LoadQStr(sAccountName), edtAccountName);
    layout->addLayout(nameForm);
    auto* userPrompt = new QLabel(platform::LoadQStr(sPleaseEnterUserNameAndEmail), this);
    userPrompt->setWordWrap(true);
    layout->addWidget(userPrompt);
    auto* userForm = new QFormLayout;
    edtRealName = new QLineEdit(this);
    edtRealName->setObjectName("edtRealName");
    edtEmailAddress = new QLineEdit(this);
    edtEmailAddress->setObjectName("edtEmailAddress");
    userForm->addRow(platform::LoadQStr(sUserName), edtRealName);
    userForm->addRow(platform::LoadQStr(sEmailAddress), edtEmailAddress);
    layout->addLayout(userForm);
    layout->addStretch();
}

void TfraAccountCommonInfo::SetData(bool editMode, const TAccountRecord& record) {
    // Set in both modes, because a new account needs the limits for typed text too.
    SetByteLimit(edtAccountName, 255);
    SetByteLimit(edtRealName, 127);
    SetByteLimit(edtEmailAddress, 191);
    if (editMode) {
        edtAccountName->setText(platform::StoredTextToQString(record.AccountName));
        edtRealName->setText(platform::StoredTextToQString(record.RealName));
        edtEmailAddress->setText(platform::StoredTextToQString(record.EmailAddress));
    }
}

// Copies without trimming or checking, so blanks around the name are stored unless CheckData has
// run before.
void TfraAccountCommonInfo::GetData(TAccountRecord& record) const {
    record.AccountName = FromQ(edtAccountName->text());
    record.RealName = FromQ(edtRealName->text());
    record.EmailAddress = FromQ(edtEmailAddress->text());
}

// Stops at the first failure, so the user sees one message at a time: empty name, then name in
// use, then empty address. The display name is not checked and may be empty.
bool TfraAccountCommonInfo::CheckData(bool editMode, TAccountsFile& accounts, int32_t editedId) {
    const std::string name = TrimEdit(edtAccountName);
    if (name.empty()) return FailCheck(edtAccountName, platform::LoadStr(sAccountNameCanTBeEmpty));
    int32_t foundId = -1;
    // While account 7 is edited, finding its name under id 7 passes, but finding it under id 3 is
    // refused. For a new account a match under whatever id is refused.
    if (accounts.FindByName(name, foundId) && !(editMode && foundId == editedId))
        return FailCheck(edtAccountName, platform::FmtLoadStr(sAnAccountWithTheNameS, {name}));
    if (TrimEdit(edtEmailAddress).empty())
        return FailCheck(edtEmailAddress, platform::LoadStr(sEmailAddressCanTBeEmpty));
    return true;
}

// Reads the edits and not a record, so it works before GetData has been called. Lines already in
// the list are kept.
void TfraAccountCommonInfo::GetSummary(std::vector<std::string>& lines) const {
    lines.push_back(platform::LoadStr(sSummaryAccountName) + FromQ(edtAccountName->text()));
    lines.push_back(platform::LoadStr(sSummaryUserName) + FromQ(edtRealName->text()));
    lines.push_back(platform::LoadStr(sSummaryEmailAddress) + FromQ(edtEmailAddress->text()));
}

}  // namespace config
