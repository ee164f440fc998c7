/*
 * Edits a filter that tests a named header field against a condition and, where the condition
 * needs one, a value. Build creates the controls, FillLists supplies the header names and
 * conditions, and then either LoadValues copies a record in or PresetValues sets up a new one.
 * UpdateControls enables the value box and the two option boxes to suit the chosen condition and
 * header name. CheckValues and GetData rely on that enabled state to decide whether a value is
 * required and stored.
 */
#include "filterui/HeaderFilterForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

#include "filtering/HeaderAnalysis.h"
#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"
#include "platform/QtText.h"

using filtering::ConditionNeedsValue;
using filtering::ConditionTextOptions;
using filtering::FillConditions;
using filtering::FillHeaderTypeNames;
using filtering::HeaderNameHasAddresses;
using filtering::TCodedTextList;
using filtering::TGeneralFilterRecord;
using filtering::TStringList;
using filtering::ctContains;
using filtering::foAddressPartOnly;
using filtering::foCaseSensitive;
using filtering::ftHeader;

namespace filterui {

TfrmAddEditHeaderFilter::TfrmAddEditHeaderFilter(QWidget* owner, int32_t filterId, bool isEdit)
    : TFilterEditorBase(owner, filterId, isEdit, ftHeader, platform::LoadQStr(sHeaderFilter), 1011) {
    // Build has to come before Init, because the overrides for filling and loading use the widgets
    // it creates. Both calls are made here since a virtual call from the base constructor would
    // not reach this class's overrides.
    Build();
    Init();
}

TfrmAddEditHeaderFilter::TfrmAddEditHeaderFilter(QWidget* owner, bool addressPartOnly, const std::string& words,
                                                 const std::string& headerName)
    : TFilterEditorBase(owner, -1, false, ftHeader, platform::LoadQStr(sHeaderFilter), 1011),
      addressPartOnly_(addressPartOnly),
      words_(words),
      headerName_(headerName) {
    // The preset members are already initialized when Init runs, so PresetValues can read them.
    Build();
    Init();
}

void TfrmAddEditHeaderFilter::Build() {
    auto* grid = new QGridLayout;
    lblConditionTitle = new QLabel(platform::LoadQStr(sIfHeader), this);
    lblConditionTitle->setObjectName("lblConditionTitle");
    cboHeaderName = new QComboBox(this);
    cboHeaderName->setObjectName("cboHeaderName");
    cboHeaderName->setEditable(true);
    // Without this, pressing Enter in the editable box would add the typed name to its drop-down
    // list.
    cboHeaderName->setInsertPolicy(QComboBox::NoInsert);
    LimitTextBytes(cboHeaderName, MaxConditionBytes);
    cboConditionType = new QComboBox(this);
    cboConditionType->setObjectName("cboConditionType");
    edtCondition = new QLineEdit(this);
    edtCondition->setObjectName("edtCondition");
    edtCondition->setMinimumWidth(260);
    LimitTextBytes(edtCondition, MaxConditionBytes);
    grid->addWidget(lblConditionTitle, 0, 0);
    grid->addWidget(cboHeaderName, 0, 1);
    grid->addWidget(cboConditionType, 0, 2);
    grid->addWidget(edtCondition, 1, 0, 1, 3);
    Body()->addLayout(grid);
    chkCaseSensitive = new QCheckBox(platform::LoadQStr(sCaseSensitiveKeyC), this);
    chkCaseSensitive->setObjectName("chkCaseSensitive");
    chkFilterOnAddressPartOnly = new QCheckBox(platform::LoadQStr(sFilterOnAddressPartOnlyKeyA), this);
    chkFilterOnAddressPartOnly->setObjectName("chkFilterOnAddressPartOnly");
    Body()->addWidget(chkCaseSensitive);
    Body()->addWidget(chkFilterOnAddressPartOnly);
    CreateActionArea();
    CreateButtons();
    // The two signals differ: activated fires only when the user picks an entry, while
    // editTextChanged also fires when code changes the text. UpdateControls can therefore run
    // during FillLists, when the first header name is added and cboConditionType has no entries
    // yet.
    connect(cboConditionType, &QComboBox::activated, this, [this] { UpdateControls(); });
    connect(cboHeaderName, &QComboBox::editTextChanged, this, [this] { UpdateControls(); });
}

// Must run before LoadValues or PresetValues, which select entries by code or index and need them
// to be there. The header names are only suggestions, as the box also takes typed text.
void TfrmAddEditHeaderFilter::FillLists() {
    TStringList names;
    FillHeaderTypeNames(names);
    cboHeaderName->clear();
    for (const std::string& name : names) cboHeaderName->addItem(platform::StoredTextToQString(name));
    TCodedTextList conditions;
    FillConditions(ftHeader, conditions);
    FillCodedCombo(cboConditionType, conditions);
}

void TfrmAddEditHeaderFilter::LoadValues() {
    const TGeneralFilterRecord& d = FilterRecord.Definition;
    // The condition is selected before the header name is set, so an update set off by setEditText
    // already sees the record's condition.
    SelectCode(cboConditionType, d.ConditionType1);
    // ConditionText2 holds the header name and ConditionText1 the value; GetData writes them back
    // the same way round. Setting the edit text also keeps a name that is not in the list.
    cboHeaderName->setEditText(platform::StoredTextToQString(d.ConditionText2));
    edtCondition->setText(platform::StoredTextToQString(d.ConditionText1));
    chkCaseSensitive->setChecked(d.IsCaseSensitive());
    chkFilterOnAddressPartOnly->setChecked((d.Options & foAddressPartOnly) != 0);
}

void TfrmAddEditHeaderFilter::PresetValues() {
    // The presets count only as a pair. If either the name or the words are missing, both boxes
    // start at their first entry and addressPartOnly_ is not applied.
    if (headerName_.empty() || words_.empty()) {
        cboHeaderName->setCurrentIndex(0);
        cboConditionType->setCurrentIndex(0);
        return;
    }
    cboHeaderName->setEditText(platform::StoredTextToQString(headerName_));
    SelectCode(cboConditionType, ctContains);
    edtCondition->setText(platform::StoredTextToQString(words_));
    chkFilterOnAddressPartOnly->setChecked(addressPartOnly_);
}

void TfrmAddEditHeaderFilter::UpdateControls() {
    const int condition = SelectedCode(cboConditionType);
    SetValueControlEnabled(edtCondition, ConditionNeedsValue(condition));
    const uint8_t options = ConditionTextOptions(condition);
    chkCaseSensitive->setEnabled((options & foCaseSensitive) != 0);
    // The call requires both output flags, but only its return value is used here. The address box
    // needs two things at once: a condition that supports the option and a header name that
    // carries addresses.
    bool addresses = false, domains = false;
    const bool carriesAddresses = HeaderNameHasAddresses(FromQString(cboHeaderName->currentText()), addresses, domains);
    chkFilterOnAddressPartOnly->setEnabled((options & foAddressPartOnly) != 0 && carriesAddresses);
    TFilterEditorBase::UpdateControls();
}

bool TfrmAddEditHeaderFilter::CheckValues() {
    if (cboHeaderName->currentText().isEmpty()) return Refuse(cboHeaderName, platform::LoadStr(sHeaderNameEmpty));
    // A disabled value box means the condition takes no value, so its being empty is no reason to
    // refuse.
    if (edtCondition->isEnabled() && edtCondition->text().isEmpty())
        return Refuse(edtCondition, platform::LoadStr(sFilterConditionEmpty));
    return true;
}

void TfrmAddEditHeaderFilter::GetData() {
    TFilterEditorBase::GetData();
    TGeneralFilterRecord& d = FilterRecord.Definition;
    d.ConditionType1 = static_cast<uint8_t>(SelectedCode(cboConditionType));
    d.ConditionText2 = FromQString(cboHeaderName->currentText());
    // Text typed before switching to a condition without a value stays in the disabled box, so an
    // empty string is stored in its place.
    d.ConditionText1 = edtCondition->isEnabled() ? FromQString(edtCondition->text()) : "";
    SetOptionBit(d.Options, foCaseSensitive, chkCaseSensitive);
    SetOptionBit(d.Options, foAddressPartOnly, chkFilterOnAddressPartOnly);
}

}  // namespace filterui
