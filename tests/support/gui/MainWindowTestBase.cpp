#include "gui/MainWindowTestBase.h"

#include <QLabel>
#include <QTest>
#include <QTreeView>

#include "app/QtUiHooks.h"
#include "checking/RASManager.h"
#include "checking/UpdatesInfo.h"
#include "filtering/FiltersDllProxy.h"
#include "platform/DesktopHooks.h"
#include "records/SharedProcs.h"

using filtering::ReleaseFiltersDllProxy;

using records::ReleaseInstanceMutex;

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

QModelIndex MainWindowTest::FindNode(int32_t accountId, int folderKind) {
    auto* tree = Control<QTreeView>("tvwAccountView");
    if (!tree) return {};
    const QAbstractItemModel* model = tree->model();
    // Every node of the tree, in pre-order.
    std::vector<QModelIndex> pending{QModelIndex()};
    while (!pending.empty()) {
        const QModelIndex parent = pending.back();
        pending.pop_back();
        for (int row = model->rowCount(parent) - 1; row >= 0; --row) {
            const QModelIndex node = model->index(row, 0, parent);
            if (model->data(node, TAccountTreeModel::rlNodeAccountId).toInt() == accountId &&
                model->data(node, TAccountTreeModel::rlNodeFolderKind).toInt() == folderKind)
                return node;
            pending.push_back(node);
        }
    }
    return {};
}

bool MainWindowTest::SelectNode(int32_t accountId, int folderKind) {
    const QModelIndex node = FindNode(accountId, folderKind);
    if (!node.isValid()) return false;
    Control<QTreeView>("tvwAccountView")->setCurrentIndex(node);
    QApplication::processEvents();
    return true;
}

std::pair<int32_t, int> MainWindowTest::SelectedNode() {
    const QModelIndex node = Control<QTreeView>("tvwAccountView")->currentIndex();
    if (!node.isValid()) return {-2, -2};
    return {node.data(TAccountTreeModel::rlNodeAccountId).toInt(),
            node.data(TAccountTreeModel::rlNodeFolderKind).toInt()};
}

QAbstractItemModel* MainWindowTest::MessageRows() {
    auto* list = Control<QTreeView>("lvwMessageView");
    return list ? list->model() : nullptr;
}

QString MainWindowTest::StatusPanelText(int panel) {
    auto* label = Control<QLabel>(QString("stsbrMainPanel%1").arg(panel).toUtf8().constData());
    return label ? label->text() : QString();
}

void MainWindowTest::SetDesktop(bool tray, QRect workArea, int screenWidth) {
    Desktop().TrayAvailable = [tray] { return tray; };
    Desktop().WorkArea = [workArea] { return workArea; };
    Desktop().ScreenWidth = [screenWidth] { return screenWidth; };
}

}  // namespace testsupport
