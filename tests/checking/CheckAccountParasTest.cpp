/*
 * Exercises the request object that tells a check of one account what to do. Entries go in through
 * the Add methods and are read back through the Find methods, the public lists, Merge, copying and
 * Kind. One rule runs through the lists: an entry equal to one already queued never replaces it,
 * so the first wins. What counts as equal differs, since kills and retrievals go by the exact
 * UIDL, while complaints and forwards compare several fields and ignore case in their text. Each
 * test builds its own objects, so the order of the tests does not matter.
 */
#include "checking/CheckAccountParas.h"

#include <gtest/gtest.h>

using namespace checking;

namespace {
TSendComplaintMessagePara Complaint(uint8_t isError, int32_t pos, std::string to, std::string tmpl) {
    TSendComplaintMessagePara c;
    c.isError = isError;
    c.inboxPosition = pos;
    c.recipient = std::move(to);
    c.templatePath = std::move(tmpl);
    return c;
}
// The three trailing flags share one type, so a swapped pair still compiles; the order is
// attachments, report, relay.
TForwardMessagePara Forward(int32_t pos, std::string to, std::string cc, uint8_t att, uint8_t report, uint8_t relay) {
    TForwardMessagePara f;
    f.inboxPosition = pos;
    f.to = std::move(to);
    f.cc = std::move(cc);
    f.withAttachments = att;
    f.asReport = report;
    f.useRelay = relay;
    return f;
}
}  // namespace

TEST(CheckAccountParasTest, KillAndRetrieveEntriesAreKeyedByCaseSensitiveUidl) {
    TCheckAccountParas p(7, true, false);
    // The braces give UIDL, inbox position, action and recipient mask.
    p.AddKillMessage({"abc", 1, 3, 0});
    p.AddKillMessage({"ABC", 2, 4, 5});
    p.AddKillMessage({"abc", 9, 5, 9});  // dropped: first wins
    ASSERT_EQ(p.killMessages.size(), 2u);
    int32_t pos;
    uint16_t mask;
    // The action is the return value; position and mask come back through the references.
    EXPECT_EQ(p.FindKillMessage("abc", pos, mask), 3);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(p.FindKillMessage("ABC", pos, mask), 4);
    EXPECT_EQ(mask, 5);
    // A miss overwrites both outputs, so the position 2 and mask 5 of the previous hit cannot leak
    // into this result.
    EXPECT_EQ(p.FindKillMessage("Abc", pos, mask), -1);
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(mask, 0);

    p.AddRetrieveMessage({"u1", 4, 1, 20});
    p.AddRetrieveMessage({"u1", 5, 3, 0});
    uint8_t mode;
    int32_t lines;
    EXPECT_TRUE(p.FindRetrieveMessage("u1", pos, mode, lines));
    EXPECT_EQ(pos, 4);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(lines, 20);
    // The mode is unsigned, so a miss is marked with 255 there and with -1 in the two signed
    // outputs.
    EXPECT_FALSE(p.FindRetrieveMessage("U1", pos, mode, lines));
    EXPECT_EQ(pos, -1);
    EXPECT_EQ(mode, 255);
    EXPECT_EQ(lines, -1);
}

TEST(CheckAccountParasTest, ComplaintAndForwardEqualityRules) {
    TCheckAccountParas p(1, false, false);
    p.AddSendComplaintMessage(Complaint(0, 3, "abuse@x.example", "/t/a.txt"));
    // An error mail about the same message to the same recipient and template is the same entry.
    p.AddSendComplaintMessage(Complaint(1, 3, "ABUSE@X.example", "/T/A.TXT"));
    // Only the position differs, 4 instead of 3, and that is enough for an entry of its own: three
    // adds leave two entries.
    p.AddSendComplaintMessage(Complaint(0, 4, "abuse@x.example", "/t/a.txt"));
    ASSERT_EQ(p.complaintMessages.size(), 2u);
    // Still 0, so the error mail was dropped and did not overwrite the complaint queued first.
    EXPECT_EQ(p.complaintMessages[0].isError, 0);

    p.AddForwardMessage(Forward(1, "a@b.example", "c@d.example", 1, 0, 0));
    p.AddForwardMessage(Forward(1, "A@B.EXAMPLE", "C@d.example", 1, 0, 0));  // same
    p.AddForwardMessage(Forward(1, "a@b.example", "c@d.example", 0, 0, 0));  // flag differs
    p.AddForwardMessage(Forward(1, "a@b.example", "c@d.example", 1, 1, 0));
    p.AddForwardMessage(Forward(1, "a@b.example", "c@d.example", 1, 0, 1));
    // Five adds, one dropped as a repeat: each of the three flags takes part in the comparison.
    EXPECT_EQ(p.forwardMessages.size(), 4u);
    // Case folding beyond ASCII.
    p.AddForwardMessage(Forward(2, "jürgen@x.example", "", 0, 0, 0));
    // Lowering ASCII letters alone would leave ü and Ü different and make this a sixth entry.
    p.AddForwardMessage(Forward(2, "JÜRGEN@X.EXAMPLE", "", 0, 0, 0));
    EXPECT_EQ(p.forwardMessages.size(), 5u);
}

TEST(CheckAccountParasTest, RemoveKillMessageKeepsOrder) {
    TCheckAccountParas p(1, true, false);
    p.AddKillMessage({"a", 1, 3, 0});
    p.AddKillMessage({"b", 2, 3, 0});
    p.AddKillMessage({"c", 3, 3, 0});
    // An unknown UIDL is a no-op, not an error.
    p.RemoveKillMessage("zzz");
    EXPECT_EQ(p.killMessages.size(), 3u);
    p.RemoveKillMessage("a");
    ASSERT_EQ(p.killMessages.size(), 2u);
    // The later entries move up; filling the gap with the last entry would put "c" here.
    EXPECT_EQ(p.killMessages[0].uidl, "b");
    EXPECT_EQ(p.killMessages[1].uidl, "c");
}

TEST(CheckAccountParasTest, MergeSetsFlagsAndFirstEntryWins) {
    TCheckAccountParas waiting(5, false, true);
    waiting.AddKillMessage({"u", 10, 3, 0});
    TCheckAccountParas incoming(5, true, false);
    incoming.AddKillMessage({"u", 11, 4, 7});
    incoming.AddKillMessage({"v", 12, 5, 1});
    incoming.AddRetrieveMessage({"w", 13, 2, 0});
    incoming.AddSendComplaintMessage(Complaint(1, 3, "x@y.example", "t"));
    incoming.AddForwardMessage(Forward(3, "f@g.example", "", 0, 1, 1));

    // "u" is already waiting, so only "v" joins the kills, while each flag ends up set if either
    // side had it.
    waiting.Merge(incoming);
    EXPECT_EQ(waiting.accountId, 5);
    EXPECT_EQ(waiting.checkMail, 1);
    EXPECT_EQ(waiting.clearInbox, 1);  // never cleared by a merge
    ASSERT_EQ(waiting.killMessages.size(), 2u);
    // The whole record is compared, so neither action 4 nor mask 7 of the incoming entry may seep
    // in.
    EXPECT_EQ(waiting.killMessages[0], TKillMessagePara("u", 10, 3, 0));
    EXPECT_EQ(waiting.killMessages[1].uidl, "v");
    EXPECT_EQ(waiting.retrieveMessages.size(), 1u);
    EXPECT_EQ(waiting.complaintMessages.size(), 1u);
    EXPECT_EQ(waiting.forwardMessages.size(), 1u);

    TCheckAccountParas plain(5, false, false);
    plain.Merge(TCheckAccountParas(5, false, true));
    EXPECT_EQ(plain.clearInbox, 1);
}

TEST(CheckAccountParasTest, CopyEqualsSourceEntryForEntry) {
    TCheckAccountParas p(3, true, true);
    p.AddKillMessage({"k2", 2, 4, 3});
    p.AddKillMessage({"k1", 1, 3, 0});
    p.AddSendComplaintMessage(Complaint(1, 1, "r", "t"));
    p.AddForwardMessage(Forward(2, "a", "b", 1, 1, 1));
    p.AddRetrieveMessage({"r1", 8, 1, 30});
    TCheckAccountParas copy(p);
    EXPECT_EQ(copy, p);
    // Starts with another id and both flags off, so the assignment has to replace them too.
    TCheckAccountParas assigned(0, false, false);
    assigned = p;
    EXPECT_EQ(assigned, p);
}

TEST(CheckAccountParasTest, KindFollowsPrecedenceAndPlainness) {
    // Requests are added from the weakest kind to the strongest and none is removed, so each step
    // shows the newer one outranking those before it.
    TCheckAccountParas p(1, true, false);
    EXPECT_EQ(p.Kind(), TCheckKind::Check);
    EXPECT_TRUE(p.IsPlain());
    p.AddRetrieveMessage({"r", 1, 3, 0});
    EXPECT_EQ(p.Kind(), TCheckKind::Check);  // retrieving does not change the kind
    EXPECT_FALSE(p.IsPlain());
    p.AddKillMessage({"k", 1, 3, 0});
    EXPECT_EQ(p.Kind(), TCheckKind::Kill);
    p.clearInbox = 1;
    EXPECT_EQ(p.Kind(), TCheckKind::ClearInbox);
    p.AddSendComplaintMessage(Complaint(0, 1, "r", "t"));
    EXPECT_EQ(p.Kind(), TCheckKind::Complaint);
    p.AddForwardMessage(Forward(1, "a", "", 0, 0, 0));
    EXPECT_EQ(p.Kind(), TCheckKind::Forward);
    // Clearing the inbox alone makes a request not plain, even with every list empty.
    EXPECT_FALSE(TCheckAccountParas(1, false, true).IsPlain());
}
