#pragma once
// The new-mail window as the checks use it: opened with a line for each
// account's new mail, its closing by itself switched on and off, and whether
// the checks may open it at all.
#include <string>

class QObject;

namespace app {

class TNewMailPrompts {
public:
    // A window still open goes with `window`.
    explicit TNewMailPrompts(QObject& window) : window_(window) {}

    bool IsOpen() const;
    // Opens the window when it is not open, and adds the line.
    void AddLine(const std::string& text);
    void SetAutoCloseEnabled(bool enabled);
    bool Allowed() const { return allowed_; }
    void SetAllowed(bool allowed) { allowed_ = allowed; }

private:
    QObject& window_;
    bool allowed_ = false;
};

}  // namespace app
