#pragma once
// The UI hooks as every thread may call them: a call made on a worker runs
// on the main thread while the worker waits for it to end (a box, a
// question, a file chooser, closing the window, the busy cursor). Stopping
// the checks alone is handed over without waiting, since it waits for every
// check worker to end. No worker calls a hook while it holds a lock the main
// thread may wait for without running its events: the first opener's work
// on a shared file, which holds the file's open lock, runs on the main
// thread (THeldOpenFiles). On the main thread every call goes straight
// through. The program installs this over its Qt hooks, which therefore only
// ever run on the main thread.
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
