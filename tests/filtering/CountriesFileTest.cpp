// The country list, the HTML-mail markers and the country step.
#include "filtering/CountriesFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <unistd.h>

#include "FilterEngineTestSupport.h"
#include "TempFolder.h"
#include "platform/FileSystem.h"
#include "filtering/HtmlFormatMail.h"

using filtering::ContainsCountryCode;
using filtering::CountryFilterMessage;
using filtering::TCountriesFile;
using filtering::TCountryInfo;
using filtering::THtmlFormatMail;
using filtering::TMessageRecord;

using records::AppInfo;
using records::DataFolderName;
using records::HtmlFormatMailFileName;

using namespace filtertest;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

namespace {

// Checks the list of countries kept in a text file, the country step over a message's Received
// lines, and the markers that tell an HTML mail. The list tests lay the file down in the fixture's
// own program folder, build a reader on it and compare what it reports or writes back with exact
// text. Where a test prepares a file, it does so before constructing the object that reads it.
class CountriesTest : public ProgramFolderTest {
protected:
    // With the line "ActionType=1" and no countries this yields, byte for byte, the text of a
    // newly created default file.
    void WriteCountries(const std::string& actionLine, const std::vector<std::string>& countries) {
        std::string text = "Version=1.0\r\n" + actionLine + "\r\n\r\n";
        for (const auto& line : countries) text += line + "\r\n";
        WriteWholeFile(TCountriesFile::GetCountriesFileName(), text);
    }
};

TEST_F(CountriesTest, MissingFileIsCreatedWithTheDefaultLines) {
    TCountriesFile countries;
    EXPECT_EQ(ReadWholeFile(TCountriesFile::GetCountriesFileName()), "Version=1.0\r\nActionType=1\r\n\r\n");
    EXPECT_EQ(countries.GetSelectedCountryCodes(), "");
    EXPECT_EQ(countries.GetActionType(), 1);
    TCountryInfo info;
    countries.First();
    EXPECT_FALSE(countries.GetCurrent(info));
}

TEST_F(CountriesTest, ActionTypeReadsOnlyOneToThree) {
    // 259 is 256 + 3 and comes out as 3, its low byte, while 7 is out of range and falls back to 1
    // like text that is no number.
    const std::vector<std::pair<std::string, int>> cases = {
        {"ActionType=2", 2}, {"ActionType=7", 1}, {"ActionType=abc", 1}, {"ActionType=259", 3}, {"ActionType", 1}};
    for (const auto& [line, action] : cases) {
        WriteCountries(line, {});
        TCountriesFile countries;
        EXPECT_EQ(countries.GetActionType(), action) << line;
    }
    // The last case left a line without a value, so the object starts from 1 and the 3 below comes
    // from the setter.
    TCountriesFile countries;
    EXPECT_TRUE(countries.SetActionType(3));
    EXPECT_EQ(countries.GetActionType(), 3);
}

TEST_F(CountriesTest, SelectedCodesAndEntries) {
    // Each selected line adds its code and a comma. ",Nameless=1" counts as selected with an empty
    // code, which gives the second comma in "de,,ca,".
    WriteCountries("ActionType=2", {"de,Germany=1", "fr,France=1 ", "us,United States=0", "broken line", ",Nameless=1",
                                    "ca,Canada=1"});
    TCountriesFile countries;
    // "1 " with a blank is not selected; a line without a code is passed over by the reader.
    EXPECT_EQ(countries.GetSelectedCountryCodes(), "de,,ca,");
    std::vector<std::string> seen;
    TCountryInfo info;
    countries.First();
    while (countries.GetCurrent(info)) {
        seen.push_back(info.code + ":" + info.name + ":" + (info.selected ? "1" : "0"));
        countries.Next();
    }
    countries.EndRead();
    EXPECT_EQ(seen, (std::vector<std::string>{"de:Germany:1", "fr:France:0", "us:United States:0", "ca:Canada:1"}));
}

TEST_F(CountriesTest, SelectingMatchesTheCodeFieldOnly) {
    // "in" occurs inside other lines ("Finland", the code "ing"); only the line with the code in changes.
    WriteCountries("ActionType=1", {"fi,Finland=0", "ing,Ingushetia=0", "in,India=0", "IT,Italy=1"});
    TCountriesFile countries;
    // Codes match in either case, and the rewritten line keeps its own spelling: "it" turns
    // "IT,Italy=1" into "IT,Italy=0".
    EXPECT_TRUE(countries.SetCountrySelected("IN", true));
    EXPECT_TRUE(countries.SetCountrySelected("it", false));
    EXPECT_TRUE(countries.SetCountrySelected("xx", true));  // no such line: nothing changes
    EXPECT_EQ(ReadWholeFile(TCountriesFile::GetCountriesFileName()),
              "Version=1.0\r\nActionType=1\r\n\r\nfi,Finland=0\r\ning,Ingushetia=0\r\nin,India=1\r\nIT,Italy=0\r\n");
}

// A change that does not reach the disk says so and leaves the file as it
// was: a full disk, and a file that cannot be read (never written over).
TEST_F(CountriesTest, AChangeThatCannotBeWrittenIsRefused) {
    WriteCountries("ActionType=1", {"de,Germany=0", "fr,France=1"});
    const std::string name = TCountriesFile::GetCountriesFileName();
    const std::string before = ReadWholeFile(name);
    TCountriesFile countries;
    {
        testsupport::FileSizeLimit full(16);
        EXPECT_FALSE(countries.SetActionType(3));
        EXPECT_FALSE(countries.SetCountrySelected("de", true));
    }
    EXPECT_EQ(ReadWholeFile(name), before);
    // The file has to go first, as a folder cannot be created under a name already in use. A
    // folder there defeats reading whatever rights the test runs with.
    ASSERT_EQ(::unlink(name.c_str()), 0);
    ASSERT_TRUE(platform::CreateDir(name));  // a folder where the file goes
    EXPECT_FALSE(countries.SetActionType(3));
    EXPECT_FALSE(countries.SetCountrySelected("de", true));
    EXPECT_TRUE(platform::DirectoryExists(name));
}

TEST_F(CountriesTest, ContainsCountryCode) {
    std::string reason = "x";
    EXPECT_TRUE(ContainsCountryCode("de,fr,", {"us", "fr"}, reason));
    EXPECT_EQ(reason, "Contains country code fr");
    // The reason quotes the code as the message gave it, "De", not as the selected list has it,
    // "DE".
    EXPECT_TRUE(ContainsCountryCode("DE,", {"De"}, reason));
    EXPECT_EQ(reason, "Contains country code De");
    // The reason still holds the previous match, so the empty text shows that a miss clears it.
    EXPECT_FALSE(ContainsCountryCode("de,fr,", {"us", "ca"}, reason));
    EXPECT_EQ(reason, "");
}

TEST_F(CountriesTest, CountryStepOnReceivedLines) {
    // The first line has no French host and the second holds host.example.FR, so "fr" is found
    // beyond the first line and named in lower case. A match returns the action passed in; a miss
    // returns 255.
    TMessageRecord m = MakeMessage({"Received: from mail.example.de ([10.0.0.1]) by mx.example.com",
                                    "Received: from host.example.FR by mail.example.de"});
    std::string reason;
    EXPECT_EQ(CountryFilterMessage(m, "fr,", 3, reason), 3);
    EXPECT_EQ(reason, "Contains country code fr");
    EXPECT_EQ(CountryFilterMessage(m, "de,", 2, reason), 2);
    EXPECT_EQ(reason, "Contains country code de");
    EXPECT_EQ(CountryFilterMessage(m, "it,us,", 2, reason), 255);
    EXPECT_EQ(reason, "");
    EXPECT_EQ(CountryFilterMessage(MakeMessage({"Subject: x"}), "de,", 2, reason), 255);
}

TEST_F(CountriesTest, HtmlMarkers) {
    EXPECT_EQ(THtmlFormatMail().Count(), 0);
    EXPECT_FALSE(THtmlFormatMail().IsHtmlFormat("<html>"));
    // The blank line counts as the second of three markers, yet "plain text" is not taken for HTML
    // below, so an empty marker matches nothing.
    WriteWholeFile(AppInfo.Folder + DataFolderName + HtmlFormatMailFileName, "<HTML>\r\n\r\n<Body \r\n");
    THtmlFormatMail markers;
    EXPECT_EQ(markers.Count(), 3);
    EXPECT_TRUE(markers.IsHtmlFormat("text <html> text"));
    EXPECT_TRUE(markers.IsHtmlFormat("<BODY bgcolor=x>"));
    EXPECT_FALSE(markers.IsHtmlFormat("<body>"));  // the marker's blank belongs to it
    EXPECT_FALSE(markers.IsHtmlFormat("plain text"));
}

TEST_F(CountriesTest, InstalledCountryListReadsWhole) {
    const char* source = std::getenv("MAILKEEP_SOURCE_DIR");
    if (!source) source = MAILKEEP_SOURCE_ROOT;
    // Must succeed before the list is opened: without a file the object would create a default one
    // with no countries, and the loop would check nothing.
    ASSERT_TRUE(platform::CopyFileReplacing(std::string(source) + "/filtering/data/Countries.dat",
                                            TCountriesFile::GetCountriesFileName()));
    TCountriesFile countries;
    std::set<std::string> codes;
    TCountryInfo info;
    countries.First();
    while (countries.GetCurrent(info)) {
        EXPECT_EQ(info.code.size(), 2u) << info.name;
        EXPECT_FALSE(info.selected);
        codes.insert(info.code);
        countries.Next();
    }
    EXPECT_GT(codes.size(), 240u);
    EXPECT_TRUE(codes.count("de") && codes.count("uk") && codes.count("fr"));
    // No entry was selected in the loop above, so the answer holds this one code alone, in the
    // file's lower case.
    EXPECT_TRUE(countries.SetCountrySelected("DE", true));
    EXPECT_EQ(countries.GetSelectedCountryCodes(), "de,");
}

}  // namespace
