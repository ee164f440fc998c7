#pragma once
// What the mail-program and web-page managers share: the list of the
// entries of one type sorted by name, Add and Properties through the entry
// dialog, Delete after a question, and Changed for the caller, set by every
// change of the entries. Every change is written at once; Close only ends
// the dialog.
#include <cstdint>
#include <string>

#include <QDialog>

#include "records/widgets/NestedDialogs.h"

class QPushButton;
class QTreeView;
class QVBoxLayout;

namespace records {
class TProgramRecord;
}  // namespace records

namespace config {

class TProgramListModel;

class TProgramManagerDialog : public QDialog {
public:
    // Clears and refills the list from "Programs.dat" and selects the first row.
    void FillList();
    // Properties, Delete (and what the manager adds) only with a selected row.
    void UpdateButtons();
    // The selected row, -1 for none.
    int SelectedRow() const;

    void btnAddClick();
    void btnPropertiesClick();
    void btnDeleteClick();

    // Read by the caller after the modal run.
    bool Changed() const { return changed_; }

protected:
    bool changed_ = false;

    TProgramListModel* Model;
    QPushButton* btnAdd;
    QPushButton* btnProperties;
    QPushButton* btnDelete;
    QPushButton* btnClose;
    QPushButton* btnHelp;

    // listCaption and deleteQuestion: string-table numbers.
    TProgramManagerDialog(QWidget* owner, uint8_t type, const char* listName, int listCaption, int helpContext,
                          int deleteQuestion);

    // Runs the entry dialog (id -1 when adding); true after OK, with the
    // entry's id in entryId.
    virtual bool RunEntryDialog(int32_t id, bool editMode, int32_t& entryId) = 0;
    template <class TEntryDialog>
    bool RunEntry(int32_t id, bool editMode, int32_t& entryId) {
        TEntryDialog dialog(this, id, editMode);
        if (records::widgets::RunNestedDialog(dialog) != QDialog::Accepted) return false;
        entryId = dialog.EntryId();
        return true;
    }
    // Before the list is filled (the mail programs read their default here).
    virtual void BeforeFill() {}
    // The manager's own buttons that need a selected row.
    virtual void UpdateOwnButtons(bool selected) { (void)selected; }
    // A button under Add, Properties, Delete and those added before.
    QPushButton* AddButton(const char* name, int caption);
    // Selects the row (re-sorting first when asked), scrolls it into view
    // and updates the buttons.
    void SelectRow(int row, bool sort);

    QTreeView* List;
    uint8_t Type;

private:
    QVBoxLayout* ownButtons_;
    std::string deleteQuestion_;
};

}  // namespace config
