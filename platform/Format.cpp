/*
 * Fills a format text in one pass: Format copies plain characters, parses each placeholder into
 * index, width and precision, has One turn the chosen argument into text by type letter and stored
 * kind, and Pad widen the result. A running argument position links the placeholders: each one
 * moves it on by one, and an explicit index resets it for those that follow. Nothing is kept
 * between calls.
 */
#include "platform/Format.h"

#include <cctype>
#include <cstdio>
#include <string_view>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/IntParse.h"

namespace platform {

namespace {

// Only ever widens: text already as long as the width, counted in bytes, is returned uncut.
std::string Pad(std::string text, int width, bool left) {
    if (width > 0 && static_cast<int>(text.size()) < width) {
        std::string fill(static_cast<size_t>(width) - text.size(), ' ');
        text = left ? text + fill : fill + text;
    }
    return text;
}

// A comma follows a digit when a multiple of three integer digits, but not zero, remains after it:
// "-1234567.5" gives "-1,234,567.5". The sign is set aside first so that it is not counted as a
// digit.
std::string WithThousands(const std::string& digits) {
    // digits: optional sign, integer part, optional fraction
    size_t start = (!digits.empty() && digits[0] == '-') ? 1 : 0;
    size_t dot = digits.find('.');
    size_t intEnd = dot == std::string::npos ? digits.size() : dot;
    std::string out = digits.substr(0, start);
    for (size_t i = start; i < intEnd; ++i) {
        out += digits[i];
        size_t left = intEnd - i - 1;
        if (left > 0 && left % 3 == 0) out += ',';
    }
    out += digits.substr(intEnd);
    return out;
}

std::string One(char type, const TFormatArg& arg, int precision) {
    const auto& v = arg.Value();
    char buf[512];
    switch (LowerChar(type)) {
        case 'd':
            if (auto p = std::get_if<int64_t>(&v)) {
                std::string s = std::to_string(*p);
                // The zeros go between sign and digits, so -42 with precision 5 gives "-00042".
                if (precision > 0) {
                    bool neg = *p < 0;
                    std::string digits = neg ? s.substr(1) : s;
                    if (static_cast<int>(digits.size()) < precision)
                        digits.insert(0, static_cast<size_t>(precision) - digits.size(), '0');
                    s = (neg ? "-" : "") + digits;
                }
                return s;
            }
            return "";
        case 'u':
            if (auto p = std::get_if<int64_t>(&v)) return std::to_string(static_cast<uint32_t>(*p));
            return "";
        case 'x':
            if (auto p = std::get_if<int64_t>(&v)) {
                // Precision is the least number of digits here, zero filled: 255 with precision 4
                // gives "00FF". A negative value shows its 64-bit two's complement.
                std::snprintf(buf, sizeof buf, "%0*llX", precision > 0 ? precision : 1,
                              static_cast<unsigned long long>(static_cast<uint64_t>(*p)));
                return buf;
            }
            return "";
        case 's':
            if (auto p = std::get_if<std::string>(&v)) return precision >= 0 ? p->substr(0, static_cast<size_t>(precision)) : *p;
            return "";
        case 'f':
        case 'e':
        case 'g':
        case 'n': {
            double d;
            // Whole numbers are accepted for the floating types too; a string argument gives empty
            // text.
            if (auto p = std::get_if<double>(&v)) d = *p;
            else if (auto q = std::get_if<int64_t>(&v)) d = static_cast<double>(*q);
            else return "";
            const char t = LowerChar(type);
            int prec = precision >= 0 ? precision : (t == 'g' ? 15 : 2);
            if (t == 'n') {
                std::snprintf(buf, sizeof buf, "%.*f", prec, d);
                return WithThousands(buf);
            }
            // The type letter is put into the pattern at run time, giving "%.*f" for 'f'; the
            // precision is passed as the star's argument.
            char spec[8] = {'%', '.', '*', t, 0};
            std::snprintf(buf, sizeof buf, spec, prec, d);
            return buf;
        }
        default:
            return "";
    }
}

}  // namespace

std::string Format(const std::string& format, std::initializer_list<TFormatArg> args) {
    // Pointers into the caller's argument list, which lives until this call returns.
    std::vector<const TFormatArg*> list;
    for (const auto& a : args) list.push_back(&a);
    std::string out;
    size_t next = 0;
    size_t i = 0;
    while (i < format.size()) {
        char c = format[i];
        if (c != '%') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 < format.size() && format[i + 1] == '%') {
            out += '%';
            i += 2;
            continue;
        }
        size_t j = i + 1;
        // Optional index "n:".
        size_t k = j;
        while (k < format.size() && std::isdigit(static_cast<unsigned char>(format[k]))) ++k;
        if (k > j && k < format.size() && format[k] == ':') {
            // Later placeholders count on from this index: in "%1:s %0:s %s" the last one takes
            // argument 1 again.
            next = ParseIntLenient<size_t>(std::string_view(format).substr(j, k - j), next);
            j = k + 1;
        }
        bool left = false;
        if (j < format.size() && format[j] == '-') {
            left = true;
            ++j;
        }
        int width = 0;
        while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j]))) width = width * 10 + (format[j++] - '0');
        // -1 means no precision was given, which One tells apart from an explicit 0.
        int precision = -1;
        if (j < format.size() && format[j] == '.') {
            ++j;
            precision = 0;
            while (j < format.size() && std::isdigit(static_cast<unsigned char>(format[j])))
                precision = precision * 10 + (format[j++] - '0');
        }
        // The text ended inside a placeholder, so the rest is copied as written: "50%" stays
        // "50%".
        if (j >= format.size()) {
            out += format.substr(i);
            break;
        }
        char type = format[j];
        // Not a type letter: the characters read so far stay as text and no argument is used up,
        // so "5% off" comes out unchanged.
        if (!std::isalpha(static_cast<unsigned char>(type))) {
            out += format.substr(i, j - i + 1);
            i = j + 1;
            continue;
        }
        // An argument of the wrong kind still gives its width in blanks; a missing argument adds
        // nothing at all.
        if (next < list.size()) out += Pad(One(type, *list[next], precision), width, left);
        ++next;
        i = j + 1;
    }
    return out;
}

}  // namespace platform
