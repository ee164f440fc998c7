#pragma once
// The header filter editor: a condition on the value of a named header
// field, optionally on its addresses only.
#include <string>

#include "filterui/FilterEditorBase.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

namespace filterui {

class TfrmAddEditHeaderFilter : public TFilterEditorBase {
    Q_OBJECT
public:
    TfrmAddEditHeaderFilter(QWidget* owner, int32_t filterId, bool isEdit);
    // A new filter on the words of the header field (the wizard's Advanced).
    TfrmAddEditHeaderFilter(QWidget* owner, bool addressPartOnly, const std::string& words,
                            const std::string& headerName);

    void UpdateControls() override;
    void GetData() override;

protected:
    void FillLists() override;
    void LoadValues() override;
    void PresetValues() override;
    bool CheckValues() override;

private:
    QLabel* lblConditionTitle;
    QComboBox* cboHeaderName;
    QComboBox* cboConditionType;
    QLineEdit* edtCondition;
    QCheckBox* chkCaseSensitive;
    QCheckBox* chkFilterOnAddressPartOnly;

    void Build();

    bool addressPartOnly_ = false;
    std::string words_;
    std::string headerName_;
};

}  // namespace filterui
