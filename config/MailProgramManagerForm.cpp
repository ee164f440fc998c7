/*
 * Adapts the shared program list dialog to mail programs: it adds a default mark and two buttons,
 * one that makes the selected entry the default and one that runs the automatic search. The
 * programs file is opened anew for each operation and the model holds what is shown, so after a
 * write either the model's default id is updated or the list is filled again. changed_ is set by
 * the search only when it added entries.
 */
#include "config/MailProgramManagerForm.h"

#include <QHeaderView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTreeView>

#include "config/ConfigTexts.h"
#include "config/AddEditMailProgramForm.h"
#include "config/MailProgramDetection.h"
#include "config/ProgramEntries.h"
#include "config/ProgramListModel.h"
#include "config/UiSupport.h"
#include "records/ProgramsFile.h"

using records::ProgramTypeMailProgram;
using records::TProgramsFile;

namespace config {

namespace {

constexpr int HelpContextMailProgramManager = 1017;

// The default mark: a check mark.
QIcon DefaultMark() {
    // Drawn in code on a transparent 16 by 16 pixmap, so no image resource is needed.
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(30, 140, 60), 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(QPolygonF({QPointF(3, 8.5), QPointF(6.5, 12), QPointF(13, 4)}));
    return QIcon(pixmap);
}

}  // namespace

TfrmMailProgramManager::TfrmMailProgramManager(QWidget* owner)
    : TProgramManagerDialog(owner, ProgramTypeMailProgram, "lvwMailProgram", sEmailProgramKeyE,
                            HelpContextMailProgramManager, sDeletedShortcutOfEmailProgramCan) {
    setObjectName("frmMailProgramManager");
    setWindowTitle(platform::LoadQStr(sEmailProgramManager));
    // Another name for the base class's list, not a second view.
    lvwMailProgram = List;
    btnSetAsDefault = AddButton("btnSetAsDefault", sSetAsDefaultEmailProgram);
    btnSearchAutomatically = AddButton("btnSearchAutomatically", sSearchEmailProgramAutomatically);
    Model->SetDefaultMark(DefaultMark());
    List->header()->setStretchLastSection(true);
    List->header()->setSectionResizeMode(0, QHeaderView::Fixed);
    List->setColumnWidth(0, 55);
    List->setColumnWidth(1, 150);
    connect(btnSetAsDefault, &QPushButton::clicked, this, [this] { btnSetAsDefaultClick(); });
    connect(btnSearchAutomatically, &QPushButton::clicked, this, [this] { btnSearchAutomaticallyClick(); });
    // Called last, once the buttons, the mark and the columns are ready. It also has to be in this
    // constructor: while the base class constructor runs, virtual calls do not reach the overrides
    // of this class.
    FillList();
}

bool TfrmMailProgramManager::RunEntryDialog(int32_t id, bool editMode, int32_t& entryId) {
    return RunEntry<TfrmAddEditMailProgram>(id, editMode, entryId);
}

void TfrmMailProgramManager::BeforeFill() {
    TProgramsFile programs;
    // Reads the default from the file again, so a refill shows the stored state even after another
    // part of the program has changed it.
    Model->SetDefaultId(programs.GetDefaultProgramId());
}

// Needs btnSetAsDefault, so it must not be called before the constructor has created the button.
// The search button does not depend on the selection.
void TfrmMailProgramManager::UpdateOwnButtons(bool selected) { btnSetAsDefault->setEnabled(selected); }

void TfrmMailProgramManager::btnSetAsDefaultClick() {
    const int row = SelectedRow();
    if (row < 0) return;
    const int32_t id = Model->IdAt(row);
    bool written;
    {
        // The block destroys the file object before a failure message can open, so it is not held
        // while the user reads the message.
        TProgramsFile programs;
        written = programs.SetDefaultProgramId(id);
    }
    // Moving the mark in the model is enough, as no row was added or renamed. On failure the mark
    // stays where it was, in line with the file.
    if (written) Model->SetDefaultId(id);
    else FailCheck(List, ProgramsWriteFailedText());
}

void TfrmMailProgramManager::btnSearchAutomaticallyClick() {
    bool defaultChanged = false;
    const int added = AutoDetectMailPrograms(defaultChanged, true, true);
    // A changed default alone refreshes the list but does not count as a change to the entries,
    // the same as with btnSetAsDefaultClick.
    if (added > 0) changed_ = true;
    if (added > 0 || defaultChanged) FillList();
}

}  // namespace config
