#pragma once
#include <string>

namespace app {

// The program's own default content, compiled into the program: the country
// list and HTML-mail markers in "Data/", the event sounds the default account
// properties name in "Sounds/", the three standard complaint and
// error-message templates in "Data/Complaints/" and the help page.

// Puts every piece of default content that is missing below the program
// folder (AppInfo.Folder), each file with mode 0600. A file the user already
// has, or anything else of that name, is never touched; only the help page,
// the program's own, is brought up to date. Files that cannot be written are
// reported together in one box; the start goes on without them.
void InstallDefaultContent();

// The country list installed with the program ("Data/Countries.dat"), empty
// when it cannot be read.
std::string DefaultCountryList();

}  // namespace app
