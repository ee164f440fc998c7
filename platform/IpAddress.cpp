/*
 * Scans the text once, field by field; after each field the text must end or go on with a dot.
 */
#include "platform/IpAddress.h"

namespace platform {

bool IsValidIp(const std::string& text) {
    int fields = 0;
    size_t i = 0;
    for (;;) {
        int value = 0, digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            // A fourth digit ends the scan, so value stays below 1000.
            if (++digits > 3) return false;
            value = value * 10 + (text[i] - '0');
            ++i;
        }
        if (digits == 0 || value > 255) return false;
        ++fields;
        if (i == text.size()) return fields == 4;
        if (text[i] != '.' || fields == 4) return false;
        ++i;
    }
}

}  // namespace platform
