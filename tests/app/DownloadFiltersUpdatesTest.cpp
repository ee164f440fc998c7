// The filter-update download dialog against a local web site.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include "checking/UpdatesInfo.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FiltersFile.h"
#include "filtering/FiltersUpdatesFile.h"
#include "filtering/GeneralFilterRecord.h"
#include "filterui/DownloadFiltersUpdatesForm.h"
#include "gui/GuiTestBase.h"
#include "HttpServer.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "records/Global.h"

using namespace testsupport;

namespace {
// An update file as the site delivers it: one filter with a subject of its own.
std::string UpdateFile(uint32_t number) {
    platform::TMemoryStream s;
    TFiltersUpdatesFileHeader header;
    header.ClosedCleanly = true;
    header.UpdateSerial = 2026120100 + number;
    header.UpdateSerial2 = number;
    header.AddCount = 1;
    header.Write(s);
    TFilterUpdateRecord record;
    record.Definition.FilterType = ftSubject;
    record.Definition.ConditionType1 = ctContains;
    record.Definition.ConditionText1 = "offer " + std::to_string(number);
    record.Definition.FilterActionType = faKill;
    record.Definition.Flags = ffStandard;
    record.Write(s);
    return s.Data();
}

class DownloadFiltersUpdatesTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(site.Ok());
        checking::SetUpdateSiteUrl(site.Url(""));
        platform::ForceDirectories(ProgramFolder() + "Data");
        platform::ForceDirectories(ProgramFolder() + "Updates");
    }
    void TearDown() override {
        checking::SetUpdateSiteUrl("");
        ReleaseFiltersDllProxy();
        GuiTest::TearDown();
    }
    std::string LogText(TfrmDownloadFiltersUpdates& dialog) { return dialog.rchedtStatus->toPlainText().toStdString(); }
    static uint32_t LastMergedUpdate() {
        TFiltersFile filters;
        return filters.GetUpdateSerial2();
    }
    std::string UpdatePath(const char* name) { return ProgramFolder() + "Updates/" + name; }
    HttpServer site;
};

const std::string kFinished = "Updating filters finished!";
}  // namespace

TEST_F(DownloadFiltersUpdatesTest, NumberedFilesAndThePlugInInTurn) {
    for (uint32_t n : {56u, 57u, 58u}) {
        char name[32];
        std::snprintf(name, sizeof name, "update/%010u.dat", n);
        site.AddFile(name, UpdateFile(n));
    }
    const char* programDir = std::getenv("MAILKEEP_PROGRAM_DIR");
    ASSERT_NE(programDir, nullptr);
    site.AddFile("update/filtersdll.dat", ReadWholeFile(std::string(programDir) + "/Filters.so"));

    TfrmDownloadFiltersUpdates dialog(nullptr, true, 58, 56, true);
    EXPECT_EQ(dialog.StepCount(), 4u);
    EXPECT_EQ(dialog.lblFilterUpdatesLibCount->text(), "4");
    dialog.show();
    dialog.btnStart->click();
    const std::string log = LogText(dialog);
    for (const char* file : {"0000000056.dat", "0000000057.dat", "0000000058.dat"})
        EXPECT_NE(log.find(std::string("Processed filter updates file '") + file + "' successfully."),
                  std::string::npos) << file;
    EXPECT_NE(log.find("Processed filter DLL file 'Filters.so' successfully."), std::string::npos);
    EXPECT_NE(log.find("successfully.\n\nStart downloading"), std::string::npos) << "blocks apart";
    EXPECT_EQ(LastMergedUpdate(), 58u);
    EXPECT_TRUE(platform::FileExists(ProgramFolder() + "Filters.so"));
    EXPECT_FALSE(platform::FileExists(UpdatePath("Filters.so")));
    EXPECT_NE(GetFiltersDllProxy().GetVersionNumber(), 0u);
    EXPECT_EQ(dialog.pbWholeProgress->value(), 4);
    EXPECT_EQ(dialog.btnStart->text(), "&Close");
    EXPECT_FALSE(dialog.btnCancel->isEnabled());
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{kFinished});
    dialog.btnStart->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(DownloadFiltersUpdatesTest, FilesAlreadyThereAreUsedWhenValidAndFetchedAgainWhenNot) {
    WriteWholeFile(UpdatePath("0000000056.dat"), UpdateFile(56));            // valid, not on the site
    WriteWholeFile(UpdatePath("0000000057.dat"), UpdateFile(57).substr(0, 100));  // truncated
    site.AddFile("update/0000000057.dat", UpdateFile(57));
    TfrmDownloadFiltersUpdates dialog(nullptr, true, 57, 56, false);
    dialog.show();
    dialog.btnStart->click();
    EXPECT_EQ(LastMergedUpdate(), 57u);
    EXPECT_EQ(ReadWholeFile(UpdatePath("0000000057.dat")), UpdateFile(57));
}

TEST_F(DownloadFiltersUpdatesTest, AFailedTransferEndsTheRunButKeepsWhatWasApplied) {
    site.AddFile("update/0000000056.dat", UpdateFile(56));
    site.AddFile("update/0000000058.dat", UpdateFile(58));
    TfrmDownloadFiltersUpdates dialog(nullptr, true, 58, 56, true);
    dialog.show();
    dialog.btnStart->click();
    const std::string log = LogText(dialog);
    EXPECT_NE(log.find("Downloading '" + site.Url("update/0000000057.dat") + "' failed."), std::string::npos);
    EXPECT_EQ(log.find("0000000058.dat"), std::string::npos);
    EXPECT_EQ(LastMergedUpdate(), 56u);
    EXPECT_FALSE(platform::FileExists(UpdatePath("0000000057.dat")));
    EXPECT_EQ(dialog.pbWholeProgress->value(), 1);
    EXPECT_EQ(dialog.btnStart->text(), "&Close");
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{kFinished});
}

TEST_F(DownloadFiltersUpdatesTest, CancelBeforeTheStartFetchesNothing) {
    TfrmDownloadFiltersUpdates dialog(nullptr, false, 0, 0, true);
    EXPECT_EQ(dialog.StepCount(), 1u);
    dialog.show();
    dialog.btnCancel->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(LogText(dialog).empty());
}

TEST_F(DownloadFiltersUpdatesTest, CancelDuringATransfer) {
    for (uint32_t n : {56u, 57u}) {
        char name[32];
        std::snprintf(name, sizeof name, "update/%010u.dat", n);
        site.AddFile(name, UpdateFile(n));
    }
    struct Case {
        platform::TBoxAnswer answer;
        uint32_t lastMerged;
        bool closed;
    } cases[] = {{platform::TBoxAnswer::Yes, 56, true}, {platform::TBoxAnswer::No, 57, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        std::remove((ProgramFolder() + "Data/Filters.dat").c_str());
        for (const char* name : {"0000000056.dat", "0000000057.dat"}) std::remove(UpdatePath(name).c_str());
        hooks().Reset();
        TfrmDownloadFiltersUpdates dialog(nullptr, true, 57, 56, false);
        dialog.show();
        bool asked = false;
        QObject::connect(dialog.rchedtStatus, &QTextEdit::textChanged, &dialog, [&] {
            if (!asked && dialog.rchedtStatus->toPlainText().contains("Connecting server")) {
                asked = true;
                hooks().setNextAnswer(c.answer);
                dialog.btnCancel->click();
            }
        });
        dialog.btnStart->click();
        EXPECT_TRUE(asked);
        EXPECT_EQ(LastMergedUpdate(), c.lastMerged);
        EXPECT_EQ(dialog.isVisible(), !c.closed);
        EXPECT_EQ(hooks().BoxTexts().back(), c.closed ? "Are you sure to cancel updating filters?" : kFinished);
    }
}
