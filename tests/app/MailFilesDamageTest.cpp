// An account's inbox and UIDL store found damaged at a real start: the store
// is made to agree with the inbox again, so the next check stores every
// message still on the server exactly once. Records torn by a power cut are
// dropped, never shown, and their messages fetched again. A UIDL store that
// cannot be read at all is told once and holds the account's checks back
// until it reads.
#include <algorithm>
#include <map>
#include <set>
#include <random>

#include <QTest>
#include <QPlainTextEdit>

#include "DovecotPop3.h"
#include "SampleMessages.h"
#include "TempFolder.h"
#include "WindowAccounts.h"
#include "filtering/FilterVocabulary.h"
#include "filtering/InboxFile.h"
#include "records/DataFile.h"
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
        {"ann1", "secret"}, {"ann2", "secret"}, {"ann3", "secret"}, {"ann4", "secret"}, {"cy", "secret"},
        {"dee", "secret"}}};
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

// A record of the inbox as the program reads it, with where it lies.
struct TKeptMessage {
    std::string uidl, header, text;
    int64_t start = 0, end = 0;
    bool operator==(const TKeptMessage& other) const {
        return uidl == other.uidl && header == other.header && text == other.text;
    }
};

std::vector<TKeptMessage> KeptMessages(int32_t id) {
    std::vector<TKeptMessage> kept;
    TInboxFile inbox(id);
    filtering::TMessageRecord record;
    inbox.FirstAll();
    while (!inbox.Eof()) {
        const int64_t start = inbox.Stream.Position();
        inbox.ReadCurrent(record, filtering::ReadEverything);
        kept.push_back({record.uidl, record.header, record.GetAllPartsText(), start, 0});
        inbox.Next();
    }
    inbox.EndScan();
    inbox.Stream.Clear();
    for (size_t i = 0; i < kept.size(); ++i)
        kept[i].end = i + 1 < kept.size() ? kept[i + 1].start : inbox.Stream.Size();
    return kept;
}

// A power cut while pages of the inbox were being written: some pages, or
// their tails, never reached the disk (zeros there), or hold what an older
// write left. The records cut short keep their begin and end markers and
// lengths; read as before, they showed as mail with a UIDL and header cut at
// the zeros. The start's repair keeps every whole record and no fragment,
// the UIDL store drops the UIDLs of the records dropped, and the next check
// fetches those messages again, each once.
TEST_F(MailFilesDamageTest, PagesTornAtACutLeaveNoFragmentRecordAndTheirMessagesAreFetchedAgain) {
    constexpr int64_t page = 4096;
    const int32_t id = Account("dee");
    // Small messages and ones of several pages, stored by two checks: the
    // inbox as the first left it is the older copy of its pages.
    const size_t sizes[] = {400, 2600, 11000, 900};
    auto add = [&](int from, int to) {
        for (int i = from; i <= to; ++i)
            server.AddMessage("dee", "From: a@example.org\r\nSubject: message " + std::to_string(i) + "\r\n\r\nbody " +
                                         std::string(sizes[i % 4], static_cast<char>('a' + i % 26)) + "\r\n");
    };
    add(1, 7);
    StartCheckAndEnd(id);
    const std::string inboxName = TInboxFile::InboxFileName(id);
    const std::string older = ReadWholeFile(inboxName);
    add(8, 16);
    StartCheckAndEnd(id);
    const std::string intact = ReadWholeFile(inboxName);
    const std::string intactUidls = ReadWholeFile(GetUidlFileName(id));
    const std::vector<TKeptMessage> whole = KeptMessages(id);
    ASSERT_EQ(whole.size(), 16u);

    // The first record that starts at least `before` bytes ahead of a page
    // boundary and ends at least `after` bytes behind it; that boundary.
    auto boundaryInside = [&](int64_t before, int64_t after) -> int64_t {
        for (const auto& m : whole)
            for (int64_t b = (m.start / page + 1) * page; b < m.end; b += page)
                if (b - m.start >= before && m.end - b >= after) return b;
        return -1;
    };
    struct Case {
        const char* tear;
        std::function<std::string()> apply;
    };
    const Case cases[] = {
        {"a page's tail zeroed inside a record's texts",
         [&] {
             const int64_t b = boundaryInside(900, 2);
             EXPECT_GT(b, 0);
             std::string bytes = intact;
             std::fill(bytes.begin() + (b - 700), bytes.begin() + b, '\0');
             return bytes;
         }},
        {"a record's second page zeroed",
         [&] {
             const int64_t b = boundaryInside(200, page + 2);
             EXPECT_GT(b, 0);
             std::string bytes = intact;
             std::fill(bytes.begin() + b, bytes.begin() + b + page, '\0');
             return bytes;
         }},
        {"the page where the older copy ended, from that copy",
         [&] {
             const int64_t b = static_cast<int64_t>(older.size()) / page * page;
             std::string from = older + std::string(page, '\0');
             std::string bytes = intact;
             std::copy(from.begin() + b, from.begin() + b + page, bytes.begin() + b);
             return bytes;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tear);
        // The files as the cut left them: in use, with no note of a clean close.
        std::string torn = c.apply();
        torn[records::TDataFileHeader::ClosedFlagOffset] = '\0';
        std::string uidls = intactUidls;
        uidls[records::TDataFileHeader::ClosedFlagOffset] = '\0';
        WriteWholeFile(inboxName, torn);
        WriteWholeFile(GetUidlFileName(id), uidls);
        for (const std::string& name : {inboxName, GetUidlFileName(id)})
            platform::DeleteFile(records::CleanCloseNoteName(name));
        // The records whose bytes the tear changed.
        std::set<std::string> changed;
        for (const auto& m : whole)
            if (torn.compare(m.start, m.end - m.start, intact, m.start, m.end - m.start) != 0) changed.insert(m.uidl);
        ASSERT_FALSE(changed.empty());

        ASSERT_EQ(Start(), 0);
        const std::vector<TKeptMessage> kept = KeptMessages(id);
        std::set<std::string> keptUidls;
        for (const auto& m : kept) {
            auto same = std::find(whole.begin(), whole.end(), m);
            EXPECT_NE(same, whole.end()) << "a fragment kept: UIDL '" << m.uidl << "', header '" << m.header << "'";
            keptUidls.insert(m.uidl);
        }
        EXPECT_EQ(keptUidls.size(), kept.size());
        for (const auto& m : whole)
            if (changed.count(m.uidl) == 0) {
                EXPECT_EQ(keptUidls.count(m.uidl), 1u) << "whole record dropped: " << m.uidl;
            }
        EXPECT_LT(kept.size(), whole.size()) << "the tear cut no record short";
        {
            // The store holds what the inbox holds, so the next check fetches
            // the messages whose records were dropped.
            TUidlFile store(id);
            std::set<std::string> stored;
            for (const auto& [uidl, position] : store.ReadAllUidls()) stored.insert(uidl);
            EXPECT_EQ(stored, keptUidls);
        }
        Check(id);
        const std::map<std::string, int> after = Stored(id);
        EXPECT_EQ(after.size(), whole.size()) << Log(id);
        for (const auto& [uidl, count] : after) EXPECT_EQ(count, 1) << uidl;
        for (const auto& m : KeptMessages(id))
            EXPECT_NE(std::find(whole.begin(), whole.end(), m), whole.end()) << "fetched again unlike before: " << m.uidl;
        Finish();
    }
}

// A cut in the middle of a check: its records reached the disk, but one
// attachment the check saved did not. A kept copy whose kill is still
// pending with that attachment missing is no whole copy: the start's repair
// drops it, and the next check fetches the message again (each once), so
// its kill never goes out with a broken copy. A pending copy whose files
// are there, and an ordinary message, are kept.
TEST_F(MailFilesDamageTest, AKeptCopyWhoseAttachmentDidNotReachTheDiskIsFetchedAgain) {
    const int32_t id = Account("dee");
    for (const char* subject : {"lost file", "file there", "plain mail"})
        server.AddMessage("dee", testsupport::MessageWithAttachment(std::string("From: a@example.org\r\nSubject: ") +
                                                                        subject + "\r\n",
                                                                    "a.bin", "application/octet-stream", "QUJDREVG"));
    StartCheckAndEnd(id);
    const std::string inboxName = TInboxFile::InboxFileName(id);
    std::map<std::string, std::string> uidlOf;
    {
        // The cut's state: two copies with a kill pending, one of them
        // without its attachment file; the inbox in use, no clean-close note.
        TInboxFile inbox(id);
        filtering::TMessageRecord record;
        std::vector<std::pair<int64_t, filtering::TMessageRecord>> records;
        inbox.FirstAll();
        while (!inbox.Eof()) {
            const int64_t at = inbox.Stream.Position();
            inbox.ReadCurrent(record, filtering::ReadEverything);
            records.emplace_back(at, record);
            inbox.Next();
        }
        inbox.EndScan();
        inbox.Stream.Clear();
        ASSERT_EQ(records.size(), 3u);
        for (const auto& [at, r] : records) {
            const std::string subject = r.GetSubject();
            uidlOf[subject] = r.uidl;
            ASSERT_EQ(r.attachments.size(), 1u) << subject;
            if (subject == "plain mail") continue;
            ASSERT_TRUE(inbox.WriteKindAt(static_cast<uint16_t>(filtering::MessageKindSpam |
                                                                filtering::PendingKillBits(filtering::faKill, 0, false)),
                                          at));
            if (subject == "lost file") {
                ASSERT_TRUE(platform::DeleteFile(r.attachments[0].path));
            }
        }
    }
    for (const std::string& name : {inboxName, GetUidlFileName(id)}) {
        std::string bytes = ReadWholeFile(name);
        bytes[records::TDataFileHeader::ClosedFlagOffset] = '\0';
        WriteWholeFile(name, bytes);
        platform::DeleteFile(records::CleanCloseNoteName(name));
    }
    ASSERT_EQ(Start(), 0);
    std::set<std::string> kept;
    for (const auto& m : KeptMessages(id)) kept.insert(m.uidl);
    EXPECT_EQ(kept, (std::set<std::string>{uidlOf["file there"], uidlOf["plain mail"]}));
    Check(id);
    std::map<std::string, int> after = Stored(id);
    EXPECT_EQ(after[uidlOf["lost file"]], 1) << Log(id);
    EXPECT_EQ(after[uidlOf["plain mail"]], 1) << Log(id);
    for (const auto& m : KeptMessages(id))
        if (m.uidl == uidlOf["lost file"]) {
            EXPECT_NE(m.header.find("Subject: lost file"), std::string::npos);
        }
    Finish();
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
