#pragma once
// The desktop's default mail program: the handler of "mailto:" links
// ("x-scheme-handler/mailto") chosen by the freedesktop MIME-application
// rules, and the program its desktop entry runs. Read from the files alone;
// every folder comes in from the caller, so tests lay out their own.
#include <string>
#include <vector>

namespace platform {

// The folders the freedesktop rules look in (absolute, without a trailing
// "/"), in their order of precedence, and the desktop's names.
struct TXdgFolders {
    std::vector<std::string> configFolders;   // $XDG_CONFIG_HOME, then $XDG_CONFIG_DIRS
    std::vector<std::string> dataFolders;     // $XDG_DATA_HOME, then $XDG_DATA_DIRS
    std::vector<std::string> desktops;        // $XDG_CURRENT_DESKTOP's names, lower case
    std::vector<std::string> programFolders;  // $PATH

    // From the environment, with the rules' defaults for variables that are
    // unset or empty. Relative folders are left out (also on PATH: a program
    // is never looked for in the current folder).
    static TXdgFolders FromEnvironment();
};

// The mimeapps.list files in the order they are consulted: in each config
// folder, then in each data folder's "applications", the desktop-specific
// lists (one per desktop name, in order) before the plain one.
std::vector<std::string> MimeAppsListFiles(const TXdgFolders& folders);

// An Exec= value, as it stands in the file, split into its arguments: the
// general escapes of string values (\s \n \t \r \\) decoded, then quoted
// arguments taken whole with their \" \` \$ \\ escapes decoded and "%%"
// turned into "%". Field codes stay in place. Empty when the quoting is
// broken.
std::vector<std::string> SplitDesktopExec(const std::string& value);

// The program that the desktop's default mailto handler runs: the first word
// of its entry's Exec=, a bare name looked up on the PATH folders. The
// explicit defaults of every list come before the associations (added ones,
// then the entries that declare the type), and a removed association hides
// an entry from the lists after it. "" when there is no handler, its program
// is not found, or it is a launcher (flatpak, snap, env) that names no mail
// program of its own.
std::string DefaultMailtoProgram(const TXdgFolders& folders);

}  // namespace platform
