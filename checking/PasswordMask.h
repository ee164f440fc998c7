#pragma once
// Keeping passwords out of log lines: a password is hidden where it stands
// as the argument of a log-on command ("PASS secret") and where it stands as
// a whole word of a server's text. Parts of other words are never touched,
// so the masks cannot spell the password out (a password "p" leaves "peer"
// as it is).
#include <string>

namespace checking {

std::string MaskPassword(std::string text, const std::string& password);

}  // namespace checking
