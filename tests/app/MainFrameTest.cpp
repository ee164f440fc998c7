// The main window's frame: placement, panes and splitters, the View and
// Tools switches, the tray, closing and the exception handler.
#include <map>
#include <stdexcept>

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSplitter>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <QStandardItemModel>

#include "DovecotPop3.h"
#include "WindowAccounts.h"
#include "app/Application.h"
#include "app/QtUiHooks.h"
#include "checking/MainWindowServices.h"
#include "gui/MainWindowTestBase.h"
#include "platform/FileSystem.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"
#include "TempFolder.h"

using app::models::TMessageListModel;
namespace folders = app::models::folders;

using filtering::MessageStatusInbox;
using filtering::TMessageRecord;

using records::ReleaseInstanceMutex;
using records::TAccountRecord;
using records::TSettings;

using app::DeliverSafely;
using app::TQtUiHooks;
using app::ecNormal;

using namespace testsupport;

namespace {
// Each test sets the stage on disk first (settings, accounts, messages), because the window takes
// it up while it starts, and then goes through the window by object name. What the window stored
// is read back through a new TSettings. A test that starts the window more than once ends the
// earlier run with Finish and lets go of the instance mutex before the next Start.
class MainFrameTest : public MainWindowTest {
protected:
    // Runs before Start, so it makes the Data folder itself. The settings object ends with this
    // function, before the window is made. Keys the callback leaves out keep their stored values,
    // which lets a second call change the window state alone and build on the rectangle of an
    // earlier run.
    void WithSettings(const std::function<void(TSettings&)>& set) {
        platform::ForceDirectories(ProgramFolder() + "Data");
        TSettings settings;
        set(settings);
    }
    // Pane heights and frame positions mean something only once the window is on screen, hence the
    // wait for its exposure; the two minutes are an upper bound, not a delay. It returns void
    // because the ASSERT macros need that.
    void StartShown() {
        ASSERT_EQ(Start(), ecNormal);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), 120000));
    }
    // The height of the window's client area, below the menu bar.
    int ClientHeight() { return Control("pnlClient")->height(); }
    // The tray's menu offers Open while the window is hidden in the tray,
    // Close while it is not.
    bool HiddenInTray() {
        // The menu is not opened; its signal is sent by hand so that the entries are brought up to
        // date as they would be on opening.
        emit Control<QMenu>("pmnuTrayIcon")->aboutToShow();
        const bool open = findAction(window.get(), "pmnuTrayIconOpen")->isVisible();
        // Exactly one of the two entries may show, so the answer read from Open is also checked
        // against Close.
        EXPECT_NE(open, findAction(window.get(), "pmnuTrayIconClose")->isVisible());
        return open;
    }
};

// A tolerance for fractions, not a number of pixels: at a height of 600 it allows 6. Whole-pixel
// heights seldom give the fraction exactly; 0.18 of 655 is 117.9, and a pane of 117 reads back as
// 0.1786.
constexpr double kPixel = 0.01;
}  // namespace

TEST_F(MainFrameTest, FirstStartWithoutSettings) {
    StartShown();
    EXPECT_TRUE(window->isMaximized());
    EXPECT_GE(Control("tvwAccountView")->width(), 153);
    TSettings settings;
    // The stored defaults must match exactly; the laid-out panes further down are held to kPixel,
    // as their heights are whole pixels.
    EXPECT_DOUBLE_EQ(settings.GetCheckStatusPaneHeight(), 0.18);
    EXPECT_DOUBLE_EQ(settings.GetPreviewPaneHeight(), 0.5);
    for (const char* name : {"mnuViewShowPreviewPane", "mnuViewShowCheckStatusPane", "mnuViewToolbarShow",
                             "mnuViewToolbarShowText", "mnuViewShowStatusBar", "mnuViewPreviewShowPaneCaption"})
        EXPECT_TRUE(findAction(window.get(), name)->isChecked()) << name;
    EXPECT_FALSE(findAction(window.get(), "mnuViewPreviewShowMessageDetails")->isChecked());
    // The panes take their fractions of the laid-out window.
    EXPECT_NEAR(double(Control("pgctrCheckStatus")->height()) / ClientHeight(), 0.18, kPixel);
    // The preview's fraction is of the messages panel, whereas the log pane's is of the whole
    // client area.
    EXPECT_NEAR(double(Control("pnlMessagePreview")->height()) / Control("pnlMessages")->height(), 0.5, kPixel);
    for (const char* name : {"tlbrMain", "tvwAccountView", "lvwMessageView", "lvwAccountFolderView",
                             "rchedtMessagePreview", "pgctrCheckStatus", "stsbrMain", "spltrMessagesLeft",
                             "spltrMessageViewBottom", "spltrAccountsMessagesBottom", "tlbtnCheckAll", "tlbtnHelp"})
        EXPECT_NE(FindByName(window.get(), name), nullptr) << name;
}

TEST_F(MainFrameTest, FirstStartRestoredFitsItsFrameIntoTheWorkArea) {
    StartShown();
    ASSERT_TRUE(window->isMaximized());
    // No normal rectangle has been stored yet, so leaving the maximised state falls back to the
    // whole work area. The frame is compared, as the title bar has to fit in as well.
    window->showNormal();
    QApplication::processEvents();
    EXPECT_EQ(window->frameGeometry(), QRect(0, 0, 1024, 700));
}

// Compares the width each entry asks for with the width it gets; an entry that asks for more would
// be shown cut off. The data is chosen to be wide: two digits in each of month, day, hour and
// minute, and folder counts of 1000, although one message is stored.
TEST_F(MainFrameTest, DefaultWidthsShowWholeCaptionsCountsAndTimes) {
    const int32_t id = MakeAccount("Home");
    std::vector<TMessageRecord> records(1);
    records[0].SetUidl("u1");
    records[0].SetHeaderText("From: Ann <ann@example.org>\r\nSubject: note");
    records[0].messageDate = platform::EncodeDateTime(2026, 12, 28, 23, 58);
    AppendCounted(id, records);
    // Counts of four digits on every folder that shows one.
    WriteCounters(id, {1000, 1000, 1000}, {1000, 1000, 1000});
    StartShown();
    auto* tree = Control<QTreeView>("tvwAccountView");
    // Needed before measuring: visualRect gives an empty rectangle for a node inside a collapsed
    // parent.
    tree->expandAll();
    QApplication::processEvents();
    const QAbstractItemModel* nodes = tree->model();
    // A std::function rather than auto, because the lambda calls itself for the children of each
    // node. The walk begins with an invalid index, which stands for the root.
    std::function<void(const QModelIndex&)> check = [&](const QModelIndex& parent) {
        for (int row = 0; row < nodes->rowCount(parent); ++row) {
            const QModelIndex index = nodes->index(row, 0, parent);
            const QRect shown = tree->visualRect(index);
            // The rectangle starts after the node's indentation, so a deeper node has less room
            // for its text. The check after this one makes sure the rectangle itself does not run
            // past the visible edge.
            EXPECT_LE(tree->sizeHintForIndex(index).width(), shown.width()) << index.data().toString().toStdString();
            EXPECT_LE(shown.right(), tree->viewport()->width()) << index.data().toString().toStdString();
            check(index);
        }
    };
    check({});
    // The message list is filled by selecting the folder; without this there is no row whose date
    // could be measured.
    ASSERT_TRUE(SelectNode(id, folders::fkInbox));
    ASSERT_EQ(MessageRows()->rowCount(), 1);
    auto* list = Control<QTreeView>("lvwMessageView");
    EXPECT_LE(list->sizeHintForIndex(MessageRows()->index(0, TMessageListModel::colDate)).width(),
              list->header()->sectionSize(TMessageListModel::colDate));
}

TEST_F(MainFrameTest, HeaderAndSortByMenuShowTheColumnsInOneOrder) {
    StartShown();
    auto* list = Control<QTreeView>("lvwMessageView");
    QHeaderView* header = list->header();
    struct Column {
        const char* caption;
        const char* item;
        const char* sortText;
        bool fixed;
    };
    // The place in this table is the column number. The same n picks the header section, the menu
    // entry and the number in the entry's data, so a column moved in one of them but not in the
    // others fails here.
    const Column columns[] = {
        {"", "mnuViewSortByFriend", "&Friend Mark", true},
        {"", "mnuViewSortByErrorMessage", "&Error Message Mark", true},
        {"", "mnuViewSortByComplaint", "&Complaint Mark", true},
        {"", "mnuViewSortByMark", "&Mark", true},
        {"Sender", "mnuViewSortBySender", "&Sender", false},
        {"Subject", "mnuViewSortBySubject", "S&ubject", false},
        {"Size", "mnuViewSortBySize", "S&ize", false},
        {"Date", "mnuViewSortByDate", "Da&te", false},
        {"Reason", "mnuViewSortByReason", "&Reason", false},
    };
    ASSERT_EQ(header->count(), static_cast<int>(std::size(columns)));
    auto* menu = window->findChild<QMenu*>("mnuViewSortBy");
    ASSERT_NE(menu, nullptr);
    for (int n = 0; n < header->count(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(MessageRows()->headerData(n, Qt::Horizontal).toString(), columns[n].caption);
        EXPECT_EQ(header->sectionResizeMode(n) == QHeaderView::Fixed, columns[n].fixed);
        // value() gives null past the end of the list, so a menu that is too short ends the test
        // at the next line instead of reading out of range.
        QAction* item = menu->actions().value(n);
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->objectName(), columns[n].item);
        EXPECT_EQ(item->text(), columns[n].sortText);
        EXPECT_EQ(item->data().toInt(), n);
    }
    // The first start sorts by date, newest first.
    EXPECT_EQ(header->sortIndicatorSection(), TMessageListModel::colDate);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    // The subject column keeps its designed width.
    header->resizeSection(TMessageListModel::colSubject, 40);
    // No events are processed in between, so the 40 asked for must already have been put back to
    // 180 when resizeSection returns.
    EXPECT_EQ(header->sectionSize(TMessageListModel::colSubject), 180);
}

TEST_F(MainFrameTest, PlacementFromTheSettings) {
    // State 0 is normal, 1 minimised and 2 maximised. A rectangle that does not fit is replaced as
    // a whole, not trimmed: with left at 1024, which is not below the width of 1024, the stored
    // 600 by 400 is dropped as well and the frame fills the work area.
    struct Case {
        const char* what;
        int state, left, top, width, height;
        QRect expected;
        bool maximised;
    } cases[] = {
        {"stored rectangle inside the work area", 0, 10, 20, 600, 400, QRect(10, 20, 600, 400), false},
        // The work area is the frame's, title bar included.
        {"left not below the work-area width", 0, 1024, 20, 600, 400, QRect(0, 0, 1024, 700), false},
        {"higher than the work area", 0, 0, 0, 600, 701, QRect(0, 0, 1024, 700), false},
        {"as large as the work area", 0, 0, 0, 1024, 700, QRect(0, 0, 1024, 700), false},
        {"minimised state starts normal", 1, 10, 20, 600, 400, QRect(10, 20, 600, 400), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WithSettings([&](TSettings& s) {
            s.SetMainFormWindowState(static_cast<int8_t>(c.state));
            s.SetMainFormLeft(c.left);
            s.SetMainFormTop(c.top);
            s.SetMainFormWidth(c.width);
            s.SetMainFormHeight(c.height);
        });
        ASSERT_EQ(Start(), ecNormal);
        EXPECT_EQ(window->isMaximized(), c.maximised);
        // pos() counts the frame but size() does not. A window that fills the work area is
        // therefore measured by its frame, and the others by the frame's position with the
        // client's size, which is how the rectangle is stored.
        if (c.expected.size() == QSize(1024, 700))
            EXPECT_EQ(window->frameGeometry(), c.expected);
        else
            EXPECT_EQ(QRect(window->pos(), window->size()), c.expected);
        Finish();
        // All cases run in one process, so the mutex that marks a running instance must be free
        // again before the next Start can return ecNormal.
        ReleaseInstanceMutex();
    }
}

TEST_F(MainFrameTest, ClosingMaximisedKeepsTheLastNormalRectangle) {
    WithSettings([](TSettings& s) {
        s.SetMainFormWindowState(0);
        s.SetMainFormLeft(10);
        s.SetMainFormTop(20);
        s.SetMainFormWidth(600);
        s.SetMainFormHeight(400);
    });
    StartShown();
    window->showMaximized();
    QApplication::processEvents();
    Finish();
    {
        TSettings settings;
        // 2 is maximised. The rectangle beside it is the one from before maximising, so a later
        // return to normal has a size to go back to.
        EXPECT_EQ(settings.GetMainFormWindowState(), 2);
        EXPECT_EQ(settings.GetMainFormLeft(), 10);
        EXPECT_EQ(settings.GetMainFormWidth(), 600);
    }

    // Started normal again, then made larger than the work area.
    ReleaseInstanceMutex();
    // Only the state is set back; the rectangle 10, 20, 600, 400 is still there from the first
    // run.
    WithSettings([](TSettings& s) { s.SetMainFormWindowState(0); });
    StartShown();
    window->showNormal();
    window->resize(2000, 400);
    QApplication::processEvents();
    Finish();
    TSettings settings;
    // At 2000 wide the window exceeds the work area of 1024, so it is stored as maximised although
    // it was normal, and the width stays at 600 instead of becoming 2000.
    EXPECT_EQ(settings.GetMainFormWindowState(), 2);
    EXPECT_EQ(settings.GetMainFormWidth(), 600);
}

// A window hidden in the tray keeps its own state and its last rectangle; a
// minimised start that was never shown stores no placement at all.
TEST_F(MainFrameTest, TheTrayKeepsTheWindowsStateAndRectangle) {
    // Gives the desktop a tray; without one, closing minimises the window instead of hiding it.
    SetDesktop(true);
    // Returns a setter, so it can be handed to WithSettings or called inside another setter, as
    // the last part does. The state is captured by value because the parameter is gone by the time
    // the setter runs.
    auto stored = [](int state) {
        return [state](TSettings& s) {
            s.SetMainFormWindowState(static_cast<int8_t>(state));
            s.SetMainFormLeft(100);
            s.SetMainFormTop(50);
            s.SetMainFormWidth(800);
            s.SetMainFormHeight(600);
        };
    };
    WithSettings(stored(0));
    StartShown();
    window->setGeometry(QRect(200, 100, 700, 500));
    QApplication::processEvents();
    const QRect moved(window->pos(), window->size());  // the frame's position, the client's size
    trigger(window.get(), "mnuFileClose");
    ASSERT_FALSE(window->isVisible());
    Finish();  // Exit from the tray
    {
        TSettings settings;
        EXPECT_EQ(settings.GetMainFormWindowState(), 0);
        // The rectangle must be the one set by hand before hiding, not the 100, 50, 800, 600
        // stored before the start.
        EXPECT_EQ(QRect(settings.GetMainFormLeft(), settings.GetMainFormTop(), settings.GetMainFormWidth(),
                        settings.GetMainFormHeight()),
                  moved);
    }

    // Minimised into the tray by its minimise button: normal again.
    ReleaseInstanceMutex();
    WithSettings(stored(0));
    StartShown();
    window->showMinimized();
    // Hiding follows the minimising through events, so it has to be waited for.
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 120000));
    EXPECT_TRUE(HiddenInTray());
    Finish();
    // Had the minimised state been kept, this would read 1.
    EXPECT_EQ(TSettings().GetMainFormWindowState(), 0);
    EXPECT_EQ(TSettings().GetMainFormWidth(), 800);

    // Started into the tray and never shown: every key as it was.
    ReleaseInstanceMutex();
    WithSettings([&](TSettings& s) {
        stored(0)(s);
        s.SetMinimizeOnStartup(true);
    });
    ASSERT_EQ(Start(), ecNormal);
    ASSERT_FALSE(window->isVisible());
    Finish();
    TSettings settings;
    EXPECT_EQ(settings.GetMainFormWindowState(), 0);
    EXPECT_EQ(settings.GetMainFormLeft(), 100);
    EXPECT_EQ(settings.GetMainFormTop(), 50);
    EXPECT_EQ(settings.GetMainFormWidth(), 800);
    EXPECT_EQ(settings.GetMainFormHeight(), 600);
}

// The stored fraction decides the log pane's height even where it is less
// than the log pages would like: 0.05 reads as 0.1 of the client height,
// plus the status bar.
TEST_F(MainFrameTest, TheSmallestLogPaneFractionIsHonoured) {
    WithSettings([](TSettings& s) {
        s.SetCheckStatusPaneHeight(0.05);
        s.SetMainFormWindowState(0);
        s.SetMainFormLeft(0);
        s.SetMainFormTop(0);
        s.SetMainFormWidth(1000);
        s.SetMainFormHeight(700);
    });
    StartShown();
    QApplication::processEvents();
    const int client = ClientHeight();
    const int status = Control("stsbrMain")->sizeHint().height();
    // The cast cuts off, it does not round: a client height of 655 gives 65.5 and so 65, plus the
    // status bar, which shares this panel with the log pages.
    EXPECT_EQ(Control("pnlCheckStatusStatusBar")->height(), static_cast<int>(0.1 * client) + status)
        << "client " << client << ", status bar " << status;
}

TEST_F(MainFrameTest, PaneSwitchesKeepBothFractions) {
    WithSettings([](TSettings& s) {
        s.SetCheckStatusPaneHeight(0.3);
        s.SetPreviewPaneHeight(0.4);
    });
    StartShown();
    for (const char* name : {"mnuViewShowPreviewPane", "mnuViewShowCheckStatusPane", "mnuViewToolbarShow",
                             "mnuViewToolbarShowText", "mnuViewShowStatusBar"}) {
        SCOPED_TRACE(name);
        // Every switch starts ticked, so two triggers hide and show again and must leave it
        // ticked. Events run after each one, because the resizing they bring is when a wrong
        // fraction could be stored.
        trigger(window.get(), name);
        QApplication::processEvents();
        trigger(window.get(), name);
        QApplication::processEvents();
        TSettings settings;
        EXPECT_NEAR(settings.GetCheckStatusPaneHeight(), 0.3, kPixel);
        EXPECT_NEAR(settings.GetPreviewPaneHeight(), 0.4, kPixel);
        EXPECT_TRUE(findAction(window.get(), name)->isChecked());
    }
    // A hidden pane stores nothing (its size would be 0), also when the
    // window ends and saves its layout.
    trigger(window.get(), "mnuViewShowCheckStatusPane");
    QApplication::processEvents();
    Finish();
    EXPECT_NEAR(TSettings().GetCheckStatusPaneHeight(), 0.3, kPixel);
    EXPECT_FALSE(TSettings().GetShowCheckStatus());
}

TEST_F(MainFrameTest, MovingTheLowerSplitterStoresTheLogFractionAndKeepsThePreviewFraction) {
    StartShown();
    // The handle dragged up by the mouse.
    auto* splitter = Control<QSplitter>("spltrAccountsMessagesBottom");
    // Handle 1 lies between the first and second widget; handle 0 is there in every QSplitter but
    // stays hidden.
    QSplitterHandle* handle = splitter->handle(1);
    const int logHeight = Control("pnlCheckStatusStatusBar")->height();
    const QPoint grip = handle->rect().center();
    const int moved = 60;
    QTest::mousePress(handle, Qt::LeftButton, {}, grip);
    QTest::mouseMove(handle, grip - QPoint(0, moved));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, grip - QPoint(0, moved));
    QApplication::processEvents();
    ASSERT_EQ(Control("pnlCheckStatusStatusBar")->height(), logHeight + moved);
    // Measured on the log pages alone; the panel compared above also holds the status bar.
    const double expected = double(Control("pgctrCheckStatus")->height()) / ClientHeight();
    // The fraction comes from these same pixel heights, so it must agree far more closely than
    // kPixel.
    EXPECT_NEAR(TSettings().GetCheckStatusPaneHeight(), expected, 1e-9);
    EXPECT_GT(expected, 0.18);
    QApplication::processEvents();
    EXPECT_NEAR(double(Control("pnlMessagePreview")->height()) / Control("pnlMessages")->height(), 0.5, kPixel);
    // The preview has fewer pixels now, but its share is unchanged, so the stored value must still
    // be exactly the default.
    EXPECT_DOUBLE_EQ(TSettings().GetPreviewPaneHeight(), 0.5);
}

TEST_F(MainFrameTest, ToolsSwitchesWriteTheirSettings) {
    StartShown();
    emit Control<QMenu>("mnuTools")->aboutToShow();
    trigger(window.get(), "mnuToolsMinimizeOnStartup");
    trigger(window.get(), "mnuToolsPopupMessageBoxWhenNewMailComes");
    TSettings settings;
    // Each trigger flips a default: starting minimised was off, the message box for new mail was
    // on.
    EXPECT_TRUE(settings.GetMinimizeOnStartup());
    EXPECT_FALSE(settings.GetPopupMessageBoxWhenNewMailComes());
}

TEST_F(MainFrameTest, StartWithTheSessionThatCannotBeWrittenIsToldAndUnmarked) {
    const char* old = getenv("XDG_CONFIG_HOME");
    // Copied at once, since setenv may invalidate the pointer that getenv returned.
    const std::string saved = old ? old : "";
    // The environment belongs to the whole process, so the destructor puts it back even when an
    // ASSERT leaves the test early. The flag tells a variable that was unset from one that was set
    // but empty.
    struct Restore {
        bool had;
        std::string value;
        ~Restore() { had ? setenv("XDG_CONFIG_HOME", value.c_str(), 1) : unsetenv("XDG_CONFIG_HOME"); }
    } restore{old != nullptr, saved};
    // A file where the autostart folder should be.
    platform::ForceDirectories(ProgramFolder() + "config");
    // With a plain file under that name the folder cannot be made, so writing the autostart entry
    // must fail.
    ASSERT_TRUE(platform::WriteFileReplacing(ProgramFolder() + "config/autostart", "not a folder"));
    setenv("XDG_CONFIG_HOME", (ProgramFolder() + "config").c_str(), 1);
    StartShown();
    emit Control<QMenu>("mnuTools")->aboutToShow();
    trigger(window.get(), "mnuToolsLaunchOnWindowsStartup");
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_NE(hooks().boxes[0].text.find("Cannot make Mailkeep start with the desktop session"), std::string::npos)
        << hooks().boxes[0].text;
    // The click had ticked the entry; after the failure the tick must be taken back.
    EXPECT_FALSE(findAction(window.get(), "mnuToolsLaunchOnWindowsStartup")->isChecked());
}

TEST_F(MainFrameTest, ToolbarCaptionsSetTheButtonSize) {
    StartShown();
    QWidget* button = findWidget(window.get(), "tlbtnCheckAll");
    EXPECT_EQ(button->height(), 39);
    EXPECT_GE(button->width(), 59);
    trigger(window.get(), "mnuViewToolbarShowText");
    // Without captions the button shrinks from 39 to 22 high, and the toolbar takes on the same
    // height.
    EXPECT_EQ(button->size(), QSize(23, 22));
    EXPECT_EQ(Control("tlbrMain")->height(), 22);
    EXPECT_FALSE(TSettings().GetShowToolbarCaptions());
}

TEST_F(MainFrameTest, OptionsButtonOnlyOnScreensWiderThan800) {
    // 800 is the edge case: not wider than 800, so the button stays away.
    SetDesktop(false, QRect(0, 0, 800, 560), 800);
    StartShown();
    EXPECT_FALSE(findAction(window.get(), "tlbtnOptionsAction")->isVisible());
}

TEST_F(MainFrameTest, CloseHidesIntoTheTrayAndRestoreShowsAgain) {
    SetDesktop(true);
    StartShown();
    trigger(window.get(), "mnuFileClose");
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(HiddenInTray());
    ASSERT_TRUE(Trigger("pmnuTrayIconOpen"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(HiddenInTray());
}

TEST_F(MainFrameTest, CloseWithoutATrayMinimises) {
    StartShown();
    trigger(window.get(), "mnuFileClose");
    QApplication::processEvents();
    EXPECT_TRUE(window->isMinimized());
    // Qt counts a minimised window as visible, so the tray menu offers Close here, not Open.
    EXPECT_FALSE(HiddenInTray());
}

TEST_F(MainFrameTest, GreyedExitRefusesTheUsersCloseButNotTheFatalError) {
    StartShown();
    // As a check starting greys it: through the services the engine sees
    // the window by.
    checking::CheckLimitServices()->EnableExit(false);
    EXPECT_FALSE(findAction(window.get(), "mnuFileExit")->isEnabled());
    EXPECT_FALSE(findAction(window.get(), "pmnuTrayIconExit")->isEnabled());
    // close() returns false when the window ignored the close event.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // The fatal file error closes the window through the program's hooks.
    TQtUiHooks().CloseMainWindow();
    EXPECT_FALSE(window->isVisible());
}

namespace {
// Counts what the window system does to a window: shown, hidden, moved,
// activated or deactivated, or given a new native window.
class TWindowEvents : public QObject {
public:
    // A filter on the window sees the events of that window, not those of its child widgets. Qt
    // removes the filter when this object is destroyed.
    explicit TWindowEvents(QWidget* window) : window_(window) { window->installEventFilter(this); }
    std::map<QEvent::Type, int> counts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::Move:
            case QEvent::WindowActivate:
            case QEvent::WindowDeactivate:
            case QEvent::WinIdChange:
                // An entry comes into being with its first event, so a window left alone leaves
                // the map empty, which is what the test compares with.
                if (watched == window_) ++counts[event->type()];
                break;
            default: break;
        }
        // Lets every event go on to the window; the filter just counts.
        return false;
    }

private:
    QWidget* window_;
};
}  // namespace

TEST_F(MainFrameTest, ACheckLeavesTheWindowAlone) {
    // Exit and the close box are greyed while a check starts; the window
    // itself is not touched: no hide and show, no move, no focus change.
    DovecotPop3 server{std::vector<DovecotPop3::User>{{"alice", "secret"}}};
    for (int i = 0; i < 3; ++i)
        server.AddMessage("alice", "From: ann@example.org\r\nSubject: note " + std::to_string(i) + "\r\n\r\nbody\r\n");
    WithSettings([](TSettings& settings) {
        // Together with CheckOnStartup at 0 this leaves the check started from the menu as the
        // only one.
        settings.SetCheckAllOnStartup(false);
        settings.SetMainFormWindowState(0);
        settings.SetMainFormLeft(10);
        settings.SetMainFormTop(20);
        settings.SetMainFormWidth(800);
        settings.SetMainFormHeight(600);
    });
    const int32_t id = MakeAccount("alice", [&](TAccountRecord& record) {
        record.IncomingPort = server.Port();
        record.IncomingPassword = "secret";
        record.CheckOnStartup = 0;
    });
    StartShown();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 120000));
    const WId native = window->winId();
    const QPoint position = window->pos();
    // Made after the window is shown and active, or the events of starting up would be counted
    // too.
    TWindowEvents events(window.get());

    QAction* stop = findAction(window.get(), "tlbtnStopCheckAction");
    trigger(window.get(), "mnuFileCheckAll");
    // The check has ended when Stop is greyed again and the account shows
    // what it brought.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return !stop->isEnabled() && FindNode(id).data().toString() == "alice(3)"; }, 120000));
    QApplication::processEvents();

    EXPECT_TRUE(findAction(window.get(), "mnuFileExit")->isEnabled());
    EXPECT_EQ(events.counts, (std::map<QEvent::Type, int>{}));
    EXPECT_EQ(window->winId(), native);
    EXPECT_EQ(window->pos(), position);
    EXPECT_TRUE(window->isActiveWindow());
    // Without this, a check that did nothing would pass as one that left the window alone.
    EXPECT_EQ(FolderCounts(id).Total[MessageStatusInbox], 3) << "the check ran";
}

TEST_F(MainFrameTest, ExceptionFromAMenuHandlerIsReportedOnceAndShownOnce) {
    StartShown();
    QAction* item = findAction(window.get(), "mnuViewRefresh");
    // Adds a second handler beside the entry's own. The exception has to be caught by
    // DeliverSafely around the trigger, as Qt does not support exceptions thrown through its
    // signals.
    QObject::connect(item, &QAction::triggered, window.get(), [] { throw std::runtime_error("handler failed"); });
    DeliverSafely(item, [&] {
        item->trigger();
        return true;
    });
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_EQ(hooks().boxes[0].text, "handler failed");
    const std::string log = ReadWholeFile(ProgramFolder() + "TroubleShooting.log");
    EXPECT_NE(log.find("handler failed"), std::string::npos);
    // The log names the class of the object handed to DeliverSafely, here the menu entry.
    EXPECT_NE(log.find("Sender.ClassName=QAction"), std::string::npos);
    // The first and the last place found are the same, so the text stands in the log once.
    EXPECT_EQ(log.find("handler failed"), log.rfind("handler failed"));
}

// The folder shown at the start is stored as the node's place in the tree's
// order (All Accounts 0, its Inbox 1, ...).
TEST_F(MainFrameTest, ShowFolderOnStartupThatNamesNoNodeSelectsNodeOne) {
    // 2 names a node and is taken as it is; 99 lies past the last node and -3 before the first,
    // and both fall back to node 1.
    for (const auto& [stored, shown] : {std::pair{2, 2}, std::pair{99, 1}, std::pair{-3, 1}}) {
        SCOPED_TRACE(stored);
        // The capture makes a copy under the same name, because C++17 does not let a lambda
        // capture a structured binding directly.
        WithSettings([stored = stored](TSettings& s) { s.SetShowFolderOnStartup(stored); });
        StartShown();
        const QModelIndex expected = TreeNode(*window, shown);
        ASSERT_TRUE(expected.isValid());
        EXPECT_EQ(Control<QTreeView>("tvwAccountView")->currentIndex(), expected);
        Finish();
        ReleaseInstanceMutex();
    }
}
