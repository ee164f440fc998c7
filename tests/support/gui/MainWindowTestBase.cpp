#include "gui/MainWindowTestBase.h"

#include "filtering/FiltersDllProxy.h"
#include "records/SharedProcs.h"

namespace testsupport {

void MainWindowTest::SetUp() {
    GuiTest::SetUp();
    SetDesktop(false);
    SetFirstUseWizardRunner(nullptr);
}

void MainWindowTest::TearDown() {
    Finish();
    SetFirstUseWizardRunner(nullptr);
    ReleaseFiltersDllProxy();
    ReleaseInstanceMutex();
    ResetDesktop();
    GuiTest::TearDown();
}

int MainWindowTest::Start() {
    TStartUpResult result = StartUp();
    window = std::move(result.window);
    if (window) QApplication::processEvents();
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
