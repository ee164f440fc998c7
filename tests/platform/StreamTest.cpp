/*
 * Pins down what callers may rely on in memory and file streams: the byte layout of numbers,
 * failures that stay until cleared, and the buffering between a file stream and its file. Small
 * writes wait in a buffer until Flush, so the file tests flush before they compare the bytes on
 * disk. Errors are forced by a limit on the file size or by a hook on syncing. After such an error
 * Clear makes the stream usable again, and Truncate removes what was partly written.
 */
#include "platform/Stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "platform/AtomicFile.h"
#include "platform/TestSeam.h"

using namespace platform;
using testsupport::TempFolder;

TEST(Stream, LittleEndianCodecsWriteTheDocumentedBytes) {
    TMemoryStream s;
    WriteU16(s, 0x6379);
    WriteU32(s, 0x01020304);
    WriteI32(s, -1);
    WriteBool(s, true);
    WriteDouble(s, 1.5);
    // The length is given because the text holds zero bytes, at which a plain literal would end: 2
    // + 4 + 4 + 1 + 8 = 19. The double 1.5 is 0x3FF8000000000000, so it ends in F8 3F.
    const std::string expected("\x79\x63\x04\x03\x02\x01\xff\xff\xff\xff\x01\x00\x00\x00\x00\x00\x00\xf8\x3f", 19);
    EXPECT_EQ(s.Data(), expected);
    s.Seek(0);
    EXPECT_EQ(ReadU16(s), 0x6379);
    EXPECT_EQ(ReadU32(s), 0x01020304u);
    EXPECT_EQ(ReadI32(s), -1);
    EXPECT_TRUE(ReadBool(s));
    EXPECT_EQ(ReadDouble(s), 1.5);
}

TEST(Stream, FailureIsStickyUntilCleared) {
    TMemoryStream s(std::string("\x01", 1));
    uint32_t v = 77;
    Read(s, v);  // short read
    EXPECT_TRUE(s.Failed());
    EXPECT_EQ(v, 77u) << "a failed read leaves the target alone";
    // Going back to the start makes the byte available again but does not lift the failure, so b
    // keeps its 9.
    s.Seek(0);
    uint8_t b = 9;
    Read(s, b);
    EXPECT_EQ(b, 9) << "reads do nothing on a failed stream";
    s.Clear();
    s.Seek(0);
    Read(s, b);
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(s.Good());
}

TEST(Stream, FileStreamSeesWritesOfAnotherStreamOfTheSameFileOnceFlushed) {
    TempFolder dir;
    const std::string path = dir / "a.dat";
    TFileStream w;
    ASSERT_TRUE(w.Open(path, TOpenMode::Create));
    // Value i lies at offset 4 * i, so offset 400 holds 100; the whole file has 400000 bytes.
    for (uint32_t i = 0; i < 100000; ++i) WriteU32(w, i);
    w.Close();

    TFileStream a, b;
    ASSERT_TRUE(a.Open(path, TOpenMode::ReadWrite));
    ASSERT_TRUE(b.Open(path, TOpenMode::ReadWrite));
    a.Seek(400);
    EXPECT_EQ(ReadU32(a), 100u);  // fills a's cache
    b.Seek(400);
    WriteU32(b, 4242);
    ASSERT_TRUE(b.Flush());
    // The seek goes to a place a has already cached, and the read must still give b's value, not
    // the 100 from before.
    a.Seek(400);
    EXPECT_EQ(ReadU32(a), 4242u);
    // A stream sees its own unflushed writes.
    a.Seek(404);
    WriteU32(a, 99);
    a.Seek(404);
    EXPECT_EQ(ReadU32(a), 99u);
    // The writes so far replaced bytes in place, so the size is unchanged; the next one appends,
    // and -4 from the end then lands on it.
    EXPECT_EQ(a.Size(), 400000);
    a.SeekFromEnd(0);
    WriteU32(a, 7);
    a.SeekFromEnd(-4);
    EXPECT_EQ(ReadU32(a), 7u);
    EXPECT_TRUE(a.Good());
}

TEST(Stream, OpeningAMissingFileForReadWriteFailsWithItsCause) {
    TempFolder dir;
    TFileStream s;
    EXPECT_FALSE(s.Open(dir / "missing.dat", TOpenMode::ReadWrite));
    EXPECT_TRUE(s.Failed());
    EXPECT_EQ(s.LastOpenError(), ENOENT);
    // A folder exists but cannot be opened for writing, which gives a cause different from that of
    // a missing file.
    EXPECT_FALSE(s.Open(dir.Path(), TOpenMode::ReadWrite));
    EXPECT_EQ(s.LastOpenError(), EISDIR);
}

// A file deleted while open, or with its folder, has no name left: what is
// still written to it goes with it. A renamed one keeps one.
TEST(Stream, AnOpenFileIsLinkedUntilItOrItsFolderIsDeleted) {
    TempFolder dir;
    ASSERT_EQ(::mkdir((dir / "sub").c_str(), 0700), 0);
    TFileStream alone, inFolder, renamed, closed;
    EXPECT_TRUE(closed.Linked()) << "a stream not open";
    ASSERT_TRUE(alone.Open(dir / "alone.dat", TOpenMode::Create));
    ASSERT_TRUE(inFolder.Open(dir / "sub/in.dat", TOpenMode::Create));
    ASSERT_TRUE(renamed.Open(dir / "renamed.dat", TOpenMode::Create));
    EXPECT_TRUE(alone.Linked());
    EXPECT_TRUE(inFolder.Linked());
    ASSERT_EQ(::unlink((dir / "alone.dat").c_str()), 0);
    // The file has to go first, because rmdir removes only an empty folder.
    ASSERT_EQ(::unlink((dir / "sub/in.dat").c_str()), 0);
    ASSERT_EQ(::rmdir((dir / "sub").c_str()), 0);
    ASSERT_EQ(::rename((dir / "renamed.dat").c_str(), (dir / "moved.dat").c_str()), 0);
    EXPECT_FALSE(alone.Linked());
    EXPECT_FALSE(inFolder.Linked());
    EXPECT_TRUE(renamed.Linked());
}

TEST(Stream, AFieldWrittenAtAnOffsetLeavesAFailureForTheCallerToSee) {
    TMemoryStream s(std::string(8, '\0'));
    s.SetFailed();
    WriteU32At(s, 0, 7);
    EXPECT_TRUE(s.Failed());
    EXPECT_EQ(s.Data(), std::string(8, '\0')) << "nothing written through a failed stream";
    EXPECT_EQ(ReadU32At(s, 0), 0u);
    s.Clear();
    WriteU32At(s, 4, 7);
    EXPECT_EQ(ReadU32At(s, 4), 7u);
    EXPECT_TRUE(s.Good());
}

TEST(Stream, FlushReportsAWriteThatDidNotReachTheFileAndTruncateTakesItBack) {
    TempFolder dir;
    const std::string path = dir / "f.dat";
    TFileStream s;
    ASSERT_TRUE(s.Open(path, TOpenMode::Create));
    ASSERT_TRUE(s.WriteBytes("1234", 4));
    ASSERT_TRUE(s.Flush());
    {
        // The file has 4 bytes and may grow to 6, so the next 4 cannot all fit. The write still
        // succeeds because it only reaches the buffer; the flush is where the limit is met.
        testsupport::FileSizeLimit full(6);
        EXPECT_TRUE(s.WriteBytes("5678", 4)) << "buffered";
        EXPECT_FALSE(s.Flush());
        EXPECT_TRUE(s.Failed());
    }
    // Truncate works while the stream is failed, and it removes any bytes that got in before the
    // limit.
    EXPECT_TRUE(s.Truncate(4));
    EXPECT_EQ(testsupport::ReadWholeFile(path), "1234");
    EXPECT_FALSE(s.Flush()) << "the failure stays until cleared";
    s.Clear();
    EXPECT_TRUE(s.Flush());
    // The system's reason stays, through the writes that went well since, until taken.
    EXPECT_EQ(s.TakeWriteError(), EFBIG);
    EXPECT_EQ(s.LastWriteError(), 0);
}

// A sync that the disk refuses fails the stream with the system's reason;
// a folder's sync (a new file's entry) goes through the same test hook.
TEST(Stream, ASyncThatFailsSaysWhy) {
    TempFolder dir;
    const std::string path = dir / "f.dat";
    TFileStream s;
    ASSERT_TRUE(s.Open(path, TOpenMode::Create));
    ASSERT_TRUE(s.WriteBytes("1234", 4));
    std::vector<std::string> asked;
    const std::string folder = platform::FolderOf(path);
    {
        const platform::TTestSeamScope seam([&](platform::TTestSeam& with) {
            // Records the paths it is asked about and fails only the file's, so the folder's sync
            // below can succeed through the same hook.
            with.SyncFailure = [&](const std::string& p) {
                asked.push_back(p);
                return p == path ? EIO : 0;
            };
        });
        s.Sync();
        EXPECT_TRUE(s.Failed());
        EXPECT_EQ(s.TakeWriteError(), EIO);
        EXPECT_EQ(platform::SyncFolder(folder), 0);
    }
    EXPECT_EQ(asked, (std::vector<std::string>{path, folder}));
    s.Clear();
    s.Sync();
    EXPECT_TRUE(s.Good());
    EXPECT_EQ(testsupport::ReadWholeFile(path), "1234");
    // The hook ended with its scope, so this error comes from the system.
    EXPECT_EQ(platform::SyncFolder(dir / "missing"), ENOENT);
}

TEST(Stream, ALargePieceGoesToTheFileInTurnWithTheBufferedOnes) {
    TempFolder dir;
    const std::string path = dir / "f.dat";
    const std::string large(200 * 1024, 'L');
    {
        TFileStream c;
        ASSERT_TRUE(c.Open(path, TOpenMode::Create));
        ASSERT_TRUE(c.WriteBytes("0123456789", 10));
        ASSERT_TRUE(c.Flush());
    }
    TFileStream s;
    ASSERT_TRUE(s.Open(path, TOpenMode::ReadWrite));
    char read[6] = {};
    ASSERT_TRUE(s.ReadBytes(read, 4)) << "the read cache holds the start";
    // The write starts inside the cached part and replaces "23"; the large piece then follows at
    // offset 4 and covers the old "456789". If it overtook the buffered bytes, the file would not
    // begin with "01ab".
    s.Seek(2);
    ASSERT_TRUE(s.WriteBytes("ab", 2)) << "buffered";
    ASSERT_TRUE(s.WriteBytes(large.data(), large.size())) << "written at once, after the buffered bytes";
    ASSERT_TRUE(s.WriteBytes("tail", 4));
    ASSERT_TRUE(s.Flush());
    const std::string expected = "01ab" + large + "tail";
    EXPECT_EQ(testsupport::ReadWholeFile(path), expected);
    s.Seek(0);
    ASSERT_TRUE(s.ReadBytes(read, 6));
    EXPECT_EQ(std::string(read, 6), "01abLL") << "reads see what was written";

    {
        // The file is already 8 bytes longer than this limit, with "01ab" and "tail" around the
        // large piece, so nothing can be added at its end.
        testsupport::FileSizeLimit full(large.size());
        s.Seek(s.Size());
        EXPECT_FALSE(s.WriteBytes(large.data(), large.size())) << "a large piece that does not fit fails at once";
        EXPECT_TRUE(s.Failed());
    }
    s.Clear();
    // Truncating to the expected length must leave the earlier content exactly as it was.
    EXPECT_TRUE(s.Truncate(static_cast<int64_t>(expected.size())));
    EXPECT_EQ(testsupport::ReadWholeFile(path), expected);
}
