/*
 * Edits a filter that compares a message's priority with one value or with a range of two. The
 * constructor makes the combos and then starts the base's Init; the overrides move values between
 * the combos and FilterRecord.Definition. The range combos show the codes in the reverse of their
 * stored order, and GetData restores that order.
 */
#include "filterui/PriorityFilterForm.h"

#include <QComboBox>
#include <QLabel>

#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"

using filtering::FillConditions;
using filtering::FillPriorities;
using filtering::TCodedTextList;
using filtering::TGeneralFilterRecord;
using filtering::ctBetween;
using filtering::ftPriority;

namespace filterui {

TfrmAddEditPriorityFilter::TfrmAddEditPriorityFilter(QWidget* owner, int32_t filterId, bool isEdit)
    : TFilterEditorBase(owner, filterId, isEdit, ftPriority, platform::LoadQStr(sPriorityFilter), 0) {
    lblConditionTitle = new QLabel(platform::LoadQStr(sIfPriority), this);
    lblConditionTitle->setObjectName("lblConditionTitle");
    cboConditionType = new QComboBox(this);
    cboConditionType->setObjectName("cboConditionType");
    cboCondition = new QComboBox(this);
    cboCondition->setObjectName("cboCondition");
    cboCondition1 = new QComboBox(this);
    cboCondition1->setObjectName("cboCondition1");
    cboCondition2 = new QComboBox(this);
    cboCondition2->setObjectName("cboCondition2");
    AddValueOrRangeRows(lblConditionTitle, cboConditionType, cboCondition, cboCondition1, cboCondition2, {});
    CreateActionArea();
    CreateButtons();
    // Comes last: the overrides use the combos made above, and a virtual call made while the base
    // constructor ran would not have reached them.
    Init();
}

void TfrmAddEditPriorityFilter::FillLists() {
    TCodedTextList conditions;
    FillConditions(ftPriority, conditions);
    FillCodedCombo(cboConditionType, conditions);
    TCodedTextList priorities;
    FillPriorities(priorities);
    // All three combos get the same list, so a stored code can be selected in whichever of them
    // shows it.
    for (QComboBox* combo : {cboCondition, cboCondition1, cboCondition2}) FillCodedCombo(combo, priorities);
}

void TfrmAddEditPriorityFilter::LoadValues() {
    const TGeneralFilterRecord& d = FilterRecord.Definition;
    SelectCode(cboConditionType, d.ConditionType1);
    // A range keeps the smaller code (the higher priority) in Priority1From;
    // From shows the lower priority, so the two read from low to high.
    SelectCode(cboCondition, d.ConditionType1 == ctBetween ? d.Priority1To : d.Priority1From);
    // A stored range of 2 to 4 shows 4 here and 2 in the next combo. GetData swaps them back, so
    // saving without a change stores 2 to 4 again.
    SelectCode(cboCondition1, d.Priority1To);
    SelectCode(cboCondition2, d.Priority1From);
}

void TfrmAddEditPriorityFilter::PresetValues() {
    cboConditionType->setCurrentIndex(0);
    for (QComboBox* combo : {cboCondition, cboCondition1, cboCondition2}) combo->setCurrentIndex(0);
}

void TfrmAddEditPriorityFilter::UpdateControls() {
    // GetData later tells a single value from a range by which of these combos are enabled.
    UpdateValueOrRange(SelectedCode(cboConditionType), cboCondition, cboCondition1, cboCondition2);
    TFilterEditorBase::UpdateControls();
}

void TfrmAddEditPriorityFilter::GetData() {
    // The base goes first, so nothing it writes can replace the priority fields set below.
    TFilterEditorBase::GetData();
    TGeneralFilterRecord& d = FilterRecord.Definition;
    d.ConditionType1 = static_cast<uint8_t>(SelectedCode(cboConditionType));
    // A single value goes to Priority1From and leaves Priority1To as it was. With neither combo
    // enabled, both fields keep their values.
    if (cboCondition->isEnabled()) {
        d.Priority1From = static_cast<uint8_t>(SelectedCode(cboCondition));
    } else if (cboCondition1->isEnabled()) {
        d.Priority1From = static_cast<uint8_t>(SelectedCode(cboCondition1));
        d.Priority1To = static_cast<uint8_t>(SelectedCode(cboCondition2));
        // The user may pick the ends in either order; the smaller code is stored first. Equal
        // codes stay, as a range of one priority.
        if (d.Priority1To < d.Priority1From) std::swap(d.Priority1From, d.Priority1To);
    }
}

}  // namespace filterui
