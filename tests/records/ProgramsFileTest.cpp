/*
 * Exercises the program list kept in Programs.dat: its exact bytes, the rules that keep names and
 * paths unique, the default mail program, and the references that accounts and default properties
 * hold to its entries. The fixture tests open TProgramsFile on a program folder of their own, and
 * inner blocks end one file object's life where a later step has to open the file afresh.
 * References run both ways: writing an account or the defaults adds missing programs to the list,
 * and deleting a program clears it from those records.
 */
#include <gtest/gtest.h>

#include "FilesFixture.h"
#include "platform/Hooks.h"
#include "records/AccountsFile.h"
#include "records/DefaultAccountPropertiesFile.h"
#include "records/ProgramsFile.h"

using records::CapitalizeIfAllCapitals;
using records::IsAllCapitals;
using records::ProgramNameFromPath;
using records::ProgramTypeMailProgram;
using records::ProgramTypeWebpage;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TDefaultAccountPropertiesFile;
using records::TDefaultAccountPropertiesRecord;
using records::TGeneralAccountProperties;
using records::TManyRecordsDataFileHeader;
using records::TProgramRecord;
using records::TProgramsFile;
using records::TProgramsFileHeader;
using records::evSpam;

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

namespace {

class ProgramsFileTest : public ProgramFolderTest {};

// Returns the id that AddProgram stored in the record, or -1 when the entry was refused. Callers
// rely on real ids starting at 0.
int32_t Add(TProgramsFile& f, uint8_t type, const std::string& name, const std::string& path) {
    TProgramRecord r;
    r.Type = type;
    r.Name = name;
    r.Path = path;
    return f.AddProgram(r) ? r.Id : -1;
}

// Walks the list from First to Eof and closes the scan with EndScan. Deleted entries are not
// visited, even before a pack, so this counts what is still listed.
int CountEntries(TProgramsFile& f) {
    int n = 0;
    TProgramRecord r;
    f.First();
    while (!f.Eof()) {
        f.Read(r);
        ++n;
        f.Next();
    }
    f.EndScan();
    return n;
}

}  // namespace

TEST_F(ProgramsFileTest, NewFileAndRecordHaveTheirExactBytes) {
    {
        TProgramsFile f;
        EXPECT_TRUE(f.IsNew);
        // The file object is still open, so the header of a new file has to be on disk at once and
        // not just after closing.
        EXPECT_TRUE(SameBytes(Bytes().header("bwkmkprograms", 0).i32(0).i32(0).i32(-1).str(),
                              ReadWholeFile(Data("Programs.dat"))));
        EXPECT_EQ(f.GetDefaultProgramId(), -1);

        TProgramRecord r;
        r.Type = ProgramTypeMailProgram;
        r.Name = "Mutt";
        r.Path = "/usr/bin/mutt";
        r.Parameters = "-y";
        r.StartFolder = "/home/u/";
        r.RunMode = 2;
        r.Comment = "console";
        ASSERT_TRUE(f.AddProgram(r));
        EXPECT_EQ(r.Id, 0) << "the first entry of a file gets id 0";
    }
    std::string file = ReadWholeFile(Data("Programs.dat"));
    Bytes record;
    // The fields add up to 1555 bytes (1+4+1, three texts of 260, 256, 1 and 512), and begin and
    // end supply the other 4 of the 1559. Each text has a fixed width whatever its length.
    record.begin().u8(0).i32(0).u8(0).text("Mutt", 260).text("/usr/bin/mutt", 260).text("-y", 256)
        .text("/home/u/", 260).u8(2).text("console", 512).end();
    // Checks the expected bytes themselves first, so a slip in the layout above is not mistaken
    // for a fault in the file.
    ASSERT_EQ(record.size(), 1559u);
    EXPECT_TRUE(SameBytes(Bytes().header("bwkmkprograms", 1).i32(1).i32(0).i32(-1).raw(record.str()).str(), file));
    // Read and write for the owner, nothing for anyone else.
    EXPECT_EQ(Mode(Data("Programs.dat")), 0600);
}

TEST_F(ProgramsFileTest, FindOrAddNamesProgramsAfterTheirFolderAndFindsThemByTheirExactPath) {
    TProgramsFile f;
    // The name comes from the folder, not the file: BAT is all capitals and becomes "Bat". The
    // start folder is the path up to and including its last slash.
    int32_t bat = f.FindOrAddProgram(ProgramTypeMailProgram, "/opt/BAT/bat");
    ASSERT_EQ(bat, 0);
    TProgramRecord r;
    ASSERT_TRUE(f.FindById(r, bat));
    EXPECT_EQ(r.Name, "Bat");
    EXPECT_EQ(r.StartFolder, "/opt/BAT/");
    EXPECT_EQ(r.Path, "/opt/BAT/bat");

    // A known path returns the id of its entry and adds nothing.
    EXPECT_EQ(f.FindOrAddProgram(ProgramTypeMailProgram, "/opt/BAT/bat"), bat);
    EXPECT_EQ(f.FindOrAddProgram(ProgramTypeMailProgram, "/OPT/bat/BAT"), -1)
        << "another file (paths are case-sensitive), whose name \"bat\" is taken";
    EXPECT_EQ(f.FindOrAddProgram(ProgramTypeMailProgram, "/usr/local/bat/other"), -1)
        << "a second program whose folder has the same name cannot be added";
    // The two refused calls must leave no entry behind.
    EXPECT_EQ(CountEntries(f), 1);

    int32_t mutt = f.FindOrAddProgram(ProgramTypeMailProgram, "/usr/bin/mutt");
    ASSERT_TRUE(f.FindById(r, mutt));
    EXPECT_EQ(r.Name, "mutt") << "programs in a bin folder are named after themselves";

    // A web page has no folder to be named after, so its address serves as its name and the start
    // folder stays empty.
    int32_t page = f.FindOrAddProgram(ProgramTypeWebpage, "https://mail.example/");
    ASSERT_TRUE(f.FindById(r, page));
    EXPECT_EQ(r.Type, ProgramTypeWebpage);
    EXPECT_EQ(r.Name, "https://mail.example/");
    EXPECT_EQ(r.StartFolder, "");
}

TEST_F(ProgramsFileTest, NamesAndPathsAreUniqueWithinATypeOnly) {
    TProgramsFile f;
    int32_t a = Add(f, ProgramTypeMailProgram, "Mailer", "/opt/a");
    ASSERT_GE(a, 0);
    // Names are compared without regard to letter case, unlike the paths below.
    EXPECT_EQ(Add(f, ProgramTypeMailProgram, "MAILER", "/opt/b"), -1);
    EXPECT_GE(Add(f, ProgramTypeMailProgram, "Other", "/OPT/A"), 0) << "paths compare exactly";
    EXPECT_EQ(Add(f, ProgramTypeMailProgram, "Third", "/opt/a"), -1);
    int32_t page = Add(f, ProgramTypeWebpage, "Mailer", "/opt/a");
    EXPECT_GE(page, 0) << "a web page may share a mail program's name and path";
    int32_t b = Add(f, ProgramTypeMailProgram, "Second", "/opt/b");
    ASSERT_GE(b, 0);

    TProgramRecord r;
    r.Type = ProgramTypeMailProgram;
    r.Name = "mailer";
    r.Path = "/opt/a2";
    // An entry is not compared with itself, otherwise no update could keep its name.
    EXPECT_TRUE(f.UpdateProgram(r, a)) << "its own name in other letter case";
    // Entry a now holds "mailer" and "/opt/a2", so the same record offered for b clashes.
    EXPECT_FALSE(f.UpdateProgram(r, b)) << "another entry's name";

    EXPECT_EQ(f.MakeUniqueName(ProgramTypeWebpage, "Fresh"), "Fresh");
    EXPECT_EQ(f.MakeUniqueName(ProgramTypeWebpage, "Mailer"), "Mailer1");
    Add(f, ProgramTypeWebpage, "Mailer1", "u1");
    // Numbers are tried from 1 upwards, ignoring letter case: "Mailer" and "Mailer1" are taken, so
    // 2 is next. The result keeps the letters as passed in.
    EXPECT_EQ(f.MakeUniqueName(ProgramTypeWebpage, "mailer"), "mailer2");
    EXPECT_EQ(f.MakeUniqueName(ProgramTypeMailProgram, "Second"), "Second1");
    EXPECT_EQ(f.MakeUniqueName(ProgramTypeWebpage, "Second"), "Second") << "held only by a mail program";
    Add(f, ProgramTypeWebpage, std::string(259, 'x'), "u2");
    // The name is taken, and adding a digit would make 260 characters. The empty result tells the
    // caller that there is no name to use.
    EXPECT_EQ(f.MakeUniqueName(ProgramTypeWebpage, std::string(259, 'x')), "") << "no candidate fits 259 characters";
}

TEST(ProgramNames, CapitalsAndFolderNames) {
    // Text counts as all capitals when it is not empty and has no small letters, so digits alone
    // qualify. Each word then keeps its first letter and the rest becomes small, also outside
    // ASCII.
    struct Case {
        const char* text;
        bool allCapitals;
        const char* capitalized;
    } cases[] = {
        {"OUTLOOK EXPRESS", true, "Outlook Express"},
        {"Outlook EXPRESS", false, "Outlook EXPRESS"},
        {"12345", true, "12345"},
        {"", false, ""},
        {"ÄRGER MAIL", true, "Ärger Mail"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsAllCapitals(c.text), c.allCapitals) << c.text;
        EXPECT_EQ(CapitalizeIfAllCapitals(c.text), c.capitalized) << c.text;
    }
    // The last folder gives the name, unless it is bin or sbin or there is none; then the file
    // name does. Names in all capitals are capitalized either way, as SENDMAIL shows.
    struct PathCase {
        const char* path;
        const char* name;
    } paths[] = {
        {"/opt/THUNDERBIRD/thunderbird", "Thunderbird"},
        {"/usr/bin/claws-mail", "claws-mail"},
        {"/usr/sbin/SENDMAIL", "Sendmail"},
        {"/evolution", "evolution"},
        {"kmail", "kmail"},
        {"/opt/x/", "x"},
        {"/opt/MAIL TOOL/run", "Mail Tool"},
    };
    for (const auto& p : paths) EXPECT_EQ(ProgramNameFromPath(p.path), p.name) << p.path;
}

TEST_F(ProgramsFileTest, DefaultProgramSurvivesAPackOnlyWhileItIsListed) {
    int32_t a, b;
    {
        TProgramsFile f;
        a = Add(f, ProgramTypeMailProgram, "A", "/opt/a/a");
        b = Add(f, ProgramTypeMailProgram, "B", "/opt/b/b");
        int32_t page = Add(f, ProgramTypeWebpage, "P", "https://p.example/");
        // Any listed id can be stored; the type is checked when the default is read back.
        ASSERT_TRUE(f.SetDefaultProgramId(page));
        EXPECT_EQ(f.GetDefaultProgramId(), -1) << "a web page is no default mail program";
        ASSERT_TRUE(f.SetDefaultProgramId(b));
        EXPECT_EQ(f.GetDefaultProgramId(), b);
        ASSERT_TRUE(f.DeleteById(a));
        ASSERT_TRUE(f.PackNow());
        // The pack removes a from in front of b, so the default has to be held by id and not by
        // position in the file.
        EXPECT_EQ(f.GetDefaultProgramId(), b);
        EXPECT_EQ(CountEntries(f), 2);

        ASSERT_TRUE(f.DeleteProgram(b));
        // The getter checks that the entry is still listed, so the answer changes at once although
        // the header still holds the id.
        EXPECT_EQ(f.GetDefaultProgramId(), -1);
        EXPECT_EQ(TProgramsFileHeader::ReadDefaultProgramId(f.Stream), b) << "the header keeps it until a pack";
        ASSERT_TRUE(f.PackNow());
        EXPECT_EQ(TProgramsFileHeader::ReadDefaultProgramId(f.Stream), -1);
    }
}

TEST_F(ProgramsFileTest, FirstOpenOfAFileLeftOpenPacksItAndKeepsTheDefault) {
    int32_t b;
    {
        TProgramsFile f;
        int32_t a = Add(f, ProgramTypeMailProgram, "A", "/opt/a/a");
        b = Add(f, ProgramTypeMailProgram, "B", "/opt/b/b");
        ASSERT_TRUE(f.SetDefaultProgramId(b));
        // Leaves a deleted record in the file, which gives the pack below something to remove.
        ASSERT_TRUE(f.DeleteById(a));
    }
    std::string bytes = ReadWholeFile(Data("Programs.dat"));
    // The byte is changed after the object has closed the file, so the next open finds the mark of
    // a file that was not closed.
    bytes[20] = 0;  // left open
    WriteWholeFile(Data("Programs.dat"), bytes);
    // The constructor does the packing; nothing below asks for it.
    TProgramsFile f;
    EXPECT_EQ(CountEntries(f), 1);
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadDeletedCount(f.Stream), 0u) << "packed";
    EXPECT_EQ(f.GetDefaultProgramId(), b);
}

TEST_F(ProgramsFileTest, DeletingAnEntryClearsItFromAccountsAndDefaults) {
    {
        // The defaults have to be stored before the account is made, because SetNewAccountDefaults
        // takes the mail program from them.
        TDefaultAccountPropertiesFile defaults;
        TDefaultAccountPropertiesRecord d;
        d.SetDefaults();
        d.General.MailProgramPath = "/opt/mailer/run";
        ASSERT_TRUE(defaults.WriteRecord(d));
    }
    int32_t accountId;
    {
        TAccountsFile accounts;
        TAccountRecord r;
        r.SetNewAccountDefaults();
        r.AccountName = "Home";
        r.IncomingHost = "pop.example";
        r.IncomingUserName = "me";
        r.WebpageUrl = "https://webmail.example/";
        EXPECT_EQ(r.General.MailProgramPath, "/opt/mailer/run") << "a new account takes the default mail program";
        // Storing the account also lists its web page in Programs.dat, where the test looks it up
        // next.
        ASSERT_TRUE(accounts.AddAccount(r));
        accountId = r.Id;
    }
    int32_t mailer, page;
    {
        TProgramsFile f;
        ASSERT_TRUE(f.FindIdByPath(ProgramTypeMailProgram, "/opt/mailer/run", mailer));
        ASSERT_TRUE(f.FindIdByPath(ProgramTypeWebpage, "https://webmail.example/", page));
        // The defaults and the account name the same mail program, yet it has one entry; the other
        // is the web page.
        EXPECT_EQ(CountEntries(f), 2) << "writing the records listed the program and the page once";
    }
    {
        TAccountsFile accounts;
        TAccountRecord r;
        ASSERT_TRUE(accounts.FindById(r, accountId));
        // The account was written with a path and an address; reading it gives the ids and names
        // of the entries made for them.
        EXPECT_EQ(r.General.MailProgramId, mailer);
        EXPECT_EQ(r.General.MailProgramName, "mailer");
        EXPECT_EQ(r.WebpageId, page);
        EXPECT_EQ(r.WebpageName, "https://webmail.example/");
    }
    {
        TProgramsFile f;
        // DeleteProgram does more than remove the entry: it also clears the references checked
        // below. The accounts and defaults objects are gone by now, so it works on their files.
        ASSERT_TRUE(f.DeleteProgram(mailer));
        ASSERT_TRUE(f.DeleteProgram(page));
        EXPECT_EQ(CountEntries(f), 0);
    }
    // New objects read the records again, so the checks see what was stored and not an old copy.
    TAccountsFile accounts;
    TAccountRecord r;
    ASSERT_TRUE(accounts.FindById(r, accountId));
    EXPECT_EQ(r.General.MailProgramId, -1);
    EXPECT_EQ(r.WebpageId, -1);
    // The address is cleared along with the id; left in place, it would still point to the deleted
    // page.
    EXPECT_EQ(r.WebpageUrl, "");
    TDefaultAccountPropertiesFile defaults;
    TDefaultAccountPropertiesRecord d;
    defaults.ReadRecord(d);
    EXPECT_EQ(d.General.MailProgramId, -1);
    EXPECT_EQ(d.General.MailProgramPath, "");
}

TEST_F(ProgramsFileTest, APathLongerThanItsFieldIsRefusedWithAMessage) {
    // Collects the messages so the test can count them; each refusal must tell the user once.
    struct TRecordingHooks : platform::TUiHooks {
        void ShowMessage(platform::TMessageKind, const std::string&, const std::string& text) override {
            messages.push_back(text);
        }
        std::vector<std::string> messages;
    } hooks;
    platform::SetUiHooks(&hooks);
    TProgramsFile f;
    // 1 + 258 = 259 characters, the most a field of 260 bytes holds beside its closing zero byte.
    // One more is too long.
    const std::string fits = "/" + std::string(258, 'p');
    const std::string tooLong = fits + "q";
    EXPECT_GE(Add(f, ProgramTypeMailProgram, "Fits", fits), 0);
    EXPECT_TRUE(hooks.messages.empty());
    EXPECT_EQ(Add(f, ProgramTypeMailProgram, "Long", tooLong), -1);
    // 10 + 260 = 270 characters, refused for a web address as well.
    EXPECT_EQ(f.FindOrAddProgram(ProgramTypeWebpage, "https://x/" + std::string(260, 'u')), -1);
    TProgramRecord r;
    r.Name = "Start";
    r.Path = "/bin/true";
    // The path itself fits here, so the start folder alone causes the refusal.
    r.StartFolder = tooLong;
    EXPECT_FALSE(f.AddProgram(r));
    EXPECT_EQ(hooks.messages.size(), 3u);
    EXPECT_NE(hooks.messages[0].find(tooLong), std::string::npos);
    EXPECT_EQ(CountEntries(f), 1) << "nothing cut and stored";

    TGeneralAccountProperties g;
    g.SetDefaults();
    // A refused sound path returns false and changes nothing, so the default sound is still there
    // on the next line.
    EXPECT_FALSE(g.SetSpamSoundPath(tooLong));
    EXPECT_EQ(g.Events[evSpam].SoundFile, "Spam 1.wav") << "the event keeps its sound";
    EXPECT_TRUE(g.SetSpamSoundPath(fits));
    EXPECT_EQ(g.Events[evSpam].SoundFile, fits);
    // The hooks object lives on this test's stack, so the global pointer to it must be cleared
    // first.
    platform::SetUiHooks(nullptr);
}
