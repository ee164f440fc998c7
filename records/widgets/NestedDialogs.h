#pragma once
// Runs the dialogs that a dialog opens from inside itself (an entry dialog
// from a manager, the properties from a wizard, a filter editor from the
// filters). The dialog that opens one builds it and hands it here; the
// program runs it modally with its own event loop, and tests install a
// runner of their own that answers it in place, without waiting for a modal
// window to appear. Main thread only.
class QDialog;

namespace records::widgets {

class TNestedDialogs {
public:
    virtual ~TNestedDialogs() = default;
    // Runs the dialog to its end; its result (QDialog::Accepted, Rejected or
    // the code it ended with).
    virtual int Run(QDialog& dialog);
};

// The runner installed; the modal one until another is installed.
TNestedDialogs& NestedDialogs();
// Installs a runner; nullptr puts the modal one back.
void SetNestedDialogs(TNestedDialogs* runner);
// Runs the dialog through the runner installed.
inline int RunNestedDialog(QDialog& dialog) { return NestedDialogs().Run(dialog); }

}  // namespace records::widgets
