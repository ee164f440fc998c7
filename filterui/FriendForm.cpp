/*
 * Edits a friend entry, which is a filter that accepts one address, a whole domain or a mailing
 * list. One text box serves all three types, so the form remembers two texts behind it:
 * addressText_ for the address and domain types, listText_ for the mailing list. Typing updates
 * the remembered text of the checked type, and clicking another type shows the text kept for it.
 * CheckValues tidies the box before GetData writes its content into the record.
 */
#include "filterui/FriendForm.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"
#include "platform/QtText.h"
#include "records/SharedProcs.h"

using filtering::TGeneralFilterRecord;
using filtering::ctEquals;
using filtering::faAccept;
using filtering::ftFriendAddress;
using filtering::ftFriendDomain;
using filtering::ftMailingList;

using records::GetEmailDomain;
using records::GetEmailUser;

namespace filterui {

TfrmAddEditFriend::TfrmAddEditFriend(QWidget* owner, int32_t filterId, bool isEdit)
    : TFilterEditorBase(owner, filterId, isEdit, ftFriendAddress, platform::LoadQStr(sFriend), 1013) {
    Build();
    // Set while Init puts values into the fields, so that edtConditionChange doesn't take them for
    // typing and change the remembered texts.
    loading_ = true;
    Init();
    loading_ = false;
}

// Starts a new entry with both texts known beforehand. The sender's address is the one shown at
// first; the list address waits in listText_ until the mailing list type is clicked.
TfrmAddEditFriend::TfrmAddEditFriend(QWidget* owner, const std::string& senderAddress,
                                     const std::string& listAddress)
    : TFilterEditorBase(owner, -1, false, ftFriendAddress, platform::LoadQStr(sFriend), 1013),
      addressText_(senderAddress),
      listText_(listAddress) {
    Build();
    loading_ = true;
    Init();
    loading_ = false;
}

void TfrmAddEditFriend::Build() {
    lblFilterTypeTitle = new QLabel(platform::LoadQStr(sFriendAddressType), this);
    lblFilterTypeTitle->setObjectName("lblFilterTypeTitle");
    optSingleEmailAddress = new QRadioButton(platform::LoadQStr(sSingleEmailAddressKeyS), this);
    optSingleEmailAddress->setObjectName("optSingleEmailAddress");
    optSingleEmailAddress->setChecked(true);
    optAllUsersAtADomain = new QRadioButton(platform::LoadQStr(sAllUserAtADomainKeyD), this);
    optAllUsersAtADomain->setObjectName("optAllUsersAtADomain");
    optMailingList = new QRadioButton(platform::LoadQStr(sMailingListKeyM), this);
    optMailingList->setObjectName("optMailingList");
    lblConditionTitle = new QLabel(platform::LoadQStr(sAddress), this);
    lblConditionTitle->setObjectName("lblConditionTitle");
    edtCondition = new QLineEdit(this);
    edtCondition->setObjectName("edtCondition");
    edtCondition->setMinimumWidth(280);
    LimitTextBytes(edtCondition, MaxConditionBytes);
    Body()->addWidget(lblFilterTypeTitle);
    for (QRadioButton* option : {optSingleEmailAddress, optAllUsersAtADomain, optMailingList})
        Body()->addWidget(option);
    Body()->addWidget(lblConditionTitle);
    Body()->addWidget(edtCondition);
    CreateButtons();
    // clicked, unlike toggled, is not emitted by setChecked, so checking a button in LoadValues
    // doesn't run these handlers.
    connect(optSingleEmailAddress, &QRadioButton::clicked, this, [this] { optSingleEmailAddressClick(); });
    connect(optAllUsersAtADomain, &QRadioButton::clicked, this, [this] { optAllUsersAtADomainClick(); });
    connect(optMailingList, &QRadioButton::clicked, this, [this] { optMailingListClick(); });
    connect(edtCondition, &QLineEdit::textChanged, this, [this] { edtConditionChange(); });
}

void TfrmAddEditFriend::LoadValues() {
    const TGeneralFilterRecord& d = FilterRecord.Definition;
    // A type other than domain or mailing list is treated as a single address, so one of the three
    // buttons is always checked.
    currentType_ = d.FilterType == ftFriendDomain || d.FilterType == ftMailingList ? d.FilterType : ftFriendAddress;
    (currentType_ == ftFriendDomain  ? optAllUsersAtADomain
     : currentType_ == ftMailingList ? optMailingList
                                     : optSingleEmailAddress)
        ->setChecked(true);
    // Both texts start from the stored one, so it stays visible whichever type is clicked next.
    addressText_ = listText_ = d.ConditionText1;
    edtCondition->setText(platform::StoredTextToQString(d.ConditionText1));
}

// An empty address leaves the box as it is. The type agrees with the button that Build checked.
void TfrmAddEditFriend::PresetValues() {
    if (!addressText_.empty()) edtCondition->setText(platform::StoredTextToQString(addressText_));
    currentType_ = ftFriendAddress;
}

void TfrmAddEditFriend::ShowText(const std::string& text) {
    // Showing a text is no edit of it.
    QSignalBlocker block(edtCondition);
    edtCondition->setText(platform::StoredTextToQString(text));
}

// Fills whichever remembered text is empty from the other, so a switch to or from the mailing list
// doesn't show an empty box when there is something to offer. If both are filled, or both are
// empty, nothing changes.
void TfrmAddEditFriend::KeepConditionText() {
    if (!addressText_.empty() && listText_.empty())
        listText_ = addressText_;
    else if (addressText_.empty() && !listText_.empty())
        addressText_ = listText_;
}

void TfrmAddEditFriend::optSingleEmailAddressClick() {
    if (loading_) return;
    // The clicked button is already checked here, so only currentType_ still tells which type is
    // being left. Address and domain share addressText_, so a switch between them needs no copy.
    if (currentType_ == ftMailingList) KeepConditionText();
    currentType_ = ftFriendAddress;
    ShowText(addressText_);
}

void TfrmAddEditFriend::optAllUsersAtADomainClick() {
    if (loading_) return;
    if (currentType_ == ftMailingList) KeepConditionText();
    currentType_ = ftFriendDomain;
    // Only the display is cut down to the domain. addressText_ keeps its user part, so going back
    // to the single address brings the full address back.
    ShowText(GetEmailUser(addressText_).empty() ? addressText_ : GetEmailDomain(addressText_));
}

void TfrmAddEditFriend::optMailingListClick() {
    if (loading_) return;
    if (currentType_ != ftMailingList) KeepConditionText();
    currentType_ = ftMailingList;
    ShowText(listText_);
}

void TfrmAddEditFriend::edtConditionChange() {
    if (loading_) return;
    const std::string text = FromQString(edtCondition->text());
    if (optSingleEmailAddress->isChecked()) {
        addressText_ = text;
    } else if (optAllUsersAtADomain->isChecked()) {
        const std::string domain = GetEmailUser(text).empty() ? text : GetEmailDomain(text);
        const std::string user = GetEmailUser(addressText_);
        // The new domain is joined to the remembered user: with user ann and old.test remembered,
        // typing new.test keeps ann and replaces only the domain. Without a remembered user the
        // typed text is taken whole. If the box is emptied while a user is remembered, neither
        // branch runs and the last address stays.
        if (!domain.empty() && !user.empty())
            addressText_ = user + "@" + domain;
        else if (user.empty())
            addressText_ = text;
    } else if (optMailingList->isChecked()) {
        listText_ = text;
    }
}

bool TfrmAddEditFriend::CheckValues() {
    const std::string text = FromQString(edtCondition->text());
    // Comes before the empty check, because a text with a user but no domain becomes empty here
    // and must then be refused.
    if (optAllUsersAtADomain->isChecked() && !GetEmailUser(text).empty())
        edtCondition->setText(platform::StoredTextToQString(GetEmailDomain(text)));
    if (edtCondition->text().isEmpty()) return Refuse(edtCondition, platform::LoadStr(sEmailAddressEmpty));
    return true;
}

void TfrmAddEditFriend::GetData() {
    TGeneralFilterRecord& d = FilterRecord.Definition;
    // The type follows the checked button, and the box is read as it stands, so CheckValues must
    // already have removed a user part from a domain.
    d.FilterType = optAllUsersAtADomain->isChecked() ? ftFriendDomain
                   : optMailingList->isChecked()     ? ftMailingList
                                                     : ftFriendAddress;
    // Comparison and action are the same for all three types and replace whatever a loaded record
    // held.
    d.ConditionType1 = ctEquals;
    d.ConditionText1 = FromQString(edtCondition->text());
    d.FilterActionType = faAccept;
}

}  // namespace filterui
