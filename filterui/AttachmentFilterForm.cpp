/*
 * Lets the user pick an attachment filter's condition in a combo box, which holds the choice as a
 * code rather than a position. Loading selects the entry for the code in ConditionType1, and
 * GetData writes the selected entry's code back there.
 */
#include "filterui/AttachmentFilterForm.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"

using filtering::FillConditions;
using filtering::TCodedTextList;
using filtering::ftAttachment;

namespace filterui {

TfrmAddEditAttachmentFilter::TfrmAddEditAttachmentFilter(QWidget* owner, int32_t filterId, bool isEdit)
    : TFilterEditorBase(owner, filterId, isEdit, ftAttachment, platform::LoadQStr(sAttachmentFilter), 0) {
    lblConditionTitle = new QLabel(platform::LoadQStr(sIfAttachment), this);
    lblConditionTitle->setObjectName("lblConditionTitle");
    cboConditionType = new QComboBox(this);
    cboConditionType->setObjectName("cboConditionType");
    auto* row = new QHBoxLayout;
    row->addWidget(lblConditionTitle);
    row->addWidget(cboConditionType, 1);
    Body()->addLayout(row);
    CreateActionArea();
    CreateButtons();
    // activated fires only on a user's choice, so selections made by LoadValues or PresetValues do
    // not reach UpdateControls through this connection.
    connect(cboConditionType, &QComboBox::activated, this, [this] { UpdateControls(); });
    Init();
}

void TfrmAddEditAttachmentFilter::FillLists() {
    TCodedTextList conditions;
    FillConditions(ftAttachment, conditions);
    FillCodedCombo(cboConditionType, conditions);
}

void TfrmAddEditAttachmentFilter::LoadValues() {
    SelectCode(cboConditionType, FilterRecord.Definition.ConditionType1);
}

// Selects by position, so the preset is whichever condition FillConditions lists first.
void TfrmAddEditAttachmentFilter::PresetValues() { cboConditionType->setCurrentIndex(0); }

void TfrmAddEditAttachmentFilter::GetData() {
    TFilterEditorBase::GetData();
    // The field is one byte, so codes must stay within 0 to 255; 256 would be stored as 0.
    FilterRecord.Definition.ConditionType1 = static_cast<uint8_t>(SelectedCode(cboConditionType));
}

}  // namespace filterui
