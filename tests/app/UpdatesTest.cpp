// The update checks of the main window against a local web site.
#include <QApplication>
#include <QLabel>
#include <QTimer>

#include "checking/UpdatesInfo.h"
#include "filterui/NewVersionPromptForm.h"
#include "gui/MainWindowTestBase.h"
#include "HttpServer.h"
#include "platform/FileSystem.h"
#include "records/Global.h"
#include "records/Settings.h"

using namespace testsupport;

namespace {
class UpdatesTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        platform::ForceDirectories(ProgramFolder() + "Data");
        saved = AppInfo;
    }
    void TearDown() override {
        TfrmMain::DownloadFiltersUpdatesRunner = TfrmMain::RunDownloadFiltersUpdates;
        MainWindowTest::TearDown();
    }
    // Runs the start with the site; the running version is 2.0.5.
    int StartWith(HttpServer& site) {
        checking::SetUpdateSiteUrl(site.Url(""));
        return StartVersion205();
    }
    int StartVersion205() {
        const int code = Start();
        return code;
    }
    // Closes every new-version prompt that opens, noting its version labels.
    void ClosePrompts() {
        auto* timer = new QTimer(qApp);
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, [this] {
            if (auto* prompt = qobject_cast<TfrmHasNewVersionPrompt*>(QApplication::activeModalWidget())) {
                prompts.push_back(prompt->lblLatestVersionNo->text().toStdString() + " / " +
                                  prompt->lblCurrentVersionNo->text().toStdString());
                hooks().boxes.push_back({platform::TMessageKind::Information, "", "prompt", platform::TBoxButtons::Ok});
                prompt->reject();
            }
        });
        timer->start();
        promptTimer.reset(timer);
    }
    TAppInfo saved;
    std::vector<std::string> prompts;
    std::unique_ptr<QTimer> promptTimer;
};

void Publish(HttpServer& site, const std::string& latest, const std::string& dll, bool soft = true) {
    site.AddFile("update/luinfo.txt", latest);
    site.AddFile("update/fduinfo.txt", dll);
    if (soft) site.AddFile("update/suinfo.txt", "LatestSoftVersion=2.5.12\r\nReleaseDate=20261201\r\n\r\nNotes\r\n");
}

const std::string kTooOld = "The current version of Mailkeep cannot update filters. Please update the software to "
                            "the latest version.";
}  // namespace

TEST_F(UpdatesTest, StartUpPromptsFollowTheSettingsOfTheMomentAndThenTheStartGoesOn) {
    HttpServer site;
    ASSERT_TRUE(site.Ok());
    Publish(site, "LatestSoftVersion=9.0.0\r\nLatestFiltersVersion=99\r\n", "LatestFiltersDllDate=1\r\n");
    TSettings().SetAutoCheckForFilterUpdates(false);
    int downloads = 0;
    TfrmMain::DownloadFiltersUpdatesRunner = [&](QWidget*, bool, uint32_t, uint32_t, bool) { ++downloads; };
    ClosePrompts();
    ASSERT_EQ(StartWith(site), ecNormal);
    EXPECT_EQ(prompts.size(), 1u);
    EXPECT_EQ(downloads, 0);
    EXPECT_EQ(window->UpdateThread, nullptr);
    EXPECT_TRUE(window->IsExitEnabled());
}

TEST_F(UpdatesTest, TooOldIsToldBeforeTheNewVersionPrompt) {
    HttpServer site;
    ASSERT_TRUE(site.Ok());
    Publish(site, "LatestSoftVersion=9.0.0\r\nLatestFiltersVersion=99\r\nCanUpdateFiltersMinSoftVersion=9.0.0\r\n",
            "LatestFiltersDllDate=1\r\n");
    int downloads = 0;
    TfrmMain::DownloadFiltersUpdatesRunner = [&](QWidget*, bool, uint32_t, uint32_t, bool) { ++downloads; };
    ClosePrompts();
    ASSERT_EQ(StartWith(site), ecNormal);
    EXPECT_EQ(hooks().BoxTexts(), (std::vector<std::string>{kTooOld, "prompt"}));
    EXPECT_EQ(downloads, 0);
}

TEST_F(UpdatesTest, NoNetworkAtTheStartShowsNothing) {
    ASSERT_EQ(Start(), ecNormal);
    EXPECT_TRUE(hooks().boxes.empty());
    EXPECT_TRUE(window->IsExitEnabled());
}

TEST_F(UpdatesTest, ManualFilterCheck) {
    HttpServer site;
    ASSERT_TRUE(site.Ok());
    TSettings settings;
    settings.SetAutoCheckForFilterUpdates(false);
    settings.SetAutoCheckForSoftUpdates(false);
    ASSERT_EQ(Start(), ecNormal);
    checking::SetUpdateSiteUrl(site.Url(""));
    // Nothing new: a plug-in version 0 is offered and none is installed.
    Publish(site, "LatestFiltersVersion=50\r\n", "LatestFiltersDllDate=0\r\n");
    window->CheckForFilterUpdates(nullptr);
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"No new filters available."});

    std::vector<bool> calls;
    TfrmMain::DownloadFiltersUpdatesRunner = [&](QWidget*, bool updates, uint32_t, uint32_t, bool dll) {
        calls = {updates, dll};
    };
    Publish(site, "LatestFiltersVersion=50\r\n", "LatestFiltersDllDate=2026120101\r\n");
    window->CheckForFilterUpdates(nullptr);
    EXPECT_EQ(calls, (std::vector<bool>{false, true}));

    checking::SetUpdateSiteUrl("http://127.0.0.1:9/");
    window->CheckForFilterUpdates(nullptr);
    EXPECT_NE(hooks().boxes.back().text.find("Getting filter updates information failed."), std::string::npos);
}

TEST_F(UpdatesTest, ManualSoftwareCheck) {
    HttpServer site;
    ASSERT_TRUE(site.Ok());
    TSettings settings;
    settings.SetAutoCheckForFilterUpdates(false);
    settings.SetAutoCheckForSoftUpdates(false);
    ASSERT_EQ(Start(), ecNormal);
    AppInfo.MajorVersion = 2;
    AppInfo.MinorVersion = 5;
    AppInfo.ReleaseVersion = 0;
    checking::SetUpdateSiteUrl(site.Url(""));

    Publish(site, "LatestSoftVersion=2.5.0\r\n", "", false);
    window->CheckForSoftUpdates(nullptr);
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Mailkeep you are running is the latest version already."});

    // Newer, but the details cannot be fetched: the failure, no prompt.
    Publish(site, "LatestSoftVersion=2.5.12\r\n", "", false);
    ClosePrompts();
    window->CheckForSoftUpdates(nullptr);
    EXPECT_TRUE(prompts.empty());
    EXPECT_NE(hooks().boxes.back().text.find("Getting latest version information from Internet failed."),
              std::string::npos);

    Publish(site, "LatestSoftVersion=2.5.12\r\n", "");
    window->CheckForSoftUpdates(nullptr);
    EXPECT_EQ(prompts, std::vector<std::string>{"2.05.0012 / 2.05"});
    AppInfo.MajorVersion = saved.MajorVersion;
    AppInfo.MinorVersion = saved.MinorVersion;
    AppInfo.ReleaseVersion = saved.ReleaseVersion;
}
