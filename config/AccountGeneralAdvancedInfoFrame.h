#pragma once
// How long an account's server may stay silent: 30 to 300 seconds in steps
// of 30, with the time shown in minutes and seconds.
#include <string>

#include <QWidget>

class QLabel;
class QSlider;

namespace records {
class TGeneralAccountProperties;
}  // namespace records

namespace config {

class TfraAccountGeneralAdvancedInfo : public QWidget {
public:
    explicit TfraAccountGeneralAdvancedInfo(QWidget* parent = nullptr);

    bool CheckData() { return true; }
    void SetData(const records::TGeneralAccountProperties& general);
    void GetData(records::TGeneralAccountProperties& general) const;
    void trckbrTimeoutChange();

    // "1 minute 30 seconds" and the like.
    static std::string TimeoutText(int seconds);

private:
    QSlider* trckbrTimeout;
    QLabel* lblTimeout;

    bool loading_ = false;
};

}  // namespace config
