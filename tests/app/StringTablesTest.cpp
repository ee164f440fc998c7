// The string tables of every folder, as the program links them: each number
// names one text, and every text the windows name by number is there.
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/StringTable.h"

namespace {
std::string SourceFile(const std::string& name) {
    const char* root = std::getenv("MAILKEEP_SOURCE_DIR");
    std::ifstream in(std::string(root ? root : ".") + "/" + name, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The numbers a file gives, with the text each one stands for (for a table)
// or the name (for an enum header).
std::multimap<int, std::string> Numbers(const std::string& text, const std::regex& entry) {
    std::multimap<int, std::string> numbers;
    for (std::sregex_iterator it(text.begin(), text.end(), entry), end; it != end; ++it)
        numbers.emplace(std::stoi((*it)[1].str()), (*it)[2].str());
    return numbers;
}

// The table's escapes as the compiler reads them.
std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char escaped = text[++i];
        if (escaped == 'n') {
            out += '\n';
        } else if (escaped == 'r') {
            out += '\r';
        } else if (escaped == 'x' && i + 2 < text.size()) {
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            out += escaped;
        }
    }
    return out;
}
}  // namespace

TEST(StringTablesTest, EachNumberHasOneTextAndTheWindowsNamesAreAllThere) {
    const std::regex tableEntry(R"re(\{(\d+),\s*"((?:[^"\\]|\\.)*)"\})re");
    std::map<int, std::string> owner;
    for (const char* folder :
         {"platform", "records", "filtering", "netlib", "checking", "config", "filterui", "app", "plugin"}) {
        const std::string table = SourceFile(std::string(folder) + "/StringTable.inc");
        if (table.empty()) continue;
        for (const auto& [id, text] : Numbers(table, tableEntry)) {
            const auto [it, fresh] = owner.emplace(id, folder);
            EXPECT_TRUE(fresh) << id << " is in " << it->second << " and " << folder;
            EXPECT_EQ(platform::LoadStr(id), Unescaped(text)) << id;
        }
    }
    ASSERT_GT(owner.size(), 200u);
    const std::regex enumEntry(R"re(\b(s[A-Za-z0-9]+)\s*=\s*(\d+))re");
    for (const char* header : {"platform/PlatformTexts.h", "records/RecordTexts.h", "filtering/FilterTexts.h",
                               "checking/CheckTexts.h", "config/ConfigTexts.h", "filterui/FilterUiTexts.h",
                               "app/AppTexts.h"}) {
        const std::string text = SourceFile(header);
        ASSERT_FALSE(text.empty()) << header;
        for (std::sregex_iterator it(text.begin(), text.end(), enumEntry), end; it != end; ++it)
            EXPECT_FALSE(platform::LoadStr(std::stoi((*it)[2].str())).empty()) << header << ": " << (*it)[1].str();
    }
}

// The filter dialogs' table keeps to its own numbers, and each of its
// entries has a name in "filterui/FilterUiTexts.h".
TEST(StringTablesTest, TheFilterDialogsTableKeepsItsRangeAndNamesEveryEntry) {
    const auto entries = Numbers(SourceFile("filterui/StringTable.inc"),
                                 std::regex(R"re(\{(\d+),\s*"((?:[^"\\]|\\.)*)"\})re"));
    ASSERT_GT(entries.size(), 100u);
    for (const auto& [id, text] : entries) {
        EXPECT_GE(id, 2200) << text;
        EXPECT_LE(id, 2499) << text;
    }
    const auto names = Numbers(SourceFile("filterui/FilterUiTexts.h"),
                                 std::regex(R"re(\b(?=s[A-Za-z0-9]+\s*=\s*(\d+))(s[A-Za-z0-9]+))re"));
    for (const auto& [id, name] : names) EXPECT_EQ(entries.count(id), 1u) << name;
    EXPECT_EQ(names.size(), entries.size()) << "a name for each entry";
}
