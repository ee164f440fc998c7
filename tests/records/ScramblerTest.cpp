/*
 * Checks that scrambling can be undone and that its two stored forms, a fixed-width stream field
 * and hex text in an INI file, keep their layout. EncodeText and DecodeText change a buffer in
 * place with the key passed in; the stream and INI functions take no key and depend on the one set
 * by SetScrambleKey.
 */
#include "records/Scrambler.h"

#include <gtest/gtest.h>

#include "TempFolder.h"

using records::DecodeText;
using records::DefaultScrambleKey;
using records::EncodeText;
using records::ReadIniPassword;
using records::ReadScrambledString;
using records::SetScrambleKey;
using records::WriteIniPassword;
using records::WriteScrambledString;

using namespace platform;

namespace {
// Puts back the default key, not the previous one, so guards should not be nested.
struct KeyGuard {
    explicit KeyGuard(int key) { SetScrambleKey(key); }
    ~KeyGuard() { SetScrambleKey(DefaultScrambleKey); }
};
}  // namespace

TEST(Scrambler, RoundTripsEveryLengthAndKeyWithoutMakingZeroBytes) {
    std::string all;
    // Starts at 1 because a zero byte marks the end of a text.
    for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
    std::vector<std::string> texts = {"a", "ab", "abc", "abcd", "abcde", "abcdef", "p\xC3\xA4ssw\xC3\xB6rd!", all + all};
    for (int key : {1, 71, 127, 254, 255, 256, 1000}) {
        for (const auto& plain : texts) {
            std::string buf = plain;
            EncodeText(buf.data(), key, static_cast<int>(buf.size()));
            EXPECT_EQ(buf.size(), plain.size());
            EXPECT_EQ(buf.find('\0'), std::string::npos) << "key " << key;
            // One or two bytes may come out unchanged, so a difference is required from three on.
            if (plain.size() > 2) {
                EXPECT_NE(buf, plain);
            }
            DecodeText(buf.data(), key, static_cast<int>(buf.size()));
            EXPECT_EQ(buf, plain) << "key " << key << " length " << plain.size();
        }
    }
}

TEST(Scrambler, FixedWidthFieldKeepsItsTerminator) {
    TMemoryStream s;
    WriteScrambledString(s, "", 8);
    EXPECT_EQ(s.Data(), std::string(8, '\0'));
    TMemoryStream full;
    // Seven characters are the most a width of 8 holds beside the zero byte.
    WriteScrambledString(full, "1234567", 8);
    EXPECT_EQ(full.Data().size(), 8u);
    EXPECT_EQ(full.Data()[7], '\0');
    full.Seek(0);
    EXPECT_EQ(ReadScrambledString(full, 8), "1234567");
    // A field whose last byte is not zero is cut to width - 1 before decoding.
    TMemoryStream odd(std::string("\x10\x20\x30\x40", 4));
    EXPECT_LE(ReadScrambledString(odd, 4).size(), 3u);
}

TEST(Scrambler, IniPasswordsAndTheirKey) {
    testsupport::TempFolder dir;
    TIniFile ini(dir / "a.ini");
    ASSERT_TRUE(WriteIniPassword(ini, "Proxy", "Password", "secret"));
    std::string stored = ini.ReadString("Proxy", "Password", "");
    // (6 + 1) bytes at two hex digits each make 14.
    EXPECT_EQ(stored.size(), 14u) << "hex of the text and its zero byte";
    EXPECT_EQ(stored.substr(12), "00");
    EXPECT_EQ(stored.find("secret"), std::string::npos);
    EXPECT_EQ(ReadIniPassword(ini, "Proxy", "Password"), "secret");
    {
        KeyGuard other(72);
        EXPECT_NE(ReadIniPassword(ini, "Proxy", "Password"), "secret");
    }
    // Storing an empty password removes the entry.
    ASSERT_TRUE(WriteIniPassword(ini, "Proxy", "Password", ""));
    EXPECT_FALSE(ini.ValueExists("Proxy", "Password"));
    EXPECT_EQ(ReadIniPassword(ini, "Proxy", "Password"), "");
    ASSERT_TRUE(ini.WriteString("Proxy", "Bad", "zz"));
    // Text that is not hex reads as no password.
    EXPECT_EQ(ReadIniPassword(ini, "Proxy", "Bad"), "");
}
