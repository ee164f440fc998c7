/*
 * Keeps the current dialog runner in a function-local static, looked up anew for each dialog.
 */
#include "records/widgets/NestedDialogs.h"

#include <QDialog>

namespace records::widgets {

namespace {
TNestedDialogs*& Installed() {
    static TNestedDialogs* runner = nullptr;
    return runner;
}
}  // namespace

int TNestedDialogs::Run(QDialog& dialog) { return dialog.exec(); }

TNestedDialogs& NestedDialogs() {
    static TNestedDialogs modal;
    return Installed() ? *Installed() : modal;
}

// Only the pointer is kept: the runner must outlive its installation.
void SetNestedDialogs(TNestedDialogs* runner) { Installed() = runner; }

}  // namespace records::widgets
