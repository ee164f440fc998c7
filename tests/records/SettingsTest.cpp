/*
 * Checks how TSettings turns ini text into typed values and back: defaults for absent or
 * unreadable keys, limits applied on reading, and the stored form of what a setter is given. The
 * ini file is reached by two routes, through the TSettings object and through a separate TIniFile
 * or the raw text, so a value is checked on disk as well as through its getter. A table of getter
 * and setter pairs drives the plain keys. The last part covers the desktop autostart entry, which
 * depends on environment variables and process-wide UI hooks that guard objects put back.
 */
#include "records/Settings.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

#include "ProgramFolder.h"
#include "TempFolder.h"
#include "platform/Autostart.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "records/Scrambler.h"

using records::AppInfo;
using records::ApplyScrambleKeySetting;
using records::DefaultScrambleKey;
using records::EIniFileException;
using records::MinDate;
using records::ScrambleKey;
using records::SetScrambleKey;
using records::SettingsFileName;
using records::TSettings;
using records::TemplatesFolder;

using namespace platform;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

namespace {

// These overloads bring getter results to text, so one table of strings can serve keys of
// different types. The getter's return type picks the overload, so a getter with a new return type
// may need another one here.
std::string S(bool v) { return v ? "1" : "0"; }
std::string S(int8_t v) { return std::to_string(static_cast<int>(v)); }
std::string S(uint16_t v) { return std::to_string(v); }
std::string S(int32_t v) { return std::to_string(v); }
std::string S(const std::string& v) { return v; }
// The classic locale keeps the decimal separator a dot whatever the global locale is. The stream's
// default precision is six significant digits, enough for entries such as 0.18 but not for one
// third, which is why the test of that value compares doubles directly.
std::string S(double v) {
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << v;
    return out.str();
}

// One key: where it lives, what a missing key reads as, what a stored text
// reads as, and what the setter writes.
struct TKeyCase {
    std::string section;
    std::string key;
    std::function<std::string(TSettings&)> get;
    std::function<void(TSettings&)> set;
    std::string defaultValue;
    std::string stored;
    // Differs from the stored text where the reader converts: 0xA reads as 10, 1.5e-1 as 0.15, and
    // 7 under a boolean key as 1.
    std::string readsAs;
    // The text on disk after the setter has run. It need not be the number in the table row,
    // because a narrower setter parameter cuts that number first.
    std::string written;
};

// One token gives the ini key and, by pasting, the names of the getter and setter, so the key must
// be spelled exactly as its accessors are. The lambdas capture nothing, so SetValue has to be a
// literal or something visible at namespace scope, such as a call to Wide.
#define KEY(Section, Key, Default, Stored, ReadsAs, SetValue, Written)                       \
    TKeyCase {                                                                              \
        Section, #Key, [](TSettings& s) { return S(s.Get##Key()); },                        \
            [](TSettings& s) { s.Set##Key(SetValue); }, Default, Stored, ReadsAs, Written   \
    }
// The number is both part of the ini key and the accessor's argument: FilterTypeActive with N as 4
// gives the key FilterTypeActive4 and the call GetFilterTypeActive(4). N must be written as a
// literal, since the name of a variable would itself become part of the key.
#define INDEXED(Section, Key, N, Default, Stored, ReadsAs, SetValue, Written)                \
    TKeyCase {                                                                              \
        Section, #Key #N, [](TSettings& s) { return S(s.Get##Key(N)); },                    \
            [](TSettings& s) { s.Set##Key(N, SetValue); }, Default, Stored, ReadsAs, Written \
    }
// The filters dialog's list keys, by the name of their kind.
#define FILTERVIEWKEYS(Kind, N)                                                                           \
    TKeyCase{"Display", Kind "FilterViewColToSort",                                                       \
             [](TSettings& s) { return S(s.GetFilterViewColToSort(Kind)); },                              \
             [](TSettings& s) { s.SetFilterViewColToSort(Kind, static_cast<int8_t>(Wide(200))); }, "0", "1", "1", "-56"}, \
    TKeyCase {                                                                                            \
        "Display", Kind "FilterViewColSortDirection" #N,                                                  \
            [](TSettings& s) { return S(s.GetFilterViewColSortDirection(Kind, N)); },                     \
            [](TSettings& s) { s.SetFilterViewColSortDirection(Kind, N, 1); }, "0", "1", "1", "1"         \
    }
// The stored 7 shows that a number other than 1 also reads as true. The setter gets the opposite
// of the default, so a key with default 1 is set to false and must store 0.
#define BOOLKEY(Section, Key, Default) KEY(Section, Key, Default, "7", "1", (Default[0] == '0'), (Default[0] == '0' ? "1" : "0"))
// The stored texts lie within every key's range (ClampedGettersBoundWhatTheyRead
// reads the ones outside).
#define INTKEY(Section, Key, Default) KEY(Section, Key, Default, "0xA", "10", -123456, "-123456")
// 8-bit keys store the low byte of what they are given: 200 is stored as -56.
#define S8KEY(Section, Key, Default) KEY(Section, Key, Default, "1", "1", Wide(200), "-56")
// 16-bit keys keep the low two bytes of what they are given: 70000 - 65536 = 4464.
#define U16KEY(Section, Key, Default) KEY(Section, Key, Default, "2", "2", Wide(70000), "4464")
// Blanks around the stored text are dropped on reading while the one inside it stays, so the ten
// characters of "host name" and its inner blank come back without their surroundings.
#define TEXTKEY(Section, Key) KEY(Section, Key, "", " host name ", "host name", "proxy.example", "proxy.example")

// Passing a number through a call makes the setter narrow an ordinary int at run time instead of
// an out-of-range constant. The macros above may name this function before it is declared, because
// they are expanded only in KeyTable below.
int Wide(int v) { return v; }

// Rows that the shared macros cannot describe spell out their own samples with KEY.
// MaxOpenedInboxFileCount, for example, stores 50 because its getter raises anything below 5, and
// its setter is given 65541, which is 65536 + 5 and so lands in the file as 5.
std::vector<TKeyCase> KeyTable() {
    // Column 7 is the message list's default sort column and has 1 as its default direction, while
    // column 2 has 0. Both are listed so that a single default for the indexed key would not pass.
    std::vector<TKeyCase> t = {
        BOOLKEY("Checking", Suspend, "0"),
        BOOLKEY("Checking", CheckAllOnStartup, "0"),
        BOOLKEY("Checking", TimeCheck, "1"),
        U16KEY("Checking", IntervalMinutes, "10"),
        BOOLKEY("Checking", CheckAtSpecifiedTime, "0"),
        KEY("Checking", MaxCheckingThreadCount, "10", "42", "42", Wide(70000), "4464"),

        S8KEY("Display", FontSize, "0"),
        INTKEY("Display", MainFormLeft, "-1"),
        INTKEY("Display", MainFormTop, "-1"),
        INTKEY("Display", MainFormWidth, "-1"),
        INTKEY("Display", MainFormHeight, "-1"),
        S8KEY("Display", MainFormWindowState, "2"),
        BOOLKEY("Display", ShowCheckStatus, "1"),
        S8KEY("Display", ShowEmailAddressItemType, "0"),
        BOOLKEY("Display", ShowHints, "1"),
        BOOLKEY("Display", ShowPreview, "1"),
        BOOLKEY("Display", ShowPreviewMessageDetails, "0"),
        BOOLKEY("Display", HTMLShowAsFormattedMessageText, "1"),
        BOOLKEY("Display", ShowPreviewPaneCaption, "1"),
        BOOLKEY("Display", ShowStatusBar, "1"),
        BOOLKEY("Display", ShowToolbar, "1"),
        BOOLKEY("Display", ShowToolbarCaptions, "1"),
        INTKEY("Display", AccountViewWidth, "-1"),
        KEY("Display", CheckStatusPaneHeight, "0.18", "0.25", "0.25", 0.3, "0.3"),
        KEY("Display", PreviewPaneHeight, "0.5", "0.75", "0.75", 0.45, "0.45"),
        S8KEY("Display", MessageViewColToSort, "7"),
        INDEXED("Display", MessageViewColSortDirection, 7, "1", "0", "0", 0, "0"),
        INDEXED("Display", MessageViewColSortDirection, 2, "0", "1", "1", 1, "1"),
        INDEXED("Display", MessageViewColWidth, 3, "-1", "120", "120", 95, "95"),
        INTKEY("Display", FiltersFormWidth, "-1"),
        INTKEY("Display", FiltersFormHeight, "-1"),
        S8KEY("Display", FiltersFormWindowState, "0"),
        BOOLKEY("Display", ShowUserFilters, "1"),
        BOOLKEY("Display", ShowSystemFilters, "1"),
        FILTERVIEWKEYS("Sender", 2),
        FILTERVIEWKEYS("Subject", 0),
        FILTERVIEWKEYS("MessageText", 1),
        FILTERVIEWKEYS("Header", 3),
        FILTERVIEWKEYS("Priority", 4),
        FILTERVIEWKEYS("Date", 5),
        FILTERVIEWKEYS("Size", 6),
        FILTERVIEWKEYS("Attachment", 8),
        INTKEY("Display", FriendsFormWidth, "-1"),
        INTKEY("Display", FriendsFormHeight, "-1"),
        S8KEY("Display", FriendsFormWindowState, "0"),
        S8KEY("Display", FriendViewColToSort, "0"),
        INDEXED("Display", FriendViewColSortDirection, 1, "0", "1", "1", 1, "1"),
        BOOLKEY("Display", PopupMessageBoxWhenNewMailComes, "1"),
        BOOLKEY("Display", NewMailPromptWindowAutoClose, "0"),
        // Widened: the dialogs offer up to 86400 seconds.
        KEY("Display", NewMailPromptWindowAutoCloseSeconds, "10", "86400", "86400", 86400, "86400"),
        BOOLKEY("Display", NewMailPromptWindowStayOnTop, "1"),
        S8KEY("Display", NewMailPromptWindowPositionType, "0"),
        S8KEY("Display", TrayIconReportNewMailType, "0"),
        KEY("Display", MaxOpenedInboxFileCount, "10", "50", "50", Wide(65541), "5"),

        BOOLKEY("General", AutoCheckForSoftUpdates, "1"),
        BOOLKEY("General", EnableSounds, "1"),
        BOOLKEY("General", MinimizeOnStartup, "0"),
        INTKEY("General", ShowFolderOnStartup, "1"),
        KEY("General", RequireCompressingRatio, "0.2", "1.5e-1", "0.15", 0.35, "0.35"),
        BOOLKEY("General", ClearDeletedMessageOnExit, "0"),
        BOOLKEY("General", ClearKilledMessageOnExit, "0"),
        BOOLKEY("General", TroubleShootingLogToFile, "1"),
        KEY("General", ScrambleKey, "71", "13", "13", 99, "99"),

        BOOLKEY("Filtering", AutoCheckForFilterUpdates, "1"),
        BOOLKEY("Filtering", NeverAutoKillMessage, "0"),
        BOOLKEY("Filtering", NeverAutoSendErrorMessageAndComplain, "0"),
        BOOLKEY("Filtering", ShowKillAnyway, "0"),
        INDEXED("Filtering", FilterTypeActive, 4, "1", "0", "0", false, "0"),
        INDEXED("Filtering", FilterTypeActive, 0, "1", "0", "0", false, "0"),
        S8KEY("Filtering", DefaultFilterActionType, "3"),
        U16KEY("Filtering", DefaultComplainToActionExtInfo, "12"),
        U16KEY("Filtering", DefaultSendErrorMessageToActionExtInfo, "2"),

        BOOLKEY("Messages", AutoMarkAsRead, "1"),
        KEY("Messages", AutoMarkAsReadAfterSeconds, "5", "86400", "86400", 3600, "3600"),
        BOOLKEY("Messages", SaveACopyOfKilledMessages, "1"),
        BOOLKEY("Messages", ShowWarningBeforeReportSpam, "1"),
        S8KEY("Messages", ShowInboxRecentMessagesType, "0"),
        U16KEY("Messages", ShowInboxRecentLastDays, "1"),
        S8KEY("Messages", ShowKilledRecentMessagesType, "0"),
        U16KEY("Messages", ShowKilledRecentLastDays, "1"),

        BOOLKEY("Proxy", UseProxy, "0"),
        TEXTKEY("Proxy", ProxyServer),
        INTKEY("Proxy", ProxyPort, "0"),
        BOOLKEY("Proxy", ProxyAuthentication, "0"),
        TEXTKEY("Proxy", ProxyUsername),
        S8KEY("Proxy", MailProxyType, "0"),
        TEXTKEY("Proxy", MailProxyServer),
        INTKEY("Proxy", MailProxyPort, "1080"),
        BOOLKEY("Proxy", MailProxyAuthentication, "0"),
        TEXTKEY("Proxy", MailProxyUsername),

        BOOLKEY("Sending", UseSMTPRelayWhenForwardsMessage, "0"),
        BOOLKEY("Sending", UseSMTPRelayWhenReportsSpam, "0"),
        BOOLKEY("Sending", UseSMTPRelayWhenComplains, "0"),
    };
    return t;
}

// Google Test builds a new fixture object for each test, so no test sees the ini file of another.
// Store and Stored go round TSettings with a short-lived TIniFile, often while a TSettings object
// is alive. That relies on the object reading the file again instead of answering from values it
// kept.
class SettingsTest : public ::testing::Test {
protected:
    std::string IniPath() const { return folder_ / "Data/Mailkeep.ini"; }
    std::string IniText() const { return ReadWholeFile(IniPath()); }
    // ASSERT_TRUE needs a function that returns void, and on failure it leaves only this helper.
    // The calling test carries on with its remaining checks.
    void Store(const std::string& section, const std::string& key, const std::string& text) {
        ASSERT_TRUE(TIniFile(IniPath()).WriteString(section, key, text));
    }
    std::string Stored(const std::string& section, const std::string& key) const {
        // The marker tells an absent key from one stored with an empty value, a difference that
        // matters for the template paths.
        return TIniFile(IniPath()).ReadString(section, key, "<missing>");
    }

    // As a member it exists before the test body starts and outlives the TSettings objects local
    // to that body.
    testsupport::ProgramFolder folder_;
};

TEST_F(SettingsTest, FileIsNamedAfterTheExecutableAndStartsWithItsVersionOnly) {
    EXPECT_EQ(SettingsFileName(), folder_ / "Data/Mailkeep.ini");
    // Only the extension is replaced: the base name keeps its letter case, so mailkeep.bin leads
    // to mailkeep.ini and not to the Mailkeep.ini of the line before.
    AppInfo.ExePath = folder_ / "mailkeep.bin";
    EXPECT_EQ(SettingsFileName(), folder_ / "Data/mailkeep.ini");
    // IniPath is fixed to Mailkeep.ini, so the executable's name has to be put back before a
    // TSettings object is made; the object would otherwise create a file the checks below do not
    // look at.
    AppInfo.ExePath = folder_ / "Mailkeep";

    EXPECT_FALSE(FileExists(IniPath()));
    {
        // Constructing the object is enough to create the file, since the constructor writes the
        // version. The file does not exist until then, as the check before this block shows.
        TSettings s;
        EXPECT_EQ(s.FileName(), IniPath());
    }
    EXPECT_EQ(IniText(), "[FileInfo]\nVersion=1.0\n");
    // A second object finds the section and writes nothing.
    Store("Checking", "Suspend", "1");
    // Taken after the extra key is stored, so a second object that rewrote the file from scratch
    // would lose that key and be noticed.
    std::string before = IniText();
    TSettings again;
    EXPECT_EQ(IniText(), before);
}

// Takes each table row through two rounds. The first keeps one object alive while the file changes
// under it: key absent, key holding the sample text, key holding unreadable text. The second
// starts from a new file, so whatever is found there besides the version came from the setter.
TEST_F(SettingsTest, EveryKeyReadsItsDefaultItsStoredTextAndWritesItsSection) {
    for (const TKeyCase& c : KeyTable()) {
        SCOPED_TRACE(c.section + "/" + c.key);
        // Deleted before the object is made, so that its constructor writes a new file holding
        // only the version. Without this the keys of the previous row would still be there.
        DeleteFile(IniPath());
        TSettings s;
        EXPECT_EQ(c.get(s), c.defaultValue) << "missing key";
        Store(c.section, c.key, c.stored);
        EXPECT_EQ(c.get(s), c.readsAs) << "stored " << c.stored;
        // For a text key "not a number" is a perfectly good value and would be returned as it is,
        // so the fallback to the default is checked for the other keys only. The test goes by the
        // key's name: a new text key without Server or Username in it would need adding here.
        bool text = c.key.find("Server") != std::string::npos || c.key.find("Username") != std::string::npos;
        Store(c.section, c.key, "not a number");
        if (!text) {
            EXPECT_EQ(c.get(s), c.defaultValue) << "unreadable text";
        }
        // The setter writes the key in its own section, and nowhere else.
        DeleteFile(IniPath());
        TSettings fresh;
        c.set(fresh);
        EXPECT_EQ(Stored(c.section, c.key), c.written);
        // Comparing the complete list of sections, and then of keys, catches a setter that writes
        // a second key or uses the wrong section, which reading back the expected key alone would
        // miss.
        EXPECT_EQ(TIniFile(IniPath()).ReadSections(), (std::vector<std::string>{"FileInfo", c.section}));
        EXPECT_EQ(TIniFile(IniPath()).ReadSection(c.section), std::vector<std::string>{c.key});
    }
}

// Numbers outside a key's range are pulled to the nearer bound, while text that is no number gives
// the default. For CheckStatusPaneHeight, 0.05 reads as 0.1 and 0.95 as 0.8, but abc reads as
// 0.18.
TEST_F(SettingsTest, ClampedGettersBoundWhatTheyRead) {
    struct Case {
        const char* section;
        const char* key;
        const char* stored;
        std::string expected;
        std::function<std::string(TSettings&)> get;
    };
    // These getters serve several rows each, so they are named once here; a getter used in one or
    // two rows is written in place.
    auto threads = [](TSettings& s) { return S(s.GetMaxCheckingThreadCount()); };
    auto inboxes = [](TSettings& s) { return S(s.GetMaxOpenedInboxFileCount()); };
    auto status = [](TSettings& s) { return S(s.GetCheckStatusPaneHeight()); };
    auto preview = [](TSettings& s) { return S(s.GetPreviewPaneHeight()); };
    // Two ways of bounding appear here. The thread count is cut to 16 bits and then limited to 1
    // to 100, so -1 becomes 65535 and reads as 100. The interval is limited as a full number, so
    // -1 is simply too small and reads as 1. ScrambleKey has no narrower range, and the lowest int
    // comes back unchanged.
    const Case cases[] = {
        {"Checking", "MaxCheckingThreadCount", "0", "1", threads},
        {"Checking", "MaxCheckingThreadCount", "500", "100", threads},
        {"Checking", "MaxCheckingThreadCount", "65537", "1", threads},  // low 16 bits first
        {"Checking", "MaxCheckingThreadCount", "-1", "100", threads},
        {"Display", "MaxOpenedInboxFileCount", "2", "5", inboxes},
        {"Display", "MaxOpenedInboxFileCount", "101", "100", inboxes},
        {"Display", "CheckStatusPaneHeight", "0.05", "0.1", status},
        {"Display", "CheckStatusPaneHeight", "0.95", "0.8", status},
        {"Display", "CheckStatusPaneHeight", "abc", "0.18", status},
        {"Display", "CheckStatusPaneHeight", "0,5", "0.18", status},  // one notation only
        {"Display", "PreviewPaneHeight", "-3", "0.1", preview},
        {"Display", "PreviewPaneHeight", "1e300", "0.8", preview},
        // Every other number is read into its range as well.
        {"Messages", "AutoMarkAsReadAfterSeconds", "2147483647", "86400",
         [](TSettings& s) { return S(s.GetAutoMarkAsReadAfterSeconds()); }},
        {"Messages", "AutoMarkAsReadAfterSeconds", "0", "1",
         [](TSettings& s) { return S(s.GetAutoMarkAsReadAfterSeconds()); }},
        {"Checking", "IntervalMinutes", "65535", "1440", [](TSettings& s) { return S(s.GetIntervalMinutes()); }},
        {"Checking", "IntervalMinutes", "-1", "1", [](TSettings& s) { return S(s.GetIntervalMinutes()); }},
        {"Display", "MainFormWidth", "-2147483648", "-1", [](TSettings& s) { return S(s.GetMainFormWidth()); }},
        {"General", "RequireCompressingRatio", "0", "0.01",
         [](TSettings& s) { return S(s.GetRequireCompressingRatio()); }},
        {"Filtering", "DefaultLookInConditionExtInfo", "-1", "164",
         [](TSettings& s) { return S(s.GetDefaultLookInConditionExtInfo()); }},
        {"Proxy", "MailProxyPort", "70000", "65535", [](TSettings& s) { return S(s.GetMailProxyPort()); }},
        {"General", "ScrambleKey", "-2147483648", "-2147483648", [](TSettings& s) { return S(s.GetScrambleKey()); }},
    };
    // One object serves all the rows. Rows for the same key overwrite each other's text, so each
    // value is checked straight after it is stored.
    TSettings s;
    for (const Case& c : cases) {
        Store(c.section, c.key, c.stored);
        EXPECT_EQ(c.get(s), c.expected) << c.key << "=" << c.stored;
    }
    // The setters store what they are given; only reading clamps.
    s.SetMaxCheckingThreadCount(0);
    // The same zero would read back as 1, so the raw text is examined here instead of the getter's
    // answer.
    EXPECT_EQ(Stored("Checking", "MaxCheckingThreadCount"), "0");
    s.SetPreviewPaneHeight(0.95);
    EXPECT_EQ(Stored("Display", "PreviewPaneHeight"), "0.95");
}

// A code names one of a list (a kind, a mode, a column, a direction): one
// the list does not have reads as the default, never as the nearest code,
// nor as its low bits.
TEST_F(SettingsTest, AnUnknownCodeReadsAsTheDefault) {
    struct Case {
        const char* section;
        const char* key;
        const char* stored;
        std::string expected;
        std::function<std::string(TSettings&)> get;
    };
    auto proxy = [](TSettings& s) { return S(s.GetMailProxyType()); };
    auto sortColumn = [](TSettings& s) { return S(s.GetMessageViewColToSort()); };
    auto position = [](TSettings& s) { return S(s.GetNewMailPromptWindowPositionType()); };
    // The stored numbers are picked so that a shortcut would show. 257 has 1 as its low byte, and
    // 1 is a valid position type, so cutting before checking would give 1 where 0 is expected. The
    // accepted codes 2, 3 and 4 stand among the refused ones to show that the getter does not
    // simply return its default.
    const Case cases[] = {
        {"Proxy", "MailProxyType", "128", "0", proxy},
        {"Proxy", "MailProxyType", "2147483647", "0", proxy},
        {"Proxy", "MailProxyType", "-1", "0", proxy},
        {"Proxy", "MailProxyType", "2", "2", proxy},
        {"Display", "MessageViewColToSort", "-1", "7", sortColumn},
        {"Display", "MessageViewColToSort", "127", "7", sortColumn},
        {"Display", "MessageViewColToSort", "32767", "7", sortColumn},
        {"Display", "MessageViewColToSort", "3", "3", sortColumn},
        {"Display", "MessageViewColSortDirection3", "255", "0",
         [](TSettings& s) { return S(s.GetMessageViewColSortDirection(3)); }},
        {"Display", "MessageViewColSortDirection7", "2", "1",
         [](TSettings& s) { return S(s.GetMessageViewColSortDirection(7)); }},
        {"Display", "NewMailPromptWindowPositionType", "257", "0", position},
        {"Display", "NewMailPromptWindowPositionType", "4", "4", position},
        {"Display", "FontSize", "128", "0", [](TSettings& s) { return S(s.GetFontSize()); }},
        {"Display", "MainFormWindowState", "3", "2", [](TSettings& s) { return S(s.GetMainFormWindowState()); }},
        {"Filtering", "DefaultFilterActionType", "7", "3",
         [](TSettings& s) { return S(s.GetDefaultFilterActionType()); }},
        {"Filtering", "DefaultComplainToActionExtInfo", "99", "12",
         [](TSettings& s) { return S(s.GetDefaultComplainToActionExtInfo()); }},
        {"Messages", "ShowKilledRecentMessagesType", "-5", "0",
         [](TSettings& s) { return S(s.GetShowKilledRecentMessagesType()); }},
        {"Display", "SubjectFilterViewColToSort", "16", "0",
         [](TSettings& s) { return S(s.GetFilterViewColToSort("Subject")); }},
    };
    // The default can depend on more than the kind of key: an unknown direction reads as 0 for
    // column 3 but as 1 for column 7, matching what those columns give when the key is absent.
    TSettings s;
    for (const Case& c : cases) {
        Store(c.section, c.key, c.stored);
        EXPECT_EQ(c.get(s), c.expected) << c.key << "=" << c.stored;
    }
}

// Pins the exact bytes of the file. Sections appear in the order in which they were first written
// to, with an empty line between them, so changing the order of the setter calls changes the
// expected text too.
TEST_F(SettingsTest, TheIniTextIsPlainAndLocaleFree) {
    TSettings s;
    s.SetSuspend(true);
    s.SetIntervalMinutes(15);
    s.SetCheckStatusPaneHeight(0.18);
    // 1899-12-30 is day zero of TDateTime, which leaves a pure time of day; only the time part
    // reaches the file.
    s.SetSpecifiedTime(1, EncodeDateTime(1899, 12, 30, 7, 5, 9));
    s.SetProxyServer("proxy.example");
    s.SetRequireCompressingRatio(1.0 / 3.0);
    s.SetUseSMTPRelayWhenComplains(false);
    EXPECT_EQ(IniText(),
              "[FileInfo]\nVersion=1.0\n\n"
              "[Checking]\nSuspend=1\nIntervalMinutes=15\nSpecifiedTime1=07:05:09\n\n"
              "[Display]\nCheckStatusPaneHeight=0.18\n\n"
              "[Proxy]\nProxyServer=proxy.example\n\n"
              "[General]\nRequireCompressingRatio=0.3333333333333333\n\n"
              "[Sending]\nUseSMTPRelayWhenComplains=0\n");
    // Exact equality of doubles is meant here. The sixteen digits in the file are enough to give
    // back the same value, whereas a text cut to six digits would read as a different number.
    EXPECT_EQ(s.GetRequireCompressingRatio(), 1.0 / 3.0);
    // Sections and keys are found whatever their letter case.
    WriteWholeFile(IniPath(), "[checking]\nsuspend=0\nINTERVALMINUTES = 30\n");
    // The file was replaced while the object was alive and now has no version section. The getters
    // still find their keys, also with blanks around the equals sign.
    EXPECT_FALSE(s.GetSuspend());
    EXPECT_EQ(s.GetIntervalMinutes(), 30);
}

// The times are stored as SpecifiedTime1, SpecifiedTime2 and so on, counted from 1, with no
// separate count. The list is read up to the first entry that gives MinDate, so the writer must
// leave neither gaps nor entries beyond the new end.
TEST_F(SettingsTest, CheckTimesAreAGaplessList) {
    TSettings s;
    EXPECT_EQ(s.GetSpecifiedTime(3), MinDate);
    EXPECT_TRUE(s.GetSpecifiedTimes().empty());

    const TDateTime morning = EncodeDateTime(1899, 12, 30, 8, 0, 0);
    const TDateTime noon = EncodeDateTime(1899, 12, 30, 12, 30, 0);
    // Zero is a valid value here, so MinDate and not zero has to be the sign for an absent time.
    // Code that tested a time for zero would lose the midnight entry.
    const TDateTime midnight = 0;  // a real time, not "no time"
    s.SetSpecifiedTimes({morning, noon, midnight});
    EXPECT_EQ(s.GetSpecifiedTimes(), (std::vector<TDateTime>{morning, noon, midnight}));
    EXPECT_EQ(Stored("Checking", "SpecifiedTime3"), "00:00:00");

    s.SetSpecifiedTime(3, MinDate);
    // Setting MinDate deletes the key instead of writing some text for it.
    EXPECT_FALSE(TIniFile(IniPath()).ValueExists("Checking", "SpecifiedTime3"));
    EXPECT_EQ(s.GetSpecifiedTime(3), MinDate);

    // A shorter list leaves no stale entries behind, and MinDate entries
    // make no gap.
    Store("Checking", "SpecifiedTime3", "09:00:00");
    // Entries 3 and 4 are stored directly, behind entries 1 and 2 left from the earlier list.
    // Setting a list with a single real time must therefore remove three keys, not just the one
    // that follows it.
    Store("Checking", "SpecifiedTime4", "10:00:00");
    s.SetSpecifiedTimes({noon, MinDate});
    EXPECT_EQ(TIniFile(IniPath()).ReadSection("Checking"), std::vector<std::string>{"SpecifiedTime1"});
    EXPECT_EQ(s.GetSpecifiedTimes(), std::vector<TDateTime>{noon});

    // "hh:nn" reads; text that is no time reads as MinDate and ends the list.
    Store("Checking", "SpecifiedTime1", "7:45");
    EXPECT_EQ(s.GetSpecifiedTime(1), EncodeDateTime(1899, 12, 30, 7, 45, 0));
    Store("Checking", "SpecifiedTime1", "25:00:00");
    EXPECT_EQ(s.GetSpecifiedTime(1), MinDate);
    Store("Checking", "SpecifiedTime2", "10:00:00");
    // Entry 2 holds a valid time, yet the list is empty because entry 1 cannot be read and reading
    // stops there.
    EXPECT_TRUE(s.GetSpecifiedTimes().empty());
}

// A bare file name is joined to the templates folder on reading, and a path leading into that
// folder is reduced to its bare name on writing. Anything else is kept as given. The three getters
// start with different default names, so a mix-up between them would show.
TEST_F(SettingsTest, TemplatePathsLiveInTheTemplatesFolderUnlessTheySayOtherwise) {
    const std::string templates = folder_ / "Data/Complaints/";
    EXPECT_EQ(TemplatesFolder(), templates);
    TSettings s;
    EXPECT_EQ(s.GetDefaultSendErrorMessageFilePathName(), templates + "Standard error message.txt");
    EXPECT_EQ(s.GetDefaultComplainToUserMessageFilePathName(), templates + "Standard user complaint.txt");
    EXPECT_EQ(s.GetDefaultComplainToAdminMessageFilePathName(), templates + "Standard administrator complaint.txt");

    // A path in the templates folder, however spelled, is stored bare.
    s.SetDefaultComplainToUserMessageFilePathName(folder_ / "Data/./Mail/../Complaints/Mine.txt");
    // The dot and the Mail/.. step cancel out, leaving Data/Complaints/Mine.txt. The path has to
    // be normalized before it is compared with the templates folder, or it would be stored in
    // full.
    EXPECT_EQ(Stored("Complaints", "DefaultComplainToUserMessageFilePathName"), "Mine.txt");
    EXPECT_EQ(s.GetDefaultComplainToUserMessageFilePathName(), templates + "Mine.txt");

    // Paths compare as spelled: another letter case is another folder here.
    const std::string other = folder_ / "data/complaints/Mine.txt";
    s.SetDefaultComplainToAdminMessageFilePathName(other);
    EXPECT_EQ(Stored("Complaints", "DefaultComplainToAdminMessageFilePathName"), other);
    EXPECT_EQ(s.GetDefaultComplainToAdminMessageFilePathName(), other);

    // A relative path with a folder stays as stored; empty means no template.
    s.SetDefaultSendErrorMessageFilePathName("sub/Err.txt");
    EXPECT_EQ(s.GetDefaultSendErrorMessageFilePathName(), "sub/Err.txt");
    s.SetDefaultSendErrorMessageFilePathName("");
    // The key is present with an empty value, since Stored would give its marker for an absent
    // one. The difference counts: an absent key brings back the standard template name, an empty
    // one means the user wants none.
    EXPECT_EQ(Stored("Complaints", "DefaultSendErrorMessageFilePathName"), "");
    EXPECT_EQ(s.GetDefaultSendErrorMessageFilePathName(), "");
}

// The two passwords have separate keys, so clearing one must leave the other readable. The second
// holds a two-byte UTF-8 character to show that bytes above 127 survive the round trip.
TEST_F(SettingsTest, ProxyPasswordsAreScrambledAndAnEmptyOneDeletesItsKey) {
    TSettings s;
    EXPECT_EQ(s.GetProxyPassword(), "");
    s.SetProxyPassword("s3cret pass");
    s.SetMailProxyPassword("sock\xC3\xA4");
    std::string text = IniText();
    EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;
    std::string hex = Stored("Proxy", "ProxyPassword");
    // Each byte takes two hex digits and the closing zero byte is scrambled along with the text:
    // 11 characters and 1 zero byte make 24 digits.
    EXPECT_EQ(hex.size(), 2 * (11 + 1)) << "the text and its zero byte";
    EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos) << hex;
    EXPECT_EQ(s.GetProxyPassword(), "s3cret pass");
    EXPECT_EQ(s.GetMailProxyPassword(), "sock\xC3\xA4");

    s.SetProxyPassword("");
    EXPECT_FALSE(TIniFile(IniPath()).ValueExists("Proxy", "ProxyPassword"));
    EXPECT_EQ(s.GetProxyPassword(), "");
    EXPECT_EQ(s.GetMailProxyPassword(), "sock\xC3\xA4");
}

// The scramble key is shared by the whole process, and storing the setting does not change it;
// ApplyScrambleKeySetting copies the stored number into use. Password setters and getters work
// with the key in use at the time of the call.
TEST_F(SettingsTest, TheConfiguredScrambleKeyIsAppliedAtStartUp) {
    struct KeyRestore {
        // Runs however the test body is left, so later tests in the same process find the default
        // key again.
        ~KeyRestore() { SetScrambleKey(DefaultScrambleKey); }
    } restore;
    {
        TSettings s;
        EXPECT_EQ(s.GetScrambleKey(), DefaultScrambleKey);
        ApplyScrambleKeySetting();
        EXPECT_EQ(ScrambleKey(), DefaultScrambleKey);
        // Written under the default key on purpose and left in the file for the last check, which
        // reads it after other keys have been applied.
        s.SetProxyPassword("under the default key");
    }
    // Any integer is a usable key, the largest included.
    for (int key : {5, INT_MAX, INT_MIN + 1, -7}) {
        // Stored as text behind the settings object's back, so applying the key has to parse it
        // from the file, sign included.
        Store("General", "ScrambleKey", std::to_string(key));
        ApplyScrambleKeySetting();
        EXPECT_EQ(ScrambleKey(), key);
        TSettings s;
        s.SetMailProxyPassword("round trip");
        EXPECT_EQ(s.GetMailProxyPassword(), "round trip") << key;
    }
    // Data scrambled under another key does not read back as it was.
    TSettings s;
    // The loop ended with -7 in use, while this password was scrambled with the default key.
    // Changing the key does not convert passwords already stored.
    EXPECT_NE(s.GetProxyPassword(), "under the default key");
}

// A failed write raises an exception, and a getter that finds no file falls back to its default.
// The first half makes the constructor fail; the second lets it succeed and then takes the folder
// away under a living object.
TEST_F(SettingsTest, RefusedWritesRaiseAndReadsStillGiveDefaults) {
    std::filesystem::remove_all(folder_ / "Data");
    try {
        TSettings s;
        // Reached only if the constructor did not throw. FAIL returns from the test, so the second
        // half is not run in that case.
        FAIL() << "the version write must fail without the Data folder";
    } catch (const EIniFileException& e) {
        // With the system's reason.
        EXPECT_EQ(std::string(e.what()), "Unable to write to " + IniPath() + ": " + std::strerror(ENOENT));
    }
    ForceDirectories(folder_ / "Data");
    TSettings s;
    // The file goes first so that the folder is empty when it is removed.
    DeleteFile(IniPath());  // the folder goes again under the object
    RemoveDir(folder_ / "Data");
    EXPECT_THROW(s.SetSuspend(true), EIniFileException);
    EXPECT_THROW(s.SetProxyPassword("x"), EIniFileException);
    EXPECT_NO_THROW(s.SetProxyPassword(""));  // deleting never raises
    // Setting MinDate is a deletion as well, like setting the empty password above, and removing a
    // key from a file that is not there counts as done.
    EXPECT_NO_THROW(s.SetSpecifiedTime(1, MinDate));
    EXPECT_EQ(s.GetMaxOpenedInboxFileCount(), 10);
    EXPECT_TRUE(s.GetTimeCheck());
}

// ---------------------------------------------------------------------------
// Starting with the desktop session

class TRecordingHooks : public TUiHooks {
public:
    // Adds to both lists in one call, so an index means the same message in each. The caption is
    // not kept. The autostart test uses the recorder to show that nothing was displayed.
    void ShowMessage(TMessageKind kind, const std::string& caption, const std::string& text) override {
        messages.push_back(text);
        kinds.push_back(kind);
    }
    std::vector<std::string> messages;
    std::vector<TMessageKind> kinds;
};

// Remembers an environment variable on construction and puts it back on destruction, so a test may
// set or unset it freely in between. The environment belongs to the process, and without this a
// changed HOME would reach the tests that follow.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : name_(name) {
        // The comma keeps both assignments under the one condition. The text is copied into a
        // string because the pointer from getenv may no longer hold after a later setenv.
        if (const char* v = getenv(name)) saved_ = v, had_ = true;
    }
    ~EnvGuard() { had_ ? setenv(name_, saved_.c_str(), 1) : unsetenv(name_); }

private:
    // Only the pointer is kept, so the name must outlive the guard; the callers here pass string
    // literals.
    const char* name_;
    std::string saved_;
    // Tells a variable that was unset from one that was set to empty text. The first must be unset
    // again, the second set to the empty string.
    bool had_ = false;
};

// Two steps lead to the text in the file. Quoting adds double quotes where needed, puts a
// backslash before characters such as the dollar sign, and doubles percent signs; escaping then
// doubles the backslashes for the file. One backslash in the path becomes two after quoting and
// four in the file.
TEST(Autostart, ExecArgumentsAreQuotedAsDesktopEntriesRequire) {
    struct Case {
        std::string argument, quoted, inFile;
    };
    // A percent sign alone is doubled but brings no quotes, while a space or an apostrophe brings
    // quotes without being escaped itself. The empty argument becomes a pair of quotes, since it
    // would otherwise vanish from the command line.
    const Case cases[] = {
        {"/usr/bin/mailkeep", "/usr/bin/mailkeep", "/usr/bin/mailkeep"},
        {"/opt/My Apps/Mailkeep", "\"/opt/My Apps/Mailkeep\"", "\"/opt/My Apps/Mailkeep\""},
        {"/opt/100%/Mailkeep", "/opt/100%%/Mailkeep", "/opt/100%%/Mailkeep"},
        {"/opt/$HOME/mk", "\"/opt/\\$HOME/mk\"", "\"/opt/\\\\$HOME/mk\""},
        {"/opt/a\\b", "\"/opt/a\\\\b\"", "\"/opt/a\\\\\\\\b\""},  // four backslashes in the file
        {"/opt/say \"hi\"", "\"/opt/say \\\"hi\\\"\"", "\"/opt/say \\\\\"hi\\\\\"\""},
        {"/opt/`cmd`;rm", "\"/opt/\\`cmd\\`;rm\"", "\"/opt/\\\\`cmd\\\\`;rm\""},
        {"/opt/it's(1)", "\"/opt/it's(1)\"", "\"/opt/it's(1)\""},
        {"", "\"\"", "\"\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuoteDesktopExecArgument(c.argument), c.quoted) << c.argument;
        EXPECT_EQ(EscapeDesktopString(QuoteDesktopExecArgument(c.argument)), c.inFile) << c.argument;
    }
    // The leading space turns into a backslash and s, whereas the space inside "My Apps" in the
    // rows above stays as it is.
    EXPECT_EQ(EscapeDesktopString(" a\tb\nc"), "\\sa\\tb\\nc");
}

// Follows the entry through its life in a temporary configuration folder: created, replaced,
// removed, removed again, written by someone else, and finally blocked by the file system. The
// executable's path contains a space, a dollar sign and a percent sign, so the quoting tested
// above is checked in the finished file too.
TEST_F(SettingsTest, StartWithTheSessionWritesAnAutostartEntry) {
    EnvGuard xdg("XDG_CONFIG_HOME");
    testsupport::TempFolder config;
    setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);
    AppInfo.ExePath = folder_ / "My Apps/Mail$keep 100%/Mailkeep";
    const std::string entry = config / "autostart/Mailkeep.desktop";
    TRecordingHooks hooks;
    SetUiHooks(&hooks);
    struct HooksRestore {
        // Declared after the recorder and therefore destroyed before it, so the hooks no longer
        // point at the recorder when it goes away.
        ~HooksRestore() { SetUiHooks(nullptr); }
    } hooksRestore;

    TSettings s;
    std::string failure;
    EXPECT_FALSE(s.IsLaunchOnStartup());
    EXPECT_TRUE(s.SetLaunchOnStartup(true, failure));
    EXPECT_TRUE(s.IsLaunchOnStartup());
    EXPECT_EQ(ReadWholeFile(entry),
              "[Desktop Entry]\n"
              "Type=Application\n"
              "Name=Mailkeep\n"
              "Exec=\"" + folder_.Path() + "My Apps/Mail\\\\$keep 100%%/Mailkeep\"\n"
              "Terminal=false\n"
              "X-GNOME-Autostart-enabled=true\n");
    EXPECT_TRUE(s.SetLaunchOnStartup(true, failure)) << "replacing the entry";
    EXPECT_TRUE(s.SetLaunchOnStartup(false, failure));
    EXPECT_FALSE(FileExists(entry));
    EXPECT_TRUE(s.SetLaunchOnStartup(false, failure)) << "nothing to remove";

    // Any entry of that name counts, unless it is hidden.
    WriteWholeFile(entry, "[Desktop Entry]\nType=Application\nExec=/usr/bin/other\n");
    // The entry names a different command and still counts, so the answer rests on the file's
    // presence and its Hidden line, not on the program it starts.
    EXPECT_TRUE(s.IsLaunchOnStartup());
    WriteWholeFile(entry, "[Desktop Entry]\nExec=/usr/bin/other\nHidden=true\n");
    EXPECT_FALSE(s.IsLaunchOnStartup());
    EXPECT_TRUE(hooks.messages.empty());

    // Without XDG_CONFIG_HOME (or with a relative one) the entry goes to ~/.config.
    EnvGuard home("HOME");
    setenv("HOME", config.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    // The relative value is ignored and HOME decides, which is why HOME was pointed at the
    // temporary folder first; the real home folder must not receive an entry.
    EXPECT_EQ(AutostartEntryPath("Mailkeep"), config / ".config/autostart/Mailkeep.desktop");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_TRUE(s.SetLaunchOnStartup(true, failure));
    EXPECT_TRUE(FileExists(config / ".config/autostart/Mailkeep.desktop"));

    // A failed write or removal is answered with the text to tell; the
    // settings show nothing themselves.
    setenv("XDG_CONFIG_HOME", (config / "blocked").c_str(), 1);
    WriteWholeFile(config / "blocked", "a file where the folder should be");
    // A plain file stands where the configuration folder should be, so the autostart folder inside
    // it cannot be made.
    EXPECT_FALSE(s.SetLaunchOnStartup(true, failure));
    EXPECT_NE(failure.find("Cannot make Mailkeep start with the desktop session"), std::string::npos) << failure;
    ForceDirectories(config / "taken/autostart/Mailkeep.desktop");
    setenv("XDG_CONFIG_HOME", (config / "taken").c_str(), 1);
    // A folder occupies the entry's own path, so it cannot be removed as a file. Unlike the
    // earlier removal with nothing there, this one has to be reported, and the text names the
    // path.
    EXPECT_FALSE(s.SetLaunchOnStartup(false, failure));
    EXPECT_NE(failure.find(config / "taken/autostart/Mailkeep.desktop"), std::string::npos) << failure;
    EXPECT_TRUE(hooks.messages.empty());
}

}  // namespace
