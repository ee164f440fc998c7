// The options dialog against a settings file: every key loaded and written
// back, the check times, the recent-mail rule flags, the enable rules, the
// templates and the recipients that Apply writes into the filters at once.
#include <cstdlib>
#include <map>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>

#include "ConfigTestSupport.h"
#include "config/OptionsForm.h"
#include "config/UiSupport.h"
#include "filtering/FiltersFile.h"
#include "platform/IniFile.h"
#include "records/ComplaintsFile.h"
#include "records/Settings.h"

using filtering::AllFilterTypes;
using filtering::TFilterRecord;
using filtering::TFiltersFile;

using records::MinDate;
using records::SettingsFileName;
using records::TComplaintsFile;
using records::TSettings;
using records::TemplatesFolder;

using config::FromQ;
using config::LongTimeText;
using config::TfrmOptions;

using namespace configtest;

namespace {

using TIniValues = std::map<std::string, std::string>;

// Every key of the settings file as "Section/Key" = value.
TIniValues IniValues() {
    TIniValues values;
    // The file is opened again at each call, so two maps can be compared as before and after. A
    // key that is not stored is missing from the map instead of being empty, which the count()
    // checks rely on.
    platform::TIniFile ini(SettingsFileName());
    for (const std::string& section : ini.ReadSections())
        for (const std::string& key : ini.ReadSection(section))
            values[section + "/" + key] = ini.ReadString(section, key, "");
    return values;
}

// Writes a complaint template and returns its path, the form in which the settings refer to it.
// The description is the text the dialog's lists show. A second call with the same file name
// replaces the template, which is how a test imitates an edit. The check is an EXPECT because a
// fatal assertion cannot be used in a function that returns a value.
std::string WriteTemplate(const std::string& file, const std::string& description) {
    TComplaintsFile complaint(TemplatesFolder() + file);
    complaint.Description = description;
    complaint.Subject = "Spam";
    EXPECT_TRUE(complaint.SaveToFile());
    return complaint.FileName;
}

// Reads the texts from top to bottom, so comparing the result checks the order as well as the
// content.
std::vector<QString> Items(const QListWidget* list) {
    std::vector<QString> items;
    for (int i = 0; i < list->count(); ++i) items.push_back(list->item(i)->text());
    return items;
}

std::vector<QString> Items(const QComboBox* combo) {
    std::vector<QString> items;
    for (int i = 0; i < combo->count(); ++i) items.push_back(combo->itemText(i));
    return items;
}

}  // namespace

// Points XDG_CONFIG_HOME into the test's program folder for the length of each test, so that
// ticking the start-with-the-desktop option cannot touch the real session of whoever runs the
// tests.
class OptionsTest : public ConfigTest {
protected:
    void SetUp() override {
        ConfigTest::SetUp();
        // The autostart entry goes into the test's own folder.
        const char* old = getenv("XDG_CONFIG_HOME");
        // The text is copied before setenv is called, because the pointer from getenv may no
        // longer be valid after it.
        savedXdg_ = old ? old : "";
        hadXdg_ = old != nullptr;
        setenv("XDG_CONFIG_HOME", (ProgramFolder() + "config").c_str(), 1);
    }
    void TearDown() override {
        // A variable that was not set is removed again instead of being set to an empty text, so
        // the process gets back exactly the environment it had.
        if (hadXdg_) setenv("XDG_CONFIG_HOME", savedXdg_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        ConfigTest::TearDown();
    }

private:
    std::string savedXdg_;
    // Needed beside savedXdg_, which is empty both for a variable that was unset and for one that
    // was set to nothing.
    bool hadXdg_ = false;
};

// Fills the settings file, lets the dialog load it, and presses OK without touching a control; the
// file must come out the same. Where a value differs from its default, as 33 minutes does from 10,
// a key that was not loaded would be written back differently and show up in the comparison.
TEST_F(OptionsTest, EveryKeyIsLoadedAndWrittenBack) {
    const std::string alpha = WriteTemplate("a.txt", "Alpha");
    const std::string beta = WriteTemplate("b.txt", "Beta");
    {
        TSettings s;
        s.SetCheckAllOnStartup(true);
        s.SetTimeCheck(false);
        s.SetIntervalMinutes(33);
        s.SetCheckAtSpecifiedTime(true);
        // Times are fractions of a day: 8.5 / 24 is 08:30 and 17.75 / 24 is 17:45, the two texts
        // expected in the list below.
        s.SetSpecifiedTimes({8.5 / 24, 17.75 / 24});
        s.SetMaxCheckingThreadCount(7);
        s.SetDefaultSendErrorMessageFilePathName(alpha);
        s.SetDefaultComplainToUserMessageFilePathName(beta);
        s.SetDefaultComplainToAdminMessageFilePathName(beta);
        s.SetFontSize(2);
        s.SetShowHints(false);
        s.SetShowToolbar(false);
        s.SetShowToolbarCaptions(false);
        s.SetShowStatusBar(false);
        s.SetPopupMessageBoxWhenNewMailComes(false);
        s.SetNewMailPromptWindowAutoClose(true);
        // Above 65535 on purpose: held in 16 bits, 70000 would become 4464.
        s.SetNewMailPromptWindowAutoCloseSeconds(70000);
        s.SetTrayIconReportNewMailType(2);
        s.SetMaxOpenedInboxFileCount(20);
        s.SetAutoCheckForSoftUpdates(false);
        s.SetEnableSounds(false);
        s.SetMinimizeOnStartup(true);
        s.SetShowFolderOnStartup(8);
        // The dialog shows this fraction as a percentage. In floating point 0.29 * 100 falls just
        // below 29, so cutting it off would give 28; the 29 expected below needs rounding.
        s.SetRequireCompressingRatio(0.29);
        s.SetClearDeletedMessageOnExit(true);
        s.SetClearKilledMessageOnExit(true);
        s.SetTroubleShootingLogToFile(false);
        s.SetAutoCheckForFilterUpdates(false);
        s.SetNeverAutoKillMessage(true);
        s.SetNeverAutoSendErrorMessageAndComplain(true);
        s.SetShowKillAnyway(true);
        // Only type 3 is switched off. The row in the dialog's list equals the filter type, so
        // item 3 is the one expected without a tick.
        for (int n = 0; n <= 8; ++n) s.SetFilterTypeActive(n, n != 3);
        s.SetDefaultFilterActionType(5);
        // The recipients are a bit mask: 31 sets the five lowest bits (1 + 2 + 4 + 8 + 16) and 17
        // sets 16 and 1. The two masks differ, so exchanging them on the way through the dialog
        // would be noticed.
        s.SetDefaultComplainToActionExtInfo(31);
        s.SetDefaultSendErrorMessageToActionExtInfo(17);
        s.SetAutoMarkAsRead(false);
        s.SetAutoMarkAsReadAfterSeconds(9);
        s.SetSaveACopyOfKilledMessages(false);
        s.SetShowWarningBeforeReportSpam(false);
        s.SetShowInboxRecentMessagesType(2);
        s.SetShowInboxRecentLastDays(7);
        s.SetShowKilledRecentMessagesType(1);
        s.SetShowKilledRecentLastDays(3);
        s.SetUseProxy(true);
        s.SetProxyServer("proxy.example.com");
        s.SetProxyPort(3128);
        s.SetProxyAuthentication(true);
        s.SetProxyUsername("pu");
        s.SetProxyPassword("pp");
        s.SetMailProxyType(3);
        s.SetMailProxyServer("socks.example.com");
        s.SetMailProxyPort(1081);
        s.SetMailProxyAuthentication(true);
        s.SetMailProxyUsername("mu");
        s.SetMailProxyPassword("mp");
        s.SetUseSMTPRelayWhenForwardsMessage(true);
        s.SetUseSMTPRelayWhenReportsSpam(true);
        s.SetUseSMTPRelayWhenComplains(true);
    }
    // Taken after the settings object has gone out of scope and before the dialog exists, this is
    // what OK has to reproduce.
    const TIniValues before = IniValues();

    // The second argument chooses the page to open on: false gives the first one, true the
    // filtering page, as a later test expects.
    TfrmOptions dialog(nullptr, false);
    EXPECT_EQ(Find<QTabWidget>(&dialog, "pgctrOptions")->currentIndex(), 0);
    EXPECT_EQ(Find<QComboBox>(&dialog, "cboShowFolderOnStartup")->currentIndex(), 8);
    EXPECT_EQ(Find<QComboBox>(&dialog, "cboFontSize")->currentIndex(), 2);
    EXPECT_EQ(Find<QSpinBox>(&dialog, "spnedtNewMailPromptWindowAutoCloseSeconds")->value(), 70000);
    EXPECT_TRUE(Find<QRadioButton>(&dialog, "optDonotReportNewMail")->isChecked());
    EXPECT_EQ(Items(Find<QListWidget>(&dialog, "lstSpecifiedTime")), (std::vector<QString>{LongTimeText(QTime(8, 30)),
                                                                      LongTimeText(QTime(17, 45))}));
    EXPECT_EQ(Find<QListWidget>(&dialog, "clbActiveFilterType")->item(3)->checkState(), Qt::Unchecked);
    // The action number is kept as the item's data, so it is read from there and not taken from
    // the position in the list.
    EXPECT_EQ(Find<QComboBox>(&dialog, "cboDefaultFilterActionType")->currentData().toInt(), 5);
    EXPECT_EQ(dialog.DefaultComplaintRecipients(), 31);
    // The settings hold the paths of the templates, while the boxes show the descriptions read
    // from those files.
    EXPECT_EQ(Find<QComboBox>(&dialog, "cboErrorMessages")->currentText(), "Alpha");
    EXPECT_EQ(Find<QComboBox>(&dialog, "cboComplainToAdmins")->currentText(), "Beta");
    EXPECT_EQ(Find<QLineEdit>(&dialog, "edtProxyPassword")->text(), "pp");
    EXPECT_EQ(Find<QSpinBox>(&dialog, "spnedtRequireCompressingRatio")->value(), 29);
    EXPECT_TRUE(Find<QRadioButton>(&dialog, "optInboxRecentShowLastDays")->isChecked());
    EXPECT_EQ(Find<QSpinBox>(&dialog, "spnedtKilledRecentShowLastDays")->value(), 3);

    Find<QPushButton>(&dialog, "btnOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(dialog.Saved());
    EXPECT_FALSE(dialog.InboxRecentRuleChanged());
    EXPECT_FALSE(dialog.KilledRecentRuleChanged());
    // Comparing the whole maps finds a key that OK dropped or added, not just one with another
    // value.
    EXPECT_EQ(IniValues(), before);
    // The launch option was left alone, so OK must not have created an autostart entry.
    EXPECT_FALSE(TSettings().IsLaunchOnStartup());
}

TEST_F(OptionsTest, AnAutostartEntryThatCannotBeWrittenIsToldAndTheOptionsAreSaved) {
    // A file where the autostart folder should be.
    platform::ForceDirectories(ProgramFolder() + "config");
    // The dialog would have to create a folder under this name for its entry, and that fails while
    // a plain file has it. The config folder is made first, since the file needs a place to go.
    ASSERT_TRUE(platform::WriteFileReplacing(ProgramFolder() + "config/autostart", "not a folder"));
    TfrmOptions dialog(nullptr, false);
    Find<QCheckBox>(&dialog, "chkLaunchOnWindowsStartup")->setChecked(true);
    // A second, unrelated change that must be stored although the autostart entry fails.
    Find<QCheckBox>(&dialog, "chkMinimizeOnStartup")->setChecked(true);
    Find<QPushButton>(&dialog, "btnOK")->click();
    // Fatal, because the next check reads the first box and there has to be one.
    ASSERT_EQ(hooks().boxes.size(), 1u);
    EXPECT_NE(hooks().boxes[0].text.find("Cannot make Mailkeep start with the desktop session"), std::string::npos)
        << hooks().boxes[0].text;
    // The failure is reported but does not hold the dialog open.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_FALSE(TSettings().IsLaunchOnStartup());
    EXPECT_TRUE(TSettings().GetMinimizeOnStartup()) << "the other options are saved";
}

TEST_F(OptionsTest, OkWithoutChangesMakesEveryDefaultExplicit) {
    // Only the error message template is created. Its box can therefore select the default by file
    // name, while the box for complaints to users has no file to match.
    WriteTemplate("Standard error message.txt", "Standard error");
    TfrmOptions dialog(nullptr, true);
    EXPECT_EQ(Find<QTabWidget>(&dialog, "pgctrOptions")->currentWidget()->objectName(), "tbshtFiltering");
    EXPECT_EQ(Find<QComboBox>(&dialog, "cboErrorMessages")->currentText(), "Standard error");
    EXPECT_EQ(Find<QComboBox>(&dialog, "cboComplainToUsers")->currentIndex(), -1) << "its template is not there";
    Find<QPushButton>(&dialog, "btnOK")->click();
    const TIniValues values = IniValues();
    // No setter has been called, so these values are the defaults as the dialog writes them. The
    // ratio is stored as the fraction 0.2, not as the percentage shown, and the missing user
    // template ends up as a key with an empty value.
    const std::pair<const char*, const char*> expected[] = {
        {"Checking/IntervalMinutes", "10"},
        {"Checking/TimeCheck", "1"},
        {"Checking/MaxCheckingThreadCount", "10"},
        {"General/ShowFolderOnStartup", "1"},
        {"General/RequireCompressingRatio", "0.2"},
        {"Display/NewMailPromptWindowAutoCloseSeconds", "10"},
        {"Display/MaxOpenedInboxFileCount", "10"},
        {"Filtering/DefaultFilterActionType", "3"},
        {"Filtering/DefaultComplainToActionExtInfo", "12"},
        {"Filtering/DefaultSendErrorMessageToActionExtInfo", "2"},
        {"Filtering/FilterTypeActive8", "1"},
        {"Messages/ShowInboxRecentLastDays", "1"},
        {"Proxy/ProxyPort", "0"},
        {"Proxy/MailProxyPort", "1080"},
        {"Complaints/DefaultSendErrorMessageFilePathName", "Standard error message.txt"},
        {"Complaints/DefaultComplainToUserMessageFilePathName", ""},
    };
    for (const auto& [key, value] : expected) {
        // Checked first and fatally, because at() throws for a key that is not in the map.
        ASSERT_TRUE(values.count(key)) << key;
        EXPECT_EQ(values.at(key), value) << key;
    }
    EXPECT_FALSE(values.count("Proxy/ProxyPassword")) << "an empty password stores nothing";
    // With no check times entered, not even the first numbered key is written.
    EXPECT_FALSE(values.count("Checking/SpecifiedTime1"));
}

TEST_F(OptionsTest, CheckTimes) {
    TSettings().SetCheckAtSpecifiedTime(true);
    TfrmOptions dialog(nullptr, false);
    // The dialog is shown and active because the test later asks which widget has the focus.
    ShowActive(dialog);
    Find<QTabWidget>(&dialog, "pgctrOptions")->setCurrentIndex(2);
    // The list is still empty, so there is no selected entry to update.
    EXPECT_FALSE(Find<QPushButton>(&dialog, "btnUpdateSpecifiedTime")->isEnabled());
    // Adds a time the way a user does, through the edit field and the button, so the cutting to
    // minutes, the duplicate check and the sorting all take part.
    auto add = [&](QTime time) {
        Find<QTimeEdit>(&dialog, "dtpSpecifiedTime")->setTime(time);
        Find<QPushButton>(&dialog, "btnAddSpecifiedTime")->click();
    };
    add(QTime(8, 30, 45));
    EXPECT_EQ(Find<QTimeEdit>(&dialog, "dtpSpecifiedTime")->time(), QTime(8, 30)) << "cut to minutes";
    add(QTime(6, 0));
    add(QTime(12, 15));
    // The list is kept in order of time, whatever the order of adding: 08:30, 06:00 and 12:15 were
    // entered, and 06:00 comes first.
    EXPECT_EQ(Items(Find<QListWidget>(&dialog, "lstSpecifiedTime")),
              (std::vector<QString>{LongTimeText(QTime(6, 0)), LongTimeText(QTime(8, 30)), LongTimeText(QTime(12, 15))}));
    // The entry just added is the selected one; 12:15 sorts last, so that is row 2.
    EXPECT_EQ(Find<QListWidget>(&dialog, "lstSpecifiedTime")->currentRow(), 2);

    // The seconds are dropped before the comparison, so 08:30:10 collides with the 08:30 in the
    // list. The message names the time without them.
    add(QTime(8, 30, 10));
    // The complete list of boxes is compared, which also shows that the three earlier additions
    // raised none.
    EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"You have specified checking account at time '" +
                                                           FromQ(LongTimeText(QTime(8, 30))) + "'."});
    EXPECT_EQ(dialog.focusWidget(), Find<QTimeEdit>(&dialog, "dtpSpecifiedTime"));
    // The refused time was not added.
    EXPECT_EQ(Find<QListWidget>(&dialog, "lstSpecifiedTime")->count(), 3);

    // Update the selected 12:15 to its own time (accepted), then to 05:00 (moves up).
    hooks().Reset();
    // The refused addition left row 2 selected. An entry is not a duplicate of itself, so storing
    // its own time again raises no message.
    Find<QTimeEdit>(&dialog, "dtpSpecifiedTime")->setTime(QTime(12, 15));
    Find<QPushButton>(&dialog, "btnUpdateSpecifiedTime")->click();
    EXPECT_TRUE(hooks().boxes.empty());
    Find<QTimeEdit>(&dialog, "dtpSpecifiedTime")->setTime(QTime(5, 0));
    Find<QPushButton>(&dialog, "btnUpdateSpecifiedTime")->click();
    EXPECT_EQ(Items(Find<QListWidget>(&dialog, "lstSpecifiedTime")),
              (std::vector<QString>{LongTimeText(QTime(5, 0)), LongTimeText(QTime(6, 0)), LongTimeText(QTime(8, 30))}));
    // The selection follows the entry: 12:15 stood in row 2, and as 05:00 it stands in row 0.
    EXPECT_EQ(Find<QListWidget>(&dialog, "lstSpecifiedTime")->currentRow(), 0);
    // Row 0 is selected, and 08:30 belongs to row 2, so this time the update is refused.
    Find<QTimeEdit>(&dialog, "dtpSpecifiedTime")->setTime(QTime(8, 30));
    Find<QPushButton>(&dialog, "btnUpdateSpecifiedTime")->click();
    EXPECT_EQ(hooks().boxes.size(), 1u) << "a duplicate of another entry";

    // Removes 08:30, the last entry. The selection falls back to row 1, and the edit field takes
    // over that entry's time, 06:00.
    Find<QListWidget>(&dialog, "lstSpecifiedTime")->setCurrentRow(2);
    Find<QPushButton>(&dialog, "btnDeleteSpecifiedTime")->click();
    EXPECT_EQ(Find<QListWidget>(&dialog, "lstSpecifiedTime")->currentRow(), 1) << "the new last one";
    EXPECT_EQ(Find<QTimeEdit>(&dialog, "dtpSpecifiedTime")->time(), QTime(6, 0));

    // Switched off, the times stay and are stored.
    Find<QCheckBox>(&dialog, "chkCheckAtSpecifiedTime")->click();
    // Only the controls are disabled; the entries stay in the list, which is why OK can still
    // store them.
    EXPECT_FALSE(Find<QListWidget>(&dialog, "lstSpecifiedTime")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(&dialog, "btnAddSpecifiedTime")->isEnabled());
    Find<QPushButton>(&dialog, "btnOK")->click();
    TSettings settings;
    EXPECT_FALSE(settings.GetCheckAtSpecifiedTime());
    // Compared exactly, so 05:00 and 06:00 must survive the way through the settings file as the
    // same fractions, 5 / 24 and 6 / 24.
    EXPECT_EQ(settings.GetSpecifiedTimes(), (std::vector<platform::TDateTime>{5.0 / 24, 6.0 / 24}));
    // Just two times are stored; asking for one beyond them gives MinDate, the value that stands
    // for no time.
    EXPECT_EQ(settings.GetSpecifiedTime(3), MinDate);

    TfrmOptions again(nullptr, false);
    // The option was stored as off, and a click on a disabled button does nothing, so it has to be
    // ticked before anything can be deleted.
    Find<QCheckBox>(&again, "chkCheckAtSpecifiedTime")->setChecked(true);
    Find<QListWidget>(&again, "lstSpecifiedTime")->setCurrentRow(0);
    Find<QPushButton>(&again, "btnDeleteSpecifiedTime")->click();
    // No row is chosen again in between: after the first deletion the remaining entry is selected,
    // so the second click has something to remove.
    Find<QPushButton>(&again, "btnDeleteSpecifiedTime")->click();
    EXPECT_EQ(Find<QListWidget>(&again, "lstSpecifiedTime")->count(), 0);
    EXPECT_FALSE(Find<QPushButton>(&again, "btnUpdateSpecifiedTime")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>(&again, "btnDeleteSpecifiedTime")->isEnabled());
}

// Checks what the dialog reports to its caller after OK: whether the rule for showing recent
// messages has changed, separately for the inbox and for the killed messages.
TEST_F(OptionsTest, RecentRuleFlags) {
    // A stored rule, the choice made in the dialog and the expected flag. Type 0 is the last
    // startup, 1 the last check and 2 a number of days.
    struct TCase {
        int oldType, oldDays;
        const char* radio;
        int days;
        bool changed;
    };
    // The number of days counts only while type 2 is in force. From 2/7 to 8 days is a change;
    // from 0/7 to the last startup with 8 days is none, because type 0 does not use the number;
    // from 1/1 to 1 day is one, because the type differs.
    const TCase cases[] = {
        {2, 7, "optInboxRecentShowLastDays", 8, true},  {2, 7, "optInboxRecentShowLastDays", 7, false},
        {0, 7, "optInboxRecentShowLastStartup", 8, false}, {1, 1, "optInboxRecentShowLastCheck", 9, false},
        {1, 1, "optInboxRecentShowLastDays", 1, true},  {2, 3, "optInboxRecentShowLastCheck", 3, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.oldType) + "/" + std::to_string(c.oldDays) + " -> " + c.radio + "/" +
                     std::to_string(c.days));
        // Each case runs once for either rule, and the flag of the rule left alone must stay
        // false.
        for (const bool killed : {false, true}) {
            {
                // Both rules are put back every time, since the OK of the round before has stored
                // its own choice. The block ends the settings object before the dialog loads the
                // file.
                TSettings s;
                s.SetShowInboxRecentMessagesType(static_cast<int8_t>(c.oldType));
                s.SetShowInboxRecentLastDays(static_cast<uint16_t>(c.oldDays));
                s.SetShowKilledRecentMessagesType(static_cast<int8_t>(c.oldType));
                s.SetShowKilledRecentLastDays(static_cast<uint16_t>(c.oldDays));
            }
            TfrmOptions dialog(nullptr, false);
            QString radio = c.radio;
            // The controls of the two rules differ only in this part of their names, so the table
            // lists just the inbox ones.
            if (killed) radio.replace("Inbox", "Killed");
            // The choice comes first and the days after it. setValue also works on a disabled spin
            // box, so the number can change under a rule that does not use it.
            dialog.findChild<QRadioButton*>(radio)->click();
            (killed ? Find<QSpinBox>(&dialog, "spnedtKilledRecentShowLastDays")
                    : Find<QSpinBox>(&dialog, "spnedtInboxRecentShowLastDays"))
                ->setValue(c.days);
            Find<QPushButton>(&dialog, "btnOK")->click();
            EXPECT_EQ(killed ? dialog.KilledRecentRuleChanged() : dialog.InboxRecentRuleChanged(), c.changed);
            EXPECT_FALSE(killed ? dialog.InboxRecentRuleChanged() : dialog.KilledRecentRuleChanged());
        }
    }
}

// Follows the dependencies between the controls, first switching the leading one and then looking
// at the dependent ones, and ends by checking that being disabled does not keep a value from being
// stored.
TEST_F(OptionsTest, EnableRules) {
    TfrmOptions dialog(nullptr, false);
    Find<QCheckBox>(&dialog, "chkShowToolbar")->setChecked(false);
    EXPECT_FALSE(Find<QCheckBox>(&dialog, "chkShowToolbarCaptions")->isEnabled());
    // Both boxes that the seconds depend on are set explicitly, so the result does not rest on
    // their defaults.
    Find<QCheckBox>(&dialog, "chkPopupMessageBoxWhenNewMailComes")->setChecked(true);
    Find<QCheckBox>(&dialog, "chkNewMailPromptWindowAutoClose")->setChecked(false);
    EXPECT_FALSE(Find<QSpinBox>(&dialog, "spnedtNewMailPromptWindowAutoCloseSeconds")->isEnabled());
    Find<QCheckBox>(&dialog, "chkNewMailPromptWindowAutoClose")->setChecked(true);
    EXPECT_TRUE(Find<QSpinBox>(&dialog, "spnedtNewMailPromptWindowAutoCloseSeconds")->isEnabled());
    // The seconds need both options. Auto-close is still ticked here, and the field must go grey
    // all the same because the window itself is switched off.
    Find<QCheckBox>(&dialog, "chkPopupMessageBoxWhenNewMailComes")->setChecked(false);
    EXPECT_FALSE(Find<QCheckBox>(&dialog, "chkNewMailPromptWindowAutoClose")->isEnabled());
    EXPECT_FALSE(Find<QSpinBox>(&dialog, "spnedtNewMailPromptWindowAutoCloseSeconds")->isEnabled());
    Find<QCheckBox>(&dialog, "chkNeverAutoKillMessage")->setChecked(true);
    EXPECT_FALSE(Find<QCheckBox>(&dialog, "chkNeverAutoSendErrorMessageAndComplain")->isEnabled());
    // The two rules have separate day fields, so choosing days for the killed messages must leave
    // the inbox field disabled.
    Find<QRadioButton>(&dialog, "optKilledRecentShowLastDays")->setChecked(true);
    EXPECT_TRUE(Find<QSpinBox>(&dialog, "spnedtKilledRecentShowLastDays")->isEnabled());
    EXPECT_FALSE(Find<QSpinBox>(&dialog, "spnedtInboxRecentShowLastDays")->isEnabled());

    Find<QCheckBox>(&dialog, "chkUseProxy")->setChecked(true);
    Find<QCheckBox>(&dialog, "chkProxyRequiresAuthentication")->setChecked(false);
    EXPECT_TRUE(Find<QLineEdit>(&dialog, "edtProxyPort")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(&dialog, "edtProxyPassword")->isEnabled());
    Find<QCheckBox>(&dialog, "chkProxyRequiresAuthentication")->setChecked(true);
    EXPECT_TRUE(Find<QLineEdit>(&dialog, "edtProxyPassword")->isEnabled());
    // Authentication remains ticked, but the user name depends on the proxy being in use as well,
    // so it is disabled together with the box above it.
    Find<QCheckBox>(&dialog, "chkUseProxy")->setChecked(false);
    EXPECT_FALSE(Find<QLineEdit>(&dialog, "edtProxyUsername")->isEnabled());
    EXPECT_FALSE(Find<QCheckBox>(&dialog, "chkProxyRequiresAuthentication")->isEnabled());

    // The mail proxy has no check box of its own; index 0 of its type box plays that part and
    // disables the server and password fields even with authentication ticked.
    Find<QComboBox>(&dialog, "cboMailProxyType")->setCurrentIndex(3);
    Find<QCheckBox>(&dialog, "chkMailProxyRequiresAuthentication")->setChecked(true);
    EXPECT_TRUE(Find<QLineEdit>(&dialog, "edtMailProxyPassword")->isEnabled());
    Find<QComboBox>(&dialog, "cboMailProxyType")->setCurrentIndex(0);
    EXPECT_FALSE(Find<QLineEdit>(&dialog, "edtMailProxyServer")->isEnabled());
    EXPECT_FALSE(Find<QLineEdit>(&dialog, "edtMailProxyPassword")->isEnabled());
    // Disabled fields are still stored.
    Find<QLineEdit>(&dialog, "edtMailProxyServer")->setText("socks.example.com");
    // Both proxies are off at this point, so text that is no number passes OK without a message
    // and is stored as port 0.
    Find<QLineEdit>(&dialog, "edtMailProxyPort")->setText("abc");
    Find<QLineEdit>(&dialog, "edtProxyPort")->setText("abc");
    Find<QPushButton>(&dialog, "btnOK")->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    TSettings settings;
    EXPECT_EQ(settings.GetMailProxyServer(), "socks.example.com");
    EXPECT_EQ(settings.GetMailProxyPort(), 0);
    EXPECT_EQ(settings.GetProxyPort(), 0) << "not checked while the proxy is off";
}

// A port outside 1-65535 in either proxy's field keeps the dialog open on
// the field, its text selected; nothing is written.
TEST_F(OptionsTest, AnInvalidProxyPortKeepsTheDialogOpen) {
    {
        // Both proxies are switched on so that both ports are checked. One gets 8080 and the other
        // keeps its default of 1080, so in each round only the field under test is wrong.
        TSettings settings;
        settings.SetUseProxy(true);
        settings.SetProxyPort(8080);
        settings.SetMailProxyType(3);
    }
    const TIniValues before = IniValues();
    for (const char* field : {"edtProxyPort", "edtMailProxyPort"}) {
        // The values lie on either side of the range, with 0 and 65536 directly next to it. Cut to
        // 16 bits before the check, 99999 would become 34463 and pass as valid.
        for (const char* text : {"-3", "0", "65536", "99999"}) {
            SCOPED_TRACE(std::string(field) + " " + text);
            // Boxes add up in the hooks, so they are cleared to leave only this round's message
            // for the comparison.
            hooks().Reset();
            TfrmOptions dialog(nullptr, false);
            ShowActive(dialog);
            Find<QLineEdit>(&dialog, field)->setText(text);
            Find<QPushButton>(&dialog, "btnOK")->click();
            EXPECT_EQ(hooks().BoxTexts(), std::vector<std::string>{"Please enter a valid port of proxy server."});
            EXPECT_EQ(Find<QTabWidget>(&dialog, "pgctrOptions")->currentWidget()->objectName(), "tbshtProxy");
            EXPECT_EQ(dialog.focusWidget(), Find<QLineEdit>(&dialog, field));
            // The whole text is selected, so typing replaces the wrong port.
            EXPECT_EQ(Find<QLineEdit>(&dialog, field)->selectedText(), text);
            EXPECT_FALSE(dialog.Saved());
            EXPECT_EQ(IniValues(), before);
            Find<QPushButton>(&dialog, "btnCancel")->click();
            // Compared a second time, because closing the dialog with Cancel must not write
            // either.
            EXPECT_EQ(IniValues(), before);
        }
    }
}

TEST_F(OptionsTest, ApplyWritesTheFiltersAtOnceAndTheMasksOnlyOnOk) {
    {
        TFiltersFile filters;
        // Three filters that start with mask 1, two with action 5 and one with action 4 between
        // them. Applying the error message recipients may touch only the action 5 ones.
        for (uint8_t action : {5, 4, 5}) {
            TFilterRecord record;
            record.Clear();
            record.Definition.FilterType = 0;
            record.Definition.ConditionText1 = "spam@example.com";
            record.Definition.FilterActionType = action;
            record.Definition.ActionExtInfo = 1;
            ASSERT_TRUE(filters.Append(record));
        }
        // Stored before the block ends, because the dialog works on the filters file and not on
        // this object.
        ASSERT_TRUE(filters.Flush());
    }
    // The dialog holds mask 9, as the recipient menu leaves it, while the
    // settings file holds none.
    TSettings().SetDefaultSendErrorMessageToActionExtInfo(9);
    // The dialog has to be built before the key is deleted, since it takes mask 9 from the file.
    // From then on, finding the key in the file again would mean that Apply or Cancel had written
    // it.
    TfrmOptions dialog(nullptr, false);
    ASSERT_TRUE(
        platform::TIniFile(SettingsFileName()).DeleteKey("Filtering", "DefaultSendErrorMessageToActionExtInfo"));
    ASSERT_FALSE(IniValues().count("Filtering/DefaultSendErrorMessageToActionExtInfo"));
    // The button asks before it changes any filter. The first press is refused and the second
    // confirmed, which makes the two boxes counted below.
    hooks().setNextAnswer(platform::TBoxAnswer::No);
    Find<QPushButton>(&dialog, "btnApplyDefaultErrorMessageRecipients")->click();
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    Find<QPushButton>(&dialog, "btnApplyDefaultErrorMessageRecipients")->click();
    EXPECT_EQ(hooks().boxes.size(), 2u);
    EXPECT_EQ(hooks().boxes[0].caption, "Confirm");
    // Cancel comes after Apply on purpose: the filters have to keep the new mask although the
    // dialog is given up.
    Find<QPushButton>(&dialog, "btnCancel")->click();

    std::vector<int> masks;
    TFiltersFile filters;
    // Every filter type is selected, so the loop reads back all three records.
    filters.SelectCategories(AllFilterTypes, true, true);
    TFilterRecord record;
    for (filters.First(); !filters.Eof(); filters.Next()) {
        filters.Read(record);
        masks.push_back(record.Definition.ActionExtInfo);
    }
    // The filters with action 5 took mask 9, and the one with action 4 kept its 1.
    EXPECT_EQ(masks, (std::vector<int>{9, 1, 9}));
    EXPECT_FALSE(IniValues().count("Filtering/DefaultSendErrorMessageToActionExtInfo"));
}

TEST_F(OptionsTest, TemplatesChangeAtOnce) {
    const std::string alpha = WriteTemplate("a.txt", "Alpha");
    const std::string beta = WriteTemplate("b.txt", "Beta");
    {
        TSettings s;
        s.SetDefaultSendErrorMessageFilePathName(alpha);
        s.SetDefaultComplainToUserMessageFilePathName(beta);
        s.SetDefaultComplainToAdminMessageFilePathName(beta);
    }
    TfrmOptions dialog(nullptr, false);
    std::vector<std::pair<std::string, bool>> calls;
    // Stands in for the template editor. It is called with a path and a flag that is false for a
    // new template and true for an existing one, and returns the path of the file it wrote.
    // Editing rewrites a.txt in place, so the description changes and the path does not.
    dialog.SetEditComplaintTemplate([&](QWidget*, const std::string& path, bool edit) {
        calls.emplace_back(path, edit);
        if (!edit) return WriteTemplate("c.txt", "Gamma");
        WriteTemplate("a.txt", "Alpha edited");
        return path;
    });
    EXPECT_EQ(Items(Find<QListWidget>(&dialog, "lstComplaintMessage")), (std::vector<QString>{"Alpha", "Beta"}));
    Find<QPushButton>(&dialog, "btnAddComplaintMessage")->click();
    EXPECT_EQ(Items(Find<QListWidget>(&dialog, "lstComplaintMessage")),
              (std::vector<QString>{"Alpha", "Beta", "Gamma"}));
    // The new template is selected, ready to be edited or deleted.
    EXPECT_EQ(Find<QListWidget>(&dialog, "lstComplaintMessage")->currentRow(), 2);
    // The boxes that choose a template are filled again along with the list.
    EXPECT_EQ(Items(Find<QComboBox>(&dialog, "cboComplainToAdmins")), (std::vector<QString>{"Alpha", "Beta", "Gamma"}));

    Find<QListWidget>(&dialog, "lstComplaintMessage")->setCurrentRow(0);
    Find<QPushButton>(&dialog, "btnEditComplaintMessage")->click();
    EXPECT_EQ(calls.back(), std::make_pair(alpha, true));
    EXPECT_EQ(Items(Find<QListWidget>(&dialog, "lstComplaintMessage")),
              (std::vector<QString>{"Alpha edited", "Beta", "Gamma"}));
    // The selected template is the same file as before, and the box shows its new description.
    EXPECT_EQ(Find<QComboBox>(&dialog, "cboErrorMessages")->currentText(), "Alpha edited");
    EXPECT_EQ(Find<QComboBox>(&dialog, "cboComplainToUsers")->currentText(), "Beta") << "selections stay";

    Find<QListWidget>(&dialog, "lstComplaintMessage")->setCurrentRow(1);
    // Deleting asks first; this answer lets it go ahead.
    hooks().setNextAnswer(platform::TBoxAnswer::Yes);
    Find<QPushButton>(&dialog, "btnDeleteComplaintMessage")->click();
    EXPECT_FALSE(platform::FileExists(beta));
    EXPECT_EQ(Items(Find<QListWidget>(&dialog, "lstComplaintMessage")),
              (std::vector<QString>{"Alpha edited", "Gamma"}));
    // Gamma has moved up into the deleted row, and the selection stays on that row.
    EXPECT_EQ(Find<QListWidget>(&dialog, "lstComplaintMessage")->currentRow(), 1);
    // This box had the deleted template selected. It is left without a selection and does not slip
    // to another template.
    EXPECT_EQ(Find<QComboBox>(&dialog, "cboComplainToUsers")->currentIndex(), -1);
    EXPECT_EQ(Items(Find<QComboBox>(&dialog, "cboComplainToUsers")), (std::vector<QString>{"Alpha edited", "Gamma"}));

    // Cancelled, the template files stay changed and the settings do not.
    Find<QPushButton>(&dialog, "btnCancel")->click();
    EXPECT_TRUE(platform::FileExists(TemplatesFolder() + "c.txt"));
    // Still the path of the deleted file: the empty selection would have reached the settings only
    // through OK.
    EXPECT_EQ(TSettings().GetDefaultComplainToUserMessageFilePathName(), beta);
}
