#pragma once
// The friend editor: a single address (category 9), all users at a domain
// (10) or a mailing list (11), sharing one edit. The address text serves the
// first two types (the domain type shows its domain part), the list text the
// third; switching between the list and the others keeps the two in step.
#include <string>

#include "filterui/FilterEditorBase.h"

class QLabel;
class QLineEdit;
class QRadioButton;

namespace filterui {

class TfrmAddEditFriend : public TFilterEditorBase {
    Q_OBJECT
public:
    TfrmAddEditFriend(QWidget* owner, int32_t filterId, bool isEdit);
    // A new friend from a message: the sender's address and the first To address.
    TfrmAddEditFriend(QWidget* owner, const std::string& senderAddress, const std::string& listAddress);

    void GetData() override;
    bool SaveFriend() { return SaveFilter(); }

    void optSingleEmailAddressClick();
    void optAllUsersAtADomainClick();
    void optMailingListClick();
    void edtConditionChange();

protected:
    void FillLists() override {}
    void LoadValues() override;
    void PresetValues() override;
    bool CheckValues() override;

private:
    QLabel* lblFilterTypeTitle;
    QRadioButton* optSingleEmailAddress;
    QRadioButton* optAllUsersAtADomain;
    QRadioButton* optMailingList;
    QLabel* lblConditionTitle;
    QLineEdit* edtCondition;

    void Build();
    void KeepConditionText();
    void ShowText(const std::string& text);

    std::string addressText_;
    std::string listText_;
    uint8_t currentType_ = filtering::ftFriendAddress;
    bool loading_ = false;
};

}  // namespace filterui
