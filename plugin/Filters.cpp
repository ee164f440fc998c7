// The filter plug-in library's two exports. Everything else in the library
// is hidden (built with -fvisibility=hidden); these two keep their plain,
// undecorated names so that the program finds them by name.
#include <cstdio>
#include <exception>
#include <type_traits>

#include "plugin/FilterDllMessage.h"
#include "plugin/HeaderFieldGetter.h"
#include "plugin/VirusChecks.h"

// The build date and number the library reports; a build may set others.
#ifndef FILTERS_DLL_VERSION_YEAR
#define FILTERS_DLL_VERSION_YEAR 2004
#endif
#ifndef FILTERS_DLL_VERSION_MONTH
#define FILTERS_DLL_VERSION_MONTH 5
#endif
#ifndef FILTERS_DLL_VERSION_DAY
#define FILTERS_DLL_VERSION_DAY 6
#endif
#ifndef FILTERS_DLL_VERSION_BUILD
#define FILTERS_DLL_VERSION_BUILD 1
#endif

#define FILTERS_DLL_EXPORT __attribute__((visibility("default")))

extern "C" {

FILTERS_DLL_EXPORT int32_t FilterMessage(int32_t verdict, const TFilterDllMessage* message, char* reason,
                                         uint16_t* recipients) {
    (void)verdict;  // the program's verdict so far does not change ours
    if (!message || !reason || !recipients) return FILTER_DLL_NO_VERDICT;
    // Nothing may leave this function by an exception: the caller is not
    // prepared for one. Outputs are written only once a test holds, so a
    // failure on the way leaves them untouched.
    try {
        const plugin::THeaderFieldGetter fields(message->Header ? message->Header : "", true);
        int32_t result = plugin::CheckSobigFVirus(*message, fields, reason, recipients);
        if (result == FILTER_DLL_NO_VERDICT) result = plugin::CheckNetskyVirus(*message, fields, reason, recipients);
        return result;
    } catch (const std::exception& e) {
        // Only memory can run short here. The library has no log of its
        // own: the standard error output is where the cause can be seen.
        std::fprintf(stderr, "Filters plug-in: %s\n", e.what());
        return FILTER_DLL_NO_VERDICT;
    } catch (...) {
        return FILTER_DLL_NO_VERDICT;
    }
}

FILTERS_DLL_EXPORT int32_t GetFiltersDllVersion(uint16_t* year, uint8_t* month, uint8_t* day, uint8_t* build) {
    if (year) *year = FILTERS_DLL_VERSION_YEAR;
    if (month) *month = FILTERS_DLL_VERSION_MONTH;
    if (day) *day = FILTERS_DLL_VERSION_DAY;
    if (build) *build = FILTERS_DLL_VERSION_BUILD;
    return 1;
}

}  // extern "C"

static_assert(std::is_same_v<decltype(&FilterMessage), TFilterMessageProc>);
static_assert(std::is_same_v<decltype(&GetFiltersDllVersion), TGetFiltersDllVersionProc>);
