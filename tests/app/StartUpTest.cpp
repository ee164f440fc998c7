// The start-up routine: one instance per folder, first use, the password
// prompt, start minimised.
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <unistd.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>

#include "WindowAccounts.h"
#include "app/Application.h"
#include "app/LoginForm.h"
#include "config/AccountCommonInfoFrame.h"
#include "config/AccountMailServerInfoFrame.h"
#include "config/AddAccountForm.h"
#include "config/FirstUseWizardForm.h"
#include "config/MailProgramDetection.h"
#include "filtering/widgets/ImportFriendsWizardForm.h"
#include "app/ProgramPassword.h"
#include "checking/CheckThreads.h"
#include "checking/RASManager.h"
#include "filtering/FiltersDllProxy.h"
#include "gui/MainWindowTestBase.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/InstanceLock.h"
#include "platform/Locks.h"
#include "platform/Stream.h"
#include "platform/TestSeam.h"
#include "records/AccountsFile.h"
#include "records/Global.h"
#include "records/SharedProcs.h"
#include "records/Settings.h"
#include "TempFolder.h"

using app::models::TAccountTreeModel;

using filtering::TInboxFile;

using records::AppInfo;
using records::InstanceMutexHandle;
using records::InstanceLockFile;
using records::ReleaseInstanceMutex;
using records::TAccountsFile;
using records::TSettings;

using config::SetMailProgramSources;
using config::TMailProgramSources;
using config::TfrmAddAccount;
using config::TfrmFirstUseWizard;

using filtering::widgets::TfrmImportFriendsWizard;

using app::RunProgram;
using app::TfrmLogin;
using app::ecAlreadyRunning;
using app::ecFailed;
using app::ecNormal;
using app::ecPasswordRefused;
using app::frmMain;

using namespace testsupport;

namespace {
const char* const kFolders[] = {"Data", "Data/Mail", "Data/Mail/Attachments", "Data/Complaints", "Sounds", "Updates"};

class StartUpTest : public MainWindowTest {};

// Answers the login prompt: types each text in turn and presses OK, or
// Cancel after the last.
void AnswerLogin(std::vector<QString> passwords, bool cancelAtEnd) {
    TestNestedDialogs().Answer([passwords = std::move(passwords), cancelAtEnd](QDialog& dialog) {
        auto* login = qobject_cast<TfrmLogin*>(&dialog);
        ASSERT_NE(login, nullptr);
        auto* edtPassword = qobject_cast<QLineEdit*>(FindByName(login, "edtPassword"));
        auto* btnOK = qobject_cast<QPushButton*>(FindByName(login, "btnOK"));
        auto* btnCancel = qobject_cast<QPushButton*>(FindByName(login, "btnCancel"));
        ASSERT_TRUE(edtPassword && btnOK && btnCancel);
        // The first password is put in the field, the others are typed as a
        // user does after a refusal: over the refused text.
        for (const QString& password : passwords) {
            if (&password == &passwords.front())
                edtPassword->setText(password);
            else
                QTest::keyClicks(edtPassword, password);
            btnOK->click();
        }
        if (cancelAtEnd && login->isVisible()) btnCancel->click();
    });
}

// A vertical scroll bar's thumb as a user sees it: where the style puts it
// (at the top of the track or at its bottom), and drawn as the thumb, its
// rows darker than the rest of the track. A thumb drawn lighter than the
// track reads as empty track beside a white text, and the rest of the track
// as the thumb: the bar looks upside down.
void ExpectThumbSeenAt(QScrollBar* bar, bool atTop, const char* where) {
    SCOPED_TRACE(where);
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    option.subControls = QStyle::SC_All;
    QStyle* style = bar->style();
    const QRect groove = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarGroove, bar);
    const QRect thumb = style->subControlRect(QStyle::CC_ScrollBar, &option, QStyle::SC_ScrollBarSlider, bar);
    EXPECT_EQ(bar->value(), atTop ? bar->minimum() : bar->maximum());
    EXPECT_FALSE(bar->invertedAppearance());
    if (atTop)
        EXPECT_EQ(thumb.top(), groove.top());
    else
        EXPECT_EQ(thumb.bottom(), groove.bottom());
    ASSERT_GT(groove.height() - thumb.height(), 8) << "the track shows beside the thumb";

    QImage image(bar->size(), QImage::Format_RGB32);
    bar->render(&image);
    // The mean lightness down the middle of the thumb, and of the track
    // beside it (two rows of each edge left out).
    const int x = thumb.center().x();
    auto meanLightness = [&](int from, int to) {
        int sum = 0;
        for (int y = from; y <= to; ++y) sum += QColor(image.pixel(x, y)).lightness();
        return sum / (to - from + 1);
    };
    const int thumbLightness = meanLightness(thumb.top() + 2, thumb.bottom() - 2);
    const int trackLightness = atTop ? meanLightness(thumb.bottom() + 3, groove.bottom() - 2)
                                     : meanLightness(groove.top() + 2, thumb.top() - 3);
    EXPECT_LT(thumbLightness + 20, trackLightness) << "thumb " << thumbLightness << ", track " << trackLightness;
}
}  // namespace

TEST_F(StartUpTest, FreshFolderGetsItsFoldersAndRunsTheWizardOnce) {
    int wizardRuns = 0;
    dialogs.OnFirstUseWizard = [&] {
        ++wizardRuns;
        return false;
    };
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

// What a power cut right after a first start would leave: a file keeps only
// what was synced of it, and a name only once its folder was synced after
// it was made. Every file the start made, at the moment its window opens,
// had its data synced and then its folder; every folder it made had its
// parent synced. The instance lock file holds no data.
namespace {
void ExpectMadeDurably(const std::string& programFolder, const std::vector<std::string>& syncs) {
    auto at = [&syncs](const std::string& path, size_t from) {
        for (size_t i = from; i < syncs.size(); ++i)
            if (syncs[i] == path) return i;
        return syncs.size();
    };
    std::string top = programFolder;
    while (top.size() > 1 && top.back() == '/') top.pop_back();
    EXPECT_LT(at(platform::FolderOf(top), 0), syncs.size()) << "the program folder's entry";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(programFolder)) {
        const std::string path = entry.path().string();
        if (entry.is_directory()) {
            EXPECT_LT(at(platform::FolderOf(path), 0), syncs.size()) << "the entry of " << path;
            continue;
        }
        if (path == records::InstanceLockFile(programFolder)) continue;
        const size_t data = at(path, 0);
        EXPECT_LT(data, syncs.size()) << "the data of " << path;
        EXPECT_LT(at(platform::FolderOf(path), data), syncs.size()) << "the entry of " << path;
    }
}
}  // namespace

TEST_F(StartUpTest, FirstStartInANewFolderWithTheWizardOpensTheWindowWithItsAccount) {
    // An installed copy keeps its data in ~/.local/share/Mailkeep/, which
    // does not exist before the first start.
    const std::string folder = ProgramFolder() + "home/.local/share/Mailkeep/";
    ::setenv("MAILKEEP_PROGRAM_FOLDER", folder.c_str(), 1);
    // A machine without mail programs, internet accounts or address book.
    qputenv("WINEPREFIX", QByteArray::fromStdString(ProgramFolder() + "no-prefix"));
    SetMailProgramSources(TMailProgramSources{});
    dialogs.UseProgramDialogs();
    // Every sync of a file's data or a folder's entries, in order.
    platform::TMutex syncsLock;
    std::vector<std::string> syncs;
    const platform::TTestSeamScope seam([&](platform::TTestSeam& with) {
        with.SyncFailure = [&](const std::string& path) {
            std::lock_guard<platform::TMutex> guard(syncsLock);
            syncs.push_back(path);
            return 0;
        };
    });
    struct TReset {
        ~TReset() {
            SetMailProgramSources(std::nullopt);
            qunsetenv("WINEPREFIX");
        }
    } reset;

    // The user: Next on the welcome page, one POP3 account, "No" to more,
    // the friends import cancelled, Close; then File > Exit in the window.
    // The wizard and the dialogs it opens are answered as they open; the
    // window is watched for.
    hooks().setNextAnswer(platform::TBoxAnswer::No);
    bool welcomed = false, added = false, friendsCancelled = false, closed = false;
    int32_t accountId = -1;
    bool windowSeen = false, inboxSeen = false;
    std::vector<std::string> accountNodes;
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (frmMain && frmMain->isVisible() && !frmMain->UpdateCheckRunning() && !windowSeen) {
            // (The engine itself above: the start's update check shows only
            // together with the checks, as greyed Exit and tool bar.)
            windowSeen = true;
            EXPECT_EQ(frmMain->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
            // The account's node of the tree, as the tree view shows it.
            const QAbstractItemModel* tree = findWidget<QTreeView>(frmMain, "tvwAccountView")->model();
            for (int row = 0; row < tree->rowCount(); ++row) {
                const QModelIndex item = tree->index(row, 0);
                if (item.data(TAccountTreeModel::rlNodeAccountId).toInt() == accountId &&
                    item.data(TAccountTreeModel::rlNodeFolderKind).toInt() == -1)
                    accountNodes.push_back(item.data().toString().toStdString());
            }
            inboxSeen = platform::FileExists(TInboxFile::InboxFileName(accountId));
            {
                std::lock_guard<platform::TMutex> guard(syncsLock);
                ExpectMadeDurably(folder, syncs);
            }
            EXPECT_TRUE(trigger(frmMain, "mnuFileExit"));
        }
    });
    AnswerNested([&](QDialog& dialog) {
        auto* wizard = dynamic_cast<TfrmFirstUseWizard*>(&dialog);
        ASSERT_NE(wizard, nullptr);
        ASSERT_EQ(findWidget<QStackedWidget>(wizard, "pgctrWizard")->currentIndex(), 0);
        welcomed = true;
        // The program's own icon in the title bars, not the desktop's generic one.
        EXPECT_FALSE(wizard->windowIcon().isNull());
        EXPECT_EQ(wizard->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
        // Next opens the account dialog, asks for more and opens the friends
        // import (answered below), and ends on the last page.
        findWidget<QPushButton>(wizard, "btnNextOrFinish")->click();
        ASSERT_EQ(findWidget<QStackedWidget>(wizard, "pgctrWizard")->currentIndex(), 4);
        closed = true;
        findWidget<QPushButton>(wizard, "btnNextOrFinish")->click();
    });
    AnswerNested([&](QDialog& dialog) {
        auto* account = dynamic_cast<TfrmAddAccount*>(&dialog);
        ASSERT_NE(account, nullptr);
        added = true;
        findWidget<QLineEdit>(account, "edtAccountName")->setText("Home");
        findWidget<QLineEdit>(account, "edtEmailAddress")->setText("alice@example.net");
        findWidget<QPushButton>(account, "btnNextOrFinish")->click();
        findWidget<QLineEdit>(account, "edtIncomingHost")->setText("127.0.0.1");
        findWidget<QLineEdit>(account, "edtIncomingUserName")->setText("alice");
        findWidget<QLineEdit>(account, "edtOutgoingHost")->setText("127.0.0.1");
        for (int page = 2; page <= 6; ++page) findWidget<QPushButton>(account, "btnNextOrFinish")->click();
        accountId = account->NewAccountId();
    });
    AnswerNested([&](QDialog& dialog) {
        friendsCancelled = dynamic_cast<TfrmImportFriendsWizard*>(&dialog) != nullptr;
        dialog.reject();
    });
    user.start(10);
    EXPECT_EQ(RunProgram(dialogs), ecNormal);
    user.stop();

    EXPECT_TRUE(welcomed && added && friendsCancelled && closed);
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Continue to add accounts?"});
    ASSERT_NE(accountId, -1);
    EXPECT_TRUE(windowSeen);
    ASSERT_EQ(accountNodes.size(), 1u);
    EXPECT_TRUE(accountNodes[0].starts_with("Home")) << accountNodes[0];
    EXPECT_TRUE(inboxSeen);
    EXPECT_EQ(AppInfo.Folder, folder);
    for (const char* sub : kFolders) EXPECT_TRUE(platform::DirectoryExists(folder + sub)) << sub;
}

// The account dialog's Summary box (the first-use wizard's way to enter an
// account), at its default size: its text shown from the start has the
// scroll bar at its minimum and the thumb at the top, and scrolled to the end
// the thumb at the bottom, drawn as a thumb under the program's look.
TEST_F(StartUpTest, TheSummaryBoxShowsItsThumbAtTheTopOfItsTextAndAtTheBottomOfItsEnd) {
    ASSERT_EQ(Start(), ecNormal);
    TfrmAddAccount account(window.get());
    findWidget<QLineEdit>(&account, "edtAccountName")->setText("Home");
    findWidget<QLineEdit>(&account, "edtEmailAddress")->setText("alice@example.net");
    findWidget<QPushButton>(&account, "btnNextOrFinish")->click();
    findWidget<QLineEdit>(&account, "edtIncomingHost")->setText("127.0.0.1");
    findWidget<QLineEdit>(&account, "edtIncomingUserName")->setText("alice");
    for (int page = 2; page <= 5; ++page) findWidget<QPushButton>(&account, "btnNextOrFinish")->click();
    ASSERT_EQ(findWidget<QStackedWidget>(&account, "pgctrWizard")->currentIndex(), 5);
    account.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&account, 120000));
    QApplication::processEvents();

    QScrollBar* bar = findWidget<QPlainTextEdit>(&account, "mmSummaryInfo")->verticalScrollBar();
    ASSERT_GT(bar->maximum(), bar->minimum()) << "the summary is longer than its box";
    ExpectThumbSeenAt(bar, true, "at the start");
    bar->setValue(bar->maximum());
    ExpectThumbSeenAt(bar, false, "at the end");
}

TEST_F(StartUpTest, AnotherInstanceOfTheFolderEndsTheStartUntouched) {
    platform::ForceDirectories(ProgramFolder() + "Data");
    platform::TInstanceLock other;
    ASSERT_TRUE(other.Acquire(InstanceLockFile(ProgramFolder())));
    EXPECT_EQ(Start(), ecAlreadyRunning);
    EXPECT_EQ(window, nullptr);
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_EQ(hooks().boxes[0].text, "Mailkeep Already Running!");
    EXPECT_FALSE(platform::DirectoryExists(ProgramFolder() + "Data/Mail"));
}

TEST_F(StartUpTest, ALockFileThatCannotBeMadeIsAnErrorNotAnotherInstance) {
    ASSERT_TRUE(platform::WriteFileReplacing(ProgramFolder() + "Data", "not a folder"));
    EXPECT_EQ(RunProgram(dialogs), ecFailed);
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_NE(hooks().boxes[0].text.find(ProgramFolder() + "Data/Mailkeep.lock"), std::string::npos)
        << hooks().boxes[0].text;
    EXPECT_EQ(hooks().boxes[0].text.find("Already Running"), std::string::npos);
    EXPECT_FALSE(InstanceMutexHandle().Held());
}

// A link in the lock file's place (to a missing file outside the folder) is
// neither followed nor made: the start says so in one box naming the lock
// and ends.
TEST_F(StartUpTest, ALockFileLinkedElsewhereEndsTheStartAndMakesNothing) {
    testsupport::TempFolder outside;
    platform::ForceDirectories(ProgramFolder() + "Data");
    const std::string lockFile = ProgramFolder() + "Data/Mailkeep.lock";
    ASSERT_EQ(symlink((outside / "made.lock").c_str(), lockFile.c_str()), 0);
    EXPECT_EQ(RunProgram(dialogs), ecFailed);
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_NE(hooks().boxes[0].text.find(lockFile), std::string::npos) << hooks().boxes[0].text;
    EXPECT_NE(hooks().boxes[0].text.find("link"), std::string::npos) << hooks().boxes[0].text;
    EXPECT_FALSE(platform::FileExists(outside / "made.lock"));
    EXPECT_FALSE(platform::DirectoryExists(ProgramFolder() + "Data/Mail"));
    EXPECT_FALSE(InstanceMutexHandle().Held());
}

TEST_F(StartUpTest, CancelledPasswordPromptEndsWithThreeAndReleasesEverything) {
    platform::ForceDirectories(ProgramFolder() + "Data");
    {
        TAccountsFile accounts;
        ASSERT_TRUE(accounts.SetProgramPassword("Secret"));
    }
    AnswerLogin({"secret"}, true);
    EXPECT_EQ(Start(), ecPasswordRefused);
    EXPECT_EQ(window, nullptr);
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Invalid Password, please input it again."});
    EXPECT_FALSE(InstanceMutexHandle().Held());
    platform::TInstanceLock again;
    EXPECT_TRUE(again.Acquire(InstanceLockFile(ProgramFolder())));
}

TEST_F(StartUpTest, WrongThenRightPasswordOpensTheWindow) {
    platform::ForceDirectories(ProgramFolder() + "Data");
    {
        TAccountsFile accounts;
        ASSERT_TRUE(accounts.SetProgramPassword("Secret"));
    }
    AnswerLogin({"Secre", "Secret"}, true);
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
    // In the tray: its menu offers Open instead of Close.
    emit Control<QMenu>("pmnuTrayIcon")->aboutToShow();
    EXPECT_TRUE(Control<QAction>("pmnuTrayIconOpen")->isVisible());
    EXPECT_FALSE(Control<QAction>("pmnuTrayIconClose")->isVisible());
}

TEST_F(StartUpTest, MinimizeOnStartupWithoutATrayMinimisesToTheTaskBar) {
    platform::ForceDirectories(ProgramFolder() + "Data");
    TSettings().SetMinimizeOnStartup(true);
    ASSERT_EQ(Start(), ecNormal);
    EXPECT_TRUE(window->isMinimized());
    // Not in the tray: its menu offers Close, not Open.
    emit Control<QMenu>("pmnuTrayIcon")->aboutToShow();
    EXPECT_FALSE(Control<QAction>("pmnuTrayIconOpen")->isVisible());
    EXPECT_TRUE(Control<QAction>("pmnuTrayIconClose")->isVisible());
}

TEST_F(StartUpTest, AnErrorThatReachesTheStartEndsWithTwo) {
    dialogs.OnFirstUseWizard = []() -> bool { throw std::runtime_error("No space left on device"); };
    EXPECT_EQ(RunProgram(dialogs), ecFailed);
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"No space left on device"});
    EXPECT_FALSE(InstanceMutexHandle().Held());
    EXPECT_EQ(checking::DialUpManager, nullptr) << "freed at the end, also of a failed run";
}

// Whatever is raised, at the start or in a handler of the window, the box
// that tells it says what failed.
TEST_F(StartUpTest, NoErrorBoxIsWithoutText) {
    const struct {
        const char* what;
        std::function<void()> raise;
        std::string text;
    } cases[] = {
        {"no std::exception", [] { throw 42; }, "An unexpected error (int) stopped the operation."},
        {"an empty message", [] { throw std::runtime_error(""); },
         "An unexpected error (std::runtime_error) stopped the operation."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hooks().Reset();
        platform::DeleteFile(records::GetAccountsFileName());  // the first use again
        dialogs.OnFirstUseWizard = [&c]() -> bool {
            c.raise();
            return false;
        };
        EXPECT_EQ(app::StartUpOrReport(dialogs).exitCode, ecFailed);
        EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{c.text});
    }
    dialogs.OnFirstUseWizard = [] { return false; };
    ASSERT_EQ(Start(), ecNormal);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        hooks().Reset();
        EXPECT_FALSE(app::DeliverSafely(window.get(), [&c] {
            c.raise();
            return true;
        }));
        EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{c.text});
    }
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

// The window's thread is given short turns of the processor, so that its
// timers and input are served while checks keep the processors busy. The
// threads it starts inherit them (the toolkit's helpers that fill large
// areas of a painting, which the window waits for); a check's threads run
// in the usual ones.
TEST_F(StartUpTest, TheWindowsThreadAndItsHelpersRunInShortTurnsTheChecksInTheUsualOnes) {
    ASSERT_EQ(Start(), ecNormal);
    ASSERT_NE(window, nullptr);
    uint64_t windows = 0, started = 0, check = 0;
    ASSERT_TRUE(platform::ReadTurnLength(windows));
    std::thread([&] { platform::ReadTurnLength(started); }).join();
    std::thread([&] {
        const checking::TCheckThread thread(checking::TCheckThread::TKind::Check);
        platform::ReadTurnLength(check);
    }).join();
    if (check == 0) GTEST_SKIP() << "the system does not tell turn lengths";
    EXPECT_EQ(windows, 1000000u);
    EXPECT_EQ(started, windows);
    EXPECT_GT(check, windows);
}

// The toolkit fills a tall strip of a painting (a scroll bar's edge) in
// pieces of 64 rows, each on a helper thread, and the window's thread waits
// for the last of them to get a processor: after the start, one helper takes
// them in turn.
TEST_F(StartUpTest, ATallScrollBarIsPaintedWithOneHelperAtMost) {
    ASSERT_EQ(Start(), ecNormal);
    QScrollBar bar(Qt::Vertical);
    bar.setRange(0, 100000);
    bar.resize(20, 3000);
    QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
    bar.render(&image);
    int helpers = 0;
    for (const QString& task : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm("/proc/self/task/" + task + "/comm");
        if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == "Thread (pooled)") ++helpers;
    }
    EXPECT_LE(helpers, 1);
}
