#pragma once
// The mail program associated with an account (or with the default account
// properties), chosen by its path; the listed ones are the mail programs of
// "Programs.dat", read once when the frame is filled.
#include <string>
#include <vector>

#include <QWidget>

class QComboBox;
class QPushButton;

namespace records {
class TGeneralAccountProperties;
}  // namespace records

namespace config {

class TfraAccountMailProgramInfo : public QWidget {
public:
    explicit TfraAccountMailProgramInfo(QWidget* parent = nullptr);

    // Trims the path; empty, or an existing file.
    bool CheckData();
    void SetData(const records::TGeneralAccountProperties& general);
    void GetData(records::TGeneralAccountProperties& general) const;
    void GetSummary(std::vector<std::string>& lines) const;

    void btnMailProgramBrowseClick();
    void btnMailProgramTestClick();

private:
    QComboBox* cboMailProgram;
    QPushButton* btnMailProgramBrowse;
    QPushButton* btnMailProgramTest;
};

}  // namespace config
