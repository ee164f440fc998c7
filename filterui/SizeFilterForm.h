#pragma once
// The size filter editor: a size in bytes or a range of sizes.
#include "filterui/FilterEditorBase.h"

class QComboBox;
class QLabel;
class QSpinBox;

namespace filterui {

class TfrmAddEditSizeFilter : public TFilterEditorBase {
    Q_OBJECT
public:
    TfrmAddEditSizeFilter(QWidget* owner, int32_t filterId, bool isEdit);

    void UpdateControls() override;
    void GetData() override;

protected:
    void FillLists() override;
    void LoadValues() override;
    void PresetValues() override;

private:
    QLabel* lblConditionTitle;
    QComboBox* cboConditionType;
    QSpinBox* edtCondition;
    QSpinBox* edtCondition1;
    QSpinBox* edtCondition2;
};

}  // namespace filterui
