#pragma once
// What the layers below the user interface need of it: the fatal file error's
// stop-all-checks, message boxes, closing the main window and the busy cursor.
// The main window installs its own; until then, and in tests that install
// nothing, they report to standard error.
#include <string>

namespace platform {

enum class TMessageKind { Error, Warning, Information };

class TUiHooks {
public:
    virtual ~TUiHooks() = default;
    virtual void StopAllChecks();
    virtual void ShowMessage(TMessageKind kind, const std::string& caption, const std::string& text);
    // Yes/No question; the default answers No.
    virtual bool Confirm(const std::string& caption, const std::string& text);
    virtual void CloseMainWindow();
    virtual void SetBusyCursor(bool on);
};

TUiHooks& UiHooks();
// Installs hooks; nullptr puts the standard-error ones back.
void SetUiHooks(TUiHooks* hooks);

// True on the program's main thread (the thread that started the process).
bool IsMainThread();

}  // namespace platform
