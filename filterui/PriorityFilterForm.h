#pragma once
// The priority filter editor: a priority or a range of priorities.
#include "filterui/FilterEditorBase.h"

class QComboBox;
class QLabel;

namespace filterui {

class TfrmAddEditPriorityFilter : public TFilterEditorBase {
    Q_OBJECT
public:
    TfrmAddEditPriorityFilter(QWidget* owner, int32_t filterId, bool isEdit);

    void UpdateControls() override;
    void GetData() override;

protected:
    void FillLists() override;
    void LoadValues() override;
    void PresetValues() override;

private:
    QLabel* lblConditionTitle;
    QComboBox* cboConditionType;
    QComboBox* cboCondition;
    QComboBox* cboCondition1;
    QComboBox* cboCondition2;
};

}  // namespace filterui
