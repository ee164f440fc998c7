#pragma once
// Opening what the user chose to run or browse: programs start with an
// argument list, never through a shell; web pages open in the desktop's
// browser, and only http and https addresses.
#include <string>
#include <vector>

#include "platform/DesktopHooks.h"  // IsWebAddress

namespace platform {

// Starts the program (a path or a name on PATH) with the arguments, detached.
// False when it could not be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments = {});
// Opens an http or https address with the desktop's URL opener; anything
// else is refused (false).
bool OpenWebPage(const std::string& url);
// Opens an address the user typed: one that begins with "www." stands for
// its http address; anything else as OpenWebPage.
bool OpenTypedWebPage(const std::string& text);

}  // namespace platform
