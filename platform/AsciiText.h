#pragma once
// Case, blanks and lines of byte texts by their ASCII characters alone (texts
// of any encoding: bytes from 0x80 up are left as they are). Case mapping of
// user texts beyond ASCII is in TextCase.h.
#include <string>
#include <string_view>
#include <vector>

namespace platform {

inline char LowerChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
inline char UpperChar(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
std::string LowerCase(std::string text);
std::string UpperCase(std::string text);
int CompareText(std::string_view a, std::string_view b);  // <0, 0, >0
bool SameText(std::string_view a, std::string_view b);
// The text begins with the prefix, ignoring case.
bool StartsText(std::string_view text, std::string_view prefix);
// Leading and trailing bytes up to blank (control characters and blanks) removed.
std::string Trim(std::string_view text);
// The same, without a copy: a view into `text`.
std::string_view TrimmedView(std::string_view text);
// Whether the text holds a control character (below blank, or DEL; NUL too).
bool HasControlCharacter(std::string_view text);
// The text with each control character made a blank.
std::string ControlCharactersAsBlanks(std::string text);
// The lines of a text as a string list takes them: CR LF, CR or LF end a
// line; a final line end adds no empty line.
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace platform
