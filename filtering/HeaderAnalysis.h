#pragma once
// Meaning read out of header values. Pure functions over their arguments.
#include <string>

namespace filtering {

// The token is not empty and holds only digits and dots.
bool IsDigitsAndDots(const std::string& token);
// The token's first four dot-separated fields are decimal numbers from 0 to
// 255 (each of one to three digits); fewer fields fail, further fields are
// not looked at ("10.0.0.1.5" passes, "1.2.3.256" does not).
bool IsIpAddressToken(const std::string& token);

// The value of the "filename=" parameter of a header text (found ignoring
// case, first occurrence): the text after it up to the next ";", trimmed,
// without a leading and a trailing quote (double or single), trimmed again,
// and of that only the file name: what follows the last backslash, slash or
// colon. "" when there is no such parameter.
std::string GetFileNameParameter(const std::string& text);

}  // namespace filtering
