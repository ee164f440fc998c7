// The write-out started beside a file that grows: the file ends as it was
// written, and the thread ends with the object, also when the file cannot
// be opened.
#include <gtest/gtest.h>

#include <string>

#include "TempFolder.h"
#include "checking/WriteBehind.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"

TEST(WriteBehind, LeavesAGrowingFileAsItWasWritten) {
    testsupport::TempFolder dir;
    const std::string path = dir / "Inbox1.dat";
    std::string expected;
    {
        platform::TFileStream file;
        ASSERT_TRUE(file.Open(path, platform::TOpenMode::Create));
        checking::TWriteBehind behind(path);
        // Appended while write-outs run, as the main thread appends a check's records.
        for (int i = 0; i < 40; ++i) {
            const std::string block(1024 * 1024, static_cast<char>('a' + i % 26));
            ASSERT_TRUE(file.WriteBytes(block.data(), block.size()));
            ASSERT_TRUE(file.Flush());
            expected += block;
            behind.Grown(static_cast<int64_t>(block.size()));
        }
    }
    std::string written;
    int error = 0;
    ASSERT_TRUE(platform::ReadWholeFile(path, written, error));
    EXPECT_TRUE(written == expected);
    checking::TWriteBehind missing(dir / "missing/Inbox2.dat");
    missing.Grown(int64_t{1} << 30);
    // Files saved into a folder that is gone: their write-out is passed over.
    checking::TWriteBehind missingFolder(path, dir / "missing");
    missingFolder.Grown(0, 1000);
}
