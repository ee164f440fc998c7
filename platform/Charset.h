#pragma once
// Text in a named charset made UTF-8: the one way the program converts the
// charsets mail declares. A name is read without regard to case and with the
// aliases mail uses ("latin1", "gb2312", "windows-1251", "ks_c_5601-1987",
// ...). The converters stay open per charset on the thread that uses them,
// so a check that meets the same few charsets in every message opens each
// once.
#include <string>

namespace platform {

// The bytes in the charset, as UTF-8:
//   - undeclared (""), US-ASCII or a charset this system cannot convert:
//     kept when they are UTF-8 already, else read as Windows Latin;
//   - Latin-1 (and Windows Latin) read as Windows Latin: mail labelled
//     Latin-1 is, as on the web, mostly Windows Latin, whose quotes and
//     dashes at 0x80-0x9F would otherwise become control codes;
//   - anything else converted; a byte the charset does not know, or a
//     sequence cut off at the end, becomes U+FFFD.
std::string CharsetToUtf8(const std::string& bytes, const std::string& charset);
// The same, taking the bytes: when they are kept as they are, they are
// moved into the result rather than copied (a large text is held once).
std::string CharsetToUtf8(std::string&& bytes, const std::string& charset);

// The Unicode character a byte stands for in Windows Latin (code page 1252):
// the byte itself except for 0x80-0x9F, where the code page has its own
// characters (the five it leaves out stay as they are).
char32_t Windows1252ToUnicode(unsigned char byte);

// Opens the converter of a charset on this thread unless it is open already,
// so that the code that converts it stays loaded while the thread decodes:
// the MIME library opens and closes a converter for every encoded word it
// decodes, and without one held open the system loads and unloads that code
// each time. False when the charset cannot be converted.
bool HoldConverter(const std::string& charset);

}  // namespace platform
