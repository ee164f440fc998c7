// The built program's own start, run and end, as a user meets them: what
// the program sets for itself (its update site, its single-instance lock,
// its session end) is left to the program.
#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "HttpServer.h"
#include "ProgramProcess.h"
#include "TempFolder.h"
#include "TestAccounts.h"
#include "filtering/FiltersFile.h"
#include "platform/FileSystem.h"
#include "platform/ProgramFolder.h"
#include "records/AccountsFile.h"
#include "records/Global.h"
#include "records/Settings.h"
#include "records/UidlFile.h"
#include "records/SharedProcs.h"

using filtering::TFilterRecord;
using filtering::TFiltersFile;

using records::AppInfo;
using records::SetAppFolder;
using records::TAccountsFile;
using records::TSettings;

using namespace std::chrono_literals;
using namespace testsupport;

namespace {
// A used program folder (PrepareUsedFolder) of a test's own.
class TUsedFolder {
public:
    explicit TUsedFolder(const std::function<void()>& prepare = nullptr) { PrepareUsedFolder(folder_.Path(), prepare); }
    const std::string& Path() const { return folder_.Path(); }
    std::string Data(const std::string& name) const { return folder_.Path() + "Data/" + name; }

private:
    TempFolder folder_;
};

// Cuts the last bytes off a record file: its next first opener copies it
// aside, repairs it and tells the user in a box.
void CutTail(const std::string& path) {
    const std::string bytes = ReadWholeFile(path);
    ASSERT_TRUE(platform::WriteFileReplacing(path, bytes.substr(0, bytes.size() - 3)));
}

// The copies of a damaged file kept aside: the first opener's repair begins
// once it has one.
int DamagedCopies(const std::string& path) {
    const std::string prefix = platform::ExtractFileName(path) + ".damaged-";
    int n = 0;
    for (const auto& name : platform::ListFiles(platform::ExtractFilePath(path)))
        if (name.rfind(prefix, 0) == 0) ++n;
    return n;
}

}  // namespace

// Nothing in the test points the program at an update site: the start-up
// check asks the proxy of the settings for the product's own host.
TEST(RealStart, TheStartUpUpdateCheckAsksForTheProductsSite) {
    HttpProxy proxy;
    ASSERT_TRUE(proxy.Ok());
    TUsedFolder folder([&] {
        TSettings settings;
        settings.SetAutoCheckForSoftUpdates(true);
        settings.SetUseProxy(true);
        settings.SetProxyServer("127.0.0.1");
        settings.SetProxyPort(proxy.Port());
    });
    const pid_t pid = StartProgram(folder.Path());
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(WaitUntil(
        [&] {
            for (const auto& request : proxy.Requests())
                if (request.line.rfind("CONNECT www.mailkeep.example:443 ", 0) == 0) return true;
            return false;
        },
        120s)) << ReadWholeFile(folder.Data("Mailkeep.ini"));
    ASSERT_TRUE(WaitUntil([&] { return CatchesSignal(pid, SIGTERM); }, 120s));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid, 120s), 0);
}

// One program per program folder, whatever path or login session names it
// and whatever becomes of its lock file:
// a second start says "Already Running!" and ends with 1. Its box waits for
// the user; the end of the session answers it.
TEST(RealStart, ASecondStartOnTheFolderIsRefusedWhateverNamesIt) {
    TUsedFolder folder;
    const pid_t first = StartProgram(folder.Path());
    ASSERT_GT(first, 0);
    ASSERT_TRUE(WaitUntilSettled(first, 120s));
    TempFolder elsewhere;
    std::string target = folder.Path();
    target.pop_back();
    ASSERT_EQ(symlink(target.c_str(), (elsewhere / "link").c_str()), 0);
    const std::string lockFile = folder.Data("Mailkeep.lock");
    const struct {
        const char* what;
        std::string path;
        std::vector<std::string> env;
        std::function<void()> before;
    } cases[] = {
        {"through a symbolic link", elsewhere / "link/", {}, nullptr},
        {"as folder/.", folder.Path() + ".", {}, nullptr},
        {"from another login session", folder.Path(), {"XDG_RUNTIME_DIR=" + elsewhere.Path()}, nullptr},
        // A user cleaning "stale" lock files, a backup restoring the folder.
        {"after its lock file was deleted", folder.Path(), {}, [&] { ASSERT_TRUE(platform::DeleteFile(lockFile)); }},
        {"after its lock file was replaced", folder.Path(), {},
         [&] { ASSERT_TRUE(platform::WriteFileReplacing(lockFile, "")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.before) c.before();
        const pid_t second = StartProgram(c.path, c.env);
        ASSERT_GT(second, 0);
        ASSERT_TRUE(WaitUntil([&] { return CatchesSignal(second, SIGTERM); }, 120s));
        kill(second, SIGTERM);
        EXPECT_EQ(WaitForExit(second, 120s), 1);
    }
    kill(first, SIGTERM);
    EXPECT_EQ(WaitForExit(first, 120s), 0);
}

// The end of the session at a moment of the start where a box or a long
// repair holds it: the program ends soon, its files whole.
TEST(RealStart, TheEndOfTheSessionEndsTheStartAtAnyMoment) {
    const struct {
        const char* what;
        std::function<void()> damage;
        std::string file;
    } cases[] = {
        {"a damaged accounts file's box",
         [] {
             testsupport::MakeAccount("ann");
             testsupport::MakeAccount("bob");
             CutTail(records::GetAccountsFileName());
         },
         "Accounts.dat"},
        {"the repair of a long filters file",
         [] {
             testsupport::MakeAccount("ann");
             TSettings().SetCheckAllOnStartup(true);
             {
                 TFiltersFile filters;
                 for (int i = 0; i < 20000; ++i) {
                     TFilterRecord record;
                     record.Clear();
                     record.Definition.Clear();
                     record.Definition.FilterType = filtering::ftSubject;
                     record.Definition.ConditionType1 = filtering::ctContains;
                     record.Definition.ConditionText1 = "offer " + std::to_string(i);
                     record.Definition.FilterActionType = filtering::faSpam;
                     ASSERT_TRUE(filters.Append(record));
                 }
             }
             CutTail(TFiltersFile::GetFileName());
         },
         "Filters.dat"},
    };
    for (const auto& c : cases) {
        // As the repair begins, and once its box shows.
        for (const bool boxShows : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (boxShows ? ", its box" : ", its repair"));
            TUsedFolder folder(c.damage);
            const pid_t pid = StartProgram(folder.Path());
            ASSERT_GT(pid, 0);
            ASSERT_TRUE(WaitUntil([&] { return DamagedCopies(folder.Data(c.file)) > 0; }, 120s));
            // The box waits for the user: the program has settled.
            if (boxShows) {
                EXPECT_TRUE(WaitUntilSettled(pid, 120s));
            }
            kill(pid, SIGTERM);
            EXPECT_EQ(WaitForExit(pid, 120s), 0);
            // Whole: opened again, nothing more is found damaged.
            const records::TAppInfo saved = AppInfo;
            SetAppFolder(folder.Path());
            { TAccountsFile accounts; }
            { TFiltersFile filters; }
            AppInfo = saved;
            EXPECT_EQ(DamagedCopies(folder.Data(c.file)), 1);
        }
    }
}

// A check worker ends its check (closing its inbox and UIDL store under the
// open lock they share) while the first opener's repair of another
// account's UIDL store tells of its damage in a box. The box waits for the
// lock to be let go, so the worker ends, and the session's end, taken inside
// the box, ends the program.
TEST(RealStart, AWorkerEndsItsCheckWhileADamageNoticeShows) {
    int32_t ann = 0, bob = 0;
    TUsedFolder folder([&] {
        ann = testsupport::MakeAccount("ann");
        bob = testsupport::MakeAccount("bob");
        { records::TUidlFile uidls(bob); }
        CutTail(records::GetUidlFileName(bob));
        TSettings().SetCheckAllOnStartup(true);
    });
    const pid_t pid = StartProgram(folder.Path());
    ASSERT_GT(pid, 0);
    auto store = [&](int32_t id) {
        return folder.Path() + "Data/Mail/" + platform::ExtractFileName(records::GetUidlFileName(id));
    };
    ASSERT_TRUE(WaitUntil([&] { return DamagedCopies(store(bob)) > 0; }, 120s));
    // The other account's check fails at once and closes its store (the
    // last closer marks it closed) while the notice waits for the user.
    ASSERT_TRUE(WaitUntilSettled(pid, 120s));
    EXPECT_TRUE(WaitUntil([&] { return ReadWholeFile(store(ann)).substr(20, 1) == "\x01"; }, 120s));
    kill(pid, SIGTERM);
    EXPECT_EQ(WaitForExit(pid, 120s), 0);
}
