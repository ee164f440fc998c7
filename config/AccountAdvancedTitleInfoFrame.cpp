/*
 * Shows one wrapped line of guidance text as a title widget, with no input and no state beyond its
 * label.
 */
#include "config/AccountAdvancedTitleInfoFrame.h"

#include <QLabel>
#include <QVBoxLayout>

#include "config/ConfigTexts.h"

namespace config {

TfraAccountAdvancedTitleInfo::TfraAccountAdvancedTitleInfo(QWidget* parent) : QWidget(parent) {
    setObjectName("fraAccountAdvancedTitleInfo");
    lblAdvancedPrompt = new QLabel(platform::LoadQStr(sPleaseInputSomeAdvancedSettingInformation), this);
    lblAdvancedPrompt->setObjectName("lblAdvancedPrompt");
    lblAdvancedPrompt->setWordWrap(true);
    // A wrapped label's height depends on its width, so a fixed width keeps the line breaks
    // steady.
    lblAdvancedPrompt->setFixedWidth(529);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblAdvancedPrompt);
}

}  // namespace config
