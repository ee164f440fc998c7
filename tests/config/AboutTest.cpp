// The About box: version text, release date, rights line and the release
// date of the filter library from the merged updates and the plug-in.
#include <QLabel>

#include "ConfigTestSupport.h"
#include "config/AboutForm.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FiltersFile.h"
#include "platform/DateTime.h"
#include "records/CommonProcs.h"

using filtering::ReleaseFiltersDllProxy;
using filtering::TFiltersFile;
using filtering::TFiltersFileHeader;

using records::AppInfo;
using records::FiltersDllFileName;
using records::FormatVersion;
using records::MinDate;
using records::SupportAddress;

using config::TfrmAbout;

using namespace configtest;

// Checks the texts the About box shows: the version and rights texts built from AppInfo, and the
// filter library date, which is the later of two dates, one from the update serial stored in the
// filters file and one from the plug-in in the program folder. The tests change those two sources
// between one box and the next and release the library proxy before the plug-in is copied in and
// again in TearDown.
class AboutTest : public ConfigTest {
protected:
    void TearDown() override {
        ReleaseFiltersDllProxy();
        ConfigTest::TearDown();
    }
    // The serial carries its date in its leading digits, so 2005030101 stands for 2005-03-01. A
    // failed ASSERT_TRUE leaves only this helper: the failure is recorded, but the calling test
    // runs on.
    static void SetUpdateSerial(uint32_t serial) {
        TFiltersFile filters;
        TFiltersFileHeader::WriteUpdateSerial(filters.Stream, serial);
        ASSERT_TRUE(filters.Flush());
    }
    // The short date depends on the locale, so the expected text is computed instead of written
    // out.
    static std::string Short(int year, int month, int day) {
        return QLocale().toString(QDate(year, month, day), QLocale::ShortFormat).toStdString();
    }
};

TEST_F(AboutTest, FilterLibraryDateIsTheLaterOfUpdateAndPlugin) {
    using platform::EncodeDateTime;
    // MinDate means that a source has no date: with both missing the text is "Unknown", with one
    // missing the other is shown.
    EXPECT_EQ(TfrmAbout::FiltersDateText(MinDate, MinDate), "Unknown");
    EXPECT_EQ(TfrmAbout::FiltersDateText(EncodeDateTime(2005, 1, 2), EncodeDateTime(2004, 5, 6)), Short(2005, 1, 2));
    EXPECT_EQ(TfrmAbout::FiltersDateText(EncodeDateTime(2004, 1, 2), EncodeDateTime(2004, 5, 6)), Short(2004, 5, 6));
    EXPECT_EQ(TfrmAbout::FiltersDateText(MinDate, EncodeDateTime(2004, 5, 6)), Short(2004, 5, 6));
}

TEST_F(AboutTest, ShowsTheProgramAndItsFilterLibrary) {
    ReleaseFiltersDllProxy();
    {
        TfrmAbout about(nullptr);
        EXPECT_EQ(about.windowTitle().toStdString(), "About " + AppInfo.ProductName);
        EXPECT_EQ(Find<QLabel>(&about, "lblProductName")->text().toStdString(), AppInfo.ProductName);
        EXPECT_EQ(Find<QLabel>(&about, "lblVersion")->text().toStdString(),
                  FormatVersion(AppInfo.MajorVersion, AppInfo.MinorVersion, AppInfo.ReleaseVersion));
        EXPECT_EQ(Find<QLabel>(&about, "lblReleaseDate")->text().toStdString(), Short(2004, 5, 6));
        EXPECT_EQ(Find<QLabel>(&about, "lblCopyright")->text().toStdString(),
                  "Copyright (C) 2003-2004 " + AppInfo.CompanyName + ". All rights reserved.");
        EXPECT_EQ(Find<QLabel>(&about, "lblEmail")->text().toStdString(), SupportAddress);
    }
    // The plug-in of this build is dated 2004-05-06; a later update wins.
    ReleaseFiltersDllProxy();
    ASSERT_TRUE(platform::CopyFileReplacing(MAILKEEP_BUILT_FILTERS_LIBRARY, AppInfo.Folder + FiltersDllFileName));
    {
        TfrmAbout about(nullptr);
        EXPECT_EQ(Find<QLabel>(&about, "lblLatestFiltersDate")->text().toStdString(), Short(2004, 5, 6));
    }
    // 2005-03-01 is later than the plug-in's 2004-05-06, so the next box shows the update's date.
    SetUpdateSerial(2005030101u);
    TfrmAbout about(nullptr);
    EXPECT_EQ(Find<QLabel>(&about, "lblLatestFiltersDate")->text().toStdString(), Short(2005, 3, 1));
}
