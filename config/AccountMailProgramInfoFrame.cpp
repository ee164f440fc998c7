/*
 * Edits the path of an account's mail program in an editable combo box whose list offers the known
 * mail programs. SetData fills the list and the text, CheckData trims and tests the text, and
 * GetData copies it out as it stands. CheckData therefore belongs before GetData if the stored
 * path is to be trimmed and tested.
 */
#include "config/AccountMailProgramInfoFrame.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "config/ConfigTexts.h"
#include "config/UiSupport.h"
#include "platform/FileSystem.h"
#include "platform/Format.h"
#include "platform/Hooks.h"
#include "platform/QtText.h"
#include "platform/Shell.h"
#include "records/GeneralAccountProperties.h"
#include "config/ProgramEntries.h"
#include "records/ProgramsFile.h"

using records::ProgramTypeMailProgram;
using records::TGeneralAccountProperties;

namespace config {

TfraAccountMailProgramInfo::TfraAccountMailProgramInfo(QWidget* parent) : QWidget(parent) {
    setObjectName("fraAccountMailProgramInfo");
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(platform::LoadQStr(sYouCanSpecifyAnEmailProgram), this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    auto* row = new QHBoxLayout;
    auto* label = new QLabel(platform::LoadQStr(sEmailProgram), this);
    cboMailProgram = new QComboBox(this);
    cboMailProgram->setObjectName("cboMailProgram");
    cboMailProgram->setEditable(true);
    // Pressing Enter in the field must not add the typed path to the list of known programs.
    cboMailProgram->setInsertPolicy(QComboBox::NoInsert);
    label->setBuddy(cboMailProgram);
    btnMailProgramBrowse = new QPushButton(platform::LoadQStr(sBrowse), this);
    btnMailProgramBrowse->setObjectName("btnMailProgramBrowse");
    btnMailProgramTest = new QPushButton(platform::LoadQStr(sTest), this);
    btnMailProgramTest->setObjectName("btnMailProgramTest");
    row->addWidget(label);
    row->addWidget(cboMailProgram, 1);
    row->addWidget(btnMailProgramBrowse);
    row->addWidget(btnMailProgramTest);
    layout->addLayout(row);
    layout->addStretch();
    connect(btnMailProgramBrowse, &QPushButton::clicked, this, [this] { btnMailProgramBrowseClick(); });
    connect(btnMailProgramTest, &QPushButton::clicked, this, [this] { btnMailProgramTestClick(); });
}

void TfraAccountMailProgramInfo::SetData(const TGeneralAccountProperties& general) {
    SetByteLimit(cboMailProgram, 259);
    // The frame can be filled more than once; without this the programs would be listed again each
    // time.
    cboMailProgram->clear();
    for (const std::string& path : ListProgramPaths(ProgramTypeMailProgram))
        cboMailProgram->addItem(platform::StoredTextToQString(path));
    // Has to follow the filling of the list: adding the first item to an empty combo box selects
    // it and puts its path into the text. The account's path need not be among the listed ones.
    cboMailProgram->setEditText(platform::StoredTextToQString(general.MailProgramPath));
}

bool TfraAccountMailProgramInfo::CheckData() {
    const std::string path = TrimEdit(cboMailProgram);
    // An empty path is valid and means that no program is associated; GetSummary then shows the
    // text for nothing.
    if (path.empty() || platform::FileExists(path)) return true;
    return FailCheck(cboMailProgram, platform::FmtLoadStr(sEmailProgramSDoesnTExist, {path}));
}

void TfraAccountMailProgramInfo::GetData(TGeneralAccountProperties& general) const {
    general.MailProgramPath = FromQ(cboMailProgram->currentText());
}

void TfraAccountMailProgramInfo::GetSummary(std::vector<std::string>& lines) const {
    const std::string path = FromQ(cboMailProgram->currentText());
    lines.push_back(platform::LoadStr(sAssociatedEmailProgram) + (path.empty() ? platform::LoadStr(sNothing) : path));
}

void TfraAccountMailProgramInfo::btnMailProgramBrowseClick() {
    platform::TFileChoice choice;
    choice.filter = platform::LoadStr(sAllFiles);
    choice.initialName = FromQ(cboMailProgram->currentText());
    const std::string chosen = platform::UiHooks().ChooseOpenFile(choice);
    // An empty result leaves the present path alone. A chosen file goes only into the text, not
    // into the list, and is not tested until CheckData runs.
    if (!chosen.empty()) cboMailProgram->setEditText(platform::StoredTextToQString(chosen));
}

void TfraAccountMailProgramInfo::btnMailProgramTestClick() {
    if (!CheckData()) return;
    // Read only after CheckData, which has trimmed the field. Empty text passes that check but
    // cannot be started, so it gets its own message.
    const std::string path = FromQ(cboMailProgram->currentText());
    if (path.empty()) {
        ShowInformation(cboMailProgram, platform::LoadStr(sPleaseEnterAEmailProgramFile));
        return;
    }
    platform::StartProgram(path);
}

}  // namespace config
