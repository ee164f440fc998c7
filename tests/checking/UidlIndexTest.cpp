// The UIDL index of a check gives what the store's own scan gives.
#include <gtest/gtest.h>

#include "CheckHarness.h"
#include "checking/CheckAccount.h"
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
