#include "platform/StringTable.h"

#include <unordered_map>

namespace platform {

namespace {
struct TEntry {
    int id;
    const char* text;
};

const TEntry kEntries[] = {
#if __has_include("platform/StringTable.inc")
#include "platform/StringTable.inc"
#endif
#if __has_include("records/StringTable.inc")
#include "records/StringTable.inc"
#endif
#if __has_include("filtering/StringTable.inc")
#include "filtering/StringTable.inc"
#endif
#if __has_include("netlib/StringTable.inc")
#include "netlib/StringTable.inc"
#endif
#if __has_include("checking/StringTable.inc")
#include "checking/StringTable.inc"
#endif
#if __has_include("app/StringTable.inc")
#include "app/StringTable.inc"
#endif
#if __has_include("config/StringTable.inc")
#include "config/StringTable.inc"
#endif
#if __has_include("filterui/StringTable.inc")
#include "filterui/StringTable.inc"
#endif
    {0, ""},
};

const std::unordered_map<int, const char*>& Table() {
    static const std::unordered_map<int, const char*> table = [] {
        std::unordered_map<int, const char*> t;
        for (const auto& e : kEntries) t.emplace(e.id, e.text);
        return t;
    }();
    return table;
}
}  // namespace

std::string LoadStr(int id) {
    auto it = Table().find(id);
    return it == Table().end() ? std::string() : std::string(it->second);
}

std::string FmtLoadStr(int id, std::initializer_list<TFormatArg> args) { return Format(LoadStr(id), args); }

}  // namespace platform
