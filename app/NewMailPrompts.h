#pragma once
// The new-mail notices as the checks give them: the tray icon's state and
// animation (TTrayPresenter), and the new-mail window, opened with a line for
// each account's new mail, its closing by itself switched on and off, and
// whether the checks may open it at all. It serves the checking engine's
// new-mail notices (checking::TNewMailServices).
#include <string>

#include "checking/MainWindowServices.h"

class QObject;

namespace app {

class TTrayPresenter;

class TNewMailPrompts : public checking::TNewMailServices {
public:
    // A window still open goes with `window`.
    TNewMailPrompts(QObject& window, TTrayPresenter& tray) : window_(window), tray_(tray) {}

    bool IsOpen() const;
    // Opens the window when it is not open, and adds the line.
    void AddLine(const std::string& text);
    void SetAutoCloseEnabled(bool enabled);
    bool Allowed() const { return allowed_; }
    void SetAllowed(bool allowed) { allowed_ = allowed; }

    // --- The engine's new-mail notices ---
    void UpdateTrayState(bool checking) override;
    void NotifyNewMail(const checking::TCheckAccountResults& roundResults) override;
    bool IsHiddenInTray() override;
    bool IsNewMailPromptOpen() override { return IsOpen(); }
    void AddNewMailPromptLine(const std::string& text) override { AddLine(text); }
    void SetNewMailPromptAutoCloseEnabled(bool enabled) override { SetAutoCloseEnabled(enabled); }
    bool GetNewMailPromptAllowed() override { return Allowed(); }
    void SetNewMailPromptAllowed(bool allowed) override { SetAllowed(allowed); }

private:
    QObject& window_;
    TTrayPresenter& tray_;
    bool allowed_ = false;
};

}  // namespace app
