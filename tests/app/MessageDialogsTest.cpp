// The forward, retrieve and complaint dialogs: what their controls allow and
// the request each one builds for the check manager.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeView>

#include "CheckHarness.h"
#include "DovecotPop3.h"
#include "SmtpSink.h"
#include "filtering/InboxFile.h"
#include "filtering/MessageRecord.h"
#include "filterui/ForwardMessageForm.h"
#include "filterui/RetrieveMessageForm.h"
#include "filterui/SendComplaintMessageForm.h"
#include "gui/GuiTestBase.h"
#include "records/AccountsFile.h"
#include "records/ComplaintsFile.h"
#include "records/Settings.h"
#include "platform/AsciiText.h"
#include "records/SharedProcs.h"

using filtering::TInboxFile;
using filtering::TMessageRecord;
using filtering::TTextPartInfo;

using records::CreateDataFolders;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TComplaintsFile;
using records::TSettings;
using records::TemplatesFolder;

using filterui::TfrmForwardMessage;
using filterui::TfrmRetrieveMessage;
using filterui::TfrmSendComplaintMessage;

using namespace testsupport;
using checking::TCheckAccountParas;
using Rows = std::vector<std::vector<QString>>;

namespace {

// Puts one account in the accounts file and returns its id, read from the record after the file
// has taken it. The host is derived from the name, so "home" gives "pop.home.test". A failed add
// is reported with EXPECT because gtest's ASSERT macros cannot be used in a function that returns
// a value.
int32_t AddAccount(const std::string& name, const std::string& address, const std::string& realName,
                   bool active = true) {
    TAccountsFile accounts;
    TAccountRecord a;
    a.Active = active;
    a.AccountName = name;
    a.IncomingHost = "pop." + name + ".test";
    a.IncomingUserName = name;
    a.EmailAddress = address;
    a.RealName = realName;
    EXPECT_TRUE(accounts.AddAccount(a));
    return a.Id;
}

// Stores a message in the account's inbox; its record position.
int32_t StoreMessage(int32_t accountId, const std::string& uidl, const std::string& header, const std::string& text) {
    TMessageRecord m;
    m.SetUidl(uidl);
    m.SetHeaderText(header);
    TTextPartInfo part;
    part.header = "Content-Type: text/plain";
    part.body = text;
    m.AddPart(part);
    // The inbox object lives until the end of this function, so a dialog built afterwards works
    // from what was stored and not from this object. The id is read after Append, and callers use
    // it as the message's inbox position.
    TInboxFile inbox(accountId);
    EXPECT_TRUE(inbox.Append(m));
    return m.Id;
}

// Saves a complaint template and returns its full path, the form in which the settings and the
// complaint requests refer to it. The description is what the template combo boxes show, so tests
// look templates up by that text.
std::string MakeTemplate(const std::string& fileName, const std::string& description) {
    TComplaintsFile t(TemplatesFolder() + fileName);
    t.Description = description;
    t.Subject = description;
    t.MessageText = "text";
    EXPECT_TRUE(t.SaveToFile());
    return t.FileName;
}

// Ticks a row the way a user would, so the dialog's reaction to the item change runs as well. The
// row must exist: item() returns null past the end and the result is not tested here.
void Check(QListWidget* list, int row) { list->item(row)->setCheckState(Qt::Checked); }

// Base for the dialog tests that run without servers. The data folders are made after the base
// set-up and before any test body, because the helpers above write accounts, inboxes and templates
// to disk.
class MessageDialogsTest : public GuiTest {
protected:
    void SetUp() override {
        GuiTest::SetUp();
        CreateDataFolders();
    }
};

// ---- Forward ----

TEST_F(MessageDialogsTest, ForwardOffersActiveAccountsAndBuildsOneForwardEntry) {
    // Two accounts share one address but differ in real name. That shows the list keeps a row per
    // account and that each row contributes its own display name to the recipients.
    const int32_t id = AddAccount("home", "me@home.test", "");
    AddAccount("work", "me@home.test", "Doe, John");
    AddAccount("off", "off@home.test", "Off", false);
    AddAccount("club", "club@home.test", "Club Member");
    // Saved before the dialog is built, because the dialog is expected to open with its relay box
    // already ticked.
    TSettings().SetUseSMTPRelayWhenForwardsMessage(true);

    // No message is stored in this test. The position 1234 is just a number that has to arrive
    // unchanged in the request.
    TfrmForwardMessage dialog(nullptr, id, 1234);
    ASSERT_EQ(findWidget<QListWidget>(&dialog, "clbTo")->count(), 3) << "inactive accounts are not offered";
    EXPECT_EQ(findWidget<QListWidget>(&dialog, "clbTo")->item(0)->text(), "me@home.test");
    EXPECT_EQ(findWidget<QListWidget>(&dialog, "clbTo")->item(1)->text(), "me@home.test");
    EXPECT_EQ(findWidget<QListWidget>(&dialog, "clbTo")->item(2)->text(), "club@home.test");
    EXPECT_TRUE(findWidget<QCheckBox>(&dialog, "chkUseSMTPRelay")->isChecked());
    EXPECT_FALSE(findWidget<QPushButton>(&dialog, "btnOK")->isEnabled());
    // OK follows the tick count in both directions: one tick enables it, and taking that tick away
    // disables it again.
    Check(findWidget<QListWidget>(&dialog, "clbTo"), 1);
    EXPECT_TRUE(findWidget<QPushButton>(&dialog, "btnOK")->isEnabled());
    findWidget<QListWidget>(&dialog, "clbTo")->item(1)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(findWidget<QPushButton>(&dialog, "btnOK")->isEnabled());

    Check(findWidget<QListWidget>(&dialog, "clbTo"), 0);
    Check(findWidget<QListWidget>(&dialog, "clbTo"), 1);
    // Deliberately not a valid address list. The Cc text is expected in the request exactly as
    // typed, without being checked or tidied.
    findWidget<QLineEdit>(&dialog, "edtCc")->setText("not checked, ;;");
    findWidget<QCheckBox>(&dialog, "chkUseSMTPRelay")->setChecked(false);
    // The callback runs while the dialog is open modally and presses the button that ends it. The
    // return value is the dialog's result code.
    int result = runModal(dialog, [this](QDialog& d) { click(&d, "btnOK"); });
    EXPECT_EQ(result, QDialog::Accepted);

    // A reference to the dialog's own request, so it may be used only while the dialog exists.
    const TCheckAccountParas& r = dialog.CheckAccountParas();
    EXPECT_EQ(r.accountId, id);
    // Forwarding works on a message already in the inbox, so the request asks for neither a mail
    // check nor a clearing of the inbox.
    EXPECT_FALSE(r.checkMail);
    EXPECT_FALSE(r.clearInbox);
    ASSERT_EQ(r.forwardMessages.size(), 1u);
    const checking::TForwardMessagePara& f = r.forwardMessages[0];
    EXPECT_EQ(f.inboxPosition, 1234);
    // The display name with a comma is quoted, so it stays one recipient.
    EXPECT_EQ(f.to, "me@home.test, \"Doe, John\" <me@home.test>");
    EXPECT_EQ(f.cc, "not checked, ;;");
    // The test leaves the attachment and report choices alone, so these two values are the
    // dialog's defaults. The relay value is 0 because the box was unticked by hand, which
    // overrides the saved setting of true.
    EXPECT_EQ(f.withAttachments, 1);
    EXPECT_EQ(f.asReport, 0);
    EXPECT_EQ(f.useRelay, 0);
    // The other lists must stay empty, otherwise the same run would also delete, complain about or
    // retrieve messages.
    EXPECT_TRUE(r.killMessages.empty() && r.complaintMessages.empty() && r.retrieveMessages.empty());
}

TEST_F(MessageDialogsTest, ForwardWithDisplayNameAndCancel) {
    const int32_t id = AddAccount("club", "club@home.test", "Club Member");
    {
        TfrmForwardMessage dialog(nullptr, id, 7);
        EXPECT_FALSE(findWidget<QCheckBox>(&dialog, "chkUseSMTPRelay")->isChecked()) << "the setting's default";
        Check(findWidget<QListWidget>(&dialog, "clbTo"), 0);
        runModal(dialog, [this](QDialog& d) { click(&d, "btnOK"); });
        ASSERT_EQ(dialog.CheckAccountParas().forwardMessages.size(), 1u);
        // A display name without a comma needs no quotes, unlike "Doe, John" in the test above.
        EXPECT_EQ(dialog.CheckAccountParas().forwardMessages[0].to, "Club Member <club@home.test>");
    }
    // A fresh dialog, since the first one already holds an accepted request and could not show
    // that Cancel leaves nothing behind.
    TfrmForwardMessage dialog(nullptr, id, 7);
    Check(findWidget<QListWidget>(&dialog, "clbTo"), 0);
    EXPECT_EQ(runModal(dialog, [this](QDialog& d) { click(&d, "btnCancel"); }), QDialog::Rejected);
    // A recipient was ticked before Cancel, so this shows that the request is filled in on OK and
    // not while the user is choosing.
    EXPECT_TRUE(dialog.CheckAccountParas().IsPlain());
    EXPECT_TRUE(dialog.CheckAccountParas().forwardMessages.empty());
}

// The dialog is opened for an account that is itself inactive. It still opens, but with no row to
// tick there is no way to enable OK.
TEST_F(MessageDialogsTest, ForwardWithoutActiveAccountsNeverEnablesOK) {
    const int32_t id = AddAccount("off", "off@home.test", "", false);
    TfrmForwardMessage dialog(nullptr, id, 0);
    EXPECT_EQ(findWidget<QListWidget>(&dialog, "clbTo")->count(), 0);
    EXPECT_FALSE(findWidget<QPushButton>(&dialog, "btnOK")->isEnabled());
}

// ---- Retrieve ----

TEST_F(MessageDialogsTest, RetrieveReadsTheUidlAndChecksTheLineCount) {
    const int32_t id = AddAccount("home", "me@home.test", "");
    // Stored first so that the wanted message is not the first record. A dialog that ignored the
    // position would come back with "first-uidl" and fail the comparison below.
    StoreMessage(id, "first-uidl", "Subject: one", "x");
    const int32_t pos = StoreMessage(id, "second-uidl", "Subject: two", "y");

    // One row per attempt: which option is chosen, what is typed as the line count, whether OK
    // should be accepted, and the mode and count the request should then carry. Mode and count are
    // not looked at for refused rows.
    struct Case {
        bool top;
        const char* lines;
        bool accepted;
        uint8_t mode;
        int32_t count;
    };
    // Whole message with "abc" is accepted as mode 3, count 0. Top lines with " 42 " is accepted
    // as mode 1, count 42, so surrounding spaces are tolerated. Zero is a valid count, while "-5",
    // "abc" and an empty field are refused.
    const Case cases[] = {
        {false, "abc", true, 3, 0},  // the count is not looked at for a whole message
        {true, "250", true, 1, 250}, {true, "0", true, 1, 0},  {true, " 42 ", true, 1, 42},
        {true, "-5", false, 0, 0},   {true, "abc", false, 0, 0}, {true, "", false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.top ? "top " : "all ") + c.lines);
        // The recorded message boxes outlive a single pass. Without the reset, a warning from one
        // refused row would be counted against the next.
        hooks().Reset();
        TfrmRetrieveMessage dialog(nullptr, id, pos);
        EXPECT_TRUE(findWidget<QRadioButton>(&dialog, "optAll")->isChecked());
        EXPECT_EQ(findWidget<QComboBox>(&dialog, "cboTopMsgLines")->currentText(), "250");
        EXPECT_EQ(findWidget<QComboBox>(&dialog, "cboTopMsgLines")->count(), 7);
        (c.top ? findWidget<QRadioButton>(&dialog, "optTop") : findWidget<QRadioButton>(&dialog, "optAll"))
            ->setChecked(true);
        // The combo box is editable, so any text can be entered and not just one of its seven
        // presets. That is why the count needs checking at all.
        findWidget<QComboBox>(&dialog, "cboTopMsgLines")->setEditText(c.lines);
        QWidget* focused = nullptr;
        // A refused OK leaves the dialog open, and the modal loop would then never end. The
        // callback notes which widget got the focus and rejects the dialog itself, which is why
        // refused rows finish as Rejected.
        const int result = runModal(dialog, [&](QDialog& d) {
            click(&d, "btnOK");
            if (d.isVisible()) {
                focused = d.focusWidget();
                d.reject();
            }
        });
        // The account and the check flag are expected for refused rows too, so they do not depend
        // on OK succeeding. What tells the two outcomes apart is whether a retrieve entry was
        // added.
        const TCheckAccountParas& r = dialog.CheckAccountParas();
        EXPECT_EQ(r.accountId, id);
        EXPECT_TRUE(r.checkMail) << "retrieving again happens inside a full check";
        EXPECT_FALSE(r.clearInbox);
        if (c.accepted) {
            EXPECT_EQ(result, QDialog::Accepted);
            EXPECT_TRUE(hooks().boxes.empty());
            ASSERT_EQ(r.retrieveMessages.size(), 1u);
            // The dialog was given only the position, so "second-uidl" must have been read from
            // the stored message.
            EXPECT_EQ(r.retrieveMessages[0], checking::TRetrieveMessagePara("second-uidl", pos, c.mode, c.count));
        } else {
            EXPECT_EQ(result, QDialog::Rejected);
            EXPECT_TRUE(r.retrieveMessages.empty());
            // Comparing with a one-element list also proves that the warning appears exactly once.
            EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Please enter a valid number of lines."});
            ASSERT_FALSE(hooks().boxes.empty());
            EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Warning);
            // The focus goes back to the field that has to be corrected.
            EXPECT_EQ(focused, findWidget<QComboBox>(&dialog, "cboTopMsgLines"));
        }
    }
}

// ---- Complaint ----

const char* const SpamHeader =
    "Received: from relay.spam.test (relay.spam.test [192.0.2.7])\r\n"
    "\tby mx.home.test with SMTP for <me@home.test>; Mon, 14 Dec 2026 10:00:00 +0000\r\n"
    "From: Bad Guy <bad@spam.test>\r\n"
    "Reply-To: bad@spam.test\r\n"
    "To: me@home.test, Other <ME@home.test>\r\n"
    "Subject: cheap offer\r\n"
    "X-Empty: \r\n"
    "Message-ID: <123@mailer.spam.test>";

// Calls the collecting step directly on a message in memory, so no dialog, account or inbox file
// is involved.
TEST_F(MessageDialogsTest, ComplaintCollectsAddressesAndDomainsFromHeaderAndText) {
    TMessageRecord m;
    m.SetHeaderText(SpamHeader);
    TTextPartInfo part;
    part.body = "Order at sales@shop.spam.test today, or write to BAD@spam.test now";
    m.AddPart(part);
    std::vector<TfrmSendComplaintMessage::TFoundAddress> addresses;
    std::vector<std::string> domains;
    TfrmSendComplaintMessage::CollectAddresses(m, addresses, domains);

    std::vector<std::pair<std::string, std::string>> got;
    for (const auto& a : addresses) got.emplace_back(a.source, a.address);
    // Sorted ignoring case; equal addresses with the latest found first; the
    // same address twice under To once; under From and Reply-To twice.
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"MessageText", "BAD@spam.test"}, {"Reply-To", "bad@spam.test"}, {"From", "bad@spam.test"},
        {"To", "me@home.test"},           {"Received", "me@home.test"},  {"MessageText", "sales@shop.spam.test"},
    };
    EXPECT_EQ(got, expected);
    // Checks that these entries are present without fixing the whole list. They cover a relay's IP
    // address and host name from the Received line as well as domains taken from addresses.
    for (const char* want : {"192.0.2.7", "relay.spam.test", "spam.test", "home.test", "shop.spam.test"})
        EXPECT_NE(std::find(domains.begin(), domains.end(), want), domains.end()) << want;
    // The comparison has to ignore case like the list's own order does. A plain string comparison
    // would put capitals before small letters.
    EXPECT_TRUE(std::is_sorted(domains.begin(), domains.end(),
                               [](const std::string& a, const std::string& b) { return platform::CompareText(a, b) < 0; }));
    // is_sorted accepts equal neighbours, so duplicates need this separate pass. Comparing
    // neighbours is enough, because sorting places equal entries side by side.
    for (size_t i = 1; i < domains.size(); ++i) EXPECT_NE(platform::CompareText(domains[i - 1], domains[i]), 0);
}

// Adds an account, a stored spam message and three templates. The templates are created in the
// order b, c, a, while their file names sort as a, b, c, so a list shown in creation order would
// be noticed.
class ComplaintDialogTest : public MessageDialogsTest {
protected:
    void SetUp() override {
        MessageDialogsTest::SetUp();
        id = AddAccount("home", "me@home.test", "");
        pos = StoreMessage(id, "u1", SpamHeader, "see sales@shop.spam.test");
        admin = MakeTemplate("b-admin.txt", "Admin");
        user = MakeTemplate("c-user.txt", "User");
        other = MakeTemplate("a-other.txt", "Other");
        TSettings s;
        // Compared ignoring case.
        s.SetDefaultComplainToAdminMessageFilePathName(TemplatesFolder() + "B-ADMIN.txt");
        s.SetDefaultComplainToUserMessageFilePathName(user);
    }
    // Reads the complaint list as text rows of recipient, template description and template path.
    // The path column is what tells apart templates that might share a description.
    static Rows Complaints(TfrmSendComplaintMessage& d) {
        return ModelRows(d.findChild<QTreeView*>("lvwComplaints")->model());
    }

    // The account id and inbox position that every dialog in these tests is built with, set afresh
    // for each test.
    int32_t id = 0, pos = 0;
    // Full template paths as returned by MakeTemplate, compared with the list's third column and
    // with the request.
    std::string admin, user, other;
};

TEST_F(ComplaintDialogTest, FillsListsAndPreselectsTheTemplates) {
    TfrmSendComplaintMessage dialog(nullptr, id, pos);
    EXPECT_EQ(findWidget<QTabWidget>(&dialog, "pgctrSelectEmailAddress")->currentWidget(),
              findWidget<QWidget>(&dialog, "tbshtDomain"));
    ASSERT_EQ(findWidget<QComboBox>(&dialog, "cboDomainMessageType")->count(), 3);
    EXPECT_EQ(findWidget<QComboBox>(&dialog, "cboDomainMessageType")->itemText(0), "Other") << "in file-name order";
    EXPECT_EQ(findWidget<QComboBox>(&dialog, "cboDomainMessageType")->currentText(), "Admin");
    EXPECT_EQ(findWidget<QComboBox>(&dialog, "cboUserMessageType")->currentText(), "User");
    ASSERT_GT(findWidget<QListWidget>(&dialog, "lstDomain")->count(), 0);
    EXPECT_EQ(findWidget<QListWidget>(&dialog, "lstDomain")->currentRow(), 0);
    // Digits sort before letters, which puts the IP address ahead of the host names.
    EXPECT_EQ(findWidget<QListWidget>(&dialog, "lstDomain")->item(0)->text(), "192.0.2.7")
        << "the hops' addresses and hosts are offered too";
    const Rows rows = ModelRows(findWidget<QTreeView>(&dialog, "lvwEmailAddress")->model());
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::vector<QString>{"Reply-To", "bad@spam.test"}));
    for (int r = 0; r < 5; ++r)
        EXPECT_EQ(
            findWidget<QTreeView>(&dialog, "lvwEmailAddress")->model()->index(r, 0).data(Qt::CheckStateRole).toInt(),
            Qt::Unchecked);
    // A domain and a template are already selected at this point, so the missing administrator
    // tick is the one thing holding Add back.
    EXPECT_FALSE(findWidget<QPushButton>(&dialog, "btnAdd")->isEnabled()) << "no administrator checked";
    EXPECT_FALSE(findWidget<QPushButton>(&dialog, "btnRemove")->isEnabled());
    EXPECT_FALSE(findWidget<QPushButton>(&dialog, "btnSend")->isEnabled());
}

TEST_F(ComplaintDialogTest, NoTemplateMatchesTheSettingsSoNoneIsSelected) {
    TSettings s;
    // No template of this name was created, so the saved path matches no entry and the box must
    // stay unselected instead of falling back to the first one.
    s.SetDefaultComplainToAdminMessageFilePathName(TemplatesFolder() + "gone.txt");
    s.SetDefaultComplainToUserMessageFilePathName("");
    TfrmSendComplaintMessage dialog(nullptr, id, pos);
    EXPECT_EQ(findWidget<QComboBox>(&dialog, "cboDomainMessageType")->currentIndex(), -1);
    EXPECT_EQ(findWidget<QComboBox>(&dialog, "cboUserMessageType")->currentIndex(), -1);
    // Supplies the domain and the administrator, so that the template is the only condition left
    // unmet. Choosing one then enables Add without any further step.
    findWidget<QListWidget>(&dialog, "lstDomain")->setCurrentRow(0);
    Check(findWidget<QListWidget>(&dialog, "clbAdmin"), 0);
    EXPECT_FALSE(findWidget<QPushButton>(&dialog, "btnAdd")->isEnabled()) << "no template";
    findWidget<QComboBox>(&dialog, "cboDomainMessageType")->setCurrentIndex(0);
    EXPECT_TRUE(findWidget<QPushButton>(&dialog, "btnAdd")->isEnabled());
}

TEST_F(ComplaintDialogTest, AddRemoveAndSendBuildOneEntryPerRow) {
    TfrmSendComplaintMessage dialog(nullptr, id, pos);
    dialog.show();
    // Domain page: abuse and postmaster of the selected domain.
    const auto domainRow = findWidget<QListWidget>(&dialog, "lstDomain")->findItems("spam.test", Qt::MatchExactly);
    ASSERT_EQ(domainRow.size(), 1);
    findWidget<QListWidget>(&dialog, "lstDomain")->setCurrentItem(domainRow[0]);
    Check(findWidget<QListWidget>(&dialog, "clbAdmin"), 0);
    EXPECT_TRUE(findWidget<QPushButton>(&dialog, "btnAdd")->isEnabled());
    Check(findWidget<QListWidget>(&dialog, "clbAdmin"), 1);
    click(&dialog, "btnAdd");
    const Rows two = {{"abuse@spam.test", "Admin", QString::fromStdString(admin)},
                      {"postmaster@spam.test", "Admin", QString::fromStdString(admin)}};
    EXPECT_EQ(Complaints(dialog), two);
    EXPECT_TRUE(findWidget<QPushButton>(&dialog, "btnSend")->isEnabled());
    EXPECT_FALSE(findWidget<QPushButton>(&dialog, "btnRemove")->isEnabled()) << "no row selected";
    click(&dialog, "btnAdd");
    EXPECT_EQ(Complaints(dialog), two) << "the same recipient and template twice adds nothing";

    // Address page: Add needs a checked row.
    findWidget<QTabWidget>(&dialog, "pgctrSelectEmailAddress")
        ->setCurrentWidget(findWidget<QWidget>(&dialog, "tbshtUser"));
    EXPECT_FALSE(findWidget<QPushButton>(&dialog, "btnAdd")->isEnabled());
    auto* model = findWidget<QTreeView>(&dialog, "lvwEmailAddress")->model();
    const Rows addresses = ModelRows(model);
    int fromRow = -1;
    for (int r = 0; r < static_cast<int>(addresses.size()); ++r)
        if (addresses[r][0] == "From") fromRow = r;
    ASSERT_GE(fromRow, 0);
    // Sets the check state through the model, which is where the view keeps its tick boxes.
    model->setData(model->index(fromRow, 0), Qt::Checked, Qt::CheckStateRole);
    EXPECT_TRUE(findWidget<QPushButton>(&dialog, "btnAdd")->isEnabled());
    click(&dialog, "btnAdd");
    // The same recipient with another template is another row.
    findWidget<QComboBox>(&dialog, "cboUserMessageType")
        ->setCurrentIndex(findWidget<QComboBox>(&dialog, "cboUserMessageType")->findText("Other"));
    click(&dialog, "btnAdd");
    // Unticking disables Add but leaves the complaints already listed untouched: two from the
    // domain page and two from this page make four.
    model->setData(model->index(fromRow, 0), Qt::Unchecked, Qt::CheckStateRole);
    EXPECT_FALSE(findWidget<QPushButton>(&dialog, "btnAdd")->isEnabled());
    Rows rows = Complaints(dialog);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[2], (std::vector<QString>{"bad@spam.test", "User", QString::fromStdString(user)}));
    EXPECT_EQ(rows[3], (std::vector<QString>{"bad@spam.test", "Other", QString::fromStdString(other)}));

    // Remove the second row: the row now in its place is selected.
    findWidget<QTreeView>(&dialog, "lvwComplaints")
        ->setCurrentIndex(findWidget<QTreeView>(&dialog, "lvwComplaints")->model()->index(1, 0));
    EXPECT_TRUE(findWidget<QPushButton>(&dialog, "btnRemove")->isEnabled());
    click(&dialog, "btnRemove");
    rows = Complaints(dialog);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1][0], "bad@spam.test");
    EXPECT_EQ(findWidget<QTreeView>(&dialog, "lvwComplaints")->currentIndex().row(), 1);
    EXPECT_TRUE(findWidget<QPushButton>(&dialog, "btnRemove")->isEnabled());

    // The dialog was shown without being modal. Qt applies a change of modality when a window is
    // shown again, so it is hidden before the modal run.
    dialog.hide();
    EXPECT_EQ(runModal(dialog, [this](QDialog& d) { click(&d, "btnSend"); }), QDialog::Accepted);
    const TCheckAccountParas& r = dialog.CheckAccountParas();
    EXPECT_EQ(r.accountId, id);
    EXPECT_FALSE(r.checkMail);
    EXPECT_FALSE(r.clearInbox);
    ASSERT_EQ(r.complaintMessages.size(), 3u);
    const std::pair<const char*, std::string> want[] = {
        {"abuse@spam.test", admin}, {"bad@spam.test", user}, {"bad@spam.test", other}};
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.complaintMessages[i].isError, 0);
        EXPECT_EQ(r.complaintMessages[i].inboxPosition, pos);
        EXPECT_EQ(r.complaintMessages[i].recipient, want[i].first);
        EXPECT_EQ(r.complaintMessages[i].templatePath, want[i].second);
    }
}

TEST_F(ComplaintDialogTest, AnAddressInLatin1ShowsItsCharactersAndTheComplaintGoesToItsBytes) {
    // The message text holds "jos\xe9@spam.test" in Latin-1 (not valid UTF-8).
    const std::string stored = "jos\xe9@spam.test";
    // The accented letter is the single byte E9 in Latin-1 but the two bytes C3 A9 in UTF-8.
    // Encoding the shown text as UTF-8 would therefore give a different recipient from the one in
    // the message.
    const QString shown = QString::fromUtf8("jos\xc3\xa9@spam.test");
    const int32_t latin1 = StoreMessage(id, "u3", "Subject: offer", "write to " + stored + " today");
    TfrmSendComplaintMessage dialog(nullptr, id, latin1);
    findWidget<QTabWidget>(&dialog, "pgctrSelectEmailAddress")
        ->setCurrentWidget(findWidget<QWidget>(&dialog, "tbshtUser"));
    auto* model = findWidget<QTreeView>(&dialog, "lvwEmailAddress")->model();
    // The header of this message holds no address, so the one row comes from the text.
    ASSERT_EQ(ModelRows(model), (Rows{{"MessageText", shown}}));
    model->setData(model->index(0, 0), Qt::Checked, Qt::CheckStateRole);
    click(&dialog, "btnAdd");
    EXPECT_EQ(Complaints(dialog), (Rows{{shown, "User", QString::fromStdString(user)}}));
    // Recognising a repeat must also work for a recipient whose bytes are not valid UTF-8.
    click(&dialog, "btnAdd");
    EXPECT_EQ(Complaints(dialog).size(), 1u) << "the same recipient and template twice adds nothing";

    EXPECT_EQ(runModal(dialog, [this](QDialog& d) { click(&d, "btnSend"); }), QDialog::Accepted);
    ASSERT_EQ(dialog.CheckAccountParas().complaintMessages.size(), 1u);
    EXPECT_EQ(dialog.CheckAccountParas().complaintMessages[0].recipient, stored) << "the bytes the message holds";
}

TEST_F(ComplaintDialogTest, AMessageWithoutAddressesLeavesOnlyCancel) {
    const int32_t bare = StoreMessage(id, "u2", "Subject: nothing here", "no addresses");
    TfrmSendComplaintMessage dialog(nullptr, id, bare);
    EXPECT_EQ(findWidget<QListWidget>(&dialog, "lstDomain")->count(), 0);
    EXPECT_EQ(findWidget<QTreeView>(&dialog, "lvwEmailAddress")->model()->rowCount(), 0);
    // The default template is preselected and an administrator is now ticked, so the lack of a
    // domain alone keeps Add disabled.
    Check(findWidget<QListWidget>(&dialog, "clbAdmin"), 2);
    EXPECT_FALSE(findWidget<QPushButton>(&dialog, "btnAdd")->isEnabled());
    EXPECT_FALSE(findWidget<QPushButton>(&dialog, "btnSend")->isEnabled());
    EXPECT_EQ(runModal(dialog, [this](QDialog& d) { click(&d, "btnCancel"); }), QDialog::Rejected);
    EXPECT_TRUE(dialog.CheckAccountParas().complaintMessages.empty());
}

// ---- The requests carried out by a worker against real servers ----

class MessageDialogsServerTest : public ::testing::Test {
protected:
    // gtest skips the test body after a fatal failure here, so a sink that could not start is
    // reported at once and not as a series of failed deliveries.
    void SetUp() override {
        ASSERT_TRUE(sink.Ok()) << sink.Error();
        CreateDataFolders();
    }
    // The mail server knows a single user, alice. Members are built in this order and destroyed in
    // reverse.
    DovecotPop3 server{std::vector<DovecotPop3::User>{{"alice", "secret"}}};
    CheckHarness h;
    SmtpSink sink;
};

TEST_F(MessageDialogsServerTest, ForwardComplaintAndTopLinesRetrieve) {
    // Four numbered body lines let the last step see exactly where a shortened retrieval stops.
    server.AddMessage("alice",
                      "From: Bad Guy <bad@spam.test>\r\nTo: alice@example.net\r\nSubject: offer\r\n"
                      "Date: Mon, 14 Dec 2026 06:00:00 +0000\r\n\r\nline 1\r\nline 2\r\nline 3\r\nline 4\r\n");
    // Points an account's outgoing mail at the local sink, where the test can read what was sent.
    const auto outgoing = [&](TAccountRecord& a) {
        a.OutgoingHost = sink.Host();
        a.OutgoingPort = sink.Port();
    };
    const int32_t id = h.AddAccount(server.Port(), "alice", "secret", outgoing);
    // bob has no mailbox on the server and is never checked. The account exists to be offered as a
    // second recipient, with a comma in its name that has to survive as far as the sent header.
    h.AddAccount(server.Port(), "bob", "unused", [&](TAccountRecord& a) {
        outgoing(a);
        a.RealName = "Doe, John";
    });
    // The dialogs refer to a message by its inbox position, so a normal check has to bring it into
    // the inbox first. All three steps below reuse that position.
    ASSERT_TRUE(h.Check(id).IsSuccessful()) << h.window.Dump(id);
    auto inbox = h.Inbox(id);
    ASSERT_EQ(inbox.size(), 1u);
    const int32_t pos = inbox[0].Id;

    {
        TfrmForwardMessage dialog(nullptr, id, pos);
        ASSERT_EQ(dialog.findChild<QListWidget*>("clbTo")->count(), 2);
        Check(dialog.findChild<QListWidget*>("clbTo"), 0);
        Check(dialog.findChild<QListWidget*>("clbTo"), 1);
        // The dialog is never shown here. click() does nothing on a disabled button, so an
        // Accepted result also proves that OK was enabled.
        dialog.findChild<QPushButton*>("btnOK")->click();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        // Hands the dialog's request to the harness unchanged, so the test covers the dialog and
        // the worker's reading of it together.
        const checking::TCheckAccountResults r = h.Run(dialog.CheckAccountParas());
        EXPECT_EQ(r.forwarded, 1) << h.window.Dump(id);
        const auto mails = sink.Messages();
        ASSERT_EQ(mails.size(), 1u);
        // One forward goes out as a single mail with an envelope recipient for each ticked
        // account. The quoted name must not be split into two recipients at its comma.
        EXPECT_NE(mails[0].envelope.find("RCPT TO:<alice@example.net>"), std::string::npos) << mails[0].envelope;
        EXPECT_NE(mails[0].envelope.find("RCPT TO:<bob@example.net>"), std::string::npos) << mails[0].envelope;
        EXPECT_NE(mails[0].data.find("\"Doe, John\" <bob@example.net>"), std::string::npos) << mails[0].data;
    }
    {
        const std::string path = MakeTemplate("admin.txt", "Admin");
        // The template and the setting must both be in place before the dialog is built, since it
        // picks its default template when it opens.
        TSettings().SetDefaultComplainToAdminMessageFilePathName(path);
        TfrmSendComplaintMessage dialog(nullptr, id, pos);
        const auto domain = dialog.findChild<QListWidget*>("lstDomain")->findItems("spam.test", Qt::MatchExactly);
        ASSERT_EQ(domain.size(), 1);
        dialog.findChild<QListWidget*>("lstDomain")->setCurrentItem(domain[0]);
        Check(dialog.findChild<QListWidget*>("clbAdmin"), 0);
        dialog.findChild<QPushButton*>("btnAdd")->click();
        dialog.findChild<QPushButton*>("btnSend")->click();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        const checking::TCheckAccountResults r = h.Run(dialog.CheckAccountParas());
        EXPECT_EQ(r.complaintsSent, 1) << h.window.Dump(id);
        const auto mails = sink.Messages();
        // The sink still holds the forwarded mail, so the total is two and the complaint is at
        // index 1.
        ASSERT_EQ(mails.size(), 2u);
        EXPECT_NE(mails[1].envelope.find("RCPT TO:<abuse@spam.test>"), std::string::npos) << mails[1].envelope;
    }
    {
        TfrmRetrieveMessage dialog(nullptr, id, pos);
        dialog.findChild<QRadioButton*>("optTop")->setChecked(true);
        dialog.findChild<QComboBox*>("cboTopMsgLines")->setEditText("2");
        dialog.findChild<QPushButton*>("btnOK")->click();
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        const checking::TCheckAccountResults r = h.Run(dialog.CheckAccountParas());
        EXPECT_TRUE(r.IsSuccessful()) << h.window.Dump(id);
        inbox = h.Inbox(id);
        // Still one message: the retrieval replaces the stored record and does not add a second.
        ASSERT_EQ(inbox.size(), 1u);
        const std::string text = inbox[0].GetChosenPartText();
        EXPECT_NE(text.find("line 2"), std::string::npos) << text;
        EXPECT_EQ(text.find("line 3"), std::string::npos) << text;
    }
}

}  // namespace
