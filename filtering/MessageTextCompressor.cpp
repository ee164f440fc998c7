/*
 * Reduces a message part to blank-separated words, choosing the compressor by content type.
 */
#include "filtering/MessageTextCompressor.h"

#include "filtering/MessageTextCompressorFormatterImpl.h"
#include "filtering/MessageTextFormatter.h"

namespace filtering {

bool IsCompressibleContentType(const std::string&) { return true; }

std::string CompressMessageText(const std::string& text, const std::string& contentType) {
    // The plain compressor would keep tag names as words.
    return IsFormattableContentType(contentType) ? CompressHtmlText(text) : CompressPlainText(text);
}

}  // namespace filtering
