// The menus of the real window (offscreen): what each opening handler offers
// in which state, the rule a stale shortcut meets, and the dialog commands
// with their refusal while checks run, the holding back of automatic checks
// and what the window refreshes afterwards.
#include <sys/stat.h>

#include <fstream>

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QTest>
#include <QTreeView>
#include <QUrl>

#include "WindowAccounts.h"
#include "app/MessageViewModel.h"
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
#include "gui/MainWindowTestBase.h"
#include "records/ProgramsFile.h"
#include "records/Settings.h"
#include "records/widgets/Help.h"

using filtering::MessageKindPossibleSpam;
using filtering::MessageKindSpam;
using filtering::TInboxFile;
using filtering::TMessageRecord;

using records::CreateDataFolders;
using records::FaqUrl;
using records::MakerSiteUrl;
using records::ProductSiteUrl;
using records::ProgramTypeMailProgram;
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
using records::widgets::SetHelpHandler;
using filterui::TfrmAddEditFriend;
using filterui::TfrmAddFilter;
using filterui::TfrmFilters;
using filterui::TfrmFriends;

using namespace testsupport;

namespace {

// Offsets of an account's nodes from its account node.
enum TNode { ndAccount = 0, ndInbox = 1, ndKilled = 8, ndKilledRecent = 9, ndDeleted = 11 };

class TUrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<std::string> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url.toString().toStdString()); }
};

// A message with these headers, mark and read flag in the account's folder.
void StoreMessage(int32_t id, uint8_t status, uint16_t mark, bool read, const std::string& header) {
    TInboxFile inbox(id);
    TMessageRecord record;
    record.SetUidl(header + std::to_string(mark) + std::to_string(read));
    record.SetStatus(status);
    record.kind = mark;
    record.read = read;
    record.SetHeaderText(header);
    record.AddPart({0, 0, "Content-Type: text/plain", "body"});
    record.chosenPart = 1;
    ASSERT_TRUE(inbox.Append(record));
}

class MenusTest : public MainWindowTest {
protected:
    void TearDown() override {
        if (window) {
            window->UpdateThread = nullptr;
            window->CheckThreadLimit = 10;
            window->CheckManager->StopAllAndWait();
        }
        SetHelpHandler(nullptr);
        MainWindowTest::TearDown();
    }

    // One account "Work" with inbox rows (unread normal, read spam, read
    // possible spam), one killed and one deleted row; the window started.
    int32_t StartWithMessages() {
        const int32_t id = MakeAccount("Work");
        StoreMessage(id, 0, 0, false, "From: Ann <ann@example.org>\r\nTo: list@example.net, me@example.net");
        StoreMessage(id, 0, MessageKindSpam, true, "Subject: spam");
        StoreMessage(id, 0, MessageKindPossibleSpam, true, "Subject: maybe");
        StoreMessage(id, 2, 0, false, "Subject: killed");
        StoreMessage(id, 1, 0, false, "Subject: deleted");
        WriteCounters(id, {3, 1, 1}, {1, 1, 1});
        EXPECT_EQ(Start(), ecNormal);
        return id;
    }

    void Select(int flat) { SelectTreeNode(*window, flat); }
    // Selects the rows whose subject (or sender) holds the text; all rows
    // for "*".
    void SelectRows(const std::vector<std::string>& texts) {
        QItemSelectionModel* selection = window->lvwMessageView->selectionModel();
        selection->clearSelection();
        for (int r = 0; r < window->MessageListModel->rowCount(); ++r) {
            const auto& row = window->MessageListModel->Row(r);
            for (const std::string& text : texts)
                if (row.Subject.find(text) != std::string::npos || row.From.find(text) != std::string::npos)
                    selection->select(window->MessageListModel->index(r, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        QApplication::processEvents();
    }
    // A check is pending for the account: the limit of simultaneous checks
    // is 0, so the request waits.
    void HoldCheck(int32_t id) {
        window->CheckThreadLimit = 0;
        window->CheckAccount(id);
        ASSERT_TRUE(window->CheckManager->IsChecking());
    }
    void EndChecks() {
        window->CheckManager->StopAllAndWait();
        window->CheckThreadLimit = 10;
    }

    // Runs the command; whenever a dialog of type T is the active modal
    // window, inspect sees it and then it is rejected (unless inspect ended
    // it). The number of dialogs seen.
    template <class T>
    int WithDialog(const std::function<void()>& command, const std::function<void(T&)>& inspect = {}) {
        int seen = 0;
        QTimer timer;
        timer.setInterval(5);
        QObject::connect(&timer, &QTimer::timeout, [&] {
            auto* dialog = dynamic_cast<T*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible()) return;
            ++seen;
            if (inspect) inspect(*dialog);
            if (dialog->isVisible()) dialog->reject();
        });
        timer.start();
        command();
        timer.stop();
        return seen;
    }
};

struct TExpect {
    const char* action;
    bool enabled;
    bool visible = true;
};

void ExpectActions(TfrmMain& window, const std::vector<TExpect>& expected) {
    for (const TExpect& e : expected) {
        auto* action = window.findChild<QAction*>(e.action);
        ASSERT_NE(action, nullptr) << e.action;
        EXPECT_EQ(action->isEnabled(), e.enabled) << e.action;
        EXPECT_EQ(action->isVisible(), e.visible) << e.action;
    }
}

}  // namespace

TEST_F(MenusTest, MessageMenuOffersByNodeRowsMarkCheckingAndUpdating) {
    const int32_t id = StartWithMessages();
    const int account = 12;
    struct Case {
        const char* name;
        int node;
        std::vector<std::string> rows;
        bool checking;
        bool updating;
        std::vector<TExpect> expected;
        const char* deleteCaption;
    };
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
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(c.node);
        SelectRows(c.rows);
        if (c.checking) HoldCheck(id);
        window->UpdateThread = c.updating ? reinterpret_cast<TCheckForUpdates*>(window.get()) : nullptr;
        emit window->pmnuMessageView->aboutToShow();
        ExpectActions(*window, c.expected);
        EXPECT_EQ(window->actnMessageDelete->text().toStdString(), c.deleteCaption);
        window->UpdateThread = nullptr;
        if (c.checking) EndChecks();
    }
}

TEST_F(MenusTest, AccountMenuOnAllAccountsAndAccountsWithProgramsAndPages) {
    const int32_t neither = MakeAccount("Neither");
    const int32_t program = MakeAccount("Program", [](TAccountRecord& r) { r.General.MailProgramPath = "/usr/bin/true"; });
    const int32_t page = MakeAccount("Page", [](TAccountRecord& r) { r.WebpageUrl = "https://mail.example.org/"; });
    const int32_t both = MakeAccount("Both", [](TAccountRecord& r) {
        r.General.MailProgramPath = "/usr/bin/true";
        r.WebpageUrl = "https://mail.example.org/";
    });
    AddMessage(program, "gone", 1);
    WriteCounters(program, {0, 1, 0}, {0, 0, 0});
    ASSERT_EQ(Start(), ecNormal);
    TAccountRecord stored;
    ASSERT_TRUE(TAccountsFile().FindById(stored, both));
    const QString programName = QString::fromStdString(stored.General.MailProgramName);
    const QString pageName = QString::fromStdString(stored.WebpageName);
    ASSERT_FALSE(programName.isEmpty());
    ASSERT_FALSE(pageName.isEmpty());

    struct Case {
        const char* name;
        int node;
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
    for (QMenu* menu : {window->mnuAccount, window->pmnuAccountView}) {
        const bool popup = menu == window->pmnuAccountView;
        QAction* runSepBar = popup ? window->pmnuAccountViewRunSepBar : window->mnuAccountRunSepBar;
        QAction* advancedSepBar = popup ? window->pmnuAccountViewAdvancedSepBar : window->mnuAccountAdvancedSepBar;
        QMenu* advanced = popup ? window->pmnuAccountViewAdvanced : window->mnuAccountAdvanced;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (popup ? " (pop-up)" : " (menu bar)"));
            Select(c.node);
            emit menu->aboutToShow();
            EXPECT_EQ(window->actnAccountRunMailProgram->isVisible(), c.run);
            EXPECT_EQ(window->actnAccountBrowseWebpage->isVisible(), c.browse);
            EXPECT_EQ(runSepBar->isVisible(), c.run || c.browse);
            EXPECT_EQ(advancedSepBar->isVisible(), c.advanced);
            EXPECT_EQ(advanced->menuAction()->isVisible(), c.advanced);
            EXPECT_EQ(window->actnAccountCheck->text().toStdString(), c.check);
            EXPECT_EQ(window->actnAccountProperties->isEnabled(), c.advanced);
            EXPECT_EQ(window->actnAccountClearDeletedMail->isEnabled(), c.clearDeleted);
            if (c.run) {
                EXPECT_EQ(window->actnAccountRunMailProgram->text(), programName);
            }
            if (c.browse) {
                EXPECT_EQ(window->actnAccountBrowseWebpage->text(), pageName);
            }
        }
    }

    // Stop Checking follows the selected account's own check.
    window->CheckThreadLimit = 0;
    window->CheckAccount(program);
    Select(24);
    emit window->mnuAccount->aboutToShow();
    EXPECT_TRUE(window->actnAccountStopCheck->isEnabled());
    EXPECT_TRUE(window->actnAccountAdvancedForceStopCheck->isEnabled());
    EXPECT_FALSE(window->actnAccountAdd->isEnabled()) << "account dialogs wait for the checks";
    Select(12);
    emit window->mnuAccount->aboutToShow();
    EXPECT_FALSE(window->actnAccountStopCheck->isEnabled());
    Select(0);
    emit window->mnuAccount->aboutToShow();
    EXPECT_EQ(window->actnAccountStopCheck->text().toStdString(), "&Stop Checking All");
    EXPECT_TRUE(window->actnAccountStopCheck->isEnabled());
    EndChecks();
}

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
        settings.SetMessageViewColToSort(5);
        settings.SetMessageViewColSortDirection(5, 1);
        settings.SetShowEmailAddressItemType(2);
    }
    emit window->mnuTools->aboutToShow();
    EXPECT_TRUE(window->mnuToolsMinimizeOnStartup->isChecked());
    EXPECT_FALSE(window->mnuToolsPopupMessageBoxWhenNewMailComes->isChecked());
    EXPECT_TRUE(window->mnuToolsSuspend->isChecked());
    EXPECT_FALSE(window->mnuToolsRun->menuAction()->isEnabled()) << "no mail program yet";
    EXPECT_TRUE(window->mnuToolsOptions->isEnabled());

    emit window->mnuView->aboutToShow();
    EXPECT_FALSE(window->mnuViewShowStatusBar->isChecked());
    EXPECT_TRUE(window->mnuViewToolbarShow->isChecked());
    EXPECT_TRUE(window->mnuViewPreviewShowMessageDetails->isChecked());
    EXPECT_TRUE(window->mnuViewPreviewHTMLShowAsFormattedMessageText->isChecked());
    EXPECT_TRUE(window->mnuViewSortByColumn[5]->isChecked());
    EXPECT_FALSE(window->mnuViewSortByColumn[7]->isChecked());
    EXPECT_TRUE(window->mnuViewSortByDesc->isChecked());
    EXPECT_TRUE(window->mnuViewSenderShowNameAndAddress->isChecked());
    EXPECT_FALSE(window->mnuViewSenderShowName->isChecked());

    TSettings().SetMessageViewColSortDirection(5, 0);
    emit window->mnuView->aboutToShow();
    EXPECT_TRUE(window->mnuViewSortByAsc->isChecked());
}

TEST_F(MenusTest, AStaleShortcutDoesNothing) {
    StartWithMessages();
    Select(12 + ndInbox);
    SelectRows({"Ann"});
    emit window->mnuMessage->aboutToShow();
    emit window->mnuMessage->aboutToHide();
    ASSERT_TRUE(window->actnMessageAddFilter->isEnabled());
    ASSERT_TRUE(window->actnMessageKill->isEnabled());

    // Two rows now: Add Filter's rule no longer holds, so Ctrl+F opens nothing.
    SelectRows({"Ann", "spam"});
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    EXPECT_EQ(WithDialog<TfrmAddFilter>([&] {
                  QTest::keyClick(window->lvwMessageView, Qt::Key_F, Qt::ControlModifier);
                  window->actnMessageAddFilter->trigger();
              }),
              0);
    // One row: the same shortcut opens the wizard.
    SelectRows({"Ann"});
    EXPECT_EQ(WithDialog<TfrmAddFilter>([&] { QTest::keyClick(window->lvwMessageView, Qt::Key_F, Qt::ControlModifier); }),
              1);

    // Kill's rule after the shown state went stale: on the account node, in
    // the killed folder and without a selected row it does not hold.
    Select(12 + ndAccount);
    EXPECT_FALSE(window->CommandAllowed(window->actnMessageKill));
    Select(12 + ndKilled);
    SelectRows({"killed"});
    EXPECT_FALSE(window->CommandAllowed(window->actnMessageKill));
    Select(12 + ndInbox);
    SelectRows({});
    EXPECT_FALSE(window->CommandAllowed(window->actnMessageKill));
    SelectRows({"spam"});
    EXPECT_TRUE(window->CommandAllowed(window->actnMessageKill));
    window->hide();
}

TEST_F(MenusTest, DialogCommandsAreRefusedWhileCheckingAndHoldAutomaticChecks) {
    const int32_t id = StartWithMessages();

    // Options: refused while checking; held with OptionsOpen; both restored.
    HoldCheck(id);
    EXPECT_EQ(WithDialog<TfrmOptions>([&] { window->mnuToolsOptionsClick(); }), 0);
    EXPECT_EQ(WithDialog<TfrmFilters>([&] { window->mnuFiltersFiltersClick(); }), 0);
    EXPECT_EQ(WithDialog<TfrmFriends>([&] { window->mnuFiltersFriendsClick(); }), 0);
    // The default account properties and the About box are not refused and hold nothing.
    bool heldMeanwhile = true;
    EXPECT_EQ(WithDialog<TfrmDefaultAccountProperties>([&] { window->mnuToolsDefaultAccountPropertiesClick(); },
                                                      [&](TfrmDefaultAccountProperties&) {
                                                          heldMeanwhile = !window->Schedule().AutoCheckAllowed();
                                                      }),
              1);
    EXPECT_FALSE(heldMeanwhile);
    EXPECT_EQ(WithDialog<TfrmAbout>([&] { window->mnuHelpAboutClick(); }), 1);
    EndChecks();

    bool optionsOpen = false, held = false;
    EXPECT_EQ(WithDialog<TfrmOptions>([&] { window->pmnuTrayIconOptionsClick(); },
                                      [&](TfrmOptions&) {
                                          optionsOpen = window->OptionsOpen;
                                          held = !window->Schedule().AutoCheckAllowed();
                                      }),
              1);
    EXPECT_TRUE(optionsOpen);
    EXPECT_TRUE(held);
    EXPECT_FALSE(window->OptionsOpen);
    EXPECT_TRUE(window->Schedule().AutoCheckAllowed());

    held = false;
    EXPECT_EQ(WithDialog<TfrmFriends>([&] { window->mnuFiltersFriendsClick(); },
                                      [&](TfrmFriends&) { held = !window->Schedule().AutoCheckAllowed(); }),
              1);
    EXPECT_TRUE(held);
    EXPECT_TRUE(window->Schedule().AutoCheckAllowed());

    // A dialog that fails still gives the automatic checks back.
    dialogs.OnImportAccountsWizard = [](QWidget*) -> std::vector<int32_t> { throw std::runtime_error("x"); };
    EXPECT_THROW(window->actnAccountImportExecute(), std::runtime_error);
    EXPECT_TRUE(window->Schedule().AutoCheckAllowed());
}

TEST_F(MenusTest, LabelsWithAMnemonicGiveItToTheirField) {
    // A label that shows "&Address:" instead of underlining the A has no buddy.
    const int32_t id = StartWithMessages();
    dialogs.UseProgramDialogs();
    Select(window->FindAccountNodeIndex(id) + ndInbox);
    SelectRows({"Ann"});
    const std::vector<std::string> none;
    EXPECT_EQ(LabelsShowingAmpersands(window.get()), none);
    const std::pair<const char*, void (TfrmMain::*)()> commands[] = {
        {"options", &TfrmMain::mnuToolsOptionsClick},
        {"default account properties", &TfrmMain::mnuToolsDefaultAccountPropertiesClick},
        {"account properties", &TfrmMain::actnAccountPropertiesExecute},
        {"new account", &TfrmMain::actnAccountAddExecute},
        {"account manager", &TfrmMain::actnAccountManagerExecute},
        {"filters", &TfrmMain::mnuFiltersFiltersClick},
        {"friends", &TfrmMain::mnuFiltersFriendsClick},
        {"new filter", &TfrmMain::actnMessageAddFilterExecute},
        {"forward", &TfrmMain::actnMessageForwardExecute},
        {"password", &TfrmMain::mnuFilePasswordClick},
        {"about", &TfrmMain::mnuHelpAboutClick},
    };
    for (const auto& [name, command] : commands) {
        int seen = WithDialog<QDialog>([&] { (window.get()->*command)(); },
                                       [&](QDialog& dialog) { EXPECT_EQ(LabelsShowingAmpersands(&dialog), none) << name; });
        EXPECT_GE(seen, 1) << name;
    }
}

TEST_F(MenusTest, OptionsSavedAreAppliedToTheWindow) {
    StartWithMessages();
    ASSERT_TRUE(window->mnuViewToolbarShow->isChecked());
    EXPECT_EQ(WithDialog<TfrmOptions>([&] { window->mnuToolsOptionsClick(); },
                                      [&](TfrmOptions& options) {
                                          options.chkShowToolbar->setChecked(false);
                                          options.btnOKClick();
                                      }),
              1);
    EXPECT_FALSE(TSettings().GetShowToolbar());
    EXPECT_FALSE(window->mnuViewToolbarShow->isChecked());
}

// Options in the filters dialog opens the options on their Filtering page,
// and what they saved reaches the window when the filters dialog closes.
TEST_F(MenusTest, TheFiltersDialogsOptionsOpenOnTheFilteringPage) {
    StartWithMessages();
    ASSERT_TRUE(window->mnuViewToolbarShow->isChecked());
    QString page;
    int options = 0;
    EXPECT_EQ(WithDialog<TfrmFilters>([&] { window->mnuFiltersFiltersClick(); },
                                      [&](TfrmFilters& filters) {
                                          options += WithDialog<TfrmOptions>(
                                              [&] { filters.btnOptionsClick(); },
                                              [&](TfrmOptions& dialog) {
                                                  page = dialog.pgctrOptions->currentWidget()->objectName();
                                                  dialog.chkShowToolbar->setChecked(false);
                                                  dialog.btnOKClick();
                                              });
                                      }),
              1);
    EXPECT_EQ(options, 1);
    EXPECT_EQ(page, "tbshtFiltering");
    EXPECT_FALSE(window->mnuViewToolbarShow->isChecked());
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
        std::string address, list;
        bool held = false;
        EXPECT_EQ(WithDialog<TfrmAddEditFriend>([&] { window->actnMessageAddFriend->trigger(); },
                                                [&](TfrmAddEditFriend& editor) {
                                                    held = !window->Schedule().AutoCheckAllowed();
                                                    address = editor.edtCondition->text().toStdString();
                                                    editor.optMailingList->click();
                                                    list = editor.edtCondition->text().toStdString();
                                                }),
                  1);
        EXPECT_TRUE(held);
        EXPECT_EQ(address, c.address);
        EXPECT_EQ(list, c.list);
    }
    EXPECT_TRUE(window->Schedule().AutoCheckAllowed());
}

TEST_F(MenusTest, DialogsRefreshTheWindowAfterwards) {
    StartWithMessages();
    ASSERT_EQ(window->AccountCount, 1);

    // The mail-program manager that changed entries rebuilds Run and Browse.
    dialogs.OnMailProgramManager = [](QWidget*) {
        TProgramsFile programs;
        TProgramRecord record;
        record.Name = "Mailer";
        record.Path = "/usr/bin/true";
        EXPECT_TRUE(programs.AddProgram(record));
        return true;
    };
    window->mnuToolsMailProgramManagerClick();
    ASSERT_EQ(window->mnuToolsRun->actions().size(), 1);
    EXPECT_EQ(window->mnuToolsRun->actions()[0]->text(), "Mailer");
    EXPECT_EQ(window->pmnuTrayIconRun->actions().size(), 1);

    // The import wizard's accounts enter the window; refused while checking.
    int runs = 0;
    bool held = false;
    dialogs.OnImportWizard = [&](QWidget*) {
        ++runs;
        held = !window->Schedule().AutoCheckAllowed();
        TDialogFactory::TImportWizardResult result;
        result.AddedAccountIds = {MakeAccount("Imported")};
        return result;
    };
    HoldCheck(window->AccountInfos.rbegin()->first);
    window->mnuHelpUseWizardClick();
    EXPECT_EQ(runs, 0);
    EndChecks();
    window->mnuHelpUseWizardClick();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(held);
    EXPECT_EQ(window->AccountCount, 2);
    EXPECT_EQ(window->AccountTreeModel->rowCount(), 3);

    // Without a default mail program Run Default Email Program only says so.
    hooks().Reset();
    window->tlbtnMailProgram->trigger();
    EXPECT_EQ(hooks().BoxTexts(),
              std::vector<std::string>{"Please set default email program in 'Email Program Manager' first."});
}

TEST_F(MenusTest, HelpAndWebCommands) {
    const int32_t id = MakeAccount("Work");
    ASSERT_EQ(Start(), ecNormal);
    std::vector<int> contexts;
    SetHelpHandler([&](int context) { contexts.push_back(context); });
    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    for (const char* item : {"mnuHelpContents", "mnuHelpGuidebook", "mnuHelpFAQ", "mnuHelpSoftHomePage",
                             "mnuHelpBWKHomepage", "mnuHelpFAQsOnWebsite", "pmnuTrayIconHelpContents"})
        EXPECT_TRUE(trigger(window.get(), item)) << item;
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(contexts, (std::vector<int>{HelpContentsContext, 1000, 27, HelpContentsContext}));
    EXPECT_EQ(catcher.urls, (std::vector<std::string>{ProductSiteUrl, MakerSiteUrl, FaqUrl}));

    // The Help menu while checking and while the start's update check runs.
    HoldCheck(id);
    emit window->mnuHelp->aboutToShow();
    EXPECT_FALSE(window->mnuHelpCheckForFiltersUpdates->isEnabled());
    EXPECT_FALSE(window->mnuHelpUseWizard->isEnabled());
    EXPECT_TRUE(window->mnuHelpCheckForSoftUpdates->isEnabled());
    window->UpdateThread = reinterpret_cast<TCheckForUpdates*>(window.get());
    emit window->mnuHelp->aboutToShow();
    EXPECT_FALSE(window->mnuHelpCheckForSoftUpdates->isEnabled());
    window->UpdateThread = nullptr;
    EndChecks();
}

TEST_F(MenusTest, ProgramCommandsStartTheAccountsAndTheDefaultProgram) {
    CreateDataFolders();
    const std::string marker = ProgramFolder() + "ran";
    const std::string script = ProgramFolder() + "mailer.sh";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\necho ran >> '" << marker << "'\n";
    }
    ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
    MakeAccount("Work", [&](TAccountRecord& r) {
        r.General.MailProgramPath = script;
        r.WebpageUrl = "https://mail.example.org/";
    });
    {
        TProgramsFile programs;
        int32_t id = -1;
        ASSERT_TRUE(programs.FindIdByPath(ProgramTypeMailProgram, script, id));
        ASSERT_TRUE(programs.SetDefaultProgramId(id));
    }
    ASSERT_EQ(Start(), ecNormal);
    auto runs = [&] {
        std::ifstream in(marker);
        int lines = 0;
        for (std::string line; std::getline(in, line);) ++lines;
        return lines;
    };
    Select(12);
    window->actnAccountRunMailProgram->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs() == 1; }, 10000));
    window->tlbtnMailProgram->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs() == 2; }, 10000));
    EXPECT_TRUE(hooks().boxes.empty());

    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    window->actnAccountBrowseWebpage->trigger();
    // On All Accounts there is nothing to run or browse.
    Select(0);
    window->actnAccountBrowseWebpage->trigger();
    window->actnAccountRunMailProgram->trigger();
    QDesktopServices::unsetUrlHandler("https");
    EXPECT_EQ(catcher.urls, std::vector<std::string>{"https://mail.example.org/"});
    QTest::qWait(200);
    EXPECT_EQ(runs(), 2);
}

TEST_F(MenusTest, TheProgramsDialogCommandsOpenTheirDialogs) {
    // No Wine prefix: the account search finds nothing.
    qputenv("WINEPREFIX", QByteArray::fromStdString(ProgramFolder() + "no-prefix"));
    ASSERT_EQ(Start(), ecNormal);
    dialogs.UseProgramDialogs();
    struct TReset {
        ~TReset() {
            qunsetenv("WINEPREFIX");
        }
    } reset;
    auto is = [](auto* typed) { return [](QWidget* w) { return dynamic_cast<decltype(typed)>(w) != nullptr; }; };
    const std::pair<void (TfrmMain::*)(), std::function<bool(QWidget*)>> commands[] = {
        {&TfrmMain::mnuToolsMailProgramManagerClick, is(static_cast<TfrmMailProgramManager*>(nullptr))},
        {&TfrmMain::mnuToolsWebpageManagerClick, is(static_cast<TfrmWebpageManager*>(nullptr))},
        {&TfrmMain::actnAccountImportExecute, is(static_cast<TfrmImportAccountsWizard*>(nullptr))},
        {&TfrmMain::mnuHelpUseWizardClick, is(static_cast<TfrmFirstUseWizard*>(nullptr))},
    };
    for (size_t i = 0; i < std::size(commands); ++i) {
        bool opened = false;
        QTimer::singleShot(0, [&] {
            QWidget* modal = QApplication::activeModalWidget();
            opened = modal && commands[i].second(modal);
            if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
        });
        (window.get()->*commands[i].first)();
        EXPECT_TRUE(opened) << "command " << i;
    }
}

#include "MenusTest.moc"
