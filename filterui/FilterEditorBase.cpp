/*
 * Runs the life of a filter editor dialog around the hooks its derived classes supply: setting up
 * controls, loading or presetting a record, checking it and writing it. A derived constructor
 * builds its rows and buttons and then calls Init, which fills FilterRecord from the file or
 * leaves it cleared. On OK the controls go back into FilterRecord, ConfirmFilterChange judges the
 * result, and SaveFilter updates or appends it. The action row is optional: without it
 * cboActionType stays null, and the steps that deal with actions are skipped.
 */
#include "filterui/FilterEditorBase.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "filtering/widgets/DialogProcs.h"
#include "filterui/EditorCommon.h"
#include "filterui/FilterUiTexts.h"
#include "platform/Hooks.h"
#include "records/Global.h"
#include "records/RecordTexts.h"
#include "records/Settings.h"

using filtering::ConditionNeedsValue;
using filtering::FillActions;
using filtering::TCodedTextList;
using filtering::TFiltersFile;
using filtering::TGeneralFilterRecord;
using filtering::faKillAfterComplaining;
using filtering::faKillAfterErrorMessage;
using filtering::faNone;
using filtering::ffKillByForce;

using records::AppInfo;
using records::FiltersFileName;
using records::TSettings;

using filtering::widgets::ConfirmFilterChange;
using filtering::widgets::ShowComplainToMenuForCombo;
using filtering::widgets::UpdateKillAnywayCheckBox;
using filtering::widgets::UpdateRecipientsButton;

namespace filterui {

TFilterEditorBase::TFilterEditorBase(QWidget* owner, int32_t filterId, bool isEdit, uint8_t category,
                                     const QString& kindName, int helpContext)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                         Qt::WindowCloseButtonHint),
      isEdit_(isEdit),
      filterId_(filterId),
      category_(category),
      kindName_(kindName),
      helpContext_(helpContext) {
    setModal(true);
    // A new entry starts from this cleared record; Init reads over it when editing.
    FilterRecord.Clear();
    frame_ = new QVBoxLayout(this);
    // The dialog follows the size its layout asks for and cannot be resized by the user.
    frame_->setSizeConstraint(QLayout::SetFixedSize);
    body_ = new QVBoxLayout;
    // CreateActionArea adds to body_ and CreateButtons to frame_, so the buttons stay at the
    // bottom even if an editor adds rows to the body after them.
    frame_->addLayout(body_);
}

void TFilterEditorBase::CreateActionArea(const QString& killCaption) {
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(platform::LoadQStr(sThenKeyT), this);
    label->setObjectName("lblActionTitle");
    cboActionType = new QComboBox(this);
    cboActionType->setObjectName("cboActionType");
    label->setBuddy(cboActionType);
    btnComplainTo = new QToolButton(this);
    btnComplainTo->setObjectName("btnComplainTo");
    btnComplainTo->setText(platform::LoadQStr(records::sComplainTo));
    btnComplainTo->setToolButtonStyle(Qt::ToolButtonTextOnly);
    chkKillAnyway = new QCheckBox(killCaption, this);
    chkKillAnyway->setObjectName("chkKillAnyway");
    chkKillAnyway->setToolTip(platform::LoadQStr(sWhenCheckedAMessageThatMatchesThis));
    row->addWidget(label);
    row->addWidget(cboActionType, 1);
    row->addWidget(btnComplainTo);
    body_->addLayout(row);
    body_->addWidget(chkKillAnyway);
    // activated reports a choice by the user, not a selection made by code, which is why Init
    // calls UpdateControls itself.
    connect(cboActionType, &QComboBox::activated, this, [this] { UpdateControls(); });
    connect(btnComplainTo, &QToolButton::clicked, this, [this] { btnComplainToClick(); });
}

void TFilterEditorBase::CreateButtons(QWidget* extra) {
    QHBoxLayout* row = MakeDialogButtons(this, [this] { btnOKClick(); }, btnOK, btnCancel,
                                         helpContext_ > 0 ? &btnHelp : nullptr, helpContext_);
    // Index 0 lies before the stretch that MakeDialogButtons puts first, so extra stands at the
    // left edge and the buttons at the right.
    if (extra) row->insertWidget(0, extra);
    frame_->addLayout(row);
}

// Calls pure virtual hooks, so it has to run from the derived constructor, after the controls
// exist, and not from the constructor of this class.
void TFilterEditorBase::Init() {
    FillLists();
    if (cboActionType) {
        TCodedTextList actions;
        FillActions(actions);
        FillCodedCombo(cboActionType, actions);
        TSettings settings;
        chkKillAnyway->setVisible(settings.GetShowKillAnyway());
        // Both recipient sets start with the defaults; when editing, the stored value replaces
        // just the one its action uses. A stored faKillAfterComplaining with ActionExtInfo 3 sets
        // complainToRecipients_ to 3 and leaves sendErrorToRecipients_ at its default, ready if
        // the user switches the action.
        complainToRecipients_ = settings.GetDefaultComplainToActionExtInfo();
        sendErrorToRecipients_ = settings.GetDefaultSendErrorMessageToActionExtInfo();
    }
    if (isEdit_) {
        setWindowTitle(platform::LoadQStr(sNProperties).arg(kindName_));
        TFiltersFile filters;
        filters.ReadAt(FilterRecord, filterId_);
        if (cboActionType) {
            const TGeneralFilterRecord& d = FilterRecord.Definition;
            SelectCode(cboActionType, d.FilterActionType);
            chkKillAnyway->setChecked((d.Flags & ffKillByForce) != 0);
            if (d.FilterActionType == faKillAfterComplaining) complainToRecipients_ = d.ActionExtInfo;
            if (d.FilterActionType == faKillAfterErrorMessage) sendErrorToRecipients_ = d.ActionExtInfo;
        }
        LoadValues();
    } else {
        setWindowTitle(platform::LoadQStr(sAddN).arg(kindName_));
        if (cboActionType) SelectCode(cboActionType, TSettings().GetDefaultFilterActionType());
        PresetValues();
    }
    // Comes last because what is enabled depends on the values just loaded or preset.
    UpdateControls();
}

void TFilterEditorBase::UpdateControls() {
    if (!cboActionType) return;
    UpdateRecipientsButton(btnComplainTo, cboActionType);
    UpdateKillAnywayCheckBox(chkKillAnyway, cboActionType);
}

void TFilterEditorBase::GetData() {
    TGeneralFilterRecord& d = FilterRecord.Definition;
    d.FilterType = category_;
    // Without an action row the action fields keep what was read from the file, or their cleared
    // state.
    if (!cboActionType) return;
    // A box hidden by the settings is still read: hiding does not disable it, so a stored
    // ffKillByForce survives an edit in which the user cannot see it.
    SetOptionBit(d.Flags, ffKillByForce, chkKillAnyway);
    const int action = SelectedCode(cboActionType);
    // Without this test the -1 of an empty selection would be stored as 255.
    d.FilterActionType = static_cast<uint8_t>(action < 0 ? faNone : action);
    d.ActionExtInfo = action == faKillAfterComplaining    ? complainToRecipients_
                      : action == faKillAfterErrorMessage ? sendErrorToRecipients_
                                                          : 0;
}

bool TFilterEditorBase::CheckData() {
    // The editor's own checks come first, so a refused value stops here before anything reaches
    // FilterRecord.
    if (!CheckValues()) return false;
    GetData();
    // isVisibleTo asks whether the box itself is shown within the dialog, whatever the state of
    // the dialog; a box hidden by the settings is passed on as null.
    QCheckBox* killBox = chkKillAnyway && chkKillAnyway->isVisibleTo(this) ? chkKillAnyway : nullptr;
    // isEdit_ and filterId_ go in here and steer SaveFilter afterwards: a new entry that is to
    // replace an equal filter is then rewritten at that position instead of appended.
    return ConfirmFilterChange(FilterRecord, isEdit_, filterId_, killBox);
}

bool TFilterEditorBase::SaveFilter() {
    TFiltersFile filters;
    const bool written = isEdit_ ? filters.UpdateAt(FilterRecord, filterId_) : filters.Append(FilterRecord);
    if (!written) {
        filters.Stream.Clear();
        platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName,
                                        platform::FmtLoadStr(sFilterCouldNotBeWrittenFmt, {FiltersFileName}));
        return false;
    }
    // Append leaves the new position in FilterRecord.Id, and the caller asks for it through
    // FilterId() to find the row.
    if (!isEdit_) filterId_ = FilterRecord.Id;
    return true;
}

void TFilterEditorBase::AddValueOrRangeRows(QLabel* title, QComboBox* condition, QWidget* single, QWidget* from,
                                            QWidget* to, const QString& unit) {
    auto* grid = new QGridLayout;
    // A widget has one place in a layout, so each row needs a unit label of its own.
    auto unitLabel = [&] { return new QLabel(unit, this); };
    grid->addWidget(title, 0, 0);
    grid->addWidget(condition, 0, 1);
    grid->addWidget(single, 0, 2);
    if (!unit.isEmpty()) grid->addWidget(unitLabel(), 0, 3);
    auto* fromLabel = new QLabel(platform::LoadQStr(sFromKeyR), this);
    fromLabel->setBuddy(from);
    auto* toLabel = new QLabel(platform::LoadQStr(sToKeyT), this);
    toLabel->setBuddy(to);
    grid->addWidget(fromLabel, 1, 1, Qt::AlignRight);
    grid->addWidget(from, 1, 2);
    if (!unit.isEmpty()) grid->addWidget(unitLabel(), 1, 3);
    grid->addWidget(toLabel, 2, 1, Qt::AlignRight);
    grid->addWidget(to, 2, 2);
    if (!unit.isEmpty()) grid->addWidget(unitLabel(), 2, 3);
    body_->addLayout(grid);
    connect(condition, &QComboBox::activated, this, [this] { UpdateControls(); });
}

void TFilterEditorBase::UpdateValueOrRange(int condition, QWidget* single, QWidget* from, QWidget* to) {
    bool needsValue = false, between = false;
    // The single value and the range exclude each other: needsValue alone enables single,
    // needsValue with between enables from and to, and without needsValue all three are disabled.
    ConditionNeedsValue(condition, &needsValue, &between);
    SetValueControlEnabled(single, needsValue && !between);
    SetValueControlEnabled(from, needsValue && between);
    SetValueControlEnabled(to, needsValue && between);
}

bool TFilterEditorBase::Refuse(QWidget* control, const std::string& text) {
    ShowWarning(control, text);
    return false;
}

void TFilterEditorBase::btnOKClick() {
    // A failed check or write leaves the dialog open with the input intact, and a failed check
    // also keeps SaveFilter from running.
    if (!CheckData() || !SaveFilter()) return;
    accept();
}

void TFilterEditorBase::btnComplainToClick() {
    // Both recipient sets are handed over because the chosen action decides which one applies;
    // GetData later stores the one that fits the action.
    ShowComplainToMenuForCombo(btnComplainTo, cboActionType, complainToRecipients_, sendErrorToRecipients_, category_);
}

}  // namespace filterui
