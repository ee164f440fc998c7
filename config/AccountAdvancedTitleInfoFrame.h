#pragma once
// The title of the Advanced pages of the account dialogs.
#include <QWidget>

class QLabel;

class TfraAccountAdvancedTitleInfo : public QWidget {
public:
    explicit TfraAccountAdvancedTitleInfo(QWidget* parent = nullptr);
    QLabel* lblAdvancedPrompt;
};
