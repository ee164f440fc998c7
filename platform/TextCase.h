#pragma once
// Case mapping and case-insensitive comparison of user texts beyond ASCII
// (the stored texts are UTF-8; a text that is not valid UTF-8 is compared and
// mapped by its ASCII letters only).
#include <string>

namespace platform {

bool AnsiSameText(const std::string& a, const std::string& b);
std::string AnsiUpperCase(const std::string& text);
std::string AnsiLowerCase(const std::string& text);

}  // namespace platform
