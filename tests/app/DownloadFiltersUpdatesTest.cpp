// The filter-update download dialog against a local web site.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include "checking/UpdatesInfo.h"
#include "filtering/FiltersDllProxy.h"
#include "filtering/FiltersFile.h"
#include "filtering/FiltersUpdatesFile.h"
#include "filtering/GeneralFilterRecord.h"
#include "filterui/DownloadFiltersUpdatesForm.h"
#include "gui/GuiTestBase.h"
#include "HeldFolderChanges.h"
#include "UpdateSite.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "platform/TestSeam.h"
#include "records/Global.h"
#include "records/SharedProcs.h"

#include <filesystem>
#include <map>

using filtering::GetFiltersDllProxy;
using filtering::ReleaseFiltersDllProxy;
using filtering::TFilterRecord;
using filtering::TFilterUpdateRecord;
using filtering::TFiltersFile;
using filtering::TFiltersUpdatesFileHeader;
using filtering::TGeneralFilterRecord;
using filtering::ctContains;
using filtering::faKill;
using filtering::ffStandard;
using filtering::ftSubject;


using filterui::TfrmDownloadFiltersUpdates;

using namespace testsupport;

namespace {
// The text carries the number, so 56 gives "offer 56" and updates with different numbers hold
// different filters. The same number builds the same definition again, which lets a test search
// the filters file for exactly the record an update would have brought.
TGeneralFilterRecord Offer(uint32_t number) {
    TGeneralFilterRecord definition;
    definition.FilterType = ftSubject;
    definition.ConditionType1 = ctContains;
    definition.ConditionText1 = "offer " + std::to_string(number);
    definition.FilterActionType = faKill;
    definition.Flags = ffStandard;
    return definition;
}

// An update file as the site delivers it: one filter with a subject of its
// own (and a header that counts `adds` of them).
std::string UpdateFile(uint32_t number, uint32_t adds = 1) {
    // Exactly one record is written whatever `adds` says. Passing 0 or 2 therefore makes a file
    // whose header disagrees with its content, the form the tests for incomplete files need.
    platform::TMemoryStream s;
    TFiltersUpdatesFileHeader header;
    header.ClosedCleanly = true;
    // For number 56 the two serials are 2026120156 and 56. The second is the one LastMergedUpdate
    // reads back after a merge, so the tests can compare it with the plain file number.
    header.UpdateSerial = 2026120100 + number;
    header.UpdateSerial2 = number;
    header.AddCount = adds;
    header.Write(s);
    TFilterUpdateRecord record;
    record.Definition = Offer(number);
    record.Write(s);
    return s.Data();
}

// The fixture pairs a temporary program folder with a local web site. Each test puts files on the
// site or into the Updates folder, runs the dialog by clicking its buttons, then judges the run by
// the log, the boxes recorded by the hooks, and the filters file opened afresh.
class DownloadFiltersUpdatesTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        ASSERT_TRUE(site.Ok());
        platform::ForceDirectories(ProgramFolder() + "Data");
        platform::ForceDirectories(ProgramFolder() + "Updates");
    }
    // The proxy is released before the base cleans up, so a plug-in loaded by one test is not
    // carried over into the next.
    void TearDown() override {
        ReleaseFiltersDllProxy();
        GuiTest::TearDown();
    }
    std::string LogText(TfrmDownloadFiltersUpdates& dialog) {
        return findWidget<QTextEdit>(&dialog, "rchedtStatus")->toPlainText().toStdString();
    }
    // The log's lines in red: the steps that failed.
    static std::vector<std::string> RedLines(TfrmDownloadFiltersUpdates& dialog) {
        // Only the first fragment of a block decides its colour. An empty line has no fragment at
        // all, so begin() is compared with end() before the fragment is read.
        std::vector<std::string> red;
        for (QTextBlock b = dialog.findChild<QTextEdit*>("rchedtStatus")->document()->begin(); b.isValid();
             b = b.next())
            if (b.begin() != b.end() && b.begin().fragment().charFormat().foreground().color() == QColor(Qt::red))
                red.push_back(b.text().toStdString());
        return red;
    }
    // A new TFiltersFile is opened at each call, so the number comes from what the run stored and
    // not from an object the dialog holds. The tests expect 0 when nothing was merged.
    static uint32_t LastMergedUpdate() {
        TFiltersFile filters;
        return filters.GetUpdateSerial2();
    }
    std::string UpdatePath(const char* name) { return ProgramFolder() + "Updates/" + name; }
    UpdateSite site;
};

// Tests compare these texts with the whole list of boxes shown, so a second, unexpected box fails
// them as surely as a wrong text.
const std::string kFinished = "Updating filters finished!";
const std::string kFailed = "Updating filters failed! The red lines of the log tell what went wrong.";
}  // namespace

TEST_F(DownloadFiltersUpdatesTest, NumberedFilesAndThePlugInInTurn) {
    // The name pads the number to ten digits, so 56 becomes "update/0000000056.dat". That is 21
    // characters plus the terminator for every 32-bit number, which fits the 32 bytes.
    for (uint32_t n : {56u, 57u, 58u}) {
        char name[32];
        std::snprintf(name, sizeof name, "update/%010u.dat", n);
        site.AddFile(name, UpdateFile(n));
    }
    // Newer than the plug-in shipped beside the program, which runs now.
    site.AddFile("update/filtersdll.dat", ReadWholeFile(MAILKEEP_NEXT_FILTERS_LIBRARY));

    // The last number comes before the first: 58 and 56 mean the three files 56, 57 and 58. The
    // final true adds the plug-in, which makes four steps.
    TfrmDownloadFiltersUpdates dialog(nullptr, true, 58, 56, true);
    EXPECT_EQ(dialog.StepCount(), 4u);
    EXPECT_EQ(findWidget<QLabel>(&dialog, "lblFilterUpdatesLibCount")->text(), "4");
    dialog.show();
    // The log is read straight after click() returns, so the whole run has to take place inside
    // the click.
    findWidget<QPushButton>(&dialog, "btnStart")->click();
    const std::string log = LogText(dialog);
    for (const char* file : {"0000000056.dat", "0000000057.dat", "0000000058.dat"})
        EXPECT_NE(log.find(std::string("Processed filter updates file '") + file + "' successfully."),
                  std::string::npos) << file;
    EXPECT_NE(log.find("Processed filter DLL file 'Filters.so' successfully."), std::string::npos) << log;
    EXPECT_NE(log.find("successfully.\n\nStart downloading"), std::string::npos) << "blocks apart";
    EXPECT_EQ(LastMergedUpdate(), 58u);
    // Both places are checked: the plug-in must have arrived beside the program and must no longer
    // lie in the download folder.
    EXPECT_TRUE(platform::FileExists(ProgramFolder() + "Filters.so"));
    EXPECT_FALSE(platform::FileExists(UpdatePath("Filters.so")));
    // The version is asked through the proxy because a replaced file alone would not show that the
    // new library is the one in use.
    EXPECT_EQ(GetFiltersDllProxy().GetVersionNumber(), 2026121407u);
    EXPECT_EQ(findWidget<QProgressBar>(&dialog, "pbWholeProgress")->value(), 4);
    EXPECT_EQ(findWidget<QPushButton>(&dialog, "btnStart")->text(), "&Close");
    EXPECT_FALSE(findWidget<QPushButton>(&dialog, "btnCancel")->isEnabled());
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{kFinished});
    // The same button that started the run now closes the dialog, and a completed run closes it as
    // accepted.
    findWidget<QPushButton>(&dialog, "btnStart")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// The program folder held as the start holds it, then its name changed (the
// layer's table): the update file and the plug-in are downloaded into the
// folder held, checked there and installed from there, and what is at the
// name stays byte for byte as put there.
TEST_F(DownloadFiltersUpdatesTest, TheDownloadLandsInTheHeldProgramFolderWhateverIsAtItsName) {
    namespace fs = std::filesystem;
    site.AddFile("update/0000000056.dat", UpdateFile(56));
    const std::string next = ReadWholeFile(MAILKEEP_NEXT_FILTERS_LIBRARY);
    site.AddFile("update/filtersdll.dat", next);
    // Maps each relative path to its kind or its bytes, so comparing two maps reveals anything
    // added, removed or altered. A missing folder gives an empty map, where the iterator would
    // throw.
    const auto tree = [](const std::string& folder) {
        std::map<std::string, std::string> entries;
        if (!fs::exists(fs::symlink_status(folder))) return entries;
        // The iterator does not descend into linked folders. The link test has to come before the
        // folder test, which follows links and would record a link to a folder as "dir".
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::recursive_directory_iterator(); ++it)
            entries[fs::relative(it->path(), folder).string()] =
                it->is_symlink() ? "link" : it->is_directory() ? "dir" : ReadWholeFile(it->path());
        return entries;
    };
    // Each case works in a parent folder of its own, case1/P, case2/P and so on, so what one case
    // leaves behind does not meet the next.
    int number = 0;
    for (const auto& c : testsupport::HeldFolderChanges()) {
        SCOPED_TRACE(c.what);
        hooks().Reset();
        const std::string program = ProgramFolder() + "case" + std::to_string(++number) + "/P";
        fs::create_directories(program);
        records::SetAppFolder(program + "/");
        records::CreateDataFolders();
        ASSERT_TRUE(platform::ForceDirectories(program + "/Updates"));
        // The folders are created and held while the name still leads to them. The change comes
        // only afterwards, otherwise the program would hold whatever the change put there.
        records::HoldProgramFolder();
        ASSERT_TRUE(records::InstanceMutexHandle().Acquire(records::InstanceLockFile(records::AppInfo.Folder)));
        records::HoldDataFolder();
        { TFiltersFile created; }
        // The clean-up is a destructor so that it also runs on the `continue` below. Being
        // declared before the dialog, it is destroyed after it, and the proxy and the lock go
        // before the former program folder is set again.
        struct TEnd {
            std::string folder;
            ~TEnd() {
                ReleaseFiltersDllProxy();
                records::ReleaseInstanceMutex();
                records::SetAppFolder(folder);
            }
        } end{ProgramFolder()};

        // The change returns where the held folder is now, or an empty string when it is gone.
        const std::string changed = c.change(program);
        const bool live = !changed.empty();
        // equivalent() compares the folders themselves, not their paths. When the name still leads
        // to the held folder, the installation rightly changes what is there, so the comparison is
        // skipped. Testing `live` first keeps an empty path away from equivalent().
        const bool elsewhere = !live || !fs::equivalent(program, changed);
        const auto atTheName = tree(program);
        TfrmDownloadFiltersUpdates dialog(nullptr, true, 56, 56, true);
        dialog.show();
        // A deleted folder's filters file cannot be opened: the run raises
        // that, as a check would, or fails.
        bool raised = false;
        try {
            findWidget<QPushButton>(&dialog, "btnStart")->click();
        } catch (const std::exception&) {
            raised = true;
        }

        if (elsewhere) {
            EXPECT_EQ(tree(program), atTheName) << "what is at the name";
        }
        if (!live) {
            EXPECT_TRUE(raised || hooks().BoxTexts() == std::vector<std::string>{kFailed});
            continue;
        }
        EXPECT_FALSE(raised);
        EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{kFinished}) << LogText(dialog);
        EXPECT_EQ(LastMergedUpdate(), 56u);
        EXPECT_EQ(GetFiltersDllProxy().GetVersionNumber(), 2026121407u);
        // The comparison sits inside EXPECT_TRUE because EXPECT_EQ would print the bytes of both
        // libraries on a failure.
        EXPECT_TRUE(ReadWholeFile(changed + "/Filters.so") == next) << "the plug-in installed in the held folder";
        for (const auto& entry : fs::directory_iterator(changed + "/Updates"))
            EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary download left behind";
    }
}

TEST_F(DownloadFiltersUpdatesTest, FilesAlreadyThereAreUsedWhenValidAndFetchedAgainWhenNot) {
    // Fetching 56 would fail, as the site lacks it. The absence of red lines at the end therefore
    // shows that the local copy was used.
    WriteWholeFile(UpdatePath("0000000056.dat"), UpdateFile(56));            // valid, not on the site
    WriteWholeFile(UpdatePath("0000000057.dat"), UpdateFile(57).substr(0, 100));  // truncated
    WriteWholeFile(UpdatePath("0000000058.dat"), UpdateFile(58, 2));              // counts a record it lacks
    site.AddFile("update/0000000057.dat", UpdateFile(57));
    site.AddFile("update/0000000058.dat", UpdateFile(58));
    TfrmDownloadFiltersUpdates dialog(nullptr, true, 58, 56, false);
    dialog.show();
    findWidget<QPushButton>(&dialog, "btnStart")->click();
    EXPECT_EQ(LastMergedUpdate(), 58u);
    EXPECT_EQ(ReadWholeFile(UpdatePath("0000000057.dat")), UpdateFile(57));
    EXPECT_EQ(ReadWholeFile(UpdatePath("0000000058.dat")), UpdateFile(58));
    EXPECT_TRUE(RedLines(dialog).empty());
}

TEST_F(DownloadFiltersUpdatesTest, AFailedTransferEndsTheRunButKeepsWhatWasApplied) {
    // 57 is left out between two files that are there. 58 could be fetched, so its absence from
    // the log shows that the run stopped at the failure and did not skip over it.
    site.AddFile("update/0000000056.dat", UpdateFile(56));
    site.AddFile("update/0000000058.dat", UpdateFile(58));
    TfrmDownloadFiltersUpdates dialog(nullptr, true, 58, 56, true);
    dialog.show();
    findWidget<QPushButton>(&dialog, "btnStart")->click();
    const std::string log = LogText(dialog);
    EXPECT_NE(log.find("Downloading '" + site.Url("update/0000000057.dat") + "' failed."), std::string::npos);
    EXPECT_EQ(log.find("0000000058.dat"), std::string::npos);
    EXPECT_EQ(LastMergedUpdate(), 56u);
    EXPECT_FALSE(platform::FileExists(UpdatePath("0000000057.dat")));
    // Only the completed step for 56 counts; the failed one does not advance the bar.
    EXPECT_EQ(findWidget<QProgressBar>(&dialog, "pbWholeProgress")->value(), 1);
    EXPECT_EQ(findWidget<QPushButton>(&dialog, "btnStart")->text(), "&Close");
    ASSERT_FALSE(RedLines(dialog).empty());
    EXPECT_EQ(RedLines(dialog)[0], "Downloading '" + site.Url("update/0000000057.dat") + "' failed.");
    EXPECT_NE(log.find("Processed filter updates file '0000000056.dat' successfully."), std::string::npos);
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{kFailed});
    EXPECT_EQ(hooks().boxes.back().kind, platform::TMessageKind::Warning);
}

TEST_F(DownloadFiltersUpdatesTest, CancelBeforeTheStartFetchesNothing) {
    // Without numbered files the plug-in is the only step left.
    TfrmDownloadFiltersUpdates dialog(nullptr, false, 0, 0, true);
    EXPECT_EQ(dialog.StepCount(), 1u);
    dialog.show();
    findWidget<QPushButton>(&dialog, "btnCancel")->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_TRUE(LogText(dialog).empty());
}

TEST_F(DownloadFiltersUpdatesTest, CancelDuringATransfer) {
    for (uint32_t n : {56u, 57u}) {
        char name[32];
        std::snprintf(name, sizeof name, "update/%010u.dat", n);
        site.AddFile(name, UpdateFile(n));
    }
    // Both answers meet the same files. With Yes, 56 is still merged but 57 is not, and the dialog
    // closes; with No the run goes on to 57 and the dialog stays open.
    struct Case {
        platform::TBoxAnswer answer;
        uint32_t lastMerged;
        bool closed;
    } cases[] = {{platform::TBoxAnswer::Yes, 56, true}, {platform::TBoxAnswer::No, 57, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.answer));
        // The filters file would keep the serial merged by the previous case, and update files
        // already in place would be used without a transfer, so the moment to cancel would never
        // come.
        std::remove((ProgramFolder() + "Data/Filters.dat").c_str());
        for (const char* name : {"0000000056.dat", "0000000057.dat"}) std::remove(UpdatePath(name).c_str());
        hooks().Reset();
        TfrmDownloadFiltersUpdates dialog(nullptr, true, 57, 56, false);
        dialog.show();
        bool asked = false;
        QObject::connect(findWidget<QTextEdit>(&dialog, "rchedtStatus"), &QTextEdit::textChanged, &dialog, [&] {
            // `asked` is set before the click because the log can change again while the question
            // is handled or when the next file connects. The answer is queued first, since the box
            // is answered during the click.
            if (!asked && findWidget<QTextEdit>(&dialog, "rchedtStatus")->toPlainText().contains("Connecting server")) {
                asked = true;
                hooks().setNextAnswer(c.answer);
                findWidget<QPushButton>(&dialog, "btnCancel")->click();
            }
        });
        findWidget<QPushButton>(&dialog, "btnStart")->click();
        EXPECT_TRUE(asked);
        EXPECT_EQ(LastMergedUpdate(), c.lastMerged);
        EXPECT_EQ(dialog.isVisible(), !c.closed);
        // After Yes the question is the last box, so no finished or failed message may follow it.
        // After No the finished message comes last.
        EXPECT_EQ(hooks().BoxTexts().back(), c.closed ? "Are you sure to cancel updating filters?" : kFinished);
    }
}

TEST_F(DownloadFiltersUpdatesTest, AnIncompleteUpdateFileIsRefusedAndNothingIsMerged) {
    const std::string good = UpdateFile(56);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"cut short", good.substr(0, good.size() - 10)},
        {"more records counted than it holds", UpdateFile(56, 2)},
        {"fewer records counted than it holds", UpdateFile(56, 0)},
        {"an HTML page", "<html><body>Sorry.</body></html>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hooks().Reset();
        site.AddFile("update/0000000056.dat", c.bytes);
        TfrmDownloadFiltersUpdates dialog(nullptr, true, 56, 56, false);
        dialog.show();
        findWidget<QPushButton>(&dialog, "btnStart")->click();
        const std::vector<std::string> red = RedLines(dialog);
        // An ASSERT, because the lines below index both entries: the failed address first, then
        // the reason.
        ASSERT_EQ(red.size(), 2u) << LogText(dialog);
        EXPECT_EQ(red[0], "Downloading '" + site.Url("update/0000000056.dat") + "' failed.");
        EXPECT_EQ(red[1], "The downloaded file is not a complete filter update.");
        EXPECT_EQ(LastMergedUpdate(), 0u);
        {
            // The serial alone would not reveal a filter merged without it, so the record itself
            // is looked for; -1 means not found.
            TFiltersFile filters;
            TFilterRecord offer;
            offer.Definition = Offer(56);
            EXPECT_EQ(filters.FindEqual(offer), -1);
        }
        EXPECT_TRUE(platform::ListFiles(ProgramFolder() + "Updates").empty()) << "nothing kept, no temporary file";
        EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{kFailed});
    }
}

TEST_F(DownloadFiltersUpdatesTest, UpdatesComeOnlyFromAVerifiedHttpsSite) {
    // The file itself is valid, so only the connection can make this run fail.
    site.AddFile("update/0000000056.dat", UpdateFile(56));
    // The system's store does not know the test's authority.
    const platform::TTestSeamScope untrusted([](platform::TTestSeam& with) { with.UpdateCaFile.clear(); });
    TfrmDownloadFiltersUpdates dialog(nullptr, true, 56, 56, false);
    dialog.show();
    findWidget<QPushButton>(&dialog, "btnStart")->click();
    const std::vector<std::string> red = RedLines(dialog);
    ASSERT_EQ(red.size(), 2u) << LogText(dialog);
    EXPECT_NE(red[1].find("certificate"), std::string::npos) << red[1];
    EXPECT_EQ(LastMergedUpdate(), 0u);
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{kFailed});
}
