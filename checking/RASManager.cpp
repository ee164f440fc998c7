/*
 * Drives NetworkManager by running nmcli as a child process and reading its terse output. The
 * constructor asks once whether NetworkManager is running, and the public queries and dials give
 * up early when it was not. RunNmcli carries the commands, Lines and SplitTerse take the answers
 * apart, and ReadProfile builds on them to fetch a profile with its secrets. DialEntry leaves a
 * name in the handle only for a connection it brought up itself, and HangUpConnection acts only on
 * such a name.
 */
#include "checking/RASManager.h"

#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

#include "platform/AsciiText.h"
#include "platform/Process.h"

namespace checking {

TRASManager* DialUpManager = nullptr;

void CreateDialUpManager() {
    // Frees the earlier manager first, so a repeated call does not leak it. The constructor that
    // follows runs nmcli and can block for the query timeout.
    FreeDialUpManager();
    DialUpManager = new TRASManager();
}

void FreeDialUpManager() {
    delete DialUpManager;
    // Reset so that a second call deletes a null pointer, which does nothing.
    DialUpManager = nullptr;
}

namespace {

const char* const kNmcli = "nmcli";

// The kinds of profile that stand for dial-up entries.
bool IsDialUpType(const std::string& type) {
    return type == "gsm" || type == "cdma" || type == "pppoe" || type == "bluetooth";
}

// Cut to the longest entry name, never inside a UTF-8 sequence.
std::string CutName(const std::string& name) {
    if (name.size() <= TRASManager::MaxEntryName) return name;
    // Here name[n] is the first byte dropped. If it continues a character, n steps back to that
    // character's lead byte: a two-byte character at 255 and 256 is dropped whole and 255 bytes
    // remain.
    size_t n = TRASManager::MaxEntryName;
    while (n > 0 && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
    return name.substr(0, n);
}

// One line of terse output split at its unescaped colons, escapes removed.
std::vector<std::string> SplitTerse(const std::string& line) {
    // Starts with one empty field, so callers may read element 0 even for an empty line. The line
    // "a\:b:gsm" gives "a:b" and "gsm"; a backslash before any other character is kept.
    std::vector<std::string> fields(1);
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (c == '\\' && i + 1 < line.size() && (line[i + 1] == ':' || line[i + 1] == '\\')) {
            fields.back() += line[++i];
        } else if (c == ':') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        // The last line may lack its line feed; start then passes the end of the text and the loop
        // stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// The settings that hold a profile's user name and password, by its type.
std::vector<std::string> CredentialSettings(const std::string& type) {
    if (type == "bluetooth") return {"gsm", "cdma"};  // dial-up over a phone
    return {type};
}

// A file only this user can read, removed when the object goes.
class TSecretFile {
public:
    // Path() stays empty when the file could not be created or written in full, and then no path
    // is offered to the caller.
    explicit TSecretFile(const std::string& content) {
        const char* runtime = getenv("XDG_RUNTIME_DIR");
        std::string dir = runtime && *runtime ? runtime : "/tmp";
        std::string pattern = dir + "/mailkeep-dial-XXXXXX";
        // mkstemp writes the final name over the X's, so it needs a writable buffer with a
        // terminating null.
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());  // mode 0600
        if (fd < 0) return;
        path_ = name.data();
        size_t done = 0;
        while (done < content.size()) {
            // write may take only part of the content, so the loop goes on from what was written.
            ssize_t n = write(fd, content.data() + done, content.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        close(fd);
        if (done != content.size()) {
            unlink(path_.c_str());
            path_.clear();
        }
    }
    ~TSecretFile() {
        if (!path_.empty()) unlink(path_.c_str());
    }
    // A copy's destructor would remove the file while the other object still names it.
    TSecretFile(const TSecretFile&) = delete;
    TSecretFile& operator=(const TSecretFile&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

TRASEntry::TRASEntry(std::string entryName_, std::string userName_, std::string password_)
    : entryName(std::move(entryName_)), userName(std::move(userName_)), password(std::move(password_)) {}

TRASManager::TRASManager(int queryTimeoutMs_, int dialTimeoutMs_)
    : queryTimeoutMs(queryTimeoutMs_), dialTimeoutMs(dialTimeoutMs_) {
    std::string output;
    // Asked only here: a NetworkManager that starts later is not noticed by this object.
    usable = RunNmcli({"-t", "-f", "RUNNING", "general"}, output, queryTimeoutMs) && platform::Trim(output) == "running";
}

bool TRASManager::RunNmcli(const std::vector<std::string>& args, std::string& output, int timeoutMs) const {
    platform::TProcessOptions options;
    options.timeoutMs = timeoutMs;
    options.environment = {"LC_ALL=C"};  // untranslated keywords
    platform::TProcessResult result = platform::RunProcess(kNmcli, args, options);
    // Filled in even when the command failed, so callers go by the return value first.
    output = result.output;
    return result.Succeeded();
}

bool TRASManager::IsConnected() const {
    if (!usable) return false;
    std::string output;
    if (!RunNmcli({"-t", "networking", "connectivity"}, output, queryTimeoutMs)) return false;
    std::string state = platform::Trim(output);
    if (state == "full" || state == "limited" || state == "portal") return true;
    if (state != "unknown") return false;
    // Connectivity checking is off: fall back to the overall state.
    if (!RunNmcli({"-t", "-f", "STATE", "general"}, output, queryTimeoutMs)) return false;
    // Matches at the start only, so "connected (site only)" counts while "disconnected" and
    // "connecting" do not.
    return platform::Trim(output).rfind("connected", 0) == 0;
}

bool TRASManager::ReadProfile(const std::string& entryName,
                              std::vector<std::pair<std::string, std::string>>& fields) const {
    fields.clear();
    std::string output;
    if (!RunNmcli({"--show-secrets", "-t", "connection", "show", "id", CutName(entryName)}, output, queryTimeoutMs))
        return false;
    for (const auto& line : Lines(output)) {
        size_t colon = line.find(':');
        if (colon == std::string::npos) continue;
        // SplitTerse serves to remove the escapes here; the colons it split at are put back below.
        // A value "a\:b:c" splits into "a:b" and "c" and is joined to "a:b:c".
        std::vector<std::string> value = SplitTerse(line.substr(colon + 1));
        std::string joined = value[0];
        for (size_t i = 1; i < value.size(); ++i) joined += ":" + value[i];
        fields.emplace_back(line.substr(0, colon), joined);
    }
    return true;
}

void TRASManager::GetDialParams(const std::string& entryName, TRASEntry& entry) const {
    entry = TRASEntry(entryName, "", "");
    if (!usable) return;
    std::vector<std::pair<std::string, std::string>> fields;
    if (!ReadProfile(entryName, fields)) return;
    auto value = [&](const std::string& key) {
        for (const auto& [k, v] : fields)
            if (k == key) return v;
        // A missing setting reads as empty, the same as one that is not set.
        return std::string();
    };
    std::string type = value("connection.type");
    if (!IsDialUpType(type)) return;
    for (const auto& setting : CredentialSettings(type)) {
        std::string user = value(setting + ".username"), password = value(setting + ".password");
        if (user == "--") user.clear();  // nmcli's mark for an unset value
        if (password == "--" || password == "<hidden>") password.clear();
        // The first setting with either value supplies both, so a user name from gsm is never
        // paired with a password from cdma.
        if (!user.empty() || !password.empty()) {
            entry.userName = user;
            entry.password = password;
            return;
        }
    }
}

std::vector<TRASEntry> TRASManager::GetEntries(bool& ok) const {
    ok = false;
    std::vector<TRASEntry> entries;
    if (!usable) return entries;
    std::string output;
    if (!RunNmcli({"-t", "-f", "NAME,TYPE", "connection", "show"}, output, queryTimeoutMs)) return entries;
    for (const auto& line : Lines(output)) {
        std::vector<std::string> fields = SplitTerse(line);
        if (fields.size() < 2 || fields[0].empty() || !IsDialUpType(fields[1])) continue;
        TRASEntry entry;
        // Runs one more nmcli query for each profile, so three entries cost four in all. When it
        // fails, the entry is still listed, with empty credentials.
        GetDialParams(fields[0], entry);
        entries.push_back(entry);
    }
    // False both when the query failed and when there are no dial-up profiles.
    ok = !entries.empty();
    return entries;
}

bool TRASManager::IsActive(const std::string& entryName) const {
    std::string output;
    // A failed query counts as not active, so DialEntry goes on to dial.
    if (!RunNmcli({"-t", "-f", "NAME", "connection", "show", "--active"}, output, queryTimeoutMs)) return false;
    for (const auto& line : Lines(output))
        if (SplitTerse(line)[0] == entryName) return true;
    return false;
}

bool TRASManager::DialEntry(const TRASEntry& entry, TRASConnection& handle) {
    // Cleared first, so that no failing return leaves an old name in the handle.
    handle.clear();
    if (!usable || entry.entryName.empty()) return false;
    const std::string name = CutName(entry.entryName);
    if (IsActive(name)) return true;  // up already: not ours to hang up

    // nmcli takes whole seconds: the default 90000 gives "-w 90", and the process itself is
    // stopped only after 95000 ms.
    std::vector<std::string> args = {"-w", std::to_string(dialTimeoutMs / 1000), "connection", "up", "id", name};
    // The password goes through a private file, never on the command line.
    std::unique_ptr<TSecretFile> secrets;
    if (!entry.password.empty()) {
        std::vector<std::pair<std::string, std::string>> fields;
        std::string type;
        if (ReadProfile(name, fields))
            for (const auto& [k, v] : fields)
                if (k == "connection.type") type = v;
        // When the profile could not be read, type is empty and the dial goes on without a
        // password file.
        if (IsDialUpType(type)) {
            // The file holds one secret to a line, so the password ends at its first line break.
            // Without one, find_first_of gives npos and substr keeps it whole.
            std::string password = entry.password.substr(0, entry.password.find_first_of("\r\n"));
            std::string content;
            // A bluetooth profile gets two lines, one for gsm.password and one for cdma.password,
            // both with the same password.
            for (const auto& setting : CredentialSettings(type)) content += setting + ".password:" + password + "\n";
            // Owned outside this block, because the file must exist until nmcli has finished
            // below.
            secrets = std::make_unique<TSecretFile>(content);
            if (!secrets->Path().empty()) {
                args.push_back("passwd-file");
                args.push_back(secrets->Path());
            }
        }
    }
    std::string output;
    // A little longer than nmcli's own wait, so that it can report.
    if (!RunNmcli(args, output, dialTimeoutMs + 5000)) return false;
    // The shortened name, as nmcli was given it, so that hanging up addresses the same profile.
    handle = name;
    return true;
}

bool TRASManager::DialByName(const std::string& entryName) {
    TRASEntry entry;
    // If the lookup fails, the entry has its name and no password, and dialling is still tried.
    GetDialParams(entryName, entry);
    return Dial(entry);
}

bool TRASManager::HangUpConnection(TRASConnection& handle) {
    if (!usable || handle.empty()) return false;
    std::string output;
    // On failure the handle keeps its name, so the caller can try again. Taking a connection down
    // gets twice the query time, 10000 ms by default.
    if (!RunNmcli({"connection", "down", "id", handle}, output, queryTimeoutMs * 2)) return false;
    handle.clear();
    return true;
}

}  // namespace checking
