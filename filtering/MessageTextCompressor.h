#pragma once
// Texts compressed for matching: subject and message-text filters compare
// against the words of a part separated by single blanks.
#include <string>

namespace filtering {

// Every content type can be compressed.
bool IsCompressibleContentType(const std::string& contentType);
// CompressHtmlText when the content type names "text/html" (any case), else
// CompressPlainText.
std::string CompressMessageText(const std::string& text, const std::string& contentType);

}  // namespace filtering
