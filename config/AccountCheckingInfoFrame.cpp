/*
 * Edits when an account is checked: at startup, every so many minutes, at a set time, or by the
 * program's defaults. SetData moves a record into the controls, UpdateControls greys what does not
 * apply, and GetData moves the controls back into a record. While the default box is ticked, both
 * directions go through LoadDefaults, so the settings decide and not what the record or the
 * controls held.
 */
#include "config/AccountCheckingInfoFrame.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "config/ConfigTexts.h"
#include "config/UiSupport.h"
#include "records/AccountsFile.h"
#include "records/Settings.h"

using records::TAccountRecord;
using records::TSettings;

namespace config {

TfraAccountCheckingInfo::TfraAccountCheckingInfo(QWidget* parent) : QWidget(parent) {
    setObjectName("fraAccountCheckingInfo");
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(platform::LoadQStr(sIfThisAccountRequiresDifferentTime), this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    chkUseDefaultCheckingSettings = new QCheckBox(platform::LoadQStr(sSetAsDefault), this);
    chkUseDefaultCheckingSettings->setObjectName("chkUseDefaultCheckingSettings");
    layout->addWidget(chkUseDefaultCheckingSettings);

    auto* group = new QGroupBox(platform::LoadQStr(sChecking), this);
    auto* grid = new QGridLayout(group);
    chkCheckOnStartup = new QCheckBox(platform::LoadQStr(sCheckOnStartup), group);
    chkCheckOnStartup->setObjectName("chkCheckOnStartup");
    grid->addWidget(chkCheckOnStartup, 0, 0, 1, 3);
    chkTimeCheck = new QCheckBox(platform::LoadQStr(sCheckEvery), group);
    chkTimeCheck->setObjectName("chkTimeCheck");
    spnedtIntervalMinutes = new QSpinBox(group);
    spnedtIntervalMinutes->setObjectName("spnedtIntervalMinutes");
    // From one minute to a full day (24 * 60 = 1440). QSpinBox clamps what SetData puts in, so a
    // stored 0 shows as 1 and is saved as 1 if the account keeps its own schedule.
    spnedtIntervalMinutes->setRange(1, 1440);
    spnedtIntervalMinutes->setValue(10);
    grid->addWidget(chkTimeCheck, 1, 0);
    grid->addWidget(spnedtIntervalMinutes, 1, 1);
    grid->addWidget(new QLabel(platform::LoadQStr(sMinutesSpace), group), 1, 2);
    chkCheckAtSpecifiedTime = new QCheckBox(platform::LoadQStr(sCheckAt), group);
    chkCheckAtSpecifiedTime->setObjectName("chkCheckAtSpecifiedTime");
    dtpSpecifiedTime = new QTimeEdit(group);
    dtpSpecifiedTime->setObjectName("dtpSpecifiedTime");
    dtpSpecifiedTime->setDisplayFormat(QLocale().timeFormat(QLocale::ShortFormat));
    grid->addWidget(chkCheckAtSpecifiedTime, 2, 0);
    grid->addWidget(dtpSpecifiedTime, 2, 1);
    grid->setColumnStretch(3, 1);
    layout->addWidget(group);
    layout->addStretch();

    // The clicked signal comes from the user and not from setChecked, which is why SetData calls
    // UpdateControls itself. The startup box is left out because no other control depends on it.
    for (QCheckBox* box : {chkUseDefaultCheckingSettings, chkTimeCheck, chkCheckAtSpecifiedTime})
        connect(box, &QCheckBox::clicked, this, [this] { chkUseDefaultCheckingSettingsClick(); });
}

// Overwrites the five schedule fields and leaves UseOwnCheckingSettings alone, so the callers'
// choice stands.
void TfraAccountCheckingInfo::LoadDefaults(TAccountRecord& record) {
    TSettings settings;
    record.TimeCheck = settings.GetTimeCheck();
    record.IntervalMinutes = static_cast<int16_t>(settings.GetIntervalMinutes());
    record.CheckAtSpecifiedTime = settings.GetCheckAtSpecifiedTime();
    record.SpecifiedTime = settings.GetSpecifiedTime(1);
    record.CheckOnStartup = settings.GetCheckAllOnStartup();
}

void TfraAccountCheckingInfo::SetData(TAccountRecord& record) {
    chkUseDefaultCheckingSettings->setChecked(!record.UseOwnCheckingSettings);
    // Changes the caller's record before the controls are filled from it. The greyed controls then
    // show the defaults, and these remain as starting values if the user unticks the default box.
    if (!record.UseOwnCheckingSettings) LoadDefaults(record);
    chkCheckOnStartup->setChecked(record.CheckOnStartup);
    chkTimeCheck->setChecked(record.TimeCheck);
    spnedtIntervalMinutes->setValue(record.IntervalMinutes);
    chkCheckAtSpecifiedTime->setChecked(record.CheckAtSpecifiedTime);
    dtpSpecifiedTime->setTime(TimeOfDay(record.SpecifiedTime));
    UpdateControls();
}

// The boxes come first because the two value fields read their enabled state. With an own schedule
// and the interval box unticked, that box is active but its minutes stay grey.
void TfraAccountCheckingInfo::UpdateControls() {
    const bool own = !chkUseDefaultCheckingSettings->isChecked();
    chkCheckOnStartup->setEnabled(own);
    chkTimeCheck->setEnabled(own);
    chkCheckAtSpecifiedTime->setEnabled(own);
    spnedtIntervalMinutes->setEnabled(chkTimeCheck->isEnabled() && chkTimeCheck->isChecked());
    dtpSpecifiedTime->setEnabled(chkCheckAtSpecifiedTime->isEnabled() && chkCheckAtSpecifiedTime->isChecked());
}

void TfraAccountCheckingInfo::GetData(TAccountRecord& record) const {
    record.UseOwnCheckingSettings = !chkUseDefaultCheckingSettings->isChecked();
    if (!record.UseOwnCheckingSettings) {
        // Reads the settings again instead of the greyed controls, which may show older values.
        LoadDefaults(record);
        return;
    }
    record.TimeCheck = chkTimeCheck->isChecked();
    // The spin box stops at 1440, so the value fits in 16 bits.
    record.IntervalMinutes = static_cast<int16_t>(spnedtIntervalMinutes->value());
    record.CheckAtSpecifiedTime = chkCheckAtSpecifiedTime->isChecked();
    record.SpecifiedTime = TimeValue(dtpSpecifiedTime->time());
    record.CheckOnStartup = chkCheckOnStartup->isChecked();
}

}  // namespace config
