/*
 * Finds the program behind the desktop's mailto handler by reading files; nothing is kept between
 * calls. TXdgFolders::FromEnvironment gathers the folders, MimeAppsListFiles turns them into list
 * paths, ReadKeyFile parses those lists into group maps, and TDesktopEntries indexes the installed
 * entries. DefaultMailtoProgram walks the lists and then the index, and the chosen entry's Exec=
 * value goes through SplitDesktopExec inside ProgramOfExec. Precedence is carried by the order of
 * the vectors alone, so reordering a folder list can change the answer.
 */
#include "platform/MailtoHandler.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/AsciiText.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"

namespace platform {

namespace {

constexpr const char* kMailtoType = "x-scheme-handler/mailto";
// Key files bigger than this are not read (no desktop file comes near it).
constexpr std::uintmax_t kMaxKeyFileSize = 1 << 20;
constexpr int kMaxApplicationDepth = 8;

// group -> key -> value (as it stands; the first of repeated keys wins).
using TKeyFile = std::map<std::string, std::map<std::string, std::string>>;

// A missing, unreadable or oversized file gives an empty map, so callers treat it like a file
// without entries.
TKeyFile ReadKeyFile(const std::string& path) {
    TKeyFile groups;
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size > kMaxKeyFileSize) return groups;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // Points into the map, whose nodes stay put when more groups are inserted. While it is null,
    // before the first header or after one without "]", key lines are dropped.
    std::map<std::string, std::string>* group = nullptr;
    while (std::getline(in, line)) {
        const std::string text = Trim(line);
        if (text.empty() || text[0] == '#') continue;
        if (text[0] == '[') {
            const size_t end = text.find(']');
            // "[Desktop Entry]" has its "]" at 14, so 13 characters from 1 are the name. A group
            // that appears twice continues the same map.
            group = end == std::string::npos ? nullptr : &groups[text.substr(1, end - 1)];
            continue;
        }
        // Only the first "=" divides, so "Exec=app --to=%u" keeps "app --to=%u" as its value.
        const size_t eq = text.find('=');
        if (!group || eq == std::string::npos) continue;
        group->emplace(Trim(text.substr(0, eq)), Trim(text.substr(eq + 1)));
    }
    return groups;
}

// The items of a list separated by `separator`, trimmed, empty ones left out.
std::vector<std::string> SplitList(const std::string& text, char separator) {
    std::vector<std::string> items;
    size_t start = 0;
    // With "a;b;" the last round starts at the text's end and finds an empty item, which is
    // dropped; start then passes the size and the loop ends.
    while (start <= text.size()) {
        size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        std::string item = Trim(text.substr(start, end - start));
        if (!item.empty()) items.push_back(std::move(item));
        start = end + 1;
    }
    return items;
}

// The desktop ids listed for the mailto type in a group of a mimeapps.list
// (the type compared ignoring case).
std::vector<std::string> ListedIds(const TKeyFile& file, const std::string& group) {
    const auto g = file.find(group);
    if (g == file.end()) return {};
    for (const auto& [key, value] : g->second)
        if (SameText(key, kMailtoType)) return SplitList(value, ';');
    return {};
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsLauncher(const std::string& path) {
    const std::string name = BaseName(path);
    return name == "flatpak" || name == "snap" || name == "env";
}

bool IsExecutableFile(const std::string& path) {
    struct stat info{};
    // stat follows links, so a link to a program counts. The regular-file test is needed because a
    // folder that may be entered passes X_OK too.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The installed desktop entries: id -> file, the first data folder that
// holds an id wins; ids in precedence order for the association scan.
class TDesktopEntries {
public:
    explicit TDesktopEntries(const std::vector<std::string>& dataFolders) {
        for (const std::string& folder : dataFolders) {
            const std::filesystem::path root = folder + "/applications";
            std::error_code error;
            std::vector<std::pair<std::string, std::string>> found;
            std::filesystem::recursive_directory_iterator it(root, error), end;
            for (; !error && it != end; it.increment(error)) {
                // Direct children have depth 0, so files down to depth 8 are indexed and anything
                // deeper is skipped without descending.
                if (it.depth() > kMaxApplicationDepth) {
                    it.disable_recursion_pending();
                    continue;
                }
                const std::filesystem::path& path = it->path();
                if (path.extension() != ".desktop" || !it->is_regular_file(error)) continue;
                std::string id = path.lexically_relative(root).string();
                // An id is the path below "applications" with dashes for slashes:
                // "kde/mail.desktop" becomes "kde-mail.desktop".
                std::replace(id.begin(), id.end(), '/', '-');
                found.emplace_back(id, path.string());
            }
            // Directory iteration has no fixed order; sorting within each folder makes the
            // association scan repeatable while folder precedence still comes first.
            std::sort(found.begin(), found.end());
            for (auto& [id, path] : found)
                if (files_.emplace(id, path).second) order_.push_back(id);
        }
    }

    // The entry's [Desktop Entry] keys when it is an installed application
    // (not hidden, with a command); false otherwise.
    bool Application(const std::string& id, std::map<std::string, std::string>& keys) {
        const auto file = files_.find(id);
        if (file == files_.end()) return false;
        TKeyFile entry = ReadKeyFile(file->second);
        // A missing group or key reads as an empty string here, so an entry without Hidden= is
        // visible and one without Type= is refused. A hidden entry still holds its id in the index
        // and thereby masks the same id in later folders.
        keys = std::move(entry["Desktop Entry"]);
        return keys["Type"] == "Application" && keys["Hidden"] != "true" && !keys["Exec"].empty();
    }

    const std::vector<std::string>& Order() const { return order_; }

private:
    std::map<std::string, std::string> files_;
    std::vector<std::string> order_;
};

// The program an Exec= value runs; "" for a launcher or a program not found.
std::string ProgramOfExec(const std::string& exec, const TXdgFolders& folders) {
    const std::vector<std::string> words = SplitDesktopExec(exec);
    if (words.empty() || words[0].empty() || IsLauncher(words[0])) return "";
    std::string program;
    // A relative path with a slash leaves program empty and so gives no result; only bare names
    // are searched for, the first match in folder order winning.
    if (words[0].find('/') != std::string::npos) {
        if (words[0][0] == '/') program = words[0];
    } else {
        for (const std::string& folder : folders.programFolders) {
            const std::string candidate = folder + "/" + words[0];
            if (IsExecutableFile(candidate)) {
                program = candidate;
                break;
            }
        }
    }
    // A link to a launcher (a snap's command) is a launcher too.
    if (program.empty() || IsLauncher(ExpandFileName(program))) return "";
    // The path goes back as it was found; the expanded name serves only the launcher test.
    return program;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    // The result is copied into a string at once, since getpwuid's storage may be overwritten by a
    // later call.
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return "";
}

void AddFolder(std::vector<std::string>& folders, std::string folder) {
    if (folder.empty() || folder[0] != '/') return;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    folders.push_back(folder);
}

// A colon-separated list of absolute folders; `fallback` when the variable
// is unset or empty.
void AddFolderList(std::vector<std::string>& folders, const char* variable, const std::string& fallback) {
    const char* value = std::getenv(variable);
    // The fallback is split like the variable's own value, and an empty one adds nothing. A
    // variable that holds only relative folders yields none, without turning to the fallback.
    for (const std::string& folder : SplitList(value && *value ? value : fallback, ':')) AddFolder(folders, folder);
}

}  // namespace

TXdgFolders TXdgFolders::FromEnvironment() {
    TXdgFolders folders;
    const std::string home = HomeFolder();
    AddFolderList(folders.configFolders, "XDG_CONFIG_HOME", home.empty() ? "" : home + "/.config");
    AddFolderList(folders.configFolders, "XDG_CONFIG_DIRS", "/etc/xdg");
    AddFolderList(folders.dataFolders, "XDG_DATA_HOME", home.empty() ? "" : home + "/.local/share");
    AddFolderList(folders.dataFolders, "XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    AddFolderList(folders.programFolders, "PATH", "/usr/local/bin:/usr/bin:/bin");
    // These names have no default: when the variable is unset, only the plain mimeapps.list files
    // are consulted.
    if (const char* desktops = std::getenv("XDG_CURRENT_DESKTOP"))
        for (const std::string& desktop : SplitList(desktops, ':')) folders.desktops.push_back(LowerCase(desktop));
    return folders;
}

std::vector<std::string> MimeAppsListFiles(const TXdgFolders& folders) {
    std::vector<std::string> files;
    // For "/etc/xdg" and the desktop "kde" this adds "/etc/xdg/kde-mimeapps.list", then
    // "/etc/xdg/mimeapps.list". Whether they exist is not checked here.
    auto add = [&](const std::string& folder) {
        for (const std::string& desktop : folders.desktops) files.push_back(folder + "/" + desktop + "-mimeapps.list");
        files.push_back(folder + "/mimeapps.list");
    };
    for (const std::string& folder : folders.configFolders) add(folder);
    for (const std::string& folder : folders.dataFolders) add(folder + "/applications");
    return files;
}

// Works in two passes because string escapes lie outside the quoting: "\\$HOME" in quotes first
// becomes "\$HOME", and the second pass then yields $HOME as one argument.
std::vector<std::string> SplitDesktopExec(const std::string& value) {
    // The general escapes of a string value.
    std::string text;
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        switch (value[++i]) {
            case 's': text += ' '; break;
            case 'n': text += '\n'; break;
            case 't': text += '\t'; break;
            case 'r': text += '\r'; break;
            case '\\': text += '\\'; break;
            // An unknown escape keeps its backslash, so that \" or \$ reaches the second pass
            // intact.
            default: text += '\\'; text += value[i];
        }
    }
    // The arguments: blanks separate, double quotes group.
    std::vector<std::string> words;
    std::string word;
    // Tells an empty quoted argument from a mere run of blanks: a "" b gives three words, the
    // middle one empty.
    bool inWord = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == '"') {
            inWord = true;
            bool closed = false;
            // Shares i with the outer loop, which then steps past the closing quote. That quote
            // does not end the word, so a"b c"d becomes the single word "ab cd".
            for (++i; i < text.size(); ++i) {
                if (text[i] == '"') {
                    closed = true;
                    break;
                }
                if (text[i] == '\\' && i + 1 < text.size() && std::string("\"`$\\").find(text[i + 1]) != std::string::npos)
                    ++i;
                else if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
                    ++i;
                word += text[i];
            }
            if (!closed) return {};
        } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
            word += '%';
            inWord = true;
            ++i;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

std::string DefaultMailtoProgram(const TXdgFolders& folders) {
    const std::vector<std::string> listFiles = MimeAppsListFiles(folders);
    std::vector<TKeyFile> lists;
    // Each list is read once and serves both passes below; absent files stay in as empty maps.
    for (const std::string& file : listFiles) lists.push_back(ReadKeyFile(file));
    TDesktopEntries entries(folders.dataFolders);
    std::map<std::string, std::string> keys;

    // The explicit defaults, list by list; an association removed in an
    // earlier list hides the entry.
    std::set<std::string> removed;
    for (const TKeyFile& list : lists) {
        // Ids that are not installed or are hidden are passed over, but the first usable entry
        // settles the matter: if its program cannot be resolved the result is "", and no later
        // entry is tried.
        for (const std::string& id : ListedIds(list, "Default Applications"))
            if (!removed.count(id) && entries.Application(id, keys)) return ProgramOfExec(keys["Exec"], folders);
        // Added after this list's own defaults were tried, so a list's removals affect only the
        // lists that follow it.
        for (const std::string& id : ListedIds(list, "Removed Associations")) removed.insert(id);
    }
    // No default: the most preferred association.
    removed.clear();
    for (const TKeyFile& list : lists) {
        for (const std::string& id : ListedIds(list, "Added Associations"))
            if (!removed.count(id) && entries.Application(id, keys)) return ProgramOfExec(keys["Exec"], folders);
        for (const std::string& id : ListedIds(list, "Removed Associations")) removed.insert(id);
    }
    // By now removed holds the removals of every list, so an entry removed anywhere is left out of
    // this last scan.
    for (const std::string& id : entries.Order()) {
        if (removed.count(id) || !entries.Application(id, keys)) continue;
        for (const std::string& type : SplitList(keys["MimeType"], ';'))
            if (SameText(type, kMailtoType)) return ProgramOfExec(keys["Exec"], folders);
    }
    return "";
}

}  // namespace platform
