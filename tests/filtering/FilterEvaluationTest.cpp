// Judging a message by the filters file: first match in the order of the
// action groups, friends, fixed header checks, category switches and the
// plug-in.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "FilterEngineTestSupport.h"
#include "filtering/FiltersFile.h"

using namespace filtertest;

namespace {

class FilterEvaluationTest : public ProgramFolderTest {
protected:
    // Appends the definition; returns its id.
    static int32_t Add(TFiltersFile& file, const TGeneralFilterRecord& definition, uint8_t flags = 0) {
        TFilterRecord record;
        record.Clear();
        record.Definition = definition;
        record.Definition.Flags = flags;
        file.Append(record);
        return record.Id;
    }
    // The id of the live record with that description.
    static int32_t IdOf(TFiltersFile& file, const TGeneralFilterRecord& definition) {
        TFilterRecord record;
        record.Definition = definition;
        return file.FindEqual(record);
    }

    struct TVerdict {
        uint8_t action;
        int32_t id;
        std::string reason;
        uint16_t recipients;
    };
    static TVerdict Judge(TFiltersFile& file, const TMessageRecord& m,
                          const TFilterCategorySwitches& switches = AllFilterCategoriesActive,
                          const std::string& account = "me@home.example") {
        TVerdict v{0, -7, "old reason", 77};
        v.action = file.FilterMessage(m, account, v.id, v.reason, v.recipients, switches);
        return v;
    }
};

TEST_F(FilterEvaluationTest, ActionGroupsDecideAfterSorting) {
    TFiltersFile file;
    const auto accept = MakeFilter(ftSubject, ctContains, "offer", faAccept);
    const auto kill = MakeFilter(ftSubject, ctContains, "special", faKill);
    const auto spam = MakeFilter(ftSubject, ctContains, "special offer", faSpam);
    Add(file, spam);
    Add(file, kill);
    Add(file, accept);
    TMessageRecord m = MakeMessage({"Subject: Special offer"});
    EXPECT_EQ(Judge(file, m).action, faSpam);  // file order before the sort
    ASSERT_TRUE(file.Sort(false));
    TVerdict v = Judge(file, m);
    EXPECT_EQ(v.action, faAccept);
    EXPECT_EQ(v.id, IdOf(file, accept));
    EXPECT_EQ(v.reason, "Subject Contains 'offer'");

    // The same kill filter with kill by force goes first.
    file.DeleteAt(IdOf(file, kill));
    Add(file, kill, ffKillByForce);
    ASSERT_TRUE(file.Sort(false));
    v = Judge(file, m);
    EXPECT_EQ(v.action, faKill);
    EXPECT_EQ(v.id, IdOf(file, kill));
}

TEST_F(FilterEvaluationTest, FriendsGive254UnlessAKillByForceHolds) {
    TFiltersFile file;
    auto friendEntry = MakeFilter(ftFriendAddress, ctEquals, "ann@friends.example", faAccept);
    Add(file, friendEntry);
    auto kill = MakeFilter(ftSubject, ctContains, "money", faKillAfterComplaining);
    kill.ActionExtInfo = cmpAbuse | cmpPostmaster;
    Add(file, kill);
    ASSERT_TRUE(file.Sort(false));

    TVerdict v = Judge(file, MakeMessage({"From: Ann <ann@friends.example>", "Subject: lunch money"}));
    EXPECT_EQ(v.action, faFriend);
    EXPECT_EQ(v.id, IdOf(file, friendEntry));
    EXPECT_EQ(v.reason, "From user 'ann@friends.example'");

    file.DeleteAt(IdOf(file, kill));
    Add(file, kill, ffKillByForce);
    ASSERT_TRUE(file.Sort(false));
    v = Judge(file, MakeMessage({"From: Ann <ann@friends.example>", "Subject: lunch money"}));
    EXPECT_EQ(v.action, faKillAfterComplaining);
    EXPECT_EQ(v.recipients, cmpAbuse | cmpPostmaster);
}

TEST_F(FilterEvaluationTest, NothingMatchedLeavesIdAndRecipientsAndEmptiesTheReason) {
    TFiltersFile file;
    Add(file, MakeFilter(ftSubject, ctContains, "money", faSpam));
    TVerdict v = Judge(file, MakeMessage({"Subject: lunch"}));
    EXPECT_EQ(v.action, faNone);
    EXPECT_EQ(v.id, -7);
    EXPECT_EQ(v.recipients, 77);
    EXPECT_EQ(v.reason, "");
}

TEST_F(FilterEvaluationTest, SwitchedOffCategoriesArePassedOver) {
    TFiltersFile file;
    Add(file, MakeFilter(ftSubject, ctContains, "money", faSpam));
    Add(file, MakeFilter(ftFriendDomain, ctEquals, "friends.example", faAccept));
    Add(file, MakeFilter(ftRecipientNotYours, ctNone, "", faPossibleSpam));
    TFilterCategorySwitches noSubject = AllFilterCategoriesActive;
    noSubject[ftSubject] = false;
    TMessageRecord m = MakeMessage({"From: x@friends.example", "To: me@home.example", "Subject: money"});
    EXPECT_EQ(Judge(file, m).action, faSpam);
    EXPECT_EQ(Judge(file, m, noSubject).action, faFriend);
    TMessageRecord stranger = MakeMessage({"From: x@else.example", "To: other@home.example", "Subject: money"});
    EXPECT_EQ(Judge(file, stranger, noSubject).action, faPossibleSpam);
}

TEST_F(FilterEvaluationTest, IgnoredChecksYieldNoVerdictAndSortingDropsThem) {
    TFiltersFile file;
    Add(file, MakeFilter(ftInvalidSenderAddress, ctNone, "", faIgnore));
    Add(file, MakeFilter(ftSubject, ctContains, "hello", faPossibleSpam));
    TMessageRecord m = MakeMessage({"From: not an address", "Subject: hello"});
    EXPECT_EQ(Judge(file, m).action, faPossibleSpam);
    ASSERT_TRUE(file.Sort(false));
    EXPECT_EQ(IdOf(file, MakeFilter(ftInvalidSenderAddress, ctNone, "", faIgnore)), -1);
    EXPECT_EQ(Judge(file, m).action, faPossibleSpam);
}

TEST_F(FilterEvaluationTest, DamagedFilterDoesNotStopTheOthers) {
    TFiltersFile file;
    auto damaged = MakeWildcard(ftSubject, ctNotContains, "zzz");
    damaged.FilterActionType = faKill;
    damaged.Pattern[0] = 40;  // more tokens than a pattern holds
    Add(file, damaged);
    Add(file, MakeFilter(ftSubject, ctContains, "hello", faSpam));
    EXPECT_EQ(Judge(file, MakeMessage({"Subject: hello"})).action, faSpam);
}

TEST_F(FilterEvaluationTest, DefinitionsFollowChangesOfTheFile) {
    TFiltersFile file;
    TMessageRecord m = MakeMessage({"Subject: hello"});
    EXPECT_EQ(Judge(file, m).action, faNone);
    int32_t id = Add(file, MakeFilter(ftSubject, ctContains, "hello", faSpam));
    EXPECT_EQ(Judge(file, m).action, faSpam);
    file.DeleteAt(id);
    EXPECT_EQ(Judge(file, m).action, faNone);
}

TEST_F(FilterEvaluationTest, PluginIsAskedUnlessAKillDecided) {
    InstallPlugin();
    TFiltersFile file;
    Add(file, MakeFilter(ftSubject, ctContains, "details", faAccept));
    Add(file, MakeFilter(ftSenderNotReplyAddress, ctNone, "", faKillAfterErrorMessage));

    // The accept filter holds; the plug-in's kill replaces it.
    TVerdict v = Judge(file, WormMessage());
    EXPECT_EQ(v.action, faKill);
    EXPECT_EQ(v.id, 0);
    EXPECT_EQ(v.reason, "Contains 'Sobig.F' virus");
    EXPECT_EQ(v.recipients, 0);

    // A kill decided: the plug-in is not asked.
    ASSERT_TRUE(file.Sort(false));
    v = Judge(file, WormMessage("Re: Hello", "Reply-To: elsewhere@example.net"));
    EXPECT_EQ(v.action, faKillAfterErrorMessage);
    EXPECT_EQ(v.reason, "Sender's address is not the reply address");

    // An ordinary message: the filters' accept stands.
    v = Judge(file, MakeMessage({"Subject: the details"}));
    EXPECT_EQ(v.action, faAccept);
    EXPECT_NE(v.id, 0);
}

TEST_F(FilterEvaluationTest, PluginJudgesWhenNoFilterHolds) {
    InstallPlugin();
    TFiltersFile file;
    TVerdict v = Judge(file, WormMessage());
    EXPECT_EQ(v.action, faKill);
    EXPECT_EQ(v.id, 0);
    EXPECT_EQ(v.reason, "Contains 'Sobig.F' virus");
    EXPECT_EQ(v.recipients, 0);
}

TEST_F(FilterEvaluationTest, SeveralThreadsJudgeAtOnceWithTheSharedPlugin) {
    InstallPlugin();
    {
        TFiltersFile file;
        Add(file, MakeFilter(ftSubject, ctContains, "lunch", faSpam));
        Add(file, MakeFilter(ftFriendDomain, ctEquals, "friends.example", faAccept));
    }
    ReloadDefaultLookInMask();
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([&wrong] {
            TFiltersFile file;  // every worker its own object
            for (int i = 0; i < 20; ++i) {
                if (Judge(file, WormMessage()).action != faKill) ++wrong;
                if (Judge(file, MakeMessage({"Subject: lunch"})).action != faSpam) ++wrong;
                if (Judge(file, MakeMessage({"From: x@friends.example"})).action != faFriend) ++wrong;
            }
        });
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
