#pragma once
// The local help page: one HTML page in the program folder with a section for
// each help context number, anchored by that number ("Mailkeep.html#1001").
#include <string>

// Full path of the help page (put in place by InstallDefaultContent).
std::string HelpFilePath();

// Opens the help page at the section of that help context in the desktop's
// browser. Nothing happens when the page is missing.
void ShowHelpContext(int context);
