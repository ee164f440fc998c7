/*
 * Keeps the tray icon's picture, tooltip and context menu in step with what the program is doing.
 * Each look, whether for checking, starting, exiting or new mail, ends in SetTrayState, which
 * rebuilds shown_ from one of the picture lists and starts or stops the timer that drives
 * NextFrame. Whether the menu is attached is separate state, changed through EnableMenu, while
 * PrepareMenu sets the menu's items from the state passed in, hidden_ and the settings.
 */
#include "app/TrayPresenter.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include "platform/QtText.h"
#include "records/Global.h"
#include "records/Settings.h"

using records::AppInfo;
using records::TSettings;
namespace tray = app::models::tray;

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
    // The constructor leaves shown_ empty, and the modulo below would then divide by zero.
    if (shown_.empty()) return;
    // Wraps at the end of the list: with three pictures the index goes 0, 1, 2, 0.
    frame_ = (frame_ + 1) % static_cast<int>(shown_.size());
    icon_->setIcon(shown_[static_cast<size_t>(frame_)]);
}

void TTrayPresenter::SetTrayState(int mode, const std::vector<int>& frames, const std::string& hint) {
    mode_ = mode;
    frame_ = 0;
    // At least one index has to come back, as shown_[0] is read below, and each must lie within
    // the list chosen next.
    frames_ = tray::ModeFrames(mode, frames);
    // Modes 0 and 1 share the normal pictures, and anything above 3 takes the new-mail ones.
    const std::vector<QIcon>& pictures = mode <= 1   ? pictures_.Normal
                                         : mode == 2 ? pictures_.NormalChecking
                                         : mode == 3 ? pictures_.SuspendedChecking
                                                     : pictures_.HasNewMail;
    shown_.clear();
    for (int frame : frames_) shown_.push_back(pictures[static_cast<size_t>(frame)]);
    icon_->setIcon(shown_[0]);
    // Starting a running timer begins its interval anew, so the first picture of a new look stays
    // for the full 200 ms.
    if (mode >= 2)
        animation_->start();
    else
        animation_->stop();
    if (!hint.empty()) icon_->setToolTip(platform::StoredTextToQString(hint));
}

void TTrayPresenter::Show(const tray::TTrayLook& look) { SetTrayState(look.Mode, look.Frames, look.Hint); }

void TTrayPresenter::Update(bool checking) { SetTrayHint(tray::CheckingLook(checking, hooks_.AutoCheckOff(), Title())); }

void TTrayPresenter::Refresh() { Update(hooks_.Checking()); }

void TTrayPresenter::Starting() {
    EnableMenu(false);
    SetTrayHint(tray::StartingLook(hooks_.AutoCheckOff(), Title()));
}

void TTrayPresenter::Exiting() {
    EnableMenu(false);
    SetTrayHint(tray::ExitingLook(hooks_.AutoCheckOff(), Title()));
}

void TTrayPresenter::EnableMenu(bool enabled) {
    menuEnabled_ = enabled;
    // The icon does not own its menu, so taking it off deletes nothing and it can be attached
    // again later.
    icon_->setContextMenu(enabled ? menu_ : nullptr);
}

void TTrayPresenter::NotifyNewMail(const checking::TCheckAccountResults& roundResults) {
    Show(tray::NewMailLook(TSettings().GetTrayIconReportNewMailType(), hooks_.AutoCheckOff(), roundResults, Title()));
}

void TTrayPresenter::PrepareMenu(const TMenuState& state) {
    // Items are found by object name and used untested, so renaming one in the menu means renaming
    // it here too.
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
    // Runs after the general settings above, so an open dialog overrides OptionsAllowed. In the
    // hidden case the options item keeps the value it got there.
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
