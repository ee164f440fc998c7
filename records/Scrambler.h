#pragma once
// The reversible byte scrambler that keeps passwords out of plain sight in
// the data files and the INI file, and its two stored forms.
#include <string>

#include "platform/IniFile.h"
#include "platform/Stream.h"

namespace records {

// The key every password field and INI password is scrambled with. It is a
// setting ("ScrambleKey"); the settings put the configured value here at
// start-up. Data written with one key reads back only with the same key.
constexpr int DefaultScrambleKey = 71;
int ScrambleKey();
void SetScrambleKey(int key);

// In place over length bytes; -1 means up to the first zero byte. Zero bytes
// stay zero, and no non-zero byte becomes zero.
void EncodeText(char* buffer, int key, int length);
void DecodeText(char* buffer, int key, int length);

// A fixed-width field of `width` bytes: the scrambled text padded with zero
// bytes; the text keeps at most width - 1 bytes.
void WriteScrambledString(platform::TStream& stream, const std::string& text, int width);
std::string ReadScrambledString(platform::TStream& stream, int width);

// An INI binary value: the scrambled text and its zero byte in hexadecimal.
// An empty text deletes the key. False when the file could not be written.
[[nodiscard]] bool WriteIniPassword(platform::TIniFile& ini, const std::string& section, const std::string& key,
                      const std::string& text);
std::string ReadIniPassword(const platform::TIniFile& ini, const std::string& section, const std::string& key);

}  // namespace records
