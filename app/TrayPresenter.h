#pragma once
// The tray icon's state: whether the window is hidden in the tray, the look
// the icon has (models::tray: its mode with the pictures it shows in turn, and
// its hint), the icon's menu and the new-mail report of a round.
#include <functional>
#include <string>
#include <vector>

#include <QIcon>
#include <QObject>

#include "app/models/TrayLook.h"

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace checking {
class TCheckAccountResults;
}

namespace app {

class TTrayPresenter : public QObject {
    Q_OBJECT
public:
    // The window's tray pictures: normal and automatic checking off;
    // checking; checking while automatic checking is off; the new-mail
    // frames (0 plain, 1 new, 2 new while automatic checking is off,
    // 3 friends, 4 possible spams, 5 spams).
    struct TPictures {
        const std::vector<QIcon>& Normal;
        const std::vector<QIcon>& NormalChecking;
        const std::vector<QIcon>& SuspendedChecking;
        const std::vector<QIcon>& HasNewMail;
    };
    // What the presenter asks of the window.
    struct THooks {
        std::function<bool()> AutoCheckOff;
        // Whether a check runs now.
        std::function<bool()> Checking;
    };
    // What the icon's menu goes by when it opens.
    struct TMenuState {
        bool Checking = false;
        // Check All and Check: accounts, automatic checks allowed, no update check.
        bool CanCheck = false;
        bool OptionsAllowed = false;
        bool OptionsOpen = false;
        // A dialog or box of the program is open.
        bool DialogOpen = false;
        bool ExitEnabled = false;
    };

    // The animation's timer is the window's child, "tmrTrayAnimation".
    TTrayPresenter(QObject* window, QSystemTrayIcon* icon, QMenu* menu, TPictures pictures, THooks hooks);

    // 1 while the window is hidden in the tray, else 0 (the tray's Tag).
    bool Hidden() const { return hidden_; }
    void SetHidden(bool hidden) { hidden_ = hidden; }
    // Whether a click may restore the window and the icon has its menu.
    bool MenuEnabled() const { return menuEnabled_; }
    void EnableMenu(bool enabled);

    // The look's pictures, its animation, and its hint unless empty.
    void Show(const models::tray::TTrayLook& look);
    // The checking or the resting mode, by the automatic checks.
    void Update(bool checking);
    // The same for whether a check runs now.
    void Refresh();
    // The menu off, with the starting or exiting hint.
    void Starting();
    void Exiting();
    // The round's new mail in the pictures its report type chooses.
    void NotifyNewMail(const checking::TCheckAccountResults& roundResults);
    // The icon menu's items as it opens.
    void PrepareMenu(const TMenuState& state);

private:
    // Frames: a subset of 1 to 5 of the new-mail pictures.
    void SetTrayState(int mode, const std::vector<int>& frames, const std::string& hint);
    // A look without new-mail pictures: its mode, and its hint unless empty.
    void SetTrayHint(const models::tray::TTrayLook& look) { SetTrayState(look.Mode, {}, look.Hint); }
    void NextFrame();

    QSystemTrayIcon* icon_;
    QMenu* menu_;
    TPictures pictures_;
    THooks hooks_;
    QTimer* animation_;
    bool hidden_ = false;
    bool menuEnabled_ = false;
    // The mode, the pictures it shows in turn (as their indexes in their
    // list) and the one shown now.
    int mode_ = 0;
    std::vector<int> frames_{0};
    int frame_ = 0;
    std::vector<QIcon> shown_;
};

}  // namespace app
