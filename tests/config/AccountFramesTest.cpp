// The account settings frames: their checks (trimming, messages, focus and
// page), what they store, and their summary and label texts.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "ConfigTestSupport.h"
#include "config/AccountCheckingInfoFrame.h"
#include "config/AccountCommonInfoFrame.h"
#include "config/AccountEventsInfoFrame.h"
#include "config/AccountGeneralAdvancedInfoFrame.h"
#include "config/AccountMailProgramInfoFrame.h"
#include "config/AccountMailServerInfoFrame.h"
#include "config/AccountReceiveMessagesInfoFrame.h"
#include "config/OutgoingServerPropertiesForm.h"
#include "records/Settings.h"

using records::AppInfo;
using records::SoundsFolderName;
using records::TAccountRecord;
using records::TAccountsFile;
using records::TGeneralAccountProperties;
using records::TSettings;

using config::TfraAccountCheckingInfo;
using config::TfraAccountCommonInfo;
using config::TfraAccountEventsInfo;
using config::TfraAccountGeneralAdvancedInfo;
using config::TfraAccountMailProgramInfo;
using config::TfraAccountMailServerInfo;
using config::TfraAccountReceiveMessagesInfo;

using namespace configtest;

namespace {

// A frame on the second page of a tab widget, the first page in front.
template <class TFrame>
struct THostedFrame {
    // The tab widget owns everything else through Qt's parent chain, so the plain pointer to the
    // frame stays valid as long as this object and must not be deleted.
    QTabWidget tabs;
    TFrame* frame;
    THostedFrame() {
        tabs.addTab(new QWidget, "Other");
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        // The page is the frame's parent, and addTab hands the page over to the tab widget.
        frame = new TFrame(page);
        layout->addWidget(frame);
        tabs.addTab(page, "Frame");
        // With the other page in front, a frame that brings its own page forward can be told from
        // one that does nothing: the index changes from 0 to 1.
        tabs.setCurrentIndex(0);
    }
};

// Without a focused widget the name is empty, so a comparison fails with a readable message
// instead of following a null pointer.
QString FocusName(QWidget& window) { return window.focusWidget() ? window.focusWidget()->objectName() : QString(); }

}  // namespace

class AccountFramesTest : public ConfigTest {};

// Runs one table through two frames, the identity and the server frame. Each row gives two texts,
// whether they pass, and what both edits hold afterwards, which shows how far the trimming got
// before a check failed.
TEST_F(AccountFramesTest, IdentityAndServerChecks) {
    const int32_t work = AddAccount("Work", "pop.example.com", "alice");
    const int32_t home = AddAccount("Home", "mail.example.org", "bob");
    struct TCase {
        bool server;  // else the identity frame
        bool editMode;
        // The account being edited is left out of the search for duplicates, so it may keep its
        // own name or log-on. A new account passes -1, which no stored account has.
        int32_t editedId;
        std::string first, second;  // name and address, or host and user
        bool passes;
        // The focused name and the message are empty for rows that pass.
        std::string focused, message, firstAfter, secondAfter;
    };
    // Names are compared without case: "work" clashes with "Work", except when the account "Work"
    // itself is edited. For servers the clash needs both the host and the user name to match,
    // again without case, so " POP.Example.com " with "ALICE" is refused once the host is trimmed.
    const TCase cases[] = {
        {false, false, -1, "   ", "a@b.c", false, "edtAccountName", "Account name can't be empty.", "", "a@b.c"},
        {false, false, -1, "work", "a@b.c", false, "edtAccountName",
         "An account with the name 'work' already exist. Please enter another one.", "work", "a@b.c"},
        {false, true, work, " Work ", " a@b.c ", true, "", "", "Work", "a@b.c"},
        {false, true, home, "WORK", "a@b.c", false, "edtAccountName",
         "An account with the name 'WORK' already exist. Please enter another one.", "WORK", "a@b.c"},
        // The name check fails before the address is trimmed.
        {false, false, -1, " Work ", " a@b.c ", false, "edtAccountName",
         "An account with the name 'Work' already exist. Please enter another one.", "Work", " a@b.c "},
        {false, false, -1, "  New  ", "  ", false, "edtEmailAddress", "Email address can't be empty.", "New", ""},
        {true, false, -1, "  ", "carol", false, "edtIncomingHost", "Incoming server name can't be empty.", "", "carol"},
        {true, false, -1, "pop.example.com", "", false, "edtIncomingUserName",
         "User name on incoming server can't be empty.", "pop.example.com", ""},
        {true, false, -1, " POP.Example.com ", "ALICE", false, "edtIncomingHost",
         "Incoming server address 'POP.Example.com' and user name 'ALICE' already exist, please enter another "
         "address or user name.",
         "POP.Example.com", "ALICE"},
        {true, true, work, "pop.example.com", "Alice", true, "", "", "pop.example.com", "Alice"},
        {true, true, home, "pop.example.com", "alice", false, "edtIncomingHost",
         "Incoming server address 'pop.example.com' and user name 'alice' already exist, please enter another "
         "address or user name.",
         "pop.example.com", "alice"},
        // A user name of blanks is not empty, and is compared untrimmed.
        {true, false, -1, "pop.example.com", "   ", true, "", "", "pop.example.com", "   "},
        // A port or a blank in the server field is refused where it is typed;
        // IPv6 addresses (several colons) are not ports.
        {true, false, -1, " 127.0.0.1:26010 ", "carol", false, "edtIncomingHost",
         "The server address '127.0.0.1:26010' holds a port. Type only the server's name or address here; the port "
         "is set on the Advanced page of the account's properties (Account > Properties).",
         "127.0.0.1:26010", "carol"},
        {true, false, -1, "pop.example.com:110", "carol", false, "edtIncomingHost",
         "The server address 'pop.example.com:110' holds a port. Type only the server's name or address here; the "
         "port is set on the Advanced page of the account's properties (Account > Properties).",
         "pop.example.com:110", "carol"},
        {true, false, -1, "pop example.com", "carol", false, "edtIncomingHost",
         "The server address 'pop example.com' holds a blank. Type only the server's name or address.",
         "pop example.com", "carol"},
        {true, false, -1, "::1", "carol", true, "", "", "::1", "carol"},
        {true, false, -1, "fe80::1:110", "carol", true, "", "", "fe80::1:110", "carol"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.first + " / " + c.second);
        hooks().Reset();
        TAccountsFile accounts;
        // The two frames have different types, so the shared steps are a generic lambda. The
        // caller picks the two edits, because their names differ too.
        auto run = [&](auto& hosted, QLineEdit* first, QLineEdit* second) {
            first->setText(QString::fromStdString(c.first));
            second->setText(QString::fromStdString(c.second));
            // The window is shown and made active before the check, since the focus is compared
            // afterwards.
            ShowActive(hosted.tabs);
            EXPECT_EQ(hosted.frame->CheckData(c.editMode, accounts, c.editedId), c.passes);
            // The texts are read after the check, because CheckData writes the trimmed text back
            // into the edits.
            EXPECT_EQ(first->text().toStdString(), c.firstAfter);
            EXPECT_EQ(second->text().toStdString(), c.secondAfter);
            EXPECT_EQ(hosted.tabs.currentIndex(), c.passes ? 0 : 1) << "the failing page comes forward";
            if (!c.passes) {
                EXPECT_EQ(FocusName(hosted.tabs).toStdString(), c.focused) << "focus";
                // The refused text is selected: the text typed next replaces it.
                auto* focused = qobject_cast<QLineEdit*>(hosted.tabs.focusWidget());
                // The cast gives null if the focus is not in a line edit. The focus check above
                // has already reported that case.
                if (focused) {
                    EXPECT_EQ(focused->selectedText(), focused->text());
                }
            }
        };
        if (c.server) {
            THostedFrame<TfraAccountMailServerInfo> hosted;
            run(hosted, Find<QLineEdit>(hosted.frame, "edtIncomingHost"),
                Find<QLineEdit>(hosted.frame, "edtIncomingUserName"));
        } else {
            THostedFrame<TfraAccountCommonInfo> hosted;
            run(hosted, Find<QLineEdit>(hosted.frame, "edtAccountName"),
                Find<QLineEdit>(hosted.frame, "edtEmailAddress"));
        }
        if (c.passes) {
            EXPECT_TRUE(hooks().boxes.empty());
        } else {
            // Exactly one box must be there before element 0 is read; a second one would mean that
            // the checks went on after the first failure.
            ASSERT_EQ(hooks().boxes.size(), 1u);
            EXPECT_EQ(hooks().boxes[0].text, c.message);
            EXPECT_EQ(hooks().boxes[0].caption, AppInfo.ProductName);
            EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Warning);
        }
    }
}

// Opens the outgoing server dialog twice from the same frame, once cancelled and once accepted.
// The frame holds the log-on between the two and hands it to the record only in GetData.
TEST_F(AccountFramesTest, ServerFrameKeepsOutgoingLogOnUnlessTheDialogSaysOK) {
    TAccountRecord record;
    record.SetNewAccountDefaults();
    record.OutgoingUserName = "smtp-user";
    record.OutgoingPassword = "smtp-secret";
    // With a log-on of its own the dialog opens with the edits enabled, which the first answer
    // below relies on.
    record.OutgoingSameAsIncoming = false;
    TfraAccountMailServerInfo frame;
    frame.SetData(true, record);

    // The answer is lined up before the click, because the click opens the nested dialog and
    // returns only when it is closed.
    AnswerNested([](QDialog& dialog) {
        auto* edit = dialog.findChild<QLineEdit*>("edtOutgoingUserName");
        EXPECT_TRUE(edit->isEnabled());
        edit->setText("changed");
        dialog.findChild<QPushButton*>("btnCancel")->click();
    });
    Find<QPushButton>(&frame, "btnOutgoingServerSetup")->click();
    // The text "changed" went no further than the cancelled dialog.
    EXPECT_EQ(frame.OutgoingUserName(), "smtp-user");
    EXPECT_FALSE(frame.OutgoingSameAsIncoming());

    // Same log-on as incoming: the edits grey, but what was typed is kept.
    AnswerNested([](QDialog& dialog) {
        // The name is typed before the option is chosen, since the option greys the edit.
        dialog.findChild<QLineEdit*>("edtOutgoingUserName")->setText("typed");
        auto* same = dialog.findChild<QRadioButton*>("optOutgoingSameAsIncoming");
        (same)->click();
        EXPECT_FALSE(dialog.findChild<QLineEdit*>("edtOutgoingUserName")->isEnabled());
        dialog.findChild<QPushButton*>("btnOK")->click();
    });
    Find<QPushButton>(&frame, "btnOutgoingServerSetup")->click();
    TAccountRecord saved;
    frame.GetData(saved);
    // OK takes over both the switch and the typed name. The password was not touched and comes
    // through as it was loaded.
    EXPECT_TRUE(saved.OutgoingSameAsIncoming);
    EXPECT_EQ(saved.OutgoingUserName, "typed");
    EXPECT_EQ(saved.OutgoingPassword, "smtp-secret");
}

// With false as its first argument SetData takes the switches from the record and leaves the texts
// empty, even where the record holds some, as the host and the name do here.
TEST_F(AccountFramesTest, NewAccountShowsSwitchesButNoTexts) {
    TAccountRecord record;
    record.SetNewAccountDefaults();
    record.IncomingHost = "ignored.example.com";
    record.AccountName = "ignored";
    TfraAccountMailServerInfo servers;
    servers.SetData(false, record);
    TfraAccountCommonInfo identity;
    identity.SetData(false, record);
    EXPECT_TRUE(Find<QCheckBox>(&servers, "chkOutgoingServerRequiresAuthentication")->isChecked());
    EXPECT_TRUE(servers.OutgoingSameAsIncoming());
    EXPECT_TRUE(Find<QLineEdit>(&servers, "edtIncomingHost")->text().isEmpty());
    EXPECT_TRUE(Find<QLineEdit>(&identity, "edtAccountName")->text().isEmpty());
    // The length limit applies to a new account too, where no text is loaded.
    EXPECT_EQ(Find<QLineEdit>(&identity, "edtAccountName")->maxLength(), 255);
}

TEST_F(AccountFramesTest, TextLimitsCountStoredBytes) {
    TAccountRecord record;
    TfraAccountMailServerInfo servers;
    servers.SetData(true, record);
    // 63 bytes: 31 two-byte letters fit, the 32nd does not.
    Find<QLineEdit>(&servers, "edtIncomingPassword")->insert(QString(31, QChar(0x00E9)));
    Find<QLineEdit>(&servers, "edtIncomingPassword")->insert(QString(1, QChar(0x00E9)));
    EXPECT_EQ(Find<QLineEdit>(&servers, "edtIncomingPassword")->text().toUtf8().size(), 62);
    // A letter of one byte still fits and brings the text to exactly 63 bytes.
    Find<QLineEdit>(&servers, "edtIncomingPassword")->insert("x");
    EXPECT_EQ(Find<QLineEdit>(&servers, "edtIncomingPassword")->text().toUtf8().size(), 63);
}

// Only the line count that belongs to the chosen mode is checked, so nonsense in the other box
// must not stop the user. Zero is a valid count, while negative numbers and letters are not.
TEST_F(AccountFramesTest, ReceiveFrameChecksOnlyTheChosenModesLineCount) {
    struct TCase {
        const char* mode;
        const char* allOrTop;
        const char* top;
        bool passes;
        const char* focused;
        // The -1 of the refused rows is never compared, since the loop moves on before anything is
        // stored.
        int storedLines;
    };
    // With "optTop" the count comes from the second box, with "optAllOrTop" and "optAll" from the
    // first: "optAll" stores 250 although its mode does not check the number.
    const TCase cases[] = {
        {"optAllOrTop", "0", "abc", true, "", 0},
        {"optAllOrTop", "-5", "10", false, "cboAllOrTopMsgLines", -1},
        {"optAllOrTop", "abc", "10", false, "cboAllOrTopMsgLines", -1},
        {"optTop", "abc", "25", true, "", 25},
        {"optTop", "10", "-5", false, "cboTopMsgLines", -1},
        {"optHeader", "abc", "abc", true, "", 77},  // no number: the stored count stays
        {"optAll", "250", "abc", true, "", 250},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.mode + std::string(" ") + c.allOrTop + " " + c.top);
        hooks().Reset();
        THostedFrame<TfraAccountReceiveMessagesInfo> hosted;
        TGeneralAccountProperties general;
        general.SetDefaults();
        // 77 and 40 appear nowhere in the table, so a stored value that was kept can be told from
        // one that was typed.
        general.TopLines = 77;
        general.RetrieveAllMaxKB = 40;
        hosted.frame->SetData(general);
        // The stored count is shown as it is when the frame is loaded.
        EXPECT_EQ(Find<QComboBox>(hosted.frame, "cboTopMsgLines")->currentText(), "77");
        ShowActive(hosted.tabs);
        (hosted.frame->findChild<QRadioButton*>(c.mode))->click();
        Find<QComboBox>(hosted.frame, "cboAllOrTopMsgLines")->setEditText(c.allOrTop);
        Find<QComboBox>(hosted.frame, "cboTopMsgLines")->setEditText(c.top);
        EXPECT_EQ(hosted.frame->CheckData(), c.passes);
        if (!c.passes) {
            EXPECT_EQ(FocusName(hosted.tabs).toStdString(), c.focused);
            EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Please enter a valid number of lines."});
            // GetData is called only after a check that passed, as a dialog would do it.
            continue;
        }
        hosted.frame->GetData(general);
        EXPECT_EQ(general.TopLines, c.storedLines);
        EXPECT_EQ(general.RetrieveAllMaxKB, 40) << "the size limit is stored in every mode";
    }
}

TEST_F(AccountFramesTest, TimeoutLabel) {
    // A part that is zero is left out, and each part has its own singular: 60 gives "1 minute"
    // without seconds, and 61 gives "1 minute 1 second".
    const std::pair<int, const char*> cases[] = {
        {30, "30 seconds"}, {60, "1 minute"}, {90, "1 minute 30 seconds"}, {150, "2 minutes 30 seconds"},
        {300, "5 minutes"}, {61, "1 minute 1 second"}};
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(TfraAccountGeneralAdvancedInfo::TimeoutText(seconds), text) << seconds;

    TfraAccountGeneralAdvancedInfo frame;
    TGeneralAccountProperties general;
    general.ServerTimeout = 150;
    frame.SetData(general);
    EXPECT_EQ(Find<QLabel>(&frame, "lblTimeout")->text(), "2 minutes 30 seconds");
    // The value 200 ends up as 210, and both the stored timeout and the label follow the snapped
    // value: 210 seconds are 3 minutes 30 seconds.
    Find<QSlider>(&frame, "trckbrTimeout")->setValue(200);  // a drag between the ticks snaps to one
    frame.GetData(general);
    EXPECT_EQ(general.ServerTimeout, 210);
    EXPECT_EQ(Find<QLabel>(&frame, "lblTimeout")->text(), "3 minutes 30 seconds");
}

TEST_F(AccountFramesTest, CheckingFrameFollowsTheDefaultSchedule) {
    {
        // The program's own schedule is set before the frame is made, with values that differ from
        // those of the account's record, so it is clear which of the two the frame shows.
        TSettings settings;
        settings.SetTimeCheck(true);
        settings.SetIntervalMinutes(25);
        settings.SetCheckAtSpecifiedTime(true);
        // Times are stored as a fraction of a day: 0.5 is 12 of 24 hours.
        settings.SetSpecifiedTime(1, 0.5);  // 12:00
        settings.SetCheckAllOnStartup(false);
    }
    TAccountRecord record;
    record.SetNewAccountDefaults();
    record.UseOwnCheckingSettings = false;
    // This 3 must not show up: while the account follows the defaults, the frame shows their 25.
    record.IntervalMinutes = 3;
    TfraAccountCheckingInfo frame;
    frame.SetData(record);
    EXPECT_TRUE(Find<QCheckBox>(&frame, "chkUseDefaultCheckingSettings")->isChecked());
    EXPECT_EQ(Find<QSpinBox>(&frame, "spnedtIntervalMinutes")->value(), 25);
    // The fields are greyed while the defaults apply, but still show the default values.
    EXPECT_FALSE(Find<QCheckBox>(&frame, "chkTimeCheck")->isEnabled());
    EXPECT_FALSE(Find<QSpinBox>(&frame, "spnedtIntervalMinutes")->isEnabled());
    EXPECT_EQ(Find<QTimeEdit>(&frame, "dtpSpecifiedTime")->time(), QTime(12, 0));

    // The defaults change while the dialog is open: the save takes them fresh.
    TSettings().SetIntervalMinutes(40);
    frame.GetData(record);
    EXPECT_FALSE(record.UseOwnCheckingSettings);
    // 40 and not 25: GetData reads the settings again instead of storing what the frame displayed.
    EXPECT_EQ(record.IntervalMinutes, 40);

    (Find<QCheckBox>(&frame, "chkUseDefaultCheckingSettings"))->click();
    // Clearing the box frees the fields, and from then on their values are saved as the account's
    // own.
    EXPECT_TRUE(Find<QCheckBox>(&frame, "chkTimeCheck")->isEnabled());
    EXPECT_TRUE(Find<QSpinBox>(&frame, "spnedtIntervalMinutes")->isEnabled());
    Find<QSpinBox>(&frame, "spnedtIntervalMinutes")->setValue(7);
    Find<QTimeEdit>(&frame, "dtpSpecifiedTime")->setTime(QTime(6, 30));
    frame.GetData(record);
    EXPECT_TRUE(record.UseOwnCheckingSettings);
    EXPECT_EQ(record.IntervalMinutes, 7);
    // 6:30 is 6.5 of 24 hours, about 0.27 of a day.
    EXPECT_DOUBLE_EQ(record.SpecifiedTime, 6.5 / 24);
}

// Follows one event's sound from typing to storing and back. The frame has a single set of fields
// for all events, so it must check and keep the fields of the event it leaves before it shows
// another.
TEST_F(AccountFramesTest, EventsFrameChecksTheEventItLeaves) {
    const std::string sounds = AppInfo.Folder + SoundsFolderName;
    testsupport::WriteWholeFile(sounds + "ding.wav", "RIFF");
    TGeneralAccountProperties general;
    general.SetDefaults();
    // All events start silent and without a file, so each later difference comes from the steps
    // below.
    for (auto& event : general.Events) {
        event.SoundEnabled = false;
        event.SoundFile.clear();
    }
    THostedFrame<TfraAccountEventsInfo> hosted;
    TfraAccountEventsInfo& frame = *hosted.frame;
    frame.SetData(general);
    ShowActive(hosted.tabs);

    std::vector<std::string> lines;
    frame.GetSummary(lines);
    ASSERT_EQ(lines.size(), 5u);
    // Every line is a question ending in "No". The subtraction relies on a line holding at least
    // two characters.
    for (const std::string& line : lines) EXPECT_EQ(line.substr(line.size() - 2), "No");

    Find<QCheckBox>(&frame, "chkPlaySound")->setChecked(true);
    Find<QLineEdit>(&frame, "edtSoundFile")->setText(QString::fromStdString(sounds + "missing.wav"));
    // Choosing another row makes the frame check the event it leaves, row 0. Its file is missing,
    // so the move is undone.
    Find<QListWidget>(&frame, "lstEvents")->setCurrentRow(3);
    EXPECT_EQ(Find<QListWidget>(&frame, "lstEvents")->currentRow(), 0) << "the selection snaps back";
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"The sound file '" + sounds +
                                                           "missing.wav' doesn't exist, please input a correct one."});
    EXPECT_EQ(FocusName(hosted.tabs), "edtSoundFile");

    Find<QLineEdit>(&frame, "edtSoundFile")->setText(QString::fromStdString("  " + sounds + "ding.wav  "));
    // The file exists now and the blanks around its path are trimmed, so the same move goes
    // through.
    Find<QListWidget>(&frame, "lstEvents")->setCurrentRow(3);
    EXPECT_EQ(Find<QLabel>(&frame, "lblActionsTitle")->text(), "Actions for 'Killed spam '");
    // Row 3 shows its own state: the sound switched on for row 0 did not carry over.
    EXPECT_FALSE(Find<QCheckBox>(&frame, "chkPlaySound")->isChecked());

    frame.GetData(general);
    // Row 0 is no longer on display, so its values come from what the frame kept when the
    // selection moved.
    EXPECT_TRUE(general.Events[0].SoundEnabled);
    EXPECT_EQ(general.Events[0].SoundFile, "ding.wav") << "a file in Sounds/ is kept by its bare name";
    Find<QListWidget>(&frame, "lstEvents")->setCurrentRow(0);
    // The bare name is turned back into a full path for display, so storing and showing are
    // inverse steps.
    EXPECT_EQ(Find<QLineEdit>(&frame, "edtSoundFile")->text().toStdString(), sounds + "ding.wav");

    // Empties the list of the five lines from the first summary, so that only the new ones are
    // counted.
    lines.clear();
    frame.GetSummary(lines);
    // Five events and one extra line for the file of the event that is switched on make six.
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Whether play a sound when receive new emails: Yes");
    EXPECT_EQ(lines[1], "Play the sound file when receive new emails: " + sounds + "ding.wav");

    hooks().Reset();
    Find<QLineEdit>(&frame, "edtSoundFile")->clear();
    // The Test button has nothing to play without a file name. That is reported as information,
    // not as the warning a failed check gives.
    Find<QPushButton>(&frame, "btnSoundFileTest")->click();
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Please enter a sound file name first."});
    EXPECT_EQ(hooks().boxes[0].kind, platform::TMessageKind::Information);

    // Lines up the file dialog's answer before the click, which then fills the edit with the
    // chosen path.
    hooks().setNextFileName(sounds + "ding.wav");
    Find<QPushButton>(&frame, "btnSoundFileBrowse")->click();
    // The file dialog starts in the Sounds folder even though the edit was empty.
    EXPECT_EQ(hooks().fileChoices.back().initialFolder, sounds);
    EXPECT_EQ(Find<QLineEdit>(&frame, "edtSoundFile")->text().toStdString(), sounds + "ding.wav");
}

// An empty path is allowed when saving, as an account needs no mail program, but a path that is
// given must lead to a file. The Test button is stricter and refuses an empty path as well.
TEST_F(AccountFramesTest, MailProgramFrameAcceptsEmptyOrExistingPaths) {
    const std::string program = ProgramFolder() + "mailer";
    testsupport::WriteWholeFile(program, "#!/bin/sh\n");
    THostedFrame<TfraAccountMailProgramInfo> hosted;
    TfraAccountMailProgramInfo& frame = *hosted.frame;
    TGeneralAccountProperties general;
    general.SetDefaults();
    frame.SetData(general);
    ShowActive(hosted.tabs);

    Find<QComboBox>(&frame, "cboMailProgram")->setEditText("   ");
    EXPECT_TRUE(frame.CheckData());
    // Blanks alone are trimmed away, so the field counts as empty and the summary says "Nothing".
    EXPECT_TRUE(Find<QComboBox>(&frame, "cboMailProgram")->currentText().isEmpty());
    std::vector<std::string> lines;
    frame.GetSummary(lines);
    EXPECT_EQ(lines, std::vector<std::string>{"Associated email program: Nothing"});

    Find<QPushButton>(&frame, "btnMailProgramTest")->click();
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Please enter a email program file name first."});

    hooks().Reset();
    // The name is that of the existing file with an ending added, so the file is sure to be
    // missing.
    Find<QComboBox>(&frame, "cboMailProgram")->setEditText(QString::fromStdString(program + "-gone"));
    Find<QPushButton>(&frame, "btnMailProgramTest")->click();
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Email program '" + program +
                                                           "-gone' doesn't exist, please input a correct one."});
    EXPECT_EQ(FocusName(hosted.tabs), "cboMailProgram");

    Find<QComboBox>(&frame, "cboMailProgram")->setEditText(QString::fromStdString(" " + program + " "));
    // CheckData trims the path in the field, and GetData afterwards stores it without the blanks.
    // The check therefore has to come first.
    EXPECT_TRUE(frame.CheckData());
    frame.GetData(general);
    EXPECT_EQ(general.MailProgramPath, program);
}
