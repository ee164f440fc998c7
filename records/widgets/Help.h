#pragma once
// The program's help: a local HTML page shipped with the program (put in the
// program folder by InstallDefaultContent), opened at the section of a help
// context number: "Mailkeep.html#1001".
#include <string>

namespace records::widgets {

// The help page's file name in the program folder.
inline constexpr const char* HelpFileName = "Mailkeep.html";

// The context of the page's contents: the page without a section.
inline constexpr int HelpContentsContext = 0;

// The help page's full path ("" when it is not there).
std::string HelpFilePath();
// Opens the help page at the context's section in the desktop's browser; a
// missing page, or a desktop that cannot open it, is told in a box that names
// the page.
void ShowHelpContext(int context);

}  // namespace records::widgets
