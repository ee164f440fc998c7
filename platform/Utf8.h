#pragma once
// Small UTF-8 helpers of the message layer: the program's texts are 8-bit
// strings that hold UTF-8 wherever they came from a decoded message.
#include <cstdint>
#include <string>

namespace platform {

// The text cut to at most maxBytes bytes without splitting a UTF-8 sequence.
std::string Utf8Truncate(const std::string& text, size_t maxBytes);

// Appends the UTF-8 bytes of a Unicode code point; false (nothing appended)
// for surrogates and values above U+10FFFF.
bool AppendUtf8(std::string& out, char32_t codePoint);
// The whole text is well-formed UTF-8 (plain ASCII included).
bool IsValidUtf8(const std::string& text);

}  // namespace platform
