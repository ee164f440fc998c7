#pragma once
// What the mail-program and web-page entry dialogs share: the entry they
// edit (read from "Programs.dat" in edit mode, empty of their type when
// adding), the duplicate checks within the type, the write on OK and the
// row of buttons under the fields.
#include <cstdint>
#include <functional>
#include <string>

#include <QDialog>

#include "records/ProgramsFile.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace config {

class TProgramEntryDialog : public QDialog {
public:
    // Reads the entry with that id in edit mode; id is -1 when adding.
    TProgramEntryDialog(QWidget* owner, uint8_t type, int32_t id, bool editMode, int helpContext);

    // In edit mode, an entry that could not be read is told and the dialog
    // does not open (Rejected).
    int exec() override;

    int32_t EntryId() const { return entryId_; }

protected:
    bool EditMode;
    // The entry's id: the one given in edit mode, the new one after an add.
    int32_t entryId_;
    records::TProgramRecord Record;

    QPushButton* btnTest;
    QPushButton* btnOK;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    // "Add %s" or "%s Properties".
    void SetCaption(int entryKind);
    // Test, OK (default), Cancel and Help, right-aligned under the fields.
    void AddButtonRow(int testCaption);
    // Calls `left` when the edit loses the focus to another control of the
    // dialog (not when the dialog itself is left).
    void OnLeave(QLineEdit* edit, std::function<void()> left);
    // The comment memo with its byte limit, and its text in stored form.
    void SetUpComment(QPlainTextEdit* memo);
    std::string CommentText(const QPlainTextEdit* memo) const;

    // Another entry of the type has the name (ignoring case) or the path.
    bool NameTaken(const std::string& name);
    bool PathTaken(const std::string& path);
    // Adds or updates the entry and closes with OK; a write that fails keeps
    // the dialog open and tells the user.
    void StoreAndClose();

    virtual void btnTestClick() = 0;
    virtual void btnOKClick() = 0;

private:
    int helpContext_;
    bool loaded_ = true;
};

}  // namespace config
