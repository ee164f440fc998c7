// The new-filter wizard over small messages: the types it offers, its pages
// and buttons, the checks of each page, what Finish stores, the country list
// and the Advanced editors.
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "FilterUiTestSupport.h"
#include "filtering/CountriesFile.h"
#include "filtering/MessageRecord.h"
#include "filterui/AddFilterForm.h"
#include "filterui/SubjectMessageTextFilterForm.h"
#include "platform/FileSystem.h"
#include "platform/StringTable.h"

using filtering::DefaultLookInMask;
using filtering::TCountriesFile;
using filtering::TGeneralFilterRecord;
using filtering::TMessageRecord;
using filtering::ctContains;
using filtering::ctEquals;
using filtering::ctNoCondition;
using filtering::faKill;
using filtering::faSpam;
using filtering::foAddressPartOnly;
using filtering::ftHeader;
using filtering::ftMessageText;
using filtering::ftSender;
using filtering::ftSubject;

using filterui::TfrmAddEditSubjectMessageTextFilter;
using filterui::TfrmAddFilter;

using namespace filteruitest;
using platform::TBoxAnswer;

namespace {

// Joins the lines with CRLF and puts none after the last. An empty list gives an empty header and
// an empty body adds no part, which is how the tests get messages that lack one or the other.
TMessageRecord MakeMessage(const std::vector<std::string>& headerLines, const std::string& body = "") {
    TMessageRecord message;
    std::string header;
    // A line that starts with a tab becomes a folded continuation of the field before it, since
    // the line break goes in front of it unchanged.
    for (const std::string& line : headerLines) header += (header.empty() ? "" : "\r\n") + line;
    message.SetHeaderText(header);
    if (!body.empty()) message.AddPart({0, 0, "Content-Type: text/plain", body});
    return message;
}

// Reads the model and not the painted rows, so it also works on a page that is not in front or a
// wizard that was never shown.
QStringList Rows(QListView* view) {
    QStringList rows;
    for (int i = 0; i < view->model()->rowCount(); ++i) rows << view->model()->index(i, 0).data().toString();
    return rows;
}

// Gives -1 when the view has no current item.
int CurrentRow(QListView* view) { return view->currentIndex().row(); }

const std::vector<std::string> kFullHeader = {
    "From: Joe <joe@spam.example>",
    "Reply-To: x@reply.example",
    "Return-Path: <bounce@bounce.example>",
    "Subject: Cheap pills for everyone today",
    "Received: from relay.example.de (relay.example.de [10.0.0.1])",
    "\tby mx.example.fr; Mon, 1 Jan 2024 10:00:00 +0000",
    "X-Mailer: Bulk Sender 2.0",
    "Message-Id: <abc@spam.example>",
    "X-Empty: ",
};

}  // namespace

class AddFilterTest : public FilterUiTest {};

TEST_F(AddFilterTest, TypesAreOfferedByContent) {
    struct TCase {
        const char* name;
        TMessageRecord message;
        // Must be in the order of the options array below, as both are read with the same index.
        std::vector<bool> enabled;  // sender, subject, text, country, header
        // The option selected at the start, which in these cases is the first enabled one in the
        // order above. Null means that none is, and then Next must be disabled too.
        const char* checked;
    } cases[] = {
        {"full", MakeMessage(kFullHeader, "Body"), {true, true, true, true, true}, "optSenderFilterType"},
        {"subject only", MakeMessage({"Subject: hello"}), {false, true, false, false, true}, "optSubjectFilterType"},
        {"text only", MakeMessage({}, "Just text"), {false, false, true, false, false}, "optMessageTextFilterType"},
        {"nothing", MakeMessage({}), {false, false, false, false, false}, nullptr},
    };
    for (auto& c : cases) {
        TfrmAddFilter wizard(Owner(), c.message);
        QRadioButton* options[] = {findWidget<QRadioButton>(&wizard, "optSenderFilterType"),
                                   findWidget<QRadioButton>(&wizard, "optSubjectFilterType"),
                                   findWidget<QRadioButton>(&wizard, "optMessageTextFilterType"),
                                   findWidget<QRadioButton>(&wizard, "optCountryFilterType"),
                                   findWidget<QRadioButton>(&wizard, "optHeaderFilterType")};
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(options[i]->isEnabled(), c.enabled[i]) << c.name << " " << i;
        for (QRadioButton* option : options)
            EXPECT_EQ(option->isChecked(), c.checked && option->objectName() == c.checked) << c.name;
        EXPECT_EQ(findWidget<QPushButton>(&wizard, "btnNextOrFinish")->isEnabled(), c.checked != nullptr) << c.name;
        EXPECT_FALSE(findWidget<QPushButton>(&wizard, "btnPrevious")->isEnabled());
    }
}

TEST_F(AddFilterTest, SenderLinesWithAndWithoutTheUserName) {
    TMessageRecord message = MakeMessage(kFullHeader);
    TfrmAddFilter wizard(Owner(), message);
    // The sender option is preselected for this message, so one click leads straight to its page.
    click(&wizard, "btnNextOrFinish");
    EXPECT_EQ(wizard.CurrentPage(), TfrmAddFilter::PageOf(ftSender));
    EXPECT_EQ(
        Rows(findWidget<QListView>(&wizard, "lstSenderEmailAddress")),
        (QStringList{"From: joe@spam.example", "Reply-To: x@reply.example", "Return-Path: bounce@bounce.example"}));
    EXPECT_EQ(CurrentRow(findWidget<QListView>(&wizard, "lstSenderEmailAddress")), 0);
    // Moves off row 0 first: otherwise a list that fell back to its first row when refilled would
    // look the same as one that kept the position.
    findWidget<QListView>(&wizard, "lstSenderEmailAddress")
        ->setCurrentIndex(findWidget<QListView>(&wizard, "lstSenderEmailAddress")->model()->index(1, 0));
    findWidget<QCheckBox>(&wizard, "chkIgnoreUserName")->click();
    EXPECT_EQ(Rows(findWidget<QListView>(&wizard, "lstSenderEmailAddress")),
              (QStringList{"From: spam.example", "Reply-To: reply.example", "Return-Path: bounce.example"}));
    EXPECT_EQ(CurrentRow(findWidget<QListView>(&wizard, "lstSenderEmailAddress")), 1) << "the selected position stays";
    click(&wizard, "btnNextOrFinish");
    EXPECT_EQ(wizard.CurrentPage(), TfrmAddFilter::FinishPage());
    click(&wizard, "btnNextOrFinish");
    ASSERT_EQ(wizard.result(), QDialog::Accepted);
    const TGeneralFilterRecord d = ReadAt(wizard.ResultId()).Definition;
    EXPECT_EQ(d.FilterType, ftSender);
    // An address is split over two conditions, the user name in the first and the domain in the
    // second. With the user name ignored the first is switched off and empty, and reply.example
    // alone is compared.
    EXPECT_EQ(d.ConditionType1, ctNoCondition);
    EXPECT_EQ(d.ConditionText1, "");
    EXPECT_EQ(d.ConditionType2, ctEquals);
    EXPECT_EQ(d.ConditionText2, "reply.example");
    EXPECT_EQ(d.ConditionExtInfo, DefaultLookInMask);
    EXPECT_EQ(d.FilterActionType, faKill);

    TfrmAddFilter withUser(Owner(), message);
    click(&withUser, "btnNextOrFinish");
    click(&withUser, "btnNextOrFinish");
    click(&withUser, "btnNextOrFinish");
    const TGeneralFilterRecord user = ReadAt(withUser.ResultId()).Definition;
    EXPECT_EQ(user.ConditionType1, ctEquals);
    EXPECT_EQ(user.ConditionText1, "joe");
    EXPECT_EQ(user.ConditionText2, "spam.example");
}

TEST_F(AddFilterTest, PagesButtonsAndChecks) {
    TMessageRecord message = MakeMessage({"Subject: " + std::string(70, 's')}, "Body text\r\nsecond line");
    TfrmAddFilter wizard(Owner(), message);
    // A child of a hidden window reports itself as not visible, so without this the later check
    // that Advanced appears could not succeed.
    wizard.show();
    EXPECT_EQ(findWidget<QPushButton>(&wizard, "btnNextOrFinish")->text(), "&Next >");
    EXPECT_FALSE(findWidget<QPushButton>(&wizard, "btnAdvanced")->isVisible());
    // The message has no sender, so the subject is the preselected type.
    click(&wizard, "btnNextOrFinish");
    EXPECT_EQ(wizard.CurrentPage(), TfrmAddFilter::PageOf(ftSubject));
    EXPECT_TRUE(findWidget<QPushButton>(&wizard, "btnPrevious")->isEnabled());
    EXPECT_FALSE(findWidget<QPushButton>(&wizard, "btnAdvanced")->isVisible());

    // A selection to try on the subject page, the boxes it must raise and the page that follows. A
    // refused one leaves the wizard where it is, so the row that gets through has to be the last.
    struct TCheck {
        int start, length;
        std::vector<std::string> boxes;
        int page;
    } checks[] = {
        {0, 0, {"Please select words which you want filter on."}, TfrmAddFilter::PageOf(ftSubject)},
        {0, 64, {"Please select no more than 63 characters."}, TfrmAddFilter::PageOf(ftSubject)},
        {9, 63, {}, TfrmAddFilter::FinishPage()},
    };
    for (const auto& c : checks) {
        // Boxes add up in the hooks, so each row starts from an empty list.
        hooks().boxes.clear();
        findWidget<QLineEdit>(&wizard, "edtSubject")->setSelection(c.start, c.length);
        click(&wizard, "btnNextOrFinish");
        EXPECT_EQ(hooks().BoxTexts(), c.boxes) << c.length;
        EXPECT_EQ(wizard.CurrentPage(), c.page) << c.length;
    }
    EXPECT_EQ(findWidget<QPushButton>(&wizard, "btnNextOrFinish")->text(), "&Finish");
    EXPECT_TRUE(findWidget<QPushButton>(&wizard, "btnAdvanced")->isVisible());
    click(&wizard, "btnPrevious");
    EXPECT_EQ(wizard.CurrentPage(), TfrmAddFilter::PageOf(ftSubject));
    click(&wizard, "btnPrevious");
    EXPECT_EQ(wizard.CurrentPage(), TfrmAddFilter::FilterTypePage);

    // The message text: both views, the checks on the one in front.
    findWidget<QRadioButton>(&wizard, "optMessageTextFilterType")->setChecked(true);
    click(&wizard, "btnNextOrFinish");
    EXPECT_EQ(wizard.CurrentPage(), TfrmAddFilter::PageOf(ftMessageText));
    // The edit control separates lines with a single line feed, whereas the message has CRLF.
    EXPECT_EQ(findWidget<QPlainTextEdit>(&wizard, "rchedtOriginalMessageText")->toPlainText(),
              "Body text\nsecond line");
    // The page takes its words from the view in front, so the one that gets the selection has to
    // be there.
    findWidget<QTabWidget>(&wizard, "pgctrMessageText")
        ->setCurrentWidget(findWidget<QPlainTextEdit>(&wizard, "rchedtOriginalMessageText"));
    QTextCursor cursor = findWidget<QPlainTextEdit>(&wizard, "rchedtOriginalMessageText")->textCursor();
    // Positions count the line break as one character: "Body " ends at 5 and "second" at 16, so
    // "text", the break and "second" are selected.
    cursor.setPosition(5);
    cursor.setPosition(16, QTextCursor::KeepAnchor);
    findWidget<QPlainTextEdit>(&wizard, "rchedtOriginalMessageText")->setTextCursor(cursor);
    click(&wizard, "btnNextOrFinish");
    EXPECT_EQ(wizard.CurrentPage(), TfrmAddFilter::FinishPage());
    click(&wizard, "btnNextOrFinish");
    ASSERT_EQ(wizard.result(), QDialog::Accepted);
    const TGeneralFilterRecord d = ReadAt(wizard.ResultId()).Definition;
    EXPECT_EQ(d.FilterType, ftMessageText);
    EXPECT_EQ(d.ConditionType1, ctContains);
    // The break is stored as CRLF again, the form it has in the message, and not as the edit
    // control shows it.
    EXPECT_EQ(d.ConditionText1, "text\r\nsecond");
}

// A right-to-left override shows as a mark, and the filter made from the
// shown text matches the subject as it is stored.
TEST_F(AddFilterTest, BidiControlsAreShownAndTheFilterKeepsThem) {
    // The three escaped bytes are U+202E in UTF-8. The last escape ends before the g, which is no
    // hex digit.
    const std::string subject = "invoice\xE2\x80\xAEgnp.exe";
    TMessageRecord message = MakeMessage({"From: bob@spam.example", "Subject: " + subject});
    TfrmAddFilter wizard(Owner(), message);
    wizard.show();
    // The From line makes the sender the default type, so the subject has to be chosen here.
    findWidget<QRadioButton>(&wizard, "optSubjectFilterType")->setChecked(true);
    click(&wizard, "btnNextOrFinish");
    EXPECT_EQ(findWidget<QLineEdit>(&wizard, "edtSubject")->text(), "invoice[U+202E]gnp.exe");
    // The wizard stands on the subject page at this point; the header list is already filled and
    // can be read through its model.
    EXPECT_TRUE(Rows(findWidget<QListView>(&wizard, "lvwHeaderType")).contains("Subject: invoice[U+202E]gnp.exe"))
        << "the header list too";
    findWidget<QLineEdit>(&wizard, "edtSubject")->selectAll();
    click(&wizard, "btnNextOrFinish");
    click(&wizard, "btnNextOrFinish");
    ASSERT_EQ(wizard.result(), QDialog::Accepted);
    // The selection held the eight visible characters of the mark, yet the stored condition has
    // the original three bytes. Stored with the mark, the words would not occur in the subject.
    EXPECT_EQ(ReadAt(wizard.ResultId()).Definition.ConditionText1, subject);
}

TEST_F(AddFilterTest, HeaderListRefillsAndKeepsTheChosenName) {
    TMessageRecord message = MakeMessage(kFullHeader);
    TfrmAddFilter wizard(Owner(), message);
    findWidget<QRadioButton>(&wizard, "optHeaderFilterType")->setChecked(true);
    click(&wizard, "btnNextOrFinish");
    // Kept as the reference for the end of the round trip, when the address box is switched off
    // again and the same rows must return.
    const QStringList all = Rows(findWidget<QListView>(&wizard, "lvwHeaderType"));
    EXPECT_TRUE(all.contains("Received: from relay.example.de (relay.example.de [10.0.0.1]) by mx.example.fr; Mon, 1 "
                             "Jan 2024 10:00:00 +0000"))
        << "folded fields unfolded: " << all.join("|").toStdString();
    EXPECT_FALSE(all.join("|").contains("X-Empty")) << "fields without a value are left out";
    EXPECT_TRUE(all.contains("X-Mailer: Bulk Sender 2.0"));
    EXPECT_EQ(CurrentRow(findWidget<QListView>(&wizard, "lvwHeaderType")), 0);
    // The edit line gets the value without the field name, and here with the display name, as the
    // address box is off.
    EXPECT_EQ(findWidget<QLineEdit>(&wizard, "edtHeader")->text(), "Joe <joe@spam.example>");

    findWidget<QListView>(&wizard, "lvwHeaderType")
        ->setCurrentIndex(findWidget<QListView>(&wizard, "lvwHeaderType")
                              ->model()
                              ->index(all.indexOf("X-Mailer: Bulk Sender 2.0"), 0));
    EXPECT_EQ(findWidget<QLineEdit>(&wizard, "edtHeader")->text(), "Bulk Sender 2.0");
    // A row of the full list, valid only while the address box is off. With the box on, fields
    // without an address drop out and the rows below them move up.
    const int messageId = static_cast<int>(all.indexOf("Message-Id: <abc@spam.example>"));
    findWidget<QListView>(&wizard, "lvwHeaderType")
        ->setCurrentIndex(findWidget<QListView>(&wizard, "lvwHeaderType")->model()->index(messageId, 0));
    findWidget<QCheckBox>(&wizard, "chkLookForAddress")->click();
    const QStringList addresses = Rows(findWidget<QListView>(&wizard, "lvwHeaderType"));
    EXPECT_FALSE(addresses.join("|").contains("X-Mailer")) << "a field without addresses disappears";
    EXPECT_TRUE(addresses.contains("From: joe@spam.example"));
    // The row number has changed, so the choice must have been found again by its field name, and
    // its value is now reduced to the domain.
    EXPECT_EQ(findWidget<QListView>(&wizard, "lvwHeaderType")->currentIndex().data().toString().toStdString(),
              "Message-Id: spam.example")
        << "a message id carries its domain";
    findWidget<QCheckBox>(&wizard, "chkLookForAddress")->click();
    EXPECT_EQ(Rows(findWidget<QListView>(&wizard, "lvwHeaderType")), all);
    EXPECT_EQ(CurrentRow(findWidget<QListView>(&wizard, "lvwHeaderType")), messageId)
        << "the chosen name is selected again";

    // A click beside the items leaves none selected: the page refuses.
    wizard.show();
    // Aims three pixels above the lower edge of the list, which is beside the items only as long
    // as they don't fill its height.
    QTest::mouseClick(findWidget<QListView>(&wizard, "lvwHeaderType")->viewport(), Qt::LeftButton, {},
                      QPoint(5, findWidget<QListView>(&wizard, "lvwHeaderType")->viewport()->height() - 3));
    EXPECT_EQ(findWidget<QLineEdit>(&wizard, "edtHeader")->text(), "");
    hooks().boxes.clear();
    click(&wizard, "btnNextOrFinish");
    EXPECT_EQ(hooks().BoxTexts(),
              std::vector<std::string>{"Please select the message header that you want to filter on."});
    EXPECT_EQ(wizard.focusWidget(), findWidget<QListView>(&wizard, "lvwHeaderType"));

    // The checks of the page, then Finish with the words of the value.
    findWidget<QListView>(&wizard, "lvwHeaderType")
        ->setCurrentIndex(findWidget<QListView>(&wizard, "lvwHeaderType")->model()->index(messageId, 0));
    // The row is chosen first and the box switched on after it, because messageId counts in the
    // full list. The edit line then holds spam.example with nothing selected, which the page
    // refuses.
    findWidget<QCheckBox>(&wizard, "chkLookForAddress")->click();
    hooks().boxes.clear();
    click(&wizard, "btnNextOrFinish");
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Please select words which you want filter on."});
    // spam.example has 12 characters, so this selects the whole value.
    findWidget<QLineEdit>(&wizard, "edtHeader")->setSelection(0, 12);
    click(&wizard, "btnNextOrFinish");
    click(&wizard, "btnNextOrFinish");
    ASSERT_EQ(wizard.result(), QDialog::Accepted);
    const TGeneralFilterRecord d = ReadAt(wizard.ResultId()).Definition;
    EXPECT_EQ(d.FilterType, ftHeader);
    // For a header filter the second condition holds the field name and the first the words to
    // look for. The address box ends up in Options.
    EXPECT_EQ(d.ConditionText2, "Message-Id");
    EXPECT_EQ(d.ConditionText1, "spam.example");
    EXPECT_EQ(d.Options, foAddressPartOnly);
}

TEST_F(AddFilterTest, CountryFinishMarksTheCountriesAndCancels) {
    {
        // The block closes the stream, so the list is on disk before the wizard is built. Binary
        // mode keeps the line ends as written.
        std::ofstream out(TCountriesFile::GetCountriesFileName(), std::ios::binary);
        out << "Version=1.0\r\nActionType=1\r\n\r\nde,Germany=0\r\nfr,France=0\r\nit,Italy=0\r\n";
    }
    TMessageRecord message = MakeMessage(kFullHeader);
    TfrmAddFilter wizard(Owner(), message);
    findWidget<QRadioButton>(&wizard, "optCountryFilterType")->setChecked(true);
    click(&wizard, "btnNextOrFinish");
    // Italy is in the file but no host of the message points to it, so two of the three countries
    // are offered.
    ASSERT_EQ(findWidget<QListWidget>(&wizard, "clbCountryCode")->count(), 2);
    EXPECT_EQ(findWidget<QListWidget>(&wizard, "clbCountryCode")->item(0)->text(), "de");
    EXPECT_EQ(findWidget<QListWidget>(&wizard, "clbCountryCode")->item(1)->text(), "fr");
    // Clears both marks so that the refusal below does not depend on how the list is checked at
    // the start.
    for (int i = 0; i < 2; ++i)
        findWidget<QListWidget>(&wizard, "clbCountryCode")->item(i)->setCheckState(Qt::Unchecked);
    click(&wizard, "btnNextOrFinish");
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Please choose country codes which you want filter on."});
    findWidget<QListWidget>(&wizard, "clbCountryCode")->item(1)->setCheckState(Qt::Checked);
    click(&wizard, "btnNextOrFinish");
    EXPECT_FALSE(findWidget<QPushButton>(&wizard, "btnAdvanced")->isVisible());
    click(&wizard, "btnNextOrFinish");
    // A country choice makes no filter record. It is written to the countries file, and the wizard
    // ends as Rejected with id -1 although the choice was saved, so the result alone does not tell
    // this from a cancel.
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    EXPECT_EQ(wizard.ResultId(), -1);
    EXPECT_EQ(TCountriesFile().GetSelectedCountryCodes(), "fr,");
    EXPECT_EQ(LiveCount(), 0);
}

// Countries that cannot be marked (a full disk) are told, and the wizard
// stays open with the user's choice for another try.
TEST_F(AddFilterTest, CountriesThatCannotBeWrittenKeepTheWizardOpen) {
    const std::string name = TCountriesFile::GetCountriesFileName();
    {
        std::ofstream out(name, std::ios::binary);
        out << "Version=1.0\r\nActionType=1\r\n\r\nde,Germany=0\r\nfr,France=0\r\n";
    }
    // Taken before the failing attempt, to show that it leaves the file byte for byte as it was
    // and not cut short.
    const std::string before = testsupport::ReadWholeFile(name);
    TMessageRecord message = MakeMessage(kFullHeader);
    TfrmAddFilter wizard(Owner(), message);
    wizard.show();
    findWidget<QRadioButton>(&wizard, "optCountryFilterType")->setChecked(true);
    click(&wizard, "btnNextOrFinish");
    auto* codes = findWidget<QListWidget>(&wizard, "clbCountryCode");
    for (int i = 0; i < codes->count(); ++i) codes->item(i)->setCheckState(Qt::Unchecked);
    codes->item(1)->setCheckState(Qt::Checked);
    click(&wizard, "btnNextOrFinish");
    // Drops the boxes collected so far, so that the write error is the only one in the list.
    hooks().Reset();
    {
        // The limit lasts for this block, so it covers one click on Finish and is gone when the
        // same click is repeated below.
        testsupport::FileSizeLimit full(16);
        click(&wizard, "btnNextOrFinish");
    }
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Unable to write to " + name});
    // Staying open is what keeps the choice: the last click stores "fr," without anything being
    // checked again.
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(testsupport::ReadWholeFile(name), before);
    // The same choice goes through once the disk has room.
    click(&wizard, "btnNextOrFinish");
    EXPECT_FALSE(wizard.isVisible());
    EXPECT_EQ(TCountriesFile().GetSelectedCountryCodes(), "fr,");
}

TEST_F(AddFilterTest, ReplaceAnsweredNoOnFinishCancels) {
    // Stored before the wizard runs, so that its filter on the same subject word meets an existing
    // one and the replace question comes up on Finish.
    Store(MakeDefinition(ftSubject, ctContains, "hello", faSpam));
    const std::string before = FileBytes();
    TMessageRecord message = MakeMessage({"Subject: hello"});
    TfrmAddFilter wizard(Owner(), message);
    click(&wizard, "btnNextOrFinish");
    findWidget<QLineEdit>(&wizard, "edtSubject")->selectAll();
    click(&wizard, "btnNextOrFinish");
    // Set right before the click that asks, so that no earlier box could use up the answer.
    hooks().setNextAnswer(TBoxAnswer::No);
    click(&wizard, "btnNextOrFinish");
    EXPECT_EQ(wizard.result(), QDialog::Rejected);
    // Compares the whole file, which also catches a record that was added or changed and not just
    // a different count.
    EXPECT_EQ(FileBytes(), before);
}

TEST_F(AddFilterTest, AdvancedOpensThePrefilledEditor) {
    TMessageRecord message = MakeMessage({"Subject: Cheap pills"});
    // The order matters for the final count: the OK run stores one filter, and the Cancel run
    // after it must add none.
    for (bool ok : {true, false}) {
        TfrmAddFilter wizard(Owner(), message);
        QString shownWords;
        // The steps run while the wizard is modal, and its result is that of the editor opened
        // from it: OK gives Accepted with an id, Cancel gives Rejected with -1.
        const int result = runModal(wizard, [&](QDialog&) {
            click(&wizard, "btnNextOrFinish");
            // "Cheap " takes six characters, so five from position 6 are "pills".
            findWidget<QLineEdit>(&wizard, "edtSubject")->setSelection(6, 5);
            click(&wizard, "btnNextOrFinish");
            // Has to be set up before the click on Advanced, which opens the editor and comes back
            // only after it is closed.
            AnswerNested([&](QDialog& dialog) {
                auto* editor = qobject_cast<TfrmAddEditSubjectMessageTextFilter*>(&dialog);
                // A failed ASSERT leaves this lambda only, not the test. The words then stay empty
                // and the check after the run fails as well.
                ASSERT_NE(editor, nullptr);
                shownWords = findWidget<QPlainTextEdit>(editor, "mmCondition")->toPlainText();
                EXPECT_FALSE(wizard.isVisible()) << "the wizard hides behind its editor";
                click(editor, ok ? "btnOK" : "btnCancel");
            });
            click(&wizard, "btnAdvanced");
        });
        EXPECT_EQ(shownWords, "pills");
        if (ok) {
            EXPECT_EQ(result, QDialog::Accepted);
            ASSERT_GE(wizard.ResultId(), 0);
            EXPECT_EQ(ReadAt(wizard.ResultId()).Definition.ConditionText1, "pills");
        } else {
            EXPECT_EQ(result, QDialog::Rejected);
            EXPECT_EQ(wizard.ResultId(), -1);
        }
    }
    EXPECT_EQ(LiveCount(), 1);
}

TEST_F(AddFilterTest, WordsSelectedWithTheMouseSurviveTheClickOnNext) {
    // A real desktop: the wizard active, the words chosen with the mouse,
    // Next clicked with the mouse (the focus leaves the read-only line).
    TMessageRecord message = MakeMessage({"Subject: Cheap pills today"});
    TfrmAddFilter wizard(Owner(), message);
    QString editorWords;
    const int result = runModal(wizard, [&](QDialog&) {
        // An ASSERT that fails below returns from the lambda but would leave the modal wizard
        // running. The destructor runs on each way out and rejects a wizard that is still visible;
        // one that has finished is left alone.
        struct TEnd {  // a failed step still ends the run
            QDialog& dialog;
            ~TEnd() {
                if (dialog.isVisible()) dialog.reject();
            }
        } end{wizard};
        wizard.activateWindow();
        // Focus changes as on a desktop need an active window. The wait ends as soon as it is
        // active and gives up after 120000 ms, two minutes.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard, 120000));
        QTest::mouseClick(findWidget<QPushButton>(&wizard, "btnNextOrFinish"), Qt::LeftButton);
        ASSERT_EQ(wizard.CurrentPage(), TfrmAddFilter::PageOf(ftSubject));
        // Puts the cursor between the i and the first l of "pills" (p is at 6) and asks for its
        // rectangle. This gives a point inside the word whatever the font and margins are.
        findWidget<QLineEdit>(&wizard, "edtSubject")->setCursorPosition(8);  // inside "pills"
        const QPoint inPills =
            findWidget<QLineEdit>(&wizard, "edtSubject")->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        // Moves the cursor away again, so that the selection must come from the double click
        // itself.
        findWidget<QLineEdit>(&wizard, "edtSubject")->setCursorPosition(0);
        QTest::mouseDClick(findWidget<QLineEdit>(&wizard, "edtSubject"), Qt::LeftButton, {}, inPills);
        ASSERT_EQ(findWidget<QLineEdit>(&wizard, "edtSubject")->selectedText(), "pills");
        QTest::mouseClick(findWidget<QPushButton>(&wizard, "btnNextOrFinish"), Qt::LeftButton);
        // An empty list means that the page still found the words after the click had moved the
        // focus to the button; otherwise it would have asked for words to be selected.
        EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{});
        ASSERT_EQ(wizard.CurrentPage(), TfrmAddFilter::FinishPage());
        AnswerNested([&](QDialog& dialog) {
            auto* editor = qobject_cast<TfrmAddEditSubjectMessageTextFilter*>(&dialog);
            ASSERT_NE(editor, nullptr);
            editorWords = findWidget<QPlainTextEdit>(editor, "mmCondition")->toPlainText();
            click(editor, "btnOK");
        });
        QTest::mouseClick(findWidget<QPushButton>(&wizard, "btnAdvanced"), Qt::LeftButton);
    });
    // Checked after the run, so an editor that never opened shows up here as an empty string.
    EXPECT_EQ(editorWords, "pills") << "Advanced hands the words to the editor";
    EXPECT_EQ(result, QDialog::Accepted);
}
