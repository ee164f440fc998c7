#pragma once
// The complaint-template editor: a new template, or an existing one opened by
// its path. OK checks description, subject and message text, saves the
// template and leaves the saved file's path in FileName.
#include <string>

#include <QDialog>

#include "records/ComplaintsFile.h"

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace filterui {

class TfrmAddEditComplaintsFile : public QDialog {
    Q_OBJECT
public:
    TfrmAddEditComplaintsFile(QWidget* owner, const std::string& fileName, bool editMode);

    void Init();
    bool CheckData();
    bool SaveFile();
    void btnOKClick();

    // After OK: the path of the saved template.
    const std::string& FileName() const { return fileName_; }

private:
    QLineEdit* edtDescription;
    QLineEdit* edtSubject;
    QLineEdit* edtFrom;
    QLineEdit* edtCc;
    QPlainTextEdit* mmMessageText;
    QCheckBox* chkAppendSubject;
    QCheckBox* chkIncludeHeaders;
    QCheckBox* chkIncludeMessage;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    void Build();

    std::string fileName_;
    bool editMode_;
    records::TComplaintsFile template_;
};

}  // namespace filterui
