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
// The Unicode character of a byte read as Windows Latin (code page 1252): the
// byte itself except for 0x80-0x9F, where the code page has its own characters
// (the five it leaves out stay as they are).
char32_t Windows1252ToUnicode(unsigned char byte);
// The text read as Windows Latin, in UTF-8.
std::string Windows1252ToUtf8(const std::string& text);

}  // namespace platform
