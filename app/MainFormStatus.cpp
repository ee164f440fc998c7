// The check-status pane with its log tabs, the status bar and the tray icon:
// log lines, the panels, the tray's modes with their pictures, animation and
// hints, the new-mail report, and the tray and log pop-ups.
#include "app/MainForm.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>

#include "checking/CheckAccountResults.h"
#include "checking/CheckAccounts.h"
#include "platform/Format.h"
#include "platform/QtText.h"
#include "records/Global.h"
#include "records/Settings.h"
#include "app/AppTexts.h"

using records::AppInfo;
using records::TSettings;

namespace app {

namespace {
std::string Title() { return AppInfo.ProductName; }
}  // namespace

// ---------------------------------------------------------------------------
// Log tabs

std::string TfrmMain::FormatLogLine(const std::string& text) { return platform::DateTimeToStr(platform::Now()) + " " + text; }

void TfrmMain::AddLog(const std::string& text, checking::TLogColour colour) {
    AddAccountLog(-1, text, colour);
}

void TfrmMain::AddAccountLog(int32_t accountId, const std::string& text, checking::TLogColour colour) {
    // A log line never disturbs the caller.
    try {
        if (AccountLogs.find(accountId) == AccountLogs.end()) return;
        HeldLogLines[accountId].push_back({FormatLogLine(text), colour});
        ScheduleHeldChanges();
    } catch (...) {
    }
}

void TfrmMain::ClearAccountLog(int32_t accountId) {
    HeldLogLines.erase(accountId);
    auto found = AccountLogs.find(accountId);
    if (found != AccountLogs.end() && found->second->LogEdit) found->second->LogEdit->clear();
}

void TfrmMain::ClearAllAccountsLog() { ClearAccountLog(-1); }

int32_t TfrmMain::ActiveLogTag() const {
    QWidget* page = pgctrCheckStatus->currentWidget();
    return page ? page->property("Tag").toInt() : -1;
}

void TfrmMain::AttachCheckStatusMenu(QTextEdit* edit) {
    edit->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(edit, &QWidget::customContextMenuRequested, this, [this, edit](const QPoint& position) {
        pmnuCheckStatusPopup();
        pmnuCheckStatus->exec(edit->viewport()->mapToGlobal(position));
    });
}

void TfrmMain::pmnuCheckStatusPopup() {
    const int32_t tag = ActiveLogTag();
    const bool updating = UpdateThread != nullptr;
    if (tag == -1) {
        pmnuCheckStatusCheck->setText(platform::LoadQStr(sMenuCheckAll));
        pmnuCheckStatusCheck->setEnabled(mailState_.AccountCount() > 0 && !updating);
        pmnuCheckStatusStopCheck->setText(platform::LoadQStr(sMenuStopCheckingAll));
        pmnuCheckStatusStopCheck->setEnabled(CheckManager->IsChecking());
        pmnuCheckStatusAdvancedForceStopCheck->setEnabled(false);
        pmnuCheckStatusAdvancedSepBar->setVisible(false);
        pmnuCheckStatusAdvanced->menuAction()->setVisible(false);
    } else {
        const bool accountChecking = CheckManager->IsAccountChecking(tag);
        pmnuCheckStatusCheck->setText(platform::LoadQStr(sMenuCheck));
        pmnuCheckStatusCheck->setEnabled(!updating);
        pmnuCheckStatusStopCheck->setText(platform::LoadQStr(sMenuStopChecking));
        pmnuCheckStatusStopCheck->setEnabled(accountChecking);
        pmnuCheckStatusAdvancedForceStopCheck->setEnabled(accountChecking);
        pmnuCheckStatusAdvancedSepBar->setVisible(true);
        pmnuCheckStatusAdvanced->menuAction()->setVisible(true);
    }
}

// ---------------------------------------------------------------------------
// Status bar

void TfrmMain::ShowHint(const QString& hint) {
    if (hint.isEmpty())
        stsbrMain->clearMessage();
    else
        stsbrMain->showMessage(hint);
}

void TfrmMain::SetNextCheckPanelText(const std::string& text) {
    StatusPanels[1]->setText(platform::StoredTextToQString(text));
}

void TfrmMain::SetCheckStatePanelText(const std::string& text) {
    StatusPanels[2]->setText(platform::StoredTextToQString(text));
}

// ---------------------------------------------------------------------------
// Tray icon

void TfrmMain::tmrTrayAnimationTimer() {
    if (trayIcons_.empty()) return;
    TrayFrame = (TrayFrame + 1) % static_cast<int>(trayIcons_.size());
    tiMain->setIcon(trayIcons_[TrayFrame]);
}

void TfrmMain::SetTrayState(int mode, const std::vector<int>& frames, const std::string& hint) {
    TrayMode = mode;
    TrayFrame = 0;
    bool animate = true;
    if (mode == 0 || mode == 1) {
        trayIcons_ = {imglstTrayIcon_[mode]};
        TrayFrames = {mode};
        animate = false;
    } else if (mode == 2 || mode == 3) {
        trayIcons_ = mode == 2 ? imglstTrayIconNormalChecking_ : imglstTrayIconSuspendedChecking_;
        TrayFrames = {0, 1, 2};
    } else {
        // The base picture and the chosen new-mail pictures, in order.
        trayIcons_ = {imglstTrayIconHasNewMail_[0]};
        TrayFrames = {0};
        for (int frame = 1; frame <= 5; ++frame) {
            if (std::find(frames.begin(), frames.end(), frame) == frames.end()) continue;
            trayIcons_.push_back(imglstTrayIconHasNewMail_[frame]);
            TrayFrames.push_back(frame);
        }
    }
    tiMain->setIcon(trayIcons_[0]);
    if (animate)
        tmrTrayAnimation_->start();
    else
        tmrTrayAnimation_->stop();
    if (!hint.empty()) tiMain->setToolTip(platform::StoredTextToQString(hint));
}

void TfrmMain::SetTrayHint(int mode, const std::string& hint) { SetTrayState(mode, {}, hint); }

void TfrmMain::UpdateTrayState(bool checking) {
    const bool off = checkCommands_->IsAutoCheckOff();
    if (checking)
        SetTrayHint(off ? 3 : 2, platform::FmtLoadStr(sTrayChecking, {Title()}));
    else
        SetTrayHint(off ? 1 : 0, off ? platform::FmtLoadStr(sTraySuspended, {Title()}) : Title());
}

void TfrmMain::RefreshTrayState() { UpdateTrayState(CheckManager && CheckManager->IsChecking()); }

void TfrmMain::TrayStarting() {
    EnableTrayMenu(false);
    SetTrayHint(checkCommands_->IsAutoCheckOff() ? 1 : 0, platform::FmtLoadStr(sTrayStarting, {Title()}));
}

void TfrmMain::TrayExiting() {
    EnableTrayMenu(false);
    SetTrayHint(checkCommands_->IsAutoCheckOff() ? 1 : 0, platform::FmtLoadStr(sTrayExiting, {Title()}));
}

void TfrmMain::EnableTrayMenu(bool enabled) {
    TrayMenuEnabled = enabled;
    tiMain->setContextMenu(enabled ? pmnuTrayIcon : nullptr);
}

void TfrmMain::NotifyNewMail(const checking::TCheckAccountResults& roundResults) {
    const int type = TSettings().GetTrayIconReportNewMailType();
    const int newMailFrame = checkCommands_->IsAutoCheckOff() ? 2 : 1;
    std::vector<int> frames;
    if (type == 0) {
        if (roundResults.friends > 0) frames.push_back(3);
        if (roundResults.possibleSpams > 0) frames.push_back(4);
        if (roundResults.spams > 0) frames.push_back(5);
        if (roundResults.newMessages > 0 && frames.empty()) frames.push_back(newMailFrame);
    } else if (type == 1) {
        if (roundResults.newMessages > 0) frames.push_back(newMailFrame);
    }
    if (frames.empty())
        UpdateTrayState(false);
    else
        SetTrayState(4, frames, platform::FmtLoadCountStr(roundResults.newMessages, sTrayNewMessagesOne, sTrayNewMessages,
                                                      {Title(), roundResults.newMessages}));
}

void TfrmMain::pmnuTrayIconOpenClick() { tiMainRestore(); }

void TfrmMain::pmnuTrayIconPopup() {
    const bool checking = CheckManager->IsChecking();
    const bool updating = UpdateThread != nullptr;
    const bool canCheck = mailState_.AccountCount() > 0 && schedule_.AutoCheckAllowed() && !updating;
    pmnuTrayIconCheckAll->setEnabled(canCheck);
    pmnuTrayIconCheck->menuAction()->setEnabled(canCheck);
    pmnuTrayIconStopCheck->setEnabled(checking);
    pmnuTrayIconOptions->setEnabled(!ProgramBusy() && !OptionsOpen);
    pmnuTrayIconRun->menuAction()->setEnabled(!pmnuTrayIconRun->actions().isEmpty());
    pmnuTrayIconBrowse->menuAction()->setEnabled(!pmnuTrayIconBrowse->actions().isEmpty());
    const bool hidden = TrayTag == 1;
    pmnuTrayIconOpen->setVisible(hidden);
    pmnuTrayIconClose->setVisible(!hidden);
    if (hidden) {
        pmnuTrayIconOpen->setEnabled(!OptionsOpen);
        pmnuTrayIconExit->setEnabled(!OptionsOpen && mnuFileExit->isEnabled());
    } else if (QApplication::activeModalWidget() || MessageBoxOpen) {
        // A dialog or box of the program is open.
        pmnuTrayIconClose->setEnabled(false);
        pmnuTrayIconExit->setEnabled(false);
        pmnuTrayIconOptions->setEnabled(false);
    } else {
        pmnuTrayIconClose->setEnabled(true);
        pmnuTrayIconExit->setEnabled(mnuFileExit->isEnabled());
    }
    pmnuTrayIconSuspend->setChecked(TSettings().GetSuspend());
}

}  // namespace app
