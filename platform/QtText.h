#pragma once
// The program's 8-bit texts as Qt strings, for the Unicode work Qt does for
// it (case mapping, comparison by the user's locale).
#include <QString>

#include <string>

namespace platform {

// True, with the text in `out`, when the bytes are well-formed UTF-8 (a
// byte-order mark at the start is dropped); false otherwise.
bool Utf8ToQString(const std::string& text, QString& out);

// A stored text as the windows show it: UTF-8 when it is well-formed (a
// byte-order mark kept), else each byte as a Latin-1 character.
QString StoredTextToQString(const std::string& text);
// A stored message text (a subject, a sender, a header line, a preview) as
// the windows show it: StoredTextToQString with its bidirectional controls
// made visible (ShowBidiControls).
QString ShownText(const std::string& text);

// The bidirectional embedding, override and isolate characters (U+202A to
// U+202E, U+2066 to U+2069) of a shown text made visible as "[U+202E]", so
// a header cannot make a file name read backwards; RestoreBidiControls turns
// the marks of a text shown so back into the characters.
QString ShowBidiControls(const QString& text);
QString RestoreBidiControls(const QString& text);

}  // namespace platform
