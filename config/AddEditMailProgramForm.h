#pragma once
// "Add Email Program" / "Email Program Properties": one mail-program entry of
// "Programs.dat". The target is kept as its canonical full path; leaving it
// or browsing fills an empty name and start folder from it. OK checks the
// fields, writes the entry and closes; Cancel writes nothing.
#include <cstdint>

#include "config/ProgramEntryDialog.h"

class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace config {

class TfrmAddEditMailProgram : public TProgramEntryDialog {
public:
    // id: the entry to edit; -1 when adding.
    TfrmAddEditMailProgram(QWidget* owner, int32_t id, bool editMode);

    void edtTargetExit();
    void btnTargetBrowseClick();
    void btnTestClick() override;
    void btnOKClick() override;

private:
    QLineEdit* edtName;
    QLineEdit* edtTarget;
    QPushButton* btnTargetBrowse;
    QLineEdit* edtParameters;
    QLineEdit* edtStartPosition;
    QComboBox* cboRunMode;
    QPlainTextEdit* mmComment;

    // The target trimmed and in canonical form, written back into the edit;
    // false (and the warning on the edit) when that form is too long to keep.
    bool TakeTarget(std::string& target);
};

}  // namespace config
