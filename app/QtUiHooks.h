#pragma once
// The UI hooks of the running program: Qt message boxes and file dialogs,
// the busy cursor as Qt's override cursor, and the main window for closing
// and stopping checks.
#include "platform/DesktopHooks.h"
#include "platform/Hooks.h"

namespace app {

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

// The desktop's sounds (Qt Multimedia), programs and web pages (Qt GUI), for
// the engine's round ends.
class TQtDesktopHooks : public platform::TDesktopHooks {
public:
    bool PlaySounds(const std::vector<std::string>& files) override;
    bool StartProgram(const std::string& program) override;
    bool OpenWebPage(const std::string& url) override;
};

}  // namespace app
