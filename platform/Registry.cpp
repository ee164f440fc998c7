/*
 * Reads Wine's registry files, which are plain text, without running Wine. A root and key are
 * first mapped to a file under the prefix and a key name in it; the file is then read line by
 * line, where a "[key]" line opens a section and the value lines after it belong to that key. One
 * reader stops at the first value that matches, the other gathers all direct sub-keys in one pass.
 * Nothing is cached, so each call reads the file anew. The view can also map a Windows path to its
 * place under the prefix.
 */
#include "platform/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <cstdint>
#include <fstream>
#include <unordered_map>
#include <unordered_set>

#include "platform/AsciiText.h"
#include "platform/FileSystem.h"

namespace platform {

namespace {

// Registry lines longer than this are no lines of the values read here.
constexpr size_t MaxLineBytes = 64 * 1024;

// Writes one code point as one to four bytes: U+20AC falls in the three-byte range and becomes E2
// 82 AC.
void AppendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF) c = 0xFFFD;  // half of a pair, alone
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The first half of a pair carries the upper ten bits, the second the lower ten.
bool IsHighSurrogate(uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The up to four hex digits of a "\x" escape from text[pos] on; pos ends
// behind them. False (pos unchanged) when there is none.
bool ParseHexEscape(const std::string& text, size_t& pos, uint32_t& value) {
    value = 0;
    int digits = 0;
    // The limit of four matters when a hex letter follows: "\x00e9a" is the character 0xE9 and
    // then the letter "a".
    while (digits < 4 && pos < text.size() && HexDigit(text[pos]) >= 0) {
        value = value * 16 + static_cast<uint32_t>(HexDigit(text[pos++]));
        ++digits;
    }
    return digits > 0;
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
        // A backslash as the last character has nothing to escape, and the text is not closed.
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
                if (!ParseHexEscape(text, pos, value)) {
                    // With no digit behind it the escape stands for the letter itself, and reading
                    // goes on after the "x".
                    out += 'x';
                    break;
                }
                // A character beyond U+FFFF is written as a surrogate pair,
                // two escapes in a row.
                size_t next = pos + 2;
                uint32_t low = 0;
                // pos moves on only when a full pair is found. Otherwise the second escape is read
                // by itself in the next round, and the lone first half becomes U+FFFD in
                // AppendUtf8.
                if (IsHighSurrogate(value) && text.compare(pos, 2, "\\x") == 0 && ParseHexEscape(text, next, low) &&
                    IsLowSurrogate(low)) {
                    // For D83D and DE00 this is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    value = 0x10000 + ((value - 0xD800) << 10) + (low - 0xDC00);
                    pos = next;
                }
                AppendUtf8(out, value);
                break;
            }
            default:
                if (e >= '0' && e <= '7') {
                    // Up to three octal digits: "\101" gives 1, 8, then 65, the letter "A". The
                    // number is a code point, not a byte, so "\351" (233) is written as two bytes
                    // of UTF-8.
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
    // Text after the closing bracket is ignored, and an escaped bracket does not close the key:
    // "[Software\\Classes] 12" gives "Software\Classes".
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

// False only when the file has ended and not one character was read; an empty line still gives
// true, so callers do not stop at the blank lines between sections.
bool ReadLine(std::istream& in, std::string& line) {
    line.clear();
    bool any = false;
    char c;
    while (in.get(c)) {
        any = true;
        if (c == '\n') break;
        // The rest of an overlong line is read but dropped, so that its tail is not taken for a
        // line of its own.
        if (line.size() < MaxLineBytes) line += c;
    }
    // The files are opened in binary mode, so a carriage return before the line feed arrives here.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return any;
}

// A value line of a key: "name"=... or @=... (the default value, name "").
// Plain strings and expandable ones (str(2):) are texts, dword: numbers,
// anything else (hex, a string not closed) the other kind. False for lines
// that are no value lines.
bool ParseValueLine(const std::string& line, std::string& name, TRegistryValue& value) {
    name.clear();
    // Callers reuse the same object for line after line, so it has to start fresh.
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
    // pos may equal the line's length here, which compare accepts; it then finds no match.
    if (line.compare(pos, 7, "str(2):") == 0) pos += 7;
    if (pos < line.size() && line[pos] == '"') {
        if (ParseQuoted(line, pos, value.Text)) value.Kind = TRegistryValue::TKind::Text;
        else value.Text.clear();
        // A text that is not closed still counts as a value line: its name is taken, but its kind
        // is not Text.
        return true;
    }
    if (line.compare(pos, 6, "dword:") == 0) {
        pos += 6;
        uint32_t number = 0;
        size_t digits = 0;
        for (; pos < line.size() && HexDigit(line[pos]) >= 0 && digits < 8; ++pos, ++digits)
            number = number * 16 + static_cast<uint32_t>(HexDigit(line[pos]));
        // Eight digits fill 32 bits, and nothing may follow them: "dword:0000001f" gives 31, while
        // a ninth digit leaves the value as the other kind.
        if (digits > 0 && pos == line.size()) {
            value.Kind = TRegistryValue::TKind::Number;
            value.Number = number;
        }
    }
    return true;
}

}  // namespace

// The pointer leads into Values and holds only while that list is unchanged. The names are
// searched in order, so the first match wins.
const TRegistryValue* TRegistryKey::Find(const std::string& name) const {
    for (const auto& [valueName, value] : Values)
        if (SameText(valueName, name)) return &value;
    return nullptr;
}

// An empty prefix, when neither variable is set, makes the reading calls return false and the path
// mapping return "".
std::string TRegistryView::DefaultPrefix() {
    if (const char* prefix = std::getenv("WINEPREFIX"); prefix && *prefix) return prefix;
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.wine";
    return "";
}

// value is written only on success, so a caller can set a default beforehand.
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
            // A damaged key line also ends the current section, so that the values after it are
            // not credited to the key before it.
            inKey = ParseKeyLine(line, current) && SameText(current, key);
            continue;
        }
        if (!inKey || !ParseValueLine(line, valueName, parsed) || !SameText(valueName, name)) continue;
        // The first value of that name decides, so a number or binary value ends the search
        // without a result.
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
    // The backslash at the end keeps "Software\Foo" from taking in "Software\FooBar".
    const std::string prefix = LowerCase(key) + "\\";
    const std::string lowerKey = LowerCase(key);
    std::string line, current, valueName;
    bool found = false;
    // The sub-keys and the values of the one being read, looked up by their
    // names in lower case: one pass over the file however many there are.
    std::unordered_map<std::string, size_t> byName;
    std::unordered_set<std::string> valueNames;
    size_t inKey = SIZE_MAX;  // a direct sub-key whose values follow
    TRegistryValue parsed;
    while (ReadLine(in, line)) {
        if (!line.empty() && line[0] == '[') {
            inKey = SIZE_MAX;
            if (!ParseKeyLine(line, current)) continue;
            const std::string lower = LowerCase(current);
            if (lower == lowerKey) {
                found = true;
            } else if (lower.size() > prefix.size() && lower.compare(0, prefix.size(), prefix) == 0) {
                // A deeper key proves that this one exists, even when it has no line of its own.
                found = true;
                const size_t slash = lower.find('\\', prefix.size());
                // For the key "Software\Clients" the prefix has 17 characters. In
                // "Software\Clients\Mail\App" the next backslash is at 21, so the name is the 4
                // characters "Mail".
                const size_t length = slash == std::string::npos ? std::string::npos : slash - prefix.size();
                // The index offered is the place the new element gets in the next line. Indexes
                // are stored rather than pointers because push_back may move the elements.
                const auto [at, added] = byName.try_emplace(lower.substr(prefix.size(), length), subKeys.size());
                // The name keeps the spelling of the first line that mentions it. Cutting it at
                // positions found in the lower-case text needs LowerCase to keep the length.
                if (added) subKeys.push_back(TRegistryKey{current.substr(prefix.size(), length), {}});
                // Only a line naming the direct sub-key itself opens its values; those of a deeper
                // key are passed over.
                if (slash == std::string::npos) {
                    inKey = at->second;
                    valueNames.clear();
                    // The section of a sub-key may come up again, so the names it already holds
                    // are loaded to keep its first values in force.
                    for (const auto& value : subKeys[inKey].Values) valueNames.insert(LowerCase(value.first));
                }
            }
            continue;
        }
        if (inKey == SIZE_MAX || !ParseValueLine(line, valueName, parsed)) continue;
        // The first value of a name counts.
        if (!valueNames.insert(LowerCase(valueName)).second) continue;
        // Both moved objects are reset by the next ParseValueLine before they are used again.
        subKeys[inKey].Values.emplace_back(std::move(valueName), std::move(parsed));
    }
    // This has to come after the whole pass, as sorting makes the indexes in byName and inKey
    // wrong. Upper and lower case do not affect the order.
    std::stable_sort(subKeys.begin(), subKeys.end(), [](const TRegistryKey& a, const TRegistryKey& b) {
        return std::lexicographical_compare(a.Name.begin(), a.Name.end(), b.Name.begin(), b.Name.end(),
                                            [](char x, char y) { return LowerChar(x) < LowerChar(y); });
    });
    // True with an empty list means that the key exists but has no sub-keys.
    return found;
}

std::string TRegistryView::FileOf(TRegistryRoot root, const std::string& key, std::string& keyInFile) const {
    keyInFile = key;
    // This also guards the back() call below, which needs a text that is not empty.
    if (prefix_.empty()) return "";
    const std::string folder = prefix_.back() == '/' ? prefix_ : prefix_ + "/";
    switch (root) {
        case TRegistryRoot::CurrentUser: return folder + "user.reg";
        case TRegistryRoot::LocalMachine: return folder + "system.reg";
        // This root has no file of its own; its keys are looked up under Software\Classes of the
        // machine's file.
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
    // Cleared here too, because without a file the reader that clears it is never called.
    subKeys.clear();
    std::string keyInFile;
    const std::string file = FileOf(root, key, keyInFile);
    return !file.empty() && ReadSubKeysFromFile(file, keyInFile, subKeys);
}

// With the prefix "/w", "C:\Docs\a.txt" gives "/w/dosdevices/c:/Docs/a.txt". Whether the file
// exists is not checked, and a path without a drive letter gives "".
std::string TRegistryView::MapWindowsPath(const std::string& path) const {
    if (prefix_.empty() || path.size() < 2 || path[1] != ':') return "";
    const char drive = LowerChar(path[0]);
    if (drive < 'a' || drive > 'z') return "";
    std::string rest = path.substr(2);
    for (char& c : rest)
        if (c == '\\') c = '/';
    // A path with no slash after the colon is taken from the root of the drive: "C:a.txt" becomes
    // "/a.txt" and a bare "C:" becomes "/".
    if (rest.empty() || rest[0] != '/') rest.insert(rest.begin(), '/');
    const std::string folder = prefix_.back() == '/' ? prefix_ : prefix_ + "/";
    return folder + "dosdevices/" + drive + ":" + rest;
}

}  // namespace platform
