// The program password dialog (File > Password...).
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include "app/PasswordForm.h"
#include "app/ProgramPassword.h"
#include "gui/GuiTestBase.h"
#include "platform/FileSystem.h"
#include "records/AccountsFile.h"
#include "records/Global.h"
#include "TempFolder.h"

using records::SetAppFolder;
using records::TAccountsFile;

using app::TProgramPassword;
using app::TfrmPassword;

using namespace testsupport;

namespace {
// Drives the password dialog through its own widgets and checks the outcome on three sides: the
// wizard page shown, the message boxes recorded by the test hooks, and what TProgramPassword then
// verifies. The fixture prepares a Data folder and an accounts file object for every test. A test
// that needs an existing password stores it before building the dialog, because the dialog already
// stands on its start page once constructed. OK then moves from the old-password page to the
// new-password page, and from there stores the result. The last test leaves the fixture out on
// purpose, to run without an accounts file.
class PasswordTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        platform::ForceDirectories(ProgramFolder() + "Data");
        // Built only for its effect: a password has nowhere to be stored without an accounts file.
        // The Data folder must exist first.
        TAccountsFile accounts;
    }
    static void SetStored(const std::string& password) { TProgramPassword().SetPassword(password); }
    // The shown page's name.
    QString Page(TfrmPassword& dialog) {
        return findWidget<QStackedWidget>(&dialog, "pgctrWizard")->currentWidget()->objectName();
    }
    QLineEdit* Edit(TfrmPassword& dialog, const char* name) { return findWidget<QLineEdit>(&dialog, name); }
    void ClickOK(TfrmPassword& dialog) { findWidget<QPushButton>(&dialog, "btbtnOK")->click(); }
};

const std::string kInvalid = "Invalid Password, please input it again.";
const std::string kNotSame = "The passwords you entered are not the same, please enter them again.";
}  // namespace

TEST_F(PasswordTest, StartsOnTheNewPageWithoutAPasswordAndOnTheOldPageWithOne) {
    {
        // The scope ends this dialog before a password is stored, so the second one makes its own
        // choice of page.
        TfrmPassword dialog;
        EXPECT_EQ(Page(dialog), "tbshtNewPassword");
    }
    SetStored("old");
    TfrmPassword dialog;
    EXPECT_EQ(Page(dialog), "tbshtOldPassword");
    EXPECT_EQ(Edit(dialog, "edtOldPassword")->maxLength(), 31);
    EXPECT_EQ(Edit(dialog, "edtNewPassword")->echoMode(), QLineEdit::Password);
}

TEST_F(PasswordTest, ChangingThePassword) {
    SetStored("Old");
    TfrmPassword dialog;
    // Needed for the isVisible checks below, which show that a refused or half-finished entry
    // leaves the dialog open.
    dialog.show();
    Edit(dialog, "edtOldPassword")->setText("old");  // other case: wrong
    ClickOK(dialog);
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{kInvalid});
    EXPECT_EQ(Page(dialog), "tbshtOldPassword");
    EXPECT_TRUE(dialog.isVisible());

    // The refused text is selected in the field, which has the focus: the
    // password typed next replaces it.
    EXPECT_EQ(dialog.focusWidget(), Edit(dialog, "edtOldPassword"));
    EXPECT_EQ(Edit(dialog, "edtOldPassword")->selectedText(), "old");
    // Typed as keys, since setText would replace the text with or without a selection. Unselected,
    // the field would become "oldOld" and be refused again.
    QTest::keyClicks(Edit(dialog, "edtOldPassword"), "Old");
    ClickOK(dialog);
    EXPECT_EQ(Page(dialog), "tbshtNewPassword");
    EXPECT_TRUE(dialog.isVisible());

    Edit(dialog, "edtNewPassword")->setText("New");
    Edit(dialog, "edtReEnterPassword")->setText("new");
    ClickOK(dialog);
    // The box list still holds the first refusal, so only the newest entry is compared.
    EXPECT_EQ(hooks().boxes.back().text, kNotSame);
    EXPECT_TRUE(TProgramPassword().Verify("Old"));
    EXPECT_EQ(Edit(dialog, "edtNewPassword")->selectedText(), "New");

    // The first field still holds "New", so correcting the second is enough.
    Edit(dialog, "edtReEnterPassword")->setText("New");
    ClickOK(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(TProgramPassword().Verify("New"));
    EXPECT_FALSE(TProgramPassword().Verify("Old"));
}

TEST_F(PasswordTest, TwoEmptyNewPasswordsRemoveTheProtection) {
    SetStored("Old");
    TfrmPassword dialog;
    Edit(dialog, "edtOldPassword")->setText("Old");
    ClickOK(dialog);
    // The first click passes the old-password page; this one accepts both new fields left empty.
    ClickOK(dialog);
    EXPECT_FALSE(TProgramPassword().IsSet());
    EXPECT_TRUE(hooks().boxes.empty());
}

TEST_F(PasswordTest, NewPasswordsCompareByteForByte) {
    TfrmPassword dialog;
    // The same letters, composed and decomposed: a collating comparison may
    // call them equal, the stored hash would not.
    Edit(dialog, "edtNewPassword")->setText(QString::fromUtf8("caf\xC3\xA9"));
    // Five bytes above, six here: the final letter is C3 A9 there and 65 CC 81 here.
    Edit(dialog, "edtReEnterPassword")->setText(QString::fromUtf8("cafe\xCC\x81"));
    EXPECT_FALSE(dialog.CheckInput());
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{kNotSame});
}

TEST_F(PasswordTest, ThirtyOneCharactersAreKeptInFull) {
    const std::string longest(31, 'x');
    TfrmPassword dialog;
    // setText obeys the field's maximum length: of these 32 characters the trailing "y" is cut.
    Edit(dialog, "edtNewPassword")->setText(QString::fromStdString(longest + "y"));
    EXPECT_EQ(Edit(dialog, "edtNewPassword")->text().toStdString(), longest);
    Edit(dialog, "edtReEnterPassword")->setText(QString::fromStdString(longest));
    ClickOK(dialog);
    EXPECT_TRUE(TProgramPassword().Verify(longest));
}

TEST(ProgramPasswordWithoutAccountsFile, NothingIsReadOrStored) {
    // No accounts file in an empty program folder: no password, none stored.
    TempFolder folder;
    SetAppFolder(folder.Path());
    TProgramPassword password;
    EXPECT_FALSE(password.IsSet());
    password.SetPassword("x");
    EXPECT_FALSE(platform::FileExists(folder.Path() + "Data/Accounts.dat"));
}
