#pragma once
// The date filter editor: a date or a range of dates, compared with the
// message's local date by day.
#include "filterui/FilterEditorBase.h"

class QComboBox;
class QDateEdit;
class QLabel;

namespace filterui {

class TfrmAddEditDateFilter : public TFilterEditorBase {
    Q_OBJECT
public:
    TfrmAddEditDateFilter(QWidget* owner, int32_t filterId, bool isEdit);

    void UpdateControls() override;
    void GetData() override;

protected:
    void FillLists() override;
    void LoadValues() override;
    void PresetValues() override;

private:
    QLabel* lblConditionTitle;
    QComboBox* cboConditionType;
    QDateEdit* dtpCondition;
    QDateEdit* dtpCondition1;
    QDateEdit* dtpCondition2;
};

}  // namespace filterui
