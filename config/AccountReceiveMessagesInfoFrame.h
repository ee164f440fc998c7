#pragma once
// How an account's messages are retrieved: whole up to a size limit and else
// the top lines, the top lines only, the header only, or whole.
#include <string>
#include <vector>

#include <QWidget>

class QComboBox;
class QRadioButton;
class QSpinBox;

namespace records {
class TGeneralAccountProperties;
}  // namespace records

namespace config {

class TfraAccountReceiveMessagesInfo : public QWidget {
public:
    explicit TfraAccountReceiveMessagesInfo(QWidget* parent = nullptr);

    // The line count of the chosen mode must be a whole number of at least 0.
    bool CheckData();
    void SetData(const records::TGeneralAccountProperties& general);
    // In the header-only and whole modes a line count that is no number keeps
    // the block's value.
    void GetData(records::TGeneralAccountProperties& general) const;
    void GetSummary(std::vector<std::string>& lines) const;
    void UpdateControls();

private:
    QRadioButton* optAllOrTop;
    QRadioButton* optTop;
    QRadioButton* optHeader;
    QRadioButton* optAll;
    QSpinBox* spnedtRetrieveAllInfoMaxKB;
    QComboBox* cboAllOrTopMsgLines;
    QComboBox* cboTopMsgLines;
};

}  // namespace config
