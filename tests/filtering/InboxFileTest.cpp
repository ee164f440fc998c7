/*
 * Exercises the inbox file of account 1 on real files in a program folder made for each test.
 * Records go in through Append and are later reached by the position it gives them, or by a scan.
 * Opening and closing are under test too: the first opener checks the file and repairs or packs it
 * where needed, and the last close marks it closed and leaves a note beside it. For this the tests
 * end a scope to close an inbox, change its bytes and open it again. The UIDL store and the
 * attachment files are checked along with it.
 */
#include "filtering/InboxFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "ProgramFolder.h"
#include "TempFolder.h"
#include "filtering/HeaderAnalysis.h"
#include "platform/FileSystem.h"
#include "platform/MailMessage.h"
#include "platform/Termination.h"
#include "records/CommonProcs.h"
#include "records/SharedProcs.h"
#include "records/UidlFile.h"

using filtering::DecodeHeaderText;
using filtering::GetFileNameParameter;
using filtering::MessageKindComplaintSent;
using filtering::MessageKindErrorSent;
using filtering::MessageKindFriend;
using filtering::MessageKindSpam;
using filtering::MessageStatusDeleted;
using filtering::MessageStatusInbox;
using filtering::MessageStatusKilled;
using filtering::ReadEverything;
using filtering::ReadUidlOnly;
using filtering::TFolderCounts;
using filtering::TInboxFile;
using filtering::TMessageRecord;
using filtering::TStatusSet;

using records::MakeUniqueFileName;
using records::TManyRecordsDataFileHeader;
using records::TUidlFile;

using namespace platform;
using testsupport::ReadWholeFile;
using testsupport::TempFolder;
using testsupport::WriteWholeFile;

namespace {

// Gives each test its own program folder with the attachment folder of account 1, and helpers to
// add and list records.
class InboxTest : public ::testing::Test {
protected:
    // dir_ is constructed before SetUp runs, so the attachment folder is made inside that program
    // folder.
    void SetUp() override { ForceDirectories(TInboxFile::AttachmentFolder(1)); }

    // Appends a message; returns its position.
    int64_t Add(TInboxFile& inbox, const std::string& uidl, uint8_t status, uint16_t kind = 0, bool read = false,
                const std::string& attachment = "") {
        TMessageRecord r;
        r.SetUidl(uidl);
        r.SetStatus(status);
        r.kind = kind;
        r.read = read;
        r.downloadTime = 1000 + static_cast<double>(uidl.size());
        r.SetHeaderText("Subject: " + uidl);
        r.AddPart({0, 0, "", "body of " + uidl});
        if (!attachment.empty()) r.AddAttachment({0, 0, "Content-Type: application/octet-stream", attachment});
        EXPECT_TRUE(inbox.Append(r));
        // Append has set Id to the record's offset in the file; tests pass it to the calls that
        // take a position and use it to reach single bytes.
        return r.Id;
    }

    // Lists the UIDLs in file order, whatever the status of the records; removed and unreadable
    // ones do not appear. A scan runs FirstAll, then ReadCurrent and Next until Eof, then EndScan.
    std::vector<std::string> Uidls(TInboxFile& inbox) {
        std::vector<std::string> out;
        TMessageRecord r;
        inbox.FirstAll();
        while (!inbox.Eof()) {
            inbox.ReadCurrent(r, ReadUidlOnly);
            out.push_back(r.uidl);
            inbox.Next();
        }
        inbox.EndScan();
        return out;
    }

    // As a member it is destroyed after the locals of the test body, so the last inbox still
    // closes inside this folder.
    testsupport::ProgramFolder dir_;
};

}  // namespace

TEST_F(InboxTest, NewInboxHasA53ByteHeaderAndTheProtocolMarksItClosedLast) {
    const std::string name = TInboxFile::InboxFileName(1);
    EXPECT_EQ(name, dir_ / "Data/Mail/Inbox1.dat");
    {
        TInboxFile a(1);
        EXPECT_TRUE(a.IsNew);
        std::string bytes = ReadWholeFile(name);
        ASSERT_EQ(bytes.size(), 53u);
        EXPECT_EQ(bytes.substr(0, 10), "bwkmkinbox");
        // Two little-endian 16-bit numbers, 1 and 20, for version 1.20. The length 4 is passed
        // because the literal contains zero bytes.
        EXPECT_EQ(bytes.substr(16, 4), std::string("\x01\x00\x14\x00", 4));
        {
            TInboxFile b(1);
        }
        // Byte 20 is the closed flag. Closing b leaves it 0 because a is still open; it turns 1
        // when a, the last opener, is gone too.
        EXPECT_EQ(ReadWholeFile(name)[20], 0);
    }
    EXPECT_EQ(ReadWholeFile(name)[20], 1);
}

TEST_F(InboxTest, FirstOpenAfterAnUncleanEndPacksAndRecounts) {
    {
        TInboxFile inbox(1);
        Add(inbox, "a", MessageStatusInbox);
        Add(inbox, "b", MessageStatusInbox, 0, true);
        int64_t c = Add(inbox, "c", MessageStatusKilled);
        Add(inbox, "d", MessageStatusDeleted);
        // DeleteAt takes a record out of the file, unlike the status Deleted, which leaves it in
        // place and survives packing, as d does.
        ASSERT_TRUE(inbox.DeleteAt(c));
    }
    // Leave it "in use", as after a crash.
    std::string bytes = ReadWholeFile(TInboxFile::InboxFileName(1));
    bytes[20] = 0;
    WriteWholeFile(TInboxFile::InboxFileName(1), bytes);

    TInboxFile inbox(1);
    EXPECT_EQ(Uidls(inbox), (std::vector<std::string>{"a", "b", "d"}));
    TFolderCounts totals{}, unread{};
    inbox.ReadCounters(totals, unread);
    // The counters go inbox, deleted, killed: a and b are in the inbox, d is deleted and c is
    // gone. As b was read, one unread message remains in the inbox.
    EXPECT_EQ(totals, (TFolderCounts{2, 1, 0}));
    EXPECT_EQ(unread, (TFolderCounts{1, 1, 0}));
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadRecordCount(inbox.Stream), 3u);
    // No removed record is left, which shows that the open packed the file and did not just skip
    // c.
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadDeletedCount(inbox.Stream), 0u);
}

TEST_F(InboxTest, FilteredScans) {
    TInboxFile inbox(1);
    Add(inbox, "friend", MessageStatusInbox, MessageKindFriend);
    Add(inbox, "spam", MessageStatusInbox, MessageKindSpam | MessageKindComplaintSent, true);
    Add(inbox, "killed", MessageStatusKilled, MessageKindSpam);
    auto select = [&](TStatusSet set, bool markOn, uint16_t mask, bool unread) {
        std::vector<std::string> out;
        TMessageRecord r;
        inbox.FirstFiltered(set, markOn, mask, false, 0, unread);
        while (!inbox.Eof()) {
            inbox.ReadCurrent(r, ReadUidlOnly);
            out.push_back(r.uidl);
            inbox.Next();
        }
        return out;
    };
    // The bits of the set are status numbers, with 0 for the inbox.
    TStatusSet inboxOnly;
    inboxOnly.set(0);
    TStatusSet all;
    all.set(0).set(1).set(2);
    EXPECT_EQ(select(inboxOnly, false, 0, false), (std::vector<std::string>{"friend", "spam"}));
    EXPECT_EQ(select(all, true, MessageKindSpam, false), (std::vector<std::string>{"spam", "killed"}));
    // A record must carry all bits of the mask: the one named spam has ComplaintSent but not
    // ErrorSent, so nothing matches.
    EXPECT_TRUE(select(all, true, MessageKindComplaintSent | MessageKindErrorSent, false).empty());
    EXPECT_EQ(select(all, false, 0, true), (std::vector<std::string>{"friend", "killed"}));
}

TEST_F(InboxTest, FindByUidlIgnoresKilledAndCase) {
    TInboxFile inbox(1);
    Add(inbox, "a", MessageStatusInbox);
    int64_t deleted = Add(inbox, "b", MessageStatusDeleted);
    Add(inbox, "k", MessageStatusKilled);
    EXPECT_EQ(inbox.FindByUidl("b"), deleted);
    // Letters must match exactly, so "B" does not find "b". A deleted record is still found, a
    // killed one is not, and -1 means no match.
    EXPECT_EQ(inbox.FindByUidl("B"), -1);
    EXPECT_EQ(inbox.FindByUidl("k"), -1);
}

TEST_F(InboxTest, ClearFolderRemovesRecordsAndTheirAttachmentsOnly) {
    const std::string folder = TInboxFile::AttachmentFolder(1);
    WriteWholeFile(folder + "k1.bin", "x");
    WriteWholeFile(folder + "i1.bin", "x");
    WriteWholeFile(dir_ / "outside.bin", "x");
    // A folder inside the account's that leads elsewhere.
    ASSERT_EQ(symlink(dir_.Path().c_str(), (folder + "elsewhere").c_str()), 0);
    TInboxFile inbox(1);
    Add(inbox, "i", MessageStatusInbox, 0, false, folder + "i1.bin");
    Add(inbox, "k1", MessageStatusKilled, 0, false, folder + "k1.bin");
    // Four steps up from Data/Mail/Attachments/1 lead to the program folder, so this path names
    // outside.bin there.
    Add(inbox, "k2", MessageStatusKilled, 0, false, folder + "../../../../outside.bin");
    // The link leads to the program folder, so this is the same outside.bin, reached without any
    // step up in the path.
    Add(inbox, "k3", MessageStatusKilled, 0, false, folder + "elsewhere/outside.bin");
    Add(inbox, "d", MessageStatusDeleted);
    // All three killed records go, whatever becomes of their files: just k1.bin lies directly in
    // the folder and is deleted.
    ASSERT_TRUE(inbox.ClearFolder(MessageStatusKilled));
    EXPECT_EQ(Uidls(inbox), (std::vector<std::string>{"i", "d"}));
    EXPECT_FALSE(FileExists(folder + "k1.bin"));
    EXPECT_TRUE(FileExists(folder + "elsewhere/outside.bin")) << "only a name right in the folder";
    EXPECT_TRUE(FileExists(folder + "i1.bin"));
    EXPECT_TRUE(FileExists(dir_ / "outside.bin")) << "a path outside the account's folder is never deleted";
}

TEST_F(InboxTest, PatchersAndStateAtAPosition) {
    TInboxFile inbox(1);
    Add(inbox, "a", MessageStatusInbox);
    // The patches go to the second record, so a patcher that ignored the position and wrote to the
    // first would be noticed.
    int64_t b = Add(inbox, "b", MessageStatusInbox);
    ASSERT_TRUE(inbox.WriteKindAt(MessageKindSpam, b));
    ASSERT_TRUE(inbox.WriteReadFlagAt(1, b));
    ASSERT_TRUE(inbox.WriteReasonAt("because", b));
    ASSERT_TRUE(inbox.SetStatusAt(MessageStatusKilled, b));
    uint8_t status;
    uint16_t kind;
    bool read;
    inbox.ReadStateAt(status, kind, read, b);
    EXPECT_EQ(status, MessageStatusKilled);
    EXPECT_EQ(kind, MessageKindSpam);
    EXPECT_TRUE(read);
    TMessageRecord r;
    inbox.ReadAt(r, ReadEverything, b);
    EXPECT_EQ(r.reason, "because");
    EXPECT_EQ(r.uidl, "b");
    // Six different numbers, unrelated to the records, show that each counter keeps its own place.
    ASSERT_TRUE(inbox.WriteCounters({1, 2, 3}, {4, 5, 6}));
    TFolderCounts t{}, u{};
    inbox.ReadCounters(t, u);
    EXPECT_EQ(t, (TFolderCounts{1, 2, 3}));
    EXPECT_EQ(u, (TFolderCounts{4, 5, 6}));
}

TEST_F(InboxTest, APatchThatDoesNotReachTheFileSaysSo) {
    TInboxFile inbox(1);
    int64_t a = Add(inbox, "a", MessageStatusInbox);
    {
        testsupport::FileSizeLimit full(static_cast<uint64_t>(a));  // nothing at or behind the record can be written
        EXPECT_FALSE(inbox.WriteKindAt(MessageKindSpam, a));
        EXPECT_FALSE(inbox.WriteReadFlagAt(1, a));
        EXPECT_FALSE(inbox.WriteReasonAt("because", a));
        EXPECT_FALSE(inbox.SetStatusAt(MessageStatusKilled, a));
        EXPECT_FALSE(inbox.DeleteAt(a));
    }
    // The failed patches must leave the old values standing, also in what the open inbox itself
    // reads.
    uint8_t status;
    uint16_t kind;
    bool read;
    inbox.ReadStateAt(status, kind, read, a);
    EXPECT_EQ(status, MessageStatusInbox);
    EXPECT_EQ(kind, 0);
    EXPECT_FALSE(read);
    // The limit ends with the block, and the same inbox writes again: an earlier failure does not
    // stick to it.
    EXPECT_TRUE(inbox.WriteKindAt(MessageKindSpam, a));
    EXPECT_EQ(inbox.ReadKindAt(a), MessageKindSpam);
}

TEST_F(InboxTest, ScansAndPackResynchroniseAfterADamagedRecord) {
    int64_t second;
    {
        TInboxFile inbox(1);
        Add(inbox, "first", MessageStatusInbox);
        second = Add(inbox, "second", MessageStatusInbox);
        Add(inbox, "third", MessageStatusInbox);
    }
    std::string bytes = ReadWholeFile(TInboxFile::InboxFileName(1));
    // A record's position is an offset in the file, so position plus field offset gives the byte.
    // FF 7F read low byte first is 32767, far more than this short record has.
    bytes[static_cast<size_t>(second) + 157] = '\xFF';  // header length runs past the record
    bytes[static_cast<size_t>(second) + 158] = '\x7F';
    WriteWholeFile(TInboxFile::InboxFileName(1), bytes);
    TInboxFile inbox(1);
    // Just the damaged record is lost: reading picks up again at the third one.
    EXPECT_EQ(Uidls(inbox), (std::vector<std::string>{"first", "third"}));
    ASSERT_TRUE(inbox.PackNow());
    EXPECT_EQ(Uidls(inbox), (std::vector<std::string>{"first", "third"}));
}

TEST_F(InboxTest, PackingAnOlderFileDecodesItsHeaders) {
    {
        TInboxFile inbox(1);
        TMessageRecord r;
        r.SetUidl("u");
        r.AssignHeader("Subject: =?UTF-8?B?SGk=?=");
        ASSERT_TRUE(inbox.Append(r));
    }
    std::string bytes = ReadWholeFile(TInboxFile::InboxFileName(1));
    // Byte 18 is the low byte of the second version number, normally 20. Lowered, it makes the
    // next open take the file for an older one, pack it and decode its headers.
    bytes[18] = 10;  // version 1.10
    WriteWholeFile(TInboxFile::InboxFileName(1), bytes);
    TInboxFile inbox(1);
    TMessageRecord r;
    inbox.FirstAll();
    inbox.ReadCurrent(r, ReadEverything);
    EXPECT_EQ(r.header, "Subject: Hi");
    // The pack also raises the version, so the next open finds a current file.
    EXPECT_EQ(ReadWholeFile(TInboxFile::InboxFileName(1))[18], 20);
}

TEST_F(InboxTest, PackingTheInboxPacksTheUidlStoreToWhatTheInboxHolds) {
    {
        TInboxFile inbox(1);
        TUidlFile uidls(1);
        // The store gets four UIDLs but the inbox just three records, as "gone" has none. "killed"
        // has one and is dropped all the same: the pack keeps the UIDLs of inbox and deleted
        // records.
        for (const char* u : {"kept", "deleted", "killed", "gone"}) uidls.AddUidl(u);
        Add(inbox, "kept", MessageStatusInbox);
        Add(inbox, "deleted", MessageStatusDeleted);
        Add(inbox, "killed", MessageStatusKilled);
    }
    // Both files were closed at the end of the block; PackNow reaches the UIDL store by itself,
    // with no TUidlFile open here.
    TInboxFile inbox(1);
    ASSERT_TRUE(inbox.PackNow());
    TUidlFile uidls(1);
    EXPECT_GE(uidls.FindUidl("kept"), 0);
    EXPECT_GE(uidls.FindUidl("deleted"), 0);
    EXPECT_EQ(uidls.FindUidl("killed"), -1);
    EXPECT_EQ(uidls.FindUidl("gone"), -1);
}

// A message stored again whose old record is still there (a program ended
// between the two writes of a Re-retrieve): the pack keeps the newest inbox
// or deleted record of each UIDL with its files, drops the older ones with
// theirs, and leaves killed records alone.
TEST_F(InboxTest, APackKeepsTheNewestRecordOfAUidlAndTheFilesOfThoseItDrops) {
    const std::string folder = TInboxFile::AttachmentFolder(1);
    for (const char* file : {"old.bin", "new.bin", "shared.bin", "other.bin"}) WriteWholeFile(folder + file, "x");
    {
        TInboxFile inbox(1);
        TUidlFile uidls(1);
        for (const char* u : {"twice", "once", "thrice"}) ASSERT_GE(uidls.AddUidl(u), 0);
        Add(inbox, "twice", MessageStatusInbox, MessageKindSpam, true, folder + "old.bin");
        Add(inbox, "once", MessageStatusInbox, 0, false, folder + "other.bin");
        Add(inbox, "thrice", MessageStatusDeleted, 0, true, folder + "shared.bin");
        Add(inbox, "twice", MessageStatusKilled);
        Add(inbox, "thrice", MessageStatusInbox);
        Add(inbox, "twice", MessageStatusInbox, MessageKindFriend, false, folder + "new.bin");
        // The first "thrice" is dropped and names the same file as this one, so the pack has to
        // know what the kept records name before it deletes a file.
        Add(inbox, "thrice", MessageStatusInbox, 0, false, folder + "shared.bin");
    }
    TInboxFile inbox(1);
    ASSERT_TRUE(inbox.PackNow());
    std::vector<std::pair<std::string, uint8_t>> kept;
    TMessageRecord r;
    inbox.FirstAll();
    while (!inbox.Eof()) {
        inbox.ReadCurrent(r, ReadEverything);
        kept.emplace_back(r.uidl, r.GetStatus());
        // Two "twice" records survive, the killed one and the newest in the inbox. The kind proves
        // that the later one was kept, since the first was spam.
        if (r.uidl == "twice" && r.GetStatus() == MessageStatusInbox) {
            EXPECT_EQ(r.kind, MessageKindFriend);
        }
        inbox.Next();
    }
    inbox.EndScan();
    // Seven records shrink to four, still in file order: the first "twice" and the first two
    // "thrice" are dropped.
    EXPECT_EQ(kept, (std::vector<std::pair<std::string, uint8_t>>{{"once", MessageStatusInbox},
                                                                   {"twice", MessageStatusKilled},
                                                                   {"twice", MessageStatusInbox},
                                                                   {"thrice", MessageStatusInbox}}));
    EXPECT_FALSE(FileExists(folder + "old.bin")) << "the dropped record's file went with it";
    EXPECT_TRUE(FileExists(folder + "new.bin"));
    EXPECT_TRUE(FileExists(folder + "shared.bin")) << "a file the kept record names stays";
    EXPECT_TRUE(FileExists(folder + "other.bin"));
    TFolderCounts totals{}, unread{};
    inbox.ReadCounters(totals, unread);
    EXPECT_EQ(totals, (TFolderCounts{3, 0, 1}));
    // Both records marked as read were dropped, so the unread counters equal the totals.
    EXPECT_EQ(unread, (TFolderCounts{3, 0, 1}));
    TUidlFile uidls(1);
    EXPECT_EQ(uidls.ReadAllUidls().size(), 3u);
}

// A real multipart message, as a check stores it: decoded header, text parts
// with their own headers, the attachment saved under the account's folder.
TEST_F(InboxTest, AMultipartMessageBecomesARecordAndComesBackWhole) {
    const std::string raw =
        "From: =?UTF-8?B?SsO2cmc=?= <joerg@example.de>\r\n"
        "To: me@example.com\r\n"
        "Subject: =?ISO-8859-1?Q?Gr=FC=DFe?= and more\r\n"
        "X-Priority: 1 (Highest)\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
        "\r\n"
        "--outer\r\n"
        "Content-Type: multipart/alternative; boundary=\"inner\"\r\n"
        "\r\n"
        "--inner\r\n"
        "Content-Type: text/plain; charset=us-ascii\r\n"
        "\r\n"
        "Plain text.\r\n"
        "--inner\r\n"
        "Content-Type: text/html; charset=us-ascii\r\n"
        "\r\n"
        "<p>HTML &amp; text</p>\r\n"
        "--inner--\r\n"
        "--outer\r\n"
        "Content-Type: application/octet-stream; name=\"data.bin\"\r\n"
        "Content-Disposition: attachment; filename=\"data.bin\"\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "AAECAwQ=\r\n"
        "--outer--\r\n";
    TMailMessage message;
    message.Parse(raw);

    TMessageRecord record;
    record.SetUidl("multi-1");
    record.SetHeaderText(DecodeHeaderText(message.header.Text()));
    record.priority = static_cast<uint8_t>(message.priority);
    record.size = static_cast<uint32_t>(raw.size());
    const std::string folder = TInboxFile::AttachmentFolder(1);
    // The multipart containers do not appear as parts of their own: the loop sees the two text
    // parts and the attachment.
    for (const auto& part : message.parts) {
        if (part.IsText()) {
            record.AddPart({0, 0, DecodeHeaderText(part.header.Text()), part.body});
        } else {
            // The name from the header is reduced to a bare file name and then made unique, so a
            // second data.bin would not overwrite the first.
            std::string path = MakeUniqueFileName(folder, GetFileNameParameter(part.header.Text()));
            ASSERT_TRUE(part.SaveToFile(path));
            record.AddAttachment({0, 0, DecodeHeaderText(part.header.Text()), path});
        }
    }
    // Counts from 1, so 2 is the HTML part, as the formatted text checked below shows.
    record.chosenPart = 2;

    TInboxFile inbox(1);
    ASSERT_TRUE(inbox.Append(record));
    TMessageRecord back;
    inbox.ReadAt(back, ReadEverything, record.Id);
    EXPECT_EQ(back.GetSubject(), "Gr\xC3\xBC\xC3\x9F" "e and more");
    EXPECT_EQ(back.GetFrom(), "J\xC3\xB6rg <joerg@example.de>");
    // The mail's X-Priority of 1 is kept as 0.
    EXPECT_EQ(back.priority, 0);
    ASSERT_EQ(back.GetPartCount(), 2);
    EXPECT_EQ(back.textParts[0].body, "Plain text.");
    EXPECT_EQ(back.GetChosenPartFormattedText(), "HTML & text");
    // The compressed text drops markup and punctuation, here the full stop and the ampersand, and
    // puts each part on its own line.
    EXPECT_EQ(back.GetAllPartsCompressedText(), "Plain text\r\nHTML text");
    ASSERT_EQ(back.GetAttachmentCount(), 1);
    EXPECT_EQ(back.attachments[0].path, folder + "data.bin");
    // The base64 text stands for the bytes 0 to 4; the length 5 is passed because the first of
    // them is zero.
    EXPECT_EQ(ReadWholeFile(back.attachments[0].path), std::string("\x00\x01\x02\x03\x04", 5));

    ASSERT_TRUE(inbox.DeleteAt(record.Id));
    EXPECT_FALSE(FileExists(folder + "data.bin"));
    EXPECT_EQ(inbox.FindByUidl("multi-1"), -1);
}

// ---------------------------------------------------------------------------
// The first open: damage scan, zero-filled tails, the clean close's note

namespace {

constexpr int64_t MiB = 1024 * 1024;

// The damaged copies kept beside the file.
std::vector<std::string> DamagedCopies(const std::string& path) {
    // The path must contain a folder: that folder is listed, and each name beginning with the
    // file's name and ".damaged-" comes back with the folder in front.
    std::vector<std::string> copies;
    const std::string prefix = ExtractFileName(path) + ".damaged-";
    for (const auto& name : ListFiles(path.substr(0, path.rfind('/'))))
        if (name.rfind(prefix, 0) == 0) copies.push_back(path.substr(0, path.rfind('/') + 1) + name);
    return copies;
}

// Leaves the inbox as a crash leaves it: marked in use.
void MarkInUse(const std::string& path) {
    std::string bytes = ReadWholeFile(path);
    bytes[20] = 0;
    WriteWholeFile(path, bytes);
}

}  // namespace

// A crash after the file was extended leaves a run of zero bytes (often a
// hole) at its end: the first open cuts it off without reading the hole
// (nor byte by byte a written run), and the damaged copy keeps it a hole.
TEST_F(InboxTest, AZeroFilledTailIsCutOffByBlocksAndItsCopyStaysSparse) {
    struct Case {
        const char* what;
        bool hole;
        int64_t tail;
        int64_t readBudget;  // bytes read by the whole open, copy included
    };
    // The first budget is far below the 256 MiB of the hole, so reading through it would fail the
    // test. The written tail does have to be read, and 96 MiB allows six passes over its 16 MiB,
    // scan and copy together.
    const Case cases[] = {
        {"a 256 MiB hole", true, 256 * MiB, 4 * MiB},
        {"16 MiB of written zero bytes", false, 16 * MiB, 6 * 16 * MiB},
    };
    const std::string name = TInboxFile::InboxFileName(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy left by the first case would spoil the count of copies in the second.
        DeleteFile(name);
        for (const auto& copy : DamagedCopies(name)) DeleteFile(copy);
        {
            TInboxFile inbox(1);
            for (const char* uidl : {"a", "b", "c"}) Add(inbox, uidl, MessageStatusInbox);
        }
        MarkInUse(name);
        // Taken after the flag was lowered, because the copy has to match the file as the open
        // found it.
        const std::string data = ReadWholeFile(name);
        // The data must end before 65536, the offset from which the copy is searched for data at
        // the end.
        ASSERT_LT(data.size(), 65536u);
        {
            TFileStream s;
            ASSERT_TRUE(s.Open(name, TOpenMode::ReadWrite));
            if (c.hole) {
                // Truncate to a larger size extends the file without writing to it, which leaves
                // the hole.
                ASSERT_TRUE(s.Truncate(static_cast<int64_t>(data.size()) + c.tail));
            } else {
                s.Seek(static_cast<int64_t>(data.size()));
                const std::string zeros(static_cast<size_t>(MiB), '\0');
                for (int64_t n = 0; n < c.tail; n += MiB) s.WriteBytes(zeros.data(), zeros.size());
                ASSERT_TRUE(s.Flush());
            }
        }
        const int64_t before = testsupport::BytesReadSoFar();
        {
            TInboxFile inbox(1);
            EXPECT_EQ(Uidls(inbox), (std::vector<std::string>{"a", "b", "c"}));
        }
        EXPECT_LT(testsupport::BytesReadSoFar() - before, c.readBudget) << "the tail is passed over by blocks";
        EXPECT_EQ(FileSize(name), static_cast<int64_t>(data.size())) << "the tail is cut off";

        const auto copies = DamagedCopies(name);
        ASSERT_EQ(copies.size(), 1u);
        const std::string& copy = copies[0];
        EXPECT_EQ(FileSize(copy), static_cast<int64_t>(data.size()) + c.tail);
        struct stat st {};
        ASSERT_EQ(stat(copy.c_str(), &st), 0);
        // st_blocks counts units of 512 bytes. Both copies, also that of the written zeros, may
        // take at most 256 KiB on disk although they are more than 16 MiB long.
        EXPECT_LE(st.st_blocks * 512, 256 * 1024) << "the zero tail takes no room in the copy";
        // The copy holds the file's bytes: its data, then nothing but zero bytes.
        TFileStream s;
        ASSERT_TRUE(s.Open(copy, TOpenMode::ReadOnly));
        std::string head(data.size(), '\0');
        ASSERT_TRUE(s.ReadBytes(head.data(), head.size()));
        EXPECT_EQ(head, data);
        // Getting the file size as the answer means that no data follows 65536: the whole tail is
        // a hole.
        EXPECT_EQ(s.NextDataFrom(65536), FileSize(copy));
    }
}

// The end of the session (SIGTERM sets the stop request) during the first
// open's scan over a damaged tail: the open gives up at once, telling no
// one, and leaves the file as it was with no copy; the next start repairs it.
TEST_F(InboxTest, AStopRequestEndsTheRepairScanAndLeavesTheFileAsItWas) {
    const std::string name = TInboxFile::InboxFileName(1);
    // Both states have to lead to a scan, the first because of the lowered flag, the second
    // because the file has grown since its close.
    for (const bool inUse : {false, true}) {
        SCOPED_TRACE(inUse ? "left in use" : "closed cleanly");
        DeleteFile(name);
        {
            TInboxFile inbox(1);
            for (const char* uidl : {"a", "b"}) Add(inbox, uidl, MessageStatusInbox);
        }
        std::string bytes = ReadWholeFile(name);
        if (inUse) bytes[20] = 0;
        // These bytes are not zero, so the tail cannot be passed over as an empty one.
        bytes += std::string(static_cast<size_t>(4 * MiB), '\x55');
        WriteWholeFile(name, bytes);

        platform::RequestTermination();
        try {
            TInboxFile inbox(1);
            ADD_FAILURE() << "the open went on";
        } catch (const records::ECannotOpenFile& e) {
            EXPECT_TRUE(e.Reported) << "nobody is told as the program ends";
        }
        // The request outlasts the failed open and would stop the repairing open below as well.
        platform::ClearTerminationRequest();
        // No destructor runs for an object whose constructor throws, so the constructor has to
        // take back its own count.
        EXPECT_EQ(TInboxFile::OpenCount(1), 0);
        // EXPECT_TRUE with == keeps a failure from printing more than 4 MiB of bytes.
        EXPECT_TRUE(ReadWholeFile(name) == bytes) << "the file is left as it was";
        EXPECT_TRUE(DamagedCopies(name).empty());

        TInboxFile inbox(1);
        EXPECT_EQ(Uidls(inbox), (std::vector<std::string>{"a", "b"}));
        // This open meets no request: it repairs the file and keeps the damaged bytes in one copy,
        // which is then removed for the next round.
        EXPECT_EQ(DamagedCopies(name).size(), 1u);
        for (const auto& copy : DamagedCopies(name)) DeleteFile(copy);
    }
}

// A file closed cleanly and unchanged since is not scanned, and with no kill
// pending its records are not read for them either.
TEST_F(InboxTest, AnInboxClosedCleanlyAndUnchangedOpensWithoutReadingItsRecords) {
    {
        TInboxFile inbox(1);
        TMessageRecord r;
        for (int i = 0; i < 200; ++i) {
            // One record object serves all 200 messages, so it is cleared first; otherwise the
            // parts added below would pile up.
            r.Clear();
            r.SetUidl("u" + std::to_string(i));
            r.AddPart({0, 0, "", std::string(20000, 'x')});
            ASSERT_TRUE(inbox.Append(r));
        }
    }
    EXPECT_TRUE(FileExists(TInboxFile::InboxFileName(1) + ".closed"));
    const int64_t before = testsupport::BytesReadSoFar();
    {
        TInboxFile inbox(1);
        EXPECT_TRUE(inbox.ReadPendingKills().empty());
    }
    // The bodies come to 200 * 20000 = 4,000,000 bytes, so the limit of 262,144 leaves no room for
    // reading them all.
    EXPECT_LT(testsupport::BytesReadSoFar() - before, 256 * 1024);
}

// An inbox its openers only read is left as its clean close left it: its
// bytes, its times and its note. Its first change marks it in use at once
// (the note gone, the flag down), as an end at that moment needs, and the
// last close notes it anew.
TEST_F(InboxTest, AnInboxOnlyReadKeepsItsBytesTimesAndNoteUntilItsFirstChange) {
    const std::string name = TInboxFile::InboxFileName(1);
    const std::string note = name + ".closed";
    {
        TInboxFile inbox(1);
        Add(inbox, "a", MessageStatusInbox);
        Add(inbox, "b", MessageStatusInbox);
    }
    ASSERT_TRUE(FileExists(note));
    // The change time is compared too, as it moves even when the modification time is set back,
    // and the nanoseconds catch a write within the same second.
    auto times = [](const std::string& path) {
        struct stat st {};
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        return std::vector<long long>{st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec, st.st_ctim.tv_nsec};
    };
    const std::string bytes = ReadWholeFile(name), noteText = ReadWholeFile(note);
    const auto fileTimes = times(name), noteTimes = times(note);
    {
        TInboxFile inbox(1);
        // With two openers the test covers a close that is not the last as well as the last one.
        TInboxFile other(1);
        EXPECT_EQ(Uidls(inbox), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(Uidls(other), (std::vector<std::string>{"a", "b"}));
        EXPECT_TRUE(inbox.ReadPendingKills().empty());
    }
    EXPECT_EQ(ReadWholeFile(name), bytes);
    EXPECT_EQ(times(name), fileTimes);
    ASSERT_TRUE(FileExists(note));
    EXPECT_EQ(ReadWholeFile(note), noteText);
    EXPECT_EQ(times(note), noteTimes);
    {
        TInboxFile inbox(1);
        TInboxFile other(1);
        // The change comes through the second object while the first stays open. They share one
        // file, so a single change by either is enough to mark it in use.
        Add(other, "c", MessageStatusInbox);
        // What an end here leaves: no note, the flag down.
        EXPECT_FALSE(FileExists(note));
        EXPECT_EQ(ReadWholeFile(name).at(TManyRecordsDataFileHeader::ClosedFlagOffset), '\0');
        Add(inbox, "d", MessageStatusInbox);
        EXPECT_EQ(Uidls(inbox), (std::vector<std::string>{"a", "b", "c", "d"}));
    }
    EXPECT_TRUE(FileExists(note));
    EXPECT_EQ(ReadWholeFile(name).at(TManyRecordsDataFileHeader::ClosedFlagOffset), '\1');
    TInboxFile inbox(1);
    EXPECT_EQ(Uidls(inbox), (std::vector<std::string>{"a", "b", "c", "d"}));
}

// Whatever changed the file after its clean close, the note does not hide
// it: damage is found and repaired, a kill pending is found.
TEST_F(InboxTest, AChangeAfterACleanCloseIsStillFound) {
    struct Case {
        const char* what;
        // Receives the file's bytes and the positions of a, b and c in this order.
        std::function<void(std::string& bytes, const std::vector<int64_t>& at)> change;
        std::vector<std::string> uidls;
        bool damaged;
        std::vector<std::string> pending;
    };
    auto setPendingBit = [](std::string& bytes, int64_t record) {
        // The kind is a 16-bit number stored low byte first, so the byte behind KindOffset holds
        // its upper half and 0x80 there sets bit 15.
        bytes[static_cast<size_t>(record) + TMessageRecord::KindOffset + 1] |= '\x80';
    };
    const Case cases[] = {
        {"a record damaged in place",
         [](std::string& bytes, const std::vector<int64_t>& at) {
             bytes[static_cast<size_t>(at[1]) + 157] = '\xFF';
             bytes[static_cast<size_t>(at[1]) + 158] = '\x7F';
         },
         {"a", "c"}, true, {}},
        {"the end cut off", [](std::string& bytes, const std::vector<int64_t>&) { bytes.resize(bytes.size() - 10); },
         {"a", "b"}, true, {}},
        {"a kill pending written by another program",
         [&](std::string& bytes, const std::vector<int64_t>& at) { setPendingBit(bytes, at[2]); },
         {"a", "b", "c"}, false, {"c"}},
        {"a kill pending, then the program killed",
         [&](std::string& bytes, const std::vector<int64_t>& at) {
             setPendingBit(bytes, at[0]);
             bytes[20] = 0;
         },
         {"a", "b", "c"}, false, {"a"}},
    };
    const std::string name = TInboxFile::InboxFileName(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeleteFile(name);
        for (const auto& copy : DamagedCopies(name)) DeleteFile(copy);
        std::vector<int64_t> at;
        {
            TInboxFile inbox(1);
            for (const char* uidl : {"a", "b", "c"}) at.push_back(Add(inbox, uidl, MessageStatusInbox));
            // Nothing is pending at this point, so a kill found later can only come from the
            // change.
            EXPECT_TRUE(inbox.ReadPendingKills().empty());
        }
        // If the note were missing here, the case could not show that a note does not hide the
        // change.
        ASSERT_TRUE(FileExists(name + ".closed"));
        // At once: in the same tick of the file clock as the close.
        std::string bytes = ReadWholeFile(name);
        // Except for the cut end, the changes keep the length of the file, so its size alone gives
        // no hint.
        c.change(bytes, at);
        WriteWholeFile(name, bytes);

        TInboxFile inbox(1);
        EXPECT_EQ(Uidls(inbox), c.uidls);
        // A pending kill is not damage, so no copy is made for it, even when the closed flag is
        // down.
        EXPECT_EQ(DamagedCopies(name).size(), c.damaged ? 1u : 0u);
        std::vector<std::string> pending;
        for (const auto& p : inbox.ReadPendingKills()) pending.push_back(p.uidl);
        EXPECT_EQ(pending, c.pending);
    }
}

// The tally of pending kills follows every write of the mark word within a
// run and across clean closes: a kill pending is never skipped.
TEST_F(InboxTest, PendingKillsAreFoundAcrossCleanClosesUntilCleared) {
    int64_t b;
    {
        TInboxFile inbox(1);
        Add(inbox, "a", MessageStatusInbox);
        b = Add(inbox, "b", MessageStatusInbox);
        EXPECT_TRUE(inbox.ReadPendingKills().empty());
        Add(inbox, "c", MessageStatusInbox, filtering::PendingKillBits(3, 0, false));
        // c gets its mark through Append and b through a patch, so both ways of writing the word
        // are covered. b had been read as not pending just before.
        ASSERT_TRUE(inbox.WriteKindAt(filtering::PendingKillBits(4, 1, true), b));
    }
    // Each call opens and closes the inbox, so the answer comes from what is on disk and not from
    // an object left open.
    auto pendingUidls = [] {
        TInboxFile inbox(1);
        std::vector<std::string> uidls;
        for (const auto& p : inbox.ReadPendingKills()) uidls.push_back(p.uidl);
        return uidls;
    };
    EXPECT_EQ(pendingUidls(), (std::vector<std::string>{"b", "c"}));
    EXPECT_EQ(pendingUidls(), (std::vector<std::string>{"b", "c"})) << "still noted at the clean close";
    {
        TInboxFile inbox(1);
        // WriteKindAt replaces the whole word, so writing plain spam clears the pending bits of b
        // and leaves those of c.
        ASSERT_TRUE(inbox.WriteKindAt(MessageKindSpam, b));
    }
    EXPECT_EQ(pendingUidls(), (std::vector<std::string>{"c"}));
}
