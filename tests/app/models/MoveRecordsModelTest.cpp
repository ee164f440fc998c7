// Delete and Move to Inbox on real inbox files without a window: what the
// files hold afterwards, the rows and counters the command reports, and a
// write the full disk refuses.
#include <gtest/gtest.h>

#include "ProgramFolder.h"
#include "TempFolder.h"
#include "app/models/FolderKinds.h"
#include "app/models/LocalCommands.h"
#include "filtering/InboxFile.h"
#include "platform/FileSystem.h"

using filtering::MessageStatusDeleted;
using filtering::MessageStatusInbox;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using namespace app::models::folders;
using namespace app::models::localcommands;

namespace {

class MoveRecordsTest : public ::testing::Test {
protected:
    void SetUp() override { platform::ForceDirectories(TInboxFile::AttachmentFolder(1)); }

    int32_t Add(uint8_t status, bool read) {
        TMessageRecord r;
        r.SetUidl("m" + std::to_string(++added_));
        r.SetStatus(status);
        r.read = read;
        r.SetHeaderText("Subject: test");
        r.AddPart({0, 0, "", "body"});
        EXPECT_TRUE(inbox_.Append(r));
        return static_cast<int32_t>(r.Id);
    }

    // Account 1 is the inbox; account 2 has none.
    TMoveResult Move(TMove move, int kind, std::vector<TListedRecord> rows) {
        return MoveRecords(move, kind, std::move(rows),
                           [this](int32_t id) { return id == 1 ? &inbox_ : nullptr; });
    }

    uint8_t StatusAt(int32_t position) {
        uint8_t status;
        uint16_t kind;
        bool read;
        inbox_.ReadStateAt(status, kind, read, position);
        return status;
    }

    testsupport::ProgramFolder dir_;
    TInboxFile inbox_{1};
    int added_ = 0;
};

TEST_F(MoveRecordsTest, DeleteAndMoveToInboxWriteTheFileAndReportRowsAndCounts) {
    const int32_t unread = Add(MessageStatusInbox, false);
    const int32_t read = Add(MessageStatusInbox, true);
    const int32_t deleted = Add(MessageStatusDeleted, false);
    // The rows come in list order; a row of an account without an inbox and a
    // row no longer in the shown folder only leave the list.
    TMoveResult result = Move(TMove::Delete, fkInboxUnread,
                              {{4, 2, 0}, {3, 1, read}, {0, 1, unread}, {1, 1, deleted}});
    EXPECT_EQ(result.LeavingRows, (std::vector<int>{0, 3, 1, 4}));
    EXPECT_EQ(result.Accounts, (std::vector<int32_t>{1, 2}));
    const std::vector<std::pair<int32_t, TCountChange>> counts = {
        {1, {0, -1, -1}}, {1, {1, 1, 1}}, {1, {0, -1, 0}}, {1, {1, 1, 0}}};
    EXPECT_EQ(result.Counts, counts);
    EXPECT_EQ(result.ViewTotal, -2);
    EXPECT_EQ(result.ViewUnread, -1);
    EXPECT_TRUE(result.FailedFiles.empty());
    EXPECT_EQ(StatusAt(unread), MessageStatusDeleted);
    EXPECT_EQ(StatusAt(read), MessageStatusDeleted);

    // Back to the inbox from the deleted folder.
    result = Move(TMove::Undelete, fkDeleted, {{0, 1, unread}});
    EXPECT_EQ(result.LeavingRows, (std::vector<int>{0}));
    EXPECT_EQ(result.Counts, (std::vector<std::pair<int32_t, TCountChange>>{{1, {1, -1, -1}}, {1, {0, 1, 1}}}));
    EXPECT_EQ(StatusAt(unread), MessageStatusInbox);

    // Delete in the deleted folder takes the record out of the file.
    result = Move(TMove::Delete, fkDeleted, {{2, 1, deleted}});
    EXPECT_EQ(result.Counts, (std::vector<std::pair<int32_t, TCountChange>>{{1, {1, -1, -1}}}));
    EXPECT_EQ(Move(TMove::Delete, fkDeleted, {{2, 1, deleted}}).Counts.size(), 0u);
}

TEST_F(MoveRecordsTest, AWriteTheDiskRefusesKeepsTheRowAndTheCountsAndNamesTheFile) {
    const int32_t first = Add(MessageStatusInbox, false);
    const int32_t second = Add(MessageStatusDeleted, false);
    for (const TMove move : {TMove::Delete, TMove::Undelete}) {
        SCOPED_TRACE(move == TMove::Delete ? "delete" : "undelete");
        const bool del = move == TMove::Delete;
        const int32_t position = del ? first : second;
        {
            testsupport::FileSizeLimit full(static_cast<uint64_t>(first));
            const TMoveResult result = Move(move, del ? fkInbox : fkDeleted, {{0, 1, position}});
            EXPECT_TRUE(result.LeavingRows.empty());
            EXPECT_TRUE(result.Counts.empty());
            EXPECT_EQ(result.Accounts, (std::vector<int32_t>{1}));
            EXPECT_EQ(result.FailedFiles, (std::vector<std::string>{inbox_.FileName}));
        }
        EXPECT_EQ(StatusAt(position), del ? MessageStatusInbox : MessageStatusDeleted);
        // With room again the next command goes through.
        EXPECT_EQ(Move(move, del ? fkInbox : fkDeleted, {{0, 1, position}}).LeavingRows, (std::vector<int>{0}));
        EXPECT_EQ(StatusAt(position), del ? MessageStatusDeleted : MessageStatusInbox);
    }
}

}  // namespace
