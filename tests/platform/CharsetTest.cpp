#include "platform/Charset.h"

#include <gtest/gtest.h>

#include <string>

using platform::CharsetToUtf8;

namespace {

// "привет" and "你好" in their charsets and in UTF-8.
const char kKoi8[] = "\xD0\xD2\xC9\xD7\xC5\xD4";
const char kKoi8Utf8[] = "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
const char kGb[] = "\xC4\xE3\xBA\xC3";
const char kGbUtf8[] = "\xE4\xBD\xA0\xE5\xA5\xBD";
const char kReplacement[] = "\xEF\xBF\xBD";

}  // namespace

TEST(CharsetToUtf8, ConvertsByNameWithTheFallbacksForUndeclaredAndUnknown) {
    struct TCase {
        const char* charset;
        std::string bytes;
        std::string utf8;
    };
    const TCase cases[] = {
        // The four charsets of everyday mail, in the spellings mail uses.
        {"UTF-8", "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"utf8", "Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
        {"ISO-8859-1", "caf\xE9", "caf\xC3\xA9"},
        {"Latin1", "caf\xE9", "caf\xC3\xA9"},
        {"iso_8859-1", "\x93q\x94", "\xE2\x80\x9Cq\xE2\x80\x9D"},  // Windows Latin quotes, not C1 controls
        {"KOI8-R", kKoi8, kKoi8Utf8},
        {"koi8-r", kKoi8, kKoi8Utf8},
        {"GB2312", kGb, kGbUtf8},
        {"gb2312", "\x81\x40", "\xE4\xB8\x82"},  // a GBK character in mail labelled GB2312
        {"Windows-1251", "\xCF\xF0\xE8", "\xD0\x9F\xD1\x80\xD0\xB8"},
        {"ks_c_5601-1987", "\xC7\xD1", "\xED\x95\x9C"},
        // Undeclared, US-ASCII and unknown: UTF-8 kept, anything else Windows Latin.
        {"", "\x80 caf\xE9", "\xE2\x82\xAC caf\xC3\xA9"},
        {"US-ASCII", "\x80", "\xE2\x82\xAC"},
        {"x-no-such-charset", "caf\xE9", "caf\xC3\xA9"},
        {"x-no-such-charset", "caf\xC3\xA9", "caf\xC3\xA9"},
        // Bytes a charset does not know, and a character cut off at the end.
        {"utf-8", "a\xFF" "b", std::string("a") + kReplacement + "b"},
        {"gb2312", "\xC4\xE3\xBA", std::string("\xE4\xBD\xA0") + kReplacement},
        // A shifting charset left shifted does not shift the next text.
        {"ISO-2022-JP", "\x1B$B\x24\x22", "\xE3\x81\x82"},
        {"iso-2022-jp", "abc", "abc"},
        // Empty text.
        {"koi8-r", "", ""},
        {"", "", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(CharsetToUtf8(c.bytes, c.charset), c.utf8) << "charset \"" << c.charset << "\"";
}
