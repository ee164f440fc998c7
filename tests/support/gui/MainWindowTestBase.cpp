/*
 * Sets up the hooks and the fake network tool before a test, starts the real main window on
 * request, and drives and reads it through its named controls. SetUp must come before Start,
 * because the start-up routine already uses the desktop, the update address and the fake tool.
 * Start keeps the window for the helpers. Finish shuts it down and destroys it, and TearDown runs
 * Finish before it takes the hooks away. Two helpers run a test's step inside a modal call, one by
 * swapping the box hooks, the other through a dialog callback.
 */
#include "gui/MainWindowTestBase.h"

#include <utility>

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeView>

#include "app/QtUiHooks.h"
#include "checking/RASManager.h"
#include "checking/UpdatesInfo.h"
#include "filtering/FiltersDllProxy.h"
#include "platform/DesktopHooks.h"
#include "records/SharedProcs.h"

using app::models::TAccountTreeModel;

using filtering::ReleaseFiltersDllProxy;

using records::ReleaseInstanceMutex;

using app::Desktop;
using app::ResetDesktop;
using app::TQtDesktopHooks;
using app::TStartUpResult;

namespace testsupport {

namespace {
// The test hooks, with a step run while the next box is open.
class TBoxStepHooks : public platform::TUiHooks {
public:
    explicit TBoxStepHooks(std::function<void()> step) : step_(std::move(step)) {}
    // Each call is passed on to the shared test hooks, so what a test prepares or reads there
    // still holds while this object is installed.
    void StopAllChecks() override { TestHooks().StopAllChecks(); }
    void ShowMessage(platform::TMessageKind kind, const std::string& caption, const std::string& text) override {
        TestHooks().ShowMessage(kind, caption, text);
        RunStep();
    }
    bool Confirm(const std::string& caption, const std::string& text) override {
        // The answer is kept in a local before the step runs, so further boxes opened by the step
        // cannot change what the window gets.
        const bool answer = TestHooks().Confirm(caption, text);
        RunStep();
        return answer;
    }
    platform::TBoxAnswer AskMessage(platform::TMessageKind kind, const std::string& caption, const std::string& text,
                                    platform::TBoxButtons buttons, int defaultButton) override {
        const platform::TBoxAnswer answer = TestHooks().AskMessage(kind, caption, text, buttons, defaultButton);
        RunStep();
        return answer;
    }
    std::string ChooseOpenFile(const platform::TFileChoice& choice) override { return TestHooks().ChooseOpenFile(choice); }
    std::string ChooseSaveFile(const platform::TFileChoice& choice) override { return TestHooks().ChooseSaveFile(choice); }
    std::string ChooseFolder(const platform::TFileChoice& choice) override { return TestHooks().ChooseFolder(choice); }
    void CloseMainWindow() override { TestHooks().CloseMainWindow(); }
    void SetBusyCursor(bool on) override { TestHooks().SetBusyCursor(on); }

private:
    // Once: a box the step opens is answered as any other.
    void RunStep() {
        // step_ is emptied before the call, not after it: a box opened by the step comes back here
        // while the step is still running and would otherwise start it again without end. The
        // local keeps the callable alive meanwhile.
        if (auto step = std::exchange(step_, nullptr)) step();
    }
    std::function<void()> step_;
};
}  // namespace

void MainWindowTest::SetUp() {
    GuiTest::SetUp();
    SetDesktop(false);
    // Sounds, programs and web pages reach the desktop as in the program.
    static TQtDesktopHooks desktop;
    // Only the address is handed over, so the object is static and outlives the test. TearDown
    // passes null before the next SetUp.
    platform::SetDesktopHooks(&desktop);
    // The start's update check asks a port where nothing listens: it fails at
    // once and the start goes on as without a network.
    checking::SetUpdateSiteUrl("http://127.0.0.1:9/");
    nmcli = std::make_unique<FakeNmcli>();
    nmcli->Put("notrunning", "");
}

// The window goes first, while the hooks and managers it may use in its shut-down are still in
// place. The base class, set up first, is torn down last.
void MainWindowTest::TearDown() {
    Finish();
    // The shared hooks go back before the installed object is destroyed; the other way round the
    // platform would hold a dangling pointer.
    if (boxStepHooks_) platform::SetUiHooks(&TestHooks());
    boxStepHooks_.reset();
    // The dial-up manager is freed before the fake tool it was started with.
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
    // A start without a window is no failure here: window stays null and the exit code alone tells
    // the test what happened.
    if (window) {
        // The start ends when its update check has ended. The engine itself:
        // Exit and the tool bar grey for the checks as well.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !window->UpdateCheckRunning(); }, 120000));
        QApplication::processEvents();
    }
    return result.exitCode;
}

// A test may call this itself. window is null afterwards, so the later call from TearDown only
// handles events.
void MainWindowTest::Finish() {
    // The shut-down runs while the window is whole, before its end.
    if (window) window->Shutdown();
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
        // The empty index stands for the invisible root. Rows are pushed from the last up so that
        // the topmost is popped first, and each node is compared as it is pushed, before its own
        // children are looked at.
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
    // Lets the window handle what the selection has queued, so the caller reads the views in their
    // new state.
    QApplication::processEvents();
    return true;
}

std::pair<int32_t, int> MainWindowTest::SelectedNode() {
    const QModelIndex node = Control<QTreeView>("tvwAccountView")->currentIndex();
    // -1 is already taken by All Accounts and by the account node itself, hence -2 for no
    // selection.
    if (!node.isValid()) return {-2, -2};
    return {node.data(TAccountTreeModel::rlNodeAccountId).toInt(),
            node.data(TAccountTreeModel::rlNodeFolderKind).toInt()};
}

QAbstractItemModel* MainWindowTest::MessageRows() {
    auto* list = Control<QTreeView>("lvwMessageView");
    return list ? list->model() : nullptr;
}

QString MainWindowTest::StatusPanelText(int panel) {
    // Panel 2 is looked up as "stsbrMainPanel2". The temporary byte array lives until the end of
    // the full expression, so the pointer is valid during the lookup.
    auto* label = Control<QLabel>(QString("stsbrMainPanel%1").arg(panel).toUtf8().constData());
    return label ? label->text() : QString();
}

void MainWindowTest::WhileNextBoxIsOpen(std::function<void()> step) {
    boxStepHooks_ = std::make_unique<TBoxStepHooks>(std::move(step));
    // The object stays installed after its step has run and then merely passes calls on, until
    // TearDown or the next call here replaces it.
    platform::SetUiHooks(boxStepHooks_.get());
}

void MainWindowTest::WhileADialogIsOpen(const std::function<void()>& steps) {
    dialogs.OnImportAccountsWizard = [&steps](QWidget*) {
        steps();
        return std::vector<int32_t>();
    };
    EXPECT_TRUE(Trigger("mnuToolsImportAccounts"));
    // The callback refers to the caller's steps, so it must not stay behind. A callback the test
    // had set before is not put back.
    dialogs.OnImportAccountsWizard = nullptr;
}

MainWindowTest::TShownCounts MainWindowTest::FolderCounts(int32_t accountId) {
    TShownCounts counts;
    const auto before = SelectedNode();
    EXPECT_TRUE(SelectNode(accountId)) << "no node of account " << accountId;
    const QAbstractItemModel* folders = Control<QTreeView>("lvwAccountFolderView")->model();
    EXPECT_EQ(folders->rowCount(), 3);
    for (int row = 0; row < folders->rowCount(); ++row) {
        // The status comes from the row's data, not from its position, so the order of the rows
        // does not matter. at() throws on a status outside the array instead of writing past it.
        const auto status = static_cast<size_t>(folders->index(row, 0).data(Qt::UserRole).toInt());
        bool unreadShown = false, totalShown = false;
        // The counts are read from the shown text: "12" gives 12 and sets the flag, while an empty
        // cell gives 0 with the flag false and fails the test below.
        counts.Unread.at(status) = folders->index(row, 1).data().toString().toInt(&unreadShown);
        counts.Total.at(status) = folders->index(row, 2).data().toString().toInt(&totalShown);
        EXPECT_TRUE(unreadShown && totalShown) << "folder " << status << " shows no counts";
    }
    // With the inbox node (3, 0) selected, reading account 3 moves to (3, -1) and then back.
    // Nothing is reselected when (3, -1) was already current or nothing was selected.
    if (before.first != -2 && before != std::make_pair(accountId, -1)) SelectNode(before.first, before.second);
    return counts;
}

bool MainWindowTest::Offered(const char* menu, const char* item) {
    auto* opened = Control<QMenu>(menu);
    auto* action = Control<QAction>(item);
    if (!opened || !action) return false;
    // The signal alone makes the window refresh the items; no menu pops up.
    emit opened->aboutToShow();
    // Read between the two signals, so that nothing done on closing can change the result.
    const bool offered = action->isEnabled() && action->isVisible();
    emit opened->aboutToHide();
    return offered;
}

void MainWindowTest::Pick(const char* menu, const char* item) {
    // A failed ASSERT leaves only this method: the item is not triggered, but the calling test
    // goes on.
    ASSERT_TRUE(Offered(menu, item)) << menu << " does not offer " << item;
    Trigger(item);
}

bool MainWindowTest::CheckFromFileMenu(int32_t accountId) {
    auto* fileMenu = Control<QMenu>("mnuFile");
    auto* checkMenu = Control<QMenu>("mnuFileCheck");
    if (!fileMenu || !checkMenu) return false;
    // The submenu is read after File has been announced as opening, so that its items match the
    // accounts of the moment.
    emit fileMenu->aboutToShow();
    QAction* item = nullptr;
    for (QAction* action : checkMenu->actions())
        if (action->data().toInt() == accountId) item = action;
    EXPECT_NE(item, nullptr) << "File > Check has no item for account " << accountId;
    // Triggered before the closing signal, while the item found is still the one the open menu
    // shows.
    if (item) item->trigger();
    emit fileMenu->aboutToHide();
    return item != nullptr;
}

bool MainWindowTest::RoundRunning() {
    auto* stop = Control<QAction>("tlbtnStopCheckAction");
    return stop && stop->isEnabled();
}

// The values are captured by copy because the functions are called after this returns. All three
// are replaced together, so SetDesktop(true) also puts the work area and width back to their
// defaults.
void MainWindowTest::SetDesktop(bool tray, QRect workArea, int screenWidth) {
    Desktop().TrayAvailable = [tray] { return tray; };
    Desktop().WorkArea = [workArea] { return workArea; };
    Desktop().ScreenWidth = [screenWidth] { return screenWidth; };
}

std::string MainWindowTest::Log(int32_t accountId) {
    // Account 7 has the page "tbshtLog7". The edit is searched for inside that page because its
    // name, "LogEdit", does not tell the accounts apart.
    auto* page = Control(("tbshtLog" + std::to_string(accountId)).c_str());
    auto* edit = page ? page->findChild<QPlainTextEdit*>("LogEdit") : nullptr;
    return edit ? edit->toPlainText().toStdString() : std::string();
}

}  // namespace testsupport
