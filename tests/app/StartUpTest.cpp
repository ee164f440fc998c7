// The start-up routine: one instance per folder, first use, the password
// prompt, start minimised.
#include <stdexcept>

#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/LoginForm.h"
#include "app/ProgramPassword.h"
#include "checking/RASManager.h"
#include "filtering/FiltersDllProxy.h"
#include "gui/MainWindowTestBase.h"
#include "platform/FileSystem.h"
#include "platform/InstanceLock.h"
#include "records/AccountsFile.h"
#include "records/Global.h"
#include "records/SharedProcs.h"
#include "records/Settings.h"
#include "TempFolder.h"

using namespace testsupport;

namespace {
const char* const kFolders[] = {"Data", "Data/Mail", "Data/Mail/Attachments", "Data/Complaints", "Sounds", "Updates"};

class StartUpTest : public MainWindowTest {};

// Steps a modal login prompt: types each text in turn and presses OK, or
// Cancel after the last.
void AnswerLogin(std::vector<QString> passwords, bool cancelAtEnd) {
    QTimer::singleShot(0, [passwords = std::move(passwords), cancelAtEnd]() mutable {
        auto* login = qobject_cast<TfrmLogin*>(QApplication::activeModalWidget());
        ASSERT_NE(login, nullptr);
        for (const QString& password : passwords) {
            login->edtPassword->setText(password);
            login->btnOK->click();
        }
        if (cancelAtEnd && login->isVisible()) login->btnCancel->click();
    });
}
}  // namespace

TEST_F(StartUpTest, FreshFolderGetsItsFoldersAndRunsTheWizardOnce) {
    int wizardRuns = 0;
    SetFirstUseWizardRunner([&] {
        ++wizardRuns;
        return false;
    });
    ASSERT_EQ(Start(), ecNormal);
    ASSERT_NE(window, nullptr);
    for (const char* folder : kFolders) EXPECT_TRUE(platform::DirectoryExists(ProgramFolder() + folder)) << folder;
    EXPECT_EQ(wizardRuns, 1);
    {
        TAccountsFile accounts;
        EXPECT_TRUE(accounts.IsEmpty());
    }
    Finish();
    ReleaseInstanceMutex();
    ASSERT_EQ(Start(), ecNormal);
    EXPECT_EQ(wizardRuns, 1);
}

TEST_F(StartUpTest, AnotherInstanceOfTheFolderEndsTheStartUntouched) {
    platform::TInstanceLock other;
    ASSERT_TRUE(other.Acquire(InstanceMutexName(ProgramFolder())));
    EXPECT_EQ(Start(), ecAlreadyRunning);
    EXPECT_EQ(window, nullptr);
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_EQ(hooks().boxes[0].text, "Mailkeep Already Running!");
    EXPECT_FALSE(platform::DirectoryExists(ProgramFolder() + "Data"));
}

TEST_F(StartUpTest, CancelledPasswordPromptEndsWithThreeAndReleasesEverything) {
    platform::ForceDirectories(ProgramFolder() + "Data");
    {
        TAccountsFile accounts;
        accounts.SetProgramPassword("Secret");
    }
    AnswerLogin({"secret"}, true);
    EXPECT_EQ(Start(), ecPasswordRefused);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Invalid Password, please input it again."});
    EXPECT_FALSE(InstanceMutexHandle().Held());
    platform::TInstanceLock again;
    EXPECT_TRUE(again.Acquire(InstanceMutexName(ProgramFolder())));
}

TEST_F(StartUpTest, WrongThenRightPasswordOpensTheWindow) {
    platform::ForceDirectories(ProgramFolder() + "Data");
    {
        TAccountsFile accounts;
        accounts.SetProgramPassword("Secret");
    }
    AnswerLogin({"Secre", "Secret"}, false);
    EXPECT_EQ(Start(), ecNormal);
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(hooks().boxes.size(), 1u);
}

TEST_F(StartUpTest, MinimizeOnStartupWithATrayNeverShowsTheWindow) {
    SetDesktop(true);
    platform::ForceDirectories(ProgramFolder() + "Data");
    TSettings().SetMinimizeOnStartup(true);
    ASSERT_EQ(Start(), ecNormal);
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(window->TrayTag, 1);
    EXPECT_TRUE(window->IsHiddenInTray());
}

TEST_F(StartUpTest, MinimizeOnStartupWithoutATrayMinimisesToTheTaskBar) {
    platform::ForceDirectories(ProgramFolder() + "Data");
    TSettings().SetMinimizeOnStartup(true);
    ASSERT_EQ(Start(), ecNormal);
    EXPECT_TRUE(window->isMinimized());
    EXPECT_EQ(window->TrayTag, 0);
}

TEST_F(StartUpTest, AnErrorThatReachesTheStartEndsWithTwo) {
    SetFirstUseWizardRunner([]() -> bool { throw std::runtime_error("No space left on device"); });
    EXPECT_EQ(RunProgram(), ecFailed);
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"No space left on device"});
    EXPECT_FALSE(InstanceMutexHandle().Held());
    EXPECT_EQ(checking::DialUpManager, nullptr) << "freed at the end, also of a failed run";
}

// The start builds the one dial-up manager over NetworkManager: the rounds
// dial through it and the account dialogs list its entries.
TEST_F(StartUpTest, TheStartBuildsTheDialUpManager) {
    nmcli->Remove("notrunning");
    nmcli->AddProfile("Modem", "joe", "pw");
    platform::ForceDirectories(ProgramFolder() + "Data");
    ASSERT_EQ(Start(), ecNormal);
    ASSERT_NE(checking::DialUpManager, nullptr);
    EXPECT_TRUE(checking::DialUpManager->IsUsable());
    bool found = false;
    const auto entries = checking::DialUpManager->GetEntries(found);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0], checking::TRASEntry("Modem", "joe", "pw"));
    EXPECT_NE(nmcli->Calls().find("-t|-f|RUNNING|general"), std::string::npos);
}
