/*
 * Pins the results of small helper functions for text, versions, SQL literals, files, messages and
 * the online check, mostly as pairs of input and expected output. Some tests go through state that
 * the whole process shares: the user interface hooks, the busy state and the PATH variable. Those
 * tests undo their changes at the end, so that tests running later in the same process don't
 * depend on them.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TempFolder.h"
#include "netlib/BWKUtils.h"
#include "netlib/BWKVerInfo.h"
#include "platform/DateTime.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/ProgramFolder.h"

using namespace netlib;

TEST(BWKUtils, DuplicatesVersionsAndSizes) {
    // The first of equal strings stays where it is and the order is kept. The comparison is
    // case-sensitive, so "a" and "A" both survive.
    std::vector<std::string> lines = {"b", "a", "b", "A", "a"};
    DeleteUnsortedStringsDupItems(lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"b", "a", "A"}));

    // The first version's parts come first, then the second's. An earlier part outweighs the later
    // ones: 2.1 is above 1.9, and 1.3.0 is above 1.2.9.
    EXPECT_EQ(CompareVersion(2, 1, 1, 9), 1);
    EXPECT_EQ(CompareVersion(1, 5, 1, 5), 0);
    EXPECT_EQ(CompareVersion(1, 2, 3, 1, 2, 4), -1);
    EXPECT_EQ(CompareVersion(1, 3, 0, 1, 2, 9), 1);

    // Sizes below 1024 are plain numbers without a unit. Above that there are one or two decimals:
    // 1536 / 1024 gives 1.5, and 1034 / 1024 = 1.0098 is rounded to 1.01. Exactly 1048576 is still
    // shown in KB.
    EXPECT_EQ(FileSizeToStr(1023), "1023");
    EXPECT_EQ(FileSizeToStr(1536), "1.5KB");
    EXPECT_EQ(FileSizeToStr(1048576), "1024.0KB");
    EXPECT_EQ(FileSizeToStr(1024 + 10), "1.01KB");

    // The low half comes first and is taken as unsigned, the high half carries the sign: 1 *
    // 4294967296 + 5 = 4294967301, and a high half of -1 alone gives -4294967296.
    EXPECT_EQ(MakeInt64(5, 1), 4294967301LL);
    EXPECT_EQ(MakeInt64(0xFFFFFFFFu, 0), 4294967295LL);
    EXPECT_EQ(MakeInt64(0, -1), -4294967296LL);
    EXPECT_EQ(GetInIntegerCondition({}), "");
    EXPECT_EQ(GetInIntegerCondition({3, -1, 20}), "3,-1,20");
    EXPECT_EQ(ExtractFileNameNoExt("/a/b/report.tar.gz"), "report.tar");
    EXPECT_EQ(LocalBoolToStr(true), "Yes");
    EXPECT_EQ(LocalBoolToStr(false), "No");
}

TEST(BWKUtils, EmailAddressesAndNames) {
    struct {
        const char* text;
        bool valid;
    } cases[] = {{"john@example.com", true}, {"john.doe@example.com", false}, {"john@", false},
                 {"@example.com", false},    {"john@com", false},            {"john@e.com", true}, {"john@.com", false},
                 {"john@ex.com.", true},     {"john@example.", false}};
    for (const auto& c : cases) EXPECT_EQ(IsValidEmailAddress(c.text), c.valid) << c.text;

    // The comma inside the quotes belongs to the name and must not split the entry. The quotes
    // themselves are removed.
    EXPECT_EQ(GetEmailAddressItemAddress("\"Doe, John\" <john@example.com>"), "john@example.com");
    EXPECT_EQ(GetEmailAddressItemName("\"Doe, John\" <john@example.com>"), "Doe, John");
    EXPECT_EQ(GetEmailAddressItemAddress(""), "");
    EXPECT_EQ(GetEmailAddressItemText("John", "john@example.com"), "John <john@example.com>");

    EXPECT_EQ(GetFullName("", "  Smith "), "Smith");
    EXPECT_EQ(GetFullName(" John ", ""), "John");
    EXPECT_EQ(GetFullName("John", "Smith"), "John Smith");
    // For these non-ASCII names the second argument goes first and no space is put between them,
    // unlike "John Smith" above.
    EXPECT_EQ(GetFullName("\xE5\xB0\x8F\xE6\x98\x8E", "\xE7\x8E\x8B"), "\xE7\x8E\x8B\xE5\xB0\x8F\xE6\x98\x8E");
}

TEST(BWKUtils, SqlLiterals) {
    // In C++ a bare literal converts to bool more readily than to std::string, so this also checks
    // that the text form is chosen.
    EXPECT_EQ(SQLStr("O'Neil"), "'O''Neil'");
    // Every apostrophe is doubled, even in a pair that looks escaped already: two become four.
    EXPECT_EQ(SQLStr(std::string("a''b")), "'a''''b'");
    // The time of day is dropped; month and day have no leading zeros.
    EXPECT_EQ(SQLStr(platform::EncodeDateTime(2003, 3, 5, 13, 30)), "#3/5/2003#");
    EXPECT_EQ(SQLStr(true), "True");
    EXPECT_EQ(SQLStr(false), "False");
    EXPECT_EQ(SQLCurrStr(12.5), "12.5000");
    EXPECT_EQ(SQLCurrStr(-1234567.125), "-1234567.1250");
}

TEST(BWKUtils, TemporaryFilesAndSizes) {
    std::string a = GetTemporaryFileName("mkq");
    std::string b = GetTemporaryFileName("mkq");
    ASSERT_FALSE(a.empty());
    EXPECT_NE(a, b);
    // The existing file is also what makes the second call pick another name.
    EXPECT_TRUE(platform::FileExists(a));  // made, so nobody else can take the name
    struct stat st {};
    ASSERT_EQ(stat(a.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(platform::ExtractFileName(a).find("mkq"), std::string::npos);
    testsupport::WriteWholeFile(a, "12345");
    EXPECT_EQ(GetFileSize(a), 5);
    // A missing file counts as size 0, so callers can't tell it from an empty one by this result.
    EXPECT_EQ(GetFileSize(a + ".missing"), 0);
    platform::DeleteFile(a);
    platform::DeleteFile(b);
    std::string d = GetTemporaryFileName();
    EXPECT_FALSE(d.empty());
    platform::DeleteFile(d);
}

namespace {
class CursorHooks : public platform::TUiHooks {
public:
    std::vector<bool> calls;
    void SetBusyCursor(bool on) override { calls.push_back(on); }
};
}  // namespace

// Only the outermost pair reaches the hook: the first call switches the cursor on, the nested pair
// changes nothing, and the last call switches it off.
TEST(BWKUtils, DoBusyNests) {
    CursorHooks hooks;
    platform::SetUiHooks(&hooks);
    DoBusy(true);
    DoBusy(true);
    DoBusy(false);
    EXPECT_EQ(hooks.calls, std::vector<bool>{true});
    DoBusy(false);
    EXPECT_EQ(hooks.calls, (std::vector<bool>{true, false}));
    // The hooks object is a local, so the global pointer must be cleared before it goes out of
    // scope.
    platform::SetUiHooks(nullptr);
}

TEST(BWKUtils, CopyIDMessageLeavesRecipientsOut) {
    platform::TSmtpMessage src, dst;
    src.From = "a@x.test";
    src.ReplyTo = "r@x.test";
    src.To = {"t@y.test"};
    src.Subject = "S";
    src.Body = "B";
    src.Priority = 1;
    src.ExtraHeaders = {{"X-A", "1"}};
    // Filled beforehand to show that the copy empties the target's recipients instead of leaving
    // old ones in place.
    dst.Cc = {"old@z.test"};
    CopyIDMessage(src, dst);
    EXPECT_EQ(dst.From, "a@x.test");
    EXPECT_EQ(dst.ReplyTo, "r@x.test");
    EXPECT_EQ(dst.Subject, "S");
    EXPECT_EQ(dst.Body, "B");
    EXPECT_EQ(dst.Priority, 1);
    EXPECT_TRUE(dst.To.empty());
    EXPECT_TRUE(dst.Cc.empty());
    EXPECT_TRUE(dst.ExtraHeaders.empty());
}

TEST(BWKVerInfo, AnswersForTheProgramItselfOnly) {
    // The minor number is padded to two digits, so 5 becomes "05", but 123 isn't cut. The release
    // is padded to four digits and left out when it is 0.
    EXPECT_EQ(TBWKVerInfo::GetVersionStrForDisp(1, 5, 0), "1.05");
    EXPECT_EQ(TBWKVerInfo::GetVersionStrForDisp(2, 10, 3), "2.10.0003");
    EXPECT_EQ(TBWKVerInfo::GetVersionStrForDisp(3, 123, 0), "3.123");

    TBWKAppVerInfo info;
    platform::TVersionInfo v = platform::BuildVersionInfo();
    EXPECT_EQ(info.GetPreDefKeyString(viProductName), v.productName);
    EXPECT_EQ(info.GetPreDefKeyString(viCompanyName), v.companyName);
    EXPECT_EQ(info.GetUserDefKeyString("productname"), v.productName);
    EXPECT_EQ(info.GetPreDefKeyString(viComments), "");
    EXPECT_EQ(info.GetUserDefKeyString("NoSuchKey"), "");
    EXPECT_EQ(info.Translation(), 0x04b00409u);
    EXPECT_EQ(info.GetVersion(vtFileMajor), v.major);
    EXPECT_EQ(info.GetVersion(vtProductMinor), v.minor);
    // An unknown selector gives 0 and raises nothing.
    EXPECT_EQ(info.GetVersion(99), 0);
    EXPECT_EQ(info.GetFileVersion(), TBWKVerInfo::GetVersionStrForDisp(v.major, v.minor, v.release));

    try {
        // The file exists but isn't the running program, and that is enough for the constructor to
        // raise.
        TBWKVerInfo other("/bin/sh");
        FAIL();
    } catch (const ENoVerInfoError& e) {
        EXPECT_STREQ(e.what(), "No version info available.");
    }
}

// NetworkManager's answer decides when nmcli is there; a fake one on PATH
// stands in for it.
TEST(BWKUtils, InternetConnectionOnlineAsksNetworkManager) {
    testsupport::TempFolder bin;
    std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
    // The folder goes in front of the old PATH, so the fake nmcli is found before an installed one
    // while the shell tools stay reachable.
    setenv("PATH", (bin.Path() + ":" + oldPath).c_str(), 1);
    // Only "full" counts as online; "portal" means that a login page still stands in the way.
    for (auto [answer, online] : {std::pair<const char*, bool>{"full", true}, {"none", false}, {"portal", false}}) {
        testsupport::WriteWholeFile(bin / "nmcli", std::string("#!/bin/sh\necho ") + answer + "\n");
        chmod((bin / "nmcli").c_str(), 0755);
        EXPECT_EQ(InternetConnectionOnline(), online) << answer;
    }
    setenv("PATH", oldPath.c_str(), 1);
}
