#include "app/TrayPresenter.h"

#include <algorithm>

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "app/AppTexts.h"
#include "checking/CheckAccountResults.h"
#include "platform/Format.h"
#include "platform/QtText.h"
#include "records/Global.h"
#include "records/Settings.h"

using records::AppInfo;
using records::TSettings;

namespace app {

namespace {
std::string Title() { return AppInfo.ProductName; }
}  // namespace

TTrayPresenter::TTrayPresenter(QObject* window, QSystemTrayIcon* icon, QMenu* menu, TPictures pictures, THooks hooks)
    : icon_(icon), menu_(menu), pictures_(pictures), hooks_(std::move(hooks)), animation_(new QTimer(window)) {
    animation_->setObjectName("tmrTrayAnimation");
    animation_->setInterval(200);
    connect(animation_, &QTimer::timeout, this, &TTrayPresenter::NextFrame);
}

void TTrayPresenter::NextFrame() {
    if (shown_.empty()) return;
    frame_ = (frame_ + 1) % static_cast<int>(shown_.size());
    icon_->setIcon(shown_[static_cast<size_t>(frame_)]);
}

void TTrayPresenter::SetState(int mode, const std::vector<int>& frames, const std::string& hint) {
    mode_ = mode;
    frame_ = 0;
    bool animate = true;
    if (mode == 0 || mode == 1) {
        shown_ = {pictures_.Normal[static_cast<size_t>(mode)]};
        frames_ = {mode};
        animate = false;
    } else if (mode == 2 || mode == 3) {
        shown_ = mode == 2 ? pictures_.NormalChecking : pictures_.SuspendedChecking;
        frames_ = {0, 1, 2};
    } else {
        // The base picture and the chosen new-mail pictures, in order.
        shown_ = {pictures_.HasNewMail[0]};
        frames_ = {0};
        for (int frame = 1; frame <= 5; ++frame) {
            if (std::find(frames.begin(), frames.end(), frame) == frames.end()) continue;
            shown_.push_back(pictures_.HasNewMail[static_cast<size_t>(frame)]);
            frames_.push_back(frame);
        }
    }
    icon_->setIcon(shown_[0]);
    if (animate)
        animation_->start();
    else
        animation_->stop();
    if (!hint.empty()) icon_->setToolTip(platform::StoredTextToQString(hint));
}

void TTrayPresenter::SetHint(int mode, const std::string& hint) { SetState(mode, {}, hint); }

void TTrayPresenter::Update(bool checking) {
    const bool off = hooks_.AutoCheckOff();
    if (checking)
        SetHint(off ? 3 : 2, platform::FmtLoadStr(sTrayChecking, {Title()}));
    else
        SetHint(off ? 1 : 0, off ? platform::FmtLoadStr(sTraySuspended, {Title()}) : Title());
}

void TTrayPresenter::Refresh() { Update(hooks_.Checking()); }

void TTrayPresenter::Starting() {
    EnableMenu(false);
    SetHint(hooks_.AutoCheckOff() ? 1 : 0, platform::FmtLoadStr(sTrayStarting, {Title()}));
}

void TTrayPresenter::Exiting() {
    EnableMenu(false);
    SetHint(hooks_.AutoCheckOff() ? 1 : 0, platform::FmtLoadStr(sTrayExiting, {Title()}));
}

void TTrayPresenter::EnableMenu(bool enabled) {
    menuEnabled_ = enabled;
    icon_->setContextMenu(enabled ? menu_ : nullptr);
}

void TTrayPresenter::NotifyNewMail(const checking::TCheckAccountResults& roundResults) {
    const int type = TSettings().GetTrayIconReportNewMailType();
    const int newMailFrame = hooks_.AutoCheckOff() ? 2 : 1;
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
        Update(false);
    else
        SetState(4, frames, platform::FmtLoadCountStr(roundResults.newMessages, sTrayNewMessagesOne, sTrayNewMessages,
                                                  {Title(), roundResults.newMessages}));
}

void TTrayPresenter::PrepareMenu(const TMenuState& state) {
    auto action = [this](const char* name) { return menu_->findChild<QAction*>(name); };
    auto submenu = [this](const char* name) { return menu_->findChild<QMenu*>(name); };
    QAction* open = action("pmnuTrayIconOpen");
    QAction* close = action("pmnuTrayIconClose");
    QAction* exit = action("pmnuTrayIconExit");
    QAction* options = action("pmnuTrayIconOptions");
    action("pmnuTrayIconCheckAll")->setEnabled(state.CanCheck);
    submenu("pmnuTrayIconCheck")->menuAction()->setEnabled(state.CanCheck);
    action("pmnuTrayIconStopCheck")->setEnabled(state.Checking);
    options->setEnabled(state.OptionsAllowed);
    for (QMenu* programs : {submenu("pmnuTrayIconRun"), submenu("pmnuTrayIconBrowse")})
        programs->menuAction()->setEnabled(!programs->actions().isEmpty());
    open->setVisible(hidden_);
    close->setVisible(!hidden_);
    if (hidden_) {
        open->setEnabled(!state.OptionsOpen);
        exit->setEnabled(!state.OptionsOpen && state.ExitEnabled);
    } else if (state.DialogOpen) {
        close->setEnabled(false);
        exit->setEnabled(false);
        options->setEnabled(false);
    } else {
        close->setEnabled(true);
        exit->setEnabled(state.ExitEnabled);
    }
    action("pmnuTrayIconSuspend")->setChecked(TSettings().GetSuspend());
}

}  // namespace app
