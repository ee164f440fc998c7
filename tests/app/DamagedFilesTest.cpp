// Damaged and unreadable files met by the real start: each damage of each
// file is copied aside, what still reads is kept, the user is told once, and
// a file that cannot be read is named and left as it is.
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

#include "WindowAccounts.h"
#include "app/DefaultContent.h"
#include "filtering/CountriesFile.h"
#include "filtering/FiltersFile.h"
#include "gui/MainWindowTestBase.h"
#include "platform/FileSystem.h"
#include "platform/IniFile.h"
#include "platform/ProgramFolder.h"
#include "records/AccountsFile.h"
#include "records/DataFile.h"
#include "records/Global.h"
#include "records/ProgramsFile.h"
#include "records/SharedProcs.h"
#include "records/Settings.h"
#include "TempFolder.h"

using filtering::MessageStatusInbox;
using filtering::TCountriesFile;
using filtering::TCountryInfo;
using filtering::TFilterRecord;
using filtering::TFiltersFile;
using filtering::TInboxFile;
using filtering::ctContains;
using filtering::faSpam;
using filtering::ffStandard;
using filtering::ftSubject;

using records::AppInfo;
using records::CreateDataFolders;
using records::DataFolderName;
using records::GetAccountsFileName;
using records::InstanceMutexHandle;
using records::ProgramTypeMailProgram;
using records::SettingsFileName;
using records::TAccountsFile;
using records::TDataFileRecord;
using records::TProgramsFile;

using app::InstallDefaultContent;
using app::ecFailed;
using app::ecNormal;
using app::frmMain;

using namespace testsupport;

namespace {

enum class TDamage { CutFewBytes, CutAtRecord, RandomBytes, StrayByte, Unreadable, Folder };

const char* DamageName(TDamage damage) {
    switch (damage) {
        case TDamage::CutFewBytes: return "CutFewBytes";
        case TDamage::CutAtRecord: return "CutAtRecord";
        case TDamage::RandomBytes: return "RandomBytes";
        case TDamage::StrayByte: return "StrayByte";
        case TDamage::Unreadable: return "Unreadable";
        case TDamage::Folder: return "Folder";
    }
    return "";
}

// What the program does when the file cannot be read at all.
enum class TUnreadable {
    EndsTheStart,   // one box naming it, no window, exit code 2
    GoesOn,         // one box naming it, the window opens
};

// One file of the table: where it is, how many records (lines, keys) the
// set-up gave it, where its last record starts, and how many read now.
struct TFileRow {
    const char* label;
    std::function<std::string()> path;
    int made;
    std::function<int64_t()> lastRecordStart;
    std::function<int()> readable;
    TUnreadable unreadable;
    bool text = false;  // a text file: a cut at a line's end cannot be seen
    // The records come back whole from elsewhere (the user's filters).
    bool restoredWhole = false;
    // A file of which nothing reads gets the list installed with the program
    // (the countries), which the table made it with.
    bool defaultsWhenNoneRead = false;
};

std::string DataPath(const std::string& name) { return AppInfo.Folder + DataFolderName + name; }

template <class TFile>
int64_t LastPositionIn(TFile& file) {
    int64_t last = -1;
    file.ForEachRecord(*file.Record, [&last](TDataFileRecord&, int64_t position) { last = position; });
    return last;
}

template <class TFile>
int CountIn(TFile& file) {
    int n = 0;
    file.ForEachRecord(*file.Record, [&n](TDataFileRecord&, int64_t) { ++n; });
    return n;
}

int64_t LastLineStart(const std::string& path) {
    const std::string text = ReadWholeFile(path);
    const size_t end = text.size() >= 2 ? text.rfind('\n', text.size() - 2) : std::string::npos;
    return end == std::string::npos ? 0 : static_cast<int64_t>(end + 1);
}

int UserFilterCount() {
    TFiltersFile filters;
    int n = 0;
    filters.VisitLiveRecords([&n](const TFilterRecord& record) {
        if ((record.Definition.Flags & ffStandard) == 0) ++n;
        return true;
    });
    return n;
}

int CountryCount() {
    TCountriesFile countries;
    TCountryInfo info;
    int n = 0;
    for (countries.First(); countries.GetCurrent(info); countries.Next()) ++n;
    return n;
}

int DamageKeysKept() {
    platform::TIniFile ini(SettingsFileName());
    int n = 0;
    for (int i = 1; i <= 5; ++i)
        if (ini.ReadInteger("Damage", "Key" + std::to_string(i), 0) == i) ++n;
    return n;
}

int32_t accountId = 0;

const std::vector<TFileRow>& Rows() {
    static const std::vector<TFileRow> rows = {
        {"Accounts", [] { return GetAccountsFileName(); }, 2,
         [] {
             TAccountsFile accounts;
             return LastPositionIn(accounts);
         },
         [] {
             TAccountsFile accounts;
             return CountIn(accounts);
         },
         TUnreadable::EndsTheStart},
        {"Programs", [] { return DataPath("Programs.dat"); }, 2,
         [] {
             TProgramsFile programs;
             return LastPositionIn(programs);
         },
         [] {
             TProgramsFile programs;
             return CountIn(programs);
         },
         TUnreadable::EndsTheStart},
        {"Inbox", [] { return TInboxFile::InboxFileName(accountId); }, 3,
         [] {
             TInboxFile inbox(accountId);
             return LastPositionIn(inbox);
         },
         [] {
             TInboxFile inbox(accountId);
             return CountIn(inbox);
         },
         TUnreadable::EndsTheStart},
        {"Filters", [] { return TFiltersFile::GetFileName(); }, 3,
         [] {
             TFiltersFile filters;
             return LastPositionIn(filters);
         },
         UserFilterCount, TUnreadable::EndsTheStart, false, true},
        {"Countries", [] { return TCountriesFile::GetCountriesFileName(); }, -1,
         [] { return LastLineStart(TCountriesFile::GetCountriesFileName()); }, CountryCount, TUnreadable::GoesOn,
         true, false, true},
        {"Settings", [] { return SettingsFileName(); }, 5, [] { return LastLineStart(SettingsFileName()); },
         DamageKeysKept, TUnreadable::EndsTheStart, true},
    };
    return rows;
}

// Everything the table damages, each with records to keep.
void MakeFiles() {
    CreateDataFolders();
    accountId = MakeAccount("ann");
    MakeAccount("bob");
    {
        TProgramsFile programs;
        ASSERT_GE(programs.FindOrAddProgram(ProgramTypeMailProgram, "/usr/bin/first-mailer"), 0);
        ASSERT_GE(programs.FindOrAddProgram(ProgramTypeMailProgram, "/usr/bin/second-mailer"), 0);
    }
    for (const char* uidl : {"m1", "m2", "m3"}) AddMessage(accountId, uidl, MessageStatusInbox);
    {
        TFiltersFile filters;
        for (const char* word : {"offer", "lottery", "winner"}) {
            TFilterRecord record;
            record.Clear();
            record.Definition.Clear();
            record.Definition.FilterType = ftSubject;
            record.Definition.ConditionType1 = ctContains;
            record.Definition.ConditionText1 = word;
            record.Definition.FilterActionType = faSpam;
            ASSERT_TRUE(filters.Append(record));
        }
        // The user's copy, "Filters.usr", written from the whole set.
        ASSERT_EQ(filters.Sort(true), filtering::TSortResult::Sorted);
    }
    ASSERT_TRUE(platform::FileExists(TFiltersFile::GetUserFileName()));
    ASSERT_TRUE(platform::WriteFileReplacing(
        SettingsFileName(), "[FileInfo]\nVersion=1.0\n[Damage]\nKey1=1\nKey2=2\nKey3=3\nKey4=4\nKey5=5\n"));
    InstallDefaultContent();
}

void WriteBytes(const std::string& path, const std::string& bytes) {
    platform::DeleteFile(path);
    ASSERT_TRUE(platform::WriteFileReplacing(path, bytes));
}

// As root a file without permissions still reads: a link to itself never does.
void MakeUnreadable(const std::string& path) {
    platform::DeleteFile(path);
    if (geteuid() == 0)
        ASSERT_EQ(symlink(platform::ExtractFileName(path).c_str(), path.c_str()), 0);
    else
        ASSERT_TRUE(platform::WriteFileReplacing(path, "x") && chmod(path.c_str(), 0) == 0);
}

void Damage(const std::string& path, TDamage damage, int64_t lastRecord) {
    std::string bytes = ReadWholeFile(path);
    switch (damage) {
        case TDamage::CutFewBytes: return WriteBytes(path, bytes.substr(0, bytes.size() - 3));
        case TDamage::CutAtRecord: return WriteBytes(path, bytes.substr(0, static_cast<size_t>(lastRecord)));
        case TDamage::RandomBytes: {
            std::mt19937 random(31);
            for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
            return WriteBytes(path, bytes);
        }
        case TDamage::StrayByte:
            return WriteBytes(path, bytes.insert(static_cast<size_t>(lastRecord), 1, '\x01'));
        case TDamage::Unreadable: return MakeUnreadable(path);
        case TDamage::Folder:
            platform::DeleteFile(path);
            ASSERT_TRUE(platform::CreateDir(path));
            return;
    }
}

// The copies kept beside the file.
std::vector<std::string> DamagedCopies(const std::string& path) {
    std::vector<std::string> copies;
    const std::string prefix = platform::ExtractFileName(path) + ".damaged-";
    for (const auto& name : platform::ListFiles(platform::ExtractFilePath(path)))
        if (name.rfind(prefix, 0) == 0) copies.push_back(platform::ExtractFilePath(path) + name);
    return copies;
}

std::vector<std::string> BoxesNaming(const std::vector<std::string>& boxes, const std::string& path) {
    std::vector<std::string> naming;
    for (const auto& text : boxes)
        if (text.find(path) != std::string::npos) naming.push_back(text);
    return naming;
}

class DamagedFilesTest : public MainWindowTest,
                         public ::testing::WithParamInterface<std::tuple<size_t, TDamage>> {};

TEST_P(DamagedFilesTest, StartKeepsWhatReadsAndTellsOnce) {
    const TFileRow& row = Rows()[std::get<0>(GetParam())];
    const TDamage damage = std::get<1>(GetParam());
    MakeFiles();
    if (HasFatalFailure()) return;
    const std::string path = row.path();
    const int made = row.made >= 0 ? row.made : row.readable();
    const int64_t lastRecord = row.lastRecordStart();
    const std::string userFilters = ReadWholeFile(TFiltersFile::GetUserFileName());
    ASSERT_GT(lastRecord, 0);
    Damage(path, damage, lastRecord);
    if (HasFatalFailure()) return;
    const bool readable = damage != TDamage::Unreadable && damage != TDamage::Folder;
    const std::string damaged = readable ? ReadWholeFile(path) : std::string();
    hooks().Reset();

    const int code = Start();
    const auto told = BoxesNaming(hooks().BoxTexts(), path);

    if (!readable) {
        // Named with the reason, once, and left as it is.
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(hooks().BoxTexts());
        EXPECT_EQ(hooks().BoxTexts().size(), 1u) << ::testing::PrintToString(hooks().BoxTexts());
        EXPECT_NE(told[0].find(damage == TDamage::Folder ? "Is a directory" : ""), std::string::npos) << told[0];
        EXPECT_TRUE(DamagedCopies(path).empty());
        if (damage == TDamage::Folder) {
            EXPECT_TRUE(platform::DirectoryExists(path));
        }
        switch (row.unreadable) {
            case TUnreadable::EndsTheStart:
                EXPECT_EQ(code, ecFailed);
                EXPECT_EQ(window, nullptr);
                EXPECT_EQ(frmMain, nullptr);
                EXPECT_FALSE(InstanceMutexHandle().Held());
                break;
            case TUnreadable::GoesOn:
                EXPECT_EQ(code, ecNormal);
                EXPECT_NE(window, nullptr);
                break;
        }
        return;
    }

    ASSERT_EQ(code, ecNormal) << ::testing::PrintToString(hooks().BoxTexts());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(frmMain, window.get());
    const bool seen = !(row.text && damage == TDamage::CutAtRecord);
    const auto copies = DamagedCopies(path);
    if (seen) {
        // Told once, naming the copy, which holds the damaged bytes.
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(ReadWholeFile(copies[0]), damaged);
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(hooks().BoxTexts());
        EXPECT_NE(told[0].find(copies[0]), std::string::npos) << told[0];
    } else {
        // A text cut at a line's end reads as a whole shorter file.
        EXPECT_TRUE(copies.empty());
        EXPECT_TRUE(told.empty());
    }
    int kept = made;
    if (!row.restoredWhole) {
        switch (damage) {
            case TDamage::CutFewBytes:
            case TDamage::CutAtRecord: kept = made - 1; break;
            case TDamage::RandomBytes: kept = row.defaultsWhenNoneRead ? made : 0; break;
            case TDamage::StrayByte: kept = row.text ? made - 1 : made; break;
            default: break;
        }
    }
    EXPECT_EQ(row.readable(), kept);
    // The user's own filters are never written over with less.
    EXPECT_EQ(ReadWholeFile(TFiltersFile::GetUserFileName()), userFilters);
}

std::string RowName(const ::testing::TestParamInfo<std::tuple<size_t, TDamage>>& info) {
    return std::string(Rows()[std::get<0>(info.param)].label) + "_" + DamageName(std::get<1>(info.param));
}

using ZeroTailTest = MainWindowTest;

// A crash after the inbox was extended left a 256 MiB hole behind its
// records, the file in use. The start passes over the hole without reading
// it, cuts it off, keeps a copy that takes no more room than the records,
// and tells once.
TEST_F(ZeroTailTest, StartCutsAZeroFilledInboxTailAndKeepsASparseCopy) {
    MakeFiles();
    if (HasFatalFailure()) return;
    const std::string path = TInboxFile::InboxFileName(accountId);
    std::string bytes = ReadWholeFile(path);
    bytes[records::TDataFileHeader::ClosedFlagOffset] = 0;
    WriteBytes(path, bytes);
    const int64_t tail = int64_t{256} * 1024 * 1024;
    ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(bytes.size()) + tail), 0);
    hooks().Reset();

    const int64_t before = testsupport::BytesReadSoFar();
    ASSERT_EQ(Start(), ecNormal) << ::testing::PrintToString(hooks().BoxTexts());
    EXPECT_LT(testsupport::BytesReadSoFar() - before, 32 * 1024 * 1024) << "the hole is not read";
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(platform::FileSize(path), static_cast<int64_t>(bytes.size()));
    const auto copies = DamagedCopies(path);
    ASSERT_EQ(copies.size(), 1u);
    EXPECT_EQ(BoxesNaming(hooks().BoxTexts(), copies[0]).size(), 1u) << ::testing::PrintToString(hooks().BoxTexts());
    EXPECT_EQ(platform::FileSize(copies[0]), static_cast<int64_t>(bytes.size()) + tail);
    struct stat st {};
    ASSERT_EQ(stat(copies[0].c_str(), &st), 0);
    EXPECT_LE(st.st_blocks * 512, 1024 * 1024) << "the copy keeps the hole";
    TInboxFile inbox(accountId);
    EXPECT_EQ(CountIn(inbox), 3);
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedFilesTest,
                         ::testing::Combine(::testing::Range<size_t>(0, 6),
                                            ::testing::Values(TDamage::CutFewBytes, TDamage::CutAtRecord,
                                                              TDamage::RandomBytes, TDamage::StrayByte,
                                                              TDamage::Unreadable, TDamage::Folder)),
                         RowName);

// An empty settings file or country list: the program never leaves one
// empty, so in a folder in use it is damage, copied aside and told once; in
// a folder without accounts it is only new and nothing is said.
class EmptyFilesTest : public MainWindowTest, public ::testing::WithParamInterface<bool> {};

TEST_P(EmptyFilesTest, AnEmptyFileIsDamageOnlyInAFolderInUse) {
    const bool inUse = GetParam();
    if (inUse) {
        MakeFiles();
        if (HasFatalFailure()) return;
    } else {
        CreateDataFolders();
        ASSERT_FALSE(platform::FileExists(GetAccountsFileName()));
    }
    const std::string files[] = {SettingsFileName(), TCountriesFile::GetCountriesFileName()};
    for (const auto& path : files) WriteBytes(path, "");
    hooks().Reset();
    ASSERT_EQ(Start(), ecNormal) << ::testing::PrintToString(hooks().BoxTexts());
    for (const auto& path : files) {
        SCOPED_TRACE(path);
        const auto copies = DamagedCopies(path);
        const auto told = BoxesNaming(hooks().BoxTexts(), path);
        if (!inUse) {
            EXPECT_TRUE(copies.empty());
            EXPECT_TRUE(told.empty()) << ::testing::PrintToString(told);
            continue;
        }
        ASSERT_EQ(copies.size(), 1u);
        EXPECT_EQ(ReadWholeFile(copies[0]), "");
        ASSERT_EQ(told.size(), 1u) << ::testing::PrintToString(hooks().BoxTexts());
        EXPECT_NE(told[0].find(copies[0]), std::string::npos) << told[0];
    }
    // Both in one box.
    EXPECT_EQ(hooks().BoxTexts().size(), inUse ? 1u : 0u) << ::testing::PrintToString(hooks().BoxTexts());
    // Written whole again, the country list as a new folder's: the next
    // start finds nothing to tell.
    EXPECT_EQ(ReadWholeFile(TCountriesFile::GetCountriesFileName()), app::DefaultCountryList());
    EXPECT_GT(CountryCount(), 100);
    Finish();
    hooks().Reset();
    ASSERT_EQ(Start(), ecNormal);
    EXPECT_TRUE(hooks().BoxTexts().empty()) << ::testing::PrintToString(hooks().BoxTexts());
    for (const auto& path : files) EXPECT_LE(DamagedCopies(path).size(), inUse ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Folder, EmptyFilesTest, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "InUse" : "New"; });

}  // namespace
