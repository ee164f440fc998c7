// An account's inbox and UIDL store found damaged at a real start: the store
// is made to agree with the inbox again, so the next check stores every
// message still on the server exactly once. A UIDL store that cannot be read
// at all is told once and holds the account's checks back until it reads.
#include <map>
#include <random>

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

using records::CreateDataFolders;
using records::GetUidlFileName;
using records::TAccountRecord;
using records::TSettings;
using records::TUidlFile;

using namespace testsupport;

namespace {

class MailFilesDamageTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        CreateDataFolders();
        TSettings().SetCheckAllOnStartup(false);
    }

    int32_t Account(const std::string& name) {
        return MakeAccount(name, [&](TAccountRecord& record) {
            record.IncomingPort = server.Port();
            record.IncomingPassword = "secret";
            record.General.RetrieveMode = 3;
            record.CheckOnStartup = 0;
        });
    }

    // One check of the account from the File menu, waited for.
    void Check(int32_t id) {
        ASSERT_TRUE(CheckFromFileMenu(id));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !RoundRunning(); }, 120000));
    }

    // A start, one check of the account, the program's end.
    void StartCheckAndEnd(int32_t id) {
        ASSERT_EQ(Start(), 0);
        Check(id);
        Finish();
    }

    void AddMessages(const std::string& user, int count) {
        for (int i = 1; i <= count; ++i)
            server.AddMessage(user, "From: a@example.org\r\nSubject: message " + std::to_string(i) + "\r\n\r\nbody " +
                                        std::string(300, 'x') + "\r\n");
    }

    // How often each UIDL is held by the inbox and deleted folders.
    static std::map<std::string, int> Stored(int32_t id) {
        std::map<std::string, int> count;
        TInboxFile inbox(id);
        for (const auto& uidl : inbox.ReadHeldUidlsInOrder()) ++count[uidl];
        return count;
    }

    DovecotPop3 server{std::vector<DovecotPop3::User>{
        {"ann1", "secret"}, {"ann2", "secret"}, {"ann3", "secret"}, {"ann4", "secret"}, {"cy", "secret"}}};
};

TEST_F(MailFilesDamageTest, TheNextCheckStoresEachServerMessageOnceWhateverHappenedToTheUidlStoreOrTheInbox) {
    struct Case {
        const char* damage;
        std::function<void(int32_t id)> apply;
    };
    auto cutFile = [](const std::string& path, size_t bytes) {
        std::string data = ReadWholeFile(path);
        WriteWholeFile(path, data.substr(0, data.size() - bytes));
    };
    const Case cases[] = {
        {"UIDL store of random bytes",
         [](int32_t id) {
             std::mt19937 random(7);
             std::string junk(600, '\0');
             for (char& c : junk) c = static_cast<char>(random());
             WriteWholeFile(GetUidlFileName(id), junk);
         }},
        {"UIDL store emptied", [](int32_t id) { WriteWholeFile(GetUidlFileName(id), ""); }},
        // The last UIDL record cut by as many bytes as the next record takes.
        {"UIDL store's last record cut", [&](int32_t id) { cutFile(GetUidlFileName(id), 12); }},
        {"inbox's last record cut", [&](int32_t id) { cutFile(TInboxFile::InboxFileName(id), 200); }},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        // Three messages, checked once; then the damage, a start and a check.
        const std::string user = "ann" + std::to_string(++round);
        const int32_t id = Account(user);
        AddMessages(user, 3);
        StartCheckAndEnd(id);
        ASSERT_EQ(Stored(id).size(), 3u);
        c.apply(id);
        StartCheckAndEnd(id);
        std::map<std::string, int> stored = Stored(id);
        EXPECT_EQ(stored.size(), 3u) << "every server message is in the inbox";
        for (const auto& [uidl, count] : stored) EXPECT_EQ(count, 1) << uidl;
        // The store holds each of them once, nothing else.
        TUidlFile uidls(id);
        auto all = uidls.ReadAllUidls();
        EXPECT_EQ(all.size(), 3u);
        for (const auto& [uidl, count] : stored) EXPECT_EQ(all.count(uidl), 1u) << uidl;
    }
}

// A folder in the UIDL store's place cannot be opened even by root (the
// tests run as root, past any mode bits).
TEST_F(MailFilesDamageTest, AnUnreadableUidlStoreIsToldOnceAndHoldsTheChecksBackUntilItReads) {
    const int32_t id = Account("cy");
    AddMessages("cy", 3);
    const std::string store = GetUidlFileName(id);
    platform::DeleteFile(store);
    ASSERT_TRUE(platform::CreateDir(store));
    ASSERT_EQ(Start(), 0);
    hooks().Reset();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        Check(id);
        const std::string log = Log(id);
        EXPECT_NE(log.find("Cannot open file '" + store + "': Is a directory"), std::string::npos) << log;
        EXPECT_NE(log.find("Checking finished, some errors occurred."), std::string::npos) << log;
        EXPECT_EQ(log.find("No new mails arrived"), std::string::npos) << log;
        EXPECT_EQ(StatusPanelText(2).indexOf("no new messages"), -1) << StatusPanelText(2).toStdString();
        // Not even asked: the server keeps every message.
        EXPECT_EQ(log.find("messages in account"), std::string::npos) << log;
    }
    const auto boxes = hooks().BoxTexts();
    ASSERT_EQ(boxes.size(), 1u) << ::testing::PrintToString(boxes);
    EXPECT_NE(boxes[0].find("Cannot open file '" + store + "': Is a directory"), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[0].find("'cy'"), std::string::npos) << boxes[0];
    EXPECT_TRUE(platform::DirectoryExists(store));
    EXPECT_TRUE(Stored(id).empty());
    EXPECT_EQ(server.Messages("cy").size(), 3u);

    // Readable again: the next check fetches them, without a box.
    ASSERT_TRUE(platform::RemoveDir(store));
    Check(id);
    EXPECT_EQ(Stored(id).size(), 3u) << Log(id);
    EXPECT_EQ(hooks().BoxTexts().size(), 1u);
    Finish();
}

}  // namespace
