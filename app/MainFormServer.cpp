// The message commands that need a mail server, and re-filtering: the
// window's handlers, carried out by its server commands presenter
// (app/ServerCommandsPresenter), and the progress panel of a run.
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QStatusBar>
#include <QToolButton>

#include "app/MainForm.h"
#include "app/ServerCommandsPresenter.h"
#include "checking/ApplyFilters.h"
#include "checking/CheckAccounts.h"
#include "filtering/InboxFile.h"
#include "platform/QtText.h"
#include "records/RecordTexts.h"
#include "app/AppTexts.h"

using app::models::TMessageItemData;
using filtering::TInboxFile;

namespace app {

TInboxFile* TfrmMain::ReadRowRecord(const TMessageItemData& data, uint8_t fields) {
    TAccountInfo* info = AccountInfoOf(data.AccountId);
    TInboxFile* inbox = info ? info->GetInboxFile() : nullptr;
    if (!inbox || !checking::ReadStoredMessage(*inbox, data.RecordPos, fields, *MessageBuffer)) return nullptr;
    return inbox;
}

void TfrmMain::CreateApplyFiltersProgress() {
    pnlApplyFilters = new QWidget(stsbrMain);
    pnlApplyFilters->setObjectName("pnlApplyFilters");
    auto* layout = new QHBoxLayout(pnlApplyFilters);
    layout->setContentsMargins(0, 0, 0, 0);
    prgbrApplyFilters = new QProgressBar(pnlApplyFilters);
    prgbrApplyFilters->setObjectName("prgbrApplyFilters");
    prgbrApplyFilters->setFormat(platform::LoadQStr(sApplyingFilters) + " %p%");
    prgbrApplyFilters->setFixedWidth(150);
    btnApplyFiltersCancel = new QToolButton(pnlApplyFilters);
    btnApplyFiltersCancel->setObjectName("btnApplyFiltersCancel");
    btnApplyFiltersCancel->setText(platform::LoadQStr(sCancel));
    btnApplyFiltersCancel->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Clicking it leaves the focus where the user works.
    btnApplyFiltersCancel->setFocusPolicy(Qt::NoFocus);
    // Showing the progress changes nothing but the status bar: no higher
    // than its texts, and no wider than the window has room for (in a
    // narrow window it is cut, the window does not grow).
    const int height = StatusPanels[0]->sizeHint().height();
    prgbrApplyFilters->setMaximumHeight(height);
    btnApplyFiltersCancel->setMaximumHeight(height);
    pnlApplyFilters->setMinimumWidth(1);
    layout->addWidget(prgbrApplyFilters);
    layout->addWidget(btnApplyFiltersCancel);
    stsbrMain->addPermanentWidget(pnlApplyFilters);
    pnlApplyFilters->hide();
    connect(btnApplyFiltersCancel, &QToolButton::clicked, this, [this] { serverCommands_->CancelApplyFilters(); });
}

bool TfrmMain::ApplyingFilters() const { return serverCommands_->ApplyingFilters(); }

bool TfrmMain::BusyBesidesUpdateCheck() const {
    return (CheckManager && CheckManager->IsChecking()) || ApplyingFilters();
}

void TfrmMain::actnMessageApplyFiltersExecute() { serverCommands_->ApplyFiltersToSelected(); }
void TfrmMain::actnMessageQuickOperateAllApplyFiltersExecute() { serverCommands_->ApplyFiltersToAll(); }
void TfrmMain::actnMessageKillExecute() { serverCommands_->Kill(); }
void TfrmMain::actnMessageKillAllSpamExecute() { serverCommands_->KillAllSpam(); }
void TfrmMain::actnMessageSendErrorMessageExecute() { serverCommands_->SendErrorMessage(); }
void TfrmMain::actnMessageComplainExecute() { serverCommands_->Complain(); }
void TfrmMain::actnMessageForwardExecute() { serverCommands_->Forward(); }
void TfrmMain::actnMessageRetrieveExecute() { serverCommands_->Retrieve(); }
void TfrmMain::actnMessageReportSpamExecute() { serverCommands_->ReportSpam(); }
void TfrmMain::actnAccountAdvancedClearInboxOnServerExecute() { serverCommands_->ClearInboxOnServer(); }

}  // namespace app
