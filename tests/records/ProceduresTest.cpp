/*
 * Pins down small helpers for text, numbers, versions, dates, files and folders by comparing their
 * results for ordinary and boundary input. The calls are mostly independent of each other, and
 * those that change the disk work inside a TempFolder belonging to the test. Two tests change
 * state shared by the whole process, the program folder in AppInfo and the UI hooks, and put it
 * back at their end so that later tests do not inherit it.
 */
#include <gtest/gtest.h>

#include <climits>

#include "TempFolder.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "records/CommonProcs.h"
#include "records/DataFileHeader.h"
#include "records/Global.h"
#include "records/SharedProcs.h"

using records::AppInfo;
using records::BusyCursorDepth;
using records::CompareAsDateTime;
using records::CompareAsInteger;
using records::CompareAsUnsigned;
using records::CompareInt;
using records::CompareVersion2;
using records::CompareVersion3;
using records::CreateDataFolders;
using records::CreateEmptyFile;
using records::DeleteFolder;
using records::EConvertError;
using records::FormatVersion;
using records::GetEmailDomain;
using records::GetEmailUser;
using records::GetFullPathUpper;
using records::GetHeaderLineName;
using records::GetHeaderLineValue;
using records::GetProgramFilesFolder;
using records::IsEmailAddress;
using records::MakeUniqueFileName;
using records::ParseDateYYYYMMDD;
using records::PosFrom;
using records::ReadTextLine;
using records::ReplaceListedStrings;
using records::SetAppFolder;
using records::SetBusyCursor;
using records::SplitVersion;
using records::StrToIntDefault;
using records::StrToIntOrRaise;
using records::StringsTextWithoutLastBreak;
using records::TempFileName;

using namespace platform;
using testsupport::TempFolder;
using testsupport::WriteWholeFile;

TEST(SharedProcs, EmailAddressPieces) {
    struct Case {
        const char* text;
        bool valid;
    } cases[] = {
        {"joe@example.com", true}, {"@example.com", false},   {"joe@", false},
        {"joe@.example", false},   {"joe@example.", false},   {"joe@ex.ample.", true},
        {"j@e.c", true},           {"joe.example.com", false},
    };
    for (const auto& c : cases) EXPECT_EQ(IsEmailAddress(c.text), c.valid) << c.text;
    EXPECT_EQ(GetEmailUser("joe@example.com"), "joe");
    EXPECT_EQ(GetEmailDomain("joe@example.com"), "example.com");
    // Without an @ there is no domain; the text is not returned in its place.
    EXPECT_EQ(GetEmailDomain("joe"), "");
    EXPECT_EQ(GetHeaderLineName("Subject: hi there"), "Subject");
    EXPECT_EQ(GetHeaderLineValue("Subject:   hi there  "), "hi there");
    // A colon with no blank after it gives an empty value, not "no blank".
    EXPECT_EQ(GetHeaderLineValue("Subject:no blank"), "");
    // A folded field comes back unfolded, without its line breaks.
    EXPECT_EQ(GetHeaderLineValue("Received: from a.example\r\n\tby b.example\r\n  ; Mon, 1 Jan 2024"),
              "from a.example by b.example ; Mon, 1 Jan 2024");
}

TEST(SharedProcs, Comparisons) {
    // Parts compare as numbers: 11 is above 9, though as text "11" would sort first.
    EXPECT_EQ(CompareVersion3(2, 0, 11, 2, 0, 9), 1);
    EXPECT_EQ(CompareVersion2(1, 0, 1, 0), 0);
    EXPECT_EQ(CompareVersion2(1, 0, 1, 2), -1);
    // Text without a number counts as 0.
    EXPECT_EQ(CompareAsUnsigned("none", "0"), 0);
    // Leading blanks are skipped and reading stops at the first other character, so this compares
    // 12 with 9.
    EXPECT_EQ(CompareAsUnsigned(" 12abc", "9"), 1);
    // A value too large for 32 bits is held at 4294967295 and so equals it.
    EXPECT_EQ(CompareAsUnsigned("99999999999", "4294967295"), 0);
    EXPECT_EQ(CompareAsInteger("10", "9"), 1);
    // The text comparison ignores letter case; by plain byte values "B" would come before "a".
    EXPECT_EQ(CompareAsInteger("apple", "Banana"), -1) << "falls back to the text";
    EXPECT_EQ(CompareAsDateTime("2004-05-06 10:00:00", "2004-05-06 09:00:00"), 1);
    EXPECT_EQ(CompareInt(-1, 1), -1);
}

TEST(SharedProcs, SplitVersionAndDates) {
    // The odd starting value 9 shows which outputs a call left alone.
    uint16_t major = 9, minor = 9, release = 9;
    // With a single separator, just the major number is written.
    SplitVersion("2.5", major, minor, release, '.');
    EXPECT_EQ(major, 2);
    EXPECT_EQ(minor, 9) << "minor and release stay";
    SplitVersion("2.0.11", major, minor, release, '.');
    EXPECT_EQ(minor, 0);
    EXPECT_EQ(release, 11);
    SplitVersion("3", major, minor, release, '.');
    EXPECT_EQ(major, 2) << "without a separator nothing is written";
    // A part outside 0 to 65535 is no version part: 0, never wrapped.
    SplitVersion("2.0.-1", major, minor, release, '.');
    EXPECT_EQ(release, 0);
    // 65535 is the largest part kept. Wrapping would have turned 70000 into 4464, and the -1 above
    // into 65535.
    SplitVersion("65536.65535.70000", major, minor, release, '.');
    EXPECT_EQ(major, 0);
    EXPECT_EQ(minor, 65535);
    EXPECT_EQ(release, 0);

    TDateTime d = 0;
    TryEncodeDate(2004, 5, 6, d);
    // The first 8 characters are read and the rest is ignored. Too short a text, month 13 or a
    // letter among the digits gives 0.
    EXPECT_EQ(ParseDateYYYYMMDD("20040506"), d);
    EXPECT_EQ(ParseDateYYYYMMDD("20040506xyz"), d);
    EXPECT_EQ(ParseDateYYYYMMDD("2004050"), 0);
    EXPECT_EQ(ParseDateYYYYMMDD("20041306"), 0);
    EXPECT_EQ(ParseDateYYYYMMDD("2004a506"), 0);
}

TEST(SharedProcs, TempFileNameAndTextLines) {
    TempFolder dir;
    EXPECT_EQ(TempFileName("/x/Data/Accounts.dat", false), "/x/Data/Accounts.tmp");
    // A name without an extension gets .tmp appended; otherwise the extension is replaced.
    EXPECT_EQ(TempFileName("/x/Data/NoExt", false), "/x/Data/NoExt.tmp");
    WriteWholeFile(dir / "a.tmp", "old");
    // Passing true also deletes a leftover file of that name; the returned name is not needed
    // here.
    TempFileName(dir / "a.dat", true);
    EXPECT_FALSE(FileExists(dir / "a.tmp"));

    // Only LF ends a line, so a CR stays in the text. A final LF is followed by one more, empty
    // line, and an empty stream gives a single empty line. The line of 2500 characters must come
    // back in one piece.
    struct Case {
        std::string content;
        std::vector<std::string> lines;
    } cases[] = {
        {"one\ntwo\n", {"one", "two", ""}},
        {"one\r\ntwo", {"one\r", "two"}},
        {"", {""}},
        {std::string(2500, 'x') + "\nend", {std::string(2500, 'x'), "end"}},
    };
    for (const auto& c : cases) {
        TMemoryStream s(c.content);
        std::vector<std::string> got;
        std::string line;
        while (ReadTextLine(s, line)) got.push_back(line);
        EXPECT_EQ(got, c.lines);
    }
}

TEST(SharedProcs, DataFolders) {
    TempFolder dir;
    // AppInfo is global, so the folder is remembered here and restored at the end.
    std::string saved = AppInfo.Folder;
    // A program folder that does not exist yet, two levels deep, as on a
    // first start: every level is made.
    SetAppFolder(dir / "new/program/");
    CreateDataFolders();
    for (const char* f : {"Data/", "Data/Mail/", "Data/Mail/Attachments/", "Data/Complaints/", "Sounds/", "Updates/"})
        EXPECT_TRUE(DirectoryExists(dir / (std::string("new/program/") + f))) << f;

    // A folder that cannot be made is an error that names it (here a file
    // stands where the program folder would go).
    WriteWholeFile(dir / "blocked", "a file where the folder would go");
    SetAppFolder(dir / "blocked/");
    try {
        CreateDataFolders();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The / binds tighter than +, so the path is joined first and then placed in the message.
        EXPECT_EQ(std::string(e.what()), "Cannot create folder '" + dir / "blocked/Data/" + "': File exists");
    }

    SetAppFolder(saved);
}

TEST(CommonProcs, TextsAndNumbers) {
    // The minor part is padded to two digits and the release to four; a release of 0 is left out.
    // Longer parts are not cut, as 123 shows.
    EXPECT_EQ(FormatVersion(2, 0, 0), "2.00");
    EXPECT_EQ(FormatVersion(2, 0, 11), "2.00.0011");
    EXPECT_EQ(FormatVersion(1, 5, 0), "1.05");
    EXPECT_EQ(FormatVersion(10, 123, 7), "10.123.0007");

    // Reading stops at the first character that is no digit, and empty text is 0. Large values are
    // held at 4294967295 and then taken as signed 32 bits: 99999999999 becomes -1, where wrapping
    // would give 1215752191. 2147483648 becomes INT32_MIN.
    struct TNumber {
        const char* text;
        int32_t value;
    } numbers[] = {{"", 0}, {"0", 0}, {"12abc", 12}, {"-5", -5}, {"  +7", 7}, {"99999999999", -1},
                   {"4294967295", -1}, {"2147483648", INT32_MIN}};
    for (const auto& n : numbers) {
        EXPECT_EQ(StrToIntOrRaise(n.text), n.value) << n.text;
        EXPECT_EQ(StrToIntDefault(n.text, 99), n.value) << n.text;
    }
    // "0x" is refused although "12abc" is accepted as 12. Both functions must agree on what is
    // bad; one throws and the other returns its default.
    for (const char* bad : {"abc", "0x", "   ", "-"}) {
        EXPECT_THROW(StrToIntOrRaise(bad), EConvertError) << bad;
        EXPECT_EQ(StrToIntDefault(bad, 99), 99) << bad;
    }
    // The loop above already demands the exception, so this checks just its message.
    try {
        StrToIntOrRaise("abc");
    } catch (const EConvertError& e) {
        EXPECT_STREQ(e.what(), "'abc' is not a valid integer value");
    }

    EXPECT_EQ(StringsTextWithoutLastBreak({}), "");
    EXPECT_EQ(StringsTextWithoutLastBreak({"one"}), "one");
    EXPECT_EQ(StringsTextWithoutLastBreak({"one", "two"}), "one\r\ntwo");
    // The order of the list matters: "**" stands before "*", so the pair at the end becomes [2]
    // and not [1][1].
    EXPECT_EQ(ReplaceListedStrings("a*b?c**", {"**", "*", "?"}, {"[2]", "[1]", "[q]"}), "a[1]b[q]c[2]");
    // Positions count from 1 and the search includes the start position. 0 means not found, also
    // when the start lies past the end.
    EXPECT_EQ(PosFrom("b", "abcb", 3), 4);
    EXPECT_EQ(PosFrom("b", "abcb", 5), 0);
    EXPECT_EQ(PosFrom("b", "abcb", 1), 2);
}

TEST(CommonProcs, FilesAndFolders) {
    TempFolder dir;
    EXPECT_EQ(MakeUniqueFileName(dir.Path(), "a.txt"), dir / "a.txt");
    WriteWholeFile(dir / "a.txt", "");
    WriteWholeFile(dir / "a.txt_1", "");
    // The number goes after the extension, and the first free one is taken: a.txt and a.txt_1
    // exist, so _2 is next.
    EXPECT_EQ(MakeUniqueFileName(dir.Path(), "a.txt"), dir / "a.txt_2");

    CreateEmptyFile(dir / "e.txt");
    EXPECT_EQ(FileSize(dir / "e.txt"), 0);
    WriteWholeFile(dir / "e.txt", "kept");
    // An existing file keeps its content, here the 4 bytes of "kept".
    CreateEmptyFile(dir / "e.txt");
    EXPECT_EQ(FileSize(dir / "e.txt"), 4);

    ForceDirectories(dir / "f/sub");
    WriteWholeFile(dir / "f/x", "");
    WriteWholeFile(dir / "f/.hidden", "");
    // Files directly in the folder go, hidden ones included, but sub-folders are not entered.
    DeleteFolder(dir / "f");
    EXPECT_FALSE(FileExists(dir / "f/x"));
    EXPECT_FALSE(FileExists(dir / "f/.hidden"));
    EXPECT_TRUE(DirectoryExists(dir / "f")) << "a sub-folder keeps the folder";
    RemoveDir(dir / "f/sub");
    DeleteFolder(dir / "f/");
    EXPECT_FALSE(DirectoryExists(dir / "f"));

    EXPECT_EQ(GetFullPathUpper(""), "");
    // The ".." is resolved, but the letter case stays as it was.
    EXPECT_EQ(GetFullPathUpper(dir / "Data/../A.dat"), dir / "A.dat");
    EXPECT_EQ(GetProgramFilesFolder(), "");
}

TEST(CommonProcs, BusyCursorLevelsNest) {
    struct Hooks : TUiHooks {
        std::vector<bool> calls;
        void SetBusyCursor(bool on) override { calls.push_back(on); }
    } hooks;
    SetUiHooks(&hooks);
    SetBusyCursor(true);
    SetBusyCursor(true);
    SetBusyCursor(false);
    EXPECT_EQ(BusyCursorDepth(), 1);
    SetBusyCursor(false);
    SetBusyCursor(false);  // nothing left to restore
    EXPECT_EQ(BusyCursorDepth(), 0);
    // Five calls reach the hook four times: each nested level is passed on, while the last,
    // unmatched "off" is dropped and the depth stays at 0.
    EXPECT_EQ(hooks.calls, (std::vector<bool>{true, true, false, false}));
    // The hooks object is local, so it must be unregistered before it goes out of scope.
    SetUiHooks(nullptr);
}
