// The accounts' mail state on real inbox files without a window: what the
// files hold after each command, the rows, counters and view counts it
// reports, and writes a full disk or a read-only inbox refuses, which change
// no counter and are reported by the file's name.
#include <gtest/gtest.h>

#include "../TestAccounts.h"
#include "ProgramFolder.h"
#include "TempFolder.h"
#include "app/models/FolderKinds.h"
#include "app/models/MailState.h"
#include "checking/InboxUpdates.h"
#include "filtering/InboxFile.h"
#include "platform/FileSystem.h"
#include "records/AccountsFile.h"
#include "records/Settings.h"

using app::models::TAccountInfo;
using app::models::TMailState;
using app::models::workercallbacks::TShownNode;
using app::models::workercallbacks::TWorkerCallbacks;

using filtering::TFolderCounts;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using filtering::MessageStatusDeleted;
using filtering::MessageStatusInbox;
using filtering::MessageStatusKilled;
using filtering::MessageKindComplaintSent;
using filtering::MessageKindSpam;
using filtering::ReadEverything;
using filtering::ReadUidlOnly;

using namespace app::models::folders;
using namespace app::models::localcommands;

namespace {

using TCounts = std::vector<std::pair<int32_t, TCountChange>>;

// Runs the mail state on inbox files in a folder of its own. The tests act through state_, then
// compare three places that have to agree: the stored record, the counters of the account and the
// counters of entry -1, which sums the accounts. Ids without an entry, such as 2 in most tests,
// stand for accounts that have left the window.
class MailStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        state_.AddAccountInfo(-1);
        AddAccount(1);
    }

    // Makes only the folder and the entry, no record in the accounts file; tests that need one use
    // MakeAccount.
    void AddAccount(int32_t id) {
        platform::ForceDirectories(TInboxFile::AttachmentFolder(id));
        state_.AddAccountInfo(id);
    }
    // AccountInfoOf gives null for an id without an entry, so this may be called only for ids that
    // were added.
    TAccountInfo& Info(int32_t id) { return *state_.AccountInfoOf(id); }
    // Asking for the inbox opens it if it is not open, which can close another one when the cap is
    // reached. One test calls this for that effect alone.
    TInboxFile& Inbox(int32_t id = 1) { return *Info(id).GetInboxFile(); }

    // A record stored in the account's inbox and counted, as a check leaves it.
    int32_t Add(uint8_t status, bool read, int32_t id = 1, uint16_t mark = 0) {
        TMessageRecord r;
        r.SetUidl("m" + std::to_string(++added_));
        r.SetStatus(status);
        r.read = read;
        r.kind = mark;
        r.SetHeaderText("Subject: test");
        r.AddPart({0, 0, "", "body"});
        EXPECT_TRUE(Inbox(id).Append(r));
        // Moves the counters of the account and of entry -1 together. Without it the file would
        // hold a record that no counter knows, and later deletes would take the counts below what
        // is there.
        state_.CountMessages(id, status, 1, read ? 0 : 1);
        // The Id is set by the append and is the record's place in the file; the tests also use it
        // as a byte offset for the size limits.
        return static_cast<int32_t>(r.Id);
    }

    // Reads the file and not the state's counters or rows. It raises EInboxPosition when no record
    // is left at the position.
    checking::TInboxRecordState Stored(int32_t position, int32_t id = 1) {
        return checking::TInboxUpdates::ReadState(Inbox(id), position);
    }

    // The inbox the state holds open is reopened read-only under it.
    void MakeReadOnly(int32_t id = 1) {
        // Only the stream is swapped; the inbox object stays the one the state holds, so the next
        // command meets the refusal and does not open a fresh file.
        TInboxFile& inbox = Inbox(id);
        inbox.Stream.Close();
        // A failed ASSERT leaves this helper only; the calling test goes on.
        ASSERT_TRUE(inbox.Stream.Open(inbox.FileName, platform::TOpenMode::ReadOnly));
    }

    // The account's and All Accounts' counters alike.
    void ExpectCounts(int32_t id, const TFolderCounts& total, const TFolderCounts& unread) {
        // The three numbers are the inbox, deleted and killed folders, in that order.
        EXPECT_EQ(Info(id).TotalCount, total);
        EXPECT_EQ(Info(id).UnreadCount, unread);
    }

    // Members are destroyed in reverse order, so the state goes before the reports it was given
    // and before the folder its files lie in. Keep dir_ first and state_ after reports_.
    testsupport::ProgramFolder dir_;
    TWorkerCallbacks reports_;
    TMailState state_{reports_};
    int added_ = 0;
};

TEST_F(MailStateTest, DeleteAndMoveToInboxWriteTheFileAndReportRowsAndCounts) {
    const int32_t unread = Add(MessageStatusInbox, false);
    const int32_t read = Add(MessageStatusInbox, true);
    const int32_t deleted = Add(MessageStatusDeleted, false);
    // The rows come in list order; a row of an account without an entry and
    // a row no longer in the shown folder only leave the list.
    TCommandResult result = state_.MoveRecords(TMove::Delete, fkInboxUnread,
                                               {{4, 2, 0}, {3, 1, read}, {0, 1, unread}, {1, 1, deleted}});
    // The order expected is by account and then by place in the file, neither by row nor as passed
    // in: rows 0, 3 and 1 are the first, second and third record of account 1, and row 4 belongs
    // to account 2. A caller that removes rows must not take them as sorted.
    EXPECT_EQ(result.LeavingRows, (std::vector<int>{0, 3, 1, 4}));
    EXPECT_EQ(result.Accounts, (std::vector<int32_t>{1, 2}));
    // Each moved record gives a pair of changes, one for the folder left and one for the folder
    // entered. The row already deleted and the row without an entry give none.
    EXPECT_EQ(result.Counts, (TCounts{{1, {0, -1, -1}}, {1, {1, 1, 1}}, {1, {0, -1, 0}}, {1, {1, 1, 0}}}));
    // Only the two records really moved count for the view, though four rows leave the list; one
    // of the two was unread.
    EXPECT_EQ(result.ViewTotal, -2);
    EXPECT_EQ(result.ViewUnread, -1);
    EXPECT_TRUE(result.FailedFiles.empty());
    EXPECT_EQ(Stored(unread).status, MessageStatusDeleted);
    EXPECT_EQ(Stored(read).status, MessageStatusDeleted);
    // Before the command the totals were {2, 1, 0} and the unread counts {1, 1, 0}. Both inbox
    // records went to deleted, one of them unread.
    for (int32_t id : {1, -1}) ExpectCounts(id, {0, 3, 0}, {0, 2, 0});
    EXPECT_EQ(state_.ViewTotal(), -2);
    EXPECT_EQ(state_.ViewUnread(), -1);

    // Back to the inbox from the deleted folder.
    result = state_.MoveRecords(TMove::Undelete, fkDeleted, {{0, 1, unread}});
    EXPECT_EQ(result.LeavingRows, (std::vector<int>{0}));
    EXPECT_EQ(result.Counts, (TCounts{{1, {1, -1, -1}}, {1, {0, 1, 1}}}));
    EXPECT_EQ(Stored(unread).status, MessageStatusInbox);

    // Delete in the deleted folder takes the record out of the file.
    result = state_.MoveRecords(TMove::Delete, fkDeleted, {{2, 1, deleted}});
    // One change and not a pair, since no folder gains a record that leaves the file.
    EXPECT_EQ(result.Counts, (TCounts{{1, {1, -1, -1}}}));
    // The same command again finds no record and must count nothing, or the deleted folder would
    // lose one it no longer has.
    EXPECT_EQ(state_.MoveRecords(TMove::Delete, fkDeleted, {{2, 1, deleted}}).Counts.size(), 0u);
    // The undeleted record is in the inbox, unread, and the one left in deleted is read, hence {1,
    // 1, 0} and {1, 0, 0}.
    for (int32_t id : {1, -1}) ExpectCounts(id, {1, 1, 0}, {1, 0, 0});
}

TEST_F(MailStateTest, ReadAndSpamMarksWriteTheFileAndReportTheRowsAndCounts) {
    const int32_t unread = Add(MessageStatusInbox, false);
    const int32_t read = Add(MessageStatusInbox, true);
    // Marked read elsewhere since the row was read: no write, no count.
    const int32_t stale = Add(MessageStatusInbox, true);

    // The last value of each row is the read mark the list knows. Row 1 already has the wanted
    // mark and is skipped on that alone; row 2 claims unread while the file says read, so the file
    // has to be asked.
    TCommandResult result = state_.SetItemRead(
        1, fkInboxUnread, {{0, 1, unread, 0}, {1, 1, read, 1}, {2, 1, stale, 0}, {3, 2, 7, 0}});
    // Row 2 is reported although nothing was written for it, so that the list catches up with the
    // file.
    EXPECT_EQ(result.ReadFlags, (std::vector<std::pair<int, uint8_t>>{{0, 1}, {2, 1}}));
    EXPECT_EQ(result.Accounts, (std::vector<int32_t>{1, 2})) << "rows read already are passed over";
    EXPECT_EQ(result.Counts, (TCounts{{1, {0, 0, -1}}}));
    EXPECT_EQ(result.ViewUnread, -1);
    EXPECT_TRUE(Stored(unread).read);
    for (int32_t id : {1, -1}) ExpectCounts(id, {3, 0, 0}, {0, 0, 0});

    // Unread again, in a folder: its counts move, a view's do not.
    result = state_.SetItemRead(0, fkInbox, {{1, 1, read, 1}});
    EXPECT_EQ(result.ReadFlags, (std::vector<std::pair<int, uint8_t>>{{1, 0}}));
    EXPECT_EQ(result.Counts, (TCounts{{1, {0, 0, 1}}}));
    EXPECT_EQ(result.ViewUnread, 0);
    EXPECT_FALSE(Stored(read).read);

    // Spam marks change the stored word; rows that have the mark are passed over.
    checking::TInboxUpdates::SetMessageFlag(Inbox(), unread, MessageKindComplaintSent);
    result = state_.SetItemMark(MessageKindSpam, {{0, 1, unread, 1, 0}, {1, 1, read, 0, MessageKindSpam}});
    // The new word is built from the stored one, not from the row's. Built from the row's 0, it
    // would wipe the flag just set.
    const uint16_t spam = MessageKindSpam | MessageKindComplaintSent;
    EXPECT_EQ(result.MarkWords, (std::vector<std::pair<int, uint16_t>>{{0, spam}}));
    EXPECT_TRUE(result.Counts.empty());
    result = state_.SetItemMark(0, {{0, 1, unread, 1, MessageKindSpam}, {1, 1, read, 0, 0}});
    // Taking the mark off clears the spam bit only; the other flag survives although the row's
    // word did not have it.
    EXPECT_EQ(result.MarkWords, (std::vector<std::pair<int, uint16_t>>{{0, MessageKindComplaintSent}}));
    EXPECT_EQ(Stored(unread).kind, MessageKindComplaintSent);
}

// Each command on a record whose write the disk or the file refuses: the
// failed file is named once, the rows show what the file holds, nothing
// leaves the list and no counter moves.
TEST_F(MailStateTest, AWriteTheFileRefusesIsNamedAndChangesNoRowOrCounter) {
    const int32_t first = Add(MessageStatusInbox, false);
    const int32_t deleted = Add(MessageStatusDeleted, false);
    const std::string file = Inbox().FileName;
    // The command is kept as a function because the refusal has to be in force when it runs, not
    // when the table is built. The two lists are the marks expected back for row 0, which are the
    // old ones.
    struct TCommand {
        const char* name;
        std::function<TCommandResult()> run;
        std::vector<std::pair<int, uint8_t>> readFlags;
        std::vector<std::pair<int, uint16_t>> markWords;
    };
    const TCommand commands[] = {
        {"delete", [&] { return state_.MoveRecords(TMove::Delete, fkInbox, {{0, 1, first}}); }, {}, {}},
        {"delete in the deleted folder",
         [&] { return state_.MoveRecords(TMove::Delete, fkDeleted, {{0, 1, deleted}}); }, {}, {}},
        {"undelete", [&] { return state_.MoveRecords(TMove::Undelete, fkDeleted, {{0, 1, deleted}}); }, {}, {}},
        {"mark as read", [&] { return state_.SetItemRead(1, fkInboxUnread, {{0, 1, first, 0}}); }, {{0, 0}}, {}},
        {"mark as spam", [&] { return state_.SetItemMark(MessageKindSpam, {{0, 1, first, 0, 0}}); }, {}, {{0, 0}}},
        {"clear the deleted folder", [&] { return state_.ClearFolder(1, MessageStatusDeleted); }, {}, {}},
        {"clear every account's", [&] { return state_.ClearFolder(-1, MessageStatusDeleted); }, {}, {}},
        {"the preview's part", [&] { return state_.WriteChosenPart(1, first, 1); }, {}, {}},
    };
    // All sixteen runs share the same two records. That works only because a refused command
    // leaves them as they were; one that got through would fail the runs after it too.
    for (const bool readOnly : {false, true}) {
        for (const TCommand& command : commands) {
            SCOPED_TRACE(std::string(command.name) + (readOnly ? ", read-only inbox" : ", full disk"));
            TCommandResult result;
            if (readOnly) {
                MakeReadOnly();
                result = command.run();
                // Drops the read-only stream, so that the next use opens the inbox for writing
                // again.
                Info(1).CloseInboxFile();
            } else {
                // The limit lies at the first record's own offset, so no write to it or to the
                // deleted record behind it can go through, while reading still works. It ends with
                // the block, before the checks.
                testsupport::FileSizeLimit full(static_cast<uint64_t>(first));
                result = command.run();
            }
            EXPECT_EQ(result.FailedFiles, std::vector<std::string>{file});
            EXPECT_TRUE(result.LeavingRows.empty());
            EXPECT_EQ(result.ReadFlags, command.readFlags);
            EXPECT_EQ(result.MarkWords, command.markWords);
            // A refused command may still name a folder, but only with changes of 0.
            for (const auto& [id, count] : result.Counts) EXPECT_EQ(count, (TCountChange{count.Status, 0, 0}));
            for (int32_t id : {1, -1}) ExpectCounts(id, {1, 1, 0}, {1, 1, 0});
            EXPECT_EQ(state_.ViewTotal(), 0);
            EXPECT_EQ(state_.ViewUnread(), 0);
            const checking::TInboxRecordState kept = Stored(first);
            EXPECT_EQ(kept.status, MessageStatusInbox);
            EXPECT_FALSE(kept.read);
            EXPECT_EQ(kept.kind, 0);
            EXPECT_EQ(Stored(deleted).status, MessageStatusDeleted);
        }
    }
    // With room again the next command goes through.
    EXPECT_EQ(state_.MoveRecords(TMove::Delete, fkInbox, {{0, 1, first}}).LeavingRows, (std::vector<int>{0}));
    EXPECT_EQ(Stored(first).status, MessageStatusDeleted);
}

TEST_F(MailStateTest, ClearingAFolderCountsWhatEachInboxStillHolds) {
    AddAccount(3);
    const int32_t kept = Add(MessageStatusInbox, false);
    Add(MessageStatusDeleted, false);
    Add(MessageStatusDeleted, true);
    const int32_t other = Add(MessageStatusDeleted, false, 3);

    TCommandResult result = state_.ClearFolder(1, MessageStatusDeleted);
    EXPECT_EQ(result.Accounts, (std::vector<int32_t>{1}));
    // Two records leave, one of them unread. The inbox record is not touched.
    EXPECT_EQ(result.Counts, (TCounts{{1, {1, -2, -1}}}));
    ExpectCounts(1, {1, 0, 0}, {1, 0, 0});
    // The one still counted as deleted belongs to account 3, which was not asked to clear.
    ExpectCounts(-1, {1, 1, 0}, {1, 1, 0});
    EXPECT_EQ(Stored(kept).status, MessageStatusInbox);

    // Every account: one whose inbox refuses keeps its folder, and All
    // Accounts counts it.
    Add(MessageStatusDeleted, false);
    // The inbox is not closed afterwards, so the state meets the read-only stream when its turn
    // comes.
    MakeReadOnly(3);
    result = state_.ClearFolder(-1, MessageStatusDeleted);
    // An account whose file refused is listed as well, since its counts may need to be shown
    // again.
    EXPECT_EQ(result.Accounts, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(result.FailedFiles, std::vector<std::string>{Inbox(3).FileName});
    ExpectCounts(1, {1, 0, 0}, {1, 0, 0});
    ExpectCounts(3, {0, 1, 0}, {0, 1, 0});
    // One account refusing must not stop the others: account 1 lost its new deleted record, and
    // the remaining one is account 3's.
    ExpectCounts(-1, {1, 1, 0}, {1, 1, 0});
    EXPECT_EQ(Stored(other, 3).status, MessageStatusDeleted);
}

TEST_F(MailStateTest, AWorkersReportWritesTheInboxAndMovesTheCounters) {
    // What the window shows at the time of the report. It decides whether the view's counts move
    // and whether a row is held or changed.
    const TShownNode unreadView{1, fkInboxUnread};
    TMessageRecord record;
    record.SetUidl("new");
    record.SetHeaderText("Subject: new");
    record.AddPart({0, 0, "", "body"});
    // Writes the record, sets its Id, counts it and holds a row for the window in reports_, which
    // is why the Id can be read straight after.
    state_.AddNewMessage(1, Inbox(), record, unreadView);
    const int32_t position = static_cast<int32_t>(record.Id);
    for (int32_t id : {1, -1}) ExpectCounts(id, {1, 0, 0}, {1, 0, 0});
    EXPECT_EQ(state_.ViewTotal(), 1);
    EXPECT_EQ(Stored(position).status, MessageStatusInbox);
    // The held row takes a flag set meanwhile; the list has no row to show it.
    EXPECT_FALSE(state_.SetMessageFlag(1, Inbox(), position, MessageKindComplaintSent, unreadView));
    // Taking the held rows stands for the window putting them in its list. From here on a flag has
    // a row to show it, and the same call returns true.
    ASSERT_EQ(reports_.TakeHeld().Rows.size(), 1u);
    EXPECT_TRUE(state_.SetMessageFlag(1, Inbox(), position, MessageKindComplaintSent, unreadView));
    // False here says only that another account's list is shown; it does not tell whether the file
    // was written.
    EXPECT_FALSE(state_.SetMessageFlag(1, Inbox(), position, MessageKindComplaintSent, {2, fkInbox}));
    EXPECT_EQ(Stored(position).kind, MessageKindComplaintSent);

    const auto killed = state_.MessageKilledOnServer(1, Inbox(), position, unreadView);
    // A killed message no longer belongs in the unread inbox view, so its row has to go.
    EXPECT_TRUE(killed.RemoveRow);
    EXPECT_EQ(Stored(position).status, MessageStatusKilled);
    for (int32_t id : {1, -1}) ExpectCounts(id, {0, 0, 1}, {0, 0, 1});
    state_.RemoveInboxMessage(1, Inbox(), position, unreadView);
    // The record is taken off the killed count, the folder it was in by then, and not off the
    // inbox where it arrived.
    for (int32_t id : {1, -1}) ExpectCounts(id, {0, 0, 0}, {0, 0, 0});
    EXPECT_THROW(Stored(position), checking::EInboxPosition);

    // A record the full disk keeps out is neither counted nor held.
    reports_.TakeHeld();
    TMessageRecord refused;
    refused.SetUidl("refused");
    refused.SetHeaderText("Subject: refused");
    refused.AddPart({0, 0, "", std::string(8192, 'x')});
    {
        // The body alone is 8192 bytes, far more than the 1024 allowed past the earlier record's
        // position.
        testsupport::FileSizeLimit full(static_cast<uint64_t>(position) + 1024);
        // A single record that cannot be written raises, while a row of records returns false.
        // Counting and holding must come after the write for the checks below to pass.
        EXPECT_ANY_THROW(state_.AddNewMessage(1, Inbox(), refused, unreadView));
    }
    for (int32_t id : {1, -1}) ExpectCounts(id, {0, 0, 0}, {0, 0, 0});
    EXPECT_FALSE(reports_.HasHeld());
}

// A worker's row of reports: the records written together, each counted and
// held as one alone; a row the disk cannot take moves nothing.
TEST_F(MailStateTest, AWorkersRowOfReportsWritesTheRecordsTogetherOrNone) {
    const TShownNode unreadView{1, fkInboxUnread};
    auto make = [](const std::string& uidl, size_t size) {
        TMessageRecord record;
        record.SetUidl(uidl);
        record.SetHeaderText("Subject: " + uidl);
        record.AddPart({0, 0, "", std::string(size, 'x')});
        return record;
    };
    TMessageRecord first = make("first", 10), second = make("second", 10);
    // The row holds plain pointers, so the records must outlive the call; their Ids are set in
    // place.
    std::vector<TMessageRecord*> row{&first, &second};
    ASSERT_TRUE(state_.AddNewMessages(1, Inbox(), row, unreadView));
    EXPECT_LT(first.Id, second.Id);
    EXPECT_EQ(Stored(static_cast<int32_t>(first.Id)).status, MessageStatusInbox);
    EXPECT_EQ(Stored(static_cast<int32_t>(second.Id)).status, MessageStatusInbox);
    for (int32_t id : {1, -1}) ExpectCounts(id, {2, 0, 0}, {2, 0, 0});
    EXPECT_EQ(state_.ViewTotal(), 2);
    // Also clears the held rows, which the HasHeld check at the end depends on.
    EXPECT_EQ(reports_.TakeHeld().Rows.size(), 2u);

    // Room for the first of the next two, not for the second.
    TMessageRecord third = make("third", 4096), fourth = make("fourth", 4096);
    row = {&third, &fourth};
    const std::string before = testsupport::ReadWholeFile(Inbox().FileName);
    {
        // The third record with its 4096 bytes of body fits into 6000, but the two bodies together
        // need 8192. The failure therefore comes with one record already within the room.
        testsupport::FileSizeLimit full(before.size() + 6000);
        EXPECT_FALSE(state_.AddNewMessages(1, Inbox(), row, unreadView));
    }
    // Compared byte for byte: the part that did fit must be gone again, or the file would hold a
    // message that no counter knows.
    EXPECT_EQ(testsupport::ReadWholeFile(Inbox().FileName), before);
    for (int32_t id : {1, -1}) ExpectCounts(id, {2, 0, 0}, {2, 0, 0});
    EXPECT_FALSE(reports_.HasHeld());
}

TEST_F(MailStateTest, RecordsAreReadForTheWindowWhileTheirAccountHasAnEntry) {
    const int32_t position = Add(MessageStatusInbox, false);
    TMessageRecord record;
    EXPECT_TRUE(state_.ReadRecord(1, position, ReadEverything, record));
    EXPECT_EQ(record.uidl, "m1");
    // Account 2 has no entry, so the read is refused although the position is a valid one in
    // account 1.
    EXPECT_FALSE(state_.ReadRecord(2, position, ReadEverything, record));
    const TMessageRecord* row = state_.ReadRowRecord(1, position, ReadUidlOnly);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->uidl, "m1");
    EXPECT_EQ(state_.ReadRowRecord(2, position, ReadUidlOnly), nullptr);
    // Deleted through the inbox itself, past the state, so the row's position is out of date when
    // it is asked for next.
    ASSERT_TRUE(Inbox().DeleteAt(position));
    EXPECT_EQ(state_.ReadRowRecord(1, position, ReadUidlOnly), nullptr) << "a record gone";
}

// The cap on open inboxes: opening one more closes the one opened first,
// after writing its counters into its header.
TEST_F(MailStateTest, OpeningAnInboxBeyondTheCapClosesTheOldestWithItsCounters) {
    state_.SetOpenInboxLimit(2);
    for (int32_t id : {2, 3}) AddAccount(id);
    Add(MessageStatusInbox, false);
    Inbox(2);
    // The oldest comes first. The Add above opened inbox 1, so with a cap of 2 it is the one to go
    // when inbox 3 opens.
    EXPECT_EQ(state_.OpenedInboxes(), (std::list<TAccountInfo*>{&Info(1), &Info(2)}));
    Inbox(3);
    EXPECT_EQ(state_.OpenedInboxes(), (std::list<TAccountInfo*>{&Info(2), &Info(3)}));
    TFolderCounts total{}, unread{};
    // A separate inbox object reads the header from the disk, so the numbers cannot come from the
    // state's memory.
    TInboxFile(1).ReadCounters(total, unread);
    EXPECT_EQ(total, (TFolderCounts{1, 0, 0}));
    EXPECT_EQ(unread, (TFolderCounts{1, 0, 0}));
    // An entry that goes leaves the list.
    state_.AddAccountInfo(2);
    // The list holds plain pointers to the entries, so one that stayed after its entry was
    // replaced would point at nothing.
    EXPECT_EQ(state_.OpenedInboxes(), (std::list<TAccountInfo*>{&Info(3)}));
}

TEST_F(MailStateTest, AccountsEnterWithTheirCountersAndLeaveWithThemWritten) {
    // A state of its own, since the fixture's already has an entry for account 1 and would throw
    // off the account count.
    TMailState state(reports_);
    state.AddAccountInfo(-1);
    const int32_t a = testsupport::MakeAccount("A");
    const int32_t b = testsupport::MakeAccount("B");
    const int32_t off = testsupport::MakeAccount("Off", [](records::TAccountRecord& r) { r.Active = false; });
    for (int32_t id : {a, b}) platform::ForceDirectories(TInboxFile::AttachmentFolder(id));
    {
        TInboxFile inbox(a);
        // Counters without a single record behind them: if they turn up later, they were read from
        // the header and not counted from the file.
        ASSERT_TRUE(inbox.WriteCounters({3, 2, 1}, {1, 1, 0}));
    }
    records::TAccountsFile accounts;
    std::vector<int32_t> entering;
    // Only a may enter, and once: -1 is no account, the second a is a duplicate, off is inactive
    // and 99 does not exist.
    for (const records::TAccountRecord& record : state.EnteringAccounts({a, -1, a, off, 99}, accounts))
        entering.push_back(record.Id);
    EXPECT_EQ(entering, (std::vector<int32_t>{a}));
    state.AddAccountInfo(a);
    state.AddAccountInfo(b);
    // All Accounts' entry is not an account.
    EXPECT_EQ(state.AccountCount(), 2);
    // Both have entries by now, so neither enters a second time.
    EXPECT_TRUE(state.EnteringAccounts({a, b}, accounts).empty());
    state.LoadCounters(accounts);
    EXPECT_EQ(state.AccountInfoOf(a)->TotalCount, (TFolderCounts{3, 2, 1}));
    // The sum over the accounts; b has nothing stored and adds 0.
    EXPECT_EQ(state.AccountInfoOf(-1)->TotalCount, (TFolderCounts{3, 2, 1}));

    state.CountMessages(a, MessageStatusInbox, 1, 1);
    // The answer names only what was really removed; -1 and 99 are passed over.
    EXPECT_EQ(state.RemoveAccounts({a, -1, 99}, accounts), (std::vector<int32_t>{a}));
    EXPECT_EQ(state.AccountInfoOf(a), nullptr);
    EXPECT_EQ(state.AccountCount(), 1);
    EXPECT_EQ(state.AccountInfoOf(-1)->TotalCount, (TFolderCounts{0, 0, 0}));
    EXPECT_EQ(state.AccountInfoOf(-1)->UnreadCount, (TFolderCounts{0, 0, 0}));
    TFolderCounts total{}, unread{};
    TInboxFile(a).ReadCounters(total, unread);
    // The loaded 3 and the one counted since. The entry wrote its counters on leaving, or the
    // header would still say 3.
    EXPECT_EQ(total, (TFolderCounts{4, 2, 1}));
    EXPECT_EQ(unread, (TFolderCounts{2, 1, 0}));
}

// Delete Account: the record and the inbox go, and the entry that leaves
// then writes no counters (no inbox comes back); a record the full disk
// keeps stays with its inbox.
TEST_F(MailStateTest, DeleteAccountDeletesTheRecordAndItsInboxOrNamesTheAccountsFile) {
    TMailState state(reports_);
    state.AddAccountInfo(-1);
    const int32_t id = testsupport::MakeAccount("A");
    platform::ForceDirectories(TInboxFile::AttachmentFolder(id));
    state.AddAccountInfo(id);
    // Copied now, because the entry it comes from is removed before the last check.
    const std::string inbox = state.AccountInfoOf(id)->GetInboxFile()->FileName;
    // Gives the entry counters that differ from the file's, which it would write on leaving if the
    // inbox were still there.
    state.CountMessages(id, MessageStatusInbox, 1, 1);
    records::TAccountsFile accounts;
    {
        // With room for one byte the accounts file cannot be written. The inbox must still exist
        // afterwards, so it may be deleted only once the record is gone.
        testsupport::FileSizeLimit full(1);
        const TCommandResult result = state.DeleteAccountRecord(id);
        EXPECT_EQ(result.FailedFiles, std::vector<std::string>{accounts.FileName});
    }
    EXPECT_TRUE(accounts.AccountExists(id));
    EXPECT_TRUE(platform::FileExists(inbox));
    EXPECT_TRUE(state.DeleteAccountRecord(id).FailedFiles.empty());
    EXPECT_FALSE(records::TAccountsFile().AccountExists(id));
    EXPECT_FALSE(platform::FileExists(inbox));
    // Deleting the record leaves the entry in place; it goes here, and its id is returned although
    // the accounts file no longer knows it.
    EXPECT_EQ(state.RemoveAccounts({id}, accounts), (std::vector<int32_t>{id}));
    // Checked a second time because writing the leaving entry's counters would have made the file
    // anew.
    EXPECT_FALSE(platform::FileExists(inbox));
    EXPECT_EQ(state.AccountInfoOf(-1)->TotalCount, (TFolderCounts{0, 0, 0}));
}

TEST_F(MailStateTest, TheExitMaintenanceClearsTheFoldersItIsAskedToAndNamesAFileThatRefuses) {
    records::TSettings().SetClearDeletedMessageOnExit(true);
    const int32_t kept = Add(MessageStatusInbox, false);
    const int32_t deleted = Add(MessageStatusDeleted, false);
    { records::TAccountsFile accounts; }  // made before the disk is full
    int steps = 0;
    // As the shut-down runs them: a step that raises is passed over.
    const app::models::TRunStep run = [&steps](const std::function<void()>& step) {
        ++steps;
        try {
            step();
        } catch (...) {
        }
    };
    {
        testsupport::FileSizeLimit full(static_cast<uint64_t>(kept));
        EXPECT_EQ(state_.CompactFiles(run), std::vector<std::string>{Inbox().FileName});
    }
    // The clearing failed, so the deleted record is still counted and still in the file.
    EXPECT_EQ(Info(1).TotalCount, (TFolderCounts{1, 1, 0}));
    EXPECT_EQ(Stored(deleted).status, MessageStatusDeleted);
    EXPECT_GE(steps, 4) << "settings, accounts, programs and each inbox on their own";

    EXPECT_TRUE(state_.CompactFiles(run).empty());
    EXPECT_EQ(Info(1).TotalCount, (TFolderCounts{1, 0, 0}));
    // Starting at -1 shows that CountFolder really set the total, since 0 is the expected answer.
    int32_t total = -1, unread = -1;
    Inbox().CountFolder(MessageStatusDeleted, total, unread);
    EXPECT_EQ(total, 0);
    TFolderCounts headerTotal{}, headerUnread{};
    // The header has to follow the clearing too, as the next start loads its counters from there.
    Inbox().ReadCounters(headerTotal, headerUnread);
    EXPECT_EQ(headerTotal, (TFolderCounts{1, 0, 0}));
}

}  // namespace
