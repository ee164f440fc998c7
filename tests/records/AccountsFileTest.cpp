/*
 * Exercises TAccountsFile, the store of mail accounts and the program password, against the real
 * bytes of Accounts.dat in the fixture's folder. Most tests work through the object, let it go out
 * of scope or flush it, then read or alter the file directly and open it again, because opening is
 * where packing, repair and journal replay happen. The file is a 61-byte header followed by
 * 3422-byte records, and several tests compute offsets from those two sizes. The later tests cover
 * stray bytes, a killed process and a power cut.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>

#include "FilesFixture.h"
#include "platform/FileSystem.h"
#include "platform/PasswordHash.h"
#include "platform/TestSeam.h"
#include "records/AccountsFile.h"
#include "records/ChangeJournal.h"
#include "records/ProgramsFile.h"
#include "records/UidlFile.h"

using records::DecodeText;
using records::DefaultEventSoundFiles;
using records::GetAccountAttachmentsFolder;
using records::ScrambleKey;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TAccountsFileHeader;
using records::TUidlFile;
using records::evNewMail;
using records::evSpam;

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

namespace {

class AccountsFileTest : public ProgramFolderTest {
protected:
    // The defaults are set first so that the caller's name, host and user stand over them.
    TAccountRecord NewAccount(const std::string& name, const std::string& host, const std::string& user) {
        TAccountRecord r;
        r.SetNewAccountDefaults();
        r.AccountName = name;
        r.IncomingHost = host;
        r.IncomingUserName = user;
        return r;
    }
    // Returns the id that AddAccount stored in the record, or -1 when the account was refused.
    // Tests compare with -1 to prove a refusal.
    int32_t Add(TAccountsFile& f, const std::string& name, const std::string& host, const std::string& user,
                const std::string& address = "") {
        TAccountRecord r = NewAccount(name, host, user);
        r.EmailAddress = address;
        return f.AddAccount(r) ? r.Id : -1;
    }
};

// The program password is the header's last 32 bytes, so it starts at 61 - 32 = 29, the offset
// used when a test cuts it out. Both sizes must follow the file format: the second record, for
// example, starts at 61 + 3422 = 3483.
constexpr size_t kHeader = 61;
constexpr size_t kRecord = 3422;

}  // namespace

// Builds the expected file field by field and compares it byte for byte, so moving, widening or
// reordering a stored field fails here. Such a change would make existing account files
// unreadable.
TEST_F(AccountsFileTest, RecordHasItsExactBytes) {
    TAccountRecord r;
    {
        TAccountsFile f;
        EXPECT_TRUE(SameBytes(Bytes().header("bwkmkaccounts", 0).i32(0).i32(0).text("", 32).str(),
                              ReadWholeFile(Data("Accounts.dat"))));
        r = NewAccount("Home", "pop.example", "me");
        r.IncomingPassword = "pop secret";
        r.OutgoingHost = "smtp.example";
        r.OutgoingUserName = "out";
        r.OutgoingPassword = "smtp secret";
        r.RealName = "Me Myself";
        r.EmailAddress = "me@example.org";
        // A negative interval checks the sign in a two-byte field: -2 is stored as 0xFFFE below
        // and has to come back as -2.
        r.IntervalMinutes = -2;
        r.SpecifiedTime = 0.75;
        ASSERT_TRUE(f.AddAccount(r));
        EXPECT_EQ(r.Id, 1);
    }
    const std::string sounds = Folder() + "Sounds/";
    Bytes g;
    g.i32(60).u8(0).i32(100).i32(10);
    // Each default sound is expected as a full path in a fixed field of 260 bytes, not as the bare
    // file name in the table.
    for (const char* sound : DefaultEventSoundFiles) g.u8(1).text(sounds + sound, 260).u8(0).u8(0);
    g.i32(-1).u8(0).u8(0).text("", 257).text("", 257).text("", 257).text("", 8).u8(0).u8(0);
    Bytes record;
    record.begin().u8(0).i32(1).raw(g.str());
    record.u8(1).text("Home", 256).text("pop.example", 128).i32(110).text("me", 128).scrambled("pop secret", 64);
    record.u8(0).u8(0).u8(0).u8(1).u8(1).text("smtp.example", 128).i32(25).text("out", 128)
        .scrambled("smtp secret", 64);
    record.i32(-1).text("Me Myself", 128).text("me@example.org", 192).text("", 47);
    record.u8(0).u8(0).u16(0xFFFE).u8(0).f64(0.75).u8(1).u8(0).u8(0).u8(0).end();
    // Checks the hand-built record itself before it is compared, which also ties kRecord to the
    // layout spelled out above.
    ASSERT_EQ(record.size(), kRecord);

    std::string file = ReadWholeFile(Data("Accounts.dat"));
    EXPECT_TRUE(SameBytes(Bytes().header("bwkmkaccounts", 1).i32(1).i32(0).text("", 32).raw(record.str()).str(), file));
    // Both account passwords contain "secret", so one search covers the incoming and the outgoing
    // one.
    EXPECT_EQ(file.find("secret"), std::string::npos) << "passwords are scrambled";
    EXPECT_EQ(Mode(Data("Accounts.dat")), 0600);

    // Reading through a new object proves that the scrambling is undone and that the values come
    // from the file, not from the record still in memory.
    TAccountsFile f;
    TAccountRecord back;
    ASSERT_TRUE(f.FindById(back, 1));
    EXPECT_EQ(back.IncomingPassword, "pop secret");
    EXPECT_EQ(back.OutgoingPassword, "smtp secret");
    EXPECT_EQ(back.IntervalMinutes, -2);
    EXPECT_EQ(back.General.GetNewMailSoundPath(), sounds + "New mail 1.wav");
    EXPECT_EQ(back.OutgoingServerRequiresAuthentication, 1);
}

// Two rules are checked on adding and on updating: no two accounts share a name, and no two share
// the pair of incoming host and user. The same user on another host is allowed, as the first two
// accounts show.
TEST_F(AccountsFileTest, NamesAndServerUserPairsAreUniqueIgnoringCase) {
    TAccountsFile f;
    int32_t home = Add(f, "Home", "pop.example", "me");
    EXPECT_EQ(home, 1);
    int32_t arger = Add(f, "Ärger", "pop.other", "me");
    ASSERT_EQ(arger, 2);
    EXPECT_EQ(Add(f, "HOME", "pop.third", "me"), -1);
    EXPECT_EQ(Add(f, "ärger", "pop.third", "me"), -1) << "letter case beyond ASCII";
    // The name is new here; the account is refused for its host and user alone.
    EXPECT_EQ(Add(f, "Work", "POP.EXAMPLE", "ME"), -1);
    int32_t id;
    EXPECT_TRUE(f.FindByName("home", id));
    EXPECT_EQ(id, home);
    EXPECT_TRUE(f.FindByServerAndUser("Pop.Other", "Me", id));
    EXPECT_EQ(id, arger);
    EXPECT_FALSE(f.FindByServerAndUser("pop.other", "you", id));

    // An update must leave the account itself out of the search for duplicates, or no account
    // could be saved under its own name.
    TAccountRecord r;
    ASSERT_TRUE(f.FindById(r, home));
    r.RealName = "changed";
    EXPECT_TRUE(f.UpdateAccount(r, home)) << "its own name and host";
    r.AccountName = "ÄRGER";
    EXPECT_FALSE(f.UpdateAccount(r, home));
    r.AccountName = "Home";
    r.IncomingHost = "pop.other";
    EXPECT_FALSE(f.UpdateAccount(r, home));
    // Reading the record again shows that the two refused updates wrote nothing: the name change
    // from the accepted one is there, the host is still the first.
    ASSERT_TRUE(f.FindById(r, home));
    EXPECT_EQ(r.RealName, "changed");
    EXPECT_EQ(r.IncomingHost, "pop.example");

    EXPECT_TRUE(f.AccountExists(arger));
    EXPECT_TRUE(f.DeleteAccount(arger));
    EXPECT_FALSE(f.AccountExists(arger));
    EXPECT_FALSE(f.DeleteAccount(arger));
    // Id 2 was deleted, yet the next account gets 3.
    EXPECT_EQ(Add(f, "Ärger", "pop.other", "me"), 3) << "ids are not handed out again before a pack";
}

TEST_F(AccountsFileTest, DeletingAnAccountRemovesItsFilesAndAReusedIdStartsClean) {
    // Lays down the files an account can leave behind. The hidden file matters because a folder
    // that still holds one cannot be removed as empty. The inner braces close the TUidlFile before
    // the test goes on.
    auto makeFiles = [&](int32_t id) {
        WriteWholeFile(Mail("Inbox" + std::to_string(id) + ".dat"), "inbox");
        WriteWholeFile(Mail("Inbox" + std::to_string(id) + ".dat.closed"), "note");
        WriteWholeFile(Mail("Uidl" + std::to_string(id) + ".dat.closed"), "note");
        { TUidlFile u(id); u.AddUidl("u1"); }
        std::filesystem::create_directory(GetAccountAttachmentsFolder(id));
        WriteWholeFile(GetAccountAttachmentsFolder(id) + "a.bin", "x");
        WriteWholeFile(GetAccountAttachmentsFolder(id) + ".hidden", "x");
    };
    // True as soon as one of the files is left. A false result therefore proves that all of them
    // are gone, while a true one proves only that something remains.
    auto hasFiles = [&](int32_t id) {
        return platform::FileExists(Mail("Inbox" + std::to_string(id) + ".dat")) ||
               platform::FileExists(Mail("Uidl" + std::to_string(id) + ".dat")) ||
               platform::FileExists(Mail("Inbox" + std::to_string(id) + ".tmp")) ||
               platform::FileExists(Mail("Inbox" + std::to_string(id) + ".dat.closed")) ||
               platform::FileExists(Mail("Uidl" + std::to_string(id) + ".dat.closed")) ||
               platform::FileExists(Mail("Uidl" + std::to_string(id) + ".tmp")) ||
               platform::DirectoryExists(GetAccountAttachmentsFolder(id));
    };
    TAccountsFile f;
    int32_t a = Add(f, "A", "h", "a");
    int32_t b = Add(f, "B", "h", "b");
    makeFiles(a);
    makeFiles(b);
    ASSERT_TRUE(f.DeleteAccount(b));
    EXPECT_FALSE(hasFiles(b));
    EXPECT_TRUE(hasFiles(a)) << "only the deleted account's files go";

    makeFiles(b);  // left behind, say by a crash, with a pack's copy
    WriteWholeFile(Mail("Inbox" + std::to_string(b) + ".tmp"), "old inbox");
    WriteWholeFile(Mail("Uidl" + std::to_string(b) + ".tmp"), "old store");
    // Packing drops the deleted record, so the next account takes id 2 again. By the time Add
    // returns, the leftovers under that id must be gone, or the new account would start with
    // another one's inbox and list of fetched messages.
    ASSERT_TRUE(f.PackNow());
    EXPECT_EQ(Add(f, "C", "h", "c"), b) << "after the pack the id is free again";
    EXPECT_FALSE(hasFiles(b));
}

TEST_F(AccountsFileTest, SwitchingAnAccountChangesOneByteInPlace) {
    TAccountsFile f;
    Add(f, "A", "h", "a");
    int32_t b = Add(f, "B", "h", "b");
    // Flushed before each reading so that the file holds what the object holds, and the comparison
    // sees only the effect of the switch.
    ASSERT_TRUE(f.Flush());
    std::string before = ReadWholeFile(Data("Accounts.dat"));
    ASSERT_TRUE(f.SetAccountActive(false, b));
    ASSERT_TRUE(f.Flush());
    std::string after = ReadWholeFile(Data("Accounts.dat"));
    ASSERT_EQ(before.size(), after.size());
    // Account B is the second record, hence one header and one whole record before its own offset.
    // Comparing every other byte shows that the record was neither rewritten elsewhere nor moved.
    size_t activeByte = kHeader + kRecord + TAccountRecord::ActiveOffset;
    for (size_t i = 0; i < before.size(); ++i)
        if (i != activeByte) {
            ASSERT_EQ(before[i], after[i]) << "offset " << i;
        }
    EXPECT_EQ(before[activeByte], 1);
    EXPECT_EQ(after[activeByte], 0);

    // An unknown id is reported as a failure and must leave the file untouched.
    EXPECT_FALSE(f.SetAccountActive(true, 99));
    ASSERT_TRUE(f.Flush());
    EXPECT_EQ(ReadWholeFile(Data("Accounts.dat")), after);

    TAccountRecord r;
    ASSERT_TRUE(f.FindById(r, b));
    EXPECT_FALSE(r.Active);
    int32_t id;
    EXPECT_TRUE(f.FindByName("B", id)) << "switched-off accounts are still found";
}

TEST_F(AccountsFileTest, ProgramPasswordIsAScrambledSaltedHash) {
    {
        TAccountsFile f;
        EXPECT_FALSE(f.IsProgramPasswordSet());
        // With no password set, the empty text is accepted; once one is set, it is refused like
        // any wrong password.
        EXPECT_TRUE(f.VerifyProgramPassword(""));
        ASSERT_TRUE(f.SetProgramPassword("open sesame"));
        EXPECT_TRUE(f.IsProgramPasswordSet());
        EXPECT_TRUE(platform::IsPasswordHash(f.GetProgramPassword()));
        EXPECT_TRUE(f.VerifyProgramPassword("open sesame"));
        EXPECT_FALSE(f.VerifyProgramPassword("Open sesame"));
        EXPECT_FALSE(f.VerifyProgramPassword(""));
    }
    std::string file = ReadWholeFile(Data("Accounts.dat"));
    std::string field = file.substr(29, 32);
    EXPECT_EQ(file.find("open sesame"), std::string::npos);
    // Decodes the 32 bytes in place. The result must start like a hash and end in a zero byte, so
    // the hash itself has at most 31 characters.
    DecodeText(field.data(), ScrambleKey(), -1);
    EXPECT_EQ(field.substr(0, 3), "$1$") << "the field holds the scrambled hash";
    EXPECT_EQ(field[31], '\0');

    {
        TAccountsFile f;
        std::string stored = f.GetProgramPassword();
        ASSERT_TRUE(f.SetProgramPassword("open sesame"));
        EXPECT_NE(f.GetProgramPassword(), stored) << "a fresh salt every time";
        // An empty password clears the field to 32 zero bytes instead of storing a hash of the
        // empty text, which is how the file tells that none is set.
        ASSERT_TRUE(f.SetProgramPassword(""));
        EXPECT_FALSE(f.IsProgramPasswordSet());
        ASSERT_TRUE(f.Flush());
        EXPECT_TRUE(SameBytes(std::string(32, '\0'), ReadWholeFile(Data("Accounts.dat")).substr(29, 32)));

        // A field written with the password itself still lets its owner in.
        TAccountsFileHeader::WritePassword(f.Stream, "plain");
        // VerifyProgramPassword can change the file, so the order counts. A wrong guess, here one
        // that merely begins with the password, fails and leaves the plain text in place; the
        // right one succeeds and replaces it with a hash.
        EXPECT_FALSE(f.VerifyProgramPassword("plainer"));
        EXPECT_EQ(f.GetProgramPassword(), "plain");
        EXPECT_TRUE(f.VerifyProgramPassword("plain"));
        EXPECT_TRUE(platform::IsPasswordHash(f.GetProgramPassword())) << "hashed from now on";
        EXPECT_TRUE(f.VerifyProgramPassword("plain"));
    }
}

TEST_F(AccountsFileTest, PackKeepsTheProgramPasswordOfASoundFileOnly) {
    std::string stored;
    {
        TAccountsFile f;
        Add(f, "A", "h", "a");
        int32_t b = Add(f, "B", "h", "b");
        ASSERT_TRUE(f.SetProgramPassword("pw"));
        stored = f.GetProgramPassword();
        ASSERT_TRUE(f.DeleteAccount(b));
    }
    // Left open: the first opener packs it and keeps the password.
    std::string file = ReadWholeFile(Data("Accounts.dat"));
    // Clearing byte 20 makes the file look as if its last user never closed it, which sends the
    // next open down the packing path.
    file[20] = 0;
    WriteWholeFile(Data("Accounts.dat"), file);
    {
        TAccountsFile f;
        // 61 + 3422 = 3483 bytes: the header and account A, with nothing left of the deleted B.
        EXPECT_EQ(ReadWholeFile(Data("Accounts.dat")).size(), kHeader + kRecord) << "packed";
        EXPECT_EQ(f.GetProgramPassword(), stored);
        EXPECT_TRUE(f.VerifyProgramPassword("pw"));
    }
    // A first record that does not begin with its marker: the password goes.
    file = ReadWholeFile(Data("Accounts.dat"));
    file[20] = 0;
    // The first byte after the header is where account A's record begins. With it overwritten, the
    // open finds no accounts and does not carry the password over.
    file[kHeader] = 0;
    WriteWholeFile(Data("Accounts.dat"), file);
    {
        TAccountsFile f;
        EXPECT_FALSE(f.IsProgramPasswordSet());
        EXPECT_TRUE(f.IsEmpty());
        // Set again so that the next case has a password to lose.
        ASSERT_TRUE(f.SetProgramPassword("pw"));
    }
    // A wrong signature: the password goes too.
    file = ReadWholeFile(Data("Accounts.dat"));
    // Changes only the case of the first letter, so the signature is compared exactly. The open
    // then starts a new file with the right signature.
    file[0] = 'B';
    WriteWholeFile(Data("Accounts.dat"), file);
    TAccountsFile f;
    EXPECT_FALSE(f.IsProgramPasswordSet());
    EXPECT_EQ(ReadWholeFile(Data("Accounts.dat")).substr(0, 13), "bwkmkaccounts");
}

TEST_F(AccountsFileTest, UniqueAccountNamesForImports) {
    TAccountsFile f;
    Add(f, "Mail", "pop.one", "u", "me@one.example");
    Add(f, "Other", "pop.two", "u");
    EXPECT_EQ(f.MakeUniqueAccountName("Free"), "Free");
    EXPECT_EQ(f.MakeUniqueAccountName("mail"), "me@one.example");
    Add(f, "me@one.example", "pop.three", "u");
    EXPECT_EQ(f.MakeUniqueAccountName("Mail"), "me@one.example1");
    Add(f, "me@one.example1", "pop.four", "u");
    EXPECT_EQ(f.MakeUniqueAccountName("Mail"), "me@one.example2");
    EXPECT_EQ(f.MakeUniqueAccountName("Other"), "pop.two") << "no address: the host";
}

TEST_F(AccountsFileTest, AssignCopiesEverythingButIdStatusAndReservedText) {
    TAccountRecord a = NewAccount("A", "h", "u");
    a.Id = 4;
    a.Reserved = "mine";
    a.General.Reserved = "mine";
    TAccountRecord b = NewAccount("B", "h2", "u2");
    b.Id = 9;
    b.Reserved = "theirs";
    b.General.Reserved = "theirs";
    ASSERT_TRUE(b.General.SetSpamSoundPath("/x/y.wav"));
    // A bare file name, unlike the full path set for spam above. Assign is expected to put the
    // Sounds folder before this one and leave the other as it is.
    b.General.Events[evNewMail].SoundFile = "Ding.wav";
    b.IncomingPassword = "pw";
    a.Assign(b);
    EXPECT_EQ(a.Id, 4);
    EXPECT_EQ(a.Reserved, "mine");
    EXPECT_EQ(a.General.Reserved, "mine");
    EXPECT_EQ(a.AccountName, "B");
    EXPECT_EQ(a.IncomingPassword, "pw");
    EXPECT_EQ(a.General.Events[evSpam].SoundFile, "/x/y.wav");
    EXPECT_EQ(a.General.Events[evNewMail].SoundFile, Folder() + "Sounds/Ding.wav") << "stored as a full path";
}

TEST_F(AccountsFileTest, AStrayByteHidesNoLaterAccount) {
    {
        TAccountsFile f;
        ASSERT_EQ(Add(f, "One", "pop.one", "me"), 1);
        ASSERT_EQ(Add(f, "Two", "pop.two", "me"), 2);
        ASSERT_EQ(Add(f, "Three", "pop.three", "me"), 3);
    }
    std::string bytes = ReadWholeFile(Data("Accounts.dat"));
    ASSERT_EQ(bytes.size(), kHeader + 3 * kRecord);
    // The extra byte goes in at 61 + 3422 = 3483, between the first and second records, and shifts
    // both later ones by one. A reader that only stepped from record to record by their size would
    // miss them.
    bytes.insert(kHeader + kRecord, 1, '\0');
    WriteWholeFile(Data("Accounts.dat"), bytes);
    TAccountsFile f;
    int32_t id;
    EXPECT_TRUE(f.FindByName("Two", id));
    EXPECT_TRUE(f.FindByName("Three", id));
    // The id must be the stored one, not a position worked out from the shifted offset.
    EXPECT_EQ(id, 3);
    TAccountRecord r;
    EXPECT_TRUE(f.FindById(r, 3));
}

TEST_F(AccountsFileTest, AnUpdateIsInTheFileWhenTheCallReturns) {
    int32_t id;
    {
        TAccountsFile f;
        id = Add(f, "Home", "pop.example", "me");
        ASSERT_GT(id, 0);
    }
    // A process killed right after the update returned, its file still open.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child ends through _exit or SIGKILL, so no destructor runs and closing the file cannot
    // be what saves the change. Exit codes 1 and 2 tell a failed lookup from a failed update, and
    // 3 means that the kill did not take effect.
    if (child == 0) {
        TAccountsFile f;
        TAccountRecord r;
        if (!f.FindById(r, id)) _exit(1);
        r.RealName = "updated";
        if (!f.UpdateAccount(r, id) || !f.SetAccountActive(false, id)) _exit(2);
        kill(getpid(), SIGKILL);
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Any other ending means the child never reached the kill, and the checks below would prove
    // nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "exit status " << status;
    TAccountsFile f;
    TAccountRecord r;
    ASSERT_TRUE(f.FindById(r, id));
    EXPECT_EQ(r.RealName, "updated");
    EXPECT_FALSE(r.Active);
}

// A power cut while an account's change was on its way to the disk. The
// second record straddles a page boundary, so its two pages can reach the
// disk one without the other. The change goes first to the file's journal,
// which is synced, then to the file, which is synced: cut before the journal
// is whole, the file is its old self; cut after, its next open writes the
// change whole. Either way nothing is damaged.
TEST_F(AccountsFileTest, AChangeCutShortByAPowerCutIsItsOldOrItsNewWholeSelf) {
    int32_t id;
    {
        TAccountsFile f;
        ASSERT_GT(Add(f, "Home", "pop.example", "me"), 0);
        id = Add(f, "Work", "pop.work.example", "me");
        ASSERT_GT(id, 0);
    }
    const std::string name = Data("Accounts.dat");
    const std::string journal = records::ChangeJournalName(name);
    const size_t second = kHeader + kRecord;
    // The second record runs from 3483 to 6905 and so crosses the page boundary at 4096. The test
    // has no meaning without that, so it stops here if the sizes ever change.
    ASSERT_TRUE(second < 4096 && second + kRecord > 4096);
    const std::string old = ReadWholeFile(name);
    // At the file's sync the journal is on the disk and the change only in
    // the cache: the moment a cut can tear it.
    std::vector<std::string> syncs;
    std::string cached, journaled;
    {
        // The seam reports each sync by its path and returns 0 to let it go on. It is declared
        // before the file object and so outlives it, which means that syncs made on opening and
        // closing are recorded too.
        const platform::TTestSeamScope seam([&](platform::TTestSeam& with) {
            with.SyncFailure = [&](const std::string& path) {
                syncs.push_back(path);
                // Only the first sync of the accounts file is captured; a later one would find the
                // journal already emptied.
                if (path == name && journaled.empty()) {
                    journaled = ReadWholeFile(journal);
                    cached = ReadWholeFile(name);
                }
                return 0;
            };
        });
        TAccountsFile f;
        TAccountRecord r;
        ASSERT_TRUE(f.FindById(r, id));
        r.IncomingPort = 1110;
        ASSERT_TRUE(f.UpdateAccount(r, id));
    }
    // The whole run makes exactly two syncs, the journal first. In the other order a cut could
    // tear the file with no whole copy of the change to mend it from.
    EXPECT_EQ(syncs, (std::vector<std::string>{journal, name}));
    ASSERT_EQ(cached.size(), old.size());
    EXPECT_EQ(ReadWholeFile(journal), "") << "emptied once the change is on the disk";

    // The record's first page as it was, its second page new; the file in use.
    std::string torn = old;
    // Bytes up to 4095 stay old and those from 4096 on are new, as if only the second page had
    // reached the disk.
    std::copy(cached.begin() + 4096, cached.end(), torn.begin() + 4096);
    torn[records::TDataFileHeader::ClosedFlagOffset] = 0;
    std::string before = old;
    before[records::TDataFileHeader::ClosedFlagOffset] = 0;
    struct Case {
        const char* cut;
        std::string file, journal;
        int32_t port;
    };
    // A whole journal is replayed and gives the new port 1110. One that lacks its last 100 bytes,
    // or is empty, must be ignored, which leaves the default port 110.
    const Case cases[] = {
        {"while the file's pages were written", torn, journaled, 1110},
        {"while the journal was written", before, journaled.substr(0, journaled.size() - 100), 110},
        {"before the journal was written", before, "", 110},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cut);
        // Both files have to be in place before the object is constructed, since the open is what
        // reads the journal.
        WriteWholeFile(name, c.file);
        WriteWholeFile(journal, c.journal);
        TAccountsFile f;
        TAccountRecord r;
        ASSERT_TRUE(f.FindById(r, id));
        EXPECT_EQ(r.IncomingPort, c.port);
        EXPECT_EQ(r.AccountName, "Work");
        int32_t home;
        EXPECT_TRUE(f.FindByName("Home", home));
        // The journal is emptied in each case, also when it was cut short and not used, so no
        // later open can replay it.
        EXPECT_EQ(ReadWholeFile(journal), "");
        // No file with ".damaged" in its name may appear: the open has to recover through the
        // journal, not by setting the file aside.
        for (const auto& entry : std::filesystem::directory_iterator(Data("")))
            EXPECT_EQ(entry.path().filename().string().find(".damaged"), std::string::npos) << entry.path();
    }
}
