#pragma once
// Case-insensitive comparison of 8-bit texts the way the user reads them:
// UTF-8 where the bytes are valid UTF-8, Latin-1 otherwise, compared with the
// locale's rules and case folded. (platform::AnsiSameText instead compares
// texts that are not UTF-8 by their ASCII letters.)
#include <string>

namespace checking {

// <0, 0, >0 like strcmp, ignoring case.
int LocaleCompareText(const std::string& a, const std::string& b);
inline bool LocaleSameText(const std::string& a, const std::string& b) { return LocaleCompareText(a, b) == 0; }

}  // namespace checking
