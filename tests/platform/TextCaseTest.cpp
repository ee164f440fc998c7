#include "platform/TextCase.h"

#include <QString>
#include <gtest/gtest.h>

#include "platform/AsciiText.h"
#include "platform/QtText.h"

using namespace platform;

// The locale lower-casing works run by run; it must give what Qt gives for
// the whole text (a byte-order mark opening the text dropped, invalid UTF-8
// lower-cased as ASCII only).
TEST(TextCase, LowerCaseMatchesQtOnTheWholeText) {
    const std::string samples[] = {
        "",
        "Plain ASCII Text With CAPS 123 @[`{",
        "Gr\xC3\xBC\xC3\x9F""e AUS M\xC3\x9C""NCHEN",
        "\xCE\xA3\xCE\x91\xCE\xA3 \xCE\xA3",                // Greek capitals, final sigma
        "\xC4\xB0STANBUL",                                  // capital I with dot above
        "\xEF\xBB\xBF\xC3\x84pfel AND \xD0\x9F\xD0\xA0\xD0\x98",  // opening byte-order mark
        "Mid \xEF\xBB\xBF""MARK \xE4\xB8\xAD\xE6\x96\x87 TEXT",   // one inside the text is kept
        "\xEF\xBB\xBF\xEF\xBB\xBF\xC3\x84X",                  // only the first of two marks goes
        "Bad \xC3( UTF-8 \xC3\x84",                         // invalid: ASCII only
    };
    for (const std::string& text : samples) {
        QString whole;
        const std::string expected =
            platform::Utf8ToQString(text, whole) ? whole.toLower().toStdString() : LowerCase(text);
        EXPECT_EQ(platform::AnsiLowerCase(text), expected) << text;
    }
}
