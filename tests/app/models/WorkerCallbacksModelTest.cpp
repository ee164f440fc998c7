// The workers' reports without a window: which counters a new, killed or
// removed record moves, which shown lists take or lose its row, how the shown
// counts of a view move, and what waits for the next showing.
#include <gtest/gtest.h>

#include "app/models/FolderKinds.h"
#include "app/models/WorkerCallbacks.h"
#include "filtering/MessageRecord.h"

using app::models::TMessageRow;
namespace folders = app::models::folders;
namespace workercallbacks = app::models::workercallbacks;

using filtering::MessageKindFriend;
using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;

using namespace folders;
using namespace workercallbacks;

namespace {
std::unique_ptr<TMessageRow> Row(int32_t accountId, int32_t position, uint16_t mark = 0) {
    auto row = std::make_unique<TMessageRow>();
    row->Data = {accountId, position, 0, mark};
    return row;
}
}  // namespace

TEST(WorkerCallbacksModelTest, NewRecordGoesToTheShownListsThatTakeIt) {
    struct Case {
        TShownNode shown;
        uint8_t status;
        uint16_t mark;
        bool addRow;
        int32_t view;  // ViewTotal and ViewUnread alike
        bool counts, folderView;
    } cases[] = {
        // Another account's list: counters and captions only.
        {{2, fkInbox}, 0, 0, false, 0, false, false},
        {{2, fkAccount}, 0, 0, false, 0, false, false},
        // The account's page and All Accounts' page: the folder view and the counts.
        {{1, fkAccount}, 0, 0, false, 0, true, true},
        {{-1, fkAccount}, 2, 0, false, 0, true, true},
        {{1, fkInbox}, 0, 0, true, 0, true, false},
        {{-1, fkInboxRecent}, 0, 0, true, 1, true, false},
        {{-1, fkInboxUnread}, 0, MessageKindSpam, true, 1, true, false},
        // A possible spam is no spam, but both lists of possible spams take it.
        {{-1, fkSpams}, 0, MessageKindPossibleSpam, false, 0, false, false},
        {{-1, fkPossibleSpams}, 0, MessageKindPossibleSpam, true, 1, true, false},
        {{-1, fkSpamsAndPossibleSpams}, 0, MessageKindPossibleSpam, true, 1, true, false},
        {{1, fkSpams}, 0, MessageKindSpam, true, 1, true, false},
        {{1, fkFriends}, 0, MessageKindFriend, true, 1, true, false},
        {{1, fkFriends}, 0, 0, false, 0, false, false},
        // A killed copy goes to the killed lists only.
        {{1, fkKilled}, 2, MessageKindSpam, true, 0, true, false},
        {{1, fkKilledRecent}, 2, 0, true, 1, true, false},
        {{1, fkKilledUnread}, 2, 0, true, 1, true, false},
        {{1, fkInbox}, 2, 0, false, 0, false, false},
        {{1, fkSpams}, 2, MessageKindSpam, false, 0, false, false},
        {{1, fkKilled}, 0, 0, false, 0, false, false},
        {{1, fkDeleted}, 0, 0, false, 0, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "shown " << c.shown.AccountId << "/" << c.shown.FolderKind << " status "
                                        << int(c.status) << " mark " << c.mark);
        TWorkerCallbacks callbacks;
        const TArrival arrival = callbacks.NewMessage(1, c.status, c.mark, c.shown);
        EXPECT_EQ(arrival.Counts, (std::vector<TCountChange>{{c.status, 1, 1}}));
        EXPECT_EQ(arrival.AddRow, c.addRow);
        EXPECT_EQ(arrival.ViewTotal, c.view);
        EXPECT_EQ(arrival.ViewUnread, c.view);
        const THeldChanges held = callbacks.TakeHeld();
        EXPECT_EQ(held.Captions, std::vector<int32_t>{1});
        EXPECT_EQ(held.Counts, c.counts);
        EXPECT_EQ(held.FolderView, c.folderView);
    }
}

TEST(WorkerCallbacksModelTest, KilledOrRemovedRecordLeavesItsFolderAndTheListsShowingIt) {
    struct Case {
        bool killed;
        TShownNode shown;
        TStoredState before;
        std::vector<TCountChange> counts;
        bool removeRow;
        int32_t viewTotal, viewUnread;
        bool folderView;
    } cases[] = {
        {true, {1, fkInbox}, {0, false}, {{0, -1, -1}, {2, 1, 1}}, true, 0, 0, false},
        {true, {-1, fkInboxUnread}, {0, false}, {{0, -1, -1}, {2, 1, 1}}, true, -1, -1, false},
        {true, {1, fkSpams}, {0, true}, {{0, -1, 0}, {2, 1, 0}}, true, -1, 0, false},
        // A message the user had deleted: its counts move from deleted to
        // killed and its row leaves a shown deleted folder.
        {true, {1, fkDeleted}, {1, true}, {{1, -1, 0}, {2, 1, 0}}, true, 0, 0, false},
        {true, {1, fkInbox}, {1, true}, {{1, -1, 0}, {2, 1, 0}}, false, 0, 0, false},
        // A shown killed list does not take the row.
        {true, {1, fkKilled}, {0, false}, {{0, -1, -1}, {2, 1, 1}}, false, 0, 0, false},
        {true, {1, fkKilledRecent}, {0, false}, {{0, -1, -1}, {2, 1, 1}}, false, 0, 0, false},
        {true, {1, fkAccount}, {0, false}, {{0, -1, -1}, {2, 1, 1}}, false, 0, 0, true},
        {true, {2, fkInbox}, {0, false}, {{0, -1, -1}, {2, 1, 1}}, false, 0, 0, false},
        {false, {1, fkFriends}, {0, false}, {{0, -1, -1}}, true, -1, -1, false},
        {false, {-1, fkInbox}, {0, true}, {{0, -1, 0}}, true, 0, 0, false},
        {false, {1, fkKilledUnread}, {2, false}, {{2, -1, -1}}, false, 0, 0, false},
        {false, {-1, fkAccount}, {2, false}, {{2, -1, -1}}, false, 0, 0, true},
        {false, {3, fkAccount}, {0, false}, {{0, -1, -1}}, false, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.killed ? "killed" : "removed") << " shown " << c.shown.AccountId << "/"
                                        << c.shown.FolderKind << " status " << int(c.before.Status));
        TWorkerCallbacks callbacks;
        const TDeparture departure =
            c.killed ? callbacks.KilledOnServer(1, c.before, c.shown) : callbacks.Removed(1, c.before, c.shown);
        EXPECT_EQ(departure.Counts, c.counts);
        EXPECT_EQ(departure.RemoveRow, c.removeRow);
        EXPECT_EQ(departure.ViewTotal, c.viewTotal);
        EXPECT_EQ(departure.ViewUnread, c.viewUnread);
        const THeldChanges held = callbacks.TakeHeld();
        EXPECT_EQ(held.Captions, std::vector<int32_t>{1});
        // The counts show anew on the folder view, or once a row went.
        EXPECT_EQ(held.Counts, c.folderView);
        EXPECT_EQ(held.FolderView, c.folderView);
    }
}

TEST(WorkerCallbacksModelTest, FlagReachesShownListsOfTheAccountOnly) {
    EXPECT_TRUE(TWorkerCallbacks::FlagShown(1, {1, fkSpams}));
    EXPECT_TRUE(TWorkerCallbacks::FlagShown(1, {-1, fkKilled}));
    EXPECT_FALSE(TWorkerCallbacks::FlagShown(1, {2, fkInbox}));
    EXPECT_FALSE(TWorkerCallbacks::FlagShown(1, {1, fkAccount}));
    EXPECT_FALSE(TWorkerCallbacks::FlagShown(1, {-1, fkAccount}));
}

TEST(WorkerCallbacksModelTest, HeldChangesWaitUntilTakenAndGoOnce) {
    TWorkerCallbacks callbacks;
    EXPECT_FALSE(callbacks.HasHeld());
    callbacks.NewMessage(2, 0, 0, {-1, fkInbox});
    callbacks.HoldRow(Row(2, 0));
    callbacks.NewMessage(1, 0, 0, {-1, fkInbox});
    callbacks.HoldRow(Row(1, 0));
    callbacks.NewMessage(2, 0, 0, {-1, fkInbox});
    callbacks.HoldRow(Row(2, 1, MessageKindSpam));
    EXPECT_TRUE(callbacks.HasHeld());

    // A flag reaches a held row; a row that left before it was shown never shows.
    ASSERT_NE(callbacks.HeldRow(2, 1), nullptr);
    EXPECT_EQ(callbacks.HeldRow(2, 1)->Data.MarkWord, MessageKindSpam);
    EXPECT_EQ(callbacks.HeldRow(3, 1), nullptr);
    EXPECT_TRUE(callbacks.DropHeldRow(2, 0));
    EXPECT_FALSE(callbacks.DropHeldRow(2, 0));

    THeldChanges held = callbacks.TakeHeld();
    EXPECT_EQ(held.Captions, (std::vector<int32_t>{1, 2}));
    ASSERT_EQ(held.Rows.size(), 2u);
    EXPECT_EQ(held.Rows[0]->Data.AccountId, 1);
    EXPECT_EQ(held.Rows[1]->Data.RecordPos, 1);
    EXPECT_TRUE(held.Counts);
    EXPECT_FALSE(callbacks.HasHeld());
    held = callbacks.TakeHeld();
    EXPECT_TRUE(held.Captions.empty());
    EXPECT_TRUE(held.Rows.empty());
    EXPECT_FALSE(held.Counts);

    // Listed rows that leave go together with the next showing, each once.
    EXPECT_TRUE(callbacks.HoldLeavingRow(2, 7));
    EXPECT_TRUE(callbacks.HoldLeavingRow(1, 7));
    EXPECT_FALSE(callbacks.HoldLeavingRow(2, 7));
    EXPECT_TRUE(callbacks.HasHeld());
    held = callbacks.TakeHeld();
    EXPECT_EQ(held.LeavingRows, (std::vector<std::pair<int32_t, int32_t>>{{1, 7}, {2, 7}}));
    EXPECT_TRUE(callbacks.TakeHeld().LeavingRows.empty());

    // A row gone from the list shows the counts anew; a new fill drops the
    // held rows, those that were to leave among them.
    callbacks.RowLeft();
    callbacks.HoldRow(Row(1, 5));
    EXPECT_TRUE(callbacks.HoldLeavingRow(1, 6));
    callbacks.DropHeldRows();
    held = callbacks.TakeHeld();
    EXPECT_TRUE(held.Counts);
    EXPECT_TRUE(held.Rows.empty());
    EXPECT_TRUE(held.LeavingRows.empty());
}
