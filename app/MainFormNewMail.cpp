// The new-mail window behind the window's services.
#include "app/MainForm.h"
#include "app/NewMailPromptForm.h"
#include "platform/QtText.h"

namespace app {

bool TfrmMain::IsNewMailPromptOpen() { return !frmNewMailPrompt.isNull(); }

void TfrmMain::AddNewMailPromptLine(const std::string& text) {
    if (!frmNewMailPrompt) {
        auto* prompt = new TfrmNewMailPrompt();
        frmNewMailPrompt = prompt;
        // A window that is still open goes with the main window.
        connect(this, &QObject::destroyed, prompt, [prompt] { delete prompt; });
    }
    frmNewMailPrompt->show();
    frmNewMailPrompt->AddPromptLine(platform::StoredTextToQString(text));
}

void TfrmMain::SetNewMailPromptAutoCloseEnabled(bool enabled) {
    if (frmNewMailPrompt) frmNewMailPrompt->SetAutoCloseEnabled(enabled);
}

}  // namespace app
