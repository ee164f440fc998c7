/*
 * Builds the dialog that adds or edits a filter on message size, given as one number or as a
 * range. One spin box serves the single value and two serve the range; UpdateControls enables them
 * according to the chosen condition, and GetData reads that enabled state to decide which boxes to
 * store.
 */
#include "filterui/SizeFilterForm.h"

#include <limits>

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"

using filtering::FillConditions;
using filtering::TCodedTextList;
using filtering::TGeneralFilterRecord;
using filtering::ftSize;

namespace filterui {

TfrmAddEditSizeFilter::TfrmAddEditSizeFilter(QWidget* owner, int32_t filterId, bool isEdit)
    : TFilterEditorBase(owner, filterId, isEdit, ftSize, platform::LoadQStr(sSizeFilter), 0) {
    lblConditionTitle = new QLabel(platform::LoadQStr(sIfSize), this);
    lblConditionTitle->setObjectName("lblConditionTitle");
    cboConditionType = new QComboBox(this);
    cboConditionType->setObjectName("cboConditionType");
    edtCondition = new QSpinBox(this);
    edtCondition->setObjectName("edtCondition");
    edtCondition1 = new QSpinBox(this);
    edtCondition1->setObjectName("edtCondition1");
    edtCondition2 = new QSpinBox(this);
    edtCondition2->setObjectName("edtCondition2");
    for (QSpinBox* spin : {edtCondition, edtCondition1, edtCondition2}) {
        // A QSpinBox stops at 99 by default, so the range is widened to all non-negative 32-bit
        // values. The arrows move by 1024 bytes, while any byte count can still be typed.
        spin->setRange(0, std::numeric_limits<int32_t>::max());
        spin->setSingleStep(1024);
        spin->setMinimumWidth(120);
    }
    AddValueOrRangeRows(lblConditionTitle, cboConditionType, edtCondition, edtCondition1, edtCondition2,
                        platform::LoadQStr(sBytes));
    CreateActionArea(platform::LoadQStr(sKillByForceLowerKeyF));
    CreateButtons();
    // Comes last because the overrides below use the controls created above.
    Init();
}

void TfrmAddEditSizeFilter::FillLists() {
    TCodedTextList conditions;
    FillConditions(ftSize, conditions);
    FillCodedCombo(cboConditionType, conditions);
}

void TfrmAddEditSizeFilter::LoadValues() {
    const TGeneralFilterRecord& d = FilterRecord.Definition;
    SelectCode(cboConditionType, d.ConditionType1);
    // The lower bound goes into both the single box and the first range box, so the number is
    // still there when the user switches between the two kinds of condition.
    edtCondition->setValue(d.Size1From);
    edtCondition1->setValue(d.Size1From);
    edtCondition2->setValue(d.Size1To);
}

void TfrmAddEditSizeFilter::PresetValues() {
    cboConditionType->setCurrentIndex(0);
    for (QSpinBox* spin : {edtCondition, edtCondition1, edtCondition2}) spin->setValue(0);
}

void TfrmAddEditSizeFilter::UpdateControls() {
    UpdateValueOrRange(SelectedCode(cboConditionType), edtCondition, edtCondition1, edtCondition2);
    TFilterEditorBase::UpdateControls();
}

void TfrmAddEditSizeFilter::GetData() {
    TFilterEditorBase::GetData();
    TGeneralFilterRecord& d = FilterRecord.Definition;
    d.ConditionType1 = static_cast<uint8_t>(SelectedCode(cboConditionType));
    // A single value replaces Size1From alone and leaves Size1To as it was. If neither kind of box
    // is enabled, both sizes stay unchanged.
    if (edtCondition->isEnabled()) {
        d.Size1From = edtCondition->value();
    } else if (edtCondition1->isEnabled()) {
        // The bounds may be entered in either order: 5000 and 2000 are stored as Size1From 2000
        // and Size1To 5000.
        d.Size1From = std::min(edtCondition1->value(), edtCondition2->value());
        d.Size1To = std::max(edtCondition1->value(), edtCondition2->value());
    }
}

}  // namespace filterui
