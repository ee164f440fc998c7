/*
 * Edits one account through a set of frames spread over tabs. The constructor builds the controls
 * and calls LoadAccount, which reads the record into record_ and hands it to the frames; exec
 * refuses to open if that failed. OK runs CheckData, then SaveAccount, which lets the frames write
 * their parts back into record_ and stores it whole. Fields that no control covers therefore keep
 * the values that were read. The accounts file is opened for the load, the checks and the save,
 * not for the time the dialog is open.
 */
#include "config/AccountPropertiesForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "config/AccountAdvancedTitleInfoFrame.h"
#include "config/AccountCheckingInfoFrame.h"
#include "config/AccountCommonInfoFrame.h"
#include "config/AccountConnectionInfoFrame.h"
#include "config/AccountEventsInfoFrame.h"
#include "config/AccountGeneralAdvancedInfoFrame.h"
#include "config/AccountMailProgramInfoFrame.h"
#include "config/AccountMailServerInfoFrame.h"
#include "config/AccountReceiveMessagesInfoFrame.h"
#include "config/AccountWebpageInfoFrame.h"
#include "config/ConfigTexts.h"
#include "config/ProgramEntries.h"
#include "config/UiSupport.h"
#include "records/widgets/Help.h"
#include "platform/Hooks.h"
#include "records/Global.h"
#include "records/ProgramsFile.h"

using records::AppInfo;
using records::ProgramTypeMailProgram;
using records::ProgramTypeWebpage;
using records::TAccountsFile;

namespace config {

namespace {

constexpr int HelpContextAccountProperties = 1002;

}  // namespace

// Loading happens here, before the dialog is shown, but a constructor has no result to return, so
// a failed read is kept in loaded_ for exec to report.
TfrmAccountProperties::TfrmAccountProperties(QWidget* owner, bool focusPassword, int32_t accountId)
    : QDialog(owner), accountId_(accountId) {
    setObjectName("frmAccountProperties");
    setWindowTitle(platform::LoadQStr(sAccountProperties));
    auto* layout = new QVBoxLayout(this);
    pgctrProperties = new QTabWidget(this);
    pgctrProperties->setObjectName("pgctrProperties");
    pgctrProperties->setUsesScrollButtons(false);  // all eight tabs in view
    layout->addWidget(pgctrProperties);

    QWidget* general = AddTabPage(pgctrProperties, "tbshtGeneral", sGeneral);
    auto* generalLayout = new QVBoxLayout(general);
    fraCommon = new TfraAccountCommonInfo(general);
    generalLayout->addWidget(fraCommon);
    chkActive = new QCheckBox(platform::LoadQStr(sActive), general);
    chkActive->setObjectName("chkActive");
    generalLayout->addWidget(chkActive);
    generalLayout->addStretch();

    fraMailServer = AddFramePage<TfraAccountMailServerInfo>(pgctrProperties, "tbshtServer", sServer);
    fraConnection = AddFramePage<TfraAccountConnectionInfo>(pgctrProperties, "tbshtConnection", sConnection);
    fraChecking = AddFramePage<TfraAccountCheckingInfo>(pgctrProperties, "tbshtChecking", sChecking);
    fraReceive = AddFramePage<TfraAccountReceiveMessagesInfo>(pgctrProperties, "tbshtRetrieving", sRetrieving);
    QWidget* program = AddTabPage(pgctrProperties, "tbshtEmailProgram", sEmailProgramTab);
    auto* programLayout = new QVBoxLayout(program);
    programLayout->addWidget(fraMailProgram = new TfraAccountMailProgramInfo(program));
    programLayout->addWidget(fraWebpage = new TfraAccountWebpageInfo(program));
    fraEvents = AddFramePage<TfraAccountEventsInfo>(pgctrProperties, "tbshtEvents", sEvents);

    QWidget* advanced = AddTabPage(pgctrProperties, "tbshtAdvanced", sAdvanced);
    auto* advancedLayout = new QVBoxLayout(advanced);
    // This frame takes no part in loading, checking or saving.
    advancedLayout->addWidget(fraAdvancedTitle = new TfraAccountAdvancedTitleInfo(advanced));
    auto* ports = new QGroupBox(platform::LoadQStr(sServerPortNumbers), advanced);
    auto* portGrid = new QGridLayout(ports);
    edtIncomingPort = new QLineEdit(ports);
    edtIncomingPort->setObjectName("edtIncomingPort");
    btnSetIncomingPortAsDefault = new QPushButton(platform::LoadQStr(sDefault), ports);
    btnSetIncomingPortAsDefault->setObjectName("btnSetIncomingPortAsDefault");
    edtOutgoingPort = new QLineEdit(ports);
    edtOutgoingPort->setObjectName("edtOutgoingPort");
    btnSetOutgoingPortAsDefault = new QPushButton(platform::LoadQStr(sDefaultKeyE), ports);
    btnSetOutgoingPortAsDefault->setObjectName("btnSetOutgoingPortAsDefault");
    auto* incomingLabel = new QLabel(platform::LoadQStr(sIncomingMailPOP3), ports);
    incomingLabel->setBuddy(edtIncomingPort);
    auto* outgoingLabel = new QLabel(platform::LoadQStr(sOutgoingMailSMTP), ports);
    outgoingLabel->setBuddy(edtOutgoingPort);
    portGrid->addWidget(incomingLabel, 0, 0);
    portGrid->addWidget(edtIncomingPort, 0, 1);
    portGrid->addWidget(btnSetIncomingPortAsDefault, 0, 2);
    portGrid->addWidget(outgoingLabel, 1, 0);
    portGrid->addWidget(edtOutgoingPort, 1, 1);
    portGrid->addWidget(btnSetOutgoingPortAsDefault, 1, 2);
    portGrid->setColumnStretch(3, 1);
    advancedLayout->addWidget(ports);
    advancedLayout->addWidget(fraGeneralAdvanced = new TfraAccountGeneralAdvancedInfo(advanced));
    advancedLayout->addStretch();

    // OK gets its own handler instead of accept, so that failed checks or a failed save leave the
    // dialog open with the user's input.
    AddDialogButtons(this, layout, [this] { btnOKClick(); }, btnOK, btnCancel, &btnHelp, HelpContextAccountProperties);
    connect(btnSetIncomingPortAsDefault, &QPushButton::clicked, this, [this] { btnSetIncomingPortAsDefaultClick(); });
    connect(btnSetOutgoingPortAsDefault, &QPushButton::clicked, this, [this] { btnSetOutgoingPortAsDefaultClick(); });
    connect(edtIncomingPort, &QLineEdit::textChanged, this, [this] { edtIncomingPortChange(); });
    // Both port boxes share one handler, since it refreshes both Default buttons.
    connect(edtOutgoingPort, &QLineEdit::textChanged, this, [this] { edtIncomingPortChange(); });

    programsChanged_ = false;
    // Needs every frame and control above to exist, because LoadAccount fills them directly.
    loaded_ = LoadAccount();
    if (focusPassword) {
        // The tab widget knows its pages, not the frames inside them, so the page is reached as
        // the frame's parent. The tab is switched first because a control on a hidden page cannot
        // take the focus.
        pgctrProperties->setCurrentWidget(fraMailServer->parentWidget());
        fraMailServer->FocusIncomingPassword();
    }
}

// Tells the user about an unreadable account in place of opening. The result is set as well as
// returned, so a caller asking result() later gets the same answer.
int TfrmAccountProperties::exec() {
    if (!loaded_) {
        ReportRecordNotRead(records::GetAccountsFileName());
        setResult(Rejected);
        return Rejected;
    }
    return QDialog::exec();
}

// Reads the account and spreads it over the controls. On failure it returns before touching them.
// The inner block lets go of the file before the frames are filled.
bool TfrmAccountProperties::LoadAccount() {
    {
        TAccountsFile accounts;
        if (!accounts.FindById(record_, accountId_)) return false;
    }
    fraCommon->SetData(true, record_);
    fraMailServer->SetData(true, record_);
    fraConnection->SetData(record_.General, false, record_.UseOwnConnectionSettings);
    fraChecking->SetData(record_);
    fraReceive->SetData(record_.General);
    fraMailProgram->SetData(record_.General);
    fraWebpage->SetData(true, record_);
    fraEvents->SetData(record_.General);
    fraGeneralAdvanced->SetData(record_.General);
    chkActive->setChecked(record_.Active);
    edtIncomingPort->setText(QString::number(record_.IncomingPort));
    edtOutgoingPort->setText(QString::number(record_.OutgoingPort));
    edtIncomingPortChange();
    return true;
}

// Greys a Default button while its box already holds the standard port, 110 for POP3 or 25 for
// SMTP. With 995 as incoming port the button is enabled; pressing it writes 110, the text change
// leads back here, and the button goes grey.
void TfrmAccountProperties::edtIncomingPortChange() {
    btnSetIncomingPortAsDefault->setEnabled(WholeNumberOrMinusOne(edtIncomingPort->text()) != 110);
    btnSetOutgoingPortAsDefault->setEnabled(WholeNumberOrMinusOne(edtOutgoingPort->text()) != 25);
}

void TfrmAccountProperties::btnSetIncomingPortAsDefaultClick() { edtIncomingPort->setText("110"); }

void TfrmAccountProperties::btnSetOutgoingPortAsDefaultClick() { edtOutgoingPort->setText("25"); }

// Stops at the first failure, so the user deals with one problem at a time. The common and server
// frames check against the accounts file and share one open object, which is gone before the
// remaining checks run. The edited account's id goes along with them.
bool TfrmAccountProperties::CheckData() {
    {
        TAccountsFile accounts;
        if (!fraCommon->CheckData(true, accounts, accountId_)) return false;
        if (!fraMailServer->CheckData(true, accounts, accountId_)) return false;
    }
    if (!fraConnection->CheckData() || !fraChecking->CheckData() || !fraReceive->CheckData() ||
        !fraMailProgram->CheckData() || !fraEvents->CheckData() || !fraGeneralAdvanced->CheckData())
        return false;
    // SaveAccount converts the port texts without a further test, so these two checks must pass
    // before it runs.
    if (!IsValidPort(edtIncomingPort->text()))
        return FailCheck(edtIncomingPort, platform::LoadStr(sEnterValidIncomingPort));
    if (!IsValidPort(edtOutgoingPort->text()))
        return FailCheck(edtOutgoingPort, platform::LoadStr(sEnterValidOutgoingPort));
    return true;
}

// Expects CheckData to have passed, as btnOKClick ensures. Collects the frames' values into
// record_, adds new program entries, then writes the account. After a failure record_ already
// holds the new values, which does no harm: the next OK collects them all again.
bool TfrmAccountProperties::SaveAccount() {
    record_.Id = accountId_;
    fraCommon->GetData(record_);
    fraMailServer->GetData(record_);
    // The frame reports this setting through a pointer, so it goes through a local that starts
    // with the present value; if the frame does not set it, the setting stays as it was.
    bool ownConnection = record_.UseOwnConnectionSettings;
    fraConnection->GetData(record_.General, &ownConnection);
    record_.UseOwnConnectionSettings = ownConnection;
    fraChecking->GetData(record_);
    fraReceive->GetData(record_.General);
    fraMailProgram->GetData(record_.General);
    fraWebpage->GetData(record_);
    fraEvents->GetData(record_.General);
    fraGeneralAdvanced->GetData(record_.General);
    record_.Active = chkActive->isChecked();
    record_.IncomingPort = WholeNumberOrMinusOne(edtIncomingPort->text());
    record_.OutgoingPort = WholeNumberOrMinusOne(edtOutgoingPort->text());
    // Comes before the account is written, so a failure here leaves the stored account unchanged.
    // If the account write fails instead, entries already added remain, and programsChanged_ still
    // tells the caller even when the user then cancels.
    if (!AddNewProgramEntries({{ProgramTypeMailProgram, record_.General.MailProgramPath},
                               {ProgramTypeWebpage, record_.WebpageUrl}},
                              programsChanged_))
        return false;
    TAccountsFile accounts;
    // Stored under the id the dialog was opened with, which was also put into the record above.
    if (!accounts.UpdateAccount(record_, accountId_)) {
        platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName,
                                        platform::LoadStr(sTheAccountCouldNotBeSaved));
        return false;
    }
    return true;
}

void TfrmAccountProperties::btnOKClick() {
    if (!CheckData()) return;
    // The dialog closes as Accepted only after the account was written, so callers can take that
    // result as a sign to read the account again.
    if (SaveAccount()) accept();
}

}  // namespace config
