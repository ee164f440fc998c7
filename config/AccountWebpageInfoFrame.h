#pragma once
// The web page associated with an account, chosen by its URL; the listed
// ones are the web pages of "Programs.dat", read once when the frame is
// filled. The URL is stored as typed (Test trims it).
#include <string>
#include <vector>

#include <QWidget>

class QComboBox;
class QPushButton;

namespace records {
class TAccountRecord;
}  // namespace records

namespace config {

class TfraAccountWebpageInfo : public QWidget {
public:
    explicit TfraAccountWebpageInfo(QWidget* parent = nullptr);

    void SetData(bool editMode, const records::TAccountRecord& record);
    void GetData(records::TAccountRecord& record) const;
    void GetSummary(std::vector<std::string>& lines) const;

    void btnWebpageTestClick();

private:
    QComboBox* cboWebpage;
    QPushButton* btnWebpageTest;
};

}  // namespace config
