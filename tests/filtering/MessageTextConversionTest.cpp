/*
 * Checks the two ways of turning message text into plain text: one keeps a readable layout with
 * line breaks, the other reduces the text to words separated by single blanks. Tables pin down
 * single rules for tags, references and blanks. Random texts built from fixed seeds then compare
 * the fast block-wise readings with a simpler expected result or with each other. The wide passes
 * are switched on and off through a setting shared by the whole process, so the test that changes
 * it has to leave it switched on.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "filtering/LowerCaseText.h"
#include "filtering/MessageTextCompressor.h"
#include "filtering/MessageTextCompressorFormatterImpl.h"
#include "filtering/MessageTextFormatter.h"

using namespace filtering;

namespace {

// One table row; the first field is printed when the row fails, since the loop gives no other hint
// of which row it was.
struct TCase {
    const char* what;
    std::string input;
    std::string expected;
};

const std::string kCopyright = "\xC2\xA9";  // (c) in UTF-8

}  // namespace

// Breaks from neighbouring tags are not simply added up: a closing and an opening paragraph
// together give one empty line, while two opening ones give two breaks each. A numeric reference
// is turned into UTF-8: 8364 is 0x20AC and becomes E2 82 AC, while 150 is first read as the
// Windows Latin dash U+2013 and becomes E2 80 93. An ampersand that starts no complete reference
// stays as text.
TEST(HtmlToText, TableOfInputs) {
    const TCase cases[] = {
        {"br gives one line break", "one<br>two", "one\r\ntwo"},
        {"self-closing br counts as br", "one<br/>two", "one\r\ntwo"},
        {"br with a blank before the slash", "one<BR />two", "one\r\ntwo"},
        {"closed and opened paragraph give one empty line", "one</p><p>two", "one\r\n\r\ntwo"},
        {"two opening paragraphs give two breaks", "one<p><p>two", "one\r\n\r\n\r\n\r\ntwo"},
        {"heading and paragraph", "<h1>Title</h1><p>Text</p>", "Title\r\n\r\nText"},
        {"list items on their own lines", "<ul><li>a</li><li>b</li></ul>", "a\r\nb"},
        {"body break is not doubled by the next block", "Text<body><p>Hi", "Text\r\n\r\nHi"},
        {"table cells separated by a blank", "one<td>two", "one two"},
        {"unknown tags vanish without separating", "x<span>y</span>z", "xyz"},
        {"blanks and line breaks collapse", "Hello   \r\n  world  ", "Hello world"},
        {"tag name ends at a line break", "<div\nclass=\"x\">one</div>two", "one\r\ntwo"},
        {"title is dropped", "<title>Title</title>Body text", "Body text"},
        {"style is dropped", "<style>p { color: red }</style>Hello", "Hello"},
        {"script is dropped, tags inside too", "<script>if (a<b) x();</script>Hi", "Hi"},
        {"pre keeps blanks and line breaks", "<pre>  a\r\n  b  </pre>after", "  a\r\n  b  \r\n\r\nafter"},
        {"pre shows tags as text, resolves references", "<pre><b>x</b> &amp; y</pre>", "<b>x</b> & y"},
        {"references are text, not tags", "&lt;b&gt;", "<b>"},
        {"ends with the ampersand", "Fish &amp;", "Fish &"},
        {"quote", "&quot;hi&quot;", "\"hi\""},
        {"copy", "&copy; 2004", kCopyright + " 2004"},
        {"named references are case-sensitive", "a&LT;b", "a b"},
        {"unknown named reference is a blank", "a&bogus;b", "a b"},
        {"decimal and hexadecimal references", "&#65;&#x41;&#X41;", "AAA"},
        {"references above 255 give UTF-8", "&#8364;", "\xE2\x82\xAC"},
        {"128-159 are read as Windows Latin", "&#150;", "\xE2\x80\x93"},
        {"reference to 0 is a blank", "a&#0;b", "a b"},
        {"surrogate is a blank", "a&#xD800;b", "a b"},
        {"not a number is a blank", "a&#12a;b", "a b"},
        {"& between blanks stays", "Terms & conditions", "Terms & conditions"},
        {"& ending the text stays", "AT&T", "AT&T"},
        {"reference without ; ended by a blank", "Fish &amp chips", "Fish &amp chips"},
        {"& followed by a tag", "a&<b>c", "a&c"},
        {"over-long name is text", "&" + std::string(40, 'a') + ";", "&" + std::string(40, 'a') + ";"},
        {"unterminated tag swallows the rest", "a <b c", "a"},
        {"empty", "", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(HtmlToText(c.input), c.expected) << c.what;
}

// The rules differ from HtmlToText on purpose of the output: a named reference only separates
// words, whatever it stands for, while a numeric one is resolved. So "&copy;2004" gives "2004",
// its leading blank being trimmed, and "&#65;BC" gives "ABC". An inline tag does not separate,
// which is why "tag<b>inside</b>" comes out as "taginside".
TEST(CompressHtmlText, TableOfInputs) {
    const TCase cases[] = {
        {"tags between blanks", "one <b>two</b> three", "one two three"},
        {"tags inside a word do not split it", "x<b>y</b>z", "xyz"},
        {"named reference separates words", "one&amp;two", "one two"},
        {"numeric references resolve", "&#65;BC", "ABC"},
        {"named reference is only a blank", "&copy;2004", "2004"},
        {"& between blanks is punctuation", "Terms & conditions", "Terms conditions"},
        {"unterminated reference keeps its name", "AT&T", "AT T"},
        {"punctuation and blanks collapse", "<p>Hello, world!!</p>\r\n<p>Bye.</p>", "Hello world Bye"},
        {"non-ASCII stays inside words", "caf\xC3\xA9, ok", "caf\xC3\xA9 ok"},
        // Long runs are read sixteen bytes at a time.
        {"long runs with separators side by side", "  ,,The quick, brown fox...\r\n\r\njumps -- over the lazy dog;;  ",
         "The quick brown fox jumps over the lazy dog"},
        {"long runs across tags and references",
         "<p>A sentence of words, then a tag<b>inside</b> a word and one&amp;two; then&#32;more text here .</p>",
         "A sentence of words then a taginside a word and one two then more text here"},
        {"only separators", "  ..,,;;  \r\n\t  --  ..,,;;  <br> ..,,;;  ", ""},
        {"empty", "", ""},
    };
    for (const TCase& c : cases) EXPECT_EQ(CompressHtmlText(c.input), c.expected) << c.what;
}

// Long HTML texts, read sixteen bytes at a time up to each tag, reference
// or character beyond ASCII, wherever those stand in a block: a tag is
// dropped without separating words and a reference is read as what it
// gives, so the result is the plain compression of the text with the tags
// dropped and the references replaced.
TEST(CompressHtmlText, LongTextsAsTheirPlainReading) {
    struct TPiece {
        std::string html, plain;
    };
    // Each piece is complete in itself: no tag is left open and no ampersand lacks its semicolon.
    // Otherwise a piece could swallow the start of the next, and joining the plain readings would
    // no longer give the reading of the joined HTML.
    const std::vector<TPiece> pieces = {
        {"word", "word"},         {"Free", "Free"},   {" ", " "},     {", ", ", "},   {"\r\n", "\r\n"},
        {"..", ".."},             {"<b>", ""},        {"</p>", ""},   {"<a href=\"x y\">", ""},
        {"&amp;", " "},           {"&#65;", "A"},     {"&#x41;", "A"}, {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xE4\xB8\xAD", "\xE4\xB8\xAD"}, {"-", "-"},
    };
    // The fixed seed repeats the same texts on each run, so a failure can be reproduced.
    std::mt19937 random(46);
    for (int round = 0; round < 2000; ++round) {
        std::string html, plain;
        // From 20 to 99 pieces, enough for tags and references to fall at many different places
        // within a sixteen-byte block.
        const int count = 20 + static_cast<int>(random() % 80);
        for (int k = 0; k < count; ++k) {
            const TPiece& piece = pieces[random() % pieces.size()];
            html += piece.html;
            plain += piece.plain;
        }
        // For example, "Free<b>word&#65;" must give the same as the plain text "FreewordA".
        ASSERT_EQ(CompressHtmlText(html), CompressPlainText(plain)) << html;
    }
}

TEST(CompressPlainText, WordsSeparatedBySingleBlanks) {
    EXPECT_EQ(CompressPlainText("Hello, world!!  Bye."), "Hello world Bye");
    EXPECT_EQ(CompressPlainText("  --  "), "");
    // Here the angle brackets count as punctuation, so the b between them survives as a word; the
    // HTML reading of the same text gives "ac".
    EXPECT_EQ(CompressPlainText("a<b>c"), "a b c") << "plain text has no tags";
    EXPECT_EQ(CompressPlainText(""), "");
}

TEST(MessageTextConversion, CharacterClassesAndTables) {
    EXPECT_TRUE(IsBlankOrPunctuation(','));
    EXPECT_TRUE(IsBlankOrPunctuation('\v'));
    EXPECT_TRUE(IsBlankOrPunctuation('~'));
    EXPECT_FALSE(IsBlankOrPunctuation('a'));
    EXPECT_FALSE(IsBlankOrPunctuation('7'));
    EXPECT_FALSE(IsBlankOrPunctuation('\x01'));
    // Bytes beyond ASCII count as parts of words, which keeps UTF-8 characters whole. Where char
    // is signed this value is negative, so it must not be used directly as a table index.
    EXPECT_FALSE(IsBlankOrPunctuation('\xE9'));

    // The lookup returns the separator and also sets this flag on each call. The "th" row follows
    // two block tags to show that the flag is cleared again and not just left alone.
    bool block = false;
    EXPECT_EQ(LookUpHtmlTag("BR", block), "\r\n");
    EXPECT_TRUE(block);
    EXPECT_EQ(LookUpHtmlTag("Table", block), "\r\n\r\n");
    EXPECT_TRUE(block);
    EXPECT_EQ(LookUpHtmlTag("th", block), " ");
    EXPECT_FALSE(block);
    EXPECT_EQ(LookUpHtmlTag("span", block), "");
    EXPECT_FALSE(block);

    EXPECT_EQ(DecodeHtmlEntity("amp", true), "&");
    // The second argument decides only about named references: with false they become a blank.
    // Numeric ones are resolved either way, as the next line shows.
    EXPECT_EQ(DecodeHtmlEntity("amp", false), " ");
    EXPECT_EQ(DecodeHtmlEntity("#65", false), "A");
    EXPECT_EQ(DecodeHtmlEntity("#", true), " ");
    // The last Unicode character is U+10FFFF, so this is the first number beyond the range.
    EXPECT_EQ(DecodeHtmlEntity("#x110000", true), " ");
    // A number too large for a 32-bit integer must not wrap round into a valid character.
    EXPECT_EQ(DecodeHtmlEntity("#99999999999999999999", true), " ");
}

TEST(MessageTextConversion, ChoiceByContentType) {
    // A part without a content type is still compressed, whereas formatting needs an HTML type.
    // Letter case and parameters such as the charset do not matter.
    EXPECT_TRUE(IsCompressibleContentType(""));
    EXPECT_TRUE(IsFormattableContentType("Text/HTML; charset=utf-8"));
    EXPECT_FALSE(IsFormattableContentType("text/plain"));
    EXPECT_EQ(FormatMessageText("a<b>c", "text/plain"), "a<b>c");
    EXPECT_EQ(FormatMessageText("a<br>c", "TEXT/HTML"), "a\r\nc");
    EXPECT_EQ(CompressMessageText("a<b>c", "text/plain"), "a b c");
    EXPECT_EQ(CompressMessageText("a<b>c", "text/html"), "ac");
}

// Random fragments of HTML: no conversion may fail, and compression never
// needs more room than its input.
TEST(MessageTextConversion, ArbitraryInputIsSafe) {
    // The letters can spell title, style and pre, and the signs can form broken tags and
    // references. The two bytes of the accented letter are drawn separately, so incomplete UTF-8
    // turns up as well.
    const std::string alphabet = "<>&;#x/ apreTITLEsyle\r\n\t1a\xC3\xA9!";
    std::mt19937 random(12345);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        size_t length = random() % 60;
        for (size_t i = 0; i < length; ++i) text += alphabet[random() % alphabet.size()];
        std::string compressed = CompressHtmlText(text);
        EXPECT_LE(compressed.size(), text.size()) << text;
        EXPECT_LE(CompressPlainText(text).size(), text.size()) << text;
        // Only completing the call is tested, not the size, because this conversion may grow: the
        // 12 characters of "one<p><p>two" give 14 bytes.
        HtmlToText(text);
    }
}

// The 64-byte reading of an HTML text gives the bytes of the sixteen-byte
// one, and leaves out the same markup: tags and references wherever they
// stand in a block (across block ends, several in one, cut at the end),
// characters beyond ASCII, bytes that are not UTF-8 and byte-order marks,
// texts whose lengths fall on either side of 16, 32 and 64, all written
// into room a longer text left behind, each ended by a zero.
TEST(CompressHtmlText, WideAndSixteenByteReadingsAgree) {
    // Without wide passes both readings would run the same code, and the comparison would prove
    // nothing.
    if (!filtering::ProcessorHasWidePasses())
        GTEST_SKIP() << "this processor has no 64-byte passes to compare the plain ones with";
    // Some pieces are longer than a block: the last tag has 72 bytes and so crosses at least one
    // 64-byte boundary wherever it starts. The literal ending in "e" is split in two because a
    // hexadecimal escape would otherwise take the e as another digit.
    const std::vector<std::string> pieces = {
        "word", "Free", " ", ", ", "\r\n", "..", "-", ">", "<b>", "</p>", "<a href=\"http://www.example.com/page\">",
        "<br/>", "<p>", "&amp;", "&#65;", "&#x41;", "&copy;", "AT&T", "& ", "caf\xC3\xA9", "\xE2\x9C\x93",
        "Gr\xC3\xBC\xC3\x9F" "e", "\xC3\x89T\xC3\x89", "<b title=\"\xC3\xA9\xC3\x89\">", "\xF0\x90\x90\x80",
        "\xEF\xBB\xBF", "\xC3", "\xFF", std::string(1, '\0'), "<", "x<y", "<!-- a & b -->",
        std::string(20, 'a'), std::string(40, ' '), "<" + std::string(70, 'q') + ">"};
    std::mt19937 random(6464);
    for (int round = 0; round < 6000; ++round) {
        std::string text;
        const int count = static_cast<int>(random() % 24);
        for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
        // Lengths on either side of the block ends, most often without a
        // reference (which ends the 64-byte reading).
        static const size_t cuts[] = {15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129};
        // Odd rounds only ever shorten the text, since the minimum keeps resize from padding it
        // with zeros. The cut may fall inside a tag, a reference or a UTF-8 character.
        if (round % 2) text.resize(std::min(text.size(), cuts[random() % std::size(cuts)]));
        // This comes after the cut, so a text that held ampersands ends up shorter than the chosen
        // length.
        if (round % 3 == 0) std::erase(text, '&');
        struct TRead {
            std::string out, markup;
            size_t length = 0, markupLength = 0;
        };
        // Runs one reading in the requested mode and switches the wide passes on again before
        // returning. A failed EXPECT does not leave the function, so the setting is restored in
        // that case too.
        auto read = [&](bool wide) {
            SetWideTextPasses(wide);
            TRead r;
            // The filler stands for the remains of an earlier text: a missing closing zero would
            // show a Q. Uncut texts can also be longer than 300 bytes, so the buffer has to grow
            // when needed.
            r.out.assign(300, 'Q');
            // Every fifth round starts with no room at all for the markup.
            r.markup.assign(round % 5 == 0 ? 0 : 300, 'Q');
            r.length = CompressHtmlTextInto(text, r.out, &r.markup, &r.markupLength);
            SetWideTextPasses(true);
            // Both end with a zero, as every text of a pass does.
            EXPECT_EQ(r.out.c_str()[r.length], '\0') << text;
            EXPECT_EQ(r.markup.c_str()[r.markupLength], '\0') << text;
            // The buffers are cut to the reported lengths before they are compared, since the
            // filler behind the text is no part of the result.
            r.out.resize(r.length);
            r.markup.resize(r.markupLength);
            return r;
        };
        const TRead wide = read(true), sixteen = read(false);
        ASSERT_EQ(wide.out, sixteen.out) << text;
        ASSERT_EQ(wide.markup, sixteen.markup) << text;
        // A third comparison ties the form that writes into a given buffer to the one that returns
        // a string.
        ASSERT_EQ(wide.out, CompressHtmlText(text)) << text;
    }
}
