// The read-only registry view over a Wine prefix: string values of user.reg
// and system.reg with their escapes, key names ignoring case, damaged files,
// and Windows paths mapped through dosdevices/.
#include <cstdlib>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "platform/Registry.h"

using platform::TRegistryRoot;
using testsupport::TempFolder;
using platform::TRegistryView;

namespace {

// Binary mode writes the bytes as they stand, which the damaged texts need. The stream closes on
// return, so the whole text is in the file before a reader opens it.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The text passes two levels of escaping: four backslashes in the source are two in the file, and
// the registry format reads those as one. "@" is a key's default value, asked for with an empty
// name. The damage test also takes this text as its base.
const char* const UserReg =
    "WINE REGISTRY Version 2\n"
    ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n"
    "\n"
    "#arch=win64\n"
    "\n"
    "[Software\\\\Microsoft\\\\WAB\\\\WAB4] 1700000000\n"
    "#time=1d9e1c2a3b4c5d6\n"
    "\"Other\"=\"x\"\n"
    "\n"
    "[Software\\\\Microsoft\\\\WAB\\\\WAB4\\\\Wab File Name] 1700000000\n"
    "#time=1d9e1c2a3b4c5d6\n"
    "@=\"C:\\\\users\\\\me\\\\Application Data\\\\Microsoft\\\\Address Book\\\\me.wab\"\n"
    "\"Quoted\"=\"say \\\"hi\\\"\\x00e9\\n\"\n"
    "\"Expand\"=str(2):\"%USERPROFILE%\\\\x\"\n"
    "\"Number\"=dword:00000001\n"
    "\"Open\"=\"no end\n";

}  // namespace

TEST(RegistryView, ReadsStringValuesWithTheirEscapes) {
    TempFolder prefix;
    WriteFile(prefix.Path() + "user.reg", UserReg);
    WriteFile(prefix.Path() + "system.reg",
              "WINE REGISTRY Version 2\n[Software\\\\Classes\\\\mailto\\\\shell\\\\open\\\\command] 1\n"
              "@=\"\\\"C:\\\\Mail\\\\mail.exe\\\" %1\"\n");
    const TRegistryView view(prefix.Path());
    std::string value;
    // The key is asked for in lower case, and the next value as "quoted", although the file spells
    // both with capitals.
    ASSERT_TRUE(view.ReadString(TRegistryRoot::CurrentUser, "software\\microsoft\\wab\\wab4\\wab file name", "", value));
    EXPECT_EQ(value, "C:\\users\\me\\Application Data\\Microsoft\\Address Book\\me.wab");
    ASSERT_TRUE(view.ReadString(TRegistryRoot::CurrentUser, "Software\\Microsoft\\WAB\\WAB4\\Wab File Name", "quoted",
                                value));
    // The escape \x00e9 comes back as UTF-8, the two bytes C3 A9, and the escaped \n as a real
    // line feed.
    EXPECT_EQ(value, "say \"hi\"\xC3\xA9\n");
    ASSERT_TRUE(view.ReadString(TRegistryRoot::CurrentUser, "Software\\Microsoft\\WAB\\WAB4\\Wab File Name", "Expand",
                                value));
    // A str(2) value counts as a string, but the variable in it stays unexpanded.
    EXPECT_EQ(value, "%USERPROFILE%\\x");
    // Not strings, not closed, not there.
    EXPECT_FALSE(view.ReadString(TRegistryRoot::CurrentUser, "Software\\Microsoft\\WAB\\WAB4\\Wab File Name", "Number",
                                 value));
    EXPECT_FALSE(view.ReadString(TRegistryRoot::CurrentUser, "Software\\Microsoft\\WAB\\WAB4\\Wab File Name", "Open",
                                 value));
    // WAB4 is in the file with "Other" but without "@"; the default value of its sub-key must not
    // stand in for it.
    EXPECT_FALSE(view.ReadString(TRegistryRoot::CurrentUser, "Software\\Microsoft\\WAB\\WAB4", "", value));
    // "Other" is in user.reg, where a LocalMachine lookup must not find it.
    EXPECT_FALSE(view.ReadString(TRegistryRoot::LocalMachine, "Software\\Microsoft\\WAB\\WAB4", "Other", value));
    // ClassesRoot is a view into another root: this key is found under Software\Classes in
    // system.reg.
    ASSERT_TRUE(view.ReadString(TRegistryRoot::ClassesRoot, "mailto\\shell\\open\\command", "", value));
    EXPECT_EQ(value, "\"C:\\Mail\\mail.exe\" %1");

    EXPECT_FALSE(TRegistryView("").ReadString(TRegistryRoot::CurrentUser, "Software", "", value));
    EXPECT_FALSE(TRegistryView(prefix.Path() + "none").ReadString(TRegistryRoot::CurrentUser, "Software", "", value));
}

TEST(RegistryView, MapsWindowsPathsAndFindsThePrefix) {
    const TRegistryView view("/home/me/.wine");
    // The test creates no such prefix, as the mapping does not need one on disk. The drive letter
    // becomes lower case, to match the names in dosdevices.
    EXPECT_EQ(view.MapWindowsPath("C:\\users\\me\\me.wab"), "/home/me/.wine/dosdevices/c:/users/me/me.wab");
    // Without a backslash after the drive, the path is taken from the drive's root.
    EXPECT_EQ(view.MapWindowsPath("d:x.wab"), "/home/me/.wine/dosdevices/d:/x.wab");
    // A network path has no drive letter to look up in dosdevices, so the result is empty.
    EXPECT_EQ(view.MapWindowsPath("\\\\server\\share\\x.wab"), "");
    EXPECT_EQ(view.MapWindowsPath(""), "");
    EXPECT_EQ(TRegistryView("").MapWindowsPath("C:\\x"), "");

    const char* saved = std::getenv("WINEPREFIX");
    // The copy has to come before setenv, which may invalidate the pointer from getenv. From then
    // on "saved" only tells whether the variable was set.
    const std::string keep = saved ? saved : "";
    setenv("WINEPREFIX", "/opt/prefix", 1);
    EXPECT_EQ(TRegistryView::DefaultPrefix(), "/opt/prefix");
    unsetenv("WINEPREFIX");
    if (const char* home = std::getenv("HOME")) {
        EXPECT_EQ(TRegistryView::DefaultPrefix(), std::string(home) + "/.wine");
    }
    if (saved) setenv("WINEPREFIX", keep.c_str(), 1);
}

TEST(RegistryView, DamagedFilesGiveNoValueAndNoCrash) {
    TempFolder folder;
    const std::string path = folder.Path() + "user.reg";
    // A 10 MB line, NUL bytes, cut escapes.
    WriteFile(path, "[Key] 1\n@=\"" + std::string(10 * 1024 * 1024, 'a') + "\"\n");
    std::string value;
    // The value is well formed and closed, so it is refused for its size alone.
    EXPECT_FALSE(TRegistryView::ReadStringFromFile(path, "Key", "", value));
    // The explicit length carries the text past the NUL after "a", where a plain C string would
    // stop. The 16 bytes are 15 characters and the literal's own closing NUL, so a NUL follows the
    // last backslash.
    WriteFile(path, std::string("[Key] 1\n@=\"a\0b\\", 16));
    EXPECT_FALSE(TRegistryView::ReadStringFromFile(path, "Key", "", value));

    // The fixed seed makes each run produce the same 2000 texts, so a failing round can be
    // repeated.
    std::mt19937 random(20261214);
    const std::string base = UserReg;
    for (int round = 0; round < 2000; ++round) {
        std::string text = base;
        const int edits = 1 + static_cast<int>(random() % 8);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % text.size();
            switch (random() % 3) {
                case 0: text[at] = static_cast<char>(random()); break;
                case 1: text.erase(at, 1 + random() % 16); break;
                // These eight characters are ones the file format gives a meaning to, so the edits
                // reach more of the parser than random bytes would.
                default: text.insert(at, 1, "\\\"[]=@x\n"[random() % 8]); break;
            }
            // The modulo at the head of the loop needs a size above 0.
            if (text.empty()) text = "[";
        }
        WriteFile(path, text);
        // No result is checked, since an edit may or may not spare the value; a round passes when
        // both calls return.
        TRegistryView::ReadStringFromFile(path, "Software\\Microsoft\\WAB\\WAB4\\Wab File Name", "", value);
        std::vector<platform::TRegistryKey> keys;
        TRegistryView::ReadSubKeysFromFile(path, "Software\\Microsoft\\WAB", keys);
    }
}

TEST(RegistryView, ListsSubKeysWithTheKindsOfTheirValues) {
    TempFolder prefix;
    WriteFile(prefix.Path() + "user.reg",
              "WINE REGISTRY Version 2\n"
              "[Software\\\\Mail\\\\Accounts\\\\b2] 1\n"
              "\"Text\"=\"caf\\x00e9\"\n"
              "\"Expand\"=str(2):\"%HOME%\"\n"
              "\"Number\"=dword:0000006e\n"
              "\"Binary\"=hex:01,02,\\\n"
              "  03,04\n"
              "\"Multi\"=str(7):\"a\\0b\\0\"\n"
              "\"Cut\"=\"no end\n"
              "\"text\"=\"second of the same name\"\n"
              "[Software\\\\Mail\\\\Accounts\\\\A1] 1\n"
              "@=\"default\"\n"
              "[Software\\\\Mail\\\\Accounts\\\\c3\\\\Deeper] 1\n"
              "\"Deep\"=\"not of c3\"\n"
              "[Software\\\\Mail\\\\AccountsMore\\\\x] 1\n"
              "\"Other\"=\"not under the key\"\n");
    const TRegistryView view(prefix.Path());
    std::vector<platform::TRegistryKey> keys;
    ASSERT_TRUE(view.ReadSubKeys(TRegistryRoot::CurrentUser, "software\\mail\\accounts", keys));
    // "AccountsMore" merely begins like the key and does not count, while c3 counts through its
    // sub-key "Deeper". The names come back sorted, although b2 is first in the file.
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0].Name, "A1");
    EXPECT_EQ(keys[1].Name, "b2");
    EXPECT_EQ(keys[2].Name, "c3");
    EXPECT_TRUE(keys[2].Values.empty()) << "a key known only by its sub-key has no values";
    ASSERT_NE(keys[0].Find(""), nullptr);
    EXPECT_EQ(keys[0].Find("")->Text, "default");

    using TKind = platform::TRegistryValue::TKind;
    // This refers into keys, so it must not be used after the next ReadSubKeys call refills the
    // list.
    const platform::TRegistryKey& b2 = keys[1];
    // Numbers are written in hexadecimal: 0000006e is 6 * 16 + 14 = 110. The unclosed "Cut" is
    // listed as Other, whereas ReadString gives false for such a value.
    struct TCase {
        const char* name;
        TKind kind;
        const char* text;
        uint32_t number;
    } cases[] = {
        {"TEXT", TKind::Text, "caf\xc3\xa9", 0},  // the first of two values of the same name
        {"Expand", TKind::Text, "%HOME%", 0},
        {"Number", TKind::Number, "", 110},
        {"Binary", TKind::Other, "", 0},
        {"Multi", TKind::Other, "", 0},
        {"Cut", TKind::Other, "", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const platform::TRegistryValue* value = b2.Find(c.name);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->Kind, c.kind);
        EXPECT_EQ(value->Text, c.text);
        EXPECT_EQ(value->Number, c.number);
    }
    // The second "text" adds nothing either, as it differs from "Text" in letter case alone.
    EXPECT_EQ(b2.Values.size(), 6u) << "the continuation line is no value";

    // True with an empty list means the key exists; a missing key gives false. The three keys from
    // the first call must be gone from the list.
    EXPECT_TRUE(view.ReadSubKeys(TRegistryRoot::CurrentUser, "Software\\Mail\\Accounts\\c3\\Deeper", keys));
    EXPECT_TRUE(keys.empty()) << "a key without sub-keys";
    // "Account" is only the beginning of an existing name, and names have to match whole.
    EXPECT_FALSE(view.ReadSubKeys(TRegistryRoot::CurrentUser, "Software\\Mail\\Account", keys));
    EXPECT_FALSE(view.ReadSubKeys(TRegistryRoot::LocalMachine, "Software\\Mail\\Accounts", keys));
    EXPECT_FALSE(TRegistryView("").ReadSubKeys(TRegistryRoot::CurrentUser, "Software", keys));
}

TEST(RegistryView, JoinsSurrogatePairsIntoOneCharacter) {
    TempFolder folder;
    const std::string path = folder.Path() + "user.reg";
    // A pair joins as 0x10000 + (high - 0xD800) * 0x400 + (low - 0xDC00): for d83d and de00 that
    // is 0x10000 + 0xF400 + 0x200 = 0x1F600. A half without its partner becomes U+FFFD, the bytes
    // EF BF BD, and the text after it is still read normally, so a second high half can begin a
    // pair of its own.
    struct TCase {
        const char* escaped;
        const char* text;
    } cases[] = {
        {"\\xd83d\\xde00", "\xF0\x9F\x98\x80"},                       // U+1F600
        {"a\\xD83D\\xDE00b", "a\xF0\x9F\x98\x80" "b"},               // upper-case digits
        {"\\xdbff\\xdfff", "\xF4\x8F\xBF\xBF"},                       // U+10FFFF, the last
        {"\\xd83da", "\xEF\xBF\xBD" "a"},                             // a high half alone
        {"\\xde00", "\xEF\xBF\xBD"},                                  // a low half alone
        {"\\xd83d\\x41", "\xEF\xBF\xBD" "A"},                         // not followed by a low half
        {"\\xd83d\\xd83d\\xde00", "\xEF\xBF\xBD\xF0\x9F\x98\x80"},     // two high halves
        {"\\xde00\\xd83d", "\xEF\xBF\xBD\xEF\xBF\xBD"},               // the wrong order
        {"\\xd83d\\x", "\xEF\xBF\xBDx"},                              // an escape without digits
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.escaped);
        WriteFile(path, std::string("[Key] 1\n@=\"") + c.escaped + "\"\n");
        std::string value;
        ASSERT_TRUE(TRegistryView::ReadStringFromFile(path, "Key", "", value));
        EXPECT_EQ(value, c.text);
    }
}

TEST(RegistryView, ListsManySubKeysAndMergesAKeyWrittenTwice) {
    TempFolder folder;
    const std::string path = folder.Path() + "user.reg";
    std::string text = "WINE REGISTRY Version 2\n";
    constexpr int Count = 5000;
    // Written from the highest number down, so the ascending order checked below has to come from
    // sorting. Adding 100000 gives all names the same length, which makes text order and number
    // order agree.
    for (int k = Count - 1; k >= 0; --k) {
        const std::string name = "k" + std::to_string(100000 + k);
        // One digit below 10 reads the same in decimal and hexadecimal, and a dword need not have
        // all eight digits.
        text += "[Root\\\\" + name + "] 1\n\"Index\"=dword:" + std::to_string(k % 10) + "\n";
        // Each key is met a second time as the parent of "Sub", which must not add another entry
        // to the list.
        text += "[Root\\\\" + name + "\\\\Sub] 1\n\"Deep\"=\"x\"\n";
    }
    // The same key again, under another letter case: its values join the
    // first ones, a name already there keeps its first value.
    text += "[root\\\\K100007] 1\n\"index\"=dword:9\n\"More\"=\"y\"\n";
    WriteFile(path, text);
    std::vector<platform::TRegistryKey> keys;
    ASSERT_TRUE(TRegistryView::ReadSubKeysFromFile(path, "Root", keys));
    // ASSERT, because the loop below indexes keys up to Count - 1.
    ASSERT_EQ(keys.size(), static_cast<size_t>(Count));
    for (int k = 0; k < Count; ++k) ASSERT_EQ(keys[k].Name, "k" + std::to_string(100000 + k));
    // Index 7 is k100007, the key written twice. It keeps its first spelling and Index 7; the
    // later "index" of 9 is dropped and only "More" is added, which makes two values.
    const platform::TRegistryKey& twice = keys[7];
    ASSERT_EQ(twice.Values.size(), 2u);
    EXPECT_EQ(twice.Find("INDEX")->Number, 7u);
    EXPECT_EQ(twice.Find("more")->Text, "y");
    EXPECT_EQ(keys[3].Find("Deep"), nullptr) << "a sub-key's values stay with it";
}
