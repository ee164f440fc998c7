// The check-status pane, the status bar and the tray icon: log lines, the
// panels, the tray's modes, pictures and hints, the new-mail report and the
// tray and log pop-ups.
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include "WindowAccounts.h"
#include "checking/CheckAccountResults.h"
#include "checking/CheckAccounts.h"
#include "gui/MainWindowTestBase.h"
#include "records/Settings.h"

using records::TSettings;

using namespace testsupport;
using checking::TLogColour;

namespace {
class StatusTest : public MainWindowTest {
protected:
    QString Hint() const { return window->tiMain->toolTip(); }
    void SetReportType(int type) { TSettings().SetTrayIconReportNewMailType(static_cast<int8_t>(type)); }
    static checking::TCheckAccountResults Round(int newMessages, int spams, int possibleSpams, int friends) {
        checking::TCheckAccountResults results;
        results.newMessages = newMessages;
        results.spams = spams;
        results.possibleSpams = possibleSpams;
        results.friends = friends;
        return results;
    }
};
}  // namespace

TEST_F(StatusTest, LogLinesCarryDateTimeAndColourAndScrollToTheEnd) {
    const int32_t id = MakeAccount("Home");
    ASSERT_EQ(Start(), ecNormal);
    window->resize(800, 600);
    window->show();
    QTextEdit* log = window->AccountInfos.at(id)->LogEdit;
    for (int i = 0; i < 200; ++i) window->AddAccountLog(id, "line " + std::to_string(i), TLogColour::clBlue);
    log->verticalScrollBar()->setValue(0);
    window->AddAccountLog(id, "Failed.", TLogColour::clRed);
    EXPECT_EQ(log->verticalScrollBar()->value(), log->verticalScrollBar()->maximum());

    const QTextBlock last = log->document()->lastBlock();
    const QString text = last.text();
    EXPECT_TRUE(text.endsWith(" Failed.")) << text.toStdString();
    platform::TDateTime stamp = 0;
    EXPECT_TRUE(platform::TryStrToDateTime(text.left(19).toStdString(), stamp)) << text.toStdString();
    EXPECT_EQ(last.begin().fragment().charFormat().foreground().color(), QColor(Qt::red));
    EXPECT_EQ(log->document()->firstBlock().begin().fragment().charFormat().foreground().color(),
              QColor(Qt::blue));

    window->AddLog("Round", TLogColour::clBlue);
    EXPECT_TRUE(window->AccountInfos.at(-1)->LogEdit->toPlainText().endsWith(" Round"));
    // Unknown ids write nothing and raise nothing.
    window->AddAccountLog(4711, "lost", TLogColour::clBlue);
    window->ClearAccountLog(id);
    EXPECT_TRUE(log->toPlainText().isEmpty());
    window->ClearAllAccountsLog();
    EXPECT_TRUE(window->AccountInfos.at(-1)->LogEdit->toPlainText().isEmpty());
}

TEST_F(StatusTest, ALogPaneKeepsItsLastLines) {
    const int32_t id = MakeAccount("Home");
    ASSERT_EQ(Start(), ecNormal);
    for (int i = 0; i < TfrmMain::MaxLogLines + 5; ++i) window->AddAccountLog(id, "line " + std::to_string(i), TLogColour::clBlue);
    const QTextDocument* log = window->AccountInfos.at(id)->LogEdit->document();
    EXPECT_EQ(log->blockCount(), TfrmMain::MaxLogLines);
    EXPECT_TRUE(log->firstBlock().text().endsWith(" line 5")) << log->firstBlock().text().toStdString();
    EXPECT_TRUE(log->lastBlock().text().endsWith(" line " + QString::number(TfrmMain::MaxLogLines + 4)));
    EXPECT_FALSE(log->isUndoRedoEnabled());
}

TEST_F(StatusTest, PanelsAndTheHint) {
    MakeAccount("Home");
    ASSERT_EQ(Start(), ecNormal);
    window->SetCheckStatePanelText("Checking mail...");
    EXPECT_EQ(window->StatusPanels[2]->text(), "Checking mail...");
    window->ShowHint("Checks every account");
    EXPECT_EQ(window->stsbrMain->currentMessage(), "Checks every account");
    window->ShowHint("");
    EXPECT_TRUE(window->stsbrMain->currentMessage().isEmpty());

    auto& all = *window->AccountInfos.at(-1);
    all.TotalCount = {5, 2, 1};
    all.UnreadCount = {3, 1, 0};
    window->SelectNodeByIndex(0);
    window->ShowMessageCounts();
    EXPECT_EQ(window->StatusPanels[0]->text(), "5 Messages, 3 Unread");
    window->SelectNodeByIndex(11);  // Deleted mails
    window->ShowMessageCounts();
    EXPECT_EQ(window->StatusPanels[0]->text(), "2 Messages, 1 Unread");
    window->SelectNodeByIndex(2);  // Recent mails (its fill counts the view)
    window->ViewTotal = 9;
    window->ViewUnread = 4;
    window->ShowMessageCounts();
    EXPECT_EQ(window->StatusPanels[0]->text(), "9 Messages, 4 Unread");
}

TEST_F(StatusTest, TrayModesAndHints) {
    MakeAccount("Home");
    ASSERT_EQ(Start(), ecNormal);
    EXPECT_TRUE(window->TrayMenuEnabled);
    EXPECT_EQ(window->TrayMode, 0);
    EXPECT_EQ(Hint(), "Mailkeep");
    EXPECT_FALSE(window->tiMain->icon().pixmap(16, 16).isNull());

    window->UpdateTrayState(true);
    EXPECT_EQ(window->TrayMode, 2);
    EXPECT_EQ(Hint(), "Mailkeep - Checking...");
    auto* animation = window->findChild<QTimer*>("tmrTrayAnimation");
    ASSERT_NE(animation, nullptr);
    EXPECT_TRUE(animation->isActive());
    EXPECT_EQ(animation->interval(), 200);
    QTRY_VERIFY_WITH_TIMEOUT(window->TrayFrame != 0, 2000);

    window->SetSuspended(true);
    EXPECT_EQ(window->TrayMode, 1);
    EXPECT_EQ(Hint(), "Mailkeep - Suspended");
    EXPECT_FALSE(animation->isActive());
    window->UpdateTrayState(true);
    EXPECT_EQ(window->TrayMode, 3);
    EXPECT_EQ(Hint(), "Mailkeep - Checking...");

    window->TrayExiting();
    EXPECT_FALSE(window->TrayMenuEnabled);
    EXPECT_EQ(window->TrayMode, 1);
    EXPECT_EQ(Hint(), "Mailkeep - Exitting...");
}

TEST_F(StatusTest, NewMailReportByItsType) {
    MakeAccount("Home");
    SetDesktop(true);
    ASSERT_EQ(Start(), ecNormal);
    window->HideToTray();
    ASSERT_TRUE(window->IsHiddenInTray());
    struct Case {
        int type;
        bool suspended;
        checking::TCheckAccountResults round;
        int mode;
        std::vector<int> frames;
    } cases[] = {
        {0, false, Round(3, 3, 0, 0), 4, {0, 5}},
        {0, false, Round(6, 1, 2, 3), 4, {0, 3, 4, 5}},
        {0, false, Round(2, 0, 0, 0), 4, {0, 1}},
        {0, true, Round(2, 0, 0, 0), 4, {0, 2}},
        {1, false, Round(3, 3, 0, 0), 4, {0, 1}},
        {1, true, Round(3, 3, 0, 0), 4, {0, 2}},
        {0, false, Round(0, 0, 0, 0), 0, {0}},
        {1, true, Round(0, 0, 0, 0), 1, {1}},
        {2, false, Round(3, 3, 0, 0), 0, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " suspended " << c.suspended << " new "
                                        << c.round.newMessages);
        SetReportType(c.type);
        window->Schedule().SetDefaults(window->Schedule().Defaults(), c.suspended);
        window->NotifyNewMail(c.round);
        EXPECT_EQ(window->TrayMode, c.mode);
        EXPECT_EQ(window->TrayFrames, c.frames);
        if (c.mode == 4) EXPECT_EQ(Hint().toStdString(), "Mailkeep - you have " + std::to_string(c.round.newMessages) + " new messages");
    }
}

TEST_F(StatusTest, TrayMenuEnabling) {
    MakeAccount("Home");
    SetDesktop(true);
    ASSERT_EQ(Start(), ecNormal);
    auto* close = findAction(window.get(), "pmnuTrayIconClose");
    auto* exit = findAction(window.get(), "pmnuTrayIconExit");
    auto* options = findAction(window.get(), "pmnuTrayIconOptions");
    auto* open = findAction(window.get(), "pmnuTrayIconOpen");

    window->pmnuTrayIconPopup();
    EXPECT_TRUE(close->isVisible());
    EXPECT_FALSE(open->isVisible());
    EXPECT_TRUE(close->isEnabled());
    EXPECT_TRUE(exit->isEnabled());
    EXPECT_TRUE(options->isEnabled());
    EXPECT_TRUE(findAction(window.get(), "pmnuTrayIconCheckAll")->isEnabled());
    EXPECT_FALSE(findAction(window.get(), "pmnuTrayIconStopCheck")->isEnabled());
    EXPECT_FALSE(window->pmnuTrayIconRun->menuAction()->isEnabled());

    // A box of the window is open.
    window->MessageBoxOpen = true;
    window->pmnuTrayIconPopup();
    EXPECT_FALSE(close->isEnabled());
    EXPECT_FALSE(exit->isEnabled());
    EXPECT_FALSE(options->isEnabled());
    window->MessageBoxOpen = false;

    // A dialog holds automatic checks back.
    {
        THoldAutoCheck hold(*window);
        window->pmnuTrayIconPopup();
        EXPECT_FALSE(findAction(window.get(), "pmnuTrayIconCheckAll")->isEnabled());
    }

    window->HideToTray();
    window->OptionsOpen = true;
    window->pmnuTrayIconPopup();
    EXPECT_TRUE(open->isVisible());
    EXPECT_FALSE(close->isVisible());
    EXPECT_FALSE(open->isEnabled());
    EXPECT_FALSE(exit->isEnabled());
    window->OptionsOpen = false;
    window->pmnuTrayIconPopup();
    EXPECT_TRUE(open->isEnabled());
    EXPECT_TRUE(exit->isEnabled());
    open->trigger();
    EXPECT_FALSE(window->IsHiddenInTray());
}

TEST_F(StatusTest, LogPopupFollowsTheActiveTab) {
    const int32_t id = MakeAccount("Home");
    ASSERT_EQ(Start(), ecNormal);
    window->pgctrCheckStatus->setCurrentIndex(0);
    window->pmnuCheckStatusPopup();
    EXPECT_EQ(window->pmnuCheckStatusCheck->text(), "C&heck All");
    EXPECT_TRUE(window->pmnuCheckStatusCheck->isEnabled());
    EXPECT_EQ(window->pmnuCheckStatusStopCheck->text(), "&Stop Checking All");
    EXPECT_FALSE(window->pmnuCheckStatusStopCheck->isEnabled());
    EXPECT_FALSE(window->pmnuCheckStatusAdvanced->menuAction()->isVisible());
    EXPECT_FALSE(window->pmnuCheckStatusAdvancedSepBar->isVisible());

    window->pgctrCheckStatus->setCurrentIndex(1);
    window->CheckAccount(id);
    window->pmnuCheckStatusPopup();
    EXPECT_EQ(window->pmnuCheckStatusCheck->text(), "C&heck");
    EXPECT_EQ(window->pmnuCheckStatusStopCheck->text(), "&Stop Checking");
    EXPECT_TRUE(window->pmnuCheckStatusStopCheck->isEnabled());
    EXPECT_TRUE(window->pmnuCheckStatusAdvancedForceStopCheck->isEnabled());
    EXPECT_TRUE(window->pmnuCheckStatusAdvanced->menuAction()->isVisible());
    ASSERT_TRUE(trigger(window.get(), "pmnuCheckStatusStopCheck"));
    window->CheckManager->StopAllAndWait();

    window->AddAccountLog(id, "copy me", TLogColour::clBlue);
    ASSERT_TRUE(trigger(window.get(), "actnEditSelectAll"));
    EXPECT_TRUE(window->AccountInfos.at(id)->LogEdit->textCursor().selectedText().endsWith("copy me"));
}
