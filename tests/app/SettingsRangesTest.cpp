// Every number of the settings file at the ends of its type, and text that
// is no number: the real start opens the window, and the dialogs and the
// new-mail window that read the other numbers open as well.
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include "WindowAccounts.h"
#include "gui/MainWindowTestBase.h"
#include "platform/FileSystem.h"
#include "app/NewMailPromptForm.h"
#include "app/models/FolderKinds.h"
#include "checking/MainWindowServices.h"
#include "records/Settings.h"

using app::ecNormal;
using records::SettingsFileName;

using namespace testsupport;

namespace {

// Writes a settings file that gives the listed numeric keys an extreme or unreadable value, then
// starts the main window on it and checks that the program still comes up. NumericKeys supplies
// the keys with their sections and types, and a row of kCases turns a type into the text to write.
// The parameterised test picks one row by index, joins both into one ini text and puts it on disk
// before Start. What the program makes of each number is not compared: the checks are that windows
// open and the messages are listed.
enum class TKind { S8, U16, Int, Double };

struct TKey {
    const char* section;
    // An owned string, since many names are put together at run time; the section stays a pointer
    // because string literals outlive the table.
    std::string name;
    TKind kind;
};

std::vector<TKey> NumericKeys() {
    std::vector<TKey> keys = {
        {"Checking", "IntervalMinutes", TKind::U16},
        {"Checking", "MaxCheckingThreadCount", TKind::U16},
        {"Display", "FontSize", TKind::S8},
        {"Display", "MainFormLeft", TKind::Int},
        {"Display", "MainFormTop", TKind::Int},
        {"Display", "MainFormWidth", TKind::Int},
        {"Display", "MainFormHeight", TKind::Int},
        {"Display", "MainFormWindowState", TKind::S8},
        {"Display", "ShowEmailAddressItemType", TKind::S8},
        {"Display", "AccountViewWidth", TKind::Int},
        {"Display", "CheckStatusPaneHeight", TKind::Double},
        {"Display", "PreviewPaneHeight", TKind::Double},
        {"Display", "MessageViewColToSort", TKind::S8},
        {"Display", "FiltersFormWidth", TKind::Int},
        {"Display", "FiltersFormHeight", TKind::Int},
        {"Display", "FiltersFormWindowState", TKind::S8},
        {"Display", "FriendsFormWidth", TKind::Int},
        {"Display", "FriendsFormHeight", TKind::Int},
        {"Display", "FriendsFormWindowState", TKind::S8},
        {"Display", "FriendViewColToSort", TKind::S8},
        {"Display", "NewMailPromptWindowAutoCloseSeconds", TKind::Int},
        {"Display", "NewMailPromptWindowPositionType", TKind::S8},
        {"Display", "TrayIconReportNewMailType", TKind::S8},
        {"Display", "MaxOpenedInboxFileCount", TKind::U16},
        {"General", "ShowFolderOnStartup", TKind::Int},
        {"General", "RequireCompressingRatio", TKind::Double},
        {"General", "ScrambleKey", TKind::Int},
        {"Filtering", "DefaultFilterActionType", TKind::S8},
        {"Filtering", "DefaultComplainToActionExtInfo", TKind::U16},
        {"Filtering", "DefaultSendErrorMessageToActionExtInfo", TKind::U16},
        {"Filtering", "DefaultLookInConditionExtInfo", TKind::Int},
        {"Messages", "AutoMarkAsReadAfterSeconds", TKind::Int},
        {"Messages", "ShowInboxRecentMessagesType", TKind::S8},
        {"Messages", "ShowInboxRecentLastDays", TKind::U16},
        {"Messages", "ShowKilledRecentMessagesType", TKind::S8},
        {"Messages", "ShowKilledRecentLastDays", TKind::U16},
        {"Proxy", "ProxyPort", TKind::Int},
        {"Proxy", "MailProxyType", TKind::S8},
        {"Proxy", "MailProxyPort", TKind::Int},
    };
    // Column numbers 0 to 8 are appended to the name, giving MessageViewColWidth0 up to
    // MessageViewColWidth8.
    for (int n = 0; n < 9; ++n) {
        keys.push_back({"Display", "MessageViewColSortDirection" + std::to_string(n), TKind::S8});
        keys.push_back({"Display", "MessageViewColWidth" + std::to_string(n), TKind::Int});
    }
    keys.push_back({"Display", "FriendViewColSortDirection0", TKind::S8});
    // Ten keys a tab: one ColToSort and nine directions, such as SenderFilterViewColSortDirection0
    // to 8.
    for (const char* tab : {"Sender", "Subject", "MessageText", "Header", "Priority", "Date", "Size", "Attachment"}) {
        keys.push_back({"Display", std::string(tab) + "FilterViewColToSort", TKind::S8});
        for (int n = 0; n < 9; ++n)
            keys.push_back({"Display", std::string(tab) + "FilterViewColSortDirection" + std::to_string(n), TKind::S8});
    }
    return keys;
}

struct TCase {
    // Becomes the end of the test's name, so GoogleTest needs it unique and made of letters and
    // digits.
    const char* label;
    std::function<std::string(TKind)> value;
};

std::string TypeMaximum(TKind kind) {
    // There is no default, so a compiler that warns about unhandled enumerators can point here
    // when TKind grows.
    switch (kind) {
        case TKind::S8: return "127";
        case TKind::U16: return "65535";
        case TKind::Int: return "2147483647";
        // Reads back as the largest finite double; a larger exponent would overflow.
        case TKind::Double: return "1.7976931348623157e308";
    }
    return {};
}

// A row that ignores its argument writes the same text for each key, so 2147483647 also goes to
// the S8 and U16 ones. TypeMaximum depends on the kind: FontSize=127, but IntervalMinutes=65535.
const TCase kCases[] = {
    {"MinusOne", [](TKind) { return std::string("-1"); }},
    {"Zero", [](TKind) { return std::string("0"); }},
    {"TypeMaximum", TypeMaximum},
    {"PastTheTypeMaximum", [](TKind kind) { return kind == TKind::S8 ? std::string("128") : std::string("32767"); }},
    {"IntMaximum", [](TKind) { return std::string("2147483647"); }},
    {"IntMinimum", [](TKind) { return std::string("-2147483648"); }},
    {"NoNumber", [](TKind) { return std::string("many"); }},
};

class SettingsRangesTest : public MainWindowTest, public ::testing::WithParamInterface<size_t> {
protected:
    // Runs the command and cancels the dialog it opens; how many were seen.
    int WithDialog(const char* command) {
        int seen = 0;
        TestNestedDialogs().AnswerEvery([&](QDialog&) { ++seen; });
        // EXPECT, because an ASSERT cannot be used in a function that returns a value, and the
        // handler must be cleared even when the command fails.
        EXPECT_TRUE(Trigger(command)) << command;
        // The handler holds a reference to the local counter, so it has to go before this function
        // returns.
        TestNestedDialogs().AnswerEvery(nullptr);
        return seen;
    }
};

TEST_P(SettingsRangesTest, EveryNumberAtTheEndsOfItsTypeStartsTheProgram) {
    const TCase& c = kCases[GetParam()];
    const int32_t id = MakeAccount("ann");
    AddMessage(id, "first", 0);
    AddMessage(id, "second", 0, true);
    std::string ini = "[FileInfo]\nVersion=1.0\n";
    std::string section;
    for (const TKey& key : NumericKeys()) {
        // Compares text, not pointers. A header is written whenever the section changes, so the
        // Display keys appended after Proxy get a second [Display] header.
        if (section != key.section) {
            section = key.section;
            ini += "[" + section + "]\n";
        }
        ini += key.name + "=" + c.value(key.kind) + "\n";
    }
    // Must come before Start, which is to meet these numbers; without the file the case would
    // prove nothing.
    ASSERT_TRUE(platform::WriteFileReplacing(SettingsFileName(), ini));
    dialogs.UseProgramDialogs();

    ASSERT_EQ(Start(), ecNormal) << ::testing::PrintToString(hooks().BoxTexts());
    // Fatal, as the next line dereferences the window.
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(SelectNode(id, app::models::folders::fkInbox));
    // Both messages added above must be listed, whatever the sort and width numbers say.
    EXPECT_EQ(MessageRows()->rowCount(), 2);
    // The numbers the dialogs read.
    for (const char* command : {"mnuToolsOptions", "mnuFiltersFilters", "mnuFiltersFriends"})
        EXPECT_EQ(WithDialog(command), 1) << command;
    // And the new-mail window, as a check that brought mail opens it.
    checking::TNewMailServices& engine = *checking::NewMailServices();
    engine.SetNewMailPromptAllowed(true);
    engine.AddNewMailPromptLine("ann: 1 new message");
    ASSERT_FALSE(app::frmNewMailPrompt.isNull());
    EXPECT_TRUE(app::frmNewMailPrompt->isVisible());
    // The prompt is reached through a name outside the fixture, so it is deleted here and not left
    // over for the next case.
    delete app::frmNewMailPrompt.data();
    Finish();
}

// The end of the range is exclusive: seven rows give the indexes 0 to 6, and a new row in kCases
// becomes a test by itself.
INSTANTIATE_TEST_SUITE_P(Table, SettingsRangesTest, ::testing::Range<size_t>(0, std::size(kCases)),
                         [](const ::testing::TestParamInfo<size_t>& info) { return kCases[info.param].label; });

}  // namespace
