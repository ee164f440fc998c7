#include "platform/MimeLibrary.h"

#include <mutex>

namespace platform::mime {

namespace {
std::once_flag initOnce;
GMimeParserOptions* parserOptions = nullptr;
}  // namespace

void Init() {
    std::call_once(initOnce, [] {
        g_mime_init();
        parserOptions = g_mime_parser_options_new();
        static const char* fallback[] = {"utf-8", "windows-1252", nullptr};
        g_mime_parser_options_set_fallback_charsets(parserOptions, fallback);
        g_mime_parser_options_set_rfc2047_compliance_mode(parserOptions, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_address_compliance_mode(parserOptions, GMIME_RFC_COMPLIANCE_LOOSE);
        g_mime_parser_options_set_parameter_compliance_mode(parserOptions, GMIME_RFC_COMPLIANCE_LOOSE);
    });
}

GMimeParserOptions* ParserOptions() {
    Init();
    return parserOptions;
}

void BlankControls(std::string& text) {
    for (char& c : text) {
        auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) c = ' ';
    }
}

std::string TakeString(char* text) {
    if (!text) return std::string();
    std::string s(text);
    g_free(text);
    return s;
}

}  // namespace platform::mime
