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

class ProgramDialogsTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // Canonical, as the dialogs keep paths.
        tools = GetFullPathUpper(ProgramFolder() + "tools");
        std::filesystem::create_directories(tools + "/mail");
        std::filesystem::create_directories(tools + "/other");
        WriteWholeFile(tools + "/mail/Prog", "");
        WriteWholeFile(tools + "/other/Existing", "");
    }
    static int32_t DefaultId() {
        TProgramsFile programs;
        return programs.GetDefaultProgramId();
    }
    // Moves the focus from the edit to another control, as a tab would.
    static void Leave(QLineEdit* edit, QWidget* next) {
        edit->setFocus(Qt::TabFocusReason);
        next->setFocus(Qt::TabFocusReason);
    }
    static std::string Text(const QLineEdit* edit) { return FromQ(edit->text()); }
    static std::vector<std::vector<QString>> Rows(const TProgramManagerDialog& manager) {
        return testsupport::GuiTest::ModelRows(manager.Model);
    }
    static int SelectedRow(const TProgramManagerDialog& manager) { return manager.SelectedRow(); }
    static void Select(TProgramManagerDialog& manager, int row) {
        manager.findChild<QTreeView*>()->setCurrentIndex(manager.Model->index(row, 0));
    }

    std::string tools;
};

}  // namespace

TEST_F(ProgramDialogsTest, MailProgramOkChecksInOrder) {
    AddProgram(ProgramTypeMailProgram, "Existing", tools + "/other/Existing");
    // A short path whose canonical form is too long to keep.
    const std::string longFolder = tools + "/" + std::string(200, 'd');
    std::filesystem::create_directories(longFolder);
    WriteWholeFile(longFolder + "/" + std::string(100, 'f'), "");
    std::filesystem::create_symlink(longFolder, tools + "/L");
    const std::string longTarget = longFolder + "/" + std::string(100, 'f');
    const std::string before = DataFileBytes("Programs.dat");
    struct Case {
        const char* what;
        std::string name, target;
        std::string message;
        const char* focus;
        std::string shownName, shownTarget;
    };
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
        hooks().Reset();
        TfrmAddEditMailProgram dialog(nullptr, -1, false);
        ShowActive(dialog);
        dialog.edtName->setText(platform::StoredTextToQString(c.name));
        dialog.edtTarget->setText(platform::StoredTextToQString(c.target));
        dialog.btnOK->click();
        EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{c.message});
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focus);
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(Text(dialog.edtName), c.shownName);
        if (!c.shownTarget.empty()) {
            EXPECT_EQ(Text(dialog.edtTarget), c.shownTarget);
        }
    }
    EXPECT_EQ(DataFileBytes("Programs.dat"), before) << "nothing written";
}

TEST_F(ProgramDialogsTest, MailProgramIsAddedAndEdited) {
    TfrmAddEditMailProgram add(nullptr, -1, false);
    EXPECT_EQ(add.windowTitle(), "Add Email Program");
    EXPECT_EQ(add.cboRunMode->currentText(), "Normal window");
    ShowActive(add);
    EXPECT_EQ(QApplication::focusWidget(), add.edtTarget);
    add.edtTarget->setText(platform::StoredTextToQString(tools + "/mail/Prog"));
    Leave(add.edtTarget, add.edtParameters);
    add.edtParameters->setText("-compose");
    add.cboRunMode->setCurrentIndex(2);
    add.mmComment->setPlainText("one\ntwo");
    add.btnOK->click();
    ASSERT_EQ(add.result(), QDialog::Accepted);
    ASSERT_NE(add.EntryId, -1);
    TProgramRecord stored = ReadProgram(add.EntryId);
    EXPECT_EQ(stored.Type, ProgramTypeMailProgram);
    EXPECT_EQ(stored.Name, "mail");
    EXPECT_EQ(stored.Path, tools + "/mail/Prog");
    EXPECT_EQ(stored.Parameters, "-compose");
    EXPECT_EQ(stored.StartFolder, tools + "/mail");
    EXPECT_EQ(stored.RunMode, 2);
    EXPECT_EQ(stored.Comment, "one\r\ntwo");

    // Unchanged name and target pass their duplicate checks.
    TfrmAddEditMailProgram edit(nullptr, add.EntryId, true);
    EXPECT_EQ(edit.windowTitle(), "Email Program Properties");
    EXPECT_EQ(Text(edit.edtName), "mail");
    EXPECT_EQ(edit.cboRunMode->currentIndex(), 2);
    EXPECT_EQ(edit.mmComment->toPlainText(), "one\ntwo");
    edit.edtName->setText("Renamed");
    edit.btnOK->click();
    ASSERT_EQ(edit.result(), QDialog::Accepted);
    EXPECT_EQ(edit.EntryId, add.EntryId);
    EXPECT_EQ(ReadProgram(add.EntryId).Name, "Renamed");
}

TEST_F(ProgramDialogsTest, LeavingTheTargetFillsWhatIsEmpty) {
    struct Case {
        std::string typed, name, folder;
        std::string target, expectedName, expectedFolder;
    };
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
        dialog.edtName->setText(platform::StoredTextToQString(c.name));
        dialog.edtStartPosition->setText(platform::StoredTextToQString(c.folder));
        dialog.edtTarget->setText(platform::StoredTextToQString(c.typed));
        Leave(dialog.edtTarget, dialog.edtName);
        EXPECT_EQ(Text(dialog.edtTarget), c.target);
        EXPECT_EQ(Text(dialog.edtName), c.expectedName);
        EXPECT_EQ(Text(dialog.edtStartPosition), c.expectedFolder);
    }
}

TEST_F(ProgramDialogsTest, BrowseKeepsWhatTheUserTyped) {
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
        TfrmAddEditMailProgram dialog(nullptr, -1, false);
        dialog.edtTarget->setText(platform::StoredTextToQString(tools + "/mail/Prog"));
        dialog.edtName->setText(platform::StoredTextToQString(c.name));
        dialog.edtStartPosition->setText(platform::StoredTextToQString(c.folder));
        hooks().setNextFileName(tools + "/other/Existing");
        dialog.btnTargetBrowse->click();
        ASSERT_EQ(hooks().fileChoices.size(), 1u);
        EXPECT_EQ(hooks().fileChoices[0].filter, "Program files (*)");
        EXPECT_EQ(hooks().fileChoices[0].initialName, "Prog");
        EXPECT_EQ(Text(dialog.edtTarget), tools + "/other/Existing");
        EXPECT_EQ(Text(dialog.edtName), c.expectedName);
        EXPECT_EQ(Text(dialog.edtStartPosition), c.expectedFolder);
    }
    // A cancelled chooser changes nothing.
    TfrmAddEditMailProgram dialog(nullptr, -1, false);
    dialog.edtTarget->setText("typed");
    hooks().setNextFileName("");
    dialog.btnTargetBrowse->click();
    EXPECT_EQ(Text(dialog.edtTarget), "typed");
}

TEST_F(ProgramDialogsTest, TestButtonsHintBeforeTheyRun) {
    TfrmAddEditMailProgram program(nullptr, -1, false);
    ShowActive(program);
    program.edtTarget->setText("  ");
    program.btnTest->click();
    program.edtTarget->setText(platform::StoredTextToQString(tools + "/none"));
    program.btnTest->click();
    ASSERT_EQ(hooks().boxes.size(), 2u);
    EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Information);
    EXPECT_EQ(hooks().boxes[0].text, "Please enter a target file name first.");
    EXPECT_EQ(hooks().boxes[1].kind, platform::TMessageKind::Warning);
    EXPECT_EQ(hooks().boxes[1].text,
              "The target file '" + tools + "/none' does not exist, please enter a correct one.");

    TfrmAddEditWebpage page(nullptr, -1, false);
    page.edtURL->setText(" ");
    page.btnTest->click();
    ASSERT_EQ(hooks().boxes.size(), 3u);
    EXPECT_EQ(hooks().boxes[2].kind, platform::TMessageKind::Information);
    EXPECT_EQ(hooks().boxes[2].text, "Please enter a URL first.");
}

TEST_F(ProgramDialogsTest, WebpageOkChecksInOrder) {
    AddProgram(ProgramTypeWebpage, "Home", "http://home.example/");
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
        dialog.edtName->setText(platform::StoredTextToQString(c.name));
        dialog.edtURL->setText(platform::StoredTextToQString(c.url));
        dialog.btnOK->click();
        if (c.message.empty()) {
            EXPECT_TRUE(hooks().boxes.empty());
            ASSERT_EQ(dialog.result(), QDialog::Accepted);
            ASSERT_NE(dialog.EntryId, -1);
            const TProgramRecord stored = ReadProgram(dialog.EntryId);
            EXPECT_EQ(stored.Type, ProgramTypeWebpage);
            EXPECT_EQ(stored.Name, c.name);
            EXPECT_EQ(stored.Path, "http://");
        } else {
            EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{c.message});
            EXPECT_EQ(QApplication::focusWidget()->objectName(), c.focus);
            EXPECT_TRUE(dialog.isVisible());
        }
    }
}

TEST_F(ProgramDialogsTest, WebpageStartsWithTheSchemeAndNamesItselfAfterTheUrl) {
    TfrmAddEditWebpage dialog(nullptr, -1, false);
    EXPECT_EQ(dialog.windowTitle(), "Add Webpage");
    EXPECT_EQ(Text(dialog.edtURL), "http://");
    const std::string before = DataFileBytes("Programs.dat");
    ShowActive(dialog);
    EXPECT_EQ(QApplication::focusWidget(), dialog.edtURL);
    dialog.edtURL->setText("http://news.example/");
    Leave(dialog.edtURL, dialog.edtName);
    EXPECT_EQ(Text(dialog.edtName), "http://news.example/");
    dialog.edtName->setText("News");
    dialog.edtURL->setText("http://other.example/");
    Leave(dialog.edtURL, dialog.edtName);
    EXPECT_EQ(Text(dialog.edtName), "News");
    // Cancel writes nothing.
    dialog.btnCancel->click();
    EXPECT_EQ(DataFileBytes("Programs.dat"), before);
}

TEST_F(ProgramDialogsTest, MailProgramManagerListsMarksAndDeletes) {
    const int32_t beta = AddProgram(ProgramTypeMailProgram, "beta", tools + "/b");
    const int32_t alpha = AddProgram(ProgramTypeMailProgram, "Alpha", tools + "/a");
    const int32_t gamma = AddProgram(ProgramTypeMailProgram, "Gamma", tools + "/c");
    AddProgram(ProgramTypeWebpage, "Page", "http://page/");
    {
        TProgramsFile programs;
        ASSERT_TRUE(programs.SetDefaultProgramId(beta));
    }
    TfrmMailProgramManager manager(nullptr);
    EXPECT_EQ(manager.windowTitle(), "Email Program Manager");
    const std::vector<std::vector<QString>> expected = {{"", "Alpha", platform::StoredTextToQString(tools + "/a")},
                                                        {"", "beta", platform::StoredTextToQString(tools + "/b")},
                                                        {"", "Gamma", platform::StoredTextToQString(tools + "/c")}};
    EXPECT_EQ(Rows(manager), expected);
    auto marked = [&] {
        std::vector<int> rows;
        for (int row = 0; row < manager.Model->rowCount(); ++row)
            if (!manager.Model->data(manager.Model->index(row, 0), Qt::DecorationRole).isNull()) rows.push_back(row);
        return rows;
    };
    EXPECT_EQ(marked(), std::vector<int>{1});
    EXPECT_EQ(SelectedRow(manager), 0);
    EXPECT_TRUE(manager.btnSetAsDefault->isEnabled());

    // Set as default moves the mark and writes the default; it is no change.
    manager.btnSetAsDefault->click();
    EXPECT_EQ(marked(), std::vector<int>{0});
    EXPECT_EQ(DefaultId(), alpha);
    EXPECT_FALSE(manager.Changed);

    // Deleting the last row selects the new last; the default's entry is
    // gone from the default account properties as well.
    {
        TDefaultAccountPropertiesFile file;
        TDefaultAccountPropertiesRecord record;
        file.ReadRecord(record);
        record.General.MailProgramPath = tools + "/c";
        EXPECT_TRUE(file.WriteRecord(record));
    }
    Select(manager, 2);
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    manager.btnDelete->click();
    EXPECT_EQ(hooks().boxes.back().text, "Deleted shortcut of email program can't be recovered. Are you sure?");
    EXPECT_EQ(manager.Model->RowOfId(gamma), -1);
    EXPECT_EQ(SelectedRow(manager), 1);
    EXPECT_TRUE(manager.Changed);
    {
        TDefaultAccountPropertiesFile file;
        TDefaultAccountPropertiesRecord record;
        file.ReadRecord(record);
        EXPECT_EQ(record.General.MailProgramPath, "");
    }
    // No keeps the entry.
    hooks().setNextAnswer(platform::TBoxAnswer::No);
    manager.btnDelete->click();
    EXPECT_EQ(manager.Model->rowCount(), 2);
    // Deleting the default leaves no mark; deleting the only row disables.
    Select(manager, 0);
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    manager.btnDelete->click();
    EXPECT_EQ(DefaultId(), -1);
    EXPECT_TRUE(marked().empty());
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    manager.btnDelete->click();
    EXPECT_EQ(manager.Model->rowCount(), 0);
    EXPECT_FALSE(manager.btnProperties->isEnabled());
    EXPECT_FALSE(manager.btnDelete->isEnabled());
    EXPECT_FALSE(manager.btnSetAsDefault->isEnabled());
    EXPECT_TRUE(manager.btnAdd->isEnabled());
    EXPECT_TRUE(manager.btnSearchAutomatically->isEnabled());
}

TEST_F(ProgramDialogsTest, ManagersAddAndEditThroughTheEntryDialogs) {
    AddProgram(ProgramTypeMailProgram, "Zed", tools + "/z");
    TfrmMailProgramManager manager(nullptr);
    // A cancelled entry dialog changes nothing.
    OnNextModal([](QDialog& dialog) { dialog.reject(); });
    manager.btnAdd->click();
    EXPECT_FALSE(manager.Changed);
    OnNextModal([&](QDialog& dialog) {
        auto& entry = static_cast<TfrmAddEditMailProgram&>(dialog);
        entry.edtTarget->setText(platform::StoredTextToQString(tools + "/mail/Prog"));
        entry.edtName->setText("Mine");
        entry.btnOK->click();
    });
    manager.btnAdd->click();
    EXPECT_TRUE(manager.Changed);
    EXPECT_EQ(Rows(manager)[0][1], "Mine");
    EXPECT_EQ(SelectedRow(manager), 0);

    TfrmWebpageManager pages(nullptr);
    OnNextModal([](QDialog& dialog) {
        auto& entry = static_cast<TfrmAddEditWebpage&>(dialog);
        entry.edtURL->setText("http://news.example/");
        entry.edtName->setText("News");
        entry.btnOK->click();
    });
    pages.btnAdd->click();
    EXPECT_TRUE(pages.Changed);
    EXPECT_EQ(Rows(pages), (std::vector<std::vector<QString>>{{"News", "http://news.example/"}}));
    EXPECT_EQ(SelectedRow(pages), 0);
    // Properties: the row takes the new values and is sorted again.
    AddProgram(ProgramTypeWebpage, "Middle", "http://middle/");
    TfrmWebpageManager again(nullptr);
    Select(again, 1);
    OnNextModal([](QDialog& dialog) {
        auto& entry = static_cast<TfrmAddEditWebpage&>(dialog);
        entry.edtName->setText("Aardvark");
        entry.btnOK->click();
    });
    again.btnProperties->click();
    EXPECT_EQ(Rows(again), (std::vector<std::vector<QString>>{{"Aardvark", "http://news.example/"},
                                                              {"Middle", "http://middle/"}}));
    EXPECT_EQ(SelectedRow(again), 0);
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
        const int row = manager.Model->RowOfId(home);
        manager.Model->setData(manager.Model->index(row, 0), c.typed, Qt::EditRole);
        EXPECT_EQ(FromQ(manager.Model->NameAt(manager.Model->RowOfId(home))), c.shown);
        EXPECT_EQ(ReadProgram(home).Name, c.stored);
        EXPECT_EQ(hooks().BoxTexts(), c.message.empty() ? std::vector<std::string>{}
                                                        : std::vector<std::string>{c.message});
    }
    EXPECT_TRUE(manager.Changed);
    // The list is not sorted again after a rename.
    EXPECT_EQ(manager.Model->RowOfId(home), 0);
}

TEST_F(ProgramDialogsTest, AutomaticSearchRefillsOnlyOnChange) {
    const std::string machine = ProgramFolder() + "machine/";
    std::filesystem::create_directories(machine + "bin");
    TMailProgramSources sources;
    sources.Desktop.programFolders = {machine + "bin"};
    sources.Candidates = {{"Evolution", machine + "bin/evolution"}};
    SetMailProgramSources(sources);
    struct TRestore {
        ~TRestore() { SetMailProgramSources(std::nullopt); }
    } restore;
    AddProgram(ProgramTypeMailProgram, "A", tools + "/a");
    AddProgram(ProgramTypeMailProgram, "B", tools + "/b");

    TfrmMailProgramManager manager(nullptr);
    Select(manager, 1);
    manager.btnSearchAutomatically->click();
    EXPECT_FALSE(manager.Changed);
    EXPECT_EQ(SelectedRow(manager), 1) << "not refilled";

    WriteWholeFile(machine + "bin/evolution", "");
    manager.btnSearchAutomatically->click();
    EXPECT_TRUE(manager.Changed);
    EXPECT_EQ(manager.Model->rowCount(), 3);
    EXPECT_EQ(SelectedRow(manager), 0) << "refilled";
}
