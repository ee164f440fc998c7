#pragma once
// The UI hooks as every thread may call them: a box, a question or a file
// chooser asked for on a worker runs on the main thread while the worker
// waits for its answer; a call without an answer (a message, stopping the
// checks, closing the window, the busy cursor) is handed to the main thread
// without waiting, so a worker that holds a file's open lock never waits on
// the window (which may itself be waiting for that lock). On the main thread
// every call goes straight through. The program installs this over its Qt
// hooks, which therefore only ever run on the main thread.
#include "platform/Hooks.h"

namespace checking {

class TMainThreadUiHooks : public platform::TUiHooks {
public:
    explicit TMainThreadUiHooks(platform::TUiHooks& inner) : inner_(inner) {}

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

private:
    platform::TUiHooks& inner_;
};

}  // namespace checking
