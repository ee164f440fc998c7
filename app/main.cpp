// Mailkeep: a spam filter for POP3 mailboxes.
#include <cstdio>
#include <cstdlib>

#include "app/AppTexts.h"
#include "app/Application.h"
#include "app/ProgramDialogs.h"
#include "app/QtUiHooks.h"
#include "app/StartUp.h"
#include "checking/MainThreadHooks.h"
#include "platform/StringTable.h"

using app::RunProgram;
using app::TMailkeepApplication;
using app::TProgramDialogs;
using app::TQtDesktopHooks;
using app::TQtUiHooks;
using app::sNeedsDesktopSession;

int main(int argc, char** argv) {
    // The offscreen platform draws without a display server, so it is told apart here before the
    // display variables are looked at.
    const char* platformName = std::getenv("QT_QPA_PLATFORM");
    const bool offscreen = platformName && std::string(platformName) == "offscreen";
    // Tested before the application object is made, because Qt ends the process itself when it
    // finds no display to connect to.
    if (!offscreen && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "%s\n", platform::LoadStr(sNeedsDesktopSession).c_str());
        return 2;
    }
    TMailkeepApplication application(argc, argv);
    TQtUiHooks qtHooks;
    checking::TMainThreadUiHooks hooks(qtHooks);
    TQtDesktopHooks desktop;
    platform::SetUiHooks(&hooks);
    platform::SetDesktopHooks(&desktop);
    TProgramDialogs dialogs;
    const int code = RunProgram(dialogs);
    // The hooks are locals of main, so the global pointers are cleared while the objects still
    // exist; they are destroyed when main returns.
    platform::SetDesktopHooks(nullptr);
    platform::SetUiHooks(nullptr);
    return code;
}
