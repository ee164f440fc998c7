#pragma once
// The sender filter editor: a condition on the user name and one on the
// domain of the addresses in the chosen address headers, with the action.
#include <string>

#include "filterui/FilterEditorBase.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace filterui {

class TfrmAddEditSenderFilter : public TFilterEditorBase {
    Q_OBJECT
public:
    // Add (-1, false) or Properties of the entry at filterId.
    TfrmAddEditSenderFilter(QWidget* owner, int32_t filterId, bool isEdit);
    // A new filter for the address (or a bare domain).
    TfrmAddEditSenderFilter(QWidget* owner, const std::string& address);

    int32_t GetLookInMask() const;
    void SetLookInMask(int32_t mask);
    bool LookInShown() const;

    void UpdateControls() override;
    void GetData() override;
    void btnMoreClick();

protected:
    void FillLists() override;
    void LoadValues() override;
    void PresetValues() override;
    bool CheckValues() override;

private:
    QLabel* lblUserNameTitle;
    QComboBox* cboUserNameConditionType;
    QLineEdit* edtUserNameCondition;
    QLabel* lblDomainTitle;
    QComboBox* cboDomainConditionType;
    QLineEdit* edtDomainCondition;
    QCheckBox* chkCaseSensitive;
    QPushButton* btnMore;
    QLabel* lblLookInTitle;
    QFrame* bvlLookInSepBar;
    QListWidget* lstLookIn;

    void Build();
    void LoadFilter();
    void PlaceOverOwner();

    std::string address_;
};

}  // namespace filterui
