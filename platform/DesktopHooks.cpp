#include "platform/DesktopHooks.h"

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

void SetDesktopHooks(TDesktopHooks* hooks) { current.store(hooks ? hooks : &defaultHooks); }

bool IsWebAddress(const std::string& text) {
    auto starts = [&](const std::string& prefix) {
        if (text.size() <= prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
        return true;
    };
    return starts("http://") || starts("https://");
}

}  // namespace platform
