#pragma once
// Case mapping and case-insensitive comparison of user texts beyond ASCII
// (the stored texts are UTF-8; a text that is not valid UTF-8 is compared and
// mapped by its ASCII letters only).
#include <string>

namespace platform {

bool AnsiSameText(const std::string& a, const std::string& b);
std::string AnsiUpperCase(const std::string& text);
std::string AnsiLowerCase(const std::string& text);
// A key under which texts that AnsiSameText finds equal are equal (for
// hashing texts compared that way).
std::string AnsiFoldCase(const std::string& text);

}  // namespace platform
