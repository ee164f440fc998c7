/*
 * Turns a part's text into reading text by looking for "text/html" in its content type, passing
 * matches through HtmlToText and leaving other texts alone.
 */
#include "filtering/MessageTextFormatter.h"

#include "filtering/MessageTextCompressorFormatterImpl.h"

namespace filtering {

bool IsFormattableContentType(const std::string& contentType) {
    static const std::string kHtml = "text/html";
    if (contentType.size() < kHtml.size()) return false;
    // Trying each offset lets parameters follow: "Text/HTML; charset=utf-8" matches at offset 0.
    for (size_t i = 0; i + kHtml.size() <= contentType.size(); ++i) {
        size_t k = 0;
        while (k < kHtml.size()) {
            char c = contentType[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            if (c != kHtml[k]) break;
            ++k;
        }
        if (k == kHtml.size()) return true;
    }
    return false;
}

std::string FormatMessageText(const std::string& text, const std::string& contentType) {
    return IsFormattableContentType(contentType) ? HtmlToText(text) : text;
}

}  // namespace filtering
