#include "platform/Registry.h"

#include <cstdlib>
#include <fstream>

#include "platform/AsciiText.h"
#include "platform/FileSystem.h"

namespace platform {

namespace {

// Registry lines longer than this are no lines of the values read here.
constexpr size_t MaxLineBytes = 64 * 1024;

void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// A quoted text starting at text[pos] == '"', with its escapes; pos ends
// after the closing quote. False when the text is not closed.
bool ParseQuoted(const std::string& text, size_t& pos, std::string& out) {
    out.clear();
    if (pos >= text.size() || text[pos] != '"') return false;
    ++pos;
    while (pos < text.size()) {
        const char c = text[pos++];
        if (c == '"') return true;
        if (c != '\\') {
            out += c;
            continue;
        }
        if (pos >= text.size()) return false;
        const char e = text[pos++];
        switch (e) {
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'a': out += '\a'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'v': out += '\v'; break;
            case 'e': out += '\x1b'; break;
            case 'x': {
                uint32_t value = 0;
                int digits = 0;
                while (digits < 4 && pos < text.size() && HexDigit(text[pos]) >= 0) {
                    value = value * 16 + static_cast<uint32_t>(HexDigit(text[pos++]));
                    ++digits;
                }
                if (digits == 0) out += 'x';
                else AppendUtf8(out, value);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    uint32_t value = static_cast<uint32_t>(e - '0');
                    for (int digits = 1; digits < 3 && pos < text.size() && text[pos] >= '0' && text[pos] <= '7';
                         ++digits)
                        value = value * 8 + static_cast<uint32_t>(text[pos++] - '0');
                    AppendUtf8(out, value);
                } else {
                    out += e;  // \\ and \" and anything else: the character itself
                }
        }
    }
    return false;
}

// The key of a "[Key\\Sub] stamp" line, backslash escapes removed.
bool ParseKeyLine(const std::string& line, std::string& key) {
    key.clear();
    if (line.empty() || line[0] != '[') return false;
    for (size_t pos = 1; pos < line.size(); ++pos) {
        const char c = line[pos];
        if (c == ']') return true;
        if (c == '\\' && pos + 1 < line.size()) {
            const char next = line[++pos];
            key += next == '\\' ? '\\' : next;
            continue;
        }
        key += c;
    }
    return false;
}

bool ReadLine(std::istream& in, std::string& line) {
    line.clear();
    bool any = false;
    char c;
    while (in.get(c)) {
        any = true;
        if (c == '\n') break;
        if (line.size() < MaxLineBytes) line += c;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

}  // namespace

std::string TRegistryView::DefaultPrefix() {
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.wine";
    return "";
}

bool TRegistryView::ReadStringFromFile(const std::string& fileName, const std::string& key, const std::string& name,
                                       std::string& value) {
    if (!FileExists(fileName)) return false;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    std::string line, current;
    bool inKey = false;
    while (ReadLine(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inKey = ParseKeyLine(line, current) && SameText(current, key);
            continue;
        }
        if (!inKey || line.empty()) continue;
        size_t pos = 0;
        std::string valueName;
        if (line[0] == '@') {
            pos = 1;
        } else if (line[0] == '"') {
            if (!ParseQuoted(line, pos, valueName)) continue;
        } else {
            continue;
        }
        if (pos >= line.size() || line[pos] != '=' || !SameText(valueName, name)) continue;
        ++pos;
        // Plain strings, and expandable ones written as str(2):"...".
        if (line.compare(pos, 7, "str(2):") == 0) pos += 7;
        if (pos >= line.size() || line[pos] != '"') return false;  // not a string value
        return ParseQuoted(line, pos, value);
    }
    return false;
}

bool TRegistryView::ReadString(TRegistryRoot root, const std::string& key, const std::string& name,
                               std::string& value) const {
    if (prefix_.empty()) return false;
    const std::string folder = prefix_.back() == '/' ? prefix_ : prefix_ + "/";
    switch (root) {
        case TRegistryRoot::CurrentUser: return ReadStringFromFile(folder + "user.reg", key, name, value);
        case TRegistryRoot::LocalMachine: return ReadStringFromFile(folder + "system.reg", key, name, value);
        case TRegistryRoot::ClassesRoot:
            return ReadStringFromFile(folder + "system.reg", "Software\\Classes\\" + key, name, value);
    }
    return false;
}

std::string TRegistryView::MapWindowsPath(const std::string& path) const {
    if (prefix_.empty() || path.size() < 2 || path[1] != ':') return "";
    const char drive = LowerChar(path[0]);
    if (drive < 'a' || drive > 'z') return "";
    std::string rest = path.substr(2);
    for (char& c : rest)
        if (c == '\\') c = '/';
    if (rest.empty() || rest[0] != '/') rest.insert(rest.begin(), '/');
    const std::string folder = prefix_.back() == '/' ? prefix_ : prefix_ + "/";
    return folder + "dosdevices/" + drive + ":" + rest;
}

}  // namespace platform
