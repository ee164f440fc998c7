#pragma once
// "Add Account": a six-page wizard that makes a new account from the default
// account properties. Back keeps everything typed, Next checks the page
// shown, Finish adds the account (result Accepted; NewAccountId is its id).
// Connection, checking schedule, time-out, the active switch and the ports
// keep the new-account defaults.
#include <cstdint>
#include <string>
#include <vector>

#include <QDialog>

#include "records/AccountsFile.h"

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace config {

class TfraAccountCommonInfo;
class TfraAccountEventsInfo;
class TfraAccountMailProgramInfo;
class TfraAccountMailServerInfo;
class TfraAccountReceiveMessagesInfo;
class TfraAccountWebpageInfo;

class TfrmAddAccount : public QDialog {
public:
    explicit TfrmAddAccount(QWidget* owner);

    void InitPages();
    // Shows the current page's title and buttons (and fills the summary).
    void ShowPage();
    bool CheckPage();
    void FillSummary();
    // False (with an error box) when the account could not be added.
    [[nodiscard]] bool SaveAccount();

    void btnPreviousClick();
    void btnNextOrFinishClick();

    // The summary lines of the pages' current contents.
    std::vector<std::string> SummaryLines();

    int32_t NewAccountId() const { return newAccountId_; }
    bool ProgramsChanged() const { return programsChanged_; }

private:
    int32_t newAccountId_ = -1;
    bool programsChanged_ = false;

    QLabel* lblStepTitle;
    QLabel* imgLogo;
    QStackedWidget* pgctrWizard;
    TfraAccountCommonInfo* fraCommon;
    TfraAccountMailServerInfo* fraMailServer;
    TfraAccountReceiveMessagesInfo* fraReceive;
    TfraAccountMailProgramInfo* fraMailProgram;
    TfraAccountWebpageInfo* fraWebpage;
    TfraAccountEventsInfo* fraEvents;
    QPlainTextEdit* mmSummaryInfo;
    QPushButton* btnPrevious;
    QPushButton* btnNextOrFinish;
    QPushButton* btnCancel;
    QPushButton* btnHelp;

    records::TAccountRecord record_;
};

}  // namespace config
