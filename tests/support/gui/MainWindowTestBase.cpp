#include "gui/MainWindowTestBase.h"

#include <QTest>

#include "app/QtUiHooks.h"
#include "checking/RASManager.h"
#include "checking/UpdatesInfo.h"
#include "filtering/FiltersDllProxy.h"
#include "platform/DesktopHooks.h"
#include "records/SharedProcs.h"

namespace testsupport {

void MainWindowTest::SetUp() {
    GuiTest::SetUp();
    SetDesktop(false);
    // Sounds, programs and web pages reach the desktop as in the program.
    static TQtDesktopHooks desktop;
    platform::SetDesktopHooks(&desktop);
    // The start's update check asks a port where nothing listens: it fails at
    // once and the start goes on as without a network.
    checking::SetUpdateSiteUrl("http://127.0.0.1:9/");
    nmcli = std::make_unique<FakeNmcli>();
    nmcli->Put("notrunning", "");
}

void MainWindowTest::TearDown() {
    Finish();
    checking::FreeDialUpManager();
    nmcli.reset();
    ReleaseFiltersDllProxy();
    ReleaseInstanceMutex();
    ResetDesktop();
    checking::SetUpdateSiteUrl("");
    platform::SetDesktopHooks(nullptr);
    GuiTest::TearDown();
}

int MainWindowTest::Start() {
    TStartUpResult result = StartUpOrReport(dialogs);
    window = std::move(result.window);
    if (window) {
        // The start ends when its update check has ended.
        EXPECT_TRUE(QTest::qWaitFor([this] { return window->UpdateThread == nullptr; }, 30000));
        QApplication::processEvents();
    }
    return result.exitCode;
}

void MainWindowTest::Finish() {
    window.reset();
    QApplication::processEvents();
}

void MainWindowTest::SetDesktop(bool tray, QRect workArea, int screenWidth) {
    Desktop().TrayAvailable = [tray] { return tray; };
    Desktop().WorkArea = [workArea] { return workArea; };
    Desktop().ScreenWidth = [screenWidth] { return screenWidth; };
}

}  // namespace testsupport
