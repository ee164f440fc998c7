/*
 * Sets up GMime once per process with lenient parsing options and supplies helpers for header text
 * and GLib strings. Options are reached through ParserOptions, which runs Init first; the other
 * helpers do not call Init themselves.
 */
#include "platform/MimeLibrary.h"

#include <algorithm>
#include <mutex>

#include "platform/Charset.h"

namespace platform::mime {

namespace {
std::once_flag initOnce;
GMimeParserOptions* parserOptions = nullptr;
// Undeclared 8-bit header text: UTF-8 when it is, else Windows Latin.
const char* fallbackCharsets[] = {"utf-8", "windows-1252", nullptr};
// Longer than any charset name.
constexpr size_t kMaxCharsetName = 40;
}  // namespace

void Init() {
    // Concurrent callers wait here until the setup is complete, so ParserOptions never returns a
    // half-configured object.
    std::call_once(initOnce, [] {
        g_mime_init();
        parserOptions = g_mime_parser_options_new();
        g_mime_parser_options_set_fallback_charsets(parserOptions, fallbackCharsets);
        g_mime_parser_options_set_rfc2047_compliance_mode(parserOptions, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_address_compliance_mode(parserOptions, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(parserOptions, GMIME_RFC_COMPLIANCE_LOOSE);
    });
}

GMimeParserOptions* ParserOptions() {
    Init();
    return parserOptions;
}

void HoldConverters(std::string_view header) {
    // An encoded word: "=?" charset ["*" language] "?" encoding "?" text "?=".
    for (size_t start = header.find("=?"); start != std::string_view::npos; start = header.find("=?", start)) {
        // Moving past "=?" guarantees progress even on a broken word. In "=?utf-8*en?Q?a?=" start
        // is 2 and end is 7, giving "utf-8".
        start += 2;
        const size_t end = header.find_first_of("?* \t\r\n", start);
        if (end != std::string_view::npos && end > start && end - start <= kMaxCharsetName &&
            (header[end] == '?' || header[end] == '*'))
            HoldConverter(std::string(header.substr(start, end - start)));
    }
    if (std::any_of(header.begin(), header.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        for (const char** charset = fallbackCharsets; *charset; ++charset) HoldConverter(*charset);
}

void BlankControls(std::string& text) {
    for (char& c : text) {
        auto u = static_cast<unsigned char>(c);
        // The unsigned value matters: where char is signed, UTF-8 bytes from 0x80 up would compare
        // below 0x20 and be blanked.
        if ((u < 0x20 && c != '\t') || u == 0x7F) c = ' ';
    }
}

std::string TakeString(char* text) {
    if (!text) return std::string();
    // Takes ownership of the text: it is copied up to its first NUL, then freed.
    std::string s(text);
    g_free(text);
    return s;
}

}  // namespace platform::mime
