/*
 * Runs a wizard whose pages are frames filled from one record of new-account defaults. The frames
 * hold the user's input while he moves back and forth; the record is filled from them again on
 * Finish, just before saving. Next lets a page go only when its check passes, so the summary is
 * reached with the earlier pages checked. ShowPage must follow each change of page, since it sets
 * the title and buttons and refills the summary.
 */
#include "config/AddAccountForm.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "config/AccountCommonInfoFrame.h"
#include "config/AccountEventsInfoFrame.h"
#include "config/AccountMailProgramInfoFrame.h"
#include "config/AccountMailServerInfoFrame.h"
#include "config/AccountReceiveMessagesInfoFrame.h"
#include "config/AccountWebpageInfoFrame.h"
#include "config/ConfigTexts.h"
#include "config/ProgramEntries.h"
#include "config/UiSupport.h"
#include "platform/QtText.h"
#include "records/widgets/Help.h"
#include "platform/Hooks.h"
#include "records/Global.h"
#include "records/ProgramsFile.h"
#include "records/widgets/ControlProcs.h"

using records::AppInfo;
using records::ProgramTypeMailProgram;
using records::ProgramTypeWebpage;
using records::TAccountsFile;

namespace config {

using records::widgets::AddMemoLine;
using records::widgets::ScrollWindowToTop;
using records::widgets::ShowHelpContext;

namespace {

constexpr int HelpContextAddAccount = 1002;
// The index of the last page. It must match the order in which the constructor adds the pages: 0
// to 4 take input, 5 is the summary and turns Next into Finish.
constexpr int SummaryPage = 5;

// Indexed by the page number, so the order here must be that of the pages in pgctrWizard, with one
// title for each page.
const int StepTitles[] = {sGeneralInformation,      sMailServerInformation,       sRetrieveModeInformation,
                          sEmailProgramInformation, sEventsAndActionsInformation, sSummaryInformation};

}  // namespace

TfrmAddAccount::TfrmAddAccount(QWidget* owner) : QDialog(owner) {
    setObjectName("frmAddAccount");
    setWindowTitle(platform::LoadQStr(sAddAccount));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QHBoxLayout;
    lblStepTitle = new QLabel(this);
    lblStepTitle->setObjectName("lblStepTitle");
    QFont titleFont = lblStepTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    lblStepTitle->setFont(titleFont);
    imgLogo = new QLabel(this);
    imgLogo->setObjectName("imgLogo");
    header->addWidget(lblStepTitle, 1);
    header->addWidget(imgLogo);
    layout->addLayout(header);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);

    pgctrWizard = new QStackedWidget(this);
    pgctrWizard->setObjectName("pgctrWizard");
    // The order of these addWidget calls fixes the page numbers that StepTitles, SummaryPage and
    // CheckPage rely on. Inserting or moving a page means changing those three as well.
    pgctrWizard->addWidget(fraCommon = new TfraAccountCommonInfo(pgctrWizard));
    pgctrWizard->addWidget(fraMailServer = new TfraAccountMailServerInfo(pgctrWizard));
    pgctrWizard->addWidget(fraReceive = new TfraAccountReceiveMessagesInfo(pgctrWizard));
    // The mail program and the web page share page 3, so two frames sit in one plain widget. The
    // zero margins keep that wrapper from indenting them further than the frames that are pages
    // themselves.
    auto* programPage = new QWidget(pgctrWizard);
    auto* programLayout = new QVBoxLayout(programPage);
    programLayout->setContentsMargins(0, 0, 0, 0);
    programLayout->addWidget(fraMailProgram = new TfraAccountMailProgramInfo(programPage));
    programLayout->addWidget(fraWebpage = new TfraAccountWebpageInfo(programPage));
    pgctrWizard->addWidget(programPage);
    pgctrWizard->addWidget(fraEvents = new TfraAccountEventsInfo(pgctrWizard));
    auto* summaryPage = new QWidget(pgctrWizard);
    auto* summaryLayout = new QVBoxLayout(summaryPage);
    auto* prompt = new QLabel(platform::LoadQStr(sPleaseCheckTheInformationBelowClick), summaryPage);
    prompt->setWordWrap(true);
    summaryLayout->addWidget(prompt);
    mmSummaryInfo = new QPlainTextEdit(summaryPage);
    mmSummaryInfo->setObjectName("mmSummaryInfo");
    mmSummaryInfo->setReadOnly(true);
    mmSummaryInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    summaryLayout->addWidget(mmSummaryInfo);
    pgctrWizard->addWidget(summaryPage);
    layout->addWidget(pgctrWizard, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    btnPrevious = new QPushButton(platform::LoadQStr(sBack), this);
    btnPrevious->setObjectName("btnPrevious");
    btnNextOrFinish = new QPushButton(platform::LoadQStr(sNext), this);
    btnNextOrFinish->setObjectName("btnNextOrFinish");
    // Makes Enter act as Next, or as Finish on the last page.
    btnNextOrFinish->setDefault(true);
    btnCancel = new QPushButton(platform::LoadQStr(sCancel), this);
    btnCancel->setObjectName("btnCancel");
    btnHelp = new QPushButton(platform::LoadQStr(sHelp), this);
    btnHelp->setObjectName("btnHelp");
    buttons->addWidget(btnPrevious);
    buttons->addWidget(btnNextOrFinish);
    buttons->addWidget(btnCancel);
    buttons->addWidget(btnHelp);
    layout->addLayout(buttons);

    connect(btnPrevious, &QPushButton::clicked, this, [this] { btnPreviousClick(); });
    connect(btnNextOrFinish, &QPushButton::clicked, this, [this] { btnNextOrFinishClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btnHelp, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContextAddAccount); });

    newAccountId_ = -1;
    // The defaults must be in the record before InitPages, which copies them into the frames.
    // ShowPage comes last because it needs the finished pages; it starts on page 0, the stack's
    // current page once the first widget is added.
    record_.SetNewAccountDefaults();
    InitPages();
    ShowPage();
}

void TfrmAddAccount::InitPages() {
    const QIcon icon = QApplication::windowIcon();
    // Uses the application's icon when one is set and falls back to the drawn logo, both at size
    // 48.
    imgLogo->setPixmap(icon.isNull() ? ProgramLogo(48) : icon.pixmap(48, 48));
    // The false tells the frame that it serves a new account, not the editing of a stored one. The
    // frames that take just the General part need no such flag.
    fraCommon->SetData(false, record_);
    fraMailServer->SetData(false, record_);
    fraReceive->SetData(record_.General);
    fraMailProgram->SetData(record_.General);
    fraEvents->SetData(record_.General);
    fraWebpage->SetData(false, record_);
}

void TfrmAddAccount::ShowPage() {
    const int page = pgctrWizard->currentIndex();
    lblStepTitle->setText(platform::LoadQStr(StepTitles[page]));
    // Filled on every arrival, not once, so that changes made after going Back appear in the
    // summary.
    if (page == SummaryPage) FillSummary();
    btnPrevious->setEnabled(page > 0);
    btnNextOrFinish->setText(page == SummaryPage ? platform::LoadQStr(sFinish) : platform::LoadQStr(sNext));
}

// Asks the frames, not record_, because the record still holds the defaults until SaveAccount
// runs. Each frame appends to the same list, so the call order is the order of the summary.
std::vector<std::string> TfrmAddAccount::SummaryLines() {
    std::vector<std::string> lines;
    fraCommon->GetSummary(lines);
    fraMailServer->GetSummary(lines);
    fraReceive->GetSummary(lines);
    fraMailProgram->GetSummary(lines);
    fraWebpage->GetSummary(lines);
    fraEvents->GetSummary(lines);
    return lines;
}

void TfrmAddAccount::FillSummary() {
    // Clearing first keeps a second visit to the page from repeating the lines of the first.
    mmSummaryInfo->clear();
    for (const std::string& line : SummaryLines()) AddMemoLine(mmSummaryInfo, platform::StoredTextToQString(line));
    ScrollWindowToTop(mmSummaryInfo);
    // Appending text can leave the view at the end; putting the cursor at the start as well keeps
    // the beginning of the summary in sight.
    QTextCursor cursor = mmSummaryInfo->textCursor();
    cursor.movePosition(QTextCursor::Start);
    mmSummaryInfo->setTextCursor(cursor);
}

// Checks the page shown and no other. The accounts file object lives just for the one check, in
// its own braces, which the switch also needs because a later case may not jump past its
// construction. The false and -1 say that no stored account is being edited. The summary takes no
// input and so passes by default.
bool TfrmAddAccount::CheckPage() {
    switch (pgctrWizard->currentIndex()) {
        case 0: {
            TAccountsFile accounts;
            return fraCommon->CheckData(false, accounts, -1);
        }
        case 1: {
            TAccountsFile accounts;
            return fraMailServer->CheckData(false, accounts, -1);
        }
        case 2: return fraReceive->CheckData();
        case 3: return fraMailProgram->CheckData();
        case 4: return fraEvents->CheckData();
        default: return true;
    }
}

// Going back makes no check, so a half-filled page can be left this way; it is checked when Next
// is pressed on it again.
void TfrmAddAccount::btnPreviousClick() {
    if (pgctrWizard->currentIndex() == 0) return;
    pgctrWizard->setCurrentIndex(pgctrWizard->currentIndex() - 1);
    ShowPage();
}

// From page 4, a passed check moves to 5 and shows the summary; on page 5 the same button saves.
// The dialog closes only when the save succeeds, so after a failure the user's input is still
// there for another try.
void TfrmAddAccount::btnNextOrFinishClick() {
    if (!CheckPage()) return;
    if (pgctrWizard->currentIndex() < SummaryPage) {
        pgctrWizard->setCurrentIndex(pgctrWizard->currentIndex() + 1);
        ShowPage();
        return;
    }
    if (SaveAccount()) accept();
}

bool TfrmAddAccount::SaveAccount() {
    fraCommon->GetData(record_);
    fraMailServer->GetData(record_);
    fraReceive->GetData(record_.General);
    fraMailProgram->GetData(record_.General);
    fraWebpage->GetData(record_);
    fraEvents->GetData(record_.General);
    // The program entries come before the account: if they can't be added, no account is written.
    // An account that fails afterwards does not undo them, which is why programsChanged_ is kept
    // apart from the dialog's result.
    if (!AddNewProgramEntries({{ProgramTypeMailProgram, record_.General.MailProgramPath},
                               {ProgramTypeWebpage, record_.WebpageUrl}},
                              programsChanged_))
        return false;
    TAccountsFile accounts;
    if (!accounts.AddAccount(record_)) {
        platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName,
                                        platform::LoadStr(sTheAccountCouldNotBeAdded));
        return false;
    }
    // The id is read after AddAccount has succeeded; until then NewAccountId stays -1.
    newAccountId_ = record_.Id;
    return true;
}

}  // namespace config
