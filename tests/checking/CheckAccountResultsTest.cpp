/*
 * Checks the result object that a check fills and a round adds up. Success is worked out from the
 * failure counters whenever it is asked for, so it returns once they are back at zero. The file
 * lists act as sorted sets, and Add folds one check's results into the totals of a round.
 */
#include "checking/CheckAccountResults.h"

#include <gtest/gtest.h>

using namespace checking;

TEST(CheckAccountResultsTest, SuccessDependsOnTheFourFailureCounters) {
    TCheckAccountResults r;
    EXPECT_TRUE(r.IsSuccessful());
    r.SetCanceled(true);
    EXPECT_TRUE(r.IsCanceled());
    EXPECT_FALSE(r.IsSuccessful());
    r.SetCanceled(false);
    EXPECT_TRUE(r.IsSuccessful());
    r.errors = 3;
    EXPECT_FALSE(r.IsSuccessful());
    r.errors = 0;
    r.SetConnectFailed(true);
    EXPECT_FALSE(r.IsSuccessful());
    r.SetConnectFailed(false);
    r.SetLogOnFailed(true);
    EXPECT_TRUE(r.IsLogOnFailed());
    EXPECT_FALSE(r.IsSuccessful());
}

TEST(CheckAccountResultsTest, FileListsKeepEveryDistinctPathOnce) {
    // Paths are case-sensitive: "/SND/DING.WAV" is another file.
    TCheckAccountResults r;
    r.AddSoundFile("/snd/Ding.wav");
    r.AddSoundFile("/SND/DING.WAV");
    r.AddSoundFile("/snd/alarm.wav");
    r.AddSoundFile("/snd/Ding.wav");
    // Order is by byte value, capitals first: "/S" sorts before "/s", and "D" (68) before "a"
    // (97).
    EXPECT_EQ(r.soundFiles, (std::vector<std::string>{"/SND/DING.WAV", "/snd/Ding.wav", "/snd/alarm.wav"}));
    r.AddProgramFile("b");
    r.AddProgramFile("A");
    r.AddProgramFile("a");
    r.AddProgramFile("A");
    EXPECT_EQ(r.programFiles, (std::vector<std::string>{"A", "a", "b"}));
}

TEST(CheckAccountResultsTest, AddSumsCountersListsAndHits) {
    TCheckAccountResults round, a, b;
    a.SetConnectFailed(true);
    a.messagesOnServer = -1;
    a.AddFilterHit(7);
    a.AddFilterHit(7);
    a.AddSoundFile("x.wav");
    b.SetConnectFailed(true);
    b.newMessages = 4;
    b.spams = 2;
    b.forwarded = 1;
    b.messagesOnServer = 10;
    b.AddFilterHit(7);
    for (int i = 0; i < 4; ++i) b.AddFilterHit(9);
    b.AddSoundFile("x.wav");
    b.AddProgramFile("mail");
    round.Add(a);
    round.Add(b);
    // The setter takes a bool but the field is a number, so two failed checks add up to 2.
    EXPECT_EQ(round.connectFailed, 2);  // counts the checks that failed
    // The -1 is summed like any other value: -1 + 10 = 9.
    EXPECT_EQ(round.messagesOnServer, 9);
    EXPECT_EQ(round.newMessages, 4);
    EXPECT_EQ(round.spams, 2);
    EXPECT_EQ(round.forwarded, 1);
    // Hits are added per filter id: 2 + 1 for filter 7, and 0 + 4 for filter 9, which only the
    // second check met.
    EXPECT_EQ(round.filterHits, (std::map<int32_t, uint32_t>{{7, 3}, {9, 4}}));
    EXPECT_EQ(round.soundFiles.size(), 1u);
    EXPECT_EQ(round.programFiles.size(), 1u);

    round.Clear();
    EXPECT_EQ(round, TCheckAccountResults());
}
