// The UIDL index of a check gives what the store's own scan gives, and its
// attachment names what the folder scan gives.
#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>

#include "CheckHarness.h"
#include "TempFolder.h"
#include "checking/CheckAccount.h"
#include "platform/FileSystem.h"
#include "records/CommonProcs.h"
#include "records/UidlFile.h"

using records::TUidlFile;

TEST(UidlIndex, KeepsTheStoresFirstMatchThroughAppendsAndDeletes) {
    testsupport::CheckHarness h;
    TUidlFile file(3);
    int32_t a1 = file.AddUidl("a");
    int32_t b = file.AddUidl("b");
    int32_t a2 = file.AddUidl("a");
    checking::TUidlIndex index;
    index.Build(file);
    auto same = [&](const std::string& uidl) { EXPECT_EQ(index.Find(uidl), file.FindUidl(uidl)) << uidl; };
    for (const char* u : {"a", "b", "A", "c"}) same(u);
    EXPECT_EQ(index.Find("a"), a1);

    EXPECT_TRUE(file.DeleteAt(a1));
    index.Deleted("a", a1);
    same("a");
    EXPECT_EQ(index.Find("a"), a2);
    int32_t a3 = file.AddUidl("a");
    index.Added("a", a3);
    same("a");
    EXPECT_TRUE(file.DeleteAt(b));
    index.Deleted("b", b);
    same("b");
    // A store read anew gives the same index.
    checking::TUidlIndex fresh;
    fresh.Build(file);
    for (const char* u : {"a", "b"}) EXPECT_EQ(fresh.Find(u), index.Find(u)) << u;
}

// Thousands of UIDLs, some added more than once and some removed again,
// through the table's growth: each look-up gives the lowest value still kept.
TEST(UidlIndex, TableKeepsTheLowestValueThroughGrowthAndRemovals) {
    checking::TUidlTable table;
    std::map<std::string, std::multiset<int32_t>> model;
    std::mt19937 random(7);
    auto uidl = [](int i) { return "0000" + std::to_string(i) + "6b218be7"; };
    for (int32_t value = 0; value < 6000; ++value) {
        const std::string u = uidl(static_cast<int>(random() % 4000));
        table.Add(u, value);
        model[u].insert(value);
        if (value % 3 == 0) {
            // One of the values of a UIDL goes (a UIDL may hold several).
            const std::string r = uidl(static_cast<int>(random() % 4000));
            auto it = model.find(r);
            if (it == model.end() || it->second.empty()) continue;
            const int32_t gone = *std::next(it->second.begin(), static_cast<long>(random() % it->second.size()));
            table.Remove(r, gone);
            it->second.erase(gone);
        }
    }
    for (int i = 0; i < 4200; ++i) {
        const std::string u = uidl(i);
        auto it = model.find(u);
        const int32_t expected = it == model.end() || it->second.empty() ? -1 : *it->second.begin();
        ASSERT_EQ(table.Lowest(u), expected) << u;
    }
    // A prefix or an extension of a kept UIDL is another UIDL.
    EXPECT_EQ(table.Lowest(uidl(5).substr(0, 6)), -1);
    EXPECT_EQ(table.Lowest(uidl(5) + "x"), -1);
    table.Clear();
    EXPECT_FALSE(table.Contains(uidl(5)));
    table.Add("", 3);
    EXPECT_EQ(table.Lowest(""), 3);
}

// The attachment names of a check are the ones records::MakeUniqueFileName
// would give at each step, also after files of the check were deleted again
// and beside files that were there before.
TEST(UniqueNames, GivesWhatTheFolderScanGives) {
    testsupport::TempFolder dir;
    const std::string folder = dir.Path();
    testsupport::WriteWholeFile(folder + "2612140600_2", "there before");
    checking::TUniqueNames names;
    std::vector<std::string> made;
    auto make = [&](const std::string& name) {
        const std::string expected = records::MakeUniqueFileName(folder, name);
        const std::string path = names.Make(folder, name);
        EXPECT_EQ(path, expected);
        testsupport::WriteWholeFile(path, "x");
        made.push_back(path);
    };
    for (int i = 0; i < 4; ++i) make("2612140600");
    make("2612140601");
    for (size_t i : {2u, 0u}) {
        ASSERT_TRUE(platform::DeleteFile(made[i]));
        names.Freed(made[i]);
    }
    for (int i = 0; i < 3; ++i) make("2612140600");
    EXPECT_EQ(made[5], folder + "2612140600");
    EXPECT_EQ(made[6], made[2]);
}
