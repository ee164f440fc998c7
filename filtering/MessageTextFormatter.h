#pragma once
// Texts formatted for reading: an HTML part becomes plain text, any other
// part stays as it is.
#include <string>

namespace filtering {

// The content type names "text/html" (any case).
bool IsFormattableContentType(const std::string& contentType);
// HtmlToText when the content type is formattable, else the text unchanged.
std::string FormatMessageText(const std::string& text, const std::string& contentType);

}  // namespace filtering
