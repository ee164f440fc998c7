#pragma once
// Case-insensitive comparison of 8-bit texts the way the user reads them:
// UTF-8 where the bytes are valid UTF-8, Latin-1 otherwise, compared with the
// locale's rules and case folded.
#include <string>

namespace checking {

// <0, 0, >0 like strcmp, ignoring case.
int AnsiCompareText(const std::string& a, const std::string& b);
inline bool AnsiSameText(const std::string& a, const std::string& b) { return AnsiCompareText(a, b) == 0; }

}  // namespace checking
