// Lower-casing by table, a plain text's three texts in one pass, the
// lower-cased reading of the literal scanner and its lanes, and the word test
// without copies: each against the plain definition it stands in for.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "FilterEngineTestSupport.h"
#include "filtering/FilterIndex.h"
#include "filtering/FilterMessageContext.h"
#include "filtering/LowerCaseText.h"
#include "filtering/MessageTextCompressorFormatterImpl.h"
#include "platform/TextCase.h"
#include "platform/Utf8.h"

using filtering::DefaultLookInMask;
using filtering::TFilterMessageContext;
using filtering::TGeneralFilterRecord;
using filtering::TLiteralScanner;
using filtering::TMessageRecord;
using filtering::ctContainsWord;
using filtering::faNone;
using filtering::ftSubject;

using namespace filtertest;

namespace {

std::string Utf8(char32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += static_cast<char>(cp);
    } else if (cp < 0x800) {
        s += static_cast<char>(0xC0 | (cp >> 6));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += static_cast<char>(0xE0 | (cp >> 12));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        s += static_cast<char>(0xF0 | (cp >> 18));
        s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        s += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return s;
}

// Pieces that random texts are made of: ASCII words and punctuation, cased
// letters of several scripts, the characters whose lower case is ASCII or
// longer, byte-order marks, a character beyond the BMP with a case, and
// bytes that are not UTF-8.
const std::vector<std::string>& Pieces() {
    static const std::vector<std::string> pieces = {
        "Free", "MONEY", "money", " ", "  ", ".", ",\r\n", "-", "ok", "I", "K", "Z",
        Utf8(0xC9), Utf8(0xE9), Utf8(0x130), Utf8(0x212A), Utf8(0x3A3), Utf8(0x3C3), Utf8(0x3C2),
        Utf8(0x416), Utf8(0x436), Utf8(0x1E9E), Utf8(0xFF21), Utf8(0x4E2D), Utf8(0xFEFF), Utf8(0x10400),
        "\xC3", "\xA9", "\xFF", "\xED\xA0\x80"};
    return pieces;
}

std::string RandomText(std::mt19937& random, bool valid) {
    std::string text;
    const auto& pieces = Pieces();
    const size_t validCount = pieces.size() - 4;
    const int length = static_cast<int>(random() % 12);
    for (int i = 0; i < length; ++i)
        text += pieces[random() % (valid ? validCount : pieces.size())];
    return text;
}

TEST(LowerCaseText, SameBytesAsTheUnicodeLowerCase) {
    // Every character of the BMP beyond ASCII, alone, opening a text and
    // between ASCII letters.
    for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        const std::string c = Utf8(cp);
        for (const std::string& text : {c, "A" + c + "b" + c}) {
            ASSERT_EQ(filtering::LowerCaseText(text), platform::AnsiLowerCase(text)) << std::hex << static_cast<uint32_t>(cp);
        }
    }
    // No character's lower case holds an ASCII blank or punctuation: a
    // plain text's compressed text lower-cased is the compressed text of its
    // lower case.
    for (char32_t cp = 0x80; cp < 0x20000; ++cp) {  // the cased scripts end below 0x1E944
        if (cp >= 0xD800 && cp <= 0xDFFF) continue;
        for (char b : filtering::LowerCaseText(Utf8(cp)))
            ASSERT_FALSE(filtering::IsBlankOrPunctuation(b)) << std::hex << static_cast<uint32_t>(cp);
    }
    std::mt19937 random(7);
    // Short and long texts (long ASCII runs are lowered sixteen bytes at a
    // time), also into room kept from the text before, bytes and all.
    std::string kept;
    for (int i = 0; i < 3000; ++i) {
        const bool valid = i % 3 != 0;
        std::string text = RandomText(random, valid);
        if (i % 2) text += RandomText(random, true) + RandomText(random, valid) + RandomText(random, true);
        const std::string expected = platform::AnsiLowerCase(text);
        ASSERT_EQ(filtering::LowerCaseText(text), expected) << text;
        filtering::LowerCaseText(text, kept);
        ASSERT_EQ(kept, expected) << text;
    }
}

// Every ASCII byte but the zero, in order: the edges of each range the
// sixteen-byte reading tests side by side.
std::string EveryAsciiByte() {
    std::string bytes;
    for (int c = 1; c < 0x80; ++c) bytes += static_cast<char>(c);
    return bytes;
}

// The one pass that makes a plain part's texts gives what the three
// conversions give one after the other: on short texts of every piece, and
// on long ones read sixteen ASCII bytes at a time (separators alone, side
// by side and at the ends of blocks).
TEST(LowerCaseText, OnePassMakesThePlainTexts) {
    std::mt19937 random(13);
    const std::vector<std::string> ascii = {"Free", "MONEY", "ab", "x", " ", "  ", ".", ", ", "\r\n", "-", "\t",
                                            "{~}", "[`]", "0-9", "@:", "\x7F", "\x01", "Zz", EveryAsciiByte()};
    for (int i = 0; i < 4000; ++i) {
        std::string text;
        const int pieces = static_cast<int>(random() % 40);
        for (int k = 0; k < pieces; ++k) {
            if (i % 3 == 0)
                text += RandomText(random, i % 6 != 0);
            else
                text += ascii[random() % ascii.size()];
        }
        if (i % 7 == 0) text = Utf8(0xFEFF) + text;
        if (i % 11 == 0) text = " ." + Utf8(0xFEFF) + text;
        std::string lower, words, wordsLower;
        filtering::LowerAndCompressPlainText(text, i % 2 ? &lower : nullptr, words, wordsLower);
        const std::string expectedWords = filtering::CompressPlainText(text);
        ASSERT_EQ(words, expectedWords) << text;
        ASSERT_EQ(wordsLower, filtering::LowerCaseText(expectedWords)) << text;
        if (i % 2) {
            ASSERT_EQ(lower, filtering::LowerCaseText(text)) << text;
        }
        // Either compressed text alone is the same.
        std::string lowerAgain, alone;
        const bool asWritten = i % 4 < 2;
        filtering::LowerAndCompressPlainText(text, i % 2 ? &lowerAgain : nullptr, asWritten ? &alone : nullptr,
                                             asWritten ? nullptr : &alone);
        ASSERT_EQ(alone, asWritten ? words : wordsLower) << text;
        if (i % 2) {
            ASSERT_EQ(lowerAgain, lower) << text;
        }
    }
}

// The lower-cased reading finds what the lower-cased text holds (literals
// that are valid UTF-8 and their own lower case).
TEST(LowerCaseText, ScannerReadingsFindWhatTheTextsHold) {
    std::mt19937 random(11);
    using TReading = TLiteralScanner::TReading;
    for (int round = 0; round < 300; ++round) {
        std::vector<std::string> literals;
        TLiteralScanner scanner;
        for (int i = 0; i < 6; ++i) {
            std::string literal = platform::AnsiLowerCase(RandomText(random, true)).substr(0, 6);
            if (literal.empty() || !platform::IsValidUtf8(literal) || platform::AnsiLowerCase(literal) != literal)
                continue;
            scanner.Add(literal);
            literals.push_back(literal);
        }
        scanner.Build();
        for (int t = 0; t < 10; ++t) {
            const std::string text = RandomText(random, t % 4 != 0) + RandomText(random, true);
            const std::string lower = platform::AnsiLowerCase(text);
            std::vector<uint8_t> folded(static_cast<size_t>(scanner.Count()));
            scanner.Scan(text, folded.data(), TReading::LowerCase);
            for (const std::string& literal : literals) {
                const auto n = static_cast<size_t>(scanner.Add(literal));
                if (lower.find(literal) != std::string::npos) {
                    ASSERT_TRUE(folded[n]) << text << " / " << literal;
                }
            }
        }
    }
}

// Long texts are read in lanes side by side, with the bytes' classes made
// ahead by byte permutes where the processor has them, and without: what
// the scanner finds either way is exactly what the text holds, also where a
// literal straddles the border of two lanes or stands at either end, in
// texts and literals with bytes from 0x80 up, in lanes whose length is
// about a multiple of the 64 bytes made ahead at a time, and over more scans
// (each with a scanner of its own) than the scanner's kept rows.
TEST(LowerCaseText, ScannerFindsExactlyWhatALongTextHolds) {
    struct TPermutesAllowedAgain {
        ~TPermutesAllowedAgain() { TLiteralScanner::AllowBytePermutes(true); }
    } again;
    const std::vector<std::string> pieces = {"ab", "ba", "abc", "c", "a", "xyz", " ", "zz", "b",
                                             "\xC3\xA9", "\xC3", "\x80", "\xFF", "\x7F", std::string(1, '\0')};
    std::mt19937 random(17);
    for (int round = 0; round < 1000; ++round) {
        TLiteralScanner scanner;
        std::vector<std::string> literals;
        size_t longest = 0;
        for (int i = 0; i < 12; ++i) {
            std::string literal;
            const int length = 1 + static_cast<int>(random() % (round % 2 ? 40 : 4));
            for (int k = 0; k < length; ++k) literal += pieces[random() % (round % 5 ? 9 : pieces.size())];
            literals.push_back(literal);
            longest = std::max(longest, literal.size());
            scanner.Add(literal);
        }
        scanner.Build();
        // Every third text has lanes of about a multiple of 64 steps (a
        // share and the longest literal's length but one).
        size_t size = 100 + random() % 6000;
        if (round % 3 == 1) {
            const size_t steps = 64 * (1 + random() % 4) + random() % 3 - 1;
            const size_t lead = longest - 1;
            size = 8 * (std::max(steps, 2 * lead + 16) - lead) + lead + random() % 8;
        }
        std::string text;
        while (text.size() < size) text += pieces[random() % (round % 4 ? 9 : pieces.size())];
        text.resize(size);
        // A literal placed at a random spot, often across a lane border.
        const std::string& placed = literals[random() % literals.size()];
        const size_t eighth = text.size() / 8;
        const size_t at = round % 3 == 0 ? eighth * (1 + random() % 7) - std::min(eighth, placed.size() / 2)
                                         : random() % text.size();
        text.replace(std::min(at, text.size() - std::min(text.size(), placed.size())), placed.size(), placed);
        // Each reading, and the first again after the other, with the same
        // scanner.
        for (const bool permutes : {true, false, true}) {
            TLiteralScanner::AllowBytePermutes(permutes);
            std::vector<uint8_t> found(static_cast<size_t>(scanner.Count()));
            scanner.Scan(text, found.data());
            for (const std::string& literal : literals)
                ASSERT_EQ(found[static_cast<size_t>(scanner.Add(literal))] != 0, text.find(literal) != std::string::npos)
                    << literal << " in a text of " << text.size() << (permutes ? " by permutes" : "");
        }
    }
}

// Word tests on texts with punctuation, blanks and line breaks: the same as
// the framed comparison they stand for.
TEST(LowerCaseText, WordTestEqualsTheFramedComparison) {
    const std::vector<std::string> pieces = {"free", "money", "fr", "ee", " ", "  ", ".", ",\t", "-", "x"};
    const std::vector<std::string> values = {"free", "free money", "ee m", " free", "money ", "free  money",
                                             " ", "  ", "", "ee", "free.money", "x x"};
    std::mt19937 random(5);
    for (int i = 0; i < 2000; ++i) {
        std::string subject;
        const int length = static_cast<int>(random() % 8);
        for (int k = 0; k < length; ++k) subject += pieces[random() % pieces.size()];
        const TMessageRecord m = MakeMessage({"Subject: " + subject});
        TFilterMessageContext context(m, DefaultLookInMask);
        for (const std::string& value : values) {
            const bool punctuation = value.find('.') != std::string::npos;
            const std::string framed = " " + TGeneralFilterRecord::PunctuationToSpaces(context.Subject) + " ";
            const bool expected = !punctuation && framed.find(" " + value + " ") != std::string::npos;
            std::string description;
            const bool holds = MakeFilter(ftSubject, ctContainsWord, value).Match(m, "", description, context) != faNone;
            ASSERT_EQ(holds, expected) << "'" << context.Subject << "' / '" << value << "'";
        }
    }
}

// The 64-byte and the sixteen-byte readings give the same bytes: texts whose
// lengths and characters beyond ASCII fall on either side of 16, 32 and 64,
// with characters whose lower case is longer, bytes that are not UTF-8 and
// byte-order marks, written into room a longer text left behind.
class TWideReadingOff {
public:
    TWideReadingOff() { filtering::SetWideTextPasses(false); }
    ~TWideReadingOff() { filtering::SetWideTextPasses(true); }
};

std::string BoundaryText(std::mt19937& random) {
    static const char* const ascii[] = {"Word", "ab", " ", ". ", ",,", "\r\n", "X", "9", "\t-"};
    static const size_t runs[] = {0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129};
    std::string text;
    const int pieces = 1 + static_cast<int>(random() % 4);
    for (int k = 0; k < pieces; ++k) {
        const size_t run = runs[random() % std::size(runs)];
        std::string plain;
        while (plain.size() < run) plain += ascii[random() % std::size(ascii)];
        plain.resize(run);
        text += plain + RandomText(random, random() % 4 != 0).substr(0, random() % 6);
    }
    if (random() % 8 == 0) text = Utf8(0xFEFF) + text;
    return text;
}

TEST(LowerCaseText, WideAndSixteenByteReadingsAgree) {
    if (!filtering::ProcessorHasWidePasses())
        GTEST_SKIP() << "this processor has no 64-byte passes to compare the plain ones with";
    std::mt19937 random(64);
    std::string keptLower, keptWords, keptWordsLower;
    for (int i = 0; i < 6000; ++i) {
        const std::string text = BoundaryText(random);
        struct TTexts {
            std::string lower, plainLower, words, wordsLower;
            filtering::TPlainTextLengths lengths;
        };
        auto read = [&](std::string& lower, std::string& words, std::string& wordsLower) {
            TTexts t;
            t.lower = filtering::LowerCaseText(text);
            t.lengths = filtering::LowerAndCompressPlainTextInto(text, i % 2 ? &lower : nullptr,
                                                                 i % 3 != 1 ? &words : nullptr,
                                                                 i % 3 != 2 ? &wordsLower : nullptr);
            if (i % 2) t.plainLower.assign(lower.data(), t.lengths.lower);
            if (i % 3 != 1) t.words.assign(words.data(), t.lengths.words);
            if (i % 3 != 2) t.wordsLower.assign(wordsLower.data(), t.lengths.wordsLower);
            return t;
        };
        // Room kept from a longer text, its bytes left as they were.
        keptLower.assign(300, 'Q');
        keptWords.assign(300, 'Q');
        keptWordsLower.assign(300, 'Q');
        const TTexts wide = read(keptLower, keptWords, keptWordsLower);
        std::string lower, words, wordsLower;
        TTexts sixteen;
        {
            TWideReadingOff off;
            sixteen = read(lower, words, wordsLower);
        }
        ASSERT_EQ(wide.lower, sixteen.lower) << text;
        ASSERT_EQ(wide.lower, platform::AnsiLowerCase(text)) << text;
        ASSERT_EQ(wide.plainLower, sixteen.plainLower) << text;
        ASSERT_EQ(wide.words, sixteen.words) << text;
        ASSERT_EQ(wide.wordsLower, sixteen.wordsLower) << text;
        if (i % 3 != 1) {
            ASSERT_EQ(wide.words, filtering::CompressPlainText(text)) << text;
        }
    }
}

// A text that ends just before a page nobody may read: lower-casing (which
// reads a view of it, where it lies) reads no byte past its end, on either
// reading; and the passes over whole texts give the same bytes both ways.
TEST(LowerCaseText, NoPassReadsPastTheTextsEnd) {
    const long page = sysconf(_SC_PAGESIZE);
    void* const area = mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE,
                            MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(area, MAP_FAILED);
    ASSERT_EQ(mprotect(static_cast<char*>(area) + page, static_cast<size_t>(page), PROT_NONE), 0);
    char* const pageEnd = static_cast<char*>(area) + page;
    std::mt19937 random(4096);
    for (int i = 0; i < 3000; ++i) {
        std::string text = BoundaryText(random);
        if (i % 2) text += "<b>x</b> &amp; <a href=\"y\">z";
        const std::string_view atEnd(pageEnd - text.size(), text.size());
        std::memcpy(pageEnd - text.size(), text.data(), text.size());
        auto read = [&] {
            std::string lower, plainLower, words, wordsLower, html, markup;
            const size_t n = filtering::LowerCaseTextInto(atEnd, lower);
            const std::string whole(atEnd);
            const auto lengths = filtering::LowerAndCompressPlainTextInto(whole, &plainLower, &words, &wordsLower);
            size_t markupLength = 0;
            const size_t htmlLength = filtering::CompressHtmlTextInto(whole, html, &markup, &markupLength);
            return std::vector<std::string>{lower.substr(0, n), plainLower.substr(0, lengths.lower),
                                            words.substr(0, lengths.words), wordsLower.substr(0, lengths.wordsLower),
                                            html.substr(0, htmlLength), markup.substr(0, markupLength)};
        };
        const auto first = read();
        filtering::SetWideTextPasses(false);
        const auto plain = read();
        filtering::SetWideTextPasses(true);
        ASSERT_EQ(first, plain) << text;
        ASSERT_EQ(first[0], platform::AnsiLowerCase(text)) << text;
    }
    munmap(area, static_cast<size_t>(2 * page));
}

}  // namespace
