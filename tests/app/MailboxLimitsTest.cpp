// The edges of what a check takes in, met through the real window against
// dovecot: a message with a line of megabytes, and an inbox file at the 2 GiB
// its record positions allow (made sparse, so the disk holds little of it).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QTest>
#include <QPlainTextEdit>

#include "DovecotPop3.h"
#include "TempFolder.h"
#include "WindowAccounts.h"
#include "filtering/InboxFile.h"
#include "gui/MainWindowTestBase.h"
#include "platform/FileSystem.h"
#include "records/Settings.h"
#include "records/UidlFile.h"

using filtering::TInboxFile;
using filtering::TMessageRecord;

using records::CreateDataFolders;
using records::TAccountRecord;
using records::TDataFileRecord;
using records::TSettings;
using records::TUidlFile;

using namespace testsupport;

namespace {

// Records are found by their 32-bit positions: the last one may begin here.
constexpr int64_t kLastRecordStart = 2147483647;

class MailboxLimitsTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        CreateDataFolders();
        TSettings().SetCheckAllOnStartup(false);
    }

    // retrieveMode 3: every message whole; 0: by size (TOP for a large one).
    int32_t Account(const std::string& name, uint8_t retrieveMode = 3) {
        return MakeAccount(name, [&](TAccountRecord& record) {
            record.IncomingPort = server.Port();
            record.IncomingPassword = "secret";
            record.General.RetrieveMode = retrieveMode;
            record.CheckOnStartup = 0;
        });
    }

    void AddMessages(const std::string& user, int count) {
        for (int i = 1; i <= count; ++i)
            server.AddMessage(user, "From: a@example.org\r\nSubject: message " + std::to_string(++added_) +
                                        "\r\n\r\nbody " + std::string(300, 'x') + "\r\n");
    }

    void Check(int32_t id) {
        ASSERT_TRUE(CheckFromFileMenu(id));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !RoundRunning(); }, 120000));
    }

    static size_t Count(const std::string& text, const std::string& part) {
        size_t n = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
        return n;
    }

    static size_t StoredCount(int32_t id) { return TInboxFile(id).ReadHeldUidlsInOrder().size(); }

    // What the user's sessions fetched, by dovecot's log of their ends
    // (which it may write after the client has gone): once there are `count`.
    std::vector<std::string> SessionEnds(const std::string& user, size_t count) {
        std::vector<std::string> ends;
        // The caller checks how many came.
        static_cast<void>(QTest::qWaitFor([&] { return (ends = SessionEnds(user)).size() >= count; }, 120000));
        return ends;
    }
    std::vector<std::string> SessionEnds(const std::string& user) {
        std::vector<std::string> ends;
        const std::string log = server.Log();
        for (size_t at = 0; (at = log.find("pop3(" + user + ")", at)) != std::string::npos; ++at) {
            const size_t end = log.find('\n', at);
            const std::string line = log.substr(at, end - at);
            if (line.find("Logged out") != std::string::npos) ends.push_back(line);
        }
        return ends;
    }

    DovecotPop3 server{std::vector<DovecotPop3::User>{{"longhead", "secret"},
                                                      {"longbody", "secret"},
                                                      {"full", "secret"},
                                                      {"filling", "secret"}}};
    int added_ = 0;
};

// A message line is no protocol line: a line of 2 MiB in the newest message's
// header or body costs neither that message nor the older ones.
TEST_F(MailboxLimitsTest, AVeryLongLineInTheNewestMessageLeavesEveryMessageFetched) {
    const std::string longLine(2 * 1024 * 1024, 'a');
    struct Case {
        const char* user;
        uint8_t retrieveMode;
        std::string newest;
    };
    const Case cases[] = {
        // By size, as a new account does: the large message's header by TOP.
        {"longhead", 0, "From: b@example.org\r\nSubject: long\r\nX-Long: " + longLine + "\r\n\r\nshort body\r\n"},
        {"longbody", 3, "From: b@example.org\r\nSubject: long\r\n\r\n" + longLine + "\r\n"},
    };
    std::vector<int32_t> ids;
    for (const Case& c : cases) {
        ids.push_back(Account(c.user, c.retrieveMode));
        AddMessages(c.user, 3);
        server.AddMessage(c.user, c.newest);
    }
    ASSERT_EQ(Start(), 0);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const int32_t id = ids[i];
        SCOPED_TRACE(c.user);
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(round);
            Check(id);
            const std::string log = Log(id);
            EXPECT_EQ(StoredCount(id), 4u) << log;
            EXPECT_EQ(log.find("failed"), std::string::npos) << log;
            EXPECT_EQ(log.find("not checked"), std::string::npos) << log;
            EXPECT_EQ(log.find("some errors"), std::string::npos) << log;
        }
    }
    Finish();
}

// The only record of the account's inbox grows by a hole of `extra` zero
// bytes at the end of its body: the file `extra` bytes longer, the disk
// hardly more used. A check of the file would take the zeros for a write a
// power cut tore: the hole is made while the inbox is open, so that its last
// closer notes the file, as grown, closed cleanly, and the next start trusts
// it as it trusts a large inbox its own clean close left.
void GrowLastRecord(int32_t id, int64_t extra) {
    const std::string path = TInboxFile::InboxFileName(id);
    platform::DeleteFile(records::CleanCloseNoteName(path));
    TInboxFile inbox(id);
    int64_t position = -1;
    TMessageRecord record;
    inbox.ForEachRecord(record, [&](TDataFileRecord& r, int64_t at) {
        auto& message = static_cast<TMessageRecord&>(r);
        ASSERT_EQ(message.GetPartCount(), 1);
        ASSERT_TRUE(message.attachments.empty());
        position = at;
    });
    ASSERT_GT(position, 0);
    const int fd = open(path.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    struct stat st {};
    ASSERT_EQ(fstat(fd, &st), 0);
    // The one part's body length follows the fixed fields and its header length.
    const off_t lengthAt = position + TMessageRecord::FixedSize + 2;
    uint32_t length = 0;
    ASSERT_EQ(pread(fd, &length, 4, lengthAt), 4);
    length += static_cast<uint32_t>(extra);
    ASSERT_EQ(pwrite(fd, &length, 4, lengthAt), 4);
    // The body ends right before the end marker, which moves behind the hole.
    char marker[2];
    ASSERT_EQ(pread(fd, marker, 2, st.st_size - 2), 2);
    const char zeros[2] = {};
    ASSERT_EQ(pwrite(fd, zeros, 2, st.st_size - 2), 2);
    ASSERT_EQ(pwrite(fd, marker, 2, st.st_size - 2 + extra), 2);
    ASSERT_EQ(close(fd), 0);
}

// An inbox past 2 GiB takes no more records: the check says so once, fetches
// nothing, and the mail stays on the server until there is room again.
TEST_F(MailboxLimitsTest, AFullInboxIsToldOnceACheckAndNothingIsFetchedForIt) {
    const int32_t id = Account("full");
    AddMessages("full", 1);
    ASSERT_EQ(Start(), 0);
    Check(id);
    ASSERT_EQ(StoredCount(id), 1u) << Log(id);
    Finish();
    const std::string path = TInboxFile::InboxFileName(id);
    const std::string whole = ReadWholeFile(path);
    GrowLastRecord(id, kLastRecordStart + 1 - static_cast<int64_t>(whole.size()));
    if (HasFatalFailure()) return;
    AddMessages("full", 3);

    ASSERT_EQ(Start(), 0);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Check(id);
        const std::string log = Log(id);
        EXPECT_EQ(Count(log, "is full (2 GiB)"), 1u) << log;
        EXPECT_NE(log.find(path), std::string::npos) << log;
        EXPECT_EQ(log.find("Retrieving"), std::string::npos) << log;
        EXPECT_EQ(log.find("No new mails arrived"), std::string::npos) << log;
        EXPECT_EQ(StoredCount(id), 1u);
        // Nothing fetched: neither whole nor its header.
        const auto ends = SessionEnds("full", 1 + round);
        ASSERT_EQ(ends.size(), 1u + round) << server.Log();
        EXPECT_NE(ends.back().find("top=0/0, retr=0/0"), std::string::npos) << ends.back();
    }
    EXPECT_EQ(server.Messages("full").size(), 4u);
    Finish();

    // Room again: the waiting mail comes in.
    WriteWholeFile(path, whole);
    ASSERT_EQ(Start(), 0);
    Check(id);
    EXPECT_EQ(StoredCount(id), 4u) << Log(id);
    EXPECT_EQ(server.Messages("full").size(), 4u);
    Finish();
}

// An inbox that fills up during a check: what fits is stored, the rest is
// told once and stays on the server, unstored and not counted.
TEST_F(MailboxLimitsTest, AnInboxThatFillsDuringTheCheckStoresWhatFitsAndTellsOnce) {
    const int32_t id = Account("filling");
    AddMessages("filling", 1);
    ASSERT_EQ(Start(), 0);
    Check(id);
    ASSERT_EQ(StoredCount(id), 1u) << Log(id);
    Finish();
    // One more record may begin at the last position there is.
    const std::string path = TInboxFile::InboxFileName(id);
    GrowLastRecord(id, kLastRecordStart - platform::FileSize(path));
    if (HasFatalFailure()) return;
    AddMessages("filling", 4);

    ASSERT_EQ(Start(), 0);
    Check(id);
    std::string log = Log(id);
    EXPECT_EQ(StoredCount(id), 2u) << log;
    EXPECT_EQ(Count(log, "is full (2 GiB)"), 1u) << log;
    EXPECT_NE(log.find("Checked 1 new message."), std::string::npos) << log;
    EXPECT_NE(log.find("some errors occurred"), std::string::npos) << log;
    // The next check fetches nothing more.
    Check(id);
    log = Log(id);
    EXPECT_EQ(Count(log, "is full (2 GiB)"), 1u) << log;
    EXPECT_EQ(log.find("Retrieving"), std::string::npos) << log;
    EXPECT_EQ(StoredCount(id), 2u);
    EXPECT_EQ(server.Messages("filling").size(), 5u);
    Finish();
}

}  // namespace
