// One folder's entries of the string table, registered before main. Built
// once for each folder that keeps a "StringTable.inc" (MAILKEEP_STRING_TABLE
// names it), into every program that links that folder's library.
#include <iterator>

#include "platform/StringRegistry.h"

namespace {
const platform::TStringEntry kEntries[] = {
#include MAILKEEP_STRING_TABLE
};
const bool registered = platform::RegisterStrings(kEntries, std::size(kEntries));
}  // namespace
