// The window on a real desktop: an X display of its own with the openbox
// window manager and a tray, driven with real input through the X server.
// Hiding into the tray, the new-mail window and the focus are the window
// manager's business, which the offscreen platform does not have.
#include <string>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include "app/LoginForm.h"
#include "app/MainForm.h"
#include "app/NewMailPromptForm.h"
#include "app/StartUp.h"
#include "app/models/FolderKinds.h"
#include "WindowAccounts.h"
#include "checking/MainWindowServices.h"
#include "gui/MainWindowTestBase.h"
#include "gui/VirtualDesktop.h"
#include "platform/FileSystem.h"
#include "records/AccountsFile.h"
#include "records/Settings.h"
#include "records/SharedProcs.h"

using records::TAccountsFile;
using records::TSettings;

using app::TfrmLogin;
using app::TfrmNewMailPrompt;
using app::ecNormal;
using app::frmNewMailPrompt;

using namespace testsupport;

namespace {
// Why the desktop could not start ("" when it runs).
std::string& Unavailable() {
    static std::string why;
    return why;
}

constexpr int kWait = 120000;

class DesktopTest : public MainWindowTest {
protected:
    void SetUp() override {
        if (!Unavailable().empty()) GTEST_SKIP() << "no desktop to test on: " << Unavailable();
        MainWindowTest::SetUp();
        SetDesktop(true, QGuiApplication::primaryScreen()->availableGeometry(), 1280);
        platform::ForceDirectories(ProgramFolder() + "Data");
    }
    void TearDown() override {
        if (!Unavailable().empty()) return;
        delete frmNewMailPrompt.data();
        MainWindowTest::TearDown();
    }

    static uintptr_t Id(QWidget* widget) { return static_cast<uintptr_t>(widget->winId()); }
    static bool OnScreen(QWidget* widget) {
        const TXWindowState state = XWindowState(Id(widget));
        return state.viewable && state.wmState == 1;
    }
    // The window manager's and Qt's view agree that the widget is the active window.
    static bool Active(QWidget* widget) {
        return XActiveWindow() == Id(widget) && QApplication::activeWindow() == widget;
    }
    // Clicks the point of the screen with the real pointer (the X server
    // keeps the move before the click; a synchronous move to where the
    // pointer already is would wait for a motion that never comes).
    static bool ClickAt(const QPoint& point) {
        return Xdotool({"mousemove", std::to_string(point.x()), std::to_string(point.y()), "click", "1"});
    }
    // The window shows its content: its client area is not a black hole.
    static bool Drawn(QWidget* widget) {
        const QImage picture =
            QGuiApplication::primaryScreen()->grabWindow(0, widget->x(), widget->y(), widget->width(), widget->height())
                .toImage();
        int black = 0;
        for (int y = 0; y < picture.height(); y += 8)
            for (int x = 0; x < picture.width(); x += 8)
                if ((picture.pixel(x, y) & 0xFFFFFF) == 0) ++black;
        const int samples = ((picture.height() + 7) / 8) * ((picture.width() + 7) / 8);
        return samples > 0 && black < samples / 2;
    }
    void StartShown() {
        ASSERT_EQ(Start(), ecNormal);
        ASSERT_TRUE(QTest::qWaitFor([&] { return OnScreen(window.get()); }, kWait));
    }
    QSystemTrayIcon* Tray() { return window->findChild<QSystemTrayIcon*>(); }
    bool HiddenInTray() {
        emit Control<QMenu>("pmnuTrayIcon")->aboutToShow();
        return findAction(window.get(), "pmnuTrayIconOpen")->isVisible();
    }
};

// The minimise button (the window manager's iconify request), File > Close
// and the tray menu's Close hide the window into the tray; a left click on
// the tray icon brings it back, whole.
TEST_F(DesktopTest, HiddenIntoTheTrayAndBackByATrayClick) {
    StartShown();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Tray()->geometry().isValid(); }, kWait)) << "the icon is in the tray";
    const std::function<void()> hides[] = {
        [&] { ASSERT_TRUE(Xdotool({"windowminimize", std::to_string(Id(window.get()))})); },
        [&] { ASSERT_TRUE(Trigger("mnuFileClose")); },
        [&] { Control<QAction>("pmnuTrayIconClose")->trigger(); },
        [&] { ASSERT_TRUE(Xdotool({"windowminimize", std::to_string(Id(window.get()))})); },
    };
    int round = 0;
    for (const auto& hide : hides) {
        SCOPED_TRACE(round++);
        ASSERT_TRUE(QTest::qWaitFor([&] { return Drawn(window.get()); }, kWait));
        hide();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible() && HiddenInTray(); }, kWait));
        // Withdrawn from the screen and the task bar: not mapped again a moment later.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !XWindowState(Id(window.get())).viewable; }, kWait));
        EXPECT_FALSE(QTest::qWaitFor([&] { return XWindowState(Id(window.get())).viewable; }, 1500))
            << "the hidden window is on the screen again";
        EXPECT_NE(XWindowState(Id(window.get())).wmState, 1u);

        ASSERT_TRUE(ClickAt(Tray()->geometry().center()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return OnScreen(window.get()) && window->isVisible(); }, kWait));
        EXPECT_FALSE(window->isMinimized());
        EXPECT_FALSE(HiddenInTray());
        EXPECT_TRUE(QTest::qWaitFor([&] { return Drawn(window.get()); }, kWait)) << "the window shows its content";
    }
}

// A check that brings new mail while the user types in another window: the
// new-mail window opens without the focus, and the typing goes on where it
// was. It takes the focus when it is clicked. Also when it stays on top.
TEST_F(DesktopTest, TheNewMailWindowLeavesTheFocusWhereItIs) {
    for (bool onTop : {false, true}) {
        SCOPED_TRACE(onTop);
        TSettings().SetNewMailPromptWindowStayOnTop(onTop);
        StartShown();
        ASSERT_TRUE(Trigger("mnuFileClose"));
        checking::TNewMailServices& engine = *checking::NewMailServices();
        engine.SetNewMailPromptAllowed(true);

        QWidget other;
        other.setWindowTitle("Another program");
        auto* edit = new QLineEdit(&other);
        (new QVBoxLayout(&other))->addWidget(edit);
        other.setGeometry(200, 200, 400, 100);
        other.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return OnScreen(&other); }, kWait));
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitFor([&] { return Active(&other); }, kWait));
        ASSERT_TRUE(Xdotool({"type", "--delay", "20", "ab"}));

        engine.AddNewMailPromptLine("1 new message in account 'Work'.");
        TfrmNewMailPrompt* prompt = frmNewMailPrompt.data();
        ASSERT_NE(prompt, nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return OnScreen(prompt); }, kWait));
        EXPECT_EQ(prompt->windowFlags().testFlag(Qt::WindowStaysOnTopHint), onTop);
        EXPECT_FALSE(QTest::qWaitFor([&] { return XActiveWindow() == Id(prompt) || prompt->isActiveWindow(); }, 1500))
            << "the new-mail window took the focus";
        EXPECT_TRUE(Active(&other));
        ASSERT_TRUE(Xdotool({"type", "--delay", "20", "cd"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return edit->text() == "abcd"; }, kWait)) << edit->text().toStdString();

        // A click gives it the focus.
        ASSERT_TRUE(ClickAt(prompt->frameGeometry().center()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return Active(prompt); }, kWait));
        delete frmNewMailPrompt.data();
        Finish();
        records::ReleaseInstanceMutex();
    }
}

// A wrong program password: the real box says so, and the password typed
// next replaces the refused one in the field.
TEST_F(DesktopTest, AWrongPasswordIsTypedOver) {
    {
        TAccountsFile accounts;
        ASSERT_TRUE(accounts.SetProgramPassword("Secret"));
    }
    // The box is the program's own, answered with the Enter key once it has the focus.
    class TRealBoxes : public TTestUiHooks {
    public:
        void ShowMessage(platform::TMessageKind, const std::string& caption, const std::string& text) override {
            shown.push_back(text);
            QMessageBox box(QMessageBox::Warning, QString::fromStdString(caption), QString::fromStdString(text),
                            QMessageBox::Ok, QApplication::activeWindow());
            QTimer::singleShot(0, &box, [&box] {
                if (QTest::qWaitFor([&] { return Active(&box); }, kWait)) Xdotool({"key", "Return"});
            });
            box.exec();
        }
        std::vector<std::string> shown;
    } boxes;
    platform::SetUiHooks(&boxes);
    QString typedOver;
    QTimer::singleShot(0, [&] {
        auto* login = qobject_cast<TfrmLogin*>(QApplication::activeModalWidget());
        ASSERT_NE(login, nullptr);
        auto* field = login->findChild<QLineEdit*>("edtPassword");
        ASSERT_TRUE(QTest::qWaitFor([&] { return Active(login) && field->hasFocus(); }, kWait));
        Xdotool({"type", "--delay", "20", "Secre"});
        Xdotool({"key", "Return"});
        // The box came and went: the field has the focus back, its text selected.
        ASSERT_TRUE(QTest::qWaitFor([&] { return boxes.shown.size() == 1 && Active(login) && field->hasFocus(); },
                                    kWait));
        EXPECT_EQ(field->selectedText(), "Secre");
        Xdotool({"type", "--delay", "20", "Secret"});
        EXPECT_TRUE(QTest::qWaitFor([&] { return field->text().endsWith("Secret"); }, kWait));
        typedOver = field->text();
        Xdotool({"key", "Return"});
        if (!QTest::qWaitFor([&] { return !login->isVisible(); }, kWait)) login->reject();
    });
    const int result = Start();
    platform::SetUiHooks(&TestHooks());
    EXPECT_EQ(result, ecNormal);
    EXPECT_EQ(typedOver, "Secret");
    EXPECT_EQ(boxes.shown, std::vector<std::string>{"Invalid Password, please input it again."});
}

// The Del key, pressed in the message list, deletes the selected rows: in
// the inbox it moves them to Deleted mails, there it removes them.
TEST_F(DesktopTest, TheDeleteKeyDeletesTheSelectedRows) {
    const int32_t id = MakeAccount("Work");
    std::vector<filtering::TMessageRecord> records{MakeMessage("one", 0), MakeMessage("two", 0)};
    AppendCounted(id, records);
    StartShown();
    auto* list = Control<QTreeView>("lvwMessageView");
    for (const int folder : {app::models::folders::fkInbox, app::models::folders::fkDeleted}) {
        SCOPED_TRACE(folder);
        ASSERT_TRUE(SelectNode(id, folder));
        ASSERT_TRUE(QTest::qWaitFor([&] { return MessageRows()->rowCount() > 0; }, kWait));
        const int rows = MessageRows()->rowCount();
        // A click on the first row selects it and gives the list the focus.
        const QRect row = list->visualRect(MessageRows()->index(0, 1));
        ASSERT_TRUE(ClickAt(list->viewport()->mapToGlobal(row.center())));
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->hasFocus() && list->selectionModel()->hasSelection(); }, kWait));
        ASSERT_TRUE(Xdotool({"key", "Delete"}));
        EXPECT_TRUE(QTest::qWaitFor([&] { return MessageRows()->rowCount() == rows - 1; }, kWait));
    }
    EXPECT_TRUE(hooks().boxes.empty());
}

}  // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    static TVirtualDesktop desktop;
    const bool running = desktop.Start(Unavailable());
    // Without the desktop the tests skip; the program still needs a platform.
    ::setenv("QT_QPA_PLATFORM", running ? "xcb" : "offscreen", 1);
    QApplication app(argc, argv);
    platform::SetUiHooks(&TestHooks());
    const int result = RUN_ALL_TESTS();
    platform::SetUiHooks(nullptr);
    return result;
}
