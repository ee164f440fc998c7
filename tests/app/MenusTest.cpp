// The menus of the real window (offscreen): what each opening handler offers
// in which state, the rule a stale shortcut meets, and the dialog commands
// with their refusal while checks run, the holding back of automatic checks
// and what the window refreshes afterwards.
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <sstream>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include "StallingPop3.h"
#include "UpdateSite.h"
#include "WindowAccounts.h"
#include "app/models/MessageListModel.h"
#include "checking/CheckAccounts.h"
#include "config/AboutForm.h"
#include "config/DefaultAccountPropertiesForm.h"
#include "config/FirstUseWizardForm.h"
#include "config/ImportAccountsWizardForm.h"
#include "config/MailProgramManagerForm.h"
#include "config/OptionsForm.h"
#include "config/WebpageManagerForm.h"
#include "filterui/AddFilterForm.h"
#include "filterui/FiltersForm.h"
#include "filterui/FriendForm.h"
#include "filterui/FriendsForm.h"
#include "filterui/NewVersionPromptForm.h"
#include "filtering/FiltersDllProxy.h"
#include "gui/MainWindowTestBase.h"
#include "platform/DesktopHooks.h"
#include "platform/TestSeam.h"
#include "records/ProgramsFile.h"
#include "records/Settings.h"
#include "records/widgets/Help.h"

using app::models::TCommand;
using app::models::TMessageListModel;
namespace folders = app::models::folders;

using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;
using filtering::ReleaseFiltersDllProxy;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using records::CreateDataFolders;
using records::FaqUrl;
using records::MakerSiteUrl;
using records::ProductSiteUrl;
using records::ProgramTypeMailProgram;
using records::ReleaseInstanceMutex;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TProgramRecord;
using records::TProgramsFile;
using records::TSettings;

using config::TfrmAbout;
using config::TfrmDefaultAccountProperties;
using config::TfrmFirstUseWizard;
using config::TfrmImportAccountsWizard;
using config::TfrmMailProgramManager;
using config::TfrmOptions;
using config::TfrmWebpageManager;

using records::widgets::HelpContentsContext;
using filterui::TfrmAddEditFriend;
using filterui::TfrmAddFilter;
using filterui::TfrmFilters;
using filterui::TfrmFriends;
using filterui::TfrmHasNewVersionPrompt;

using app::TDialogFactory;
using app::ecNormal;

using namespace testsupport;

namespace {

// Offsets of an account's nodes from its account node.
enum TNode { ndAccount = 0, ndInbox = 1, ndKilled = 8, ndKilledRecent = 9, ndDeleted = 11 };

// Receives web addresses in place of a browser. Qt finds the slot by its name at run time, which
// is why the class needs Q_OBJECT, a public slot and the moc include at the end of the file.
class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    // Kept in the order of opening. The tests compare the whole vector, so an extra, repeated or
    // reordered address fails them.
    std::vector<std::string> urls;
public slots:
    // The name must stay the same as the text "open" given to setUrlHandler. A rename here would
    // still compile, but no address would arrive.
    void open(const QUrl& url) { urls.push_back(url.toString().toStdString()); }
};

// A message with these headers, mark and read flag in the account's folder.
void StoreMessage(int32_t id, uint8_t status, uint16_t mark, bool read, const std::string& header) {
    // Writes straight into the account's inbox file. The tests call it before Start, so the window
    // finds the messages as it would find those of an earlier session. Status 0 puts a message in
    // the inbox, 1 among the deleted and 2 among the killed mails.
    TInboxFile inbox(id);
    TMessageRecord record;
    // The id is put together from header, mark and read flag: "Subject: killed" with mark 0 and
    // unread gives "Subject: killed00". The status is not part of it, so two messages of one
    // account need different headers, marks or read flags to get different ids.
    record.SetUidl(header + std::to_string(mark) + std::to_string(read));
    record.SetStatus(status);
    record.kind = mark;
    record.read = read;
    record.SetHeaderText(header);
    record.AddPart({0, 0, "Content-Type: text/plain", "body"});
    record.chosenPart = 1;
    // A failed assertion leaves just this helper. The calling test goes on and fails later, where
    // it looks for the row.
    ASSERT_TRUE(inbox.Append(record));
}

// The fixture adds to the window tests a server that keeps a check running as long as a test needs
// it, ways to open menus and select rows, and helpers that run steps inside a dialog or inside the
// start's update check. A test usually stores accounts and messages first, then calls Start, then
// selects, opens a menu and reads the actions.
class MenusTest : public MainWindowTest {
protected:
    // An account whose server greets and then answers nothing: a check of it
    // runs until it is stopped.
    int32_t MakeStallingAccount(const std::string& name, const std::function<void(TAccountRecord&)>& set = {}) {
        // The server's port and the startup flag are set before the caller's own changes, so a
        // caller can still override them. An empty function, the default, is skipped.
        return MakeAccount(name, [&](TAccountRecord& r) {
            r.IncomingPort = stall.Port();
            // With a check on startup the round would already run when Start returns, and it would
            // not end by itself, because the server doesn't answer.
            r.CheckOnStartup = false;
            if (set) set(r);
        });
    }

    // One account "Work" with inbox rows (unread normal, read spam, read
    // possible spam), one killed and one deleted row; the window started.
    int32_t StartWithMessages() {
        const int32_t id = MakeStallingAccount("Work");
        StoreMessage(id, 0, 0, false, "From: Ann <ann@example.org>\r\nTo: list@example.net, me@example.net");
        StoreMessage(id, 0, MessageKindSpam, true, "Subject: spam");
        StoreMessage(id, 0, MessageKindPossibleSpam, true, "Subject: maybe");
        StoreMessage(id, 2, 0, false, "Subject: killed");
        StoreMessage(id, 1, 0, false, "Subject: deleted");
        // The counters are written by hand and have to agree with the five messages above. Both
        // lists are indexed by status: totals 3 inbox, 1 deleted, 1 killed, then unread 1, 1, 1.
        // The inbox has one unread message because the two spam rows are stored as read.
        WriteCounters(id, {3, 1, 1}, {1, 1, 1});
        EXPECT_EQ(Start(), ecNormal);
        return id;
    }

    // The index counts the tree's nodes from top to bottom. All Accounts is 0, and an account with
    // its folders takes 12 places, so the first account is at 12, the second at 24 and the fourth
    // at 48. Adding a TNode offset gives a folder: 12 + ndInbox is 13.
    void Select(int flat) { SelectTreeNode(*window, flat); }
    // Selects the rows whose subject (or sender) holds the text, as the list
    // view shows them.
    void SelectRows(const std::vector<std::string>& texts) {
        auto* list = Control<QTreeView>("lvwMessageView");
        const QAbstractItemModel* rows = list->model();
        QItemSelectionModel* selection = list->selectionModel();
        // Clearing first makes the call replace the selection instead of adding to it. An empty
        // list of texts therefore means that no row is selected.
        selection->clearSelection();
        // Rows are found by their text and not by number, so the sort order of the list doesn't
        // matter. The match is a case-sensitive search inside subject and sender, and a text found
        // in several rows selects them all. A text found nowhere selects nothing and reports
        // nothing.
        for (int r = 0; r < rows->rowCount(); ++r) {
            const std::string subject = rows->index(r, TMessageListModel::colSubject).data().toString().toStdString();
            const std::string from = rows->index(r, TMessageListModel::colSender).data().toString().toStdString();
            for (const std::string& text : texts)
                if (subject.find(text) != std::string::npos || from.find(text) != std::string::npos)
                    selection->select(rows->index(r, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        // Lets whatever the selection change has queued run before the caller opens a menu or
        // triggers a command.
        QApplication::processEvents();
    }

    // A menu opens (its opening handler sets what it offers).
    void Open(const char* menu) { emit Control<QMenu>(menu)->aboutToShow(); }
    // The returned action shows the state its menu's last opening left. A test that wants the
    // present state has to call Open first.
    QAction* Item(const char* name) { return Control<QAction>(name); }

    // The account is checked from File > Check and its check runs on until
    // the server lets go (once a test).
    void HoldCheck(int32_t id) {
        // The flag is not reset within a test, so a second held check fails here at once. For the
        // table of message menu cases this means that one case at most can set checking.
        ASSERT_FALSE(stallReleased) << "the stalling server let go already";
        // Taken before the command, so the wait below needs a new connection and isn't satisfied
        // by one from an earlier check.
        const int accepted = stall.Accepted();
        ASSERT_TRUE(CheckFromFileMenu(id));
        ASSERT_TRUE(RoundRunning());
        // A running round doesn't yet prove that the worker has reached the server. Once the
        // connection is accepted, the check is waiting for an answer and stays in that state while
        // the test looks at the menus.
        ASSERT_TRUE(QTest::qWaitFor([&] { return stall.Accepted() > accepted; }, 120000));
    }
    // File > Stop Checking All; the stop takes effect when the worker's read
    // returns, so the server lets go; the round ends.
    void EndChecks() {
        // Opening the menu first lets its handler enable Stop for the round that is now running.
        Open("mnuFile");
        EXPECT_TRUE(Trigger("mnuFileStopCheck"));
        emit Control<QMenu>("mnuFile")->aboutToHide();
        // The order matters: if the server let go before the stop was asked for, the check could
        // end in another way and Stop would have nothing left to stop.
        stall.Release();
        stallReleased = true;
        EXPECT_TRUE(QTest::qWaitFor([&] { return !RoundRunning(); }, 120000));
    }

    // Automatic checks are held back: the tray menu, opened now, greys Check
    // All (the window has accounts and no update check runs).
    bool AutoChecksHeld() {
        // The held state is read from what the user would see. As a side effect the tray menu's
        // other items are brought up to date as well, and some tests read them right after this
        // call.
        Open("pmnuTrayIcon");
        return !Item("pmnuTrayIconCheckAll")->isEnabled();
    }

    // The window started again with an update site that offers a newer
    // version: steps run while the start's update check shows its prompt
    // (the check counts as running until its prompts end).
    void WhileTheStartsUpdateCheckRuns(const std::function<void()>& steps) {
        // The window is started a second time in the same process. The old window is finished
        // first, then the filters proxy and the instance mutex are released, so that the new start
        // meets the conditions of a fresh program.
        Finish();
        ReleaseFiltersDllProxy();
        ReleaseInstanceMutex();
        // The site is local to this function and so outlives the Start call below, during which
        // the update check asks it for its files.
        UpdateSite site;
        ASSERT_TRUE(site.Ok());
        site.AddFile("update/luinfo.txt", "LatestSoftVersion=9.0.0\r\nLatestFiltersVersion=99\r\n");
        site.AddFile("update/fduinfo.txt", "LatestFiltersDllDate=1\r\n");
        site.AddFile("update/suinfo.txt", "LatestSoftVersion=9.0.0\r\nReleaseDate=20261201\r\n\r\nNotes\r\n");
        {
            TSettings settings;
            // With the software check on and the filters check off, one prompt is expected,
            // although the site also announces newer filters. The block ends the settings object
            // before the window starts.
            settings.SetAutoCheckForSoftUpdates(true);
            settings.SetAutoCheckForFilterUpdates(false);
        }
        // The steps run inside the prompt. If no prompt came, they would be skipped without a
        // word, and the count compared after Start is what turns that into a failure.
        int prompts = 0;
        AnswerNested([&](QDialog& prompt) {
            EXPECT_NE(qobject_cast<TfrmHasNewVersionPrompt*>(&prompt), nullptr);
            ++prompts;
            // Start has not returned yet when the prompt shows, so the steps rely on the window
            // being set already. If it is not, the failure is recorded and the steps are skipped,
            // because they would use a null pointer.
            EXPECT_NE(window, nullptr);
            if (window) steps();
        });
        EXPECT_EQ(Start(), ecNormal);
        EXPECT_EQ(prompts, 1);
    }

    // Runs the command; whenever a dialog of type T is the active modal
    // window, inspect sees it and then it is rejected (unless inspect ended
    // it). The number of dialogs seen.
    template <class T>
    int WithDialog(const std::function<void()>& command, const std::function<void(T&)>& inspect = {}) {
        // Dialogs of other types are passed over without being counted or inspected. With QDialog
        // as T, all that open are counted.
        int seen = 0;
        TestNestedDialogs().AnswerEvery([&](QDialog& opened) {
            auto* dialog = dynamic_cast<T*>(&opened);
            if (!dialog) return;
            ++seen;
            if (inspect) inspect(*dialog);
        });
        command();
        // The handler refers to local variables of this call, so it has to be removed before the
        // function returns. When one WithDialog runs inside the inspect of another, the inner call
        // also takes the outer handler away, and the outer count stays at what it had seen until
        // then.
        TestNestedDialogs().AnswerEvery(nullptr);
        return seen;
    }

    StallingPop3 stall;
    // Set by EndChecks and read by HoldCheck. Once the server has let go, it can't keep a further
    // check running.
    bool stallReleased = false;
};

// An action's expected state. Visibility defaults to true, so a hidden action has to be written
// out, as in {"actnMessageUndelete", false, false}.
struct TExpect {
    const char* action;
    bool enabled;
    bool visible = true;
};

// Checks both flags of the listed actions and says nothing about unlisted ones. An unknown name
// ends the check of the remaining list, since a void helper's assertion returns to the caller,
// which carries on.
void ExpectActions(QObject& root, const std::vector<TExpect>& expected) {
    for (const TExpect& e : expected) {
        auto* action = root.findChild<QAction*>(e.action);
        ASSERT_NE(action, nullptr) << e.action;
        EXPECT_EQ(action->isEnabled(), e.enabled) << e.action;
        EXPECT_EQ(action->isVisible(), e.visible) << e.action;
    }
}

}  // namespace

// A table of states runs through one shared routine: select the node, select the rows, start a
// check if asked, open the popup menu, compare. The states with a running update check come in a
// second pass because they need the window started again.
TEST_F(MenusTest, MessageMenuOffersByNodeRowsMarkCheckingAndUpdating) {
    const int32_t id = StartWithMessages();
    // The flat place of the one account. Its inbox is then at 13, the killed mails at 20, the
    // recent killed view at 21 and the deleted mails at 23.
    const int account = 12;
    struct Case {
        const char* name;
        int node;
        std::vector<std::string> rows;
        bool checking;
        bool updating;
        std::vector<TExpect> expected;
        // Deleting is worded by folder: in the inbox the command marks for deletion, while the
        // killed and deleted folders show plain Delete.
        const char* deleteCaption;
    };
    // For one row, a mark the row already has is refused: the read spam row gets neither Read nor
    // Spam. With two rows all the marks are offered, even Read for two rows that are both read.
    // During an update check Kill, Forward and Apply Filters are grey, while marking, deleting and
    // selecting stay available.
    const Case cases[] = {
        {"account node: nothing",
         account + ndAccount,
         {},
         false,
         false,
         {{"actnMessageDelete", false}, {"actnMessageKill", false}, {"actnMessageKillAllSpam", false},
          {"actnMessageMarkAsRead", false}, {"actnMessageMarkAsSpam", false}, {"actnMessageApplyFilters", false},
          {"actnMessageAddFilter", false}, {"actnMessageSelectAll", false},
          {"actnMessageQuickOperateAllApplyFilters", false}, {"actnMessageUndelete", false, false}},
         "Mark As &Delete"},
        {"one unread normal row",
         account + ndInbox,
         {"Ann"},
         false,
         false,
         {{"actnMessageMarkAsRead", true}, {"actnMessageMarkAsUnread", false}, {"actnMessageMarkAsPossibleSpam", true},
          {"actnMessageMarkAsSpam", true}, {"actnMessageMarkAsNormal", false}, {"actnMessageKill", true},
          {"actnMessageAddFilter", true}, {"actnMessageAddFriend", true}, {"actnMessageRetrieve", true},
          {"actnMessageUndelete", false, false}},
         "Mark As &Delete"},
        {"one read spam row",
         account + ndInbox,
         {"spam"},
         false,
         false,
         {{"actnMessageMarkAsRead", false}, {"actnMessageMarkAsUnread", true}, {"actnMessageMarkAsSpam", false},
          {"actnMessageMarkAsPossibleSpam", true}, {"actnMessageMarkAsNormal", true}},
         "Mark As &Delete"},
        {"one possible spam row",
         account + ndInbox,
         {"maybe"},
         false,
         false,
         {{"actnMessageMarkAsPossibleSpam", false}, {"actnMessageMarkAsSpam", true}, {"actnMessageMarkAsNormal", true}},
         "Mark As &Delete"},
        {"two rows: every mark, no single-message command",
         account + ndInbox,
         {"spam", "maybe"},
         false,
         false,
         {{"actnMessageMarkAsRead", true}, {"actnMessageMarkAsUnread", true}, {"actnMessageMarkAsPossibleSpam", true},
          {"actnMessageMarkAsSpam", true}, {"actnMessageMarkAsNormal", true}, {"actnMessageKill", true},
          {"actnMessageAddFilter", false}, {"actnMessageForward", false}, {"actnMessageApplyFilters", true}},
         "Mark As &Delete"},
        {"no selected row",
         account + ndInbox,
         {},
         false,
         false,
         {{"actnMessageDelete", false}, {"actnMessageKill", false}, {"actnMessageKillAllSpam", true},
          {"actnMessageSelectAll", true}, {"actnMessageMarkAllAsRead", true},
          {"actnMessageQuickOperateAllApplyFilters", true}},
         "Mark As &Delete"},
        {"killed mails",
         account + ndKilled,
         {"killed"},
         false,
         false,
         {{"actnMessageKill", false, false}, {"actnMessageKillAllSpam", false, false}, {"actnMessageRetrieve", false},
          {"actnMessageForward", true}, {"actnMessageDelete", true}},
         "&Delete"},
        {"a killed view",
         account + ndKilledRecent,
         {"killed"},
         false,
         false,
         {{"actnMessageKill", false, false}, {"actnMessageRetrieve", false}},
         "&Delete"},
        {"deleted mails",
         account + ndDeleted,
         {"deleted"},
         false,
         false,
         {{"actnMessageUndelete", true}, {"actnMessageKill", true}},
         "&Delete"},
        {"while checking",
         account + ndInbox,
         {"Ann"},
         true,
         false,
         {{"actnMessageAddFilter", false}, {"actnMessageAddFriend", false}, {"actnMessageComplain", true},
          {"actnMessageForward", true}, {"actnMessageRetrieve", true}, {"actnMessageKill", true}},
         "Mark As &Delete"},
        {"while the start's update check runs",
         account + ndInbox,
         {"Ann"},
         false,
         true,
         {{"actnMessageKill", false}, {"actnMessageKillAllSpam", false}, {"actnMessageApplyFilters", false},
          {"actnMessageQuickOperateAllApplyFilters", false}, {"actnMessageSendErrorMessage", false},
          {"actnMessageComplain", false}, {"actnMessageForward", false}, {"actnMessageRetrieve", false},
          {"actnMessageReportSpam", false}, {"actnMessageAddFilter", false}, {"actnMessageDelete", true},
          {"actnMessageMarkAsSpam", true}, {"actnMessageSelectAll", true},
          {"actnMessageQuickOperateSelectAllSpam", true}},
         "Mark As &Delete"},
    };
    // The menu is opened last because its handler judges the state at that moment. A check started
    // after the opening, or rows selected after it, would leave the actions as they were.
    auto expect = [&](const Case& c) {
        Select(c.node);
        SelectRows(c.rows);
        if (c.checking) HoldCheck(id);
        Open("pmnuMessageView");
        ExpectActions(*window, c.expected);
        EXPECT_EQ(Item("actnMessageDelete")->text().toStdString(), c.deleteCaption);
        // Ends the round before the next case, whose expectations are those of a quiet window.
        if (c.checking) EndChecks();
    };
    // These cases share one window and run in table order. They all finish before the second pass,
    // which closes this window.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.updating) expect(c);
    }
    // The same window again, while its start's update check runs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.updating) WhileTheStartsUpdateCheckRuns([&] { expect(c); });
    }
}

// Four accounts cover the combinations of mail program and web page. They are created in the order
// of the nodes in the table: 12, 24, 36 and 48.
TEST_F(MenusTest, AccountMenuOnAllAccountsAndAccountsWithProgramsAndPages) {
    const int32_t neither = MakeAccount("Neither");
    const int32_t program =
        MakeStallingAccount("Program", [](TAccountRecord& r) { r.General.MailProgramPath = "/usr/bin/true"; });
    const int32_t page = MakeAccount("Page", [](TAccountRecord& r) { r.WebpageUrl = "https://mail.example.org/"; });
    const int32_t both = MakeAccount("Both", [](TAccountRecord& r) {
        r.General.MailProgramPath = "/usr/bin/true";
        r.WebpageUrl = "https://mail.example.org/";
    });
    // One deleted message with a matching counter makes Clear Deleted Mail available for this
    // account and for All Accounts. The other three accounts have no mail and expect it grey.
    AddMessage(program, "gone", 1);
    WriteCounters(program, {0, 1, 0}, {0, 0, 0});
    ASSERT_EQ(Start(), ecNormal);
    // The test sets just the path and the address. The names that the menu shows are read back
    // from the stored account. The accounts "Program" and "Both" have the same path, "Page" and
    // "Both" the same address, so one pair of names serves all cases.
    TAccountRecord stored;
    ASSERT_TRUE(TAccountsFile().FindById(stored, both));
    const QString programName = QString::fromStdString(stored.General.MailProgramName);
    const QString pageName = QString::fromStdString(stored.WebpageName);
    // An empty name would make the later comparison of captions prove nothing.
    ASSERT_FALSE(programName.isEmpty());
    ASSERT_FALSE(pageName.isEmpty());

    struct Case {
        const char* name;
        int node;
        // The last of these stands for everything that needs a single account: the Advanced
        // submenu, its separator and Properties. It is false for All Accounts alone.
        bool run, browse, advanced;
        const char* check;
        bool clearDeleted;
    };
    const Case cases[] = {
        {"All Accounts", 0, false, false, false, "C&heck All", true},
        {"neither", 12, false, false, true, "C&heck", false},
        {"a mail program", 24, true, false, true, "C&heck", true},
        {"a web page", 36, false, true, true, "C&heck", false},
        {"both", 48, true, true, true, "C&heck", false},
    };
    (void)neither;
    (void)page;
    // The main menu and the popup menu share the actnAccount actions but have separators and
    // submenus of their own. Their object names are built from the menu's name, for example
    // mnuAccountRunSepBar and pmnuAccountViewRunSepBar.
    for (const char* menu : {"mnuAccount", "pmnuAccountView"}) {
        const std::string name = menu;
        QAction* runSepBar = Item((name + "RunSepBar").c_str());
        QAction* advancedSepBar = Item((name + "AdvancedSepBar").c_str());
        QMenu* advanced = Control<QMenu>((name + "Advanced").c_str());
        ASSERT_TRUE(runSepBar && advancedSepBar && advanced);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " (" + name + ")");
            Select(c.node);
            Open(menu);
            EXPECT_EQ(Item("actnAccountRunMailProgram")->isVisible(), c.run);
            EXPECT_EQ(Item("actnAccountBrowseWebpage")->isVisible(), c.browse);
            // The separator belongs to both commands, so it is shown when at least one of them is.
            EXPECT_EQ(runSepBar->isVisible(), c.run || c.browse);
            EXPECT_EQ(advancedSepBar->isVisible(), c.advanced);
            EXPECT_EQ(advanced->menuAction()->isVisible(), c.advanced);
            EXPECT_EQ(Item("actnAccountCheck")->text().toStdString(), c.check);
            EXPECT_EQ(Item("actnAccountProperties")->isEnabled(), c.advanced);
            EXPECT_EQ(Item("actnAccountClearDeletedMail")->isEnabled(), c.clearDeleted);
            // The caption is compared just where the item is visible. A hidden item may still
            // carry the text of an account selected earlier.
            if (c.run) {
                EXPECT_EQ(Item("actnAccountRunMailProgram")->text(), programName);
            }
            if (c.browse) {
                EXPECT_EQ(Item("actnAccountBrowseWebpage")->text(), pageName);
            }
        }
    }

    // Stop Checking follows the selected account's own check.
    HoldCheck(program);
    // Node 24 is the account "Program", the one that uses the stalling server and is being checked
    // now.
    Select(24);
    Open("mnuAccount");
    EXPECT_TRUE(Item("actnAccountStopCheck")->isEnabled());
    EXPECT_TRUE(Item("actnAccountAdvancedForceStopCheck")->isEnabled());
    EXPECT_FALSE(Item("actnAccountAdd")->isEnabled()) << "account dialogs wait for the checks";
    // The account "Neither" is idle, so Stop is grey here although a round is running.
    Select(12);
    Open("mnuAccount");
    EXPECT_FALSE(Item("actnAccountStopCheck")->isEnabled());
    // On All Accounts the same action changes its caption and covers any running check, so it is
    // enabled again.
    Select(0);
    Open("mnuAccount");
    EXPECT_EQ(Item("actnAccountStopCheck")->text().toStdString(), "&Stop Checking All");
    EXPECT_TRUE(Item("actnAccountStopCheck")->isEnabled());
    EndChecks();
}

// The settings are changed after the window has started and without telling it. The marks can be
// right only if the menus read the settings when they open.
TEST_F(MenusTest, ToolsAndViewMarksComeFromTheSettings) {
    ASSERT_EQ(Start(), ecNormal);
    {
        TSettings settings;
        settings.SetMinimizeOnStartup(true);
        settings.SetPopupMessageBoxWhenNewMailComes(false);
        settings.SetSuspend(true);
        settings.SetShowStatusBar(false);
        settings.SetShowPreviewMessageDetails(true);
        settings.SetHTMLShowAsFormattedMessageText(true);
        // Column 5 is the subject and direction 1 is descending, as the checks of the View menu
        // below show. The direction is stored per column, so both calls have to name the same one.
        settings.SetMessageViewColToSort(5);
        settings.SetMessageViewColSortDirection(5, 1);
        // Type 2 shows the sender with name and address, which the last two checks of this opening
        // confirm.
        settings.SetShowEmailAddressItemType(2);
    }
    Open("mnuTools");
    EXPECT_TRUE(Item("mnuToolsMinimizeOnStartup")->isChecked());
    EXPECT_FALSE(Item("mnuToolsPopupMessageBoxWhenNewMailComes")->isChecked());
    EXPECT_TRUE(Item("mnuToolsSuspend")->isChecked());
    EXPECT_FALSE(Control<QMenu>("mnuToolsRun")->menuAction()->isEnabled()) << "no mail program yet";
    EXPECT_TRUE(Item("mnuToolsOptions")->isEnabled());

    Open("mnuView");
    EXPECT_FALSE(Item("mnuViewShowStatusBar")->isChecked());
    // The toolbar setting isn't touched above, so this is its default.
    EXPECT_TRUE(Item("mnuViewToolbarShow")->isChecked());
    EXPECT_TRUE(Item("mnuViewPreviewShowMessageDetails")->isChecked());
    EXPECT_TRUE(Item("mnuViewPreviewHTMLShowAsFormattedMessageText")->isChecked());
    // Sort By's column items, in the order of the list's columns.
    EXPECT_TRUE(Item("mnuViewSortBySubject")->isChecked());
    EXPECT_FALSE(Item("mnuViewSortByDate")->isChecked());
    EXPECT_TRUE(Item("mnuViewSortByDesc")->isChecked());
    EXPECT_TRUE(Item("mnuViewSenderShowNameAndAddress")->isChecked());
    EXPECT_FALSE(Item("mnuViewSenderShowName")->isChecked());

    // Just the direction of the same column changes from 1 to 0, and the next opening has to move
    // the mark from descending to ascending.
    TSettings().SetMessageViewColSortDirection(5, 0);
    Open("mnuView");
    EXPECT_TRUE(Item("mnuViewSortByAsc")->isChecked());
}

// An action stays enabled as its menu last left it, while the selection moves on. The test makes
// that gap on purpose and checks that the commands judge the present state when they are given.
// Each refusal is followed by a state in which the same command works.
TEST_F(MenusTest, AStaleShortcutDoesNothing) {
    StartWithMessages();
    Select(12 + ndInbox);
    SelectRows({"Ann"});
    Open("mnuMessage");
    emit Control<QMenu>("mnuMessage")->aboutToHide();
    // Both actions must really be enabled here. If they were grey, the refusals below would come
    // from Qt and not from the commands.
    ASSERT_TRUE(Item("actnMessageAddFilter")->isEnabled());
    ASSERT_TRUE(Item("actnMessageKill")->isEnabled());

    // Two rows now: Add Filter's rule no longer holds, so Ctrl+F opens nothing.
    SelectRows({"Ann", "spam"});
    // A key press reaches a shortcut only in an active window, so the window is shown and the test
    // waits until it is active.
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get(), 120000));
    auto* list = Control<QTreeView>("lvwMessageView");
    // The command is given twice, by key and by triggering the action directly, and neither way
    // may open the wizard.
    EXPECT_EQ(WithDialog<TfrmAddFilter>([&] {
                  QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier);
                  Item("actnMessageAddFilter")->trigger();
              }),
              0);
    // One row: the same shortcut opens the wizard.
    SelectRows({"Ann"});
    // This also proves that the key press arrives. Without it, the zero above could simply mean
    // that the shortcut was not delivered.
    EXPECT_EQ(WithDialog<TfrmAddFilter>([&] { QTest::keyClick(list, Qt::Key_F, Qt::ControlModifier); }), 1);

    // Kill's shortcut (Ctrl+Del, which triggers the action whatever the
    // menu showed last) after the shown state went stale: on the account
    // node, in the killed folder and without a selected row it hands nothing
    // to the server (no round starts); on a row of the inbox it does.
    const int accepted = stall.Accepted();
    // Confirms that the action carries the shortcut and is still enabled, then triggers it
    // directly and reports whether a round has begun. Events are processed first so that queued
    // work shows.
    auto killStartsARound = [&] {
        QAction* kill = Item("actnMessageKill");
        EXPECT_EQ(kill->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Delete));
        EXPECT_TRUE(kill->isEnabled());
        kill->trigger();
        QApplication::processEvents();
        return RoundRunning();
    };
    Select(12 + ndAccount);
    EXPECT_FALSE(killStartsARound());
    Select(12 + ndKilled);
    SelectRows({"killed"});
    EXPECT_FALSE(killStartsARound());
    Select(12 + ndInbox);
    SelectRows({});
    EXPECT_FALSE(killStartsARound());
    // No new connection reached the server either, which confirms the three refusals independently
    // of the window's own account of its rounds.
    EXPECT_EQ(stall.Accepted(), accepted);
    SelectRows({"spam"});
    // The spam row lets Kill begin a round against the stalling server, which holds it just as
    // HoldCheck would. EndChecks can therefore end it, although HoldCheck wasn't called in this
    // test.
    EXPECT_TRUE(killStartsARound());
    EndChecks();
    window->hide();
}

// Follows the dialog commands through three states: refused during a check, opened from the tray
// with automatic checks held, and ended by an exception. The hold is read from inside the open
// dialog and again after it has closed.
TEST_F(MenusTest, DialogCommandsAreRefusedWhileCheckingAndHoldAutomaticChecks) {
    // A desktop with a tray, for the tray's Options.
    SetDesktop(true);
    const int32_t id = StartWithMessages();

    // Options: refused while checking; held with OptionsOpen; both restored.
    // The items are enabled (their menus were not opened since): the
    // commands themselves refuse.
    HoldCheck(id);
    EXPECT_EQ(WithDialog<TfrmOptions>([&] { Trigger("mnuToolsOptions"); }), 0);
    EXPECT_EQ(WithDialog<TfrmFilters>([&] { Trigger("mnuFiltersFilters"); }), 0);
    EXPECT_EQ(WithDialog<TfrmFriends>([&] { Trigger("mnuFiltersFriends"); }), 0);
    // The default account properties and the About box are not refused and hold nothing.
    bool heldMeanwhile = true;
    // heldMeanwhile starts as true and is expected to be false, so an inspection that did not run
    // would fail the test.
    EXPECT_EQ(WithDialog<TfrmDefaultAccountProperties>([&] { Trigger("mnuToolsDefaultAccountProperties"); },
                                                      [&](TfrmDefaultAccountProperties&) {
                                                          heldMeanwhile = AutoChecksHeld();
                                                      }),
              1);
    EXPECT_FALSE(heldMeanwhile);
    EXPECT_EQ(WithDialog<TfrmAbout>([&] { Trigger("mnuHelpAbout"); }), 1);
    EndChecks();

    // Options from the tray menu while the window is in the tray: the tray's
    // Open waits for the options to close.
    Trigger("mnuFileClose");
    // Closing a window that has a tray hides it, and the tray's own commands are tried in that
    // state.
    ASSERT_FALSE(window->isVisible());
    Open("pmnuTrayIcon");
    ASSERT_TRUE(Item("pmnuTrayIconOpen")->isVisible());
    ASSERT_TRUE(Item("pmnuTrayIconOpen")->isEnabled());
    bool optionsOpen = false, held = false;
    EXPECT_EQ(WithDialog<TfrmOptions>([&] { Trigger("pmnuTrayIconOptions"); },
                                      [&](TfrmOptions&) {
                                          // This line has to come before the next one. It opens
                                          // the tray menu, and that opening updates the Open item
                                          // which the next line reads. The other way round, the
                                          // state from before the dialog would be read.
                                          held = AutoChecksHeld();
                                          optionsOpen = !Item("pmnuTrayIconOpen")->isEnabled();
                                      }),
              1);
    EXPECT_TRUE(optionsOpen);
    EXPECT_TRUE(held);
    // Opens the tray menu once more, so the check of the Open item that follows also reads a fresh
    // state.
    EXPECT_FALSE(AutoChecksHeld());
    EXPECT_TRUE(Item("pmnuTrayIconOpen")->isEnabled()) << "the options no longer count as open";
    Trigger("pmnuTrayIconOpen");
    ASSERT_TRUE(window->isVisible());

    // Reset because the options dialog has left it true. Otherwise a friends dialog without a hold
    // would go unnoticed.
    held = false;
    EXPECT_EQ(WithDialog<TfrmFriends>([&] { Trigger("mnuFiltersFriends"); },
                                      [&](TfrmFriends&) { held = AutoChecksHeld(); }),
              1);
    EXPECT_TRUE(held);
    EXPECT_FALSE(AutoChecksHeld());

    // A dialog that fails still gives the automatic checks back.
    dialogs.OnImportAccountsWizard = [](QWidget*) -> std::vector<int32_t> { throw std::runtime_error("x"); };
    // (Raised through the action's signal: thrown through QAction::trigger,
    // it would leave the toolkit's own guard of the action behind.)
    QAction* import = window->findChild<QAction*>("actnAccountImport");
    ASSERT_NE(import, nullptr);
    // Emitting the signal bypasses the enabled flag, so the test makes sure itself that the
    // command was available.
    ASSERT_TRUE(import->isEnabled());
    EXPECT_THROW(emit import->triggered(false), std::runtime_error);
    // The hold has to be given back on the way out of the exception as well. If it stayed,
    // automatic checks would remain off from then on.
    EXPECT_FALSE(AutoChecksHeld());
}

// A command of the rules' table and the controls that give it: actions by
// name, and the menus whose every item gives it (the Check submenus).
struct TGiven {
    // The command itself is used to count coverage; the names find the controls that are
    // triggered. A row needs at least one action or menu, because the trace message takes the
    // first name from one of the two lists.
    TCommand command;
    std::vector<const char*> actions;
    std::vector<const char*> menus = {};
};

// Every command of the table, given by each of its controls in a state its
// rule refuses, changes nothing: no check starts or waits, no run, box or
// dialog opens, no row, mark, selection or counter changes. Each control is
// enabled as a menu opened before the state changed may have left it: the
// command itself refuses.
TEST_F(MenusTest, EachCommandRefusesInAStateItsRuleRefuses) {
    // The test has three tools: countDialogs makes opened dialogs countable, seen writes the
    // window's state as text, and refuse gives the commands and compares that text before and
    // after. The rest walks the window through states, naming in each the commands that must do
    // nothing.
    SetDesktop(true);
    const int32_t work = MakeStallingAccount("Work");
    StoreMessage(work, 0, 0, false, "From: Ann <ann@example.org>\r\nTo: me@example.net");
    StoreMessage(work, 0, MessageKindSpam, true, "Subject: spam");
    StoreMessage(work, 0, MessageKindPossibleSpam, true, "Subject: maybe");
    StoreMessage(work, 2, 0, false, "Subject: killed");
    StoreMessage(work, 1, 0, false, "Subject: deleted");
    WriteCounters(work, {3, 1, 1}, {1, 1, 1});
    // No mail, no mail program, no web page.
    const int32_t empty = MakeAccount("Empty");
    // An error message has its template, and goes to the sender.
    const std::string errorTemplate = ProgramFolder() + "error.txt";
    // With a template and a receiver in place, nothing but the command's rule can keep the error
    // message from being sent.
    std::ofstream(errorTemplate) << "Subject: undeliverable\r\n\r\nNo such user.\r\n";
    {
        TSettings settings;
        settings.SetDefaultSendErrorMessageFilePathName(errorTemplate);
        settings.SetDefaultSendErrorMessageToActionExtInfo(1);
    }
    ASSERT_EQ(Start(), ecNormal);

    // The wizards and account dialogs the test's dialogs stand in for, and
    // every dialog of the program's own (cancelled), counted.
    int wizards = 0;
    // Called again after each step that installs its own answer to dialogs, because there is one
    // such answer at a time and it replaces the counting one.
    auto countDialogs = [&] {
        dialogs.OnImportAccountsWizard = [&](QWidget*) {
            ++wizards;
            return std::vector<int32_t>();
        };
        dialogs.OnImportWizard = [&](QWidget*) {
            ++wizards;
            return TDialogFactory::TImportWizardResult();
        };
        dialogs.OnAddAccount = [&](QWidget*) {
            ++wizards;
            return TDialogFactory::TAccountDialogResult();
        };
        dialogs.OnAccountProperties = [&](QWidget*, int32_t) {
            ++wizards;
            return TDialogFactory::TAccountDialogResult();
        };
        dialogs.OnAccountManager = [&](QWidget*) {
            ++wizards;
            return TDialogFactory::TAccountManagerResult();
        };
        // An empty answer is enough: the opened dialogs are still recorded, and seen reports their
        // number.
        TestNestedDialogs().AnswerEvery([](QDialog&) {});
    };
    // A text has the advantage that a failed comparison shows which line changed. Anything a
    // command could alter must appear here, or its change would pass unnoticed.
    auto seen = [&] {
        std::ostringstream out;
        // Both a running worker and a waiting check are written, so a command that merely queues a
        // check is caught too.
        for (const auto& slot : window->Checks().Slots())
            out << "slot " << slot.accountId << (slot.worker ? " checking" : "") << (slot.pending ? " waiting" : "")
                << "\n";
        out << "busy " << window->BusyBesidesUpdateCheck() << ", boxes " << hooks().boxes.size() << ", dialogs "
            << TestNestedDialogs().opened.size() << ", wizards " << wizards << ", tree "
            << Control<QTreeView>("tvwAccountView")->model()->rowCount() << "\n";
        const QAbstractItemModel* rows = MessageRows();
        const QItemSelectionModel* selection = Control<QTreeView>("lvwMessageView")->selectionModel();
        for (int r = 0; r < rows->rowCount(); ++r)
            out << rows->index(r, TMessageListModel::colSubject).data().toString().toStdString() << " unread "
                << rows->index(r, 0).data(TMessageListModel::rlUnread).toBool() << " mark "
                << rows->index(r, TMessageListModel::colMark).data(TMessageListModel::rlPicture).toInt()
                << (selection->isRowSelected(r, {}) ? " selected" : "") << "\n";
        // Total and unread for status 0, 1 and 2. With the counters stored above, the account
        // "Work" reads 3/1 1/1 1/1.
        for (int32_t id : window->MailState().AccountIds()) {
            const auto* info = window->MailState().AccountInfoOf(id);
            out << "account " << id;
            for (int status = 0; status < 3; ++status)
                out << " " << info->TotalCount[status] << "/" << info->UnreadCount[status];
            out << "\n";
        }
        return out.str();
    };
    // Filled by refuse. Its size at the end shows whether all the commands had their turn.
    std::set<TCommand> covered;
    // The snapshot is taken anew for each command, so a failure names the command that caused it.
    // All controls of a command are triggered before the second snapshot.
    auto refuse = [&](const char* state, const std::vector<TGiven>& commands) {
        for (const TGiven& given : commands) {
            SCOPED_TRACE(std::string(state) + ": " +
                         (given.actions.empty() ? given.menus.front() : given.actions.front()));
            covered.insert(given.command);
            const std::string before = seen();
            for (const char* name : given.actions) {
                QAction* action = Item(name);
                ASSERT_NE(action, nullptr);
                // Qt ignores the trigger of a disabled action. Enabling it makes sure that the
                // command's own rule is reached.
                action->setEnabled(true);
                action->trigger();
            }
            for (const char* name : given.menus) {
                const QList<QAction*> items = Control<QMenu>(name)->actions();
                // A submenu without items would pass the comparison without having tested
                // anything.
                ASSERT_FALSE(items.isEmpty()) << name;
                for (QAction* item : items) {
                    item->setEnabled(true);
                    item->trigger();
                }
            }
            // Work that a command has queued must run before the second snapshot, or it would show
            // up under the next command.
            QApplication::processEvents();
            EXPECT_EQ(seen(), before);
        }
    };
    countDialogs();

    // On the account node no message list is shown, so the commands that work on the whole list
    // have nothing to act on.
    ASSERT_TRUE(SelectNode(work));
    refuse("no list", {{TCommand::MarkAllAsRead, {"actnMessageMarkAllAsRead"}},
                       {TCommand::SelectAll, {"actnMessageSelectAll"}},
                       {TCommand::MarkAllAsNormal, {"actnMessageQuickOperateMarkAllAsNormal"}},
                       {TCommand::SelectAllPossibleSpam, {"actnMessageQuickOperateSelectAllPossibleSpam"}},
                       {TCommand::SelectAllSpam, {"actnMessageQuickOperateSelectAllSpam"}},
                       {TCommand::SelectAllPossibleSpamAndSpam,
                        {"actnMessageQuickOperateSelectAllPossibleSpamAndSpam"}}});
    // This account is idle and has neither mail, program nor page. The stop commands are refused
    // in the same state, since no check is running.
    ASSERT_TRUE(SelectNode(empty));
    refuse("an account without mail, program or page, not checked",
           {{TCommand::ClearDeletedMail, {"actnAccountClearDeletedMail"}},
            {TCommand::ClearKilledMail, {"actnAccountClearKilledMail"}},
            {TCommand::RunMailProgram, {"actnAccountRunMailProgram"}},
            {TCommand::BrowseWebpage, {"actnAccountBrowseWebpage"}},
            {TCommand::AccountStopCheck, {"actnAccountStopCheck"}},
            {TCommand::AccountForceStopCheck, {"actnAccountAdvancedForceStopCheck"}},
            {TCommand::StopCheckAll, {"mnuFileStopCheck", "tlbtnStopCheckAction", "pmnuTrayIconStopCheck"}}});
    ASSERT_TRUE(SelectNode(work, folders::fkInbox));
    SelectRows({});
    refuse("no selected row", {{TCommand::MessageDelete, {"actnMessageDelete"}}});
    SelectRows({"Ann"});
    // The row is unread, has no mark and lies in the inbox, so these three commands would have
    // nothing to change. The next two states do the same for the spam and the possible spam row.
    refuse("an unread normal row", {{TCommand::MarkAsUnread, {"actnMessageMarkAsUnread"}},
                                    {TCommand::MarkAsNormal, {"actnMessageMarkAsNormal"}},
                                    {TCommand::Undelete, {"actnMessageUndelete"}}});
    SelectRows({"spam"});
    refuse("a read spam row", {{TCommand::MarkAsRead, {"actnMessageMarkAsRead"}},
                               {TCommand::MarkAsSpam, {"actnMessageMarkAsSpam"}}});
    SelectRows({"maybe"});
    refuse("a possible spam row", {{TCommand::MarkAsPossibleSpam, {"actnMessageMarkAsPossibleSpam"}}});
    ASSERT_TRUE(SelectNode(work, folders::fkKilled));
    SelectRows({"killed"});
    refuse("a killed row", {{TCommand::Kill, {"actnMessageKill", "tlbtnKillAction"}},
                            {TCommand::Retrieve, {"actnMessageRetrieve"}}});

    // The tray's Options while the options are open.
    ASSERT_TRUE(SelectNode(work, folders::fkInbox));
    // Counts the options dialogs. The first one runs the refusal; a second one, opened by the tray
    // command against its rule, would be counted and left alone, so there is no recursion and the
    // final comparison with 1 fails.
    int options = 0;
    TestNestedDialogs().AnswerEvery([&](QDialog& dialog) {
        if (!dynamic_cast<TfrmOptions*>(&dialog) || options++ > 0) return;
        refuse("the options open", {{TCommand::TrayOptions, {"pmnuTrayIconOptions"}}});
    });
    EXPECT_TRUE(Trigger("mnuToolsOptions"));
    EXPECT_EQ(options, 1);
    // The answer used for the options dialog has replaced the counting one, so it is installed
    // again.
    countDialogs();

    // The tray's checks while a dialog holds the automatic checks back.
    bool held = false;
    WhileADialogIsOpen([&] {
        // Reading the hold also greys Check All in the tray menu. The refusal then enables it
        // again and meets the rule itself.
        held = AutoChecksHeld();
        refuse("a dialog open",
               {{TCommand::TrayCheckAll, {"pmnuTrayIconCheckAll"}, {"pmnuTrayIconCheck"}}});
    });
    EXPECT_TRUE(held);
    countDialogs();

    // One inbox row is selected before the check begins. Add Filter and Add Friend would be
    // allowed for it, so the running check is the one reason left to refuse them.
    SelectRows({"Ann"});
    HoldCheck(work);
    // Many controls share one rule: the filter and friend dialogs, the imports, the filter updates
    // and the wizard are all given as FilterDialogs, from menus and toolbar alike.
    refuse("checking",
           {{TCommand::AccountAdd, {"actnAccountAdd"}},
            {TCommand::AccountManager, {"actnAccountManager"}},
            {TCommand::AccountImport, {"actnAccountImport"}},
            {TCommand::AccountProperties, {"actnAccountProperties"}},
            {TCommand::AccountDelete, {"actnAccountDelete"}},
            {TCommand::AddFilter, {"actnMessageAddFilter", "tlbtnAddFilterAction"}},
            {TCommand::AddFriend, {"actnMessageAddFriend", "tlbtnAddFriendAction"}},
            {TCommand::FilterDialogs,
             {"mnuFiltersFilters", "mnuFiltersFriends", "mnuFiltersImportFriends", "mnuFiltersUpdates",
              "mnuToolsImportAccounts", "mnuToolsImportFriends", "mnuHelpCheckForFiltersUpdates", "mnuHelpUseWizard",
              "tlbtnFiltersAction", "tlbtnFriendsAction", "tlbtnFilterUpdatesAction"}},
            {TCommand::Options, {"mnuToolsOptions", "tlbtnOptionsAction"}}});
    EndChecks();

    // This restarts the window, so the state comes last. Inside the prompt the counting answer,
    // the node and the row have to be set again for the new window.
    WhileTheStartsUpdateCheckRuns([&] {
        countDialogs();
        ASSERT_TRUE(SelectNode(work, folders::fkInbox));
        SelectRows({"Ann"});
        refuse("the start's update check running",
               {{TCommand::CheckAll, {"mnuFileCheckAll", "tlbtnCheckAllAction"}},
                {TCommand::CheckMenu, {}, {"mnuFileCheck", "pmnuCheckAccount"}},
                {TCommand::AccountCheck, {"actnAccountCheck", "tlbtnCheckAction"}},
                {TCommand::ClearInboxOnServer, {"actnAccountAdvancedClearInboxOnServer"}},
                {TCommand::KillAllSpam, {"actnMessageKillAllSpam"}},
                {TCommand::ApplyFilters, {"actnMessageApplyFilters", "tlbtnApplyFiltersAction"}},
                {TCommand::ApplyFiltersToAll, {"actnMessageQuickOperateAllApplyFilters"}},
                {TCommand::SendErrorMessage, {"actnMessageSendErrorMessage"}},
                {TCommand::Complain, {"actnMessageComplain"}},
                {TCommand::Forward, {"actnMessageForward"}},
                {TCommand::ReportSpam, {"actnMessageReportSpam"}},
                {TCommand::CheckForSoftUpdates, {"mnuHelpCheckForSoftUpdates"}}});
        // Takes the counting answer away before the prompt ends and the start continues.
        TestNestedDialogs().AnswerEvery(nullptr);
    });
    // CheckForSoftUpdates is taken as the last value of an enumeration that counts from zero, so
    // its number plus one is the number of commands. A command added before it without a case
    // makes the set too small; one added after it would go unnoticed here.
    EXPECT_EQ(covered.size(), static_cast<size_t>(TCommand::CheckForSoftUpdates) + 1) << "a command without a case";
}

// Opens the program's own dialogs one after another and searches their labels for visible
// ampersands. The window itself is searched first.
TEST_F(MenusTest, LabelsWithAMnemonicGiveItToTheirField) {
    // A label that shows "&Address:" instead of underlining the A has no buddy.
    const int32_t id = StartWithMessages();
    dialogs.UseProgramDialogs();
    ASSERT_TRUE(SelectNode(id, folders::fkInbox));
    // One selected inbox row is what the new filter and forward commands need to open their
    // dialogs.
    SelectRows({"Ann"});
    const std::vector<std::string> none;
    EXPECT_EQ(LabelsShowingAmpersands(window.get()), none);
    const std::pair<const char*, const char*> commands[] = {
        {"options", "mnuToolsOptions"},
        {"default account properties", "mnuToolsDefaultAccountProperties"},
        {"account properties", "actnAccountProperties"},
        {"new account", "actnAccountAdd"},
        {"account manager", "actnAccountManager"},
        {"filters", "mnuFiltersFilters"},
        {"friends", "mnuFiltersFriends"},
        {"new filter", "actnMessageAddFilter"},
        {"forward", "actnMessageForward"},
        {"password", "mnuFilePassword"},
        {"about", "mnuHelpAbout"},
    };
    for (const auto& entry : commands) {
        const auto& [name, command] = entry;
        // The lambdas use entry and not the names bound from it, because C++17 doesn't allow a
        // lambda to capture structured bindings.
        int seen = WithDialog<QDialog>([&] { Trigger(entry.second); }, [&](QDialog& dialog) {
            EXPECT_EQ(LabelsShowingAmpersands(&dialog), none) << entry.first;
        });
        // At least one, because a command may open further dialogs, and those are searched as
        // well.
        EXPECT_GE(seen, 1) << name;
    }
}

// Changes a setting through the dialog and checks both places it has to reach: the stored settings
// and the running window.
TEST_F(MenusTest, OptionsSavedAreAppliedToTheWindow) {
    StartWithMessages();
    ASSERT_TRUE(Item("mnuViewToolbarShow")->isChecked());
    EXPECT_EQ(WithDialog<TfrmOptions>([&] { Trigger("mnuToolsOptions"); },
                                      [&](TfrmOptions& options) {
                                          findWidget<QCheckBox>(&options, "chkShowToolbar")->setChecked(false);
                                          // Pressing OK ends the dialog here, so it isn't rejected
                                          // after the inspection and the change is saved.
                                          options.btnOKClick();
                                      }),
              1);
    EXPECT_FALSE(TSettings().GetShowToolbar());
    // The View menu is not opened in between, so the mark can have changed only because the window
    // applied the saved options.
    EXPECT_FALSE(Item("mnuViewToolbarShow")->isChecked());
}

// Options in the filters dialog opens the options on their Filtering page,
// and what they saved reaches the window when the filters dialog closes.
TEST_F(MenusTest, TheFiltersDialogsOptionsOpenOnTheFilteringPage) {
    StartWithMessages();
    ASSERT_TRUE(Item("mnuViewToolbarShow")->isChecked());
    QString page;
    int options = 0;
    EXPECT_EQ(WithDialog<TfrmFilters>([&] { Trigger("mnuFiltersFilters"); },
                                      [&](TfrmFilters& filters) {
                                          // The inner call runs while the filters dialog is open
                                          // and counts the options dialog opened from it.
                                          options += WithDialog<TfrmOptions>(
                                              [&] { filters.btnOptionsClick(); },
                                              [&](TfrmOptions& dialog) {
                                                  // The page is read before OK is pressed, while the
                                                  // dialog still shows what it opened on.
                                                  page = findWidget<QTabWidget>(&dialog, "pgctrOptions")
                                                             ->currentWidget()
                                                             ->objectName();
                                                  findWidget<QCheckBox>(&dialog, "chkShowToolbar")->setChecked(false);
                                                  dialog.btnOKClick();
                                              });
                                      }),
              1);
    EXPECT_EQ(options, 1);
    EXPECT_EQ(page, "tbshtFiltering");
    EXPECT_FALSE(Item("mnuViewToolbarShow")->isChecked());
}

TEST_F(MenusTest, AddFriendTakesTheSenderAndTheFirstToAddress) {
    const int32_t id = MakeAccount("Work");
    StoreMessage(id, 0, 0, false,
                 "From: =?utf-8?q?Ann_B?= <ann@example.org>\r\nTo: List <list@example.net>, me@example.net");
    StoreMessage(id, 0, 0, false, "Sender: bob@example.com\r\nSubject: bob");
    StoreMessage(id, 0, 0, false, "Subject: nobody");
    ASSERT_EQ(Start(), ecNormal);
    Select(12 + ndInbox);
    struct Case {
        const char* row;
        const char* address;
        const char* list;
    } cases[] = {{"Ann", "ann@example.org", "list@example.net"}, {"bob", "bob@example.com", "bob@example.com"},
                 {"nobody", "", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        SelectRows({c.row});
        // Both texts come from the same field, read before and after Mailing List is chosen.
        std::string address, list;
        bool held = false;
        EXPECT_EQ(WithDialog<TfrmAddEditFriend>([&] { Trigger("actnMessageAddFriend"); },
                                                [&](TfrmAddEditFriend& editor) {
                                                    held = AutoChecksHeld();
                                                    address = findWidget<QLineEdit>(&editor, "edtCondition")
                                                                  ->text()
                                                                  .toStdString();
                                                    // A click and not setChecked, so that the editor
                                                    // reacts as it would to the user and fills in the
                                                    // other address.
                                                    findWidget<QRadioButton>(&editor, "optMailingList")->click();
                                                    list = findWidget<QLineEdit>(&editor, "edtCondition")
                                                               ->text()
                                                               .toStdString();
                                                }),
                  1);
        EXPECT_TRUE(held);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(list, c.list);
    }
    EXPECT_FALSE(AutoChecksHeld());
}

// Replacement dialogs change the stored data themselves and report it through their result. What
// is tested is that the window takes the change over without a restart.
TEST_F(MenusTest, DialogsRefreshTheWindowAfterwards) {
    const int32_t id = StartWithMessages();
    // The tree's top level: All Accounts and the accounts.
    const QAbstractItemModel* tree = Control<QTreeView>("tvwAccountView")->model();
    ASSERT_EQ(tree->rowCount(), 2);

    // The mail-program manager that changed entries rebuilds Run and Browse.
    dialogs.OnMailProgramManager = [](QWidget*) {
        TProgramsFile programs;
        TProgramRecord record;
        record.Name = "Mailer";
        record.Path = "/usr/bin/true";
        EXPECT_TRUE(programs.AddProgram(record));
        // The result tells the window that entries have changed, which is its reason to rebuild
        // the menus.
        return true;
    };
    Trigger("mnuToolsMailProgramManager");
    // The size is asserted, not just expected, because the next line reads the first item.
    ASSERT_EQ(Control<QMenu>("mnuToolsRun")->actions().size(), 1);
    EXPECT_EQ(Control<QMenu>("mnuToolsRun")->actions()[0]->text(), "Mailer");
    EXPECT_EQ(Control<QMenu>("pmnuTrayIconRun")->actions().size(), 1);

    // The import wizard's accounts enter the window; refused while checking.
    int runs = 0;
    bool held = false;
    dialogs.OnImportWizard = [&](QWidget*) {
        ++runs;
        held = AutoChecksHeld();
        TDialogFactory::TImportWizardResult result;
        // The account is stored while the window is running. The returned id is how the window
        // learns of it, and the tree's top level grows from 2 to 3.
        result.AddedAccountIds = {MakeAccount("Imported")};
        return result;
    };
    HoldCheck(id);
    Trigger("mnuHelpUseWizard");
    // The wizard's handler was not called at all, so the refusal came before the dialog and no
    // account was added.
    EXPECT_EQ(runs, 0);
    EndChecks();
    Trigger("mnuHelpUseWizard");
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(held);
    EXPECT_EQ(tree->rowCount(), 3);

    // Without a default mail program Run Default Email Program only says so.
    hooks().Reset();
    Trigger("tlbtnMailProgramAction");
    // A mail program has been added above, but it was not made the default, so the message is
    // still due. Comparing the whole list also excludes a second box.
    EXPECT_EQ(hooks().BoxTexts(),
              std::vector<std::string>{"Please set default email program in 'Email Program Manager' first."});
}

// Help pages and web pages are caught by replacements and compared in the order of the menu items.
// The same web items are then tried without a browser, and at the end the Help menu is read during
// a check and during an update check.
TEST_F(MenusTest, HelpAndWebCommands) {
    const int32_t id = MakeStallingAccount("Work");
    ASSERT_EQ(Start(), ecNormal);
    std::vector<int> contexts;
    // The replacement is in force as long as this object lives. It is declared after the vector it
    // fills and is therefore destroyed before it.
    const platform::TTestSeamScope seam([&](platform::TTestSeam& with) {
        with.ShowHelp = [&](int context) { contexts.push_back(context); };
    });
    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    // The order fixes both expected lists. The first three items and the last one show help pages,
    // four contexts in all; the three between them open the product, maker and FAQ pages.
    for (const char* item : {"mnuHelpContents", "mnuHelpGuidebook", "mnuHelpFAQ", "mnuHelpSoftHomePage",
                             "mnuHelpBWKHomepage", "mnuHelpFAQsOnWebsite", "pmnuTrayIconHelpContents"})
        EXPECT_TRUE(trigger(window.get(), item)) << item;
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(contexts, (std::vector<int>{HelpContentsContext, 1000, 27, HelpContentsContext}));
    EXPECT_EQ(catcher.urls, (std::vector<std::string>{ProductSiteUrl, MakerSiteUrl, FaqUrl}));

    // A desktop without a browser: each web item tells the address to open.
    struct TNoBrowser : platform::TDesktopHooks {
        bool OpenWebPage(const std::string&) override { return false; }
    } noBrowser;
    platform::SetDesktopHooks(&noBrowser);
    hooks().Reset();
    for (const char* item : {"mnuHelpSoftHomePage", "mnuHelpBWKHomepage", "mnuHelpFAQsOnWebsite"})
        EXPECT_TRUE(trigger(window.get(), item)) << item;
    std::vector<std::string> told;
    // The addresses are listed in the order of the items triggered above, since the boxes are
    // compared as a list.
    for (const std::string& url : {ProductSiteUrl, MakerSiteUrl, FaqUrl})
        told.push_back("No browser was found to show the web page. Please open " + url + " in a browser yourself.");
    EXPECT_EQ(hooks().BoxTexts(), told);
    for (const auto& box : hooks().boxes) EXPECT_EQ(box.kind, platform::TMessageKind::Warning);
    // The hooks object is local to this test, so the pointer to it is taken back before the object
    // goes away.
    platform::SetDesktopHooks(nullptr);

    // The Help menu while checking and while the start's update check runs.
    HoldCheck(id);
    Open("mnuHelp");
    EXPECT_FALSE(Item("mnuHelpCheckForFiltersUpdates")->isEnabled());
    EXPECT_FALSE(Item("mnuHelpUseWizard")->isEnabled());
    // A check of the accounts blocks the filter updates but not the search for a new program
    // version. The start's update check blocks both, as the end of the test shows.
    EXPECT_TRUE(Item("mnuHelpCheckForSoftUpdates")->isEnabled());
    EndChecks();
    Open("mnuHelp");
    EXPECT_TRUE(Item("mnuHelpUseWizard")->isEnabled());
    WhileTheStartsUpdateCheckRuns([&] {
        Open("mnuHelp");
        EXPECT_FALSE(Item("mnuHelpCheckForSoftUpdates")->isEnabled());
        EXPECT_FALSE(Item("mnuHelpCheckForFiltersUpdates")->isEnabled());
    });
}

// Uses a real script as the mail program and counts its runs by the lines it leaves in a file.
// This shows that the program was started, and how often.
TEST_F(MenusTest, ProgramCommandsStartTheAccountsAndTheDefaultProgram) {
    CreateDataFolders();
    const std::string marker = ProgramFolder() + "ran";
    const std::string script = ProgramFolder() + "mailer.sh";
    {
        // The block closes the file before it is run. A script still open for writing might be
        // incomplete or refuse to start.
        std::ofstream out(script);
        // Appending gives one line per run, so two runs are told apart from one. The quotes allow
        // for spaces in the folder's path.
        out << "#!/bin/sh\necho ran >> '" << marker << "'\n";
    }
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    MakeAccount("Work", [&](TAccountRecord& r) {
        r.General.MailProgramPath = script;
        r.WebpageUrl = "https://mail.example.org/";
    });
    {
        // Storing the account has entered its script among the programs, so it can be found by
        // path. It becomes the default here for the toolbar button, which doesn't look at the
        // account.
        TProgramsFile programs;
        int32_t id = -1;
        ASSERT_TRUE(programs.FindIdByPath(ProgramTypeMailProgram, script, id));
        ASSERT_TRUE(programs.SetDefaultProgramId(id));
    }
    ASSERT_EQ(Start(), ecNormal);
    // A file that doesn't exist yet can't be read and counts as 0 runs.
    auto runs = [&] {
        std::ifstream in(marker);
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    };
    Select(12);
    Trigger("actnAccountRunMailProgram");
    // The program runs as a process of its own, so its line appears some time after the command.
    // Waiting for exactly 1 and then exactly 2 assigns each run to its command.
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs() == 1; }, 120000));
    Trigger("tlbtnMailProgramAction");
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs() == 2; }, 120000));
    EXPECT_TRUE(hooks().boxes.empty());

    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    Trigger("actnAccountBrowseWebpage");
    // On All Accounts there is nothing to run or browse.
    Select(0);
    Trigger("actnAccountBrowseWebpage");
    Trigger("actnAccountRunMailProgram");
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(catcher.urls, std::vector<std::string>{"https://mail.example.org/"});
    // A program started by mistake on All Accounts would need a moment to write its line. Without
    // this pause the count could be read too early and still be 2.
    QTest::qWait(200);
    EXPECT_EQ(runs(), 2);
}

// Here the program's own dialogs are used in place of the test's replacements, and the type of the
// opened dialog is compared with the one that belongs to the command.
TEST_F(MenusTest, TheProgramsDialogCommandsOpenTheirDialogs) {
    // No Wine prefix: the account search finds nothing.
    qputenv("WINEPREFIX", QByteArray::fromStdString(ProgramFolder() + "no-prefix"));
    ASSERT_EQ(Start(), ecNormal);
    dialogs.UseProgramDialogs();
    // Removes the variable when the test is left from here on, also by a failed assertion, so
    // later tests in this process don't inherit it.
    struct TReset {
        ~TReset() {
            qunsetenv("WINEPREFIX");
        }
    } reset;
    // Turns a typed null pointer into a test for that dialog type. The pointer is used for its
    // type alone and is not followed.
    auto is = [](auto* typed) { return [](QWidget* w) { return dynamic_cast<decltype(typed)>(w) != nullptr; }; };
    const std::pair<const char*, std::function<bool(QWidget*)>> commands[] = {
        {"mnuToolsMailProgramManager", is(static_cast<TfrmMailProgramManager*>(nullptr))},
        {"mnuToolsWebpageManager", is(static_cast<TfrmWebpageManager*>(nullptr))},
        {"actnAccountImport", is(static_cast<TfrmImportAccountsWizard*>(nullptr))},
        {"mnuHelpUseWizard", is(static_cast<TfrmFirstUseWizard*>(nullptr))},
    };
    for (size_t i = 0; i < std::size(commands); ++i) {
        // Starts as false for each command, so a command that opens no dialog fails just like one
        // that opens the wrong type.
        bool opened = false;
        AnswerNested([&](QDialog& dialog) { opened = commands[i].second(&dialog); });
        Trigger(commands[i].first);
        EXPECT_TRUE(opened) << commands[i].first;
    }
}

#include "MenusTest.moc"
