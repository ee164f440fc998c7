// The check-status pane with its log tabs, the status bar and the tray icon:
// log lines, the panels, the tray's modes with their pictures, animation and
// hints, the new-mail report, and the tray and log pop-ups.
#include "app/MainForm.h"

#include <algorithm>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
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
// The tray pictures, drawn at 16 x 16: an envelope, with a sign of the state.
enum class TBadge { None, Suspended, Star, Friend, PossibleSpam, Spam };

QIcon TrayPicture(const QColor& envelope, TBadge badge, int arrowStep = -1) {
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(40, 40, 60), 1));
    painter.setBrush(envelope);
    painter.drawRect(QRectF(0.5, 3.5, 15, 10));
    painter.drawLine(QPointF(0.5, 3.5), QPointF(8, 9.5));
    painter.drawLine(QPointF(15.5, 3.5), QPointF(8, 9.5));
    if (arrowStep >= 0) {
        // A downward arrow that moves a step with each frame.
        const double top = arrowStep * 2.0;
        QPainterPath arrow;
        arrow.moveTo(10, top);
        arrow.lineTo(16, top);
        arrow.lineTo(13, top + 5);
        arrow.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 110, 220));
        painter.drawPath(arrow);
    }
    auto dot = [&](const QColor& colour) {
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(colour);
        painter.drawEllipse(QRectF(9, 8, 7, 7));
    };
    switch (badge) {
    case TBadge::None:
        break;
    case TBadge::Suspended:
        // A pause sign.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(200, 30, 30));
        painter.drawRect(QRectF(10, 9, 2, 6));
        painter.drawRect(QRectF(13, 9, 2, 6));
        break;
    case TBadge::Star:
        dot(QColor(240, 190, 0));
        break;
    case TBadge::Friend:
        dot(QColor(30, 160, 60));
        break;
    case TBadge::PossibleSpam:
        dot(QColor(240, 130, 0));
        break;
    case TBadge::Spam:
        dot(QColor(210, 20, 20));
        break;
    }
    return QIcon(pixmap);
}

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
        if (AccountInfos.find(accountId) == AccountInfos.end()) return;
        HeldLogLines[accountId].push_back({FormatLogLine(text), colour});
        ScheduleHeldChanges();
    } catch (...) {
    }
}

void TfrmMain::ClearAccountLog(int32_t accountId) {
    HeldLogLines.erase(accountId);
    auto found = AccountInfos.find(accountId);
    if (found != AccountInfos.end() && found->second->LogEdit) found->second->LogEdit->clear();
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
    const bool updating = UpdateCheckRunning();
    if (tag == -1) {
        pmnuCheckStatusCheck->setText(platform::LoadQStr(sMenuCheckAll));
        pmnuCheckStatusCheck->setEnabled(AccountCount > 0 && !updating);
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

void TfrmMain::CreateTrayPictures() {
    const QColor paper(250, 250, 245), grey(200, 200, 200);
    imglstTrayIcon_ = {TrayPicture(paper, TBadge::None), TrayPicture(grey, TBadge::Suspended)};
    for (int step = 0; step < 3; ++step) {
        imglstTrayIconNormalChecking_.push_back(TrayPicture(paper, TBadge::None, step));
        imglstTrayIconSuspendedChecking_.push_back(TrayPicture(grey, TBadge::Suspended, step));
    }
    imglstTrayIconHasNewMail_ = {TrayPicture(paper, TBadge::None),         TrayPicture(paper, TBadge::Star),
                                 TrayPicture(grey, TBadge::Star),          TrayPicture(paper, TBadge::Friend),
                                 TrayPicture(paper, TBadge::PossibleSpam), TrayPicture(paper, TBadge::Spam)};
    tmrTrayAnimation_ = new QTimer(this);
    tmrTrayAnimation_->setObjectName("tmrTrayAnimation");
    tmrTrayAnimation_->setInterval(200);
    connect(tmrTrayAnimation_, &QTimer::timeout, this, &TfrmMain::tmrTrayAnimationTimer);
}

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
    const bool off = IsAutoCheckOff();
    if (checking)
        SetTrayHint(off ? 3 : 2, platform::FmtLoadStr(sTrayChecking, {Title()}));
    else
        SetTrayHint(off ? 1 : 0, off ? platform::FmtLoadStr(sTraySuspended, {Title()}) : Title());
}

void TfrmMain::RefreshTrayState() { UpdateTrayState(CheckManager && CheckManager->IsChecking()); }

void TfrmMain::TrayStarting() {
    EnableTrayMenu(false);
    SetTrayHint(IsAutoCheckOff() ? 1 : 0, platform::FmtLoadStr(sTrayStarting, {Title()}));
}

void TfrmMain::TrayExiting() {
    EnableTrayMenu(false);
    SetTrayHint(IsAutoCheckOff() ? 1 : 0, platform::FmtLoadStr(sTrayExiting, {Title()}));
}

void TfrmMain::EnableTrayMenu(bool enabled) {
    TrayMenuEnabled = enabled;
    tiMain->setContextMenu(enabled ? pmnuTrayIcon : nullptr);
}

void TfrmMain::NotifyNewMail(const checking::TCheckAccountResults& roundResults) {
    const int type = TSettings().GetTrayIconReportNewMailType();
    const int newMailFrame = IsAutoCheckOff() ? 2 : 1;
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
    const bool updating = UpdateCheckRunning();
    const bool canCheck = AccountCount > 0 && schedule_.AutoCheckAllowed() && !updating;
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
