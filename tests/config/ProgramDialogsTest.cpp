// The mail-program and web-page entry dialogs and their managers, driven
// through their widgets; what they write is read back from "Programs.dat".
#include <filesystem>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeView>

#include "ConfigTestSupport.h"
#include "config/AddEditMailProgramForm.h"
#include "config/AddEditWebpageForm.h"
#include "config/MailProgramDetection.h"
#include "config/MailProgramManagerForm.h"
#include "config/ProgramListModel.h"
#include "config/UiSupport.h"
#include "config/WebpageManagerForm.h"
#include "platform/QtText.h"
#include "records/CommonProcs.h"
#include "records/DefaultAccountPropertiesFile.h"

using records::GetFullPathUpper;
using records::ProgramTypeMailProgram;
using records::ProgramTypeWebpage;
using records::TDefaultAccountPropertiesFile;
using records::TDefaultAccountPropertiesRecord;
using records::TProgramRecord;
using records::TProgramsFile;

using config::FromQ;
using config::SetMailProgramSources;
using config::TMailProgramSources;
using config::TProgramManagerDialog;
using config::TfrmAddEditMailProgram;
using config::TfrmAddEditWebpage;
using config::TfrmMailProgramManager;
using config::TfrmWebpageManager;

using namespace configtest;
using testsupport::WriteWholeFile;

namespace {

// The manager's list model, read through the list as it shows it.
config::TProgramListModel* ListModel(const TProgramManagerDialog& manager) {
    // The cast gives null for a model of another class, and the helpers below use the result
    // unchecked, so a manager must show its TProgramListModel directly in its first QTreeView,
    // with no proxy model between.
    return dynamic_cast<config::TProgramListModel*>(manager.findChild<QTreeView*>()->model());
}

// Gives the tests two real program files and small helpers that work the managers and edits
// through their widgets. A test seeds "Programs.dat" with AddProgram before it builds a manager,
// because the manager's list is filled from the file.
class ProgramDialogsTest : public ConfigTest {
protected:
    void SetUp() override {
        // An override replaces the base version, so the base set-up has to be called by hand, and
        // before ProgramFolder() is used.
        ConfigTest::SetUp();
        // Canonical, as the dialogs keep paths.
        tools = GetFullPathUpper(ProgramFolder() + "tools");
        // The folder names matter: a name left empty is filled from the folder of the target, so
        // tools/mail/Prog gives "mail" and tools/other/Existing gives "other".
        std::filesystem::create_directories(tools + "/mail");
        std::filesystem::create_directories(tools + "/other");
        // Empty files are enough, since the dialogs accept a target that merely exists.
        WriteWholeFile(tools + "/mail/Prog", "");
        WriteWholeFile(tools + "/other/Existing", "");
    }
    static int32_t DefaultId() {
        // A new file object per call makes the answer come from the stored data and not from what
        // a manager remembers. It is -1 when no default is set.
        TProgramsFile programs;
        return programs.GetDefaultProgramId();
    }
    // Moves the focus from the edit to another control, as a tab would.
    static void Leave(QLineEdit* edit, QWidget* next) {
        // The edit must have the focus before it can lose it, and losing it is what triggers the
        // fill. Focus only moves like this in an active window, so tests call ShowActive first.
        edit->setFocus(Qt::TabFocusReason);
        next->setFocus(Qt::TabFocusReason);
    }
    static std::string Text(const QLineEdit* edit) { return FromQ(edit->text()); }
    static std::vector<std::vector<QString>> Rows(const TProgramManagerDialog& manager) {
        return testsupport::GuiTest::ModelRows(ListModel(manager));
    }
    static int SelectedRow(const TProgramManagerDialog& manager) { return manager.SelectedRow(); }
    static void Select(TProgramManagerDialog& manager, int row) {
        // Making an index current also selects its row in the view's usual selection mode, which
        // is what the manager's buttons then act on.
        manager.findChild<QTreeView*>()->setCurrentIndex(ListModel(manager)->index(row, 0));
    }

    std::string tools;
};

}  // namespace

// Each case expects exactly one message, so the first failed check must end the OK handling. The
// name is checked before the target, and an existing target must still fit the length limit.
TEST_F(ProgramDialogsTest, MailProgramOkChecksInOrder) {
    // This entry is what both duplicate cases collide with, once by name and once by target.
    AddProgram(ProgramTypeMailProgram, "Existing", tools + "/other/Existing");
    // A short path whose canonical form is too long to keep.
    const std::string longFolder = tools + "/" + std::string(200, 'd');
    std::filesystem::create_directories(longFolder);
    WriteWholeFile(longFolder + "/" + std::string(100, 'f'), "");
    // Typed through the link, the path adds only "/L/" and 100 characters to tools. Resolving the
    // link brings back the long folder, so the check has to measure the resolved path.
    std::filesystem::create_symlink(longFolder, tools + "/L");
    const std::string longTarget = longFolder + "/" + std::string(100, 'f');
    // Taken after the seeding, so that the entry added above does not count as a change.
    const std::string before = DataFileBytes("Programs.dat");
    struct Case {
        const char* what;
        std::string name, target;
        std::string message;
        const char* focus;
        // An empty shownTarget means the target is not compared for that case.
        std::string shownName, shownTarget;
    };
    // The edits show the cleaned input even after a refusal. " existing " is trimmed and then
    // matches "Existing" regardless of case, while tools/mail/../other/Existing becomes
    // tools/other/Existing, which is both the stored target it collides with and the path the
    // message names.
    const Case cases[] = {
        // The focus leaves the target for the name: the name is filled then.
        {"empty name", "   ", tools + "/mail/Prog", "Email program name can't be empty.", "edtName", "mail", ""},
        {"name of another, other case", " existing ", tools + "/mail/Prog",
         "Email program name 'existing' already exist, please input another one.", "edtName", "existing", ""},
        {"empty target", "Mail", "  ", "Email program target can't be empty.", "edtTarget", "Mail", ""},
        {"target of another, reached by ..", "Mail", " " + tools + "/mail/../other/Existing",
         "Email program target file '" + tools + "/other/Existing' already exist, please enter another one.",
         "edtTarget", "Mail", tools + "/other/Existing"},
        {"missing target", "Mail", tools + "/mail/None",
         "The target file '" + tools + "/mail/None' does not exist, please enter a correct one.", "edtTarget", "Mail",
         tools + "/mail/None"},
        {"target too long to keep", "Mail", tools + "/L/" + std::string(100, 'f'),
         "This path is too long to be kept (at most 259 bytes):\r\n" + longTarget, "edtTarget", "Mail", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the boxes of the previous case, so that the list compared below holds this case's
        // message alone.
        hooks().Reset();
        // The id -1 opens the form for a new entry; editing passes the id of a stored one.
        TfrmAddEditMailProgram dialog(nullptr, -1, false);
        ShowActive(dialog);
        Find<QLineEdit>(&dialog, "edtName")->setText(platform::StoredTextToQString(c.name));
        Find<QLineEdit>(&dialog, "edtTarget")->setText(platform::StoredTextToQString(c.target));
        // A click made by code does not take the focus as a mouse press can. The focus therefore
        // stays on the target until the dialog itself moves it to the faulty field.
        Find<QPushButton>(&dialog, "btnOK")->click();
        EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{c.message});
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focus);
        // Accepting would hide the dialog, so being visible shows that the refusal kept it open
        // for correction.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Text(Find<QLineEdit>(&dialog, "edtName")), c.shownName);
        if (!c.shownTarget.empty()) {
            EXPECT_EQ(Text(Find<QLineEdit>(&dialog, "edtTarget")), c.shownTarget);
        }
    }
    // One comparison after the loop covers all cases, since a write by any of them would still be
    // in the file.
    EXPECT_EQ(DataFileBytes("Programs.dat"), before) << "nothing written";
}

// Follows one entry through its life: added with derived name and folder, read back field by
// field, then opened again by its id and renamed.
TEST_F(ProgramDialogsTest, MailProgramIsAddedAndEdited) {
    TfrmAddEditMailProgram add(nullptr, -1, false);
    EXPECT_EQ(add.windowTitle(), "Add Email Program");
    EXPECT_EQ(Find<QComboBox>(&add, "cboRunMode")->currentText(), "Normal window");
    ShowActive(add);
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>(&add, "edtTarget"));
    // Setting the text from code does not count as finishing the edit, so name and start folder
    // stay empty until the focus leaves.
    Find<QLineEdit>(&add, "edtTarget")->setText(platform::StoredTextToQString(tools + "/mail/Prog"));
    // Leaving here fills the name with "mail" and the start folder with tools/mail; neither is
    // typed in this test, yet both are expected in the stored record.
    Leave(Find<QLineEdit>(&add, "edtTarget"), Find<QLineEdit>(&add, "edtParameters"));
    Find<QLineEdit>(&add, "edtParameters")->setText("-compose");
    // The index in the combo box is stored unchanged as RunMode, so reordering its items would
    // change the meaning of stored entries.
    Find<QComboBox>(&add, "cboRunMode")->setCurrentIndex(2);
    Find<QPlainTextEdit>(&add, "mmComment")->setPlainText("one\ntwo");
    Find<QPushButton>(&add, "btnOK")->click();
    ASSERT_EQ(add.result(), QDialog::Accepted);
    // Without a valid id the reads below would have no entry to look at, so the test stops here.
    ASSERT_NE(add.EntryId(), -1);
    TProgramRecord stored = ReadProgram(add.EntryId());
    EXPECT_EQ(stored.Type, ProgramTypeMailProgram);
    EXPECT_EQ(stored.Name, "mail");
    EXPECT_EQ(stored.Path, tools + "/mail/Prog");
    EXPECT_EQ(stored.Parameters, "-compose");
    EXPECT_EQ(stored.StartFolder, tools + "/mail");
    EXPECT_EQ(stored.RunMode, 2);
    // Line ends are converted both ways: the edit's "\n" is stored as "\r\n" and becomes "\n"
    // again when the entry is opened.
    EXPECT_EQ(stored.Comment, "one\r\ntwo");

    // Unchanged name and target pass their duplicate checks.
    TfrmAddEditMailProgram edit(nullptr, add.EntryId(), true);
    EXPECT_EQ(edit.windowTitle(), "Email Program Properties");
    EXPECT_EQ(Text(Find<QLineEdit>(&edit, "edtName")), "mail");
    EXPECT_EQ(Find<QComboBox>(&edit, "cboRunMode")->currentIndex(), 2);
    EXPECT_EQ(Find<QPlainTextEdit>(&edit, "mmComment")->toPlainText(), "one\ntwo");
    Find<QLineEdit>(&edit, "edtName")->setText("Renamed");
    Find<QPushButton>(&edit, "btnOK")->click();
    ASSERT_EQ(edit.result(), QDialog::Accepted);
    // The same id shows that the entry was changed in its place and not deleted and added anew,
    // which would break a default that refers to it.
    EXPECT_EQ(edit.EntryId(), add.EntryId());
    EXPECT_EQ(ReadProgram(add.EntryId()).Name, "Renamed");
}

TEST_F(ProgramDialogsTest, LeavingTheTargetFillsWhatIsEmpty) {
    // The first three values are put into the edits, the other three are expected after the focus
    // has left the target.
    struct Case {
        std::string typed, name, folder;
        std::string target, expectedName, expectedFolder;
    };
    // A filled name or folder is left alone. Otherwise the folder's name serves, but "/Prog" has
    // no named folder and gives "Prog", and /usr/bin/MUTT gives "Mutt", not "bin". A blank target
    // is trimmed to nothing and fills nothing. No case needs its file to exist, as existence is
    // checked on OK.
    const Case cases[] = {
        {"  " + tools + "/mail/../mail/Prog ", "", "", tools + "/mail/Prog", "mail", tools + "/mail"},
        {tools + "/mail/Prog", "Mine", "/opt", tools + "/mail/Prog", "Mine", "/opt"},
        {"/Prog", "", "", "/Prog", "Prog", "/"},
        {"/usr/bin/MUTT", "", "", "/usr/bin/MUTT", "Mutt", "/usr/bin"},
        {"   ", "", "", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        TfrmAddEditMailProgram dialog(nullptr, -1, false);
        ShowActive(dialog);
        // Name and folder go in before the focus moves; set later, they would overwrite the filled
        // values and hide what was derived.
        Find<QLineEdit>(&dialog, "edtName")->setText(platform::StoredTextToQString(c.name));
        Find<QLineEdit>(&dialog, "edtStartPosition")->setText(platform::StoredTextToQString(c.folder));
        Find<QLineEdit>(&dialog, "edtTarget")->setText(platform::StoredTextToQString(c.typed));
        Leave(Find<QLineEdit>(&dialog, "edtTarget"), Find<QLineEdit>(&dialog, "edtName"));
        EXPECT_EQ(Text(Find<QLineEdit>(&dialog, "edtTarget")), c.target);
        EXPECT_EQ(Text(Find<QLineEdit>(&dialog, "edtName")), c.expectedName);
        EXPECT_EQ(Text(Find<QLineEdit>(&dialog, "edtStartPosition")), c.expectedFolder);
    }
}

TEST_F(ProgramDialogsTest, BrowseKeepsWhatTheUserTyped) {
    // A name or folder is replaced when it is empty or still what the previous target would have
    // given. "MAIL" counts as the derived "mail" because case is ignored; "Typed" and "/typed"
    // differ from it and stay.
    struct Case {
        std::string name, folder;
        std::string expectedName, expectedFolder;
    };
    // The previous target is tools/mail/Prog: name "mail", folder tools/mail.
    const Case cases[] = {
        {"", "", "other", tools + "/other"},
        {"MAIL", tools + "/mail", "other", tools + "/other"},
        {"Typed", "/typed", "Typed", "/typed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hooks().Reset();
        // This dialog is not shown, so no focus change fills the edits and the chooser starts from
        // exactly the values set here.
        TfrmAddEditMailProgram dialog(nullptr, -1, false);
        Find<QLineEdit>(&dialog, "edtTarget")->setText(platform::StoredTextToQString(tools + "/mail/Prog"));
        Find<QLineEdit>(&dialog, "edtName")->setText(platform::StoredTextToQString(c.name));
        Find<QLineEdit>(&dialog, "edtStartPosition")->setText(platform::StoredTextToQString(c.folder));
        // The chooser is answered inside the click, so its answer has to be waiting beforehand.
        hooks().setNextFileName(tools + "/other/Existing");
        Find<QPushButton>(&dialog, "btnTargetBrowse")->click();
        ASSERT_EQ(hooks().fileChoices.size(), 1u);
        EXPECT_EQ(hooks().fileChoices[0].filter, "Program files (*)");
        // The chooser is offered the file name of the current target, without its folder.
        EXPECT_EQ(hooks().fileChoices[0].initialName, "Prog");
        EXPECT_EQ(Text(Find<QLineEdit>(&dialog, "edtTarget")), tools + "/other/Existing");
        EXPECT_EQ(Text(Find<QLineEdit>(&dialog, "edtName")), c.expectedName);
        EXPECT_EQ(Text(Find<QLineEdit>(&dialog, "edtStartPosition")), c.expectedFolder);
    }
    // A cancelled chooser changes nothing.
    TfrmAddEditMailProgram dialog(nullptr, -1, false);
    Find<QLineEdit>(&dialog, "edtTarget")->setText("typed");
    // An empty file name stands for a cancelled chooser.
    hooks().setNextFileName("");
    Find<QPushButton>(&dialog, "btnTargetBrowse")->click();
    EXPECT_EQ(Text(Find<QLineEdit>(&dialog, "edtTarget")), "typed");
}

// Both presses on a mail program stop at a check before anything is started. The boxes add up over
// the whole test, so the web page's hint is the third, at index 2.
TEST_F(ProgramDialogsTest, TestButtonsHintBeforeTheyRun) {
    TfrmAddEditMailProgram program(nullptr, -1, false);
    ShowActive(program);
    Find<QLineEdit>(&program, "edtTarget")->setText("  ");
    Find<QPushButton>(&program, "btnTest")->click();
    Find<QLineEdit>(&program, "edtTarget")->setText(platform::StoredTextToQString(tools + "/none"));
    Find<QPushButton>(&program, "btnTest")->click();
    ASSERT_EQ(hooks().boxes.size(), 2u);
    // A blank field gets a mere hint, while a path that leads nowhere gets a warning.
    EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Information);
    EXPECT_EQ(hooks().boxes[0].text, "Please enter a target file name first.");
    EXPECT_EQ(hooks().boxes[1].kind, platform::TMessageKind::Warning);
    EXPECT_EQ(hooks().boxes[1].text,
              "The target file '" + tools + "/none' does not exist, please enter a correct one.");

    TfrmAddEditWebpage page(nullptr, -1, false);
    Find<QLineEdit>(&page, "edtURL")->setText(" ");
    Find<QPushButton>(&page, "btnTest")->click();
    ASSERT_EQ(hooks().boxes.size(), 3u);
    EXPECT_EQ(hooks().boxes[2].kind, platform::TMessageKind::Information);
    EXPECT_EQ(hooks().boxes[2].text, "Please enter a URL first.");
}

TEST_F(ProgramDialogsTest, WebpageOkChecksInOrder) {
    AddProgram(ProgramTypeWebpage, "Home", "http://home.example/");
    // Belongs to the last case: names must be unique among entries of one type only, so a web page
    // may also be called "Mail".
    AddProgram(ProgramTypeMailProgram, "Mail", tools + "/mail/Prog");
    struct Case {
        const char* what;
        std::string name, url;
        std::string message;  // "" when accepted
        const char* focus;
    };
    const Case cases[] = {
        {"empty name", " ", "http://a/", "Webpage name can't be empty.", "edtName"},
        {"name of another page", "HOME", "http://a/", "Webpage name 'HOME' already exist, please enter another one.",
         "edtName"},
        {"empty URL", "A", "  ", "URL can't be empty.", "edtURL"},
        {"URL of another page", "A", " http://home.example/ ",
         "URL 'http://home.example/' already exist, please enter another one.", "edtURL"},
        {"a mail program's name", "Mail", "http://", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hooks().Reset();
        TfrmAddEditWebpage dialog(nullptr, -1, false);
        ShowActive(dialog);
        Find<QLineEdit>(&dialog, "edtName")->setText(platform::StoredTextToQString(c.name));
        Find<QLineEdit>(&dialog, "edtURL")->setText(platform::StoredTextToQString(c.url));
        Find<QPushButton>(&dialog, "btnOK")->click();
        if (c.message.empty()) {
            EXPECT_TRUE(hooks().boxes.empty());
            ASSERT_EQ(dialog.result(), QDialog::Accepted);
            ASSERT_NE(dialog.EntryId(), -1);
            const TProgramRecord stored = ReadProgram(dialog.EntryId());
            EXPECT_EQ(stored.Type, ProgramTypeWebpage);
            EXPECT_EQ(stored.Name, c.name);
            // Written out because only one case is accepted; another accepted case with a
            // different URL would need c.url here.
            EXPECT_EQ(stored.Path, "http://");
        } else {
            EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{c.message});
            EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focus);
            EXPECT_TRUE(dialog.isVisible());
        }
    }
}

// The whole URL becomes the name, but only while the name is empty: after "News" has been typed, a
// changed URL leaves it alone.
TEST_F(ProgramDialogsTest, WebpageStartsWithTheSchemeAndNamesItselfAfterTheUrl) {
    TfrmAddEditWebpage dialog(nullptr, -1, false);
    EXPECT_EQ(dialog.windowTitle(), "Add Webpage");
    EXPECT_EQ(Text(Find<QLineEdit>(&dialog, "edtURL")), "http://");
    // Both edits are filled in by the time Cancel is clicked, so an equal file shows that leaving
    // a field stores nothing.
    const std::string before = DataFileBytes("Programs.dat");
    ShowActive(dialog);
    EXPECT_EQ(QApplication::focusWidget(), Find<QLineEdit>(&dialog, "edtURL"));
    Find<QLineEdit>(&dialog, "edtURL")->setText("http://news.example/");
    Leave(Find<QLineEdit>(&dialog, "edtURL"), Find<QLineEdit>(&dialog, "edtName"));
    EXPECT_EQ(Text(Find<QLineEdit>(&dialog, "edtName")), "http://news.example/");
    Find<QLineEdit>(&dialog, "edtName")->setText("News");
    Find<QLineEdit>(&dialog, "edtURL")->setText("http://other.example/");
    Leave(Find<QLineEdit>(&dialog, "edtURL"), Find<QLineEdit>(&dialog, "edtName"));
    EXPECT_EQ(Text(Find<QLineEdit>(&dialog, "edtName")), "News");
    // Cancel writes nothing.
    Find<QPushButton>(&dialog, "btnCancel")->click();
    EXPECT_EQ(DataFileBytes("Programs.dat"), before);
}

TEST_F(ProgramDialogsTest, MailProgramManagerListsMarksAndDeletes) {
    // Added out of order and in mixed case, so that the list has to sort. Ignoring case gives
    // Alpha, beta, Gamma; a plain byte order would put "beta" last.
    const int32_t beta = AddProgram(ProgramTypeMailProgram, "beta", tools + "/b");
    const int32_t alpha = AddProgram(ProgramTypeMailProgram, "Alpha", tools + "/a");
    const int32_t gamma = AddProgram(ProgramTypeMailProgram, "Gamma", tools + "/c");
    AddProgram(ProgramTypeWebpage, "Page", "http://page/");
    {
        // The default is set before the manager is built, so that its list starts with the mark,
        // and the block closes this file object first.
        TProgramsFile programs;
        ASSERT_TRUE(programs.SetDefaultProgramId(beta));
    }
    TfrmMailProgramManager manager(nullptr);
    EXPECT_EQ(manager.windowTitle(), "Email Program Manager");
    // The first column has no text, as the default's mark is a decoration there. The web page is
    // missing because the manager lists its own type only.
    const std::vector<std::vector<QString>> expected = {{"", "Alpha", platform::StoredTextToQString(tools + "/a")},
                                                        {"", "beta", platform::StoredTextToQString(tools + "/b")},
                                                        {"", "Gamma", platform::StoredTextToQString(tools + "/c")}};
    EXPECT_EQ(Rows(manager), expected);
    // Collects the rows that carry a mark, so that a second mark left behind by mistake would show
    // as well.
    auto marked = [&] {
        std::vector<int> rows;
        for (int row = 0; row < ListModel(manager)->rowCount(); ++row)
            if (!ListModel(manager)->data(ListModel(manager)->index(row, 0), Qt::DecorationRole).isNull())
                rows.push_back(row);
        return rows;
    };
    EXPECT_EQ(marked(), std::vector<int>{1});
    EXPECT_EQ(SelectedRow(manager), 0);
    EXPECT_TRUE(Find<QPushButton>(&manager, "btnSetAsDefault")->isEnabled());

    // Set as default moves the mark and writes the default; it is no change.
    Find<QPushButton>(&manager, "btnSetAsDefault")->click();
    EXPECT_EQ(marked(), std::vector<int>{0});
    EXPECT_EQ(DefaultId(), alpha);
    EXPECT_FALSE(manager.Changed());

    // Deleting the last row selects the new last; the default's entry is
    // gone from the default account properties as well.
    {
        TDefaultAccountPropertiesFile file;
        TDefaultAccountPropertiesRecord record;
        // Read first, so that writing the record back changes the one path and keeps the other
        // properties.
        file.ReadRecord(record);
        // This is Gamma's target. The account properties refer to a program by path and not by id,
        // so the deletion has to compare paths.
        record.General.MailProgramPath = tools + "/c";
        EXPECT_TRUE(file.WriteRecord(record));
    }
    Select(manager, 2);
    // The question is asked during the click, so the answer is set ahead of it.
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    Find<QPushButton>(&manager, "btnDelete")->click();
    EXPECT_EQ(hooks().boxes.back().text, "Deleted shortcut of email program can't be recovered. Are you sure?");
    EXPECT_EQ(ListModel(manager)->RowOfId(gamma), -1);
    // Row 2 was the last of three, so the selection falls back to row 1.
    EXPECT_EQ(SelectedRow(manager), 1);
    EXPECT_TRUE(manager.Changed());
    {
        TDefaultAccountPropertiesFile file;
        TDefaultAccountPropertiesRecord record;
        file.ReadRecord(record);
        EXPECT_EQ(record.General.MailProgramPath, "");
    }
    // No keeps the entry.
    hooks().setNextAnswer(platform::TBoxAnswer::No);
    Find<QPushButton>(&manager, "btnDelete")->click();
    EXPECT_EQ(ListModel(manager)->rowCount(), 2);
    // Deleting the default leaves no mark; deleting the only row disables.
    Select(manager, 0);
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    Find<QPushButton>(&manager, "btnDelete")->click();
    // Alpha became the default earlier; with its entry gone the stored default is reset to -1, not
    // left pointing at a missing id.
    EXPECT_EQ(DefaultId(), -1);
    EXPECT_TRUE(marked().empty());
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    // No row is selected by hand here: the click works because the previous deletion moved the
    // selection to the remaining entry.
    Find<QPushButton>(&manager, "btnDelete")->click();
    EXPECT_EQ(ListModel(manager)->rowCount(), 0);
    // The buttons that act on a selected entry go off with the last row, while the two that can
    // bring in entries stay usable.
    EXPECT_FALSE(Find<QPushButton>(&manager, "btnProperties")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(&manager, "btnDelete")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(&manager, "btnSetAsDefault")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(&manager, "btnAdd")->isEnabled());
    EXPECT_TRUE(Find<QPushButton>(&manager, "btnSearchAutomatically")->isEnabled());
}

TEST_F(ProgramDialogsTest, ManagersAddAndEditThroughTheEntryDialogs) {
    // Sorts after "Mine", so the entry added below must appear at row 0 and take the selection
    // there.
    AddProgram(ProgramTypeMailProgram, "Zed", tools + "/z");
    TfrmMailProgramManager manager(nullptr);
    // A cancelled entry dialog changes nothing.
    AnswerNested([](QDialog& dialog) { dialog.reject(); });
    Find<QPushButton>(&manager, "btnAdd")->click();
    EXPECT_FALSE(manager.Changed());
    AnswerNested([&](QDialog& dialog) {
        // The cast is unchecked, so the dialog type here must match the one the clicked button
        // opens.
        auto& entry = static_cast<TfrmAddEditMailProgram&>(dialog);
        Find<QLineEdit>(&entry, "edtTarget")->setText(platform::StoredTextToQString(tools + "/mail/Prog"));
        Find<QLineEdit>(&entry, "edtName")->setText("Mine");
        Find<QPushButton>(&entry, "btnOK")->click();
    });
    Find<QPushButton>(&manager, "btnAdd")->click();
    EXPECT_TRUE(manager.Changed());
    // Column 1 holds the name, as column 0 is kept for the default's mark. The web page list has
    // no such column and starts with the name.
    EXPECT_EQ(Rows(manager)[0][1], "Mine");
    EXPECT_EQ(SelectedRow(manager), 0);

    TfrmWebpageManager pages(nullptr);
    AnswerNested([](QDialog& dialog) {
        auto& entry = static_cast<TfrmAddEditWebpage&>(dialog);
        Find<QLineEdit>(&entry, "edtURL")->setText("http://news.example/");
        Find<QLineEdit>(&entry, "edtName")->setText("News");
        Find<QPushButton>(&entry, "btnOK")->click();
    });
    Find<QPushButton>(&pages, "btnAdd")->click();
    EXPECT_TRUE(pages.Changed());
    EXPECT_EQ(Rows(pages), (std::vector<std::vector<QString>>{{"News", "http://news.example/"}}));
    EXPECT_EQ(SelectedRow(pages), 0);
    // Properties: the row takes the new values and is sorted again.
    AddProgram(ProgramTypeWebpage, "Middle", "http://middle/");
    // Built after "Middle" was added, so its list reads Middle, News, and row 1 below is News.
    TfrmWebpageManager again(nullptr);
    Select(again, 1);
    AnswerNested([](QDialog& dialog) {
        auto& entry = static_cast<TfrmAddEditWebpage&>(dialog);
        Find<QLineEdit>(&entry, "edtName")->setText("Aardvark");
        Find<QPushButton>(&entry, "btnOK")->click();
    });
    Find<QPushButton>(&again, "btnProperties")->click();
    EXPECT_EQ(Rows(again), (std::vector<std::vector<QString>>{{"Aardvark", "http://news.example/"},
                                                              {"Middle", "http://middle/"}}));
    // The selection follows the renamed entry from row 1 up to row 0.
    EXPECT_EQ(SelectedRow(again), 0);
}

// An entry that cannot be read when its properties are asked for (gone
// meanwhile) is told, and no dialog opens on an empty entry.
TEST_F(ProgramDialogsTest, PropertiesOfAnEntryThatCannotBeReadDoNotOpen) {
    const int32_t home = AddProgram(ProgramTypeWebpage, "Home", "http://home/");
    TfrmWebpageManager pages(nullptr);
    Select(pages, 0);
    // Deletes the entry behind the manager's back: the list still shows its row, but the file no
    // longer has it.
    ASSERT_TRUE(records::TProgramsFile().DeleteById(home));
    // Taken after the deletion, so the comparison at the end covers only what the click on
    // Properties did.
    const std::string before = DataFileBytes(records::ProgramsFileName);
    hooks().Reset();
    EXPECT_FALSE(OpensAModal([&] { Find<QPushButton>(&pages, "btnProperties")->click(); }));
    ASSERT_EQ(hooks().boxes.size(), 1u);
    // Only the part of the message that names the file is compared, which leaves the rest of the
    // wording free.
    EXPECT_NE(hooks().boxes[0].text.find("could not be read from \"" + records::GetProgramsFileName() + "\""),
              std::string::npos);
    EXPECT_EQ(DataFileBytes(records::ProgramsFileName), before);
}

TEST_F(ProgramDialogsTest, WebpageRenameInPlace) {
    const int32_t home = AddProgram(ProgramTypeWebpage, "Home", "http://home/");
    AddProgram(ProgramTypeWebpage, "Other", "http://other/");
    AddProgram(ProgramTypeMailProgram, "Mailer", tools + "/mail/Prog");
    struct Case {
        QString typed;
        std::string shown;   // what the row shows afterwards
        std::string stored;  // the entry's name in "Programs.dat"
        std::string message;
    };
    // The cases build on one another, as all rename the same entry: both refusals show "Start",
    // left by the second case. "HOME" passes because an entry does not collide with itself, and
    // "Mailer" because it belongs to a mail program.
    const Case cases[] = {
        {"HOME", "HOME", "HOME", ""},
        {"  Start  ", "Start", "Start", ""},
        {"other", "Start", "Start", "Webpage name 'other' already exist, please enter another one."},
        {"   ", "Start", "Start", "Webpage name can't be empty."},
        {"Mailer", "Mailer", "Mailer", ""},
        {"Zulu", "Zulu", "Zulu", ""},
    };
    TfrmWebpageManager manager(nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        hooks().Reset();
        const int row = ListModel(manager)->RowOfId(home);
        // Writing with the edit role is what the list's own editor does when typing ends, so this
        // takes the same path as a user's rename.
        ListModel(manager)->setData(ListModel(manager)->index(row, 0), c.typed, Qt::EditRole);
        EXPECT_EQ(FromQ(ListModel(manager)->NameAt(ListModel(manager)->RowOfId(home))), c.shown);
        EXPECT_EQ(ReadProgram(home).Name, c.stored);
        EXPECT_EQ(hooks().BoxTexts(), c.message.empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.message});
    }
    EXPECT_TRUE(manager.Changed());
    // The list is not sorted again after a rename.
    EXPECT_EQ(ListModel(manager)->RowOfId(home), 0);
}

TEST_F(ProgramDialogsTest, AutomaticSearchRefillsOnlyOnChange) {
    const std::string machine = ProgramFolder() + "machine/";
    std::filesystem::create_directories(machine + "bin");
    // Replaces the places searched with a folder of the test's own, so that the programs installed
    // on the machine have no influence.
    TMailProgramSources sources;
    sources.Desktop.programFolders = {machine + "bin"};
    // The candidate's file does not exist yet, so the first search has nothing to add.
    sources.Candidates = {{"Evolution", machine + "bin/evolution"}};
    SetMailProgramSources(sources);
    struct TRestore {
        // The sources outlive the dialog, so they are put back even if the test ends early; later
        // tests would otherwise search this folder.
        ~TRestore() { SetMailProgramSources(std::nullopt); }
    } restore;
    AddProgram(ProgramTypeMailProgram, "A", tools + "/a");
    AddProgram(ProgramTypeMailProgram, "B", tools + "/b");

    TfrmMailProgramManager manager(nullptr);
    // Row 1 is chosen because a refill puts the selection on row 0, so the selection tells whether
    // the list was rebuilt.
    Select(manager, 1);
    Find<QPushButton>(&manager, "btnSearchAutomatically")->click();
    EXPECT_FALSE(manager.Changed());
    EXPECT_EQ(SelectedRow(manager), 1) << "not refilled";

    // Now the candidate exists, and the same button adds it to A and B, which makes three rows.
    WriteWholeFile(machine + "bin/evolution", "");
    Find<QPushButton>(&manager, "btnSearchAutomatically")->click();
    EXPECT_TRUE(manager.Changed());
    EXPECT_EQ(ListModel(manager)->rowCount(), 3);
    EXPECT_EQ(SelectedRow(manager), 0) << "refilled";
}
