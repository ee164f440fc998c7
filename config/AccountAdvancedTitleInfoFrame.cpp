#include "config/AccountAdvancedTitleInfoFrame.h"

#include <QLabel>
#include <QVBoxLayout>

namespace config {

TfraAccountAdvancedTitleInfo::TfraAccountAdvancedTitleInfo(QWidget* parent) : QWidget(parent) {
    setObjectName("fraAccountAdvancedTitleInfo");
    lblAdvancedPrompt = new QLabel(
        "Please input some advanced setting information of account. In general, these properties will set as "
        "default.",
        this);
    lblAdvancedPrompt->setObjectName("lblAdvancedPrompt");
    lblAdvancedPrompt->setWordWrap(true);
    lblAdvancedPrompt->setFixedWidth(529);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblAdvancedPrompt);
}

}  // namespace config
