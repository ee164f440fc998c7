#pragma once
// The UI hooks of the running program: Qt message boxes and file dialogs,
// the busy cursor as Qt's override cursor, and the main window for closing
// and stopping checks.
#include "platform/Hooks.h"

class TQtUiHooks : public platform::TUiHooks {
public:
    void StopAllChecks() override;
    void ShowMessage(platform::TMessageKind kind, const std::string& caption, const std::string& text) override;
    bool Confirm(const std::string& caption, const std::string& text) override;
    platform::TBoxAnswer AskMessage(platform::TMessageKind kind, const std::string& caption, const std::string& text,
                                    platform::TBoxButtons buttons, int defaultButton) override;
    std::string ChooseOpenFile(const platform::TFileChoice& choice) override;
    std::string ChooseSaveFile(const platform::TFileChoice& choice) override;
    std::string ChooseFolder(const platform::TFileChoice& choice) override;
    void CloseMainWindow() override;
    void SetBusyCursor(bool on) override;
};
