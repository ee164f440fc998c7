// The check-status pane with its log tabs, the status bar and the tray icon:
// the tray's pictures, the engine's services and the tray and log pop-ups,
// forwarded to the pane (TCheckStatusPane), the tray (TTrayPresenter) and the
// new-mail window (TNewMailPrompts).
#include "app/MainForm.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

#include "checking/CheckAccounts.h"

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

}  // namespace

// ---------------------------------------------------------------------------
// Log tabs and status bar (TCheckStatusPane)

void TfrmMain::AddLog(const std::string& text, checking::TLogColour colour) { checkStatus_->AddLog(-1, text, colour); }

void TfrmMain::AddAccountLog(int32_t accountId, const std::string& text, checking::TLogColour colour) {
    checkStatus_->AddLog(accountId, text, colour);
}

void TfrmMain::ClearAccountLog(int32_t accountId) { checkStatus_->ClearLog(accountId); }

void TfrmMain::ClearAllAccountsLog() { checkStatus_->ClearLog(-1); }

void TfrmMain::pmnuCheckStatusPopup() { checkStatus_->PrepareMenu(AccountCount > 0, UpdateThread != nullptr, *CheckManager); }

void TfrmMain::SetCheckStatePanelText(const std::string& text) { checkStatus_->SetCheckStateText(text); }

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
}

// The tray's state (TTrayPresenter) and the new-mail window (TNewMailPrompts).

void TfrmMain::UpdateTrayState(bool checking) { tray_->Update(checking); }

void TfrmMain::NotifyNewMail(const checking::TCheckAccountResults& roundResults) { tray_->NotifyNewMail(roundResults); }

bool TfrmMain::IsNewMailPromptOpen() { return newMailPrompts_->IsOpen(); }

void TfrmMain::AddNewMailPromptLine(const std::string& text) { newMailPrompts_->AddLine(text); }

void TfrmMain::SetNewMailPromptAutoCloseEnabled(bool enabled) { newMailPrompts_->SetAutoCloseEnabled(enabled); }

void TfrmMain::pmnuTrayIconOpenClick() { tiMainRestore(); }

void TfrmMain::pmnuTrayIconPopup() {
    tray_->PrepareMenu({CheckManager->IsChecking(), AccountCount > 0 && schedule_.AutoCheckAllowed() && UpdateThread == nullptr,
                        !ProgramBusy() && !OptionsOpen, OptionsOpen, QApplication::activeModalWidget() || MessageBoxOpen,
                        mnuFileExit->isEnabled()});
}

}  // namespace app
