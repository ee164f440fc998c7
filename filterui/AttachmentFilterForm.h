#pragma once
// The attachment filter editor: whether a message has attachments.
#include "filterui/FilterEditorBase.h"

class QComboBox;
class QLabel;

namespace filterui {

class TfrmAddEditAttachmentFilter : public TFilterEditorBase {
    Q_OBJECT
public:
    TfrmAddEditAttachmentFilter(QWidget* owner, int32_t filterId, bool isEdit);

    void GetData() override;

protected:
    void FillLists() override;
    void LoadValues() override;
    void PresetValues() override;

private:
    QLabel* lblConditionTitle;
    QComboBox* cboConditionType;
};

}  // namespace filterui
