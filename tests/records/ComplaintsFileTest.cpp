/*
 * Takes complaint templates through their whole life on disk: text written to a per-test
 * Data/Complaints/ folder is parsed into a TComplaintsFile, changed, saved, compared byte for byte
 * and loaded again. Later tests list the folder and turn a loaded template into the sender,
 * subject and text of a mail. The two directions have to agree, because saving adds a line break
 * after a non-empty text and loading takes one off. The fixture tests share no files, while the
 * date test changes the TZ variable of the whole process and has to put it back.
 */
#include "records/ComplaintsFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <regex>

#include "ProgramFolder.h"
#include "TempFolder.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "records/CommonProcs.h"
#include "records/Settings.h"

using records::DeleteFolder;
using records::FormatInternetDate;
using records::GetComplaintsFileInfos;
using records::TComplaintsFile;

using namespace platform;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

namespace {

class ComplaintsFileTest : public ::testing::Test {
protected:
    // The closing slash matters: the tests append bare file names to this path and compare it with
    // what ExtractFilePath returns.
    std::string Templates() const { return folder_ / "Data/Complaints/"; }
    testsupport::ProgramFolder folder_;
};

TEST_F(ComplaintsFileTest, LoadsHeaderKeysLooselyAndTheBodyWhole) {
    const std::string path = Templates() + "t.txt";
    // Mixes CR LF, a lone CR and a lone LF as line ends. Keys match in any case but not with a
    // blank before the equals sign, and a line without one is passed over. The value starts after
    // the first equals sign, so the one inside the From address survives. Of two Cc lines the last
    // wins, and the first empty line ends the header.
    WriteWholeFile(path,
                   "Version=1.0\r\n"
                   "description=Spam report\r\n"
                   "AppendSubject=Y\r"
                   "Subject =skipped: blank before the equals sign\n"
                   "no equals sign here\r\n"
                   "From=\"Me\" <a=b@example.org>\r\n"
                   "Cc=first\r\nCc=second\r\n"
                   "IncludeHeaders=yes\r\n"
                   "INCLUDEMESSAGE=y\r\n"
                   "\r\n"
                   "Hello\r\n\nBye\r\nDescription=in the body\r\n");
    TComplaintsFile t(path);
    // The file holds no valid Subject line, so the empty Subject after loading shows that a
    // successful load also resets fields the file does not mention.
    t.Subject = "left over";
    ASSERT_TRUE(t.LoadFromFile());
    EXPECT_EQ(t.Description, "Spam report");
    EXPECT_EQ(t.Subject, "");
    EXPECT_EQ(t.From, "\"Me\" <a=b@example.org>");
    EXPECT_EQ(t.Cc, "second");
    EXPECT_TRUE(t.AppendSubject);
    EXPECT_FALSE(t.IncludeHeaders) << "only \"y\" is yes";
    EXPECT_TRUE(t.IncludeMessage);
    // The lone LF after "Hello" comes back as CR LF, the last line break of the file is dropped,
    // and a line that looks like a header key stays plain text once the body has begun.
    EXPECT_EQ(t.MessageText, "Hello\r\n\r\nBye\r\nDescription=in the body");
    EXPECT_EQ(t.ReadDescription(), "Spam report");

    // A missing file leaves what the object held.
    TComplaintsFile missing(Templates() + "none.txt");
    missing.Description = "kept";
    missing.IncludeHeaders = true;
    EXPECT_FALSE(missing.LoadFromFile());
    EXPECT_EQ(missing.Description, "kept");
    EXPECT_TRUE(missing.IncludeHeaders);
    // ReadDescription looks at the file and not at the field: the field still says "kept", but
    // there is no file to read from.
    EXPECT_EQ(missing.ReadDescription(), "");
    EXPECT_EQ(TComplaintsFile().ReadDescription(), "");
}

TEST_F(ComplaintsFileTest, SavesTheExactTextFormatAndLoadsItBack) {
    TComplaintsFile t;
    t.Description = "Spam";
    t.Subject = "Your message";
    t.From = "%REALNAME% <%EMAIL%>";
    t.Cc = "abuse@example.org";
    t.AppendSubject = true;
    t.IncludeMessage = true;
    t.MessageText = "Dear %EMAILUSERNAME%,\r\n\r\nstop.\n";
    ASSERT_TRUE(t.SaveToFile());
    // The object had no file name before saving. SaveToFile derives one from the description and
    // stores it, so later saves go to the same file.
    EXPECT_EQ(t.FileName, Templates() + "Spam.txt");
    // The text's single LF is written as CR LF and one more break is added behind it, hence the
    // two breaks at the end. Flags are always written out, as y or n.
    EXPECT_EQ(ReadWholeFile(t.FileName),
              "Version=1.0\r\n"
              "Description=Spam\r\n"
              "Subject=Your message\r\n"
              "From=%REALNAME% <%EMAIL%>\r\n"
              "Cc=abuse@example.org\r\n"
              "AppendSubject=y\r\n"
              "IncludeHeaders=n\r\n"
              "IncludeMessage=y\r\n"
              "\r\n"
              "Dear %EMAILUSERNAME%,\r\n"
              "\r\n"
              "stop.\r\n"
              "\r\n");
    TComplaintsFile back(t.FileName);
    ASSERT_TRUE(back.LoadFromFile());
    EXPECT_EQ(back.Description, t.Description);
    EXPECT_EQ(back.From, t.From);
    EXPECT_EQ(back.Cc, t.Cc);
    EXPECT_TRUE(back.AppendSubject);
    EXPECT_FALSE(back.IncludeHeaders);
    EXPECT_TRUE(back.IncludeMessage);
    EXPECT_EQ(back.MessageText, "Dear %EMAILUSERNAME%,\r\n\r\nstop.\r\n") << "the last line break stays";

    // Saving again replaces the file; an empty text leaves the empty line last.
    back.MessageText.clear();
    // Each CR and LF in a value becomes one space, so these two characters give two spaces.
    // Written as they are, they would start a second header line, "Injected=y".
    back.Description = "Spam\r\nInjected=y";
    ASSERT_TRUE(back.SaveToFile());
    std::string text = ReadWholeFile(t.FileName);
    // For an empty text nothing follows the separating empty line. An extra break here would load
    // as a text of its own or grow the file with each save.
    const std::string tail = "IncludeMessage=y\r\n\r\n";
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << text;
    EXPECT_NE(text.find("Description=Spam  Injected=y\r\n"), std::string::npos) << "values stay on their line";
    TComplaintsFile empty(t.FileName);
    ASSERT_TRUE(empty.LoadFromFile());
    EXPECT_EQ(empty.MessageText, "");
    // The description has changed by now, yet there is still one file: a name once set is kept and
    // not derived again.
    EXPECT_EQ(ListFiles(Templates()), std::vector<std::string>{"Spam.txt"}) << "no temporary file left";
}

TEST_F(ComplaintsFileTest, SavingAndLoadingGivesBackTheSameText) {
    struct Case {
        std::string text, loaded;
    };
    // The cases differ mostly in how many breaks they end with. "" writes nothing after the header
    // while "\r\n" writes two breaks, which is how loading can tell them apart. The last case
    // shows that bare LF and CR are turned into CR LF, the one change a round trip makes.
    const Case cases[] = {
        {"", ""},
        {"one line", "one line"},
        {"ends with a break\r\n", "ends with a break\r\n"},
        {"two empty lines last\r\n\r\n", "two empty lines last\r\n\r\n"},
        {"\r\n", "\r\n"},
        {"\r\n\r\nafter empty lines", "\r\n\r\nafter empty lines"},
        {"bare\nline\rends\n", "bare\r\nline\r\nends\r\n"},
    };
    for (const Case& c : cases) {
        TComplaintsFile t(Templates() + "round.txt");
        t.Description = "Round";
        t.MessageText = c.text;
        ASSERT_TRUE(t.SaveToFile());
        // Saved and loaded again and again, nothing is lost or added.
        for (int pass = 0; pass < 2; ++pass) {
            // Each pass loads what the pass before saved, so a break gained or lost by one save
            // would show up in the second pass.
            TComplaintsFile back(t.FileName);
            ASSERT_TRUE(back.LoadFromFile());
            EXPECT_EQ(back.MessageText, c.loaded) << testing::PrintToString(c.text) << " pass " << pass;
            ASSERT_TRUE(back.SaveToFile());
        }
    }
}

TEST_F(ComplaintsFileTest, TheListShowsTheDescriptionThatLoads) {
    // The header has two descriptions and the body a third. The list has to follow the same rule
    // as the loader: the last one before the empty line counts, whatever the case of its key.
    WriteWholeFile(Templates() + "twice.txt", "Version=1.0\r\nDescription=First\r\nSubject=s\r\n"
                                              "description=Last\r\n\r\nDescription=in the body\r\n");
    const auto infos = GetComplaintsFileInfos();
    ASSERT_EQ(infos.size(), 1u);
    TComplaintsFile loaded(infos[0].FileName);
    ASSERT_TRUE(loaded.LoadFromFile());
    EXPECT_EQ(loaded.Description, "Last");
    EXPECT_EQ(infos[0].Description, loaded.Description);
}

TEST_F(ComplaintsFileTest, NewFileNamesAreUniqueAndStayInTheTemplatesFolder) {
    // Empty files are enough to occupy a name. With Spam.txt and Spam1.txt taken, the next free
    // number is 2.
    WriteWholeFile(Templates() + "Spam.txt", "");
    WriteWholeFile(Templates() + "Spam1.txt", "");
    TComplaintsFile t;
    t.Description = "Spam";
    ASSERT_TRUE(t.SaveToFile());
    EXPECT_EQ(t.FileName, Templates() + "Spam2.txt");

    struct Case {
        std::string description, name;
    };
    // Slashes, backslashes and control characters become underscores, and so does a dot at the
    // very start; other dots stay. So "../../etc/passwd" gives "_", ".", "_", "..", "_etc_passwd".
    // An empty description gives "_", because a name needs at least one character, and UTF-8
    // letters pass unchanged.
    const Case cases[] = {
        {"../../etc/passwd", "_._.._etc_passwd"},
        {"a\\b/c", "a_b_c"},
        {".hidden", "_hidden"},
        {"tab\there\x7F", "tab_here_"},
        {"", "_"},
        {"Gr\xC3\xBC\xC3\x9F" "e", "Gr\xC3\xBC\xC3\x9F" "e"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TComplaintsFile::MakeFileName(c.description), c.name) << c.description;
        // The names in the table all differ, so no number is added and the saved name is exactly
        // the cleaned one plus ".txt".
        TComplaintsFile saved;
        saved.Description = c.description;
        ASSERT_TRUE(saved.SaveToFile()) << c.description;
        EXPECT_EQ(ExtractFilePath(saved.FileName), Templates());
        EXPECT_EQ(ExtractFileName(saved.FileName), c.name + ".txt");
    }
    // A long description is cut to leave room for a number and ".txt",
    // without splitting a character.
    std::string longName = std::string(245, 'x') + "\xC3\xA9\xC3\xA9";
    // The text is 249 bytes: 245 letters and two characters of two bytes each. The first of these
    // would take bytes 246 and 247 and does not fit whole, so the cut falls before it.
    std::string cut = TComplaintsFile::MakeFileName(longName);
    EXPECT_EQ(cut, std::string(245, 'x'));
    TComplaintsFile a, b;
    a.Description = b.Description = longName;
    ASSERT_TRUE(a.SaveToFile());
    ASSERT_TRUE(b.SaveToFile());
    // The number goes after the cut name: 245 + 1 + 4 = 250 bytes, still within the 255 bytes that
    // common file systems allow for a name.
    EXPECT_EQ(ExtractFileName(b.FileName), cut + "1.txt");

    // No templates folder: nothing saved, and the caller is told.
    DeleteFolder(Templates());
    TComplaintsFile lost;
    lost.Description = "Nowhere";
    EXPECT_FALSE(lost.SaveToFile());
    // A failed save leaves the name empty, so the object does not point to a file that was not
    // made.
    EXPECT_EQ(lost.FileName, "");
    TComplaintsFile named(Templates() + "Named.txt");
    // A name given beforehand does not help either: saving does not create the missing folder.
    EXPECT_FALSE(named.SaveToFile());
}

TEST_F(ComplaintsFileTest, PlaceholdersAreFilledInOneWalk) {
    struct Case {
        std::string text, address, expected;
    };
    // The real name itself contains %POP3% and comes out unexpanded, so inserted values are not
    // searched again. An address is split at its first at sign, and without one both parts are
    // empty. Names match in exact case, and a percent sign that starts no known placeholder stays,
    // as in "%%POP3%%", which keeps one on either side.
    const Case cases[] = {
        {"%POP3%|%EMAIL%|%EMAILUSERNAME%|%EMAILDOMAINNAME%|%REALNAME%", "me@example.org",
         "pop.example.org|me@example.org|me|example.org|%POP3% Smith"},
        {"[%EMAILUSERNAME%][%EMAILDOMAINNAME%]", "no-at-sign", "[][]"},
        {"[%EMAILUSERNAME%][%EMAILDOMAINNAME%]", "a@b@c", "[a][b@c]"},
        {"%email% 100% %POP3 %%POP3%%", "me@example.org", "%email% 100% %POP3 %pop.example.org%"},
        {"", "me@example.org", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TComplaintsFile::ExpandPlaceholders(c.text, "pop.example.org", c.address, "%POP3% Smith"),
                  c.expected)
            << c.text;

    // The result depends on the current time, so only its shape is checked.
    std::string dated = TComplaintsFile::ExpandPlaceholders("Sent %DATETIME%.", "", "", "");
    EXPECT_TRUE(std::regex_match(
        dated, std::regex(R"(Sent (Mon|Tue|Wed|Thu|Fri|Sat|Sun), \d\d [A-Z][a-z]{2} \d{4} \d\d:\d\d:\d\d [+-]\d{4}\.)")))
        << dated;
}

TEST(InternetDate, CarriesTheLocalOffset) {
    const char* saved = getenv("TZ");
    // The value is copied because the setenv calls below may invalidate the pointer getenv
    // returned. After that the pointer only tells whether TZ was set at all.
    std::string savedTz = saved ? saved : "";
    struct Case {
        const char* tz;
        int64_t seconds;
        const char* expected;
    };
    // POSIX zone strings count westwards, so "-5:30" lies east of UTC and prints +0530. 1797206400
    // is midnight UTC on 14 December 2026: 05:30 the same day there, and 21:00 the day before at
    // three hours west.
    const Case cases[] = {
        {"UTC0", 0, "Thu, 01 Jan 1970 00:00:00 +0000"},
        {"<+0530>-5:30", 1797206400, "Mon, 14 Dec 2026 05:30:00 +0530"},
        {"<-03>3", 1797206400, "Sun, 13 Dec 2026 21:00:00 -0300"},
    };
    for (const Case& c : cases) {
        setenv("TZ", c.tz, 1);
        // Makes the C library take over the changed TZ before the time is converted.
        tzset();
        EXPECT_EQ(FormatInternetDate(c.seconds), c.expected) << c.tz;
    }
    // A variable that was unset is removed again, not set to an empty text, so later tests see the
    // same environment.
    saved ? setenv("TZ", savedTz.c_str(), 1) : unsetenv("TZ");
    tzset();
}

TEST_F(ComplaintsFileTest, SenderSubjectAndTextOfTheMail) {
    TComplaintsFile t;
    // With no From in the template the sender is built from name and address; without a name the
    // bare address is used, with no quotes or angle brackets.
    EXPECT_EQ(t.GetFrom("pop", "me@example.org", "Jo Smith"), "\"Jo Smith\" <me@example.org>");
    EXPECT_EQ(t.GetFrom("pop", "me@example.org", ""), "me@example.org");
    t.From = "Postmaster of %EMAILDOMAINNAME% <%EMAIL%>";
    EXPECT_EQ(t.GetFrom("pop", "me@example.org", "Jo"), "Postmaster of example.org <me@example.org>");

    t.Subject = "Spam received";
    // The spam's subject is ignored until AppendSubject is set.
    EXPECT_EQ(t.GetSubject("Buy\r\nBcc: victim@example.org"), "Spam received");
    t.AppendSubject = true;
    // CR, LF and tab each become a space. The subject comes from the spam, and a line break left
    // in it would begin a new Bcc header in the complaint.
    EXPECT_EQ(t.GetSubject("Buy\r\nBcc: victim@example.org\t!"), "Spam received (Buy  Bcc: victim@example.org !)");

    t.MessageText = "Hello %REALNAME%";
    EXPECT_EQ(t.GetMessageText("H: 1", "body", "pop", "a@b", "Jo"), "Hello Jo");
    t.IncludeHeaders = true;
    EXPECT_EQ(t.GetMessageText("H: 1", "body", "pop", "a@b", "Jo"), "Hello Jo\r\n\r\nH: 1");
    t.IncludeMessage = true;
    // The parts come in a fixed order, text, headers, body, with an empty line between them.
    // Placeholders are filled in before the spam is added, so %EMAIL% in its headers stays as it
    // was.
    EXPECT_EQ(t.GetMessageText("H: %EMAIL%", "body", "pop", "a@b", "Jo"), "Hello Jo\r\n\r\nH: %EMAIL%\r\n\r\nbody")
        << "the spam's own text is not expanded";
}

TEST_F(ComplaintsFileTest, ListsTheTemplatesWithTheirDescriptions) {
    EXPECT_TRUE(GetComplaintsFileInfos().empty());
    // The files are written out of order, with one extension in capitals, a description that
    // stands only in a body, a file of another type and a folder named like a template.
    WriteWholeFile(Templates() + "b.txt", "Version=1.0\r\nDescription=Second\r\n\r\nDescription=body\r\n");
    WriteWholeFile(Templates() + "a.TXT", "Description=First\r\n");
    WriteWholeFile(Templates() + "c.txt", "Version=1.0\r\n\r\nDescription=only in the body\r\n");
    WriteWholeFile(Templates() + "notes.doc", "Description=not a template\r\n");
    ForceDirectories(Templates() + "folder.txt");
    auto infos = GetComplaintsFileInfos();
    // Three of the five entries count: the .doc file and the folder are left out, while a template
    // without a description is listed with an empty one.
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos[0].FileName, Templates() + "a.TXT");
    EXPECT_EQ(infos[0].Description, "First");
    EXPECT_EQ(infos[1].Description, "Second");
    EXPECT_EQ(infos[2].FileName, Templates() + "c.txt");
    EXPECT_EQ(infos[2].Description, "");

    DeleteFolder(Templates() + "folder.txt");
    DeleteFolder(Templates());
    // A missing folder gives an empty list, just like an empty folder.
    EXPECT_TRUE(GetComplaintsFileInfos().empty());
}

}  // namespace
