#include "plugin/FilterStrings.h"

namespace plugin {

namespace {
struct TFilterString {
    int id;
    const char* text;
};

// Plain constant data: nothing to construct or destroy when the library is
// loaded or unloaded.
constexpr TFilterString kFilterStrings[] = {
    {kSobigFVirusReasonId, "Contains 'Sobig.F' virus"},
    {kNetskyVirusReasonId, "Contains 'Win32.Netsky' virus"},
};
}  // namespace

const char* LoadFilterString(int id) noexcept {
    for (const auto& entry : kFilterStrings)
        if (entry.id == id) return entry.text;
    return nullptr;
}

}  // namespace plugin
