// The new-mail window: the lines the check rounds add through the main
// window's services, the countdown, the placement in the work area, its
// switches and every way of closing it.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QMenu>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include "app/NewMailPromptForm.h"
#include "checking/MainWindowServices.h"
#include "gui/MainWindowTestBase.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/StringTable.h"
#include "records/Settings.h"

using records::TSettings;

using app::PlaceInWorkArea;
using app::TfrmNewMailPrompt;
using app::ecNormal;
using app::frmNewMailPrompt;

using namespace testsupport;

namespace {
// A work area with panels on the left and at the top.
const QRect kWorkArea(100, 40, 1000, 700);

class NewMailPromptTest : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        SetDesktop(true, kWorkArea);
        platform::ForceDirectories(ProgramFolder() + "Data");
    }
    void TearDown() override {
        delete frmNewMailPrompt.data();
        MainWindowTest::TearDown();
    }

    // The window as the checking engine sees it: the services it calls
    // while a round runs.
    checking::TNewMailServices& Engine() { return *checking::NewMailServices(); }

    // The window is in the tray: hidden, and the tray menu offers Open.
    bool InTray() {
        emit Control<QMenu>("pmnuTrayIcon")->aboutToShow();
        return !window->isVisible() && Control<QAction>("pmnuTrayIconOpen")->isVisible();
    }
    // File > Close hides the shown window in the tray; a round begins.
    void HideInTrayAndBeginARound() {
        if (window->isVisible()) {
            ASSERT_TRUE(Trigger("mnuFileClose"));
        }
        ASSERT_TRUE(InTray());
        Engine().SetNewMailPromptAllowed(true);
    }

    // The window started and hidden in the tray, a round begun.
    void StartInTray() {
        ASSERT_EQ(Start(), ecNormal);
        HideInTrayAndBeginARound();
    }

    // What a check that brought mail does through the services.
    TfrmNewMailPrompt* NewMail(const std::string& account, int count) {
        Engine().AddNewMailPromptLine(platform::FmtLoadStr(1121, {account, count}));
        return frmNewMailPrompt.data();
    }

    // The window is gone and the round opens no other.
    void ExpectClosed() {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(frmNewMailPrompt.isNull());
        EXPECT_FALSE(Engine().IsNewMailPromptOpen());
        EXPECT_FALSE(Engine().GetNewMailPromptAllowed());
    }

    // A control of the new-mail window by its name (the main window's are
    // the base's).
    using MainWindowTest::Control;
    template <class T>
    T* Control(TfrmNewMailPrompt* prompt, const char* name) {
        return findWidget<T>(prompt, name);
    }
    QStringList Lines(TfrmNewMailPrompt* prompt) {
        return Control<QPlainTextEdit>(prompt, "mmPrompt")->toPlainText().split('\n');
    }
};

}  // namespace

TEST_F(NewMailPromptTest, TwoAccountsOfARoundGiveOneWindowWithTwoLines) {
    StartInTray();
    EXPECT_FALSE(Engine().IsNewMailPromptOpen());
    TfrmNewMailPrompt* prompt = NewMail("Work", 3);
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(Engine().IsNewMailPromptOpen());
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->parent(), nullptr);
    EXPECT_TRUE(prompt->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(NewMail("Home", 1), prompt);
    EXPECT_EQ(Lines(prompt), (QStringList{"3 new messages in account 'Work'.", "1 new messages in account 'Home'."}));

    EXPECT_EQ(prompt->windowTitle(), "You Have New Email");
    EXPECT_EQ(Control<QLabel>(prompt, "lblPrompt")->text(), "You have new email!");
    EXPECT_TRUE(Control<QPlainTextEdit>(prompt, "mmPrompt")->isReadOnly());
    QStringList positions;
    const QComboBox* cboPosition = Control<QComboBox>(prompt, "cboPosition");
    for (int i = 0; i < cboPosition->count(); ++i) {
        positions << cboPosition->itemText(i);
        EXPECT_EQ(cboPosition->itemData(i).toInt(), i);
    }
    EXPECT_EQ(positions, (QStringList{"Center of screen", "Left top", "Right top", "Right bottom", "Left bottom"}));
    // The defaults: no countdown, notification on, on top, centred.
    EXPECT_FALSE(Control<QCheckBox>(prompt, "chkAutoClose")->isChecked());
    EXPECT_EQ(Control<QSpinBox>(prompt, "spnedtAutoCloseSeconds")->value(), 10);
    EXPECT_EQ(Control<QSpinBox>(prompt, "spnedtAutoCloseSeconds")->minimum(), 1);
    EXPECT_EQ(Control<QSpinBox>(prompt, "spnedtAutoCloseSeconds")->maximum(), 86400);
    EXPECT_TRUE(Control<QCheckBox>(prompt, "chkPopupMessageBoxWhenNewMailComes")->isChecked());
    EXPECT_TRUE(Control<QCheckBox>(prompt, "chkStayOnTop")->isChecked());
    EXPECT_TRUE(prompt->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(cboPosition->currentIndex(), 0);
}

TEST_F(NewMailPromptTest, CountdownRunsOnlyAfterTheRoundEnded) {
    {
        TSettings settings;
        settings.SetNewMailPromptWindowAutoClose(true);
        settings.SetNewMailPromptWindowAutoCloseSeconds(3);
    }
    StartInTray();
    TfrmNewMailPrompt* prompt = NewMail("Work", 1);
    ASSERT_NE(prompt, nullptr);
    // During the round: no countdown, ticks change nothing.
    EXPECT_FALSE(Control<QTimer>(prompt, "tmrAutoClose")->isActive());
    EXPECT_FALSE(Control<QLabel>(prompt, "lblRemainderSeconds")->isVisible());
    prompt->tmrAutoCloseTimer();
    EXPECT_EQ(Control<QLabel>(prompt, "lblRemainderSeconds")->text(), "3");

    Engine().SetNewMailPromptAutoCloseEnabled(true);  // the round's end
    EXPECT_TRUE(Control<QTimer>(prompt, "tmrAutoClose")->isActive());
    EXPECT_EQ(Control<QTimer>(prompt, "tmrAutoClose")->interval(), 1000);
    EXPECT_TRUE(Control<QLabel>(prompt, "lblRemainderSeconds")->isVisible());
    EXPECT_EQ(Control<QLabel>(prompt, "lblRemainderSeconds")->text(), "3");
    prompt->tmrAutoCloseTimer();
    EXPECT_EQ(Control<QLabel>(prompt, "lblRemainderSeconds")->text(), "2");

    // New seconds restart it and are stored at once; unchecking stops it.
    Control<QSpinBox>(prompt, "spnedtAutoCloseSeconds")->setValue(5);
    EXPECT_EQ(TSettings().GetNewMailPromptWindowAutoCloseSeconds(), 5);
    EXPECT_EQ(Control<QLabel>(prompt, "lblRemainderSeconds")->text(), "5");
    Control<QCheckBox>(prompt, "chkAutoClose")->click();
    EXPECT_FALSE(TSettings().GetNewMailPromptWindowAutoClose());
    EXPECT_FALSE(Control<QTimer>(prompt, "tmrAutoClose")->isActive());
    EXPECT_FALSE(Control<QLabel>(prompt, "lblRemainderSeconds")->isVisible());
    Control<QCheckBox>(prompt, "chkAutoClose")->click();
    EXPECT_TRUE(TSettings().GetNewMailPromptWindowAutoClose());
    EXPECT_TRUE(Control<QTimer>(prompt, "tmrAutoClose")->isActive());

    // A later round's start and end: the countdown waits, then starts afresh.
    prompt->SetAutoCloseEnabled(false);
    EXPECT_FALSE(Control<QTimer>(prompt, "tmrAutoClose")->isActive());
    prompt->SetAutoCloseEnabled(true);
    for (int left = 4; left >= 1; --left) {
        prompt->tmrAutoCloseTimer();
        EXPECT_EQ(Control<QLabel>(prompt, "lblRemainderSeconds")->text(), QString::number(left));
        EXPECT_FALSE(frmNewMailPrompt.isNull());
    }
    prompt->tmrAutoCloseTimer();
    ExpectClosed();
    // Later mail of the same round opens no window (the manager asks the flag first).
    EXPECT_FALSE(Engine().GetNewMailPromptAllowed());
}

TEST_F(NewMailPromptTest, PlacementInTheWorkArea) {
    QWidget probe;
    probe.resize(200, 100);
    const QSize frame = probe.frameGeometry().size();
    const int w = frame.width(), h = frame.height();
    const struct {
        int position;
        QPoint expected;
    } cases[] = {
        {0, {100 + (1000 - w) / 2, 40 + (700 - h) / 2}},
        {1, {100, 40}},
        {2, {100 + 1000 - w, 40}},
        {3, {100 + 1000 - w, 40 + 700 - h}},
        {4, {100, 40 + 700 - h}},
        {5, {7, 9}},
        {-1, {7, 9}},
    };
    for (const auto& c : cases) {
        probe.move(7, 9);
        PlaceInWorkArea(&probe, c.position);
        EXPECT_EQ(probe.frameGeometry().topLeft(), c.expected) << c.position;
    }
    // An odd difference is truncated.
    SetDesktop(true, QRect(0, 0, 1001, 701));
    probe.resize(200, 100);
    PlaceInWorkArea(&probe, 0);
    EXPECT_EQ(probe.frameGeometry().topLeft(), QPoint((1001 - w) / 2, (701 - h) / 2));
}

TEST_F(NewMailPromptTest, StoredPositionPlacesTheWindowAndTheListMovesIt) {
    TSettings().SetNewMailPromptWindowPositionType(3);
    StartInTray();
    TfrmNewMailPrompt* prompt = NewMail("Work", 1);
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(Control<QComboBox>(prompt, "cboPosition")->currentIndex(), 3);
    const QRect frame = prompt->frameGeometry();
    EXPECT_EQ(frame.right(), kWorkArea.right());
    EXPECT_EQ(frame.bottom(), kWorkArea.bottom());

    Control<QComboBox>(prompt, "cboPosition")->setCurrentIndex(1);
    EXPECT_EQ(TSettings().GetNewMailPromptWindowPositionType(), 1);
    EXPECT_EQ(prompt->frameGeometry().topLeft(), kWorkArea.topLeft());
}

// A position the list does not have reads as the default one, the centre
// of the work area; loading writes nothing back.
TEST_F(NewMailPromptTest, UnknownStoredPositionReadsAsTheCentre) {
    TSettings().SetNewMailPromptWindowPositionType(9);
    TfrmNewMailPrompt prompt;
    EXPECT_EQ(Control<QComboBox>(&prompt, "cboPosition")->currentIndex(), 0);
    const QRect frame = prompt.frameGeometry();
    EXPECT_EQ(frame.left(), kWorkArea.left() + (kWorkArea.width() - frame.width()) / 2);
    EXPECT_EQ(frame.top(), kWorkArea.top() + (kWorkArea.height() - frame.height()) / 2);
    EXPECT_EQ(platform::TIniFile(records::SettingsFileName()).ReadString("Display", "NewMailPromptWindowPositionType", ""),
              "9");
}

TEST_F(NewMailPromptTest, SwitchesWriteTheirSettingsAtOnce) {
    StartInTray();
    TfrmNewMailPrompt* prompt = NewMail("Work", 1);
    ASSERT_NE(prompt, nullptr);
    Control<QCheckBox>(prompt, "chkPopupMessageBoxWhenNewMailComes")->click();
    EXPECT_FALSE(TSettings().GetPopupMessageBoxWhenNewMailComes());
    Control<QCheckBox>(prompt, "chkStayOnTop")->click();
    EXPECT_FALSE(TSettings().GetNewMailPromptWindowStayOnTop());
    EXPECT_FALSE(prompt->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_FALSE(frmNewMailPrompt.isNull());
    Control<QCheckBox>(prompt, "chkStayOnTop")->click();
    EXPECT_TRUE(prompt->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(TSettings().GetNewMailPromptWindowStayOnTop());
}

TEST_F(NewMailPromptTest, EveryWayOfClosing) {
    StartInTray();
    const std::vector<std::pair<const char*, std::function<void(TfrmNewMailPrompt*)>>> ways = {
        {"Close button", [this](TfrmNewMailPrompt* p) { Control<QPushButton>(p, "btnClose")->click(); }},
        {"Escape", [](TfrmNewMailPrompt* p) { QTest::keyClick(p, Qt::Key_Escape); }},
        {"main window restored from the tray icon",
         [this](TfrmNewMailPrompt*) {
             emit Control<QSystemTrayIcon>("tiMain")->activated(QSystemTrayIcon::Trigger);
             EXPECT_TRUE(window->isVisible());
         }},
        {"Open button",
         [this](TfrmNewMailPrompt* p) {
             Control<QPushButton>(p, "btnOpen")->click();
             EXPECT_FALSE(InTray());
             EXPECT_TRUE(window->isVisible());
         }},
        {"focus lost",
         [](TfrmNewMailPrompt* p) {
             p->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(p, 120000));
             QWidget other;
             other.show();
             other.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other, 120000));
             QApplication::processEvents();
         }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        HideInTrayAndBeginARound();
        TfrmNewMailPrompt* prompt = NewMail("Work", 1);
        ASSERT_NE(prompt, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(prompt, 120000));
        close(prompt);
        ExpectClosed();
    }
}
