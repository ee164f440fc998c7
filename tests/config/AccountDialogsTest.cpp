// The account properties dialog, the add-account wizard and the default
// account properties: what they save, what Cancel leaves alone, their page
// rules and the programs-changed flag.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTabWidget>

#include "ConfigTestSupport.h"
#include "config/AccountCommonInfoFrame.h"
#include "config/AccountEventsInfoFrame.h"
#include "config/AccountMailProgramInfoFrame.h"
#include "config/AccountMailServerInfoFrame.h"
#include "config/AccountPropertiesForm.h"
#include "config/AccountReceiveMessagesInfoFrame.h"
#include "config/AccountWebpageInfoFrame.h"
#include "config/AddAccountForm.h"
#include "config/DefaultAccountPropertiesForm.h"
#include "records/DefaultAccountPropertiesFile.h"
#include "records/ProgramsFile.h"

using records::AccountsFileName;
using records::AppInfo;
using records::DataFolderName;
using records::DefaultAccountPropertiesFileName;
using records::ProgramTypeMailProgram;
using records::ProgramsFileName;
using records::SoundsFolderName;
using records::TAccountRecord;
using records::TDefaultAccountPropertiesFile;
using records::TDefaultAccountPropertiesRecord;

using config::TfrmAccountProperties;
using config::TfrmAddAccount;
using config::TfrmDefaultAccountProperties;

using namespace configtest;

namespace {

// Drives the account dialogs as a user would: widgets are found by object name, filled in and
// clicked, and the outcome is read back from the recorded message boxes, the dialog's result and
// the data files. Accounts and programs are put in place with AddAccount, AddProgram and
// MakeProgram before a dialog opens on them. AddAccountTest builds on the same fixture and adds
// helpers for the wizard's first two pages, after which its tests go on with Next. Recorded boxes
// are reset between cases, so that each comparison sees just the boxes of its own step.
QString FocusName(QWidget& window) { return window.focusWidget() ? window.focusWidget()->objectName() : QString(); }

}  // namespace

class AccountDialogsTest : public ConfigTest {
protected:
    // An executable file in the program folder, as a mail program.
    std::string MakeProgram(const std::string& relative) {
        // The relative part is appended as it stands, so ProgramFolder() has to end with a
        // separator. Cutting at the last slash gives the folder to create: "Fresh/run" needs
        // "Fresh" before the file can be written.
        const std::string path = ProgramFolder() + relative;
        platform::ForceDirectories(path.substr(0, path.rfind('/')));
        testsupport::WriteWholeFile(path, "#!/bin/sh\n");
        return path;
    }
};

// First follows the "set as default" buttons, then feeds a table of port texts to CheckData. One
// dialog serves all the cases, and the table's last row is left in the edits for the OK click at
// the end.
TEST_F(AccountDialogsTest, PortDefaultButtonsAndChecks) {
    const int32_t id = AddAccount("Work", "pop.example.com", "alice");
    TfrmAccountProperties dialog(nullptr, false, id);
    ShowActive(dialog);
    EXPECT_EQ(Find<QTabWidget>(&dialog, "pgctrProperties")->currentIndex(), 0) << "opens on General";
    EXPECT_EQ(Find<QLineEdit>(&dialog, "edtIncomingPort")->text(), "110");
    // The buttons are enabled just while the port differs from its default, and a new account
    // starts out with the defaults.
    EXPECT_FALSE(Find<QPushButton>(&dialog, "btnSetIncomingPortAsDefault")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(&dialog, "btnSetOutgoingPortAsDefault")->isEnabled());
    // The button compares text and does not judge it: a wrong number, letters and an empty field
    // all count as different from 110.
    for (const char* text : {"111", "abc", ""}) {
        Find<QLineEdit>(&dialog, "edtIncomingPort")->setText(text);
        EXPECT_TRUE(Find<QPushButton>(&dialog, "btnSetIncomingPortAsDefault")->isEnabled()) << text;
    }
    // The click writes 110 back into the edit, and that change greys the button again.
    Find<QPushButton>(&dialog, "btnSetIncomingPortAsDefault")->click();
    EXPECT_EQ(Find<QLineEdit>(&dialog, "edtIncomingPort")->text(), "110");
    EXPECT_FALSE(Find<QPushButton>(&dialog, "btnSetIncomingPortAsDefault")->isEnabled());

    struct TCase {
        const char* incoming;
        const char* outgoing;
        const char* message;  // nullptr: accepted
        const char* focused;
    };
    // The accepted range is 1 to 65535, tried at both edges: 0 and 65536 are refused, while 65535
    // and 1 pass. Each refused row has one bad port beside a good one, so exactly one message is
    // expected.
    const TCase cases[] = {
        {"-1", "25", "Please enter a valid port of incoming(POP3) server.", "edtIncomingPort"},
        {"abc", "25", "Please enter a valid port of incoming(POP3) server.", "edtIncomingPort"},
        {"", "25", "Please enter a valid port of incoming(POP3) server.", "edtIncomingPort"},
        {"0", "25", "Please enter a valid port of incoming(POP3) server.", "edtIncomingPort"},
        {"65536", "25", "Please enter a valid port of incoming(POP3) server.", "edtIncomingPort"},
        {"99999", "25", "Please enter a valid port of incoming(POP3) server.", "edtIncomingPort"},
        {"110", "x", "Please enter a valid port of outgoing(SMTP) server.", "edtOutgoingPort"},
        {"110", "0", "Please enter a valid port of outgoing(SMTP) server.", "edtOutgoingPort"},
        {"110", "70000", "Please enter a valid port of outgoing(SMTP) server.", "edtOutgoingPort"},
        {"65535", "1", nullptr, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.incoming) + " " + c.outgoing);
        hooks().Reset();
        // Every case starts from the first page. Without this the page check below would pass on
        // the page a former case had brought forward.
        Find<QTabWidget>(&dialog, "pgctrProperties")->setCurrentIndex(0);
        Find<QLineEdit>(&dialog, "edtIncomingPort")->setText(c.incoming);
        Find<QLineEdit>(&dialog, "edtOutgoingPort")->setText(c.outgoing);
        // CheckData is called directly, since an accepted OK would close the dialog that the cases
        // share.
        const bool passed = dialog.CheckData();
        EXPECT_EQ(passed, c.message == nullptr);
        // An accepted row has no message, page or focused edit to compare.
        if (!c.message) continue;
        EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{c.message});
        EXPECT_EQ(Find<QTabWidget>(&dialog, "pgctrProperties")->currentWidget()->objectName(), "tbshtAdvanced");
        EXPECT_EQ(FocusName(dialog), c.focused);
        const auto* refused = Find<QLineEdit>(&dialog, c.focused);
        EXPECT_EQ(refused->selectedText(), refused->text()) << "typing replaces the refused text";
    }
    // The edits still hold 65535 and 1 from the last row, so OK has valid ports to save. An
    // accepted row has to stay last in the table.
    Find<QPushButton>(&dialog, "btnOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const TAccountRecord saved = ReadAccount(id);
    EXPECT_EQ(saved.IncomingPort, 65535);
    EXPECT_EQ(saved.OutgoingPort, 1);
}

// Opens three dialogs in turn on the same account: one cancelled, one saved with a program already
// listed, and one saved with a new program. The order matters, because the third expects to find
// the path the second saved.
TEST_F(AccountDialogsTest, PropertiesSaveOnOkAndNothingOnCancel) {
    const std::string existing = MakeProgram("Listed/run");
    AddProgram(ProgramTypeMailProgram, "Listed", existing);
    const std::string fresh = MakeProgram("Fresh/run");
    const int32_t id = AddAccount("Work", "pop.example.com", "alice");
    AddAccount("Home", "mail.example.org", "bob");
    // The files are read after the setup and before the first dialog. Comparing whole files finds
    // a write to any record, including that of the second account, and not just to the fields
    // changed below.
    const std::string accountsBefore = DataFileBytes(AccountsFileName);
    const std::string programsBefore = DataFileBytes(ProgramsFileName);
    {
        TfrmAccountProperties dialog(nullptr, false, id);
        Find<QLineEdit>(&dialog, "edtAccountName")->setText("Changed");
        Find<QComboBox>(&dialog, "cboMailProgram")->setEditText(QString::fromStdString(fresh));
        Find<QComboBox>(&dialog, "cboWebpage")->setEditText("https://webmail.example.com/");
        Find<QCheckBox>(&dialog, "chkActive")->setChecked(false);
        Find<QPushButton>(&dialog, "btnCancel")->click();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        // The new path was typed but not saved, so the caller has no reason to reload its list of
        // programs.
        EXPECT_FALSE(dialog.ProgramsChanged());
    }
    EXPECT_EQ(DataFileBytes(AccountsFileName), accountsBefore);
    EXPECT_EQ(DataFileBytes(ProgramsFileName), programsBefore);

    {
        // An already listed program leaves the flag clear.
        TfrmAccountProperties dialog(nullptr, false, id);
        Find<QComboBox>(&dialog, "cboMailProgram")->setEditText(QString::fromStdString(existing));
        Find<QPushButton>(&dialog, "btnOK")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_FALSE(dialog.ProgramsChanged());
    }
    {
        TfrmAccountProperties dialog(nullptr, false, id);
        // The path saved by the dialog before is shown again, which proves that it reached the
        // account's record.
        EXPECT_EQ(Find<QComboBox>(&dialog, "cboMailProgram")->currentText().toStdString(), existing);
        // The blanks around the name are trimmed on saving: the record read back below holds
        // "Changed".
        Find<QLineEdit>(&dialog, "edtAccountName")->setText("  Changed  ");
        Find<QComboBox>(&dialog, "cboMailProgram")->setEditText(QString::fromStdString(fresh));
        Find<QComboBox>(&dialog, "cboWebpage")->setEditText("https://webmail.example.com/");
        Find<QCheckBox>(&dialog, "chkActive")->setChecked(false);
        Find<QPushButton>(&dialog, "btnOK")->click();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // The new path was not yet listed, so saving adds an entry and sets the flag.
        EXPECT_TRUE(dialog.ProgramsChanged());
    }
    const TAccountRecord saved = ReadAccount(id);
    EXPECT_EQ(saved.AccountName, "Changed");
    EXPECT_FALSE(saved.Active);
    EXPECT_EQ(saved.General.MailProgramPath, fresh);
    EXPECT_EQ(saved.WebpageUrl, "https://webmail.example.com/");
    // One entry was there at the start; the new program and the web page address add one each,
    // which makes three.
    EXPECT_EQ(ProgramEntries().size(), 3u);
}

// The second constructor argument is true only here. It makes the dialog open on the server page
// with the cursor in the password field, where the other tests pass false and the dialog opens on
// its first page.
TEST_F(AccountDialogsTest, FocusPasswordModeOpensOnTheServerTab) {
    const int32_t id = AddAccount("Imported", "pop.example.com", "alice");
    TfrmAccountProperties dialog(nullptr, true, id);
    ShowActive(dialog);
    EXPECT_EQ(Find<QTabWidget>(&dialog, "pgctrProperties")->currentWidget()->objectName(), "tbshtServer");
    EXPECT_EQ(FocusName(dialog), "edtIncomingPassword");
}

TEST_F(AccountDialogsTest, AProgramWhoseNameIsTakenIsAddedUnderAUniqueName) {
    // Both paths give the name "Mailer": the record write alone would drop the new one.
    AddProgram(ProgramTypeMailProgram, "Mailer", MakeProgram("a/Mailer/run"));
    // The entry's name comes from the folder that holds the program, not from the file name "run".
    // The two folders differ only in their parent, so the names clash while the paths do not.
    const std::string second = MakeProgram("b/Mailer/run");
    TfrmDefaultAccountProperties dialog(nullptr);
    Find<QComboBox>(&dialog, "cboMailProgram")->setEditText(QString::fromStdString(second));
    Find<QPushButton>(&dialog, "btnOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.ProgramsChanged());
    const auto entries = ProgramEntries();
    ASSERT_EQ(entries.size(), 2u);
    // The first entry keeps its place and its name; the new one follows it, with a 1 added to make
    // its name unique.
    EXPECT_EQ(entries[1], std::make_pair(std::string("Mailer1"), second));
    TDefaultAccountPropertiesRecord stored;
    TDefaultAccountPropertiesFile file;
    file.ReadRecord(stored);
    // The record stores the path and not the entry's name, so renaming the entry does not touch
    // it.
    EXPECT_EQ(stored.General.MailProgramPath, second);
}

// A new program that cannot be added to "Programs.dat" (the disk is full):
// one box says so and the dialog stays open with nothing written, since the
// record would lose the path; with room again OK saves both.
TEST_F(AccountDialogsTest, AProgramEntryThatCannotBeWrittenIsReportedAndNothingIsSaved) {
    AddProgram(ProgramTypeMailProgram, "Listed", MakeProgram("Listed/run"));
    const int32_t id = AddAccount("Work", "pop.example.com", "alice");
    const std::string fresh = MakeProgram("Fresh/run");
    const std::string programsFile = AppInfo.Folder + DataFolderName + ProgramsFileName;
    // Three files are remembered because each dialog writes a record of its own beside the program
    // list. When the list cannot be written, neither record may change.
    const std::string accountsBefore = DataFileBytes(AccountsFileName);
    const std::string defaultsBefore = DataFileBytes(DefaultAccountPropertiesFileName);
    const std::string programsBefore = DataFileBytes(ProgramsFileName);
    // The box names the file without its folder. Comparing the whole list of boxes also proves
    // that there is no second one.
    const std::vector<std::string> box = {"The entry could not be written to \"" + ProgramsFileName + "\"."};
    // Opening is put off to a function, so that a dialog is made only when its turn comes, after
    // the boxes were reset. The first entry is used again at the end.
    struct TDialog {
        const char* name;
        std::function<std::unique_ptr<QDialog>()> open;
    };
    const TDialog dialogs[] = {
        {"account properties",
         [&] {
             // The dialog is made as its own type and then handed over as a QDialog, so the loop
             // can treat both alike. The new path is already typed in; only the OK click is left
             // to do. The functions hold id and fresh by reference, so both have to outlive the
             // table.
             auto dialog = std::make_unique<TfrmAccountProperties>(nullptr, false, id);
             Find<QComboBox>(dialog.get(), "cboMailProgram")->setEditText(QString::fromStdString(fresh));
             return std::unique_ptr<QDialog>(std::move(dialog));
         }},
        {"default properties",
         [&] {
             auto dialog = std::make_unique<TfrmDefaultAccountProperties>(nullptr);
             Find<QComboBox>(dialog.get(), "cboMailProgram")->setEditText(QString::fromStdString(fresh));
             return std::unique_ptr<QDialog>(std::move(dialog));
         }},
    };
    for (const TDialog& d : dialogs) {
        SCOPED_TRACE(d.name);
        hooks().Reset();
        std::unique_ptr<QDialog> dialog = d.open();
        auto* ok = dialog->findChild<QPushButton*>("btnOK");
        // findChild gives a null pointer when no such button exists, and the click below would
        // then crash instead of failing the test.
        ASSERT_NE(ok, nullptr);
        {
            // The limit is the present length of the program list, so an added entry has no room
            // while what is already there still fits. The limit is confined to this block, since
            // the comparisons and the later save must run without it.
            testsupport::FileSizeLimit full(static_cast<uint64_t>(platform::FileSize(programsFile)));
            ok->click();
        }
        EXPECT_EQ(hooks().BoxTexts(), box);
        // The result of a dialog that was not closed is not Accepted either, so this holds while
        // it stays open.
        EXPECT_NE(dialog->result(), QDialog::Accepted);
        EXPECT_EQ(DataFileBytes(AccountsFileName), accountsBefore);
        EXPECT_EQ(DataFileBytes(DefaultAccountPropertiesFileName), defaultsBefore);
        EXPECT_EQ(DataFileBytes(ProgramsFileName), programsBefore);
    }
    // With room again.
    hooks().Reset();
    // This is a new dialog, as those of the loop were destroyed at the end of their turns. The
    // path is typed in afresh by the same function.
    std::unique_ptr<QDialog> dialog = dialogs[0].open();
    dialog->findChild<QPushButton*>("btnOK")->click();
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_TRUE(hooks().BoxTexts().empty());
    EXPECT_EQ(ReadAccount(id).General.MailProgramPath, fresh);
}

// The connection type and the dial-up entry are stored in the defaults record but are not touched
// in the dialog here. Saving another setting must carry them over unchanged.
TEST_F(AccountDialogsTest, DefaultPropertiesKeepTheConnectionFields) {
    {
        TDefaultAccountPropertiesRecord defaults;
        TDefaultAccountPropertiesFile file;
        // The record is read before two of its fields are changed, so that writing it back keeps
        // all the others.
        file.ReadRecord(defaults);
        defaults.General.ConnectionType = 1;
        defaults.General.DialUpEntry = "DSL";
        ASSERT_TRUE(file.WriteRecord(defaults));
    }
    const std::string before = DataFileBytes(DefaultAccountPropertiesFileName);
    {
        TfrmDefaultAccountProperties dialog(nullptr);
        (Find<QRadioButton>(&dialog, "optHeader"))->click();
        // The mode was changed before Cancel, so the file would differ if the click on the option
        // alone had saved anything.
        Find<QPushButton>(&dialog, "btnCancel")->click();
    }
    EXPECT_EQ(DataFileBytes(DefaultAccountPropertiesFileName), before);
    TfrmDefaultAccountProperties dialog(nullptr);
    dialog.show();
    (Find<QRadioButton>(&dialog, "optHeader"))->click();
    Find<QPushButton>(&dialog, "btnOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(dialog.ProgramsChanged());
    TDefaultAccountPropertiesRecord stored;
    TDefaultAccountPropertiesFile file;
    file.ReadRecord(stored);
    // "Header only" is stored as 2. The two connection fields below must still hold what was
    // written at the start.
    EXPECT_EQ(stored.General.RetrieveMode, 2);
    EXPECT_EQ(stored.General.ConnectionType, 1);
    EXPECT_EQ(stored.General.DialUpEntry, "DSL");
}

// Carries the helpers for the wizard's tests. They fill in a page but do not press Next, so a test
// can change a field first or look at the page before it moves on.
class AddAccountTest : public AccountDialogsTest {
protected:
    // These are the texts page 1 needs before Next lets it pass. The account name is a parameter
    // because the tests use it for duplicates and for trimming.
    static void FillIdentity(TfrmAddAccount& wizard, const char* name) {
        Find<QLineEdit>(&wizard, "edtAccountName")->setText(name);
        Find<QLineEdit>(&wizard, "edtRealName")->setText("Alice Example");
        Find<QLineEdit>(&wizard, "edtEmailAddress")->setText("alice@example.com");
    }
    // Enough for page 2 to pass; the password stays empty and the switch for outgoing
    // authentication stays as the wizard set it.
    static void FillServers(TfrmAddAccount& wizard) {
        Find<QLineEdit>(&wizard, "edtIncomingHost")->setText("pop.example.com");
        Find<QLineEdit>(&wizard, "edtIncomingUserName")->setText("alice");
        Find<QLineEdit>(&wizard, "edtOutgoingHost")->setText("smtp.example.com");
    }
    // The stacked widget counts from 0 and the tests count pages from 1, so index 0 is page 1 and
    // the summary at index 5 is page 6.
    static int Page(TfrmAddAccount& wizard) { return Find<QStackedWidget>(&wizard, "pgctrWizard")->currentIndex() + 1; }
};

// Puts a port into one server field at a time and expects Next to stay on page 2, with one box and
// the focus in that field.
TEST_F(AddAccountTest, AServerFieldWithAPortIsRefusedOnItsPage) {
    TfrmAddAccount wizard(nullptr);
    ShowActive(wizard);
    FillIdentity(wizard, "Work");
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    ASSERT_EQ(Page(wizard), 2);
    FillServers(wizard);
    // Only this part of the message is compared, because the text before it depends on the address
    // that was typed.
    const std::string advanced = "the port is set on the Advanced page of the account's properties (Account > Properties).";
    for (const char* field : {"edtIncomingHost", "edtOutgoingHost"}) {
        SCOPED_TRACE(field);
        hooks().Reset();
        auto* edit = Find<QLineEdit>(&wizard, field);
        const QString before = edit->text();
        edit->setText("127.0.0.1:26010");
        Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
        EXPECT_EQ(Page(wizard), 2);
        // The size is asserted first, as the next line reads element 0.
        ASSERT_EQ(hooks().boxes.size(), 1u);
        EXPECT_NE(hooks().boxes[0].text.find(advanced), std::string::npos) << hooks().boxes[0].text;
        EXPECT_EQ(wizard.focusWidget(), edit);
        // The good text is put back, so that the next field is the only one at fault, and so that
        // Next can pass after the loop.
        edit->setText(before);
    }
    hooks().Reset();
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    EXPECT_EQ(Page(wizard), 3);
    EXPECT_TRUE(hooks().boxes.empty());
}

TEST_F(AddAccountTest, BackKeepsEverythingAndNextChecksAgain) {
    TfrmAddAccount wizard(nullptr);
    ShowActive(wizard);
    EXPECT_EQ(Find<QLabel>(&wizard, "lblStepTitle")->text(), "General information");
    EXPECT_FALSE(Find<QPushButton>(&wizard, "btnPrevious")->isEnabled());
    // Nothing has been typed yet, so the first check of page 1, the account name, stops the
    // wizard. Exactly one box shows that the checks end at the first failure.
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    EXPECT_EQ(Page(wizard), 1) << "page 1 is checked";
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Account name can't be empty."});
    FillIdentity(wizard, "Work");
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    EXPECT_EQ(Find<QLabel>(&wizard, "lblStepTitle")->text(), "Mail server information");
    FillServers(wizard);
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    EXPECT_EQ(Page(wizard), 3);
    // Two steps back lead from page 3 to page 1. The host is read while its page is hidden, which
    // shows that going back cleared nothing.
    Find<QPushButton>(&wizard, "btnPrevious")->click();
    Find<QPushButton>(&wizard, "btnPrevious")->click();
    EXPECT_EQ(Page(wizard), 1);
    EXPECT_EQ(Find<QLineEdit>(&wizard, "edtAccountName")->text(), "Work");
    EXPECT_EQ(Find<QLineEdit>(&wizard, "edtIncomingHost")->text(), "pop.example.com");

    // Meanwhile an account of that name appeared: Next checks the file again.
    AddAccount("WORK", "other.example.com", "zed");
    // Drops the box about the empty name from the first click, which would otherwise be in the
    // comparison below.
    hooks().Reset();
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    EXPECT_EQ(Page(wizard), 1);
    // The stored "WORK" and the typed "Work" count as the same name, since case is ignored; the
    // message quotes the name as it was typed.
    EXPECT_EQ(hooks().BoxTexts(),
              std::vector<std::string>{"An account with the name 'Work' already exist. Please enter another one."});
    Find<QPushButton>(&wizard, "btnCancel")->click();
    // -1 means that no account was added, and it remains the answer after Cancel.
    EXPECT_EQ(wizard.NewAccountId(), -1);
}

// Walks through all the pages once for each retrieve mode and compares the summary line by line.
// The wizard is never finished, so the name "Work" stays free for the next case.
TEST_F(AddAccountTest, SummaryShowsThePagesAsTheyStand) {
    const std::string sound = AppInfo.Folder + SoundsFolderName + "new.wav";
    // The file has to exist, because the events page refuses a sound file it cannot find. Its
    // content is not played here.
    testsupport::WriteWholeFile(sound, "RIFF");
    struct TCase {
        const char* mode;
        // An empty text means that the mode has no line count to type, and both boxes are left
        // alone.
        const char* lines;
        bool sound;
        const char* url;
        std::vector<std::string> expected;  // lines 5 to 7 and the events' first two
    };
    const TCase cases[] = {
        {"optAllOrTop", "50", false, "",
         {"Retrieve mode: If the size of message is not larger than 10 Kbytes, retrieve complete message; otherwise "
          "only retrieve top 50 lines.",
          "Associated email program: Nothing", "Associated webpage: Nothing",
          "Whether play a sound when receive new emails: No",
          "Whether play a sound when receive possible spams: No"}},
        {"optTop", "25", true, "https://webmail.example.com/",
         {"Retrieve mode: Only retrieve top 25 lines.", "Associated email program: Nothing",
          "Associated webpage: https://webmail.example.com/", "Whether play a sound when receive new emails: Yes",
          "Play the sound file when receive new emails: " + sound}},
        {"optHeader", "", false, "",
         {"Retrieve mode: Only retrieve header information.", "Associated email program: Nothing",
          "Associated webpage: Nothing", "Whether play a sound when receive new emails: No",
          "Whether play a sound when receive possible spams: No"}},
        {"optAll", "", false, "",
         {"Retrieve mode: Retrieve complete message.", "Associated email program: Nothing",
          "Associated webpage: Nothing", "Whether play a sound when receive new emails: No",
          "Whether play a sound when receive possible spams: No"}},
    };
    {
        TDefaultAccountPropertiesRecord defaults;
        TDefaultAccountPropertiesFile file;
        file.ReadRecord(defaults);
        // The wizard starts from the stored defaults, so they are fixed first: silent events give
        // the "No" lines, and the limit of 10 gives the "10 Kbytes" in the first row's text.
        for (auto& event : defaults.General.Events) event.SoundEnabled = false;
        defaults.General.RetrieveAllMaxKB = 10;
        ASSERT_TRUE(file.WriteRecord(defaults));
    }
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mode);
        TfrmAddAccount wizard(nullptr);
        ShowActive(wizard);
        FillIdentity(wizard, "Work");
        Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
        FillServers(wizard);
        Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
        Find<QRadioButton>(&wizard, c.mode)->click();
        // Two of the modes have a line count, each in a box of its own, so the text must go into
        // the box that belongs to the chosen mode.
        if (*c.lines) {
            (std::string(c.mode) == "optTop" ? Find<QComboBox>(&wizard, "cboTopMsgLines")
                                             : Find<QComboBox>(&wizard, "cboAllOrTopMsgLines"))
                ->setEditText(c.lines);
        }
        // Each Next click moves on one page: this one leaves page 3 for the mail program and web
        // page, the next leads to the events on page 5, and the last to the summary on page 6.
        Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
        Find<QComboBox>(&wizard, "cboWebpage")->setEditText(c.url);
        Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
        if (c.sound) {
            Find<QCheckBox>(&wizard, "chkPlaySound")->setChecked(true);
            Find<QLineEdit>(&wizard, "edtSoundFile")->setText(QString::fromStdString(sound));
        }
        Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
        ASSERT_EQ(Page(wizard), 6);
        EXPECT_EQ(Find<QLabel>(&wizard, "lblStepTitle")->text(), "Summary information");
        EXPECT_EQ(Find<QPushButton>(&wizard, "btnNextOrFinish")->text(), "&Finish");
        const QStringList shown = Find<QPlainTextEdit>(&wizard, "mmSummaryInfo")->toPlainText().split('\n');
        std::vector<std::string> lines;
        for (const QString& line : shown) lines.push_back(line.toStdString());
        // Asserted before the ranges below are cut out: with fewer than 12 lines the iterators
        // would run past the end.
        ASSERT_GE(lines.size(), 12u);
        // The first seven lines come from pages 1 and 2, which are filled in alike for every case.
        const std::vector<std::string> head(lines.begin(), lines.begin() + 7);
        EXPECT_EQ(head, (std::vector<std::string>{"Account name: Work", "User name: Alice Example",
                                                  "Email address: alice@example.com",
                                                  "Incoming server address: pop.example.com",
                                                  "User name on incoming server: alice",
                                                  "Outgoing server address: smtp.example.com",
                                                  "Outgoing server requires authentication: Yes"}));
        // The lines at index 7 to 11 are the retrieve mode, the program, the web page and the
        // first two lines about events.
        const std::vector<std::string> rest(lines.begin() + 7, lines.begin() + 12);
        EXPECT_EQ(rest, c.expected);
        // Seven lines, three more and one for each of five events make 15. An event with a sound
        // adds a line naming its file, which makes 16.
        EXPECT_EQ(lines.size(), c.sound ? 16u : 15u);
    }
}

TEST_F(AddAccountTest, FinishAddsTheAccountWithTheNewAccountDefaults) {
    {
        TDefaultAccountPropertiesRecord defaults;
        TDefaultAccountPropertiesFile file;
        file.ReadRecord(defaults);
        // These values are not typed anywhere in the wizard below, yet the account is expected to
        // carry them: they must come from the stored defaults.
        defaults.General.ServerTimeout = 120;
        defaults.General.ConnectionType = 1;
        defaults.General.DialUpEntry = "DSL";
        ASSERT_TRUE(file.WriteRecord(defaults));
    }
    const std::string program = MakeProgram("Mailer/run");
    TfrmAddAccount wizard(nullptr);
    ShowActive(wizard);
    FillIdentity(wizard, "  Work  ");
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    FillServers(wizard);
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    (Find<QRadioButton>(&wizard, "optTop"))->click();
    Find<QComboBox>(&wizard, "cboTopMsgLines")->setEditText("25");
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    // The answer of the file dialog has to be lined up before Browse is clicked, because the click
    // asks for it at once.
    hooks().setNextFileName(program);
    Find<QPushButton>(&wizard, "btnMailProgramBrowse")->click();
    // Three clicks from page 4: to the events, to the summary, and then Finish, which is the same
    // button under another caption.
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    // Asserted, since the record is read by this id below and -1 belongs to no account.
    ASSERT_NE(wizard.NewAccountId(), -1);
    // The program chosen with Browse was not listed before, so finishing adds it to the list.
    EXPECT_TRUE(wizard.ProgramsChanged());
    const TAccountRecord saved = ReadAccount(wizard.NewAccountId());
    EXPECT_EQ(saved.AccountName, "Work");
    EXPECT_EQ(saved.IncomingHost, "pop.example.com");
    // "Top lines only" is stored as 1, with its count of 25 in TopLines.
    EXPECT_EQ(saved.General.RetrieveMode, 1);
    EXPECT_EQ(saved.General.TopLines, 25);
    EXPECT_EQ(saved.General.MailProgramPath, program);
    EXPECT_TRUE(saved.Active);
    // From here on the values were not chosen on any page: they are the starting values of a new
    // account, apart from the timeout and the connection type, which come from the defaults
    // written above.
    EXPECT_EQ(saved.IncomingPort, 110);
    EXPECT_EQ(saved.OutgoingPort, 25);
    EXPECT_EQ(saved.OutgoingServerRequiresAuthentication, 1);
    EXPECT_TRUE(saved.OutgoingSameAsIncoming);
    EXPECT_FALSE(saved.UseOwnCheckingSettings);
    EXPECT_EQ(saved.IntervalMinutes, 10);
    EXPECT_TRUE(saved.CheckOnStartup);
    EXPECT_FALSE(saved.UseOwnConnectionSettings);
    EXPECT_EQ(saved.General.ServerTimeout, 120);
    EXPECT_EQ(saved.General.ConnectionType, 1);
}
