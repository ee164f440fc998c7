#pragma once
// The program's 8-bit texts as Qt strings, for the Unicode work Qt does for
// it (case mapping, comparison by the user's locale).
#include <QString>

#include <string>

namespace platform {

// True, with the text in `out`, when the bytes are well-formed UTF-8 (a
// byte-order mark at the start is dropped); false otherwise.
bool Utf8ToQString(const std::string& text, QString& out);

}  // namespace platform
