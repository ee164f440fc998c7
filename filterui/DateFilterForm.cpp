/*
 * Edits a filter condition on a date, using one picker for a single date and a pair for a range.
 * The selected condition code decides which pickers are enabled, and GetData() reads that enabled
 * state to know which of them to store. Both forms share the fields Date1From and Date1To of the
 * filter record; a single date fills both with the same value.
 */
#include "filterui/DateFilterForm.h"

#include <cmath>

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLocale>

#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"
#include "platform/DateTime.h"

using filtering::FillConditions;
using filtering::TCodedTextList;
using filtering::TGeneralFilterRecord;
using filtering::ftDate;

namespace filterui {

namespace {

QDate ToQDate(platform::TDateTime value) {
    int year = 0, month = 0, day = 0;
    platform::DecodeDate(value, year, month, day);
    return QDate(year, month, day);
}

// The result starts at 0, which is what comes back if the encoding leaves it untouched.
platform::TDateTime FromQDate(const QDate& date) {
    platform::TDateTime value = 0;
    platform::TryEncodeDate(date.year(), date.month(), date.day(), value);
    return value;
}

}  // namespace

TfrmAddEditDateFilter::TfrmAddEditDateFilter(QWidget* owner, int32_t filterId, bool isEdit)
    : TFilterEditorBase(owner, filterId, isEdit, ftDate, platform::LoadQStr(sDateFilter), 0) {
    lblConditionTitle = new QLabel(platform::LoadQStr(sIfDate), this);
    lblConditionTitle->setObjectName("lblConditionTitle");
    cboConditionType = new QComboBox(this);
    cboConditionType->setObjectName("cboConditionType");
    dtpCondition = new QDateEdit(this);
    dtpCondition->setObjectName("dtpCondition");
    dtpCondition1 = new QDateEdit(this);
    dtpCondition1->setObjectName("dtpCondition1");
    dtpCondition2 = new QDateEdit(this);
    dtpCondition2->setObjectName("dtpCondition2");
    for (QDateEdit* picker : {dtpCondition, dtpCondition1, dtpCondition2}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(QLocale().dateFormat(QLocale::ShortFormat));
        // Qt's own default minimum lies in 1752; this lowers it to the first day of year 1.
        picker->setMinimumDate(QDate(1, 1, 1));
    }
    AddValueOrRangeRows(lblConditionTitle, cboConditionType, dtpCondition, dtpCondition1, dtpCondition2, {});
    CreateActionArea();
    CreateButtons();
    // Init() runs here, after the widgets exist. From the base constructor, virtual calls would
    // not reach this class's overrides.
    Init();
}

void TfrmAddEditDateFilter::FillLists() {
    TCodedTextList conditions;
    FillConditions(ftDate, conditions);
    FillCodedCombo(cboConditionType, conditions);
}

void TfrmAddEditDateFilter::LoadValues() {
    const TGeneralFilterRecord& d = FilterRecord.Definition;
    SelectCode(cboConditionType, d.ConditionType1);
    // The start date goes into the single picker and the first range picker alike, so it is kept
    // when the user switches between the two forms.
    dtpCondition->setDate(ToQDate(d.Date1From));
    dtpCondition1->setDate(ToQDate(d.Date1From));
    dtpCondition2->setDate(ToQDate(d.Date1To));
}

void TfrmAddEditDateFilter::PresetValues() {
    cboConditionType->setCurrentIndex(0);
    const QDate today = ToQDate(platform::Date());
    for (QDateEdit* picker : {dtpCondition, dtpCondition1, dtpCondition2}) picker->setDate(today);
}

void TfrmAddEditDateFilter::UpdateControls() {
    UpdateValueOrRange(SelectedCode(cboConditionType), dtpCondition, dtpCondition1, dtpCondition2);
    TFilterEditorBase::UpdateControls();
}

// Dates are written only for an enabled picker; if neither form is enabled, the record keeps the
// dates it had.
void TfrmAddEditDateFilter::GetData() {
    TFilterEditorBase::GetData();
    TGeneralFilterRecord& d = FilterRecord.Definition;
    d.ConditionType1 = static_cast<uint8_t>(SelectedCode(cboConditionType));
    if (dtpCondition->isEnabled()) {
        d.Date1From = d.Date1To = FromQDate(dtpCondition->date());
    } else if (dtpCondition1->isEnabled()) {
        const platform::TDateTime from = FromQDate(dtpCondition1->date());
        const platform::TDateTime to = FromQDate(dtpCondition2->date());
        // The range may be entered backwards: from 10 March to 3 March is stored as 3 March to 10
        // March.
        d.Date1From = std::min(from, to);
        d.Date1To = std::max(from, to);
    }
}

}  // namespace filterui
