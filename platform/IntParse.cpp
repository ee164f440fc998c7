/*
 * Peels sign and base prefix off the trimmed text, then leaves the digits to ParseIntStrict and
 * applies sign and range itself.
 */
#include "platform/IntParse.h"

#include "platform/AsciiText.h"

namespace platform {

bool TryStrToInt(const std::string& text, int32_t& value) {
    const std::string t = Trim(text);
    std::string_view digits = t;
    bool negative = false;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        negative = digits[0] == '-';
        digits.remove_prefix(1);
    }
    int base = 10;
    if (!digits.empty() && digits[0] == '$') {
        base = 16;
        digits.remove_prefix(1);
    } else if (digits.size() >= 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    }
    // Parsed unsigned, so a second sign ("--5", "$-1") or a bare prefix fails here.
    auto magnitude = ParseIntStrict<uint32_t>(digits, 0, UINT32_MAX, base);
    if (!magnitude) return false;
    // 64 bits, because "-2147483648" has magnitude 2147483648, which fits int32_t only once
    // negated.
    int64_t result;
    if (base == 16) result = static_cast<int32_t>(*magnitude);  // all 32 bits
    else if (*magnitude > 2147483647u + (negative ? 1u : 0u)) return false;
    else result = *magnitude;
    value = static_cast<int32_t>(negative ? -result : result);
    return true;
}

}  // namespace platform
