/*
 * Keeps the desktop session's autostart entry of a program as a small text file. The folder is
 * worked out from the environment at each call, so writing, testing and removing meet the same
 * file as long as the environment and the name stay the same. Writing makes the folder if needed,
 * builds the text with the two escaping routines and replaces the file in one step. An empty
 * folder or path means that no home is known, and each caller tests for it before touching the
 * disk.
 */
#include "platform/Autostart.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AsciiText.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"

namespace platform {

namespace {

// An empty HOME counts as unset; the user's entry in the password database is asked next, and ""
// tells that neither helped.
std::string HomeFolder() {
    if (const char* home = getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return "";
}

void SetError(std::string* error, const std::string& path, int code) {
    if (error) *error = path + ": " + std::strerror(code);
}

bool ReplaceFile(const std::string& path, const std::string& text, std::string* error) {
    // Desktop files are read by the session; the conventional mode.
    int code = 0;
    if (ReplaceFileContents(path, text, {.Mode = 0644, .TempName = {}}, &code)) return true;
    SetError(error, path, code);
    return false;
}

// Characters that force quotes around an Exec argument. "%" is not among them, as doubling it is
// enough.
bool IsReservedInExec(char c) {
    switch (c) {
        case ' ': case '\t': case '\n': case '"': case '\'': case '\\': case '>': case '<': case '~':
        case '|': case '&': case ';': case '$': case '*': case '?': case '#': case '`': case '(': case ')':
            return true;
        default:
            return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
    }
}

}  // namespace

std::string AutostartFolder() {
    std::string base;
    if (const char* xdg = getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else {
        std::string home = HomeFolder();
        while (home.size() > 1 && home.back() == '/') home.pop_back();
        if (home.empty()) return "";
        base = home + "/.config";
    }
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    return base + "/autostart/";
}

std::string AutostartEntryPath(const std::string& name) {
    std::string folder = AutostartFolder();
    return folder.empty() ? std::string() : folder + name + ".desktop";
}

bool AutostartEntryExists(const std::string& name) {
    std::string path = AutostartEntryPath(name);
    if (path.empty() || !FileExists(path)) return false;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        std::string t = Trim(line);
        if (!t.empty() && t[0] == '[') {
            // Follows the group headers, so that a Hidden key in another group of the file does
            // not count.
            inEntry = t == "[Desktop Entry]";
            continue;
        }
        if (!inEntry) continue;
        size_t eq = t.find('=');
        if (eq == std::string::npos) continue;
        if (Trim(t.substr(0, eq)) == "Hidden" && Trim(t.substr(eq + 1)) == "true") return false;
    }
    return true;
}

bool WriteAutostartEntry(const std::string& name, const std::string& displayName, const std::string& exePath,
                         std::string* error) {
    std::string folder = AutostartFolder();
    if (folder.empty()) {
        if (error) *error = "XDG_CONFIG_HOME/autostart: no home folder";
        return false;
    }
    // Cleared so that an errno left by an earlier call is not reported; if the failure sets none,
    // EACCES stands in.
    errno = 0;
    if (!DirectoryExists(folder) && !ForceDirectories(folder)) {
        SetError(error, folder, errno ? errno : EACCES);
        return false;
    }
    // The order matters for Exec: quoting first, string escaping second, since a reader undoes
    // them in reverse. The argument a$b becomes "a\$b" with its quotes, and then "a\\$b" in the
    // file.
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=" + EscapeDesktopString(displayName) + "\n"
                       "Exec=" + EscapeDesktopString(QuoteDesktopExecArgument(exePath)) + "\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n";
    return ReplaceFile(folder + name + ".desktop", text, error);
}

bool RemoveAutostartEntry(const std::string& name, std::string* error) {
    std::string path = AutostartEntryPath(name);
    // Without a folder there can be no entry, which counts as removed.
    if (path.empty()) return true;
    if (unlink(path.c_str()) == 0 || errno == ENOENT) return true;
    SetError(error, path, errno);
    return false;
}

std::string QuoteDesktopExecArgument(const std::string& argument) {
    // Decided over the whole argument before any output, because the opening quote comes first.
    bool quote = argument.empty();
    for (char c : argument)
        if (IsReservedInExec(c)) quote = true;
    std::string out;
    if (quote) out += '"';
    for (char c : argument) {
        // A single "%" would start a field code such as %f. The argument 50% $x comes out as "50%%
        // \$x", quotes included.
        if (c == '%') {
            out += "%%";
            continue;
        }
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
        out += c;
    }
    if (quote) out += '"';
    return out;
}

std::string EscapeDesktopString(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            // Readers ignore blanks after the "=", so a leading one needs "\s"; later blanks can
            // stand as they are.
            case ' ': out += i == 0 ? "\\s" : " "; break;
            default: out += c;
        }
    }
    return out;
}

}  // namespace platform
