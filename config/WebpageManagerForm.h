#pragma once
// "Webpage Manager": the web-page entries of "Programs.dat". A name can be
// edited in place; the new name, trimmed, is written at once unless it is
// empty or another web page has it.
#include <QString>

#include "config/ProgramManagerDialog.h"

namespace config {

class TfrmWebpageManager : public TProgramManagerDialog {
public:
    explicit TfrmWebpageManager(QWidget* owner);

    // The end of an in-place edit of the row's name: the name the row shows.
    QString lvwWebpageEdited(int row, const QString& text);

protected:
    bool RunEntryDialog(int32_t id, bool editMode, int32_t& entryId) override;

private:
    QTreeView* lvwWebpage;
};

}  // namespace config
