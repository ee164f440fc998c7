// The filter dialogs' string table: every name of "filterui/FilterUiTexts.h"
// finds its text, the texts are the ones the table file gives, and no number
// of the table is taken by another folder's table.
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

// The number and the literal's text (still escaped) of each entry.
std::multimap<int, std::string> Entries(const std::string& table) {
    static const std::regex entry(R"re(\{(\d+),\s*"((?:[^"\\]|\\.)*)"\})re");
    std::multimap<int, std::string> entries;
    for (std::sregex_iterator it(table.begin(), table.end(), entry), end; it != end; ++it)
        entries.emplace(std::stoi((*it)[1].str()), (*it)[2].str());
    return entries;
}

// The literal as the compiler reads it (the table uses \", \\ and \n only).
std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            ++i;
            out += text[i] == 'n' ? '\n' : text[i];
            continue;
        }
        out += text[i];
    }
    return out;
}
}  // namespace

TEST(FilterUiTextsTest, EveryNameHasItsTextAndEveryNumberOneTable) {
    const std::string own = SourceFile("filterui/StringTable.inc");
    const auto entries = Entries(own);
    ASSERT_GT(entries.size(), 100u);
    for (const auto& [id, text] : entries) {
        EXPECT_GE(id, 2200) << text;
        EXPECT_LE(id, 2499) << text;
        EXPECT_EQ(entries.count(id), 1u) << id;
        EXPECT_EQ(platform::LoadStr(id), Unescaped(text)) << id;
    }

    const std::string header = SourceFile("filterui/FilterUiTexts.h");
    const std::regex name(R"re(\b(s[A-Za-z0-9]+)\s*=\s*(\d+))re");
    size_t names = 0;
    for (std::sregex_iterator it(header.begin(), header.end(), name), end; it != end; ++it, ++names) {
        const int id = std::stoi((*it)[2].str());
        EXPECT_EQ(entries.count(id), 1u) << (*it)[1].str();
        EXPECT_FALSE(platform::LoadStr(id).empty()) << (*it)[1].str();
    }
    EXPECT_EQ(names, entries.size()) << "a name for each entry";

    for (const char* folder : {"platform", "records", "filtering", "netlib", "checking", "config", "app", "plugin"}) {
        for (const auto& [id, text] : Entries(SourceFile(std::string(folder) + "/StringTable.inc")))
            EXPECT_EQ(entries.count(id), 0u) << id << " is in filterui and " << folder;
    }
}
