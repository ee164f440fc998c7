/*
 * Passes the checks' notices on to the tray presenter and to the new-mail window, which AddLine
 * creates when none is open.
 */
#include "app/NewMailPrompts.h"

#include "app/NewMailPromptForm.h"
#include "app/TrayPresenter.h"
#include "platform/QtText.h"

namespace app {

bool TNewMailPrompts::IsOpen() const { return !frmNewMailPrompt.isNull(); }

void TNewMailPrompts::AddLine(const std::string& text) {
    if (!frmNewMailPrompt) {
        auto* prompt = new TfrmNewMailPrompt();
        frmNewMailPrompt = prompt;
        // The prompt has no parent, so this ties it to window_. As the connection's context
        // object, a prompt deleted earlier takes the connection with it, and no second delete
        // follows.
        QObject::connect(&window_, &QObject::destroyed, prompt, [prompt] { delete prompt; });
    }
    frmNewMailPrompt->show();
    frmNewMailPrompt->AddPromptLine(platform::StoredTextToQString(text));
}

void TNewMailPrompts::SetAutoCloseEnabled(bool enabled) {
    if (frmNewMailPrompt) frmNewMailPrompt->SetAutoCloseEnabled(enabled);
}

void TNewMailPrompts::UpdateTrayState(bool checking) { tray_.Update(checking); }

void TNewMailPrompts::NotifyNewMail(const checking::TCheckAccountResults& roundResults) {
    tray_.NotifyNewMail(roundResults);
}

bool TNewMailPrompts::IsHiddenInTray() { return tray_.Hidden(); }

}  // namespace app
