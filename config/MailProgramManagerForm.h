#pragma once
// "Email Program Manager": the mail-program entries of "Programs.dat" with
// the default mail program marked. Set as default writes the default at once
// without setting Changed; the automatic search adds what it finds and makes
// the desktop's default mail program the default.
#include "config/ProgramManagerDialog.h"

namespace config {

class TfrmMailProgramManager : public TProgramManagerDialog {
public:
    explicit TfrmMailProgramManager(QWidget* owner);

    void btnSetAsDefaultClick();
    void btnSearchAutomaticallyClick();

protected:
    bool RunEntryDialog(int32_t id, bool editMode, int32_t& entryId) override;
    void BeforeFill() override;
    void UpdateOwnButtons(bool selected) override;

private:
    QTreeView* lvwMailProgram;
    QPushButton* btnSetAsDefault;
    QPushButton* btnSearchAutomatically;
};

}  // namespace config
