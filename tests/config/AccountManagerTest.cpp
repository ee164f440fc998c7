// The account manager: its rows, the check box written at once, and the
// three lists of ids that closing it hands the main window.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include "ConfigTestSupport.h"
#include "config/AccountCommonInfoFrame.h"
#include "config/AccountListModel.h"
#include "config/AccountManagerForm.h"
#include "config/AccountMailServerInfoFrame.h"
#include "config/AccountPropertiesForm.h"
#include "config/AccountWebpageInfoFrame.h"
#include "config/AddAccountForm.h"

using records::TAccountsFile;

using config::TAccountListModel;
using config::TfrmAccountManager;
using config::TfrmAccountProperties;
using config::TfrmAddAccount;

using namespace configtest;

// Fixture for driving the account manager through its real widgets: the helpers find buttons,
// fields and the list by object name, click them, and leave each test to check the dialog's lists
// and the stored records. SetUp stores three accounts and keeps their ids, and the helpers take an
// id and look up its row at the moment of use, since a rename or deletion moves rows. Helpers that
// lead to a dialog or question hand over the answer first and click afterwards.
class AccountManagerTest : public ConfigTest {
public:
    // Accounts A and B active, C inactive.
    void SetUp() override {
        ConfigTest::SetUp();
        a_ = AddAccount("A", "a.example.com", "a");
        b_ = AddAccount("B", "b.example.com", "b");
        c_ = AddAccount("C", "c.example.com", "c", false);
    }
    // The list's model, read through the list as it shows it.
    static TAccountListModel* ListModel(TfrmAccountManager& manager) {
        return dynamic_cast<TAccountListModel*>(Find<QTreeView>(&manager, "lvwAccount")->model());
    }
    static int Row(TfrmAccountManager& manager, int32_t id) { return ListModel(manager)->RowOfId(id); }
    static void Select(TfrmAccountManager& manager, int32_t id) {
        Find<QTreeView>(&manager, "lvwAccount")->setCurrentIndex(ListModel(manager)->index(Row(manager, id), 1));
    }
    // Clicks the row's check box as a person would: through the model the view edits.
    static void Toggle(TfrmAccountManager& manager, int32_t id) {
        const QModelIndex cell = ListModel(manager)->index(Row(manager, id), TAccountListModel::colActive);
        const bool on = ListModel(manager)->data(cell, Qt::CheckStateRole).toInt() == Qt::Checked;
        // The new state is the opposite of the one just read, so two calls for the same id bring
        // the box back to where it began.
        ListModel(manager)->setData(cell, on ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }
    // Properties with OK; change may alter the dialog first.
    void Edit(TfrmAccountManager& manager, int32_t id, std::function<void(TfrmAccountProperties&)> change = {}) {
        Select(manager, id);
        // Handed over before the click below, because that click opens the dialog this lambda
        // works on. The lambda holds its own copy of change, and an empty change means OK is
        // pressed on an untouched dialog.
        AnswerNested([change](QDialog& dialog) {
            auto& properties = static_cast<TfrmAccountProperties&>(dialog);
            if (change) change(properties);
            Find<QPushButton>(&properties, "btnOK")->click();
        });
        Find<QPushButton>(&manager, "btnProperties")->click();
    }
    void Delete(TfrmAccountManager& manager, int32_t id) {
        Select(manager, id);
        // The answer has to be waiting before the click, as the button asks for confirmation
        // before it deletes.
        hooks().setNextAnswer(platform::TBoxAnswer::Yes);
        Find<QPushButton>(&manager, "btnDelete")->click();
    }
    // Adds an account through the wizard; its id.
    int32_t Add(TfrmAccountManager& manager, const char* name) {
        AnswerNested([name](QDialog& dialog) {
            auto& wizard = static_cast<TfrmAddAccount&>(dialog);
            Find<QLineEdit>(&wizard, "edtAccountName")->setText(name);
            Find<QLineEdit>(&wizard, "edtEmailAddress")->setText("new@example.com");
            Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
            Find<QLineEdit>(&wizard, "edtIncomingHost")->setText(QString(name) + ".example.com");
            Find<QLineEdit>(&wizard, "edtIncomingUserName")->setText("new");
            // Five more clicks after the one above, six in all. The incoming host and user name
            // are filled in between, after the first page has been left.
            for (int page = 2; page <= 6; ++page) Find<QPushButton>(&wizard, "btnNextOrFinish")->click();
        });
        Find<QPushButton>(&manager, "btnAdd")->click();
        // The wizard reports no id here, so it is read from the current row; this relies on the
        // manager making the new account's row current.
        return ListModel(manager)->IdAt(Find<QTreeView>(&manager, "lvwAccount")->currentIndex().row());
    }

    // Public like the helpers, because the story lambdas reach them through an AccountManagerTest
    // reference, which protected access from a derived test class would not allow. b_ can change
    // during a test, when a deleted B is stored again.
    int32_t a_ = 0, b_ = 0, c_ = 0;
};

// The mixed-case names tell the two orders apart: ignoring case gives A, alpha, B, Beta, C, while
// a plain byte comparison would put alpha last.
TEST_F(AccountManagerTest, ListsEveryAccountByNameIgnoringCase) {
    AddAccount("alpha", "x.example.com", "x", false);
    AddAccount("Beta", "y.example.com", "y");
    TfrmAccountManager manager(nullptr);
    const auto rows = testsupport::GuiTest::ModelRows(ListModel(manager));
    // Each row holds the texts of its four columns. The check box column has no text, so the
    // active flag shows up as "1" or "0" in the last one.
    std::vector<std::vector<QString>> expected = {{"", "A", "POP3", "1"},     {"", "alpha", "POP3", "0"},
                                                  {"", "B", "POP3", "1"},     {"", "Beta", "POP3", "1"},
                                                  {"", "C", "POP3", "0"}};
    EXPECT_EQ(rows, expected);
    EXPECT_TRUE(Find<QTreeView>(&manager, "lvwAccount")->isColumnHidden(TAccountListModel::colStoredActive));
    EXPECT_EQ(manager.SelectedRow(), 0);
    EXPECT_TRUE(Find<QPushButton>(&manager, "btnProperties")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(&manager, "btnImport")->isEnabled()) << "nothing to import with";
}

TEST_F(AccountManagerTest, TheCheckBoxWritesAtOnce) {
    TfrmAccountManager manager(nullptr);
    Toggle(manager, c_);
    // Read from the file while the manager is still open, which proves the write does not wait for
    // closing.
    EXPECT_TRUE(ReadAccount(c_).Active);
    EXPECT_EQ(ListModel(manager)->data(ListModel(manager)->index(Row(manager, c_), 3)).toString(), "1");
    Toggle(manager, a_);
    EXPECT_FALSE(ReadAccount(a_).Active);
    // Leaving by reject still fills the lists, since the check box changes are already stored.
    manager.reject();
    EXPECT_EQ(manager.ActivatedIds(), std::vector<int32_t>{c_});
    EXPECT_EQ(manager.DeactivatedIds(), std::vector<int32_t>{a_});
}

// Runs each story in a fresh manager and compares the lists after closing. They reflect the net
// change between opening and closing: off and on again cancels out, and so does adding and then
// deleting.
TEST_F(AccountManagerTest, ClosingComputesTheThreeLists) {
    struct TCase {
        const char* story;
        std::function<void(AccountManagerTest&, TfrmAccountManager&, int32_t& added)> actions;
        // Lists by letter: 'A', 'B', 'C', or 'N' for the account added.
        std::string activated, deactivated, updated;
    };
    // An account lands in one list at most. Edited with OK and active at both ends, it is updated,
    // even if no field changed; switched on and edited, it is only activated; active and then
    // edited and deleted, it is only deactivated. Editing an account that stays inactive is not
    // reported.
    const TCase cases[] = {
        {"nothing", [](auto&, auto&, auto&) {}, "", "", ""},
        {"edit an active account", [](auto& t, auto& m, auto&) { t.Edit(m, t.a_); }, "", "", "A"},
        {"switch off and on again", [](auto& t, auto& m, auto&) { Toggle(m, t.a_); Toggle(m, t.a_); }, "", "", ""},
        {"switch on and edit an inactive account",
         [](auto& t, auto& m, auto&) { Toggle(m, t.c_); t.Edit(m, t.c_); }, "C", "", ""},
        {"edit an inactive account", [](auto& t, auto& m, auto&) { t.Edit(m, t.c_); }, "", "", ""},
        {"delete an active account", [](auto& t, auto& m, auto&) { t.Delete(m, t.b_); }, "", "B", ""},
        {"edit, then delete", [](auto& t, auto& m, auto&) { t.Edit(m, t.b_); t.Delete(m, t.b_); }, "", "B", ""},
        {"switch off in the properties",
         [](auto& t, auto& m, auto&) {
             t.Edit(m, t.a_, [](TfrmAccountProperties& p) { Find<QCheckBox>(&p, "chkActive")->setChecked(false); });
         },
         "", "A", ""},
        {"add an account", [](auto& t, auto& m, int32_t& added) { added = t.Add(m, "New"); }, "N", "", ""},
        {"add, then delete",
         [](auto& t, auto& m, int32_t& added) {
             // The id is kept after the deletion, so the cleanup at the end of the loop has to
             // check whether the account still exists.
             added = t.Add(m, "New");
             t.Delete(m, added);
         },
         "", "", ""},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.story);
        // Every story starts from A and B active, C inactive.
        {
            TAccountsFile accounts;
            // A story may have left A switched off or C switched on, and the stories share one
            // accounts file, so both flags are set again.
            ASSERT_TRUE(accounts.SetAccountActive(true, a_));
            ASSERT_TRUE(accounts.SetAccountActive(false, c_));
            // A story may have deleted B: it comes back active.
            if (accounts.AccountExists(b_)) {
                ASSERT_TRUE(accounts.SetAccountActive(true, b_));
            } else {
                // The new record's id replaces the old one, so later stories and the expected
                // lists refer to the B that now exists.
                b_ = AddAccount("B", "b.example.com", "b");
            }
        }
        // Stays -1 when the story adds nothing, which the cleanup below uses to skip its work.
        int32_t added = -1;
        TfrmAccountManager manager(nullptr);
        c.actions(*this, manager, added);
        Find<QPushButton>(&manager, "btnClose")->click();
        // Turns letters into ids after the actions have run, when added is known: "N" gives a list
        // holding just added, and "" gives an empty list.
        auto ids = [&](const std::string& letters) {
            std::vector<int32_t> result;
            for (char letter : letters)
                result.push_back(letter == 'A' ? a_ : letter == 'B' ? b_ : letter == 'C' ? c_ : added);
            return result;
        };
        EXPECT_EQ(manager.ActivatedIds(), ids(c.activated));
        EXPECT_EQ(manager.DeactivatedIds(), ids(c.deactivated));
        EXPECT_EQ(manager.UpdatedIds(), ids(c.updated));
        if (added != -1) {
            TAccountsFile accounts;
            if (accounts.AccountExists(added)) {
                // Removes the story's own account so that the next one starts with A, B and C
                // alone.
                ASSERT_TRUE(accounts.DeleteAccount(added));
            }
        }
    }
}

TEST_F(AccountManagerTest, PropertiesRefreshTheRow) {
    TfrmAccountManager manager(nullptr);
    EXPECT_FALSE(manager.ProgramsChanged());
    Edit(manager, a_, [](TfrmAccountProperties& p) {
        Find<QCheckBox>(&p, "chkActive")->setChecked(false);
        Find<QLineEdit>(&p, "edtAccountName")->setText("Zulu");
        // Typed text rather than a choice from the list; pressing OK stores it as a new web page
        // entry, which ProgramsChanged reports.
        Find<QComboBox>(&p, "cboWebpage")->setEditText("https://webmail.example.com/");
    });
    EXPECT_TRUE(manager.ProgramsChanged()) << "the properties added a web page";
    const int row = Row(manager, a_);
    // The names now sort as B, C, Zulu, so the account moves from row 0 to row 2, and the
    // selection has to follow it there.
    EXPECT_EQ(row, 2) << "re-sorted by the new name";
    EXPECT_EQ(manager.SelectedRow(), row);
    const auto rows = testsupport::GuiTest::ModelRows(ListModel(manager));
    EXPECT_EQ(rows[2], (std::vector<QString>{"", "Zulu", "POP3", "0"}));
    EXPECT_EQ(ListModel(manager)->data(ListModel(manager)->index(row, 0), Qt::CheckStateRole).toInt(), Qt::Unchecked);
}

// An account that cannot be read when its properties are asked for (gone
// meanwhile) is told, and no dialog opens on an empty record.
TEST_F(AccountManagerTest, PropertiesOfAnAccountThatCannotBeReadDoNotOpen) {
    TfrmAccountManager manager(nullptr);
    Select(manager, b_);
    // Deleted through a separate file object, so the manager still shows and selects a row whose
    // record is gone.
    ASSERT_TRUE(TAccountsFile().DeleteAccount(b_));
    // Taken after the deletion, so the comparison at the end shows that the failed attempt itself
    // wrote nothing.
    const std::string before = DataFileBytes(records::AccountsFileName);
    hooks().Reset();
    EXPECT_FALSE(OpensAModal([&] { Find<QPushButton>(&manager, "btnProperties")->click(); }));
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Error);
    EXPECT_EQ(hooks().boxes[0].text, "The record could not be read from \"" + records::GetAccountsFileName() +
                                         "\" (it may have been deleted meanwhile, or the file is damaged), so its "
                                         "properties are not opened.");
    EXPECT_EQ(DataFileBytes(records::AccountsFileName), before);
}

TEST_F(AccountManagerTest, DeleteClosesTheHeldInboxFirst) {
    TfrmAccountManager manager(nullptr);
    std::vector<std::pair<int32_t, bool>> closed;  // id, record still there
    // Looking the record up inside the callback is what proves the order: true means the inbox was
    // closed while the account was still stored.
    manager.SetCloseHeldInbox([&](int32_t id) { closed.emplace_back(id, TAccountsFile().AccountExists(id)); });

    Select(manager, b_);
    hooks().setNextAnswer(platform::TBoxAnswer::No);
    // Clicked directly, because the Delete helper would answer Yes. After No, neither the callback
    // nor the list may be touched.
    Find<QPushButton>(&manager, "btnDelete")->click();
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(ListModel(manager)->rowCount(), 3);
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_EQ(hooks().boxes[0].caption, "Confirm");

    Delete(manager, b_);
    EXPECT_EQ(closed, (std::vector<std::pair<int32_t, bool>>{{b_, true}}));
    EXPECT_FALSE(TAccountsFile().AccountExists(b_));
    // With A, B, C listed, deleting B from row 1 moves C up into row 1. Deleting C then leaves no
    // row there, so the selection falls back to A in row 0, and an empty list gives -1.
    EXPECT_EQ(manager.SelectedRow(), 1) << "the row now at the same place";
    Delete(manager, c_);
    EXPECT_EQ(manager.SelectedRow(), 0) << "the last row";
    Delete(manager, a_);
    EXPECT_EQ(manager.SelectedRow(), -1);
    EXPECT_FALSE(Find<QPushButton>(&manager, "btnProperties")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(&manager, "btnDelete")->isEnabled());
}

TEST_F(AccountManagerTest, ImportAddsTheImportedRows) {
    TfrmAccountManager manager(nullptr);
    int32_t imported = -1;
    // Stands in for the import: it stores the account itself and passes the id back through ids,
    // from which the manager adds the row.
    manager.SetImportAccounts([&](std::vector<int32_t>& ids) {
        imported = AddAccount("Imported", "i.example.com", "i");
        ids.push_back(imported);
        return true;
    });
    // Asks the manager to work out the button states again now that there is something to import
    // with.
    manager.UpdateButtons();
    ASSERT_TRUE(Find<QPushButton>(&manager, "btnImport")->isEnabled());
    Find<QPushButton>(&manager, "btnImport")->click();
    EXPECT_EQ(ListModel(manager)->rowCount(), 4);
    EXPECT_EQ(manager.SelectedRow(), Row(manager, imported));
    manager.accept();
    // The imported account is stored as active and was not there on opening, so it counts as
    // activated.
    EXPECT_EQ(manager.ActivatedIds(), std::vector<int32_t>{imported});
}
