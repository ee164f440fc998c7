// The local message commands' changes without a window: Delete by the shown
// kind, Move to Inbox, read marks with their counts, spam marks and the kill
// bits, selecting by mark and which lists Clear empties.
#include <gtest/gtest.h>

#include "app/models/FolderKinds.h"
#include "app/models/LocalCommands.h"
#include "filtering/MessageRecord.h"

namespace folders = app::models::folders;
namespace localcommands = app::models::localcommands;

using filtering::MessageKindKillBits;
using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;
using filtering::MessageStatusDeleted;
using filtering::MessageStatusInbox;
using filtering::MessageStatusKilled;

using namespace folders;
using namespace localcommands;
using TAction = TRowChange::TAction;

// Each case pairs the kind of the shown list with what the file holds for the record. Counts are
// status, total and unread, the folder left before the folder entered. The view's own counts move
// only for kinds that are views within a folder: a read record under fkSpams gives {0, -1, 0} and
// {1, 1, 0} with a view total of -1, while the same delete under fkInbox leaves both view counts
// at 0.
TEST(LocalCommandsModelTest, DeleteMovesInboxRecordsToDeletedAndRemovesTheOthers) {
    struct Case {
        int kind;
        uint8_t status;
        bool read;
        TAction action;
        std::vector<TCountChange> counts;
        int32_t viewTotal, viewUnread;
    } cases[] = {
        {fkInbox, 0, false, TAction::SetStatus, {{0, -1, -1}, {1, 1, 1}}, 0, 0},
        {fkInboxUnread, 0, false, TAction::SetStatus, {{0, -1, -1}, {1, 1, 1}}, -1, -1},
        {fkSpams, 0, true, TAction::SetStatus, {{0, -1, 0}, {1, 1, 0}}, -1, 0},
        {fkDeleted, 1, false, TAction::DeleteRecord, {{1, -1, -1}}, 0, 0},
        {fkKilled, 2, true, TAction::DeleteRecord, {{2, -1, 0}}, 0, 0},
        {fkKilledRecent, 2, false, TAction::DeleteRecord, {{2, -1, -1}}, -1, -1},
        // Moved to another folder meanwhile: the row only leaves the list.
        {fkInbox, 1, false, TAction::LeaveList, {}, 0, 0},
        {fkDeleted, 0, false, TAction::LeaveList, {}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " status " << int(c.status));
        const TRowChange change = DeleteChange(c.kind, TStoredState{c.status, c.read});
        EXPECT_EQ(change.Action, c.action);
        // A new status matters only where one is written, so the cases that delete the record or
        // only leave the list are not held to a value.
        if (c.action == TAction::SetStatus) {
            EXPECT_EQ(change.NewStatus, MessageStatusDeleted);
        }
        EXPECT_EQ(change.Counts, c.counts);
        EXPECT_EQ(change.ViewTotal, c.viewTotal);
        EXPECT_EQ(change.ViewUnread, c.viewUnread);
    }
    // A record gone from the file only leaves the list.
    const TRowChange gone = DeleteChange(fkInbox, std::nullopt);
    EXPECT_EQ(gone.Action, TAction::LeaveList);
    // With no stored state there is no folder to take the record from, so a count here would lower
    // a total twice.
    EXPECT_TRUE(gone.Counts.empty());
}

TEST(LocalCommandsModelTest, MoveToInboxTakesDeletedRecordsOnly) {
    const TRowChange back = UndeleteChange(TStoredState{MessageStatusDeleted, false});
    EXPECT_EQ(back.Action, TAction::SetStatus);
    EXPECT_EQ(back.NewStatus, MessageStatusInbox);
    EXPECT_EQ(back.Counts, (std::vector<TCountChange>{{1, -1, -1}, {0, 1, 1}}));
    // A read record moves the totals only; the unread parts stay 0 on both sides.
    EXPECT_EQ(UndeleteChange(TStoredState{MessageStatusDeleted, true}).Counts,
              (std::vector<TCountChange>{{1, -1, 0}, {0, 1, 0}}));
    // A record already back in the inbox is treated like one that is gone, so repeating the
    // command cannot count it twice.
    EXPECT_EQ(UndeleteChange(TStoredState{MessageStatusInbox, false}).Action, TAction::LeaveList);
    EXPECT_EQ(UndeleteChange(std::nullopt).Action, TAction::LeaveList);
}

// The second argument is the stored mark, the third the wanted one, and the shown kind decides
// which folder's unread count moves. Totals stay at 0 because no record changes folder.
TEST(LocalCommandsModelTest, AReadMarkChangesTheFoldersUnreadCountAndTheViews) {
    EXPECT_FALSE(ReadChange(fkInbox, 1, 1).Write);
    EXPECT_TRUE(ReadChange(fkInbox, 1, 1).Counts.empty());
    const TReadChange read = ReadChange(fkInbox, 0, 1);
    EXPECT_TRUE(read.Write);
    EXPECT_EQ(read.Counts, (std::vector<TCountChange>{{0, 0, -1}}));
    EXPECT_EQ(read.ViewUnread, 0);
    // In an unread view the view's own count moves too, unlike in fkInbox above.
    const TReadChange unread = ReadChange(fkKilledUnread, 1, 0);
    EXPECT_EQ(unread.Counts, (std::vector<TCountChange>{{2, 0, 1}}));
    EXPECT_EQ(unread.ViewUnread, 1);
    EXPECT_EQ(ReadChange(fkDeleted, 0, 1).Counts, (std::vector<TCountChange>{{1, 0, -1}}));
}

TEST(LocalCommandsModelTest, SpamMarksReplaceEachOtherAndNormalDropsAPendingKill) {
    // The friend bit stands for a bit outside the spam marks and the kill bits, which every change
    // below has to keep.
    const uint16_t possible = MessageKindPossibleSpam, spam = MessageKindSpam, friendBit = 1;
    EXPECT_TRUE(NeedsMark(friendBit, spam));
    EXPECT_FALSE(NeedsMark(spam | friendBit, spam));
    EXPECT_TRUE(NeedsMark(possible, 0));
    EXPECT_FALSE(NeedsMark(friendBit, 0));
    // The old mark is taken out before the new one goes in, so possible spam and spam are not left
    // side by side.
    EXPECT_EQ(MarkedWord(possible | friendBit, spam), spam | friendBit);
    // Marked spam, a kill of an earlier check stays; normal or possible spam drops it.
    const uint16_t killed = spam | MessageKindKillBits;
    EXPECT_EQ(MarkedWord(killed, spam), killed);
    EXPECT_EQ(MarkedWord(killed | friendBit, 0), friendBit);
    EXPECT_EQ(MarkedWord(killed, possible), possible);
}

// The runs are pairs of first and last row, both included. With mask 4, rows 0, 1, 4 and 6 match,
// so the first two join into {0, 1} and the others stand alone.
TEST(LocalCommandsModelTest, SelectingByMarkGivesTheRunsOfChosenRows) {
    const std::vector<uint16_t> marks = {4, 4, 0, 2, 6, 0, 4};
    const auto markOf = [&](int row) { return marks[static_cast<size_t>(row)]; };
    using TRuns = std::vector<std::pair<int, int>>;
    EXPECT_EQ(RowsByMark(7, markOf, false, 4), (TRuns{{0, 1}, {4, 4}, {6, 6}}));
    // One bit of the mask is enough: row 3 holds 2 and row 4 holds 6, and together they make a
    // run.
    EXPECT_EQ(RowsByMark(7, markOf, false, 2 | 4), (TRuns{{0, 1}, {3, 4}, {6, 6}}));
    EXPECT_EQ(RowsByMark(7, markOf, false, 8), TRuns{});
    // With the flag set the marks are not compared, so a mask of 0 still chooses all seven rows.
    EXPECT_EQ(RowsByMark(7, markOf, true, 0), (TRuns{{0, 6}}));
    EXPECT_EQ(RowsByMark(0, markOf, true, 0), TRuns{});
}

TEST(LocalCommandsModelTest, ClearingAFolderEmptiesTheListsOfItsKinds) {
    EXPECT_TRUE(ClearEmptiesList(MessageStatusDeleted, fkDeleted));
    EXPECT_FALSE(ClearEmptiesList(MessageStatusDeleted, fkInbox));
    // The views within the killed folder lose their rows as well, not just the folder's own list.
    for (int kind : {fkKilled, fkKilledRecent, fkKilledUnread}) EXPECT_TRUE(ClearEmptiesList(MessageStatusKilled, kind));
    EXPECT_FALSE(ClearEmptiesList(MessageStatusKilled, fkDeleted));
    EXPECT_FALSE(ClearEmptiesList(MessageStatusKilled, fkAccount));
}
