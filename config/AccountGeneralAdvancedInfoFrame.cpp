/*
 * Lets the user choose a server timeout in seconds on a slider and spells the chosen time out
 * below it. Each change of the slider either snaps it to a multiple of 30 or refreshes the label.
 * While SetData loads a value the snapping is off, so a stored time between two ticks survives
 * until the user moves the slider.
 */
#include "config/AccountGeneralAdvancedInfoFrame.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QVBoxLayout>

#include "config/ConfigTexts.h"
#include "config/UiSupport.h"
#include "platform/Format.h"
#include "platform/QtText.h"
#include "records/GeneralAccountProperties.h"

using records::TGeneralAccountProperties;

namespace config {

TfraAccountGeneralAdvancedInfo::TfraAccountGeneralAdvancedInfo(QWidget* parent) : QWidget(parent) {
    setObjectName("fraAccountGeneralAdvancedInfo");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* group = new QGroupBox(platform::LoadQStr(sServerTimeouts), this);
    auto* groupLayout = new QVBoxLayout(group);
    auto* row = new QHBoxLayout;
    trckbrTimeout = new QSlider(Qt::Horizontal, group);
    trckbrTimeout->setObjectName("trckbrTimeout");
    trckbrTimeout->setRange(30, 300);
    trckbrTimeout->setSingleStep(30);
    trckbrTimeout->setPageStep(30);
    trckbrTimeout->setTickInterval(30);
    trckbrTimeout->setTickPosition(QSlider::TicksBelow);
    trckbrTimeout->setValue(60);
    row->addWidget(new QLabel(platform::LoadQStr(sShort), group));
    row->addWidget(trckbrTimeout, 1);
    row->addWidget(new QLabel(platform::LoadQStr(sLong), group));
    groupLayout->addLayout(row);
    lblTimeout = new QLabel(group);
    lblTimeout->setObjectName("lblTimeout");
    lblTimeout->setAlignment(Qt::AlignHCenter);
    groupLayout->addWidget(lblTimeout);
    layout->addWidget(group);
    // The slider got its starting value before the signal was connected, so the label is filled by
    // hand.
    trckbrTimeoutChange();
    connect(trckbrTimeout, &QSlider::valueChanged, this, [this](int value) {
        // A drag may stop between the ticks: the position snaps to the nearest one.
        if (!loading_ && value % 30 != 0) {
            // Integer division rounds to the nearest tick: 100 gives 115 / 30 = 3, so 90, while
            // 105 gives 120 / 30 = 4, so 120. The call raises valueChanged again with a multiple
            // of 30, and that second pass updates the label.
            trckbrTimeout->setValue((value + 15) / 30 * 30);
            return;
        }
        trckbrTimeoutChange();
    });
}

// A part that is zero is left out: 60 gives only the minutes, 45 only the seconds, and 0 an empty
// text.
std::string TfraAccountGeneralAdvancedInfo::TimeoutText(int seconds) {
    const int m = seconds / 60;
    const int s = seconds % 60;
    std::string minutes = m == 0 ? "" : platform::FmtLoadStr(m == 1 ? sDMinute : sDMinutes, {m});
    std::string secs = s == 0 ? "" : platform::FmtLoadStr(s == 1 ? sDSecond : sDSeconds, {s});
    if (!minutes.empty() && !secs.empty()) return platform::Format("%0:s %1:s", {minutes, secs});
    return minutes.empty() ? secs : minutes;
}

void TfraAccountGeneralAdvancedInfo::trckbrTimeoutChange() {
    lblTimeout->setText(platform::StoredTextToQString(TimeoutText(trckbrTimeout->value())));
}

void TfraAccountGeneralAdvancedInfo::SetData(const TGeneralAccountProperties& general) {
    loading_ = true;
    // The slider's range applies here too: a stored 10 becomes 30, and 400 becomes 300.
    trckbrTimeout->setValue(general.ServerTimeout);
    loading_ = false;
    // setValue gives no signal when the value stays the same, so the label is refreshed in any
    // case.
    trckbrTimeoutChange();
}

void TfraAccountGeneralAdvancedInfo::GetData(TGeneralAccountProperties& general) const {
    general.ServerTimeout = trckbrTimeout->value();
}

}  // namespace config
