// A filter library that answers with codes that are no action (the code is
// built in), for the test that the program takes such answers as no verdict.
#include <cstring>

#include "plugin/FilterDllMessage.h"

#define ODD_EXPORT __attribute__((visibility("default")))

extern "C" {

ODD_EXPORT int32_t FilterMessage(int32_t, const TFilterDllMessage*, char* reason, uint16_t* recipients) {
    std::strcpy(reason, "odd answer");
    *recipients = 99;
    return ODD_FILTERS_ANSWER;
}

}  // extern "C"
