/*
 * Holds one process-wide pointer to the hooks in use, which starts at a do-nothing object, so
 * DesktopHooks() has an object to return before anything is installed.
 */
#include "platform/DesktopHooks.h"

#include "platform/AsciiText.h"

#include <atomic>
#include <cctype>

namespace platform {

namespace {
TDesktopHooks defaultHooks;
std::atomic<TDesktopHooks*> current{&defaultHooks};
}  // namespace

bool TDesktopHooks::PlaySounds(const std::vector<std::string>&) { return false; }
bool TDesktopHooks::StartProgram(const std::string&) { return false; }
bool TDesktopHooks::OpenWebPage(const std::string&) { return false; }

TDesktopHooks& DesktopHooks() { return *current.load(); }

// Only the pointer is stored: installed hooks must stay alive until they are replaced, for
// instance by nullptr.
void SetDesktopHooks(TDesktopHooks* hooks) { current.store(hooks ? hooks : &defaultHooks); }

bool IsWebAddress(const std::string& text) {
    // Something after the scheme, too.
    auto starts = [&](std::string_view prefix) { return text.size() > prefix.size() && StartsText(text, prefix); };
    return starts("http://") || starts("https://");
}

}  // namespace platform
