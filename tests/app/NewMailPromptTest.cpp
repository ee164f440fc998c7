// The new-mail window: the lines the check rounds add through the main
// window's services, the countdown, the placement in the work area, its
// switches and every way of closing it.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include "app/NewMailPromptForm.h"
#include "gui/MainWindowTestBase.h"
#include "platform/FileSystem.h"
#include "platform/StringTable.h"
#include "records/Settings.h"

using records::TSettings;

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

    // The window started and hidden in the tray, a round begun.
    void StartInTray() {
        ASSERT_EQ(Start(), ecNormal);
        window->HideToTray();
        ASSERT_TRUE(window->IsHiddenInTray());
        window->SetNewMailPromptAllowed(true);
    }

    // What a check that brought mail does through the services.
    TfrmNewMailPrompt* NewMail(const std::string& account, int count) {
        window->AddNewMailPromptLine(platform::FmtLoadStr(1121, {account, count}));
        return frmNewMailPrompt.data();
    }

    // The window is gone and the round opens no other.
    void ExpectClosed() {
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(frmNewMailPrompt.isNull());
        EXPECT_FALSE(window->IsNewMailPromptOpen());
        EXPECT_FALSE(window->GetNewMailPromptAllowed());
    }
};

QStringList Lines(TfrmNewMailPrompt* prompt) { return prompt->mmPrompt->toPlainText().split('\n'); }
}  // namespace

TEST_F(NewMailPromptTest, TwoAccountsOfARoundGiveOneWindowWithTwoLines) {
    StartInTray();
    EXPECT_FALSE(window->IsNewMailPromptOpen());
    TfrmNewMailPrompt* prompt = NewMail("Work", 3);
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(window->IsNewMailPromptOpen());
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->parent(), nullptr);
    EXPECT_TRUE(prompt->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(NewMail("Home", 1), prompt);
    EXPECT_EQ(Lines(prompt), (QStringList{"3 new messages in account 'Work'.", "1 new messages in account 'Home'."}));

    EXPECT_EQ(prompt->windowTitle(), "You Have New Email");
    EXPECT_EQ(prompt->lblPrompt->text(), "You have new email!");
    EXPECT_TRUE(prompt->mmPrompt->isReadOnly());
    QStringList positions;
    for (int i = 0; i < prompt->cboPosition->count(); ++i) {
        positions << prompt->cboPosition->itemText(i);
        EXPECT_EQ(prompt->cboPosition->itemData(i).toInt(), i);
    }
    EXPECT_EQ(positions, (QStringList{"Center of screen", "Left top", "Right top", "Right bottom", "Left bottom"}));
    // The defaults: no countdown, notification on, on top, centred.
    EXPECT_FALSE(prompt->chkAutoClose->isChecked());
    EXPECT_EQ(prompt->spnedtAutoCloseSeconds->value(), 10);
    EXPECT_EQ(prompt->spnedtAutoCloseSeconds->minimum(), 1);
    EXPECT_EQ(prompt->spnedtAutoCloseSeconds->maximum(), 86400);
    EXPECT_TRUE(prompt->chkPopupMessageBoxWhenNewMailComes->isChecked());
    EXPECT_TRUE(prompt->chkStayOnTop->isChecked());
    EXPECT_TRUE(prompt->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(prompt->cboPosition->currentIndex(), 0);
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
    EXPECT_FALSE(prompt->tmrAutoClose->isActive());
    EXPECT_FALSE(prompt->lblRemainderSeconds->isVisible());
    prompt->tmrAutoCloseTimer();
    EXPECT_EQ(prompt->SecondsLeft, 3);

    window->SetNewMailPromptAutoCloseEnabled(true);  // the round's end
    EXPECT_TRUE(prompt->tmrAutoClose->isActive());
    EXPECT_EQ(prompt->tmrAutoClose->interval(), 1000);
    EXPECT_TRUE(prompt->lblRemainderSeconds->isVisible());
    EXPECT_EQ(prompt->lblRemainderSeconds->text(), "3");
    prompt->tmrAutoCloseTimer();
    EXPECT_EQ(prompt->lblRemainderSeconds->text(), "2");

    // New seconds restart it and are stored at once; unchecking stops it.
    prompt->spnedtAutoCloseSeconds->setValue(5);
    EXPECT_EQ(TSettings().GetNewMailPromptWindowAutoCloseSeconds(), 5);
    EXPECT_EQ(prompt->SecondsLeft, 5);
    EXPECT_EQ(prompt->lblRemainderSeconds->text(), "5");
    prompt->chkAutoClose->click();
    EXPECT_FALSE(TSettings().GetNewMailPromptWindowAutoClose());
    EXPECT_FALSE(prompt->tmrAutoClose->isActive());
    EXPECT_FALSE(prompt->lblRemainderSeconds->isVisible());
    prompt->chkAutoClose->click();
    EXPECT_TRUE(TSettings().GetNewMailPromptWindowAutoClose());
    EXPECT_TRUE(prompt->tmrAutoClose->isActive());

    // A later round's start and end: the countdown waits, then starts afresh.
    prompt->SetAutoCloseEnabled(false);
    EXPECT_FALSE(prompt->tmrAutoClose->isActive());
    prompt->SetAutoCloseEnabled(true);
    for (int left = 4; left >= 1; --left) {
        prompt->tmrAutoCloseTimer();
        EXPECT_EQ(prompt->lblRemainderSeconds->text(), QString::number(left));
        EXPECT_FALSE(frmNewMailPrompt.isNull());
    }
    prompt->tmrAutoCloseTimer();
    ExpectClosed();
    // Later mail of the same round opens no window (the manager asks the flag first).
    EXPECT_FALSE(window->GetNewMailPromptAllowed());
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
    EXPECT_EQ(prompt->cboPosition->currentIndex(), 3);
    const QRect frame = prompt->frameGeometry();
    EXPECT_EQ(frame.right(), kWorkArea.right());
    EXPECT_EQ(frame.bottom(), kWorkArea.bottom());

    prompt->cboPosition->setCurrentIndex(1);
    EXPECT_EQ(TSettings().GetNewMailPromptWindowPositionType(), 1);
    EXPECT_EQ(prompt->frameGeometry().topLeft(), kWorkArea.topLeft());
}

TEST_F(NewMailPromptTest, UnknownStoredPositionSelectsNothingAndDoesNotMove) {
    TSettings().SetNewMailPromptWindowPositionType(9);
    TfrmNewMailPrompt prompt;
    EXPECT_EQ(prompt.cboPosition->currentIndex(), -1);
    EXPECT_EQ(prompt.pos(), QPoint(0, 0));
    EXPECT_EQ(TSettings().GetNewMailPromptWindowPositionType(), 9);  // loading writes nothing
}

TEST_F(NewMailPromptTest, SwitchesWriteTheirSettingsAtOnce) {
    StartInTray();
    TfrmNewMailPrompt* prompt = NewMail("Work", 1);
    ASSERT_NE(prompt, nullptr);
    prompt->chkPopupMessageBoxWhenNewMailComes->click();
    EXPECT_FALSE(TSettings().GetPopupMessageBoxWhenNewMailComes());
    prompt->chkStayOnTop->click();
    EXPECT_FALSE(TSettings().GetNewMailPromptWindowStayOnTop());
    EXPECT_FALSE(prompt->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_FALSE(frmNewMailPrompt.isNull());
    prompt->chkStayOnTop->click();
    EXPECT_TRUE(prompt->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(TSettings().GetNewMailPromptWindowStayOnTop());
}

TEST_F(NewMailPromptTest, EveryWayOfClosing) {
    StartInTray();
    const std::vector<std::pair<const char*, std::function<void(TfrmNewMailPrompt*)>>> ways = {
        {"Close button", [](TfrmNewMailPrompt* p) { p->btnClose->click(); }},
        {"Escape", [](TfrmNewMailPrompt* p) { QTest::keyClick(p, Qt::Key_Escape); }},
        {"main window restored", [this](TfrmNewMailPrompt*) { window->tiMainRestore(); }},
        {"Open button",
         [this](TfrmNewMailPrompt* p) {
             p->btnOpen->click();
             EXPECT_FALSE(window->IsHiddenInTray());
             EXPECT_TRUE(window->isVisible());
         }},
        {"focus lost",
         [](TfrmNewMailPrompt* p) {
             p->activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(p));
             QWidget other;
             other.show();
             other.activateWindow();
             ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
             QApplication::processEvents();
         }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        window->HideToTray();
        window->SetNewMailPromptAllowed(true);
        TfrmNewMailPrompt* prompt = NewMail("Work", 1);
        ASSERT_NE(prompt, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(prompt));
        close(prompt);
        ExpectClosed();
    }
}
