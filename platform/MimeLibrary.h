#pragma once
// Internal to the message layer: the MIME library's start-up and shared
// settings. Only the layer's own sources include this header.
#include <gmime/gmime.h>

#include <string>
#include <string_view>

namespace platform::mime {

// Starts the MIME library once per process (thread-safe); every entry point of
// the layer that uses the library calls it first.
void Init();
// Parser settings shared by every parse (read-only after Init): loose
// standards, undeclared 8-bit header text read as UTF-8 or else Windows Latin.
GMimeParserOptions* ParserOptions();
// Keeps open on this thread (platform::HoldConverter) the converters the
// library opens and closes while it decodes this header text: those of the
// charsets its encoded words name and, when it holds raw 8-bit bytes, those of
// the fallback charsets.
void HoldConverters(std::string_view header);
// Control characters other than tab (and DEL) become blanks.
void BlankControls(std::string& text);
// Takes a string the library allocated (NULL gives "") and frees it.
std::string TakeString(char* text);

}  // namespace platform::mime
