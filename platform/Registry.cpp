#include "platform/Registry.h"

#include <algorithm>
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

// A value line of a key: "name"=... or @=... (the default value, name "").
// Plain strings and expandable ones (str(2):) are texts, dword: numbers,
// anything else (hex, a string not closed) the other kind. False for lines
// that are no value lines.
bool ParseValueLine(const std::string& line, std::string& name, TRegistryValue& value) {
    name.clear();
    value = TRegistryValue{};
    size_t pos = 0;
    if (line.empty()) return false;
    if (line[0] == '@') {
        pos = 1;
    } else if (line[0] != '"' || !ParseQuoted(line, pos, name)) {
        return false;
    }
    if (pos >= line.size() || line[pos] != '=') return false;
    ++pos;
    if (line.compare(pos, 7, "str(2):") == 0) pos += 7;
    if (pos < line.size() && line[pos] == '"') {
        if (ParseQuoted(line, pos, value.Text)) value.Kind = TRegistryValue::TKind::Text;
        else value.Text.clear();
        return true;
    }
    if (line.compare(pos, 6, "dword:") == 0) {
        pos += 6;
        uint32_t number = 0;
        size_t digits = 0;
        for (; pos < line.size() && HexDigit(line[pos]) >= 0 && digits < 8; ++pos, ++digits)
            number = number * 16 + static_cast<uint32_t>(HexDigit(line[pos]));
        if (digits > 0 && pos == line.size()) {
            value.Kind = TRegistryValue::TKind::Number;
            value.Number = number;
        }
    }
    return true;
}

}  // namespace

const TRegistryValue* TRegistryKey::Find(const std::string& name) const {
    for (const auto& [valueName, value] : Values)
        if (SameText(valueName, name)) return &value;
    return nullptr;
}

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
    std::string line, current, valueName;
    bool inKey = false;
    TRegistryValue parsed;
    while (ReadLine(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inKey = ParseKeyLine(line, current) && SameText(current, key);
            continue;
        }
        if (!inKey || !ParseValueLine(line, valueName, parsed) || !SameText(valueName, name)) continue;
        if (parsed.Kind != TRegistryValue::TKind::Text) return false;
        value = std::move(parsed.Text);
        return true;
    }
    return false;
}

bool TRegistryView::ReadSubKeysFromFile(const std::string& fileName, const std::string& key,
                                        std::vector<TRegistryKey>& subKeys) {
    subKeys.clear();
    if (!FileExists(fileName)) return false;
    std::ifstream in(fileName, std::ios::binary);
    if (!in) return false;
    const std::string prefix = key + "\\";
    std::string line, current, valueName;
    bool found = false;
    TRegistryKey* inKey = nullptr;  // a direct sub-key whose values follow
    TRegistryValue parsed;
    auto subKey = [&](const std::string& name) -> TRegistryKey& {
        for (TRegistryKey& k : subKeys)
            if (SameText(k.Name, name)) return k;
        subKeys.push_back(TRegistryKey{name, {}});
        return subKeys.back();
    };
    while (ReadLine(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inKey = nullptr;
            if (!ParseKeyLine(line, current)) continue;
            if (SameText(current, key)) {
                found = true;
            } else if (current.size() > prefix.size() && SameText(current.substr(0, prefix.size()), prefix)) {
                found = true;
                const std::string rest = current.substr(prefix.size());
                const size_t slash = rest.find('\\');
                TRegistryKey& k = subKey(rest.substr(0, slash));
                if (slash == std::string::npos) inKey = &k;
            }
            continue;
        }
        if (!inKey || !ParseValueLine(line, valueName, parsed) || inKey->Find(valueName)) continue;
        inKey->Values.emplace_back(std::move(valueName), std::move(parsed));
    }
    std::stable_sort(subKeys.begin(), subKeys.end(), [](const TRegistryKey& a, const TRegistryKey& b) {
        return std::lexicographical_compare(a.Name.begin(), a.Name.end(), b.Name.begin(), b.Name.end(),
                                            [](char x, char y) { return LowerChar(x) < LowerChar(y); });
    });
    return found;
}

std::string TRegistryView::FileOf(TRegistryRoot root, const std::string& key, std::string& keyInFile) const {
    keyInFile = key;
    if (prefix_.empty()) return "";
    const std::string folder = prefix_.back() == '/' ? prefix_ : prefix_ + "/";
    switch (root) {
        case TRegistryRoot::CurrentUser: return folder + "user.reg";
        case TRegistryRoot::LocalMachine: return folder + "system.reg";
        case TRegistryRoot::ClassesRoot: keyInFile = "Software\\Classes\\" + key; return folder + "system.reg";
    }
    return "";
}

bool TRegistryView::ReadString(TRegistryRoot root, const std::string& key, const std::string& name,
                               std::string& value) const {
    std::string keyInFile;
    const std::string file = FileOf(root, key, keyInFile);
    return !file.empty() && ReadStringFromFile(file, keyInFile, name, value);
}

bool TRegistryView::ReadSubKeys(TRegistryRoot root, const std::string& key, std::vector<TRegistryKey>& subKeys) const {
    subKeys.clear();
    std::string keyInFile;
    const std::string file = FileOf(root, key, keyInFile);
    return !file.empty() && ReadSubKeysFromFile(file, keyInFile, subKeys);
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
