// The complaint-template editor: the order of its checks, the exact bytes of
// an added and an edited template, numbered names for a repeated
// description, Cancel, and a save that fails.
#include <fstream>
#include <iterator>

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "FilterUiTestSupport.h"
#include "filterui/ComplaintsFileForm.h"
#include "platform/FileSystem.h"
#include "records/CommonProcs.h"
#include "records/Settings.h"

using records::DeleteFolder;
using records::TemplatesFolder;

using filterui::TfrmAddEditComplaintsFile;

using namespace filteruitest;

namespace {

// Binary mode leaves CR LF pairs as they are, so the expected strings can spell out each \r\n. A
// path that can't be opened yields an empty string, which then fails the comparison with the
// expected text.
std::string ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// AddTemplate drives one modal run of the editor in add mode, and the tests compare the file it
// leaves with exact strings. Subject, From and the headers box are the same on each call, so just
// the description and the text vary.
class ComplaintsFileFormTest : public FilterUiTest {
protected:
    // Fills the fields, presses OK and returns exec's result.
    int AddTemplate(const QString& description, const QString& text, std::string* fileName = nullptr) {
        TfrmAddEditComplaintsFile form(Owner(), "", false);
        const int result = runModal(form, [&](QDialog&) {
            findWidget<QLineEdit>(&form, "edtDescription")->setText(description);
            findWidget<QLineEdit>(&form, "edtSubject")->setText("Spam report");
            findWidget<QLineEdit>(&form, "edtFrom")->setText("%REALNAME% <%EMAIL%>");
            findWidget<QPlainTextEdit>(&form, "mmMessageText")->setPlainText(text);
            findWidget<QCheckBox>(&form, "chkIncludeHeaders")->setChecked(true);
            findWidget<QPushButton>(&form, "btnOK")->click();
            // A refused OK leaves the form open. Rejecting it here ends the modal run, so the
            // caller gets Rejected instead of a test that hangs.
            if (form.isVisible()) form.reject();
        });
        // Read after the run whatever its result was: a failed save reports an empty name here.
        if (fileName) *fileName = form.FileName();
        return result;
    }
};

TEST_F(ComplaintsFileFormTest, ChecksRunInOrderAndBlanksPass) {
    TfrmAddEditComplaintsFile form(Owner(), "", false);
    EXPECT_EQ(form.windowTitle(), "Add Complaint Message");
    const int result = runModal(form, [&](QDialog&) {
        // All three required fields are still empty, yet this click brings up one box: the first
        // failed check stops the rest. The next two clicks each get one check further.
        findWidget<QPushButton>(&form, "btnOK")->click();
        // The check looks for an empty text and doesn't trim, so a single blank gets through.
        findWidget<QLineEdit>(&form, "edtDescription")->setText(" ");
        findWidget<QPushButton>(&form, "btnOK")->click();
        findWidget<QLineEdit>(&form, "edtSubject")->setText("s");
        findWidget<QPushButton>(&form, "btnOK")->click();
        EXPECT_TRUE(form.isVisible());
        findWidget<QPlainTextEdit>(&form, "mmMessageText")->setPlainText("\n");  // one empty line is a text
        findWidget<QPushButton>(&form, "btnOK")->click();
        if (form.isVisible()) form.reject();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(hooks().BoxTexts(), (std::vector<std::string>{"The description of complaints file can't be empty.",
                                                             "The subject of complaints file can't be empty.",
                                                             "The message text of complaints file can't be empty."}));
    // A blank description names the file unchanged.
    EXPECT_EQ(form.FileName(), TemplatesFolder() + " .txt");
}

TEST_F(ComplaintsFileFormTest, AddedAndEditedTemplatesKeepTheirBytesAndName) {
    std::string first, second;
    ASSERT_EQ(AddTemplate("Abuse", "Hello,\nthis is spam.", &first), QDialog::Accepted);
    // Abuse.txt exists by now, so the same description gets the number 1 before the extension.
    ASSERT_EQ(AddTemplate("Abuse", "Again", &second), QDialog::Accepted);
    EXPECT_EQ(first, TemplatesFolder() + "Abuse.txt");
    EXPECT_EQ(second, TemplatesFolder() + "Abuse1.txt");
    // Header lines come first, then an empty line, then the text. The editor's \n is written as CR
    // LF and the last line gets one too. The Cc field was left empty but still has its line.
    EXPECT_EQ(ReadBytes(first),
              "Version=1.0\r\nDescription=Abuse\r\nSubject=Spam report\r\nFrom=%REALNAME% <%EMAIL%>\r\nCc=\r\n"
              "AppendSubject=n\r\nIncludeHeaders=y\r\nIncludeMessage=n\r\n\r\nHello,\r\nthis is spam.\r\n");

    TfrmAddEditComplaintsFile edit(Owner(), first, true);
    EXPECT_EQ(edit.windowTitle(), "Edit Complaint Message");
    // Loading reverses the save: CR LF becomes \n again, and the final line break doesn't appear
    // as an extra empty line.
    EXPECT_EQ(findWidget<QPlainTextEdit>(&edit, "mmMessageText")->toPlainText(), "Hello,\nthis is spam.");
    EXPECT_TRUE(findWidget<QCheckBox>(&edit, "chkIncludeHeaders")->isChecked());
    const int result = runModal(edit, [&](QDialog&) {
        findWidget<QLineEdit>(&edit, "edtDescription")->setText("Renamed");
        findWidget<QLineEdit>(&edit, "edtCc")->setText("abuse@example.org");
        findWidget<QCheckBox>(&edit, "chkAppendSubject")->setChecked(true);
        findWidget<QPushButton>(&edit, "btnOK")->click();
    });
    EXPECT_EQ(result, QDialog::Accepted);
    // The path is settled when a template is added. A new description changes the Description line
    // inside the file, not the file's name.
    EXPECT_EQ(edit.FileName(), first);
    EXPECT_EQ(ReadBytes(first),
              "Version=1.0\r\nDescription=Renamed\r\nSubject=Spam report\r\nFrom=%REALNAME% <%EMAIL%>\r\n"
              "Cc=abuse@example.org\r\nAppendSubject=y\r\nIncludeHeaders=y\r\nIncludeMessage=n\r\n\r\n"
              "Hello,\r\nthis is spam.\r\n");

    // Cancel after changes writes nothing.
    const std::string before = ReadBytes(first);
    TfrmAddEditComplaintsFile cancelled(Owner(), first, true);
    runModal(cancelled, [&](QDialog&) {
        findWidget<QLineEdit>(&cancelled, "edtSubject")->setText("changed");
        findWidget<QPushButton>(&cancelled, "btnCancel")->click();
    });
    EXPECT_EQ(ReadBytes(first), before);
}

TEST_F(ComplaintsFileFormTest, FailedSaveKeepsTheEditorOpen) {
    // The templates folder is a file: no new template can be made there.
    const std::string folder = TemplatesFolder();
    // The folder has to go first, since a file can't take the name of an existing folder. The
    // substr below cuts off the separator at the end of the folder's path to get a plain file
    // name.
    DeleteFolder(folder);
    { std::ofstream(folder.substr(0, folder.size() - 1)) << "x"; }
    // A start value other than the expected empty string shows that AddTemplate really wrote to
    // it.
    std::string fileName = "unchanged";
    // Rejected comes from the helper's own reject call, because the failed save leaves the form
    // visible.
    EXPECT_EQ(AddTemplate("Abuse", "text", &fileName), QDialog::Rejected);
    EXPECT_EQ(fileName, "");
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"The complaints file can't be saved."});

    // An edited template whose file cannot be replaced keeps its path.
    hooks().Reset();
    // Nothing in this test creates the "missing" folder, so the save has no place to write to.
    TfrmAddEditComplaintsFile edit(Owner(), ProgramFolder() + "missing/Old.txt", true);
    const int result = runModal(edit, [&](QDialog&) {
        // Description, subject and text must be filled to get past the three checks for empty
        // fields and reach the save itself.
        findWidget<QLineEdit>(&edit, "edtDescription")->setText("d");
        findWidget<QLineEdit>(&edit, "edtSubject")->setText("s");
        findWidget<QPlainTextEdit>(&edit, "mmMessageText")->setPlainText("t");
        findWidget<QPushButton>(&edit, "btnOK")->click();
        EXPECT_TRUE(edit.isVisible());
        edit.reject();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"The complaints file can't be saved."});
}

}  // namespace
