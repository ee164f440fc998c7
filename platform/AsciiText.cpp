/*
 * Byte-wise text routines built on LowerChar and UpperChar, which map one ASCII letter to one
 * byte, so a text keeps its length and multi-byte characters pass unharmed. None of them depends
 * on the locale.
 */
#include "platform/AsciiText.h"

namespace platform {

std::string LowerCase(std::string text) {
    for (char& c : text) c = LowerChar(c);
    return text;
}

std::string UpperCase(std::string text) {
    for (char& c : text) c = UpperChar(c);
    return text;
}

int CompareText(std::string_view a, std::string_view b) {
    size_t n = a.size() < b.size() ? a.size() : b.size();
    for (size_t i = 0; i < n; ++i) {
        // Compared as unsigned, so bytes from 0x80 up sort after ASCII even where char is signed.
        auto x = static_cast<unsigned char>(LowerChar(a[i])), y = static_cast<unsigned char>(LowerChar(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    // With the common part equal, the shorter text comes first: "ab" against "ABC" gives -1.
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Mostly the bytes are the same, or differ in more than case.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && LowerChar(a[i]) != LowerChar(b[i])) return false;
    return true;
}

bool StartsText(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && SameText(text.substr(0, prefix.size()), prefix);
}

// The view lives no longer than the caller's bytes. For " a b " b stops at 1 and e at 4, leaving
// "a b"; a text of blanks alone gives an empty view.
std::string_view TrimmedView(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return text.substr(b, e - b);
}

std::string Trim(std::string_view text) { return std::string(TrimmedView(text)); }

namespace {
bool IsControlCharacter(char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }
}  // namespace

bool HasControlCharacter(std::string_view text) {
    for (char c : text)
        if (IsControlCharacter(c)) return true;
    return false;
}

std::string ControlCharactersAsBlanks(std::string text) {
    for (char& c : text)
        if (IsControlCharacter(c)) c = ' ';
    return text;
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(line);
            line.clear();
            // Takes the LF of a CR LF pair along, or it would end a second, empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // Adds a last line that has no line end: "a\n\nb" gives "a", "" and "b", while "a\n" gives
    // just "a".
    if (!line.empty()) lines.push_back(line);
    return lines;
}

}  // namespace platform
