#pragma once
#include <string>

namespace platform {

// The text cut to at most maxBytes bytes without splitting a UTF-8 sequence.
std::string Utf8Truncate(const std::string& text, size_t maxBytes);

// ASCII-only case mapping and comparison (byte texts of any encoding).
std::string LowerCase(std::string text);
std::string UpperCase(std::string text);
bool SameText(const std::string& a, const std::string& b);
int CompareText(const std::string& a, const std::string& b);  // <0, 0, >0
// Leading and trailing bytes up to blank (control characters and blanks) removed.
std::string Trim(const std::string& text);

}  // namespace platform
