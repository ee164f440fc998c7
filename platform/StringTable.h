#pragma once
// User-visible texts loaded by number. Each folder keeps its own entries in
// "<folder>/StringTable.inc" (lines of the form {1317, "text"},) and registers
// them before main (platform/StringRegistry.h).
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/Format.h"

namespace platform {

// The text of the entry, or the empty text when there is none.
std::string LoadStr(int id);
// The entry's text filled through Format.
std::string FmtLoadStr(int id, std::initializer_list<TFormatArg> args);
// A text that tells a count: the entry one for a count of 1 ("1 mail"), the
// entry many for every other count ("0 mails", "2 mails"), filled through
// Format.
std::string FmtLoadCountStr(int64_t count, int one, int many, std::initializer_list<TFormatArg> args);

}  // namespace platform
