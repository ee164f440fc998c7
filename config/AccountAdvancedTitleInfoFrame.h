#pragma once
// The title of the Advanced pages of the account dialogs.
#include <QWidget>

class QLabel;

namespace config {

class TfraAccountAdvancedTitleInfo : public QWidget {
public:
    explicit TfraAccountAdvancedTitleInfo(QWidget* parent = nullptr);

private:
    QLabel* lblAdvancedPrompt;
};

}  // namespace config
