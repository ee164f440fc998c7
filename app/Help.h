#pragma once
// The program's help: a local HTML page shipped with the program, opened at
// the section of a help context number.
#include <string>

// The help page's full path ("" when it is not there).
std::string HelpFilePath();
// Opens the help page at the context's section; nothing without the page.
void ShowHelpContext(int context);
