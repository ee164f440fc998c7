#include "checking/PasswordMask.h"

#include <cctype>

namespace checking {

namespace {

constexpr const char* kMask = "***";

// Letters and digits (and every byte of a multi-byte UTF-8 character) make
// up words; anything else ends one.
bool IsWordByte(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || std::isalnum(u) != 0;
}

bool WholeWordAt(const std::string& text, size_t at, size_t length) {
    const bool startsWord = IsWordByte(text[at]);
    const bool endsWord = IsWordByte(text[at + length - 1]);
    if (startsWord && at > 0 && IsWordByte(text[at - 1])) return false;
    if (endsWord && at + length < text.size() && IsWordByte(text[at + length])) return false;
    return true;
}

// The password as the whole argument of "PASS " (any case): the verb starts
// the text or follows a blank, a quote or a line break, and the argument
// runs to the end of its line (or a closing quote).
bool PassArgumentAt(const std::string& text, size_t at, size_t length) {
    static const std::string verb = "pass ";
    if (at < verb.size()) return false;
    const size_t end = at + length;
    if (end < text.size() && text[end] != '\r' && text[end] != '\n' && text[end] != '"' && text[end] != '\'')
        return false;
    const size_t start = at - verb.size();
    for (size_t i = 0; i < verb.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[start + i])) != verb[i]) return false;
    return start == 0 || !IsWordByte(text[start - 1]);
}

}  // namespace

std::string MaskPassword(std::string text, const std::string& password) {
    if (password.empty()) return text;
    std::string out;
    out.reserve(text.size());
    size_t from = 0;
    for (size_t at = text.find(password); at != std::string::npos; at = text.find(password, at + 1)) {
        if (at < from) continue;
        // The argument of PASS is the password whatever follows it.
        if (!PassArgumentAt(text, at, password.size()) && !WholeWordAt(text, at, password.size())) continue;
        out.append(text, from, at - from);
        out += kMask;
        from = at + password.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

}  // namespace checking
