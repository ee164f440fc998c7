// The data folder moved from under the running window: a sync or backup tool
// puts an empty folder or a copy in its place, and a second program may run
// on that one now.
#include <filesystem>
#include <map>
#include <string>

#include <QAction>
#include <QApplication>
#include <QTimer>

#include "FolderSnapshot.h"
#include "TestAccounts.h"
#include "gui/MainWindowTestBase.h"
#include "records/SharedProcs.h"

using records::InstanceMutexHandle;
using records::ReleaseInstanceMutex;

using app::ecNormal;

using namespace testsupport;
namespace fs = std::filesystem;

namespace {
class DataFolderTest : public MainWindowTest {};
}  // namespace

// Whichever meets the swap first (the check timer's tick, a check asked for,
// the exit), the user is told once in a box naming the folder and the window
// ends: no check runs, and nothing more is written into either folder. A
// start after that runs on the folder that is there.
TEST_F(DataFolderTest, AFolderSwappedUnderTheWindowIsToldOnceAndNothingMoreIsWritten) {
    std::string folder = ProgramFolder();
    folder.pop_back();
    const std::string aside = folder + ".aside";
    const struct {
        const char* what;
        bool copy;
        const char* trigger;  // the action triggered; nullptr the timer, "" the exit
    } cases[] = {
        {"an empty folder, the timer's tick", false, nullptr},
        {"a copy, the timer's tick", true, nullptr},
        {"a copy, Check All", true, "mnuFileCheckAll"},
        {"an empty folder, the exit", false, ""},
        {"a copy, the exit", true, ""},
    };
    MakeAccount("ann");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(Start(), ecNormal);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(InstanceMutexHandle().Held());
        TestHooks().Reset();
        fs::rename(folder, aside);
        if (c.copy)
            fs::copy(aside, folder, fs::copy_options::recursive);
        else
            fs::create_directory(folder);
        const auto before = Snapshot(folder), beforeAside = Snapshot(aside);

        if (c.trigger && !*c.trigger) {
            window->Shutdown();
        } else {
            // The program's main loop, as the program runs it.
            QTimer::singleShot(0, [&] {
                if (c.trigger)
                    ASSERT_TRUE(Trigger(c.trigger));
                else
                    window->findChild<QTimer*>("tmrCheck")->start(0);
            });
            QTimer limit;
            limit.setSingleShot(true);
            QObject::connect(&limit, &QTimer::timeout, [] { QCoreApplication::exit(1); });
            limit.start(30000);
            EXPECT_EQ(QApplication::exec(), 0) << "the window ends";
            EXPECT_FALSE(RoundRunning());
        }
        EXPECT_TRUE(window->EndedOnMovedDataFolder());
        Finish();
        const std::vector<std::string> boxes = TestHooks().BoxTexts();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_NE(boxes[0].find("The data folder " + folder + "/Data was moved"), std::string::npos) << boxes[0];
        EXPECT_EQ(Changed(before, Snapshot(folder)), "");
        // The folder it locked, moved aside, gets no more than the closing
        // marks of the files it held open, through their open handles.
        EXPECT_EQ(Changed(beforeAside, Snapshot(aside), true), "");

        // The program ends here, letting its lock go; a start now runs on
        // the folder found there.
        ReleaseInstanceMutex();
        ASSERT_EQ(Start(), ecNormal);
        ASSERT_NE(window, nullptr);
        EXPECT_FALSE(window->EndedOnMovedDataFolder());
        Finish();
        EXPECT_FALSE(InstanceMutexHandle().Held());
        fs::remove_all(folder);
        fs::rename(aside, folder);
    }
}
