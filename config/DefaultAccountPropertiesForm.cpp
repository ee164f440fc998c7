/*
 * Lets the user change the default account properties in a tabbed dialog. The record is read once
 * at construction and copied into the frames; OK checks the frames, copies them back into the same
 * record and writes it. Keeping that record as a member means that values no frame sets are
 * written back as they were read. The dialog closes only after a successful write.
 */
#include "config/DefaultAccountPropertiesForm.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/AccountAdvancedTitleInfoFrame.h"
#include "config/AccountEventsInfoFrame.h"
#include "config/AccountGeneralAdvancedInfoFrame.h"
#include "config/AccountMailProgramInfoFrame.h"
#include "config/ConfigTexts.h"
#include "config/AccountReceiveMessagesInfoFrame.h"
#include "config/ProgramEntries.h"
#include "config/UiSupport.h"
#include "records/widgets/Help.h"
#include "records/ProgramsFile.h"

using records::ProgramTypeMailProgram;
using records::ReportUnableToWrite;
using records::TDefaultAccountPropertiesFile;

namespace config {

namespace {
constexpr int HelpContextDefaultAccountProperties = 1014;
}

TfrmDefaultAccountProperties::TfrmDefaultAccountProperties(QWidget* owner) : QDialog(owner) {
    setObjectName("frmDefaultAccountProperties");
    setWindowTitle(platform::LoadQStr(sDefaultAccountProperties));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(platform::LoadQStr(sYouCanSetTheDefaultProperties), this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    pgctrProperties = new QTabWidget(this);
    pgctrProperties->setObjectName("pgctrProperties");
    fraReceive = AddFramePage<TfraAccountReceiveMessagesInfo>(pgctrProperties, "tbshtRetrieving", sRetrieving);
    fraMailProgram = AddFramePage<TfraAccountMailProgramInfo>(pgctrProperties, "tbshtEmailProgram", sEmailProgramTab);
    fraEvents = AddFramePage<TfraAccountEventsInfo>(pgctrProperties, "tbshtEvents", sEvents);
    QWidget* advanced = AddTabPage(pgctrProperties, "tbshtAdvanced", sAdvanced);
    auto* advancedLayout = new QVBoxLayout(advanced);
    // The title frame takes no part in loading, checking or saving; the advanced values come from
    // the frame below it.
    advancedLayout->addWidget(fraAdvancedTitle = new TfraAccountAdvancedTitleInfo(advanced));
    advancedLayout->addWidget(fraGeneralAdvanced = new TfraAccountGeneralAdvancedInfo(advanced));
    advancedLayout->addStretch();
    layout->addWidget(pgctrProperties);

    AddDialogButtons(this, layout, [this] { btnOKClick(); }, btnOK, btnCancel, &btnHelp,
                     HelpContextDefaultAccountProperties);

    // Comes last because it fills the frames, which must exist by then.
    LoadProperties();
}

void TfrmDefaultAccountProperties::LoadProperties() {
    {
        // The inner block ends the file object's life as soon as the record is read, so it isn't
        // held while the dialog is open. SaveProperties makes a new one to write.
        TDefaultAccountPropertiesFile file;
        file.ReadRecord(record_);
    }
    fraReceive->SetData(record_.General);
    fraMailProgram->SetData(record_.General);
    fraEvents->SetData(record_.General);
    fraGeneralAdvanced->SetData(record_.General);
}

bool TfrmDefaultAccountProperties::CheckData() {
    // The chain stops at the first frame that fails, so a later one adds no second complaint. A
    // new frame with input must be added here and in the load and save steps.
    return fraReceive->CheckData() && fraMailProgram->CheckData() && fraEvents->CheckData() &&
           fraGeneralAdvanced->CheckData();
}

bool TfrmDefaultAccountProperties::SaveProperties() {
    fraReceive->GetData(record_.General);
    fraMailProgram->GetData(record_.General);
    fraEvents->GetData(record_.General);
    fraGeneralAdvanced->GetData(record_.General);
    // A mail program typed in the frame is added to the program entries first; if that fails, the
    // defaults are not written. A failed write further down does not take the entry back.
    if (!AddNewProgramEntries({{ProgramTypeMailProgram, record_.General.MailProgramPath}}, programsChanged_))
        return false;
    TDefaultAccountPropertiesFile file;
    if (!file.WriteRecord(record_)) {
        ReportUnableToWrite(file);
        return false;
    }
    return true;
}

void TfrmDefaultAccountProperties::btnOKClick() {
    if (!CheckData()) return;
    // After a failed save the dialog stays open with the fields as they were, ready for another
    // try.
    if (SaveProperties()) accept();
}

}  // namespace config
