/*
 * Pins the stored form of the default account properties byte by byte, then checks what reading,
 * writing and damage do to it. Most tests construct a file object in a scope of its own, let it
 * close on leaving, and then compare the file on disk with bytes built independently by
 * DefaultBlock and the Bytes builder, or patch it at fixed offsets before opening it again. The
 * record tests also follow a mail program's path into the programs file and back through its id.
 * The last test works on the properties in memory and covers how sound paths are shortened and
 * events copied.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "FilesFixture.h"
#include "platform/FileSystem.h"
#include "records/DefaultAccountPropertiesFile.h"
#include "records/ProgramsFile.h"

using records::DefaultEventSoundFiles;
using records::TDefaultAccountPropertiesFile;
using records::TDefaultAccountPropertiesRecord;
using records::TGeneralAccountProperties;
using records::TProgramRecord;
using records::TProgramsFile;
using records::evFriend;
using records::evSpam;

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

namespace {

class DefaultPropertiesTest : public ProgramFolderTest {};

// The stored block with the defaults, a mail-program id and a dial-up password.
std::string DefaultBlock(int32_t mailProgramId = -1, const std::string& password = "") {
    // Offsets count from the start of the block: timeout at 0, retrieve mode at 4, top lines at 5,
    // and the sounds from 13. Tests that patch the file add 23 to them, for the 21-byte header and
    // the 2-byte begin marker.
    Bytes b;
    b.i32(60).u8(0).i32(100).i32(10);
    // Each sound takes 1 + 260 + 1 + 1 = 263 bytes, so the five defaults end at 13 + 5 * 263 =
    // 1328, where the mail-program id starts.
    for (const char* sound : DefaultEventSoundFiles) b.u8(1).text(sound, 260).u8(0).u8(0);
    // The password field is scrambled even when empty, so it can't be written as plain zeros like
    // its neighbours.
    b.i32(mailProgramId).u8(0).u8(0).text("", 257).text("", 257).scrambled(password, 257).text("", 8).u8(0).u8(0);
    return b.str();
}

}  // namespace

TEST_F(DefaultPropertiesTest, NewFileHoldsTheDefaultBlock) {
    { TDefaultAccountPropertiesFile f; }
    std::string block = DefaultBlock();
    ASSERT_EQ(block.size(), 2115u);
    std::string expected = Bytes().header("bwkmkdap", 1).begin().raw(block).end().str();
    // 21 header bytes, 2 for the begin marker, 2115 for the block and 2 for the end marker.
    ASSERT_EQ(expected.size(), 2140u);
    EXPECT_TRUE(SameBytes(expected, ReadWholeFile(Data("DefaultAccountProperties.dat"))));
    EXPECT_EQ(Mode(Data("DefaultAccountProperties.dat")), 0600);
}

TEST_F(DefaultPropertiesTest, BlockRoundTripsWithItsMailProgramAndScrambledPassword) {
    {
        TDefaultAccountPropertiesFile f;
        TDefaultAccountPropertiesRecord r;
        r.SetDefaults();
        r.General.MailProgramPath = "/opt/Mailer/mailer";
        r.General.DialUpPassword = "dial secret";
        ASSERT_TRUE(f.WriteRecord(r));
        // The path was given without an id; writing registers the program and puts its new id back
        // into the caller's record.
        EXPECT_EQ(r.General.MailProgramId, 0);
    }
    std::string file = ReadWholeFile(Data("DefaultAccountProperties.dat"));
    EXPECT_TRUE(SameBytes(Bytes().header("bwkmkdap", 1).begin().raw(DefaultBlock(0, "dial secret")).end().str(), file));
    EXPECT_EQ(file.find("dial secret"), std::string::npos);
    {
        TProgramsFile programs;
        TProgramRecord entry;
        ASSERT_TRUE(programs.FindById(entry, 0));
        EXPECT_EQ(entry.Name, "Mailer");
        EXPECT_EQ(entry.Path, "/opt/Mailer/mailer");
    }
    TDefaultAccountPropertiesFile f;
    TDefaultAccountPropertiesRecord r;
    f.ReadRecord(r);
    EXPECT_TRUE(r.IsValid());
    // The block holds just the id, so path and name have to come back through the programs file.
    EXPECT_EQ(r.General.MailProgramPath, "/opt/Mailer/mailer");
    EXPECT_EQ(r.General.MailProgramName, "Mailer");
    EXPECT_EQ(r.General.DialUpPassword, "dial secret");
    EXPECT_EQ(r.General.ServerTimeout, 60);
}

TEST_F(DefaultPropertiesTest, RawBytesAndRemovedProgramsReadAsStored) {
    { TDefaultAccountPropertiesFile f; }
    std::string file = ReadWholeFile(Data("DefaultAccountProperties.dat"));
    file[23 + 4] = 7;                                // retrieve mode
    file[23 + 1328] = 5;                             // a mail-program id nobody has
    // The stored default is -1, four bytes of 0xFF. With the low byte alone set to 5 the id would
    // read as -251, so the upper three are cleared too.
    file[23 + 1328 + 1] = file[23 + 1328 + 2] = file[23 + 1328 + 3] = 0;
    WriteWholeFile(Data("DefaultAccountProperties.dat"), file);
    TDefaultAccountPropertiesFile f;
    TDefaultAccountPropertiesRecord r;
    f.ReadRecord(r);
    // An unusual mode is handed over unchanged, and an unknown id keeps its value with an empty
    // path.
    EXPECT_EQ(r.General.RetrieveMode, 7);
    EXPECT_EQ(r.General.MailProgramId, 5);
    EXPECT_EQ(r.General.MailProgramPath, "");

    ASSERT_TRUE(f.RemoveMailProgram(6));
    // Comparison starts at 21, past the header, because the closed byte at 20 can differ while f
    // is open.
    EXPECT_EQ(ReadWholeFile(Data("DefaultAccountProperties.dat")).substr(21), file.substr(21))
        << "another program's id writes nothing";
    ASSERT_TRUE(f.RemoveMailProgram(5));
    f.ReadRecord(r);
    EXPECT_EQ(r.General.MailProgramId, -1);
}

TEST_F(DefaultPropertiesTest, FirstOpenRebuildsADamagedFile) {
    {
        TDefaultAccountPropertiesFile f;
        TDefaultAccountPropertiesRecord r;
        r.SetDefaults();
        r.General.TopLines = 42;
        ASSERT_TRUE(f.WriteRecord(r));
    }
    // Left open: rebuilt, and the user's values survive.
    std::string file = ReadWholeFile(Data("DefaultAccountProperties.dat"));
    // Byte 20 is the header's last, the closed flag: 1 after a proper close, 0 for a file left
    // open.
    file[20] = 0;
    WriteWholeFile(Data("DefaultAccountProperties.dat"), file);
    {
        TDefaultAccountPropertiesFile f;
        TDefaultAccountPropertiesRecord r;
        f.ReadRecord(r);
        EXPECT_EQ(r.General.TopLines, 42);
    }
    // A broken end marker: the defaults take the record's place.
    file = ReadWholeFile(Data("DefaultAccountProperties.dat"));
    file[20] = 0;
    // 23 + 2115 = 2138 is the first byte of the end marker, so the block itself is still intact
    // but no longer counts as a whole record.
    file[2138] = 0;
    WriteWholeFile(Data("DefaultAccountProperties.dat"), file);
    {
        TDefaultAccountPropertiesFile f;
        TDefaultAccountPropertiesRecord r;
        f.ReadRecord(r);
        EXPECT_TRUE(r.IsValid());
        // The 42 from the first part is gone, which tells a replaced record from a recovered one.
        EXPECT_EQ(r.General.TopLines, 100);
    }
    // A foreign file.
    WriteWholeFile(Data("DefaultAccountProperties.dat"), std::string(100, 'x'));
    { TDefaultAccountPropertiesFile f; }
    EXPECT_TRUE(SameBytes(Bytes().header("bwkmkdap", 1).begin().raw(DefaultBlock()).end().str(),
                          ReadWholeFile(Data("DefaultAccountProperties.dat"))));
}

TEST_F(DefaultPropertiesTest, SoundPathsInTheSoundsFolderAreStoredByName) {
    TGeneralAccountProperties g;
    g.SetDefaults();
    const std::string sounds = Folder() + "Sounds/";
    EXPECT_EQ(g.GetSpamSoundPath(), sounds + "Spam 1.wav");

    // Both must exist on disk, since the cases below reach the sounds folder through a parent step
    // and through a symbolic link.
    std::filesystem::create_directory(Folder() + "elsewhere");
    std::filesystem::create_directory_symlink(Folder() + "Sounds", Folder() + "link");
    struct Case {
        std::string set;
        std::string stored;
        std::string got;
    } cases[] = {
        {sounds + "Ding.wav", "Ding.wav", sounds + "Ding.wav"},
        {Folder() + "elsewhere/../Sounds/Ding.wav", "Ding.wav", sounds + "Ding.wav"},
        {Folder() + "link/Ding.wav", "Ding.wav", sounds + "Ding.wav"},
        {Folder() + "sounds/Ding.wav", Folder() + "sounds/Ding.wav", Folder() + "sounds/Ding.wav"},
        {"/usr/share/sounds/ding.wav", "/usr/share/sounds/ding.wav", "/usr/share/sounds/ding.wav"},
        {"", "", ""},
    };
    // One object serves all cases, so each set must fully replace the previous one. The lower-case
    // "sounds" row stays a full path because folder names are compared with case.
    for (const auto& c : cases) {
        EXPECT_TRUE(g.SetFriendSoundPath(c.set)) << c.set;
        EXPECT_EQ(g.Events[evFriend].SoundFile, c.stored) << c.set;
        EXPECT_EQ(g.GetFriendSoundPath(), c.got) << c.set;
    }

    TGeneralAccountProperties other;
    other.SetDefaults();
    other.Events[evSpam].SoundFile = "/x.wav";
    other.TopLines = 1;
    // The last case left g's friend sound empty, so "Friend 1.wav" below can only have come from
    // other.
    g.AssignEvents(other);
    EXPECT_EQ(g.Events[evSpam].SoundFile, "/x.wav");
    EXPECT_EQ(g.Events[evFriend].SoundFile, "Friend 1.wav");
    EXPECT_EQ(g.TopLines, 100) << "only the events are copied";
}
