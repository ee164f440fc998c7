// The account import: the registry reader's value table (required values,
// byte lengths, kinds, dial-up, SMTP log-on, skipped accounts), accounts
// already present, the importer's Import, and the wizard's pages, warnings,
// Back, Finish with unique names and the password dialogs.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTreeView>

#include "ConfigTestSupport.h"
#include "WinePrefix.h"
#include "config/AccountMailServerInfoFrame.h"
#include "config/AccountPropertiesForm.h"
#include "config/ImportAccounts.h"
#include "config/ImportAccountsWizardForm.h"

using records::TAccountRecord;
using records::TAccountsFile;

using config::TImportAccountsFromInternetAccount;
using config::TfrmAccountProperties;
using config::TfrmImportAccountsWizard;

using namespace configtest;

namespace {

// Keeps the order of the accounts, so that one comparison checks both which accounts were found
// and their order.
std::vector<std::string> Names(const std::vector<TAccountRecord>& accounts) {
    std::vector<std::string> names;
    for (const TAccountRecord& account : accounts) names.push_back(account.AccountName);
    return names;
}

// Opens the accounts file anew and walks it in stored order, so the result is what was really
// written and not what a wizard or reader holds in memory.
std::vector<std::string> StoredNames() {
    std::vector<std::string> names;
    TAccountsFile file;
    TAccountRecord record;
    for (file.First(); !file.Eof(); file.Next()) {
        file.Read(record);
        names.push_back(record.AccountName);
    }
    return names;
}

// Reads the boxes through the model, without the view. The check box is in column 0, and a row
// without a check state would give 0, which is Qt::Unchecked.
std::vector<Qt::CheckState> CheckStates(const QAbstractItemModel* model) {
    std::vector<Qt::CheckState> states;
    for (int row = 0; row < model->rowCount(); ++row)
        states.push_back(static_cast<Qt::CheckState>(model->index(row, 0).data(Qt::CheckStateRole).toInt()));
    return states;
}

}  // namespace

// The prefix holds the registry that the importer reads. A test writes account keys with
// AddAccount and then either calls the reader directly, mostly through Found, or clicks through
// the wizard, which reads the registry by itself.
class ImportAccountsTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        wine = std::make_unique<TWinePrefix>(ProgramFolder() + "wine");
    }
    // The prefix lies below the program folder, so it is released before the base class ends its
    // own set-up.
    void TearDown() override {
        wine.reset();
        ConfigTest::TearDown();
    }
    // Reads the accounts and checks on every call that the returned count fits the list and that
    // no passwords are announced.
    std::vector<TAccountRecord> Found() {
        TImportAccountsFromInternetAccount reader;
        std::vector<TAccountRecord> accounts;
        // Starts as true, so the false expected below must have been set by GetAccounts.
        bool includesPasswords = true;
        const int count = reader.GetAccounts("ignored", accounts, includesPasswords);
        EXPECT_EQ(count, static_cast<int>(accounts.size()));
        EXPECT_FALSE(includesPasswords);
        EXPECT_FALSE(reader.IncludesPasswords);
        return accounts;
    }

    std::unique_ptr<TWinePrefix> wine;
};

TEST_F(ImportAccountsTest, ValueTableDecidesWhatIsListed) {
    const std::string e9 = "\\x00e9";  // one character, two bytes of UTF-8
    // The rows sit on both sides of the limits, counted in bytes. A name of 255 is listed and one
    // of 256 is not; a host of 127 is listed and one of 128 is not. A user of 128 or an address of
    // 192 is too long as well. A required value that is empty or of the wrong kind, such as a port
    // given as text, also keeps the account out.
    struct TCase {
        const char* key;
        std::string values;
        bool listed;
    } cases[] = {
        {"01 news", Text("Account Name", "News") + Text("NNTP Server", "news.example"), false},
        {"02 name 255", Required(std::string(255, 'n'), "h02.example", "u"), true},
        {"03 name 256", Required(std::string(256, 'n'), "h03.example", "u"), false},
        {"04 name 128 two-byte characters", Required([&] {
             // 128 characters of two bytes make 256 bytes, the length that row 03 has too. Counted
             // in characters the name would pass.
             std::string s;
             for (int i = 0; i < 128; ++i) s += e9;
             return s;
         }(), "h04.example", "u"), false},
        {"05 host 127", Required("h127", std::string(127, 'h'), "u"), true},
        {"06 host 128", Required("h128", std::string(128, 'h'), "u"), false},
        {"07 user 128", Required("u128", "h07.example", std::string(128, 'u')), false},
        {"08 address 192", Text("Account Name", "a192") + Text("POP3 Server", "h08.example") +
                               Text("POP3 User Name", "u") + Text("SMTP Email Address", std::string(192, 'a')), false},
        {"09 empty name", Required("", "h09.example", "u"), false},
        {"10 port as text", Required("Port text", "h10.example", "u") + Text("POP3 Port", "995"), false},
        {"11 name as number", Number("Account Name", 1) + Text("POP3 Server", "h11.example") +
                                  Text("POP3 User Name", "u") + Text("SMTP Email Address", "u@h11.example"), false},
        {"12 hex timeout", Required("Hex", "h12.example", "u") + "\"POP3 Timeout\"=hex:3c,00,00,00\n", false},
        {"13 long optional texts", Required("Long", "h13.example", "u") + Text("SMTP Display Name", std::string(128, 'd')) +
                                       Text("SMTP Server", std::string(128, 's')), true},
    };
    // The keys begin with two digits, so their order by name is the order of the table.
    for (const TCase& c : cases) wine->AddAccount(c.key, c.values);
    // Listed, in sub-key order, are exactly the cases marked so.
    std::vector<std::string> expected;
    // Collects keys, not account names. Only the number is compared with the result; the names are
    // written out below.
    for (const TCase& c : cases)
        if (c.listed) expected.push_back(c.key);
    const std::vector<TAccountRecord> found = Found();
    ASSERT_EQ(found.size(), expected.size());
    EXPECT_EQ(Names(found), (std::vector<std::string>{std::string(255, 'n'), "h127", "Long"}));
    // The list is indexed next, so a wrong size has to end the test here.
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[2].RealName, "") << "a display name of 128 bytes is left out";
    // A server of 128 bytes is dropped in the same way. An optional value that is too long does
    // not keep the account out and is not stored cut.
    EXPECT_EQ(found[2].OutgoingHost, "");
}

TEST_F(ImportAccountsTest, OptionalValuesFillTheRecord) {
    // The first account has every optional value. The four after it each leave out or spoil some,
    // to show what stays at its default.
    wine->AddAccount("00000001", Required("Full", "pop.full.example", "ann") + Number("Connection Type", 2) +
                                     Text("Connectoid", "My ISP") + Number("POP3 Port", 995) +
                                     Number("POP3 Secure Connection", 1) + Number("POP3 Skip Account", 1) +
                                     Number("POP3 Timeout", 90) + Text("SMTP Display Name", "Ann Example") +
                                     Number("SMTP Port", 587) + Number("SMTP Secure Connection", 1) +
                                     Text("SMTP Server", "smtp.full.example") + Number("SMTP Use Sicily", 3) +
                                     Text("SMTP User Name", "ann.smtp") + Text("POP3 Password2", "secret"));
    // Connection type 2 without a "Connectoid" names no entry to dial, so the account gets no
    // connection settings of its own.
    wine->AddAccount("00000002", Required("Sicily 2", "h2.example", "u") + Number("SMTP Use Sicily", 2) +
                                     Number("Connection Type", 2));
    // 257 bytes is one too many for the entry name, so the connection settings are left out as a
    // whole while the account is still listed.
    wine->AddAccount("00000003", Required("Sicily 1", "h3.example", "u") + Number("SMTP Use Sicily", 1) +
                                     Number("Connection Type", 2) + Text("Connectoid", std::string(257, 'c')));
    // 256 bytes is the longest entry name that is taken.
    wine->AddAccount("00000004", Required("Dial 256", "h4.example", "u") + Number("Connection Type", 2) +
                                     Text("Connectoid", std::string(256, 'c')));
    // The entry name is passed over because connection type 0 is not a dial-up connection.
    wine->AddAccount("00000005", Required("Sicily 0", "h5.example", "u") + Number("SMTP Use Sicily", 0) +
                                     Number("Connection Type", 0) + Text("Connectoid", "not used"));
    const std::vector<TAccountRecord> found = Found();
    ASSERT_EQ(found.size(), 5u);
    const TAccountRecord& full = found[0];
    EXPECT_EQ(full.AccountName, "Full");
    EXPECT_EQ(full.IncomingHost, "pop.full.example");
    EXPECT_EQ(full.IncomingUserName, "ann");
    EXPECT_EQ(full.EmailAddress, "ann@pop.full.example");
    EXPECT_TRUE(full.UseOwnConnectionSettings);
    // The two sides number the kinds differently: 2 in the registry becomes 1 in the record.
    EXPECT_EQ(full.General.ConnectionType, 1);
    EXPECT_TRUE(full.General.DialUpIfNotConnected);
    EXPECT_EQ(full.General.DialUpEntry, "My ISP");
    EXPECT_FALSE(full.General.UseOwnDialUpCredentials);
    EXPECT_EQ(full.IncomingPort, 995);
    EXPECT_TRUE(full.IncomingSecureConnection);
    // The flag is turned round: 1 in the registry gives Active as false, and the accounts without
    // the value are active.
    EXPECT_FALSE(full.Active) << "POP3 Skip Account";
    EXPECT_EQ(full.General.ServerTimeout, 90);
    EXPECT_EQ(full.RealName, "Ann Example");
    EXPECT_EQ(full.OutgoingPort, 587);
    EXPECT_TRUE(full.OutgoingSecureConnection);
    EXPECT_EQ(full.OutgoingHost, "smtp.full.example");
    EXPECT_EQ(full.OutgoingServerRequiresAuthentication, 1);
    // This account has SMTP log-on 3 and a user name of its own. The others, with 2, 1 and 0, keep
    // using the incoming log-on.
    EXPECT_FALSE(full.OutgoingSameAsIncoming);
    EXPECT_EQ(full.OutgoingUserName, "ann.smtp");
    // The key does hold a "POP3 Password2" value, so the empty field shows that it is passed over.
    EXPECT_EQ(full.IncomingPassword, "") << "no password is imported";

    // Gives the expected timeout, so that the test does not depend on the number chosen as
    // default.
    TAccountRecord defaults;
    defaults.SetNewAccountDefaults();
    // Starts at 1, because the first account is the one with every value set.
    for (size_t i = 1; i < found.size(); ++i) {
        SCOPED_TRACE(found[i].AccountName);
        EXPECT_EQ(found[i].OutgoingServerRequiresAuthentication, 1);
        EXPECT_TRUE(found[i].OutgoingSameAsIncoming);
        EXPECT_TRUE(found[i].Active);
        EXPECT_EQ(found[i].IncomingPort, 110);
        EXPECT_EQ(found[i].OutgoingPort, 25);
        EXPECT_EQ(found[i].General.ServerTimeout, defaults.General.ServerTimeout);
        // True for one account of the four: type 2 with no entry, type 2 with an entry too long,
        // and type 0 all fall back to the shared settings.
        EXPECT_EQ(found[i].UseOwnConnectionSettings, found[i].AccountName == "Dial 256");
    }
    EXPECT_EQ(found[3].General.DialUpEntry, std::string(256, 'c'));
}

TEST_F(ImportAccountsTest, AccountsPresentAndMissingKeysAreNotListed) {
    {
        // Replaces the fixture's prefix only inside this block, so the accounts added below are
        // found again through wine.
        TWinePrefix none(ProgramFolder() + "empty");  // no accounts key at all
        EXPECT_TRUE(Found().empty());
    }
    AddAccount("Mine", "POP.Mine.Example", "Bob");
    // Server and user equal those of "Mine" except for upper and lower case, so this account
    // counts as present and is not listed.
    wine->AddAccount("b", Required("Same server", "pop.mine.example", "BOB"));
    wine->AddAccount("A", Required("First", "pop.a.example", "a"));
    // Only the name is taken, while server and user are new. That does not make it present, so it
    // is listed.
    wine->AddAccount("c", Required("Mine", "pop.c.example", "c"));
    wine->AddAccount("d", Required("Twin", "pop.twin.example", "t"));
    // The same account as "Twin". Both are listed, because the reader compares with the stored
    // accounts and neither twin is stored yet.
    wine->AddAccount("e", Required("Twin again", "POP.twin.example", "T"));
    EXPECT_EQ(Names(Found()), (std::vector<std::string>{"First", "Mine", "Twin", "Twin again"}))
        << "sub-keys in name order";

    // Import adds what was found, a taken name replaced by the holder's
    // address; the second twin is refused and not counted.
    TImportAccountsFromInternetAccount reader;
    bool includesPasswords = true;
    // Four were found and three are added: once "Twin" is stored, "Twin again" is present.
    EXPECT_EQ(reader.Import("", includesPasswords), 3);
    EXPECT_FALSE(includesPasswords);
    // The third name is built from the stored "Mine", user "Bob" on "POP.Mine.Example", and not
    // from the new account on "pop.c.example".
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Mine", "First", "Bob@POP.Mine.Example", "Twin"}));
    EXPECT_EQ(reader.Import("", includesPasswords), 0) << "a second run finds them present";
}

TEST_F(ImportAccountsTest, WizardWarnsWhenNothingIsFound) {
    TfrmImportAccountsWizard wizard(nullptr);
    EXPECT_FALSE(Find<QPushButton>(&wizard, "btnPrevious")->isEnabled());
    EXPECT_TRUE(Find<QRadioButton>(&wizard, "optInternetAccountType")->isChecked());
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"No account was found to import."});
    // The wizard stays on the first page, so that the other kind can still be chosen.
    EXPECT_EQ(Find<QStackedWidget>(&wizard, "pgctrWizard")->currentIndex(), 0);
    // The other kind reads the same place.
    Find<QRadioButton>(&wizard, "optOutlookExpressAccountType")->setChecked(true);
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    // The boxes add up over the test, so two means one for each Next.
    EXPECT_EQ(hooks().BoxTexts().size(), 2u);
    EXPECT_EQ(Find<QStackedWidget>(&wizard, "pgctrWizard")->currentIndex(), 0);
}

TEST_F(ImportAccountsTest, WizardPagesBackAndFinish) {
    // Another server and user but the same name, so the found "Work" is listed and has to be
    // renamed at Finish.
    AddAccount("Work", "pop.old.example", "old");
    wine->AddAccount("1", Required("Work", "pop.work.example", "ann"));
    wine->AddAccount("2", Required("Home", "pop.home.example", "bob"));
    wine->AddAccount("3", Required("Club", "pop.club.example", "cid"));
    TfrmImportAccountsWizard wizard(nullptr);
    ShowActive(wizard);
    // Fetched before the list is filled and used to the end of the test, so the wizard must refill
    // this model and not put another in its place.
    auto* model = Find<QTreeView>(&wizard, "lvwAccount")->model();
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    ASSERT_EQ(Find<QStackedWidget>(&wizard, "pgctrWizard")->currentIndex(), 1);
    EXPECT_TRUE(Find<QPushButton>(&wizard, "btnPrevious")->isEnabled());
    EXPECT_EQ(ModelRows(model), (std::vector<std::vector<QString>>{{"Work", "pop.work.example", "ann"},
                                                                   {"Home", "pop.home.example", "bob"},
                                                                   {"Club", "pop.club.example", "cid"}}));
    // Every found account starts out marked, so going on without touching the list imports them
    // all.
    EXPECT_EQ(CheckStates(model), std::vector<Qt::CheckState>(3, Qt::Checked));
    EXPECT_EQ(Find<QTreeView>(&wizard, "lvwAccount")->currentIndex().row(), 0);

    // With no mark left, Next must warn, put the focus in the list and stay on its page.
    for (int row = 0; row < 3; ++row) model->setData(model->index(row, 0), Qt::Unchecked, Qt::CheckStateRole);
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    EXPECT_EQ(hooks().BoxTexts(),
              std::vector<std::string>{"Please choose an account that you want to import to this program."});
    EXPECT_EQ(wizard.focusWidget(), Find<QTreeView>(&wizard, "lvwAccount"));
    EXPECT_EQ(Find<QStackedWidget>(&wizard, "pgctrWizard")->currentIndex(), 1);

    // Marks "Work" and "Club" and leaves "Home" out.
    model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    model->setData(model->index(2, 0), Qt::Checked, Qt::CheckStateRole);
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    ASSERT_EQ(Find<QStackedWidget>(&wizard, "pgctrWizard")->currentIndex(), 2);
    EXPECT_EQ(Find<QPushButton>(&wizard, "btnNextOrFinish")->text(), "&Finish");
    // isVisible is true only while the window itself is shown, which is why the wizard was shown
    // at the start.
    EXPECT_TRUE(Find<QCheckBox>(&wizard, "chkSetPasswordNow")->isVisible());
    EXPECT_TRUE(Find<QLabel>(&wizard, "lblSetPasswordPrompt")->isVisible());
    // Back to the list keeps its marks; back to the first page and on reads anew.
    Find<QPushButton>(&wizard, "btnPrevious")->click();
    EXPECT_EQ(CheckStates(model), (std::vector<Qt::CheckState>{Qt::Checked, Qt::Unchecked, Qt::Checked}));
    Find<QPushButton>(&wizard, "btnPrevious")->click();
    EXPECT_FALSE(Find<QPushButton>(&wizard, "btnPrevious")->isEnabled());
    // Added while the first page is open. It can appear in the list only if Next reads the
    // registry again.
    wine->AddAccount("4", Required("Late", "pop.late.example", "dan"));
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    // Reading anew also resets the marks: "Home" was unmarked before and is marked again.
    EXPECT_EQ(CheckStates(model), std::vector<Qt::CheckState>(4, Qt::Checked));
    model->setData(model->index(1, 0), Qt::Unchecked, Qt::CheckStateRole);
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    Find<QCheckBox>(&wizard, "chkSetPasswordNow")->setChecked(false);
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();  // Finish: no dialog opens
    EXPECT_EQ(wizard.result(), QDialog::Accepted);
    EXPECT_TRUE(wizard.AccountsImported());
    // "Home" was unmarked at row 1 and is missing. "Work" was taken, so the new account has the
    // address of the old one as its name.
    EXPECT_EQ(StoredNames(), (std::vector<std::string>{"Work", "old@pop.old.example", "Club", "Late"}));
    ASSERT_EQ(wizard.ImportedAccountIds().size(), 3u);
    // The ids follow the order of the list. The first is checked by its server, since its name was
    // changed.
    EXPECT_EQ(ReadAccount(wizard.ImportedAccountIds()[0]).IncomingHost, "pop.work.example");
    EXPECT_EQ(ReadAccount(wizard.ImportedAccountIds()[2]).AccountName, "Late");
}

TEST_F(ImportAccountsTest, AccountsWhoseTextsHoldControlCharactersAreRefusedByName) {
    // Registry escapes: a user name that would be two POP3 commands, a NUL
    // that a fixed field would cut, and the like in every text taken.
    struct TCase {
        // One digit or letter, so that the keys sort in the order of the table and the refused
        // names can be compared as a list.
        const char* key;
        std::string values;
        // The name shown for a refused account, or nullptr when it is accepted. A line break
        // inside a name is shown as a space, so "Line\nbreak" becomes "Line break". When the name
        // is nothing but a line break, the key "8" is shown in its place.
        const char* named;
    } cases[] = {
        {"1", Required("Two commands", "pop.one.example", "ann\\r\\nDELE 1"), "Two commands"},
        {"2", Required("Cut server", "pop\\0.two.example", "bob"), "Cut server"},
        {"3", Text("Account Name", "Tab address") + Text("POP3 Server", "pop.three.example") +
                  Text("POP3 User Name", "cid") + Text("SMTP Email Address", "cid\\t@x.example"),
         "Tab address"},
        {"4", Required("Bell name", "pop.four.example", "dan") + Text("SMTP Display Name", "Dan\\x0007"),
         "Bell name"},
        {"5", Required("Smtp", "pop.five.example", "eve") + Text("SMTP Server", "smtp\\n.example"), "Smtp"},
        {"6", Required("Smtp user", "pop.six.example", "fay") + Text("SMTP User Name", "fay\\x007f"), "Smtp user"},
        {"7", Required("Line\\nbreak", "pop.seven.example", "gus"), "Line break"},
        {"8", Required("\\r\\n", "pop.eight.example", "hal"), "8"},
        {"9", Required("Dial", "pop.nine.example", "ida") + Number("Connection Type", 2) +
                  Text("Connectoid", "isp\\r"),
         "Dial"},
        {"A", Required("Clean", "pop.clean.example", "joe"), nullptr},
    };
    std::vector<std::string> named;
    for (const TCase& c : cases) {
        wine->AddAccount(c.key, c.values);
        if (c.named) named.push_back(c.named);
    }
    TImportAccountsFromInternetAccount reader;
    std::vector<TAccountRecord> found;
    bool includesPasswords = false;
    reader.GetAccounts("", found, includesPasswords);
    EXPECT_EQ(Names(found), std::vector<std::string>{"Clean"});
    // The comparison also covers the order, which is that of the sub-keys.
    EXPECT_EQ(reader.RefusedAccounts, named);

    // The wizard reads the registry by itself. GetAccounts above stored nothing, so "Clean" is
    // still new to it.
    TfrmImportAccountsWizard wizard(nullptr);
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    // Nine accounts are refused, yet there must be one box for all of them and not one for each.
    ASSERT_EQ(hooks().BoxTexts().size(), 1u);
    const std::string box = hooks().BoxTexts()[0];
    for (const std::string& name : named) EXPECT_NE(box.find("\"" + name + "\""), std::string::npos) << name;
    EXPECT_EQ(box.find("Clean"), std::string::npos);
    // Refused accounts do not stop the wizard: it goes on to the list with the one that is left.
    ASSERT_EQ(Find<QStackedWidget>(&wizard, "pgctrWizard")->currentIndex(), 1);
    EXPECT_EQ(Find<QTreeView>(&wizard, "lvwAccount")->model()->rowCount(), 1);
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    Find<QCheckBox>(&wizard, "chkSetPasswordNow")->setChecked(false);
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    EXPECT_EQ(StoredNames(), std::vector<std::string>{"Clean"});
}

TEST_F(ImportAccountsTest, AccountsWithTextsLongerThanTheirFieldsAreRefusedByName) {
    // Far beyond every field, and long enough to show in the box if a name were not cut.
    const std::string huge(10000, 'x');
    wine->AddAccount("1", Required("Long server", "pop." + huge + ".example", "ann"));
    wine->AddAccount("2", Required("Long user", "pop.two.example", huge));
    wine->AddAccount("3", Text("Account Name", "Long address") + Text("POP3 Server", "pop.three.example") +
                              Text("POP3 User Name", "cid") + Text("SMTP Email Address", huge + "@x.example"));
    wine->AddAccount("4", Required(huge, "pop.four.example", "dan"));
    wine->AddAccount("5", Required("Clean", "pop.clean.example", "joe"));
    // A long name is shown cut.
    const std::string longName = std::string(64, 'x') + "...";
    TImportAccountsFromInternetAccount reader;
    std::vector<TAccountRecord> found;
    bool includesPasswords = false;
    reader.GetAccounts("", found, includesPasswords);
    EXPECT_EQ(Names(found), std::vector<std::string>{"Clean"});
    // The first three have short names and are named in full although another value is too long.
    // The last is cut because the name itself is.
    EXPECT_EQ(reader.RefusedAccounts, (std::vector<std::string>{"Long server", "Long user", "Long address", longName}));

    TfrmImportAccountsWizard wizard(nullptr);
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    ASSERT_EQ(hooks().BoxTexts().size(), 1u);
    const std::string box = hooks().BoxTexts()[0];
    EXPECT_NE(box.find("too long"), std::string::npos) << box;
    for (const std::string& name : reader.RefusedAccounts)
        EXPECT_NE(box.find("\"" + name + "\""), std::string::npos) << name;
    // Four short names and the text around them fit easily; one uncut name of 10000 characters
    // would not.
    EXPECT_LT(box.size(), 1000u);
}

TEST_F(ImportAccountsTest, OnlyRefusedAccountsGiveOneBoxThatNamesThem) {
    wine->AddAccount("1", Required("Injected", "pop.one.example", "ann\\nDELE 1"));
    TfrmImportAccountsWizard wizard(nullptr);
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    // The warning that no account was found must not follow, although the list is empty here too.
    ASSERT_EQ(hooks().BoxTexts().size(), 1u) << "one box, and it says why";
    EXPECT_NE(hooks().BoxTexts()[0].find("\"Injected\""), std::string::npos);
    // Nothing is left to choose from, so the wizard stays on its first page.
    EXPECT_EQ(Find<QStackedWidget>(&wizard, "pgctrWizard")->currentIndex(), 0);
    EXPECT_TRUE(StoredNames().empty());
}

TEST_F(ImportAccountsTest, FinishOpensThePropertiesOfEachNewAccountOnItsPassword) {
    wine->AddAccount("1", Required("One", "pop.one.example", "ann"));
    wine->AddAccount("2", Required("Two", "pop.two.example", "bob"));
    TfrmImportAccountsWizard wizard(nullptr);
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    // The second Next leaves the list with both accounts marked. The password box on the last page
    // is left as it is, so Finish opens the dialogs.
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    std::vector<std::string> opened;
    // Held in a named std::function because the answer has to pass itself on for the second
    // dialog.
    std::function<void(QDialog&)> answer = [&](QDialog& dialog) {
        auto* properties = dynamic_cast<TfrmAccountProperties*>(&dialog);
        ASSERT_NE(properties, nullptr);
        // Records the server of each dialog, which shows that the accounts come one by one and in
        // the order of the list.
        opened.push_back(Find<QLineEdit>(properties, "edtIncomingHost")->text().toStdString());
        EXPECT_EQ(Find<QTabWidget>(properties, "pgctrProperties")->currentWidget()->objectName(), "tbshtServer");
        EXPECT_EQ(properties->focusWidget(), Find<QLineEdit>(properties, "edtIncomingPassword"));
        // AnswerNested answers one dialog, so the next answer must be set before reject() lets the
        // wizard go on. With two accounts this happens only in the first dialog, where opened
        // holds one server.
        if (opened.size() < 2) AnswerNested(answer);
        dialog.reject();
    };
    // Must be set before the click, which returns only after both dialogs are closed.
    AnswerNested(answer);
    Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
    EXPECT_EQ(opened, (std::vector<std::string>{"pop.one.example", "pop.two.example"}));
    // Both accounts remain imported although their property dialogs were rejected, since they are
    // stored before the dialogs open.
    EXPECT_EQ(wizard.ImportedAccountIds().size(), 2u);
    EXPECT_TRUE(wizard.AccountsImported());
}
