// The first-use wizard driven offscreen: which pages show for which machine
// state (mail programs, default program, accounts, address book, an empty
// "Accounts.dat"), what Next applies on each page by its check boxes, the
// dialogs it opens, and Cancel, Esc and the close box.
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTreeView>
#include <sys/stat.h>

#include "ConfigTestSupport.h"
#include "WinePrefix.h"
#include "config/FirstUseWizardForm.h"
#include "config/MailProgramDetection.h"
#include "filtering/FiltersFile.h"
#include "records/CommonProcs.h"
#include "records/DefaultAccountPropertiesFile.h"
#include "records/ProgramsFile.h"

using filtering::TFiltersFile;

using records::AppInfo;
using records::DataFolderName;
using records::GetAccountsFileName;
using records::GetFullPathUpper;
using records::ProgramTypeMailProgram;
using records::TAccountsFile;
using records::TDefaultAccountPropertiesFile;
using records::TDefaultAccountPropertiesRecord;
using records::TProgramRecord;
using records::TProgramsFile;

using config::SetMailProgramSources;
using config::TMailProgramCandidate;
using config::TMailProgramSources;
using config::TfrmFirstUseWizard;

using namespace configtest;

namespace {

// The record of one pass through the wizard. Tests compare both lists whole, so an extra page or
// dialog fails just as a missing one does. Pages {0, 4} mean a start on page 0, one Next to page 4
// and a second Next that closed the wizard and added nothing.
struct TRun {
    std::vector<int> pages;            // the page shown after the start and after each Next
    std::vector<std::string> dialogs;  // the dialogs opened on the way, each rejected
};

}  // namespace

// The machine state comes from two places: the wine prefix supplies accounts and the address book,
// and Detect supplies mail programs and the mailto handler. A test sets both up first, then builds
// the wizard and usually lets RunThrough click it to the end, since the wizard chooses its pages
// by the state it finds.
class FirstUseWizardTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        wine = std::make_unique<TWinePrefix>(ProgramFolder() + "wine");
        machine = ProgramFolder() + "machine/";
        // Starts with no programs and no handler, so that mail programs of the computer running
        // the tests cannot bring up page 1.
        Detect({}, "");
    }
    void TearDown() override {
        // Takes the replaced sources back. They are set through a free function and not held by
        // the fixture, so they would otherwise outlast this test and point at its folders.
        SetMailProgramSources(std::nullopt);
        wine.reset();
        ConfigTest::TearDown();
    }
    // A program file of the fixture machine; its path as detection gives it.
    std::string Install(const std::string& relative) {
        const std::string path = machine + relative;
        // The path always has a slash, since machine ends in one. "Thunder/thunder" creates the
        // folder "Thunder" below machine before the file is written.
        platform::ForceDirectories(path.substr(0, path.rfind('/')));
        testsupport::WriteWholeFile(path, "#!/bin/sh\n");
        chmod(path.c_str(), 0755);
        return GetFullPathUpper(path);
    }
    // What the detection finds from now on: the known programs (name, path)
    // and the desktop's mailto handler ("" for none).
    void Detect(const std::vector<TMailProgramCandidate>& known, const std::string& handler) {
        // Both folders are made on each call, and the two files below are overwritten, so a later
        // Detect fully replaces an earlier one within the same test.
        platform::ForceDirectories(machine + "config");
        platform::ForceDirectories(machine + "data/applications");
        TMailProgramSources sources;
        sources.Desktop.configFolders = {machine + "config"};
        sources.Desktop.dataFolders = {machine + "data"};
        sources.Candidates = known;
        SetMailProgramSources(sources);
        // Written even without a handler; the entry alone makes nothing the default. The quotes in
        // Exec keep a path with spaces together, and %u is where the desktop puts the mailto
        // address.
        testsupport::WriteWholeFile(machine + "data/applications/mail.desktop",
                                    "[Desktop Entry]\nType=Application\nExec=\"" + handler + "\" %u\n");
        // This association decides whether there is a handler. For "" the file is emptied, which
        // also removes the association that an earlier call left.
        testsupport::WriteWholeFile(machine + "config/mimeapps.list",
                                    handler.empty() ? std::string()
                                                    : "[Default Applications]\nx-scheme-handler/mailto=mail.desktop\n");
    }
    // Clicks Next until the wizard closes; every dialog it opens is rejected
    // and every question answered No. prepare runs on each page before Next.
    TRun RunThrough(TfrmFirstUseWizard& wizard, const std::function<void(int page)>& prepare = {}) {
        TRun run;
        // A dialog opened by Next holds up click() until it is closed, so the answer has to be in
        // place before the first click.
        testsupport::TestNestedDialogs().AnswerEvery([](QDialog& dialog) { dialog.reject(); });
        // The list of opened dialogs keeps growing over several runs in one test. Its size at the
        // start marks where this run's part begins: if an earlier run opened two, this one is
        // copied from index 2.
        const size_t before = testsupport::TestNestedDialogs().opened.size();
        run.pages.push_back(Find<QStackedWidget>(&wizard, "pgctrWizard")->currentIndex());
        // The longest way, pages 0 to 4, takes five clicks. The limit of ten ends the loop when
        // the wizard sticks on a page, so the comparison of pages fails instead of the test
        // hanging.
        for (int guard = 0; guard < 10 && wizard.result() != QDialog::Accepted; ++guard) {
            if (prepare) prepare(Find<QStackedWidget>(&wizard, "pgctrWizard")->currentIndex());
            Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
            // The click that closes the wizard leads to no new page, so nothing is recorded for
            // it.
            if (wizard.result() != QDialog::Accepted)
                run.pages.push_back(Find<QStackedWidget>(&wizard, "pgctrWizard")->currentIndex());
        }
        const auto& opened = testsupport::TestNestedDialogs().opened;
        run.dialogs.assign(opened.begin() + static_cast<std::ptrdiff_t>(before), opened.end());
        // Removes the standing answer, so that a dialog opened later in the test is not rejected
        // unnoticed.
        testsupport::TestNestedDialogs().AnswerEvery(nullptr);
        return run;
    }

    std::unique_ptr<TWinePrefix> wine;
    std::string machine;
};

TEST_F(FirstUseWizardTest, PagesFollowTheMachineState) {
    const std::string thunder = Install("Thunder/thunder");
    // Pages 0 and 4 show in every case. Page 1 needs a found program or a default one, page 2 an
    // account in the prefix and page 3 an address book. frmAddAccount opens only when no account
    // is stored or found, frmImportFriendsWizard only when there is no address book, and
    // frmAccountProperties when page 2 has added an account.
    struct TCase {
        const char* name;
        std::vector<TMailProgramCandidate> programs;
        std::string defaultPath;
        bool internetAccount;
        bool addressBook;
        bool accountStored;
        std::vector<int> pages;
        std::vector<std::string> dialogs;
    } cases[] = {
        {"bare machine", {}, "", false, false, false, {0, 4}, {"frmAddAccount", "frmImportFriendsWizard"}},
        {"accounts stored", {}, "", false, false, true, {0, 4}, {"frmImportFriendsWizard"}},
        {"a program", {{"Thunder", thunder}}, "", false, false, true, {0, 1, 4}, {"frmImportFriendsWizard"}},
        // Listed already but not the default: only the default panel shows.
        {"a listed default", {}, thunder, false, false, true, {0, 1, 4}, {"frmImportFriendsWizard"}},
        {"an internet account", {}, "", true, false, false, {0, 2, 4},
         {"frmAccountProperties", "frmImportFriendsWizard"}},
        {"an address book", {}, "", false, true, true, {0, 3, 4}, {}},
        {"everything", {{"Thunder", thunder}}, thunder, true, true, false, {0, 1, 2, 3, 4},
         {"frmAccountProperties"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one program folder, so accounts, programs and filters of the case before
        // are removed. The accounts file is then created anew and stays empty unless the case
        // stores an account.
        platform::DeleteFile(GetAccountsFileName());
        platform::DeleteFile(AppInfo.Folder + DataFolderName + "Programs.dat");
        platform::DeleteFile(TFiltersFile::GetFileName());
        { TAccountsFile create; }
        if (c.accountStored) AddAccount("Stored", "pop.stored.example", "me");
        // True only for "a listed default": its handler is put in the program list beforehand, so
        // that detection has nothing new to offer and just the default remains open.
        if (c.programs.empty() && !c.defaultPath.empty()) {
            TProgramsFile programs;
            TProgramRecord listed;
            listed.Name = "Listed";
            listed.Path = c.defaultPath;
            ASSERT_TRUE(programs.AddProgram(listed));
        }
        // A prefix of its own, in a folder named after the case, keeps accounts and addresses of
        // other cases out. It is declared before the wizard and so outlives it.
        TWinePrefix prefix(ProgramFolder() + c.name);
        if (c.internetAccount) prefix.AddAccount("1", Required("Found", "pop.found.example", "ann"));
        if (c.addressBook) prefix.SetAddressBook({"ann@a.example"});
        Detect(c.programs, c.defaultPath);
        TfrmFirstUseWizard wizard(nullptr, false);
        const TRun run = RunThrough(wizard);
        EXPECT_EQ(run.pages, c.pages);
        EXPECT_EQ(run.dialogs, c.dialogs);
        // The dialogs are all rejected and add nothing, so accounts can only come from page 2 and
        // friends only from page 3.
        EXPECT_EQ(wizard.HasAddedAccounts(), c.internetAccount);
        EXPECT_EQ(wizard.FriendsImported(), c.addressBook);
        // Follows the found programs and not the default: for "a listed default" the default is
        // set, yet the list itself stays the same and this is false.
        EXPECT_EQ(wizard.ProgramsChanged(), !c.programs.empty());
        int32_t defaultId, handlerId = -1;
        {
            TProgramsFile programs;
            // Leaves handlerId at -1 when the program is not in the list.
            programs.FindIdByPath(ProgramTypeMailProgram, thunder, handlerId);
            defaultId = programs.GetDefaultProgramId();
        }
        // The test against -1 is needed because, with neither a default nor a listed program, both
        // ids are -1 and would compare equal. For "a program" Thunder is listed but must not be
        // the default.
        EXPECT_EQ(defaultId != -1 && defaultId == handlerId, !c.defaultPath.empty());
    }
}

TEST_F(FirstUseWizardTest, MailProgramsAndTheDefault) {
    // The handler comes first, named after its folder; "Alpha" is taken.
    const std::string a = Install("Alpha/alpha"), b = Install("Beta/beta"), taken = Install("other/alpha");
    AddAccount("Stored", "pop.stored.example", "me");
    struct TCase {
        const char* name;
        bool checkB, checkA, setDefault;
        // Name and path in stored order. The "Alpha" added beforehand stays first and keeps its
        // name, so the program found under the same name is stored as "Alpha1".
        std::vector<std::pair<std::string, std::string>> entries;
        bool defaultSet;
    } cases[] = {
        // An unchecked default program is added while "set as default" stays checked.
        {"only the default box", false, false, true, {{"Alpha", taken}, {"Beta", b}}, true},
        {"nothing checked", false, false, false, {{"Alpha", taken}}, false},
        {"both, no default", true, true, false, {{"Alpha", taken}, {"Beta", b}, {"Alpha1", a}}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with a program list that holds just the taken "Alpha".
        platform::DeleteFile(AppInfo.Folder + DataFolderName + "Programs.dat");
        {
            TProgramsFile file;
            TProgramRecord record;
            record.Name = "Alpha";
            record.Path = taken;
            ASSERT_TRUE(file.AddProgram(record));
            TDefaultAccountPropertiesFile props;
            TDefaultAccountPropertiesRecord defaults;
            props.ReadRecord(defaults);
            // The defaults file is not deleted between cases. Without this the path stored by
            // "only the default box" would still be there when "nothing checked" expects none.
            defaults.General.MailProgramPath.clear();
            ASSERT_TRUE(props.WriteRecord(defaults));
        }
        // Beta is not among the known programs. It reaches the list only as the mailto handler.
        Detect({{"Alpha", a}}, b);
        TfrmFirstUseWizard wizard(nullptr, true);
        // Just this Next is clicked by hand, because the boxes must be set on page 1. RunThrough
        // then goes on from there.
        Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
        ASSERT_EQ(Find<QStackedWidget>(&wizard, "pgctrWizard")->currentIndex(), 1);
        EXPECT_FALSE(Find<QWidget>(&wizard, "pnlMailProgramList")->isHidden());
        EXPECT_FALSE(Find<QWidget>(&wizard, "pnlDefaultMailProgram")->isHidden());
        EXPECT_EQ(Find<QLabel>(&wizard, "lblDefaultMailProgram")->text().toStdString(), b);
        EXPECT_EQ(ModelRows(Find<QTreeView>(&wizard, "lvwMailProgram")->model()),
                  (std::vector<std::vector<QString>>{{"Beta", QString::fromStdString(b)},
                                                     {"Alpha", QString::fromStdString(a)}}));
        auto* model = Find<QTreeView>(&wizard, "lvwMailProgram")->model();
        // Row 0 is Beta and row 1 Alpha, as the rows checked above show, so checkB belongs to the
        // first index.
        model->setData(model->index(0, 0), c.checkB ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        model->setData(model->index(1, 0), c.checkA ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        Find<QCheckBox>(&wizard, "chkSetAsDefaultMailProgram")->setChecked(c.setDefault);
        RunThrough(wizard);
        EXPECT_EQ(ProgramEntries(), c.entries);
        TDefaultAccountPropertiesRecord defaults;
        {
            TDefaultAccountPropertiesFile file;
            file.ReadRecord(defaults);
        }
        int32_t id = -1, defaultId;
        {
            TProgramsFile file;
            // With "nothing checked" Beta is never added and id stays -1. The comparison below
            // rules that value out, so that a missing program cannot pass as the default.
            file.FindIdByPath(ProgramTypeMailProgram, b, id);
            defaultId = file.GetDefaultProgramId();
        }
        EXPECT_EQ(defaultId == id && id != -1, c.defaultSet);
        // The default is kept twice, as an id in the program list and as a path in the default
        // account properties. Both have to change together or not at all.
        EXPECT_EQ(defaults.General.MailProgramPath, c.defaultSet ? b : "");
        if (c.defaultSet) {
            // The default is now the program's own: nothing new, nothing to show.
            Detect({}, b);
            TfrmFirstUseWizard again(nullptr, true);
            EXPECT_EQ(RunThrough(again).pages, (std::vector<int>{0, 4}));
        }
    }
}

TEST_F(FirstUseWizardTest, AccountsAndAddressesByTheirCheckBoxes) {
    // Takes the name "Work" but has another server and user, so the found "Work" counts as a new
    // account whose name is already in use.
    AddAccount("Work", "pop.old.example", "old");
    wine->AddAccount("1", Required("Work", "pop.work.example", "ann"));
    wine->AddAccount("2", Required("Home", "pop.home.example", "bob"));
    wine->SetAddressBook({"ann@a.example", "bob@b.example"});
    TfrmFirstUseWizard wizard(nullptr, false);
    // Runs before each Next, so the boxes set here are the ones that Next applies on that page.
    const TRun run = RunThrough(wizard, [&](int page) {
        if (page == 2) {
            EXPECT_FALSE(Find<QLabel>(&wizard, "lblSetAccountPasswordPrompt")->isHidden());
            EXPECT_EQ(ModelRows(Find<QTreeView>(&wizard, "lvwAccount")->model()),
                      (std::vector<std::vector<QString>>{{"Work", "pop.work.example", "ann"},
                                                         {"Home", "pop.home.example", "bob"}}));
            // Without this check no frmAccountProperties opens, although two accounts are added.
            Find<QCheckBox>(&wizard, "chkSetAccountPasswordNow")->setChecked(false);
            // Opens frmAddAccount even though accounts were found; in the table of page cases it
            // came only when there were none.
            Find<QCheckBox>(&wizard, "chkAddAccountNow")->setChecked(true);
        }
        if (page == 3) {
            EXPECT_EQ(ModelRows(Find<QTreeView>(&wizard, "lvwAddressSource")->model()),
                      (std::vector<std::vector<QString>>{{"Outlook Express", "2"}}));
            // Likewise brings frmImportFriendsWizard although the address book itself is imported.
            Find<QCheckBox>(&wizard, "chkImportOtherAddressNow")->setChecked(true);
        }
        if (page == 4) {
            // On the last page the work is already done, so the button only closes and there is
            // nothing left to cancel.
            EXPECT_EQ(Find<QPushButton>(&wizard, "btnNextOrFinish")->text(), "&Close");
            EXPECT_FALSE(Find<QPushButton>(&wizard, "btnCancel")->isEnabled());
        }
    });
    EXPECT_EQ(run.pages, (std::vector<int>{0, 2, 3, 4}));
    EXPECT_EQ(run.dialogs, (std::vector<std::string>{"frmAddAccount", "frmImportFriendsWizard"}));
    // The question follows the rejected new-account dialog. It is answered No, which is why
    // frmAddAccount appears just once in the list.
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Continue to add accounts?"});
    ASSERT_EQ(wizard.AddedAccountIds().size(), 2u);
    EXPECT_EQ(ReadAccount(wizard.AddedAccountIds()[0]).AccountName, "old@pop.old.example");
    EXPECT_EQ(ReadAccount(wizard.AddedAccountIds()[1]).AccountName, "Home");
    EXPECT_TRUE(wizard.FriendsImported());
    // Counts the two addresses of the address book. The rejected import wizard adds none.
    EXPECT_EQ(wizard.AddressCount(), 2);
    EXPECT_FALSE(wizard.ProgramsChanged());
}

// Accounts refused for a control character are named in one box, the same
// box the import wizard shows; the clean account is offered and added.
TEST_F(FirstUseWizardTest, AccountsRefusedForAControlCharacterAreNamedInOneBox) {
    struct TCase {
        const char* name;
        bool clean;  // a clean account besides the refused ones
        std::vector<int> pages;
        std::vector<std::string> dialogs;
        std::vector<std::string> added;
    } cases[] = {
        {"with a clean account", true, {0, 2, 4}, {"frmImportFriendsWizard"}, {"Clean"}},
        // Nothing left to import and no account stored: the new-account dialog.
        {"only refused accounts", false, {0, 4}, {"frmAddAccount", "frmImportFriendsWizard"}, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        platform::DeleteFile(GetAccountsFileName());
        { TAccountsFile create; }
        // Forgets the boxes of the case before, so that the first box below is from this run.
        hooks().Reset();
        TWinePrefix prefix(ProgramFolder() + c.name);
        // The doubled backslashes leave registry escapes in the written value. Once decoded, the
        // user name holds a line break, which in POP3 ends one command and starts the next.
        prefix.AddAccount("1", Required("Two commands", "pop.one.example", "ann\\r\\nDELE 1"));
        prefix.AddAccount("2", Required("Cut server", "pop\\0.two.example", "bob"));
        // The SMTP server is an optional value, yet a control character in it refuses the whole
        // account.
        prefix.AddAccount("3", Required("Smtp", "pop.three.example", "cid") + Text("SMTP Server", "smtp\\n.example"));
        if (c.clean) prefix.AddAccount("4", Required("Clean", "pop.clean.example", "dan"));
        TfrmFirstUseWizard wizard(nullptr, false);
        const TRun run = RunThrough(wizard, [&](int page) {
            // With only refused accounts page 2 is never shown, so the checks below run just for
            // the case with a clean account.
            if (page != 2) return;
            EXPECT_EQ(ModelRows(Find<QTreeView>(&wizard, "lvwAccount")->model()),
                      (std::vector<std::vector<QString>>{{"Clean", "pop.clean.example", "dan"}}));
            Find<QCheckBox>(&wizard, "chkSetAccountPasswordNow")->setChecked(false);
        });
        EXPECT_EQ(run.pages, c.pages);
        EXPECT_EQ(run.dialogs, c.dialogs);
        const std::vector<std::string> boxes = hooks().BoxTexts();
        // Stops here when no box came, since boxes[0] and begin() + 1 below need at least one.
        ASSERT_FALSE(boxes.empty());
        // rfind with position 0 looks only at the start of the text, so a result of 0 means that
        // the box begins with these words.
        EXPECT_EQ(boxes[0].rfind("These accounts are not imported, since", 0), 0u) << boxes[0];
        for (const char* name : {"Two commands", "Cut server", "Smtp"})
            EXPECT_NE(boxes[0].find(std::string("\"") + name + "\""), std::string::npos) << name;
        EXPECT_EQ(boxes[0].find("Clean"), std::string::npos);
        // One box: the rest is the new-account dialog's question, when it came.
        EXPECT_EQ(std::vector<std::string>(boxes.begin() + 1, boxes.end()),
                  c.clean ? std::vector<std::string>{} : std::vector<std::string>{"Continue to add accounts?"});
        std::vector<std::string> added;
        // Gives the names in the order in which the accounts were added.
        for (int32_t id : wizard.AddedAccountIds()) added.push_back(ReadAccount(id).AccountName);
        EXPECT_EQ(added, c.added);
    }
}

TEST_F(FirstUseWizardTest, CancelEscAndTheCloseBox) {
    // Runs the wizard once where it may not be cancelled and once where it may. Cancel and Esc
    // follow the flag; the close box works even without it.
    for (bool allowCancel : {false, true}) {
        SCOPED_TRACE(allowCancel);
        TfrmFirstUseWizard wizard(nullptr, allowCancel);
        // Keys go to a shown window, and isVisible below tells something only if the wizard was
        // visible to begin with.
        ShowActive(wizard);
        EXPECT_EQ(Find<QPushButton>(&wizard, "btnCancel")->isEnabled(), allowCancel);
        QTest::keyClick(&wizard, Qt::Key_Escape);
        // Without permission Esc must leave the wizard open. QDialog would reject on that key by
        // itself.
        EXPECT_EQ(wizard.isVisible(), !allowCancel);
        if (!allowCancel) {
            wizard.close();
            EXPECT_FALSE(wizard.isVisible()) << "the close box still ends the run";
            EXPECT_EQ(wizard.result(), QDialog::Rejected);
        }
    }
}
