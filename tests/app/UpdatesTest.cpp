// The update checks of the main window against a local web site.
#include <atomic>
#include <chrono>

#include <QApplication>
#include <QPointer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QPushButton>
#include <QTest>

#include "WorkerWaitsScope.h"
#include "ScriptedPeer.h"
#include "StallingPop3.h"
#include "UpdateSite.h"
#include "WindowAccounts.h"
#include "app/CheckForUpdatesThread.h"
#include "checking/CheckAccountParas.h"
#include "checking/CheckAccounts.h"
#include "checking/UpdatesInfo.h"
#include "filtering/FiltersDllProxy.h"
#include "filterui/DownloadFiltersUpdatesForm.h"
#include "filterui/NewVersionPromptForm.h"
#include "gui/MainWindowTestBase.h"
#include "HttpServer.h"
#include "platform/FileSystem.h"
#include "records/Global.h"
#include "records/Settings.h"

using filtering::GetFiltersDllProxy;
using filtering::ReleaseFiltersDllProxy;

using records::AppInfo;
using records::FiltersDllFileName;
using records::ReleaseInstanceMutex;
using records::TAccountRecord;
using records::TAppInfo;
using records::TSettings;

using filterui::TfrmDownloadFiltersUpdates;
using filterui::TfrmHasNewVersionPrompt;

using app::TDialogFactory;
using app::TfrmMain;
using app::ecNormal;

using namespace testsupport;

namespace {
class UpdatesTest : public MainWindowTest {
protected:
    // Neither update check runs by itself at the start.
    static void AutomaticUpdateChecksOff() {
        TSettings settings;
        settings.SetAutoCheckForFilterUpdates(false);
        settings.SetAutoCheckForSoftUpdates(false);
    }
    void SetUp() override {
        MainWindowTest::SetUp();
        platform::ForceDirectories(ProgramFolder() + "Data");
        saved = AppInfo;
    }
    // Runs the start with the site; the running version is 2.0.5.
    int StartWith(HttpsServer& site) {
        checking::SetUpdateSiteUrl(site.Url(""));
        return StartVersion205();
    }
    int StartVersion205() {
        const int code = Start();
        return code;
    }
    // Closes every new-version prompt that opens, noting its version labels.
    void ClosePrompts() {
        TestNestedDialogs().AnswerEvery([this](QDialog& dialog) {
            if (auto* prompt = qobject_cast<TfrmHasNewVersionPrompt*>(&dialog)) {
                prompts.push_back(findWidget<QLabel>(prompt, "lblLatestVersionNo")->text().toStdString() + " / " +
                                  findWidget<QLabel>(prompt, "lblCurrentVersionNo")->text().toStdString());
                hooks().boxes.push_back(
                    {platform::TMessageKind::Information, "", "prompt", platform::TBoxButtons::Ok, true, {}});
            }
        });
    }
    // Runs every download dialog that opens to its end and closes it, noting
    // its log and its red lines.
    void RunDownloadDialogs() {
        TestNestedDialogs().AnswerEvery([this](QDialog& opened) {
            auto* dialog = qobject_cast<TfrmDownloadFiltersUpdates*>(&opened);
            ASSERT_NE(dialog, nullptr);
            auto* start = findWidget<QPushButton>(dialog, "btnStart");
            ASSERT_TRUE(QTest::qWaitFor([start] { return start->isEnabled() && start->text() == "&Start"; }, 120000));
            start->click();
            TDialogRun run;
            run.log = findWidget<QTextEdit>(dialog, "rchedtStatus")->toPlainText().toStdString();
            for (QTextBlock b = findWidget<QTextEdit>(dialog, "rchedtStatus")->document()->begin(); b.isValid();
                 b = b.next())
                if (b.begin() != b.end() && b.begin().fragment().charFormat().foreground().color() == QColor(Qt::red))
                    run.red.push_back(b.text().toStdString());
            runs.push_back(run);
            start->click();
        });
    }
    // Ends the window and starts the program again.
    int Restart() {
        Finish();
        ReleaseFiltersDllProxy();
        ReleaseInstanceMutex();
        return Start();
    }
    // The start's update check has ended: the Help menu offers the software
    // check again.
    bool UpdateCheckEnded() { return Offered("mnuHelp", "mnuHelpCheckForSoftUpdates"); }
    bool ExitEnabled() { return Control<QAction>("mnuFileExit")->isEnabled(); }
    void CheckForFilterUpdatesByHand() { Pick("mnuHelp", "mnuHelpCheckForFiltersUpdates"); }
    std::string Installed() const { return ProgramFolder() + FiltersDllFileName; }
    std::string Waiting() const { return ProgramFolder() + "Updates/" + FiltersDllFileName; }
    // The plug-in of the build, as shipped.
    static std::string ShippedPlugIn() { return ReadWholeFile(std::string(std::getenv("MAILKEEP_PROGRAM_DIR")) + "/Filters.so"); }

    struct TDialogRun {
        std::string log;
        std::vector<std::string> red;
    };
    TAppInfo saved;
    std::vector<std::string> prompts;
    std::vector<TDialogRun> runs;
};

constexpr uint32_t kShippedVersion = 2004050601u;
constexpr uint32_t kNextVersion = 2026121407u;

void Publish(HttpsServer& site, const std::string& latest, const std::string& dll, bool soft = true) {
    site.AddFile("update/luinfo.txt", latest);
    site.AddFile("update/fduinfo.txt", dll);
    if (soft) site.AddFile("update/suinfo.txt", "LatestSoftVersion=2.5.12\r\nReleaseDate=20261201\r\n\r\nNotes\r\n");
}

const std::string kTooOld = "The current version of Mailkeep cannot update filters. Please update the software to "
                            "the latest version.";
}  // namespace

TEST_F(UpdatesTest, StartUpPromptsFollowTheSettingsOfTheMomentAndThenTheStartGoesOn) {
    UpdateSite site;
    ASSERT_TRUE(site.Ok());
    Publish(site, "LatestSoftVersion=9.0.0\r\nLatestFiltersVersion=99\r\n", "LatestFiltersDllDate=1\r\n");
    TSettings().SetAutoCheckForFilterUpdates(false);
    int downloads = 0;
    dialogs.OnDownloadFiltersUpdates = [&](QWidget*, const TDialogFactory::TFiltersDownload&) { ++downloads; };
    ClosePrompts();
    ASSERT_EQ(StartWith(site), ecNormal);
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_EQ(downloads, 0);
    EXPECT_TRUE(UpdateCheckEnded());
    EXPECT_TRUE(ExitEnabled());
}

TEST_F(UpdatesTest, TooOldIsToldBeforeTheNewVersionPrompt) {
    UpdateSite site;
    ASSERT_TRUE(site.Ok());
    Publish(site, "LatestSoftVersion=9.0.0\r\nLatestFiltersVersion=99\r\nCanUpdateFiltersMinSoftVersion=9.0.0\r\n",
            "LatestFiltersDllDate=1\r\n");
    int downloads = 0;
    dialogs.OnDownloadFiltersUpdates = [&](QWidget*, const TDialogFactory::TFiltersDownload&) { ++downloads; };
    ClosePrompts();
    ASSERT_EQ(StartWith(site), ecNormal);
    EXPECT_EQ(hooks().BoxTexts(), (std::vector<std::string>{kTooOld, "prompt"}));
    EXPECT_EQ(downloads, 0);
}

TEST_F(UpdatesTest, NoNetworkAtTheStartShowsNothing) {
    ASSERT_EQ(Start(), ecNormal);
    EXPECT_TRUE(hooks().boxes.empty());
    EXPECT_TRUE(ExitEnabled());
}

TEST_F(UpdatesTest, ManualFilterCheck) {
    UpdateSite site;
    ASSERT_TRUE(site.Ok());
    AutomaticUpdateChecksOff();
    ASSERT_EQ(Start(), ecNormal);
    checking::SetUpdateSiteUrl(site.Url(""));
    // Nothing new: a plug-in version 0 is offered and none is installed.
    Publish(site, "LatestFiltersVersion=50\r\n", "LatestFiltersDllDate=0\r\n");
    CheckForFilterUpdatesByHand();
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"No new filters available."});

    std::vector<bool> calls;
    dialogs.OnDownloadFiltersUpdates = [&](QWidget*, const TDialogFactory::TFiltersDownload& download) {
        calls = {download.Updates, download.PlugIn};
    };
    Publish(site, "LatestFiltersVersion=50\r\n", "LatestFiltersDllDate=2026120101\r\n");
    CheckForFilterUpdatesByHand();
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));

    checking::SetUpdateSiteUrl("http://127.0.0.1:9/");
    CheckForFilterUpdatesByHand();
    EXPECT_NE(hooks().boxes.back().text.find("Getting filter updates information failed."), std::string::npos);
}

TEST_F(UpdatesTest, ManualSoftwareCheck) {
    UpdateSite site;
    ASSERT_TRUE(site.Ok());
    AutomaticUpdateChecksOff();
    ASSERT_EQ(Start(), ecNormal);
    AppInfo.MajorVersion = 2;
    AppInfo.MinorVersion = 5;
    AppInfo.ReleaseVersion = 0;
    checking::SetUpdateSiteUrl(site.Url(""));

    Publish(site, "LatestSoftVersion=2.5.0\r\n", "", false);
    Pick("mnuHelp", "mnuHelpCheckForSoftUpdates");
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Mailkeep you are running is the latest version already."});

    // Newer, but the details cannot be fetched: the failure, no prompt.
    Publish(site, "LatestSoftVersion=2.5.12\r\n", "", false);
    ClosePrompts();
    Pick("mnuHelp", "mnuHelpCheckForSoftUpdates");
    EXPECT_TRUE(prompts.empty());
    EXPECT_NE(hooks().boxes.back().text.find("Getting latest version information from Internet failed."),
              std::string::npos);

    Publish(site, "LatestSoftVersion=2.5.12\r\n", "");
    Pick("mnuHelp", "mnuHelpCheckForSoftUpdates");
    EXPECT_EQ(prompts, std::vector<std::string>{"2.05.0012 / 2.05"});
    AppInfo.MajorVersion = saved.MajorVersion;
    AppInfo.MinorVersion = saved.MinorVersion;
    AppInfo.ReleaseVersion = saved.ReleaseVersion;
}

TEST_F(UpdatesTest, AHugeUpdateInformationFileIsShownWithoutFreezingTheWindow) {
    // Files just under the download's cap, in the shapes a damaged or hostile
    // site may send: the prompt shows a bounded part of each text, so the
    // window never lays out megabytes.
    UpdateSite site;
    ASSERT_TRUE(site.Ok());
    AutomaticUpdateChecksOff();
    ASSERT_EQ(Start(), ecNormal);
    checking::SetUpdateSiteUrl(site.Url(""));
    const std::string head = "LatestSoftVersion=9.0.0\r\nReleaseDate=20261201\r\n";
    const size_t big = (size_t{1} << 20) - 200;
    std::string lines;
    while (lines.size() < big) lines += "Fixed a fault in the list of the messages.\r\n";
    const struct {
        const char* shape;
        std::string file;
    } cases[] = {
        {"one line of notes", head + "\r\n" + std::string(big, 'x')},
        {"one line of words", head + "\r\n" + [&] {
             std::string words;
             while (words.size() < big) words += "word ";
             return words;
         }()},
        {"many lines of notes", head + "\r\n" + lines},
        {"a long download address", head + "FileURL=https://example.org/" + std::string(big, 'a') + "\r\n\r\nNotes"},
        {"a long news address", head + "NewsURL=https://example.org/" + std::string(big, 'n') + "\r\n\r\nNotes"},
        {"a long key line", head + "ReleaseDate=" + std::string(big, '2') + "\r\n\r\nNotes"},
        {"line breaks only", head + "\r\n" + std::string(big, '\n')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shape);
        Publish(site, "LatestSoftVersion=9.0.0\r\n", "", false);
        site.AddFile("update/suinfo.txt", c.file);
        ASSERT_LT(c.file.size(), size_t{1} << 20);
        bool shown = false;
        qsizetype notesShown = 0, addressShown = 0;
        QTimer timer;
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* prompt = qobject_cast<TfrmHasNewVersionPrompt*>(QApplication::activeModalWidget());
            if (!prompt || !prompt->isVisible()) return;
            if (!shown) {
                // Drawn once before it closes.
                shown = true;
                prompt->repaint();
                return;
            }
            notesShown = findWidget<QPlainTextEdit>(prompt, "mmReleaseNotes")->toPlainText().size();
            for (const char* name : {"edtDownloadSoftURL", "edtBrowseNewsURL"})
                addressShown = std::max(addressShown, findWidget<QLineEdit>(prompt, name)->text().size());
            prompt->reject();
        });
        timer.start();
        Pick("mnuHelp", "mnuHelpCheckForSoftUpdates");
        timer.stop();
        EXPECT_TRUE(shown);
        // What froze the window was laying out whole megabytes: the prompt
        // lays out a bounded part of each text, whatever the file holds (how
        // long that takes is the benchmarks' to say).
        EXPECT_LE(notesShown, 70000);
        EXPECT_LE(addressShown, 2100);
    }
}

TEST_F(UpdatesTest, TheDownloadHoldsScheduledChecksBackAlsoAtTheStart) {
    UpdateSite site;
    ASSERT_TRUE(site.Ok());
    Publish(site, "LatestFiltersVersion=99\r\n", "LatestFiltersDllDate=0\r\n");
    TSettings().SetAutoCheckForSoftUpdates(false);
    std::vector<bool> held;
    dialogs.OnDownloadFiltersUpdates = [&](QWidget* owner, const TDialogFactory::TFiltersDownload&) {
        // The schedule itself: while the start's update check runs every
        // check command is greyed, the hold or not.
        held.push_back(!qobject_cast<TfrmMain*>(owner)->Schedule().AutoCheckAllowed());
    };
    ASSERT_EQ(StartWith(site), ecNormal);
    EXPECT_EQ(held, std::vector<bool>{true});
    // The schedule itself: with no account the tray menu's Check All, which
    // shows the hold, is greyed whatever it is.
    EXPECT_TRUE(window->Schedule().AutoCheckAllowed()) << "given back afterwards";
}

TEST_F(UpdatesTest, ABadPlugInIsNeverInstalledAndNeverStopsTheStart) {
    const std::string shipped = ShippedPlugIn();
    ASSERT_GT(shipped.size(), 4096u);
    std::string otherMachine = shipped;
    otherMachine[18] = static_cast<char>(0xB7);  // e_machine: a 64-bit ARM
    otherMachine[19] = 0;
    std::string random(8192, '\0');
    uint32_t seed = 12345;
    for (char& c : random) c = static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24);
    struct Row {
        const char* name;
        std::string bytes;
        const char* fault;
    } rows[] = {
        {"random bytes", random, "not a shared library"},
        {"an HTML page", "<html><body>Sorry, the page moved.</body></html>\n", "not a shared library"},
        {"a library cut short", shipped.substr(0, shipped.size() / 3), "cut short"},
        {"a library of another machine", otherMachine, "another kind of computer"},
        {"a library without the verdict", ReadWholeFile(MAILKEEP_NO_ENTRY_FILTERS_LIBRARY), "entry point is missing"},
        {"a library that crashes when loaded", ReadWholeFile(MAILKEEP_CRASHING_FILTERS_LIBRARY), "crashed while loading"},
        {"a library not newer", shipped, "not newer"},
    };
    WriteWholeFile(Installed(), shipped);
    AutomaticUpdateChecksOff();
    UpdateSite site;
    ASSERT_TRUE(site.Ok());
    Publish(site, "LatestFiltersVersion=50\r\n", "LatestFiltersDllDate=2099010101\r\n", false);
    ASSERT_EQ(Start(), ecNormal);
    ASSERT_EQ(GetFiltersDllProxy().GetVersionNumber(), kShippedVersion);
    RunDownloadDialogs();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        site.AddFile("update/filtersdll.dat", row.bytes);
        hooks().Reset();
        runs.clear();
        CheckForFilterUpdatesByHand();
        ASSERT_EQ(runs.size(), 1u);
        const std::vector<std::string>& red = runs[0].red;
        ASSERT_EQ(red.size(), 2u) << runs[0].log;
        EXPECT_EQ(red[0], "Downloading '" + site.Url("update/filtersdll.dat") + "' failed.");
        EXPECT_NE(red[1].find(row.fault), std::string::npos) << red[1];
        ASSERT_FALSE(hooks().boxes.empty());
        EXPECT_EQ(hooks().boxes.back().kind, platform::TMessageKind::Warning);
        EXPECT_NE(hooks().boxes.back().text.find("Updating filters failed!"), std::string::npos);
        EXPECT_EQ(ReadWholeFile(Installed()), shipped);
        EXPECT_TRUE(platform::ListFiles(ProgramFolder() + "Updates").empty()) << "no temporary file left";
        EXPECT_EQ(GetFiltersDllProxy().GetVersionNumber(), kShippedVersion) << "the old plug-in still answers";
        EXPECT_TRUE(GetFiltersDllProxy().HasFilterEntry());
    }
    // However such a file got into "Updates/", the next start checks it again,
    // drops it, says so and opens its window on the old plug-in.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        WriteWholeFile(Waiting(), row.bytes);
        hooks().Reset();
        ASSERT_EQ(Restart(), ecNormal);
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(platform::FileExists(Waiting()));
        // Said once, with the file and the reason.
        ASSERT_EQ(hooks().boxes.size(), 1u);
        EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Warning);
        EXPECT_NE(hooks().boxes[0].text.find("'" + Waiting() + "'"), std::string::npos) << hooks().boxes[0].text;
        EXPECT_NE(hooks().boxes[0].text.find(row.fault), std::string::npos) << hooks().boxes[0].text;
        EXPECT_EQ(ReadWholeFile(Installed()), shipped);
        EXPECT_EQ(GetFiltersDllProxy().GetVersionNumber(), kShippedVersion);
    }
}

TEST_F(UpdatesTest, AGoodPlugInWaitsWhileAccountsAreCheckedAndIsInstalledAtTheNextStart) {
    const std::string next = ReadWholeFile(MAILKEEP_NEXT_FILTERS_LIBRARY);
    WriteWholeFile(Installed(), ShippedPlugIn());
    AutomaticUpdateChecksOff();
    StallingPop3 stall;
    const int32_t held = MakeAccount("held", [&](TAccountRecord& r) { r.IncomingPort = stall.Port(); });
    UpdateSite site;
    ASSERT_TRUE(site.Ok());
    Publish(site, "LatestFiltersVersion=50\r\n", "LatestFiltersDllDate=" + std::to_string(kNextVersion) + "\r\n",
            false);
    site.AddFile("update/filtersdll.dat", next);
    ASSERT_EQ(Start(), ecNormal);
    ASSERT_TRUE(SelectNode(held));
    Pick("mnuAccount", "actnAccountCheck");
    ASSERT_TRUE(QTest::qWaitFor([&] { return stall.Accepted() == 1; }, 120000));
    ASSERT_TRUE(Offered("mnuFile", "mnuFileStopCheck")) << "the check runs";

    // The window itself: the Help menu and the tool bar refuse to download
    // while a check runs, so the routine behind them is called as they call
    // it, to reach the installer while the workers use the plug-in.
    const auto download = [this] { window->Updates().CheckForFilterUpdates(nullptr); };
    RunDownloadDialogs();
    download();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].red.empty()) << runs[0].log;
    EXPECT_NE(runs[0].log.find("waits in the Updates folder and will be installed at the next start"),
              std::string::npos)
        << runs[0].log;
    EXPECT_EQ(hooks().BoxTexts().back(), "Updating filters finished!");
    EXPECT_EQ(ReadWholeFile(Waiting()), next);
    EXPECT_EQ(GetFiltersDllProxy().GetVersionNumber(), kShippedVersion) << "the workers keep the running one";

    // Offered again meanwhile: the waiting one already is that version.
    hooks().Reset();
    download();
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"No new filters available."});

    Pick("mnuFile", "mnuFileStopCheck");
    stall.Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Offered("mnuFile", "mnuFileStopCheck"); }, 120000));
    ASSERT_EQ(Restart(), ecNormal);
    EXPECT_FALSE(platform::FileExists(Waiting()));
    EXPECT_EQ(ReadWholeFile(Installed()), next);
    EXPECT_EQ(GetFiltersDllProxy().GetVersionNumber(), kNextVersion);
}

TEST_F(UpdatesTest, AGoodPlugInIsInstalledAtOnceWhenNoCheckRuns) {
    const std::string next = ReadWholeFile(MAILKEEP_NEXT_FILTERS_LIBRARY);
    WriteWholeFile(Installed(), ShippedPlugIn());
    TSettings().SetAutoCheckForSoftUpdates(false);
    UpdateSite site;
    ASSERT_TRUE(site.Ok());
    Publish(site, "LatestFiltersVersion=50\r\n", "LatestFiltersDllDate=" + std::to_string(kNextVersion) + "\r\n",
            false);
    site.AddFile("update/filtersdll.dat", next);
    RunDownloadDialogs();
    ASSERT_EQ(Start(), ecNormal);  // the start-up path opens the dialog
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_TRUE(runs[0].red.empty()) << runs[0].log;
    EXPECT_NE(runs[0].log.find("Processed filter DLL file 'Filters.so' successfully."), std::string::npos);
    EXPECT_EQ(GetFiltersDllProxy().GetVersionNumber(), kNextVersion);
    EXPECT_EQ(ReadWholeFile(Installed()), next);
    EXPECT_TRUE(platform::ListFiles(ProgramFolder() + "Updates").empty());
}

// The start's update check that does not end (its site takes the connection
// and answers nothing, for the 10 s a check off the main thread waits for an
// answer) is waited for at the exit only up to the bound
// (shortened here): it is left behind, the exit says so and ends; the
// window's end no longer owns it, and it goes once it has ended by itself.
TEST_F(UpdatesTest, AnUpdateCheckThatDoesNotEndIsLeftBehindAtTheExit) {
    std::atomic<bool> letGo{false};
    auto site = std::make_unique<ScriptedPeer>(
        [&letGo](PeerSocket& s) {
            while (!letGo && !s.Eof()) s.ReadLine(20);
        },
        4);
    AutomaticUpdateChecksOff();
    ASSERT_EQ(Start(), ecNormal);
    // As the start runs it.
    checking::SetUpdateSiteUrl("https://127.0.0.1:" + std::to_string(site->Port()) + "/");
    window->Updates().Start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return site->Accepted() >= 1; }, 60000));
    const QPointer<app::TCheckForUpdates> thread = window->findChild<app::TCheckForUpdates*>();
    ASSERT_FALSE(thread.isNull());
    TestHooks().Reset();
    const TWorkerWaitsScope waits([](platform::TWorkerWaits& w) { w.UpdateCheckMs = 300; });
    window->Shutdown();
    EXPECT_TRUE(window->LeftChecksBehind());
    EXPECT_EQ(TestHooks().BoxTexts(),
              std::vector<std::string>{
                  "The update check did not end when it was stopped. Mailkeep ends without waiting for it."});
    ASSERT_FALSE(thread.isNull());
    EXPECT_EQ(thread->parent(), nullptr) << "the window's end leaves it alone";
    // Let go, it ends by itself and goes.
    letGo = true;
    site.reset();
    EXPECT_TRUE(QTest::qWaitFor([&] { return thread.isNull(); }, 60000));
    Finish();
}
