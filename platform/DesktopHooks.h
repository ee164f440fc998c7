#pragma once
// What the engine asks of the desktop: sounds played one after another, a
// program started without a shell, a web page opened in the browser. The
// window installs the desktop's own (over Qt Multimedia and Qt GUI); until
// then, and in tests that install nothing, nothing plays or opens, so the
// engine below the window links QtCore only.
#include <string>
#include <vector>

namespace platform {

class TDesktopHooks {
public:
    virtual ~TDesktopHooks() = default;
    // Each answers whether it was done; the defaults do nothing (false).
    virtual bool PlaySounds(const std::vector<std::string>& files);
    virtual bool StartProgram(const std::string& program);
    // Only for addresses for which IsWebAddress holds.
    virtual bool OpenWebPage(const std::string& url);
};

TDesktopHooks& DesktopHooks();
// Installs hooks; nullptr puts the do-nothing ones back.
void SetDesktopHooks(TDesktopHooks* hooks);

// http:// or https:// followed by something (any case).
bool IsWebAddress(const std::string& text);

}  // namespace platform
