// The update information files and the update check against a local web site.
#include <filesystem>

#include <gtest/gtest.h>

#include "checking/UpdatesInfo.h"
#include "filtering/FiltersFile.h"
#include "HttpServer.h"
#include "UpdateSite.h"
#include "filtering/FiltersDllProxy.h"
#include "platform/Stream.h"
#include "platform/TestSeam.h"
#include "records/HttpDownload.h"
#include "platform/FileSystem.h"
#include "records/DataFile.h"
#include "records/Global.h"
#include "TempFolder.h"

using filtering::ReleaseFiltersDllProxy;
using filtering::TFiltersFile;

using records::AppInfo;
using records::ECannotOpenFile;
using records::FiltersDllFileName;
using records::SetAppFolder;
using records::TAppInfo;
using records::UpdateInfoMaxBytes;

using namespace checking;
using namespace testsupport;

namespace {
// Gives each test its own program folder and fixes the running version at 2.0.5, which the
// expected results below are measured against.
class UpdatesInfoTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A temporary folder of its own, so other tests' files do not count.
        ::setenv("TMPDIR", tmp.Path().c_str(), 1);
        SetAppFolder(folder.Path());
        platform::ForceDirectories(folder.Path() + "Data");
        platform::ForceDirectories(folder.Path() + "Updates");
        // Taken before the version numbers are overwritten, so that TearDown can put them back;
        // AppInfo is shared by the whole process.
        saved = AppInfo;
        AppInfo.MajorVersion = 2;
        AppInfo.MinorVersion = 0;
        AppInfo.ReleaseVersion = 5;
    }
    void TearDown() override {
        AppInfo.MajorVersion = saved.MajorVersion;
        AppInfo.MinorVersion = saved.MinorVersion;
        AppInfo.ReleaseVersion = saved.ReleaseVersion;
        SetUpdateSiteUrl("");
        ::unsetenv("TMPDIR");
    }
    std::string Write(const std::string& text) {
        // The counter gives each text its own file (info1.txt, info2.txt), so a test can write
        // several without replacing an earlier one.
        const std::string path = folder.Path() + "info" + std::to_string(++files) + ".txt";
        WriteWholeFile(path, text);
        return path;
    }
    static void SetLastMergedUpdate(uint32_t serial) {
        TFiltersFile filters;
        // ASSERT_TRUE returns from this helper only: a failed write marks the test as failed, but
        // the caller carries on.
        ASSERT_TRUE(filters.SetUpdateSerial2(serial));
    }
    TempFolder folder;
    TempFolder tmp;
    TAppInfo saved;
    int files = 0;
};

// Temporary files of the check that are still there.
size_t LeftoverTempFiles() {
    // Looks in TMPDIR, or in /tmp when that is unset or empty, for names that start with
    // "mailkeep-" and contain "info". Callers compare the counts from before and after a check, so
    // files that were already there do not matter.
    size_t count = 0;
    const char* tmp = std::getenv("TMPDIR");
    for (const auto& entry : std::filesystem::directory_iterator(tmp && *tmp ? tmp : "/tmp"))
        if (entry.path().filename().string().rfind("mailkeep-", 0) == 0 &&
            entry.path().filename().string().find("info") != std::string::npos)
            ++count;
    return count;
}
}  // namespace

TEST_F(UpdatesInfoTest, FilterUpdateNumbersStartAfterTheLastMergedOne) {
    // The first number is one above the last merged update but not below 56: 0 gives 56, and 60
    // gives 61. There are new filters when the latest number reaches it, so 63 against 61 counts
    // and 60 does not. A text without a number, like "x", offers nothing.
    struct Case {
        uint32_t lastMerged;
        const char* latest;
        uint32_t first;
        bool hasNew;
    } cases[] = {
        {0, "55", 56, false}, {0, "56", 56, true}, {60, "60", 61, false}, {60, "63", 61, true}, {0, "x", 56, false},
        {0, "57 (new)", 56, true},  // the number at the start, as StrToIntDefault reads it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.latest);
        // Has to be stored before the info object is built, because the constructor already works
        // out FirstUpdateNumber from it.
        SetLastMergedUpdate(c.lastMerged);
        TLatestUpdatesInfoFile info(Write(std::string("LatestFiltersVersion=") + c.latest + "\r\n"));
        EXPECT_EQ(info.FirstUpdateNumber, c.first);
        EXPECT_EQ(info.HasNewFilters, c.hasNew);
    }
}

TEST_F(UpdatesInfoTest, VersionsCompareAsNumbersAndKeysMatchAtTheLineStartInAnyCase) {
    struct Case {
        // Measured against 2.0.5: 2.0.10 is newer because 10 is above 5, although "10" sorts
        // before "5" as text. An equal version is not newer.
        const char* line;
        bool newer;
    } cases[] = {
        {"LatestSoftVersion=2.0.10", true},   // numbers, not text
        {"LatestSoftVersion=2.0", false},     // 2.0.0
        {"latestsoftversion=2.1.0", true},    // any case
        {"LatestSoftVersion =2.1.0", false},  // a blank before "=" matches nothing
        {" LatestSoftVersion=2.1.0", false},
        {"LatestSoftVersion=2.0.5", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        TLatestUpdatesInfoFile info(Write(std::string(c.line) + "\n"));
        EXPECT_EQ(info.HasNewSoftware, c.newer);
    }
    // The lone \r ends a line just as \n does; otherwise the minimum version would be read as part
    // of 2.0.1. That minimum, 2.1.0, is above the running 2.0.5, hence TooOld.
    TLatestUpdatesInfoFile last(Write("LatestSoftVersion=3.0.0\nLatestSoftVersion=2.0.1\rCanUpdateFiltersMinSoftVersion=2.1.0\n"));
    EXPECT_FALSE(last.HasNewSoftware);  // the later line wins
    EXPECT_TRUE(last.TooOld);
}

TEST_F(UpdatesInfoTest, SoftwareInfoKeepsValuesAsWrittenAndNotesAfterTheFirstEmptyLine) {
    TSoftUpdatesInfoFile info(Write(
        "LatestSoftVersion=2.1.0.5\r\nReleaseDate=20261201\r\nFileURL=https://x.example/get\r\n"
        "NewsURL=https://x.example/news?a=1&b=2\r\n\r\n\r\nFirst note\r\n\r\nSecond note\r\n"));
    EXPECT_EQ(info.LatestSoftVersion.Major, 2);
    EXPECT_EQ(info.LatestSoftVersion.Minor, 1);
    EXPECT_EQ(info.LatestSoftVersion.Release, 0);  // "0.5" is not an integer
    // Only the first "=" separates key and value, so those in the query stay part of the address.
    EXPECT_EQ(info.NewsURL, "https://x.example/news?a=1&b=2");
    // The first empty line ends the keys. Further empty lines before the notes and the line break
    // at their end are dropped, while the empty line between the two notes stays.
    EXPECT_EQ(info.ReleaseNotes, "First note\r\n\r\nSecond note");
    EXPECT_NE(info.ReleaseDate, 0);
    TSoftUpdatesInfoFile noNotes(Write("ReleaseDate=2026-12-01\n"));
    EXPECT_EQ(noNotes.ReleaseNotes, "");
    // The date is read as eight digits, as in 20261201 above; the form with dashes gives 0.
    EXPECT_EQ(noNotes.ReleaseDate, 0);
}

TEST_F(UpdatesInfoTest, AMissingFileRaises) {
    EXPECT_THROW(TLatestUpdatesInfoFile(folder.Path() + "none.txt"), ECannotOpenFile);
}

TEST_F(UpdatesInfoTest, CheckReadsBothFilesAndLeavesNoTemporaryFile) {
    UpdateSite site;
    ASSERT_TRUE(site.Ok());
    const size_t before = LeftoverTempFiles();
    site.AddFile("update/luinfo.txt", "LatestSoftVersion=2.1.0\r\nLatestFiltersVersion=57\r\n");
    TUpdatesInfo info;
    // False means that not everything was fetched, yet what the first file said is already in
    // info, as the next three lines show.
    EXPECT_FALSE(CheckForUpdates(info));  // no "update/fduinfo.txt"
    EXPECT_TRUE(info.HasNewSoftware);
    EXPECT_TRUE(info.HasNewFilters);
    EXPECT_EQ(info.LastUpdateNumber, 57u);
    EXPECT_EQ(LeftoverTempFiles(), before);

    site.AddFile("update/fduinfo.txt", "LatestFiltersDllDate=2026120101\r\nCanUpdateFiltersDllMinSoftVersion=2.0.6\r\n");
    // A fresh object, so that the flags checked below come from this call and not from the one
    // before.
    TUpdatesInfo full;
    EXPECT_TRUE(CheckForUpdates(full));
    EXPECT_TRUE(full.HasNewFiltersDll);  // no plug-in here: version 0
    // The plug-in file asks for at least 2.0.6 and the program is 2.0.5; the other file names no
    // minimum.
    EXPECT_TRUE(full.TooOld);            // from the plug-in's minimum version
    EXPECT_EQ(LeftoverTempFiles(), before);
}

TEST_F(UpdatesInfoTest, AFailedFetchChangesNothing) {
    SetUpdateSiteUrl("http://127.0.0.1:1/");
    TUpdatesInfo info;
    // A value other than the default, so that a check which reset the structure before failing
    // would be noticed.
    info.LastUpdateNumber = 7;
    EXPECT_FALSE(CheckForUpdates(info));
    EXPECT_EQ(info.LastUpdateNumber, 7u);
}

TEST_F(UpdatesInfoTest, OnlyAVerifiedHttpsSiteIsBelieved) {
    UpdateSite site;
    ASSERT_TRUE(site.Ok());
    const std::string luinfo = "LatestFiltersVersion=57\r\n", fduinfo = "LatestFiltersDllDate=2026120101\r\n";
    site.AddFile("update/luinfo.txt", luinfo);
    site.AddFile("update/fduinfo.txt", fduinfo);
    // Serves the same two files as the good site, so only the missing TLS can make the check
    // refuse them.
    HttpServer plain;
    ASSERT_TRUE(plain.Ok());
    plain.AddFile("update/luinfo.txt", luinfo);
    plain.AddFile("update/fduinfo.txt", fduinfo);
    UpdateSite redirecting;
    ASSERT_TRUE(redirecting.Ok());
    // Leads to the good site: if the redirection were followed, update 57 would be found, so the 0
    // expected below shows that it was not.
    redirecting.AddRedirect("update/luinfo.txt", site.Url("update/luinfo.txt"));
    redirecting.AddFile("update/fduinfo.txt", fduinfo);
    UpdateSite oversize;
    ASSERT_TRUE(oversize.Ok());
    // The valid line comes first and the filler alone is as long as the limit. Reading only up to
    // the limit would still find 57, so the file has to be refused as a whole.
    oversize.AddFile("update/luinfo.txt", luinfo + std::string(UpdateInfoMaxBytes, '#'));
    oversize.AddFile("update/fduinfo.txt", fduinfo);

    struct Case {
        const char* name;
        std::string site;
        std::string caFile;
        bool fetched;
    } cases[] = {
        {"verified", site.Url(""), site.CaFile(), true},
        {"plain http", plain.Url(""), site.CaFile(), false},
        {"a certificate nobody trusts", site.Url(""), "", false},
        {"another host name", "https://localhost:" + std::to_string(site.Port()) + "/", site.CaFile(), false},
        {"a redirection", redirecting.Url(""), site.CaFile(), false},
        {"over the size limit", oversize.Url(""), site.CaFile(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUpdateSiteUrl(c.site);
        // Lives for one pass of the loop, so the next case starts without this one's CA file.
        const platform::TTestSeamScope trusted([&c](platform::TTestSeam& with) { with.UpdateCaFile = c.caFile; });
        TUpdatesInfo info;
        EXPECT_EQ(CheckForUpdates(info), c.fetched);
        EXPECT_EQ(info.LastUpdateNumber, c.fetched ? 57u : 0u);
    }
}

TEST_F(UpdatesInfoTest, AWaitingPlugInCountsOnlyWhenTheProbeAcceptsIt) {
    const std::string waiting = folder.Path() + "Updates/" + FiltersDllFileName;
    const std::string offered = "LatestFiltersDllDate=2026121407\r\n";  // the next version's number
    // Released here and again at the end, so that no plug-in loaded earlier affects this test and
    // none is left loaded for the next.
    ReleaseFiltersDllProxy();
    // Nothing installed: running version 0.
    ASSERT_TRUE(platform::CopyFileReplacing(MAILKEEP_NEXT_FILTERS_LIBRARY, waiting));
    EXPECT_FALSE(TFiltersDllUpdatesInfoFile(Write(offered)).HasNewFiltersDll) << "the waiting one is that version";
    // Overwrites the waiting library with a web page. The probe cannot accept that, so the offer
    // is compared with the running version 0 again and counts as new.
    WriteWholeFile(waiting, "<html>Not found</html>");
    EXPECT_TRUE(TFiltersDllUpdatesInfoFile(Write(offered)).HasNewFiltersDll) << "a bad file counts for nothing";
    ReleaseFiltersDllProxy();
}
