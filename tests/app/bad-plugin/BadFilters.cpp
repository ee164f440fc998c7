// Filter libraries that an update must refuse (the fault is built in):
// BAD_FILTERS_NO_FILTER_ENTRY leaves out the verdict's entry point;
// BAD_FILTERS_CRASH_ON_LOAD crashes as soon as it is loaded.
#include <csignal>

#include "plugin/FilterDllMessage.h"

#define BAD_EXPORT __attribute__((visibility("default")))

#ifdef BAD_FILTERS_CRASH_ON_LOAD
__attribute__((constructor)) static void CrashOnLoad() { std::raise(SIGSEGV); }
#endif

extern "C" {

BAD_EXPORT int32_t GetFiltersDllVersion(uint16_t* year, uint8_t* month, uint8_t* day, uint8_t* build) {
    *year = 2030;
    *month = 1;
    *day = 1;
    *build = 1;
    return 0;
}

#ifndef BAD_FILTERS_NO_FILTER_ENTRY
BAD_EXPORT int32_t FilterMessage(int32_t, const TFilterDllMessage*, char*, uint16_t*) { return FILTER_DLL_NO_VERDICT; }
#endif

}  // extern "C"
