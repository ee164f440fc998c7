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
#include "config/AccountReceiveMessagesInfoFrame.h"
#include "config/ProgramEntries.h"
#include "config/UiSupport.h"
#include "records/widgets/Help.h"
#include "records/ProgramsFile.h"

namespace {
constexpr int HelpContextDefaultAccountProperties = 1014;
}

TfrmDefaultAccountProperties::TfrmDefaultAccountProperties(QWidget* owner) : QDialog(owner) {
    setObjectName("frmDefaultAccountProperties");
    setWindowTitle("Default Account Properties");
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(
        "You can set the default properties of accounts. When you create an account, the initial properties of the "
        "new account will be set as default here.",
        this);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    pgctrProperties = new QTabWidget(this);
    pgctrProperties->setObjectName("pgctrProperties");
    auto addPage = [this](const char* name, const char* caption) {
        auto* page = new QWidget(pgctrProperties);
        page->setObjectName(name);
        pgctrProperties->addTab(page, caption);
        return page;
    };
    QWidget* retrieving = addPage("tbshtRetrieving", "Retrieving");
    (new QVBoxLayout(retrieving))->addWidget(fraReceive = new TfraAccountReceiveMessagesInfo(retrieving));
    QWidget* program = addPage("tbshtEmailProgram", "Email program");
    (new QVBoxLayout(program))->addWidget(fraMailProgram = new TfraAccountMailProgramInfo(program));
    QWidget* events = addPage("tbshtEvents", "Events");
    (new QVBoxLayout(events))->addWidget(fraEvents = new TfraAccountEventsInfo(events));
    QWidget* advanced = addPage("tbshtAdvanced", "Advanced");
    auto* advancedLayout = new QVBoxLayout(advanced);
    advancedLayout->addWidget(fraAdvancedTitle = new TfraAccountAdvancedTitleInfo(advanced));
    advancedLayout->addWidget(fraGeneralAdvanced = new TfraAccountGeneralAdvancedInfo(advanced));
    advancedLayout->addStretch();
    layout->addWidget(pgctrProperties);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnOK = new QPushButton("OK", this);
    btnOK->setObjectName("btnOK");
    btnOK->setDefault(true);
    btnCancel = new QPushButton("Cancel", this);
    btnCancel->setObjectName("btnCancel");
    btnHelp = new QPushButton("&Help", this);
    btnHelp->setObjectName("btnHelp");
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    layout->addLayout(buttons);
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContextDefaultAccountProperties); });

    LoadProperties();
}

void TfrmDefaultAccountProperties::LoadProperties() {
    {
        TDefaultAccountPropertiesFile file;
        file.ReadRecord(record_);
    }
    fraReceive->SetData(record_.General);
    fraMailProgram->SetData(record_.General);
    fraEvents->SetData(record_.General);
    fraGeneralAdvanced->SetData(record_.General);
}

bool TfrmDefaultAccountProperties::CheckData() {
    return fraReceive->CheckData() && fraMailProgram->CheckData() && fraEvents->CheckData() &&
           fraGeneralAdvanced->CheckData();
}

void TfrmDefaultAccountProperties::SaveProperties() {
    fraReceive->GetData(record_.General);
    fraMailProgram->GetData(record_.General);
    fraEvents->GetData(record_.General);
    fraGeneralAdvanced->GetData(record_.General);
    if (AddNewProgramEntry(ProgramTypeMailProgram, record_.General.MailProgramPath)) ProgramsChanged = true;
    TDefaultAccountPropertiesFile file;
    file.WriteRecord(record_);
}

void TfrmDefaultAccountProperties::btnOKClick() {
    if (!CheckData()) return;
    SaveProperties();
    accept();
}
