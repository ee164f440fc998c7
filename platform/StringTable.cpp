/*
 * Keeps one process-wide map from number to text: registration fills it, and the loaders copy
 * texts out of it, filling them through Format when arguments come along.
 */
#include "platform/StringTable.h"

#include <unordered_map>

#include "platform/StringRegistry.h"

namespace platform {

namespace {
// Filled while the program starts (each folder's registration runs before
// main), read-only afterwards.
std::unordered_map<int, const char*>& Table() {
    // Built at first use, so registrations from other files' static initializers work in any
    // order.
    static std::unordered_map<int, const char*> table;
    return table;
}
}  // namespace

bool RegisterStrings(const TStringEntry* entries, size_t count) {
    // Stores the pointer, not a copy: the text must outlive the table.
    for (size_t i = 0; i < count; ++i) Table().emplace(entries[i].id, entries[i].text);
    return true;
}

std::string LoadStr(int id) {
    auto it = Table().find(id);
    return it == Table().end() ? std::string() : std::string(it->second);
}

std::string FmtLoadStr(int id, std::initializer_list<TFormatArg> args) { return Format(LoadStr(id), args); }

std::string FmtLoadCountStr(int64_t count, int one, int many, std::initializer_list<TFormatArg> args) {
    return FmtLoadStr(count == 1 ? one : many, args);
}

}  // namespace platform
