#pragma once
// "Add Webpage" / "Webpage Properties": one web-page entry of "Programs.dat".
// Leaving the URL fills an empty name with it. OK checks the fields, writes
// the entry and closes; Cancel writes nothing. The URL's form is not checked.
#include <cstdint>

#include "config/ProgramEntryDialog.h"

class QLineEdit;
class QPlainTextEdit;

namespace config {

class TfrmAddEditWebpage : public TProgramEntryDialog {
public:
    // id: the entry to edit; -1 when adding.
    TfrmAddEditWebpage(QWidget* owner, int32_t id, bool editMode);

    void edtURLExit();
    void btnTestClick() override;
    void btnOKClick() override;

private:
    QLineEdit* edtName;
    QLineEdit* edtURL;
    QPlainTextEdit* mmComment;
};

}  // namespace config
