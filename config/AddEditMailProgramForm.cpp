/*
 * Edits one mail-program entry in the fields of a dialog and hands it to the base class to store.
 * The target field drives the others: leaving it or browsing turns the path into its canonical
 * form and derives a name and a start folder from it. Record and EditMode come from the base;
 * Record fills the fields when editing and is changed only after OK has passed its checks. Each
 * failed check puts its warning on the field concerned and leaves the dialog open.
 */
#include "config/AddEditMailProgramForm.h"

#include <algorithm>

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/ConfigTexts.h"
#include "config/ProgramEntries.h"
#include "config/UiSupport.h"
#include "platform/AsciiText.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Hooks.h"
#include "platform/QtText.h"
#include "platform/Shell.h"
#include "platform/TextCase.h"
#include "platform/Utf8.h"
#include "records/CommonProcs.h"
#include "records/SharedProcs.h"

using records::GetFullPathUpper;
using records::MaxStoredPathLength;
using records::ProgramNameFromPath;
using records::ProgramTypeMailProgram;
using records::StoredPathTooLongText;

namespace config {

namespace {

constexpr int HelpContextMailProgram = 1018;

std::string NotFoundText(const std::string& target) { return platform::FmtLoadStr(sTheTargetFileSDoesNot, {target}); }

}  // namespace

TfrmAddEditMailProgram::TfrmAddEditMailProgram(QWidget* owner, int32_t id, bool editMode)
    : TProgramEntryDialog(owner, ProgramTypeMailProgram, id, editMode, HelpContextMailProgram) {
    setObjectName("frmAddEditMailProgram");
    SetCaption(sEmailProgramEntryKind);
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    edtName = new QLineEdit(this);
    edtName->setObjectName("edtName");
    form->addRow(platform::LoadQStr(sName), edtName);
    auto* targetRow = new QHBoxLayout;
    edtTarget = new QLineEdit(this);
    edtTarget->setObjectName("edtTarget");
    btnTargetBrowse = new QPushButton(platform::LoadQStr(sBrowseKeyB), this);
    btnTargetBrowse->setObjectName("btnTargetBrowse");
    // Push buttons in a dialog are auto-default, so without this Enter in a field could open the
    // file choice.
    btnTargetBrowse->setAutoDefault(false);
    targetRow->addWidget(edtTarget, 1);
    targetRow->addWidget(btnTargetBrowse);
    form->addRow(platform::LoadQStr(sTarget), targetRow);
    edtParameters = new QLineEdit(this);
    edtParameters->setObjectName("edtParameters");
    form->addRow(platform::LoadQStr(sParameters), edtParameters);
    edtStartPosition = new QLineEdit(this);
    edtStartPosition->setObjectName("edtStartPosition");
    form->addRow(platform::LoadQStr(sStartupPosition), edtStartPosition);
    cboRunMode = new QComboBox(this);
    cboRunMode->setObjectName("cboRunMode");
    // The position in this list is what the entry stores as RunMode: 0 normal, 1 minimized, 2
    // maximized. Reordering the items would change the meaning of stored entries.
    cboRunMode->addItems(
        {platform::LoadQStr(sNormalWindow), platform::LoadQStr(sMinimized), platform::LoadQStr(sMaximized)});
    form->addRow(platform::LoadQStr(sRunMode), cboRunMode);
    mmComment = new QPlainTextEdit(this);
    mmComment->setObjectName("mmComment");
    mmComment->setFixedHeight(80);
    form->addRow(platform::LoadQStr(sComments), mmComment);
    edtTarget->setMinimumWidth(320);
    layout->addLayout(form);
    AddButtonRow(sTestKeyE);
    // The buddy of the target's label is the edit, not the row.
    if (auto* label = qobject_cast<QLabel*>(form->labelForField(targetRow))) label->setBuddy(edtTarget);

    SetByteLimit(edtName, 259);
    SetByteLimit(edtTarget, 259);
    SetByteLimit(edtParameters, 255);
    SetByteLimit(edtStartPosition, 259);
    if (EditMode) {
        edtName->setText(platform::StoredTextToQString(Record.Name));
        edtTarget->setText(platform::StoredTextToQString(Record.Path));
        edtParameters->setText(platform::StoredTextToQString(Record.Parameters));
        edtStartPosition->setText(platform::StoredTextToQString(Record.StartFolder));
        // A stored mode outside the list, such as 7, is shown as 0, and OK then stores that 0.
        // Modes 0 to 2 select their own item.
        cboRunMode->setCurrentIndex(Record.RunMode <= 2 ? Record.RunMode : 0);
    } else {
        cboRunMode->setCurrentIndex(0);
    }
    SetUpComment(mmComment);
    edtTarget->setFocus();

    OnLeave(edtTarget, [this] { edtTargetExit(); });
    connect(btnTargetBrowse, &QPushButton::clicked, this, [this] { btnTargetBrowseClick(); });
}

// The length is tested on the canonical form, not on the typed text, because that form is what
// gets stored and it can be the longer of the two. On failure the edit keeps the typed text,
// though target already holds the long form, so a caller must not use it after false.
bool TfrmAddEditMailProgram::TakeTarget(std::string& target) {
    const std::string typed = TrimEdit(edtTarget);
    target = GetFullPathUpper(typed);
    if (target.size() > MaxStoredPathLength)
        return FailCheck(edtTarget, StoredPathTooLongText(target));
    edtTarget->setText(platform::StoredTextToQString(target));
    return true;
}

void TfrmAddEditMailProgram::edtTargetExit() {
    const std::string typed = TrimEdit(edtTarget);
    const std::string target = GetFullPathUpper(typed);
    // A form too long to keep is refused on OK; until then the typed text stays.
    if (target.size() > MaxStoredPathLength) return;
    edtTarget->setText(platform::StoredTextToQString(target));
    // Just empty fields are filled, so leaving the target again never overwrites a name or folder
    // the user has entered.
    if (TrimEdit(edtName).empty()) edtName->setText(platform::StoredTextToQString(ProgramNameFromPath(target)));
    if (TrimEdit(edtStartPosition).empty())
        edtStartPosition->setText(platform::StoredTextToQString(StartFolderOf(target)));
}

void TfrmAddEditMailProgram::btnTargetBrowseClick() {
    // The old target must be read before the edit is changed: the file choice starts from it, and
    // the comparisons further down need it to tell derived values from typed ones.
    const std::string previous = platform::Trim(FromQ(edtTarget->text()));
    platform::TFileChoice choice;
    choice.filter = platform::LoadStr(sProgramFiles);
    choice.initialFolder = StartFolderOf(previous);
    choice.initialName = platform::ExtractFileName(previous);
    const std::string chosen = platform::UiHooks().ChooseOpenFile(choice);
    // No file was chosen, so the fields stay as they are.
    if (chosen.empty()) return;
    const std::string target = GetFullPathUpper(chosen);
    // Tested before the edit is touched, so a path that is too long leaves the previous target in
    // place.
    if (target.size() > MaxStoredPathLength) {
        FailCheck(edtTarget, StoredPathTooLongText(target));
        return;
    }
    edtTarget->setText(platform::StoredTextToQString(target));
    // What the user typed is kept; what came from the previous target follows the new one.
    const std::string name = TrimEdit(edtName);
    // A name equal to the one derived from the old target counts as derived, even in different
    // letter case, and is replaced. A name that differs from it is the user's own and stays.
    if (name.empty() || platform::AnsiSameText(name, ProgramNameFromPath(previous)))
        edtName->setText(platform::StoredTextToQString(ProgramNameFromPath(target)));
    const std::string folder = TrimEdit(edtStartPosition);
    // Unlike the name, the folder is compared exactly, so one that differs just in letter case
    // counts as typed and is kept.
    if (folder.empty() || folder == StartFolderOf(previous))
        edtStartPosition->setText(platform::StoredTextToQString(StartFolderOf(target)));
}

// Tries the target as it stands in the edit, without storing anything. The program is started with
// the target alone; the parameters, start position and run mode in the dialog play no part.
void TfrmAddEditMailProgram::btnTestClick() {
    const std::string target = TrimEdit(edtTarget);
    if (target.empty()) {
        ShowInformation(edtTarget, platform::LoadStr(sPleaseEnterATargetFileName));
        return;
    }
    if (!platform::FileExists(target)) {
        FailCheck(edtTarget, NotFoundText(target));
        return;
    }
    platform::StartProgram(target);
}

void TfrmAddEditMailProgram::btnOKClick() {
    const std::string name = TrimEdit(edtName);
    if (name.empty()) {
        FailCheck(edtName, platform::LoadStr(sEmailProgramNameCanTBe));
        return;
    }
    // Tested on the trimmed name, the same text that is stored, so blanks around a name can't make
    // it look new.
    if (NameTaken(name)) {
        FailCheck(edtName, platform::FmtLoadStr(sEmailProgramNameSAlreadyExist, {name}));
        return;
    }
    std::string target;
    // This must come before the tests below: PathTaken then compares the canonical form, the one
    // that entries keep, and two spellings of the same path are less likely to pass as different
    // targets. It has already shown its warning when it returns false.
    if (!TakeTarget(target)) return;
    if (target.empty()) {
        FailCheck(edtTarget, platform::LoadStr(sEmailProgramTargetCanTBe));
        return;
    }
    if (PathTaken(target)) {
        FailCheck(edtTarget, platform::FmtLoadStr(sEmailProgramTargetFileSAlready, {target}));
        return;
    }
    if (!platform::FileExists(target)) {
        FailCheck(edtTarget, NotFoundText(target));
        return;
    }
    // Record is first changed here, after the last test, so a refused OK leaves it as it was. The
    // name and target are trimmed; parameters and start folder are taken as typed.
    Record.Name = name;
    Record.Path = target;
    Record.Parameters = FromQ(edtParameters->text());
    Record.StartFolder = FromQ(edtStartPosition->text());
    // A combo box with no selection has index -1, which the cast alone would turn into 255; max
    // makes it 0, the normal window.
    Record.RunMode = static_cast<uint8_t>(std::max(0, cboRunMode->currentIndex()));
    Record.Comment = CommentText(mmComment);
    StoreAndClose();
}

}  // namespace config
