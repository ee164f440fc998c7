#pragma once
// Reading integers from text. Two ways, for every caller:
// - ParseIntStrict: the text is the number and nothing else (protocol
//   fields, stored numbers);
// - ParseIntLenient: the number at the start of a text, the way system files
//   and hand-edited lines are read.
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace platform {

// The whole text is one integer in the base (2 to 36): digits only, with a
// leading '-' only where min is negative; no '+', no blanks, no prefix.
// Nothing when anything else is there or the value lies outside min..max.
template <class T>
std::optional<T> ParseIntStrict(std::string_view text, T min = std::numeric_limits<T>::lowest(),
                                T max = std::numeric_limits<T>::max(), int base = 10) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    if (text.empty()) return std::nullopt;
    if constexpr (std::is_signed_v<T>) {
        if (text[0] == '-' && min >= 0) return std::nullopt;
    }
    T value{};
    const char* end = text.data() + text.size();
    auto [stop, ec] = std::from_chars(text.data(), end, value, base);
    if (ec != std::errc() || stop != end || value < min || value > max) return std::nullopt;
    return value;
}

// The integer at the start of the text: leading blanks, an optional '+' or
// '-' ('-' only for signed types), then the digits of the base (after an
// optional "0x" or "0X" in base 16); whatever follows them is ignored.
// fallback when there are no digits or the value does not fit T.
template <class T>
T ParseIntLenient(std::string_view text, T fallback, int base = 10) {
    static_assert(std::is_integral_v<T> && !std::is_same_v<T, bool>);
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if constexpr (!std::is_signed_v<T>) {
        if (negative) return fallback;
    }
    if (base == 16 && i + 2 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        uint64_t probe;
        if (std::from_chars(text.data() + i + 2, text.data() + i + 3, probe, 16).ec == std::errc()) i += 2;
    }
    uint64_t magnitude = 0;
    if (i < text.size() && text[i] == '-') return fallback;  // a second sign
    auto [stop, ec] = std::from_chars(text.data() + i, text.data() + text.size(), magnitude, base);
    (void)stop;
    if (ec != std::errc()) return fallback;
    constexpr auto max = static_cast<uint64_t>(std::numeric_limits<T>::max());
    if (!negative) return magnitude > max ? fallback : static_cast<T>(magnitude);
    if (magnitude > max + 1) return fallback;
    if (magnitude == max + 1) return std::numeric_limits<T>::lowest();
    return static_cast<T>(-static_cast<T>(magnitude));
}

// A 32-bit integer as settings and version texts write it: surrounding
// blanks (bytes up to ' '), an optional sign, then decimal digits, or
// hexadecimal after "$" or "0x" (all 32 bits, so "$FFFFFFFF" is -1).
// False (value unchanged) for anything else, out-of-range numbers included.
bool TryStrToInt(const std::string& text, int32_t& value);

}  // namespace platform
