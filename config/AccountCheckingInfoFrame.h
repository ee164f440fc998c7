#pragma once
// An account's own checking schedule, or the program's default schedule
// (shown greyed, and stored afresh into the account on every save).
#include <QWidget>

class QCheckBox;
class QSpinBox;
class QTimeEdit;

namespace records {
class TAccountRecord;
}  // namespace records

namespace config {

class TfraAccountCheckingInfo : public QWidget {
public:
    explicit TfraAccountCheckingInfo(QWidget* parent = nullptr);

    bool CheckData() { return true; }
    void SetData(records::TAccountRecord& record);
    void GetData(records::TAccountRecord& record) const;
    void UpdateControls();
    // The program's default schedule from the settings into the record.
    static void LoadDefaults(records::TAccountRecord& record);

    void chkUseDefaultCheckingSettingsClick() { UpdateControls(); }

private:
    QCheckBox* chkUseDefaultCheckingSettings;
    QCheckBox* chkCheckOnStartup;
    QCheckBox* chkTimeCheck;
    QSpinBox* spnedtIntervalMinutes;
    QCheckBox* chkCheckAtSpecifiedTime;
    QTimeEdit* dtpSpecifiedTime;
};

}  // namespace config
