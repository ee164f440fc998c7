/*
 * Checks two ways of writing a file so that a failure can't damage what is already there. One
 * writes to a temporary file and takes the target's place on commit; the other writes a file
 * without a name and links it into the folder afterwards, but never over an existing one. After
 * successes and failures alike, the folder is listed to show that nothing was left behind.
 */
#include "platform/AtomicFile.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

#include <vector>

#include "TempFolder.h"
#include "platform/FileSystem.h"

using namespace platform;
using testsupport::FileSizeLimit;
using testsupport::ReadWholeFile;
using testsupport::TempFolder;
using testsupport::WriteWholeFile;

namespace {

// Keeps the permission bits only. If stat fails, the zeroed structure makes the result 0, which
// matches none of the expected modes.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

}  // namespace

TEST(AtomicFile, ReplacesTheTargetWithTheRequestedModeAndLeavesNothingBeside) {
    TempFolder dir;
    WriteWholeFile(dir / "a.ini", "old");
    ASSERT_TRUE(ReplaceFileContents(dir / "a.ini", "new"));
    EXPECT_EQ(ReadWholeFile(dir / "a.ini"), "new");
    EXPECT_EQ(ModeOf(dir / "a.ini"), 0600u);
    ASSERT_TRUE(ReplaceFileContents(dir / "b.desktop", "entry", {.Mode = 0644, .TempName = {}}));
    EXPECT_EQ(ModeOf(dir / "b.desktop"), 0644u);
    // Two targets and two entries, so no temporary file remains.
    EXPECT_EQ(ListFiles(dir.Path()).size(), 2u);
}

TEST(AtomicFile, UncommittedOrFailedWritesKeepTheOldFile) {
    TempFolder dir;
    WriteWholeFile(dir / "a.dat", "old");
    {
        TAtomicFile file(dir / "a.dat");
        ASSERT_TRUE(file.Open());
        ASSERT_TRUE(file.Write("half"));
    }  // dropped without Commit
    EXPECT_EQ(ReadWholeFile(dir / "a.dat"), "old");
    {
        // With a limit of 2 bytes the write fails with EFBIG. The block lifts the limit again
        // before the rest of the test goes on.
        FileSizeLimit full(2);  // the disk fills during the write
        int error = 0;
        EXPECT_FALSE(ReplaceFileContents(dir / "a.dat", "longer than two", {}, &error));
        EXPECT_EQ(error, EFBIG);
    }
    EXPECT_EQ(ReadWholeFile(dir / "a.dat"), "old");
    EXPECT_EQ(ListFiles(dir.Path()), std::vector<std::string>{"a.dat"});

    int error = 0;
    // The missing folder isn't created; the caller gets ENOENT.
    EXPECT_FALSE(ReplaceFileContents(dir / "missing/a.dat", "x", {}, &error));
    EXPECT_EQ(error, ENOENT);
    EXPECT_FALSE(CopyFileReplacing(dir / "nothing", dir / "a.dat"));
    EXPECT_EQ(ReadWholeFile(dir / "a.dat"), "old");
}

TEST(AtomicFile, AFixedTemporaryNameIsReplacedAndRemoved) {
    TempFolder dir;
    // Stands for a leftover of an earlier run under the same fixed name. Open must start with an
    // empty file, or old bytes could end up in the target.
    WriteWholeFile(dir / "a.tmp", "stale");
    TAtomicFile file(dir / "a.dat", {.TempName = dir / "a.tmp"});
    ASSERT_TRUE(file.Open());
    EXPECT_EQ(file.TempPath(), dir / "a.tmp");
    EXPECT_EQ(ReadWholeFile(dir / "a.tmp"), "") << "the stale file is not written into";
    ASSERT_TRUE(file.Write("fresh"));
    ASSERT_TRUE(file.Commit());
    EXPECT_EQ(ReadWholeFile(dir / "a.dat"), "fresh");
    EXPECT_EQ(ListFiles(dir.Path()), std::vector<std::string>{"a.dat"});
}

TEST(UnnamedFile, IsSeenOnlyOnceNamedAndNeverOverAnotherFile) {
    TempFolder dir;
    WriteWholeFile(dir / "taken", "theirs");
    {
        TUnnamedFile file;
        ASSERT_TRUE(file.Write(dir.Path(), "content"));
        EXPECT_EQ(ListFiles(dir.Path()).size(), 1u);  // not there before it is named
        // A taken name is refused, but the content isn't lost: the same object can still be linked
        // under another name.
        EXPECT_FALSE(file.LinkAs(dir / "taken"));
        EXPECT_EQ(ReadWholeFile(dir / "taken"), "theirs");
        ASSERT_TRUE(file.LinkAs(dir / "mine"));
        // Once linked, the object no longer holds a file.
        EXPECT_FALSE(file.Written());
    }
    EXPECT_EQ(ReadWholeFile(dir / "mine"), "content");
    EXPECT_EQ(ModeOf(dir / "mine"), 0600u);
    {
        TUnnamedFile dropped;
        ASSERT_TRUE(dropped.Write(dir.Path(), "never named"));
    }
    EXPECT_EQ(ListFiles(dir.Path()).size(), 2u);
    TUnnamedFile file;
    EXPECT_FALSE(file.Write(dir / "missing", "content"));
    {
        FileSizeLimit full(2);  // the disk fills during the write
        EXPECT_FALSE(file.Write(dir.Path(), "longer than two"));
    }
    EXPECT_FALSE(file.Written());
    EXPECT_EQ(ListFiles(dir.Path()).size(), 2u);
    {
        // Never more held open than the descriptors allow for.
        std::vector<TUnnamedFile> many(TUnnamedFile::kMaxOpen + 5);
        int written = 0;
        // Tries five writes more than allowed; those five fail, which leaves exactly kMaxOpen. The
        // limit counts across objects, so the separate file below is refused too.
        for (auto& f : many) written += f.Write(dir.Path(), "x") ? 1 : 0;
        EXPECT_EQ(written, TUnnamedFile::kMaxOpen);
        EXPECT_FALSE(file.Write(dir.Path(), "content"));
        // Linking gives one place back, and that is why the next write succeeds.
        ASSERT_TRUE(many.front().LinkAs(dir / "one of many"));
        EXPECT_TRUE(file.Write(dir.Path(), "content"));
    }
    // The two earlier files plus the one just linked. The others were never named and don't show
    // up.
    EXPECT_EQ(ListFiles(dir.Path()).size(), 3u);
}
