#pragma once
// User-visible texts loaded by number. Each folder keeps its own entries in
// "<folder>/StringTable.inc" (lines of the form {1317, "text"},) and registers
// them before main (platform/StringRegistry.h).
#include <initializer_list>
#include <string>

#include "platform/Format.h"

namespace platform {

// The text of the entry, or the empty text when there is none.
std::string LoadStr(int id);
// The entry's text filled through Format.
std::string FmtLoadStr(int id, std::initializer_list<TFormatArg> args);

}  // namespace platform
