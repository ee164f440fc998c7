/*
 * Runs data files on a real disk and checks them twice, through the file objects and in the raw
 * bytes, where a many-records header takes 29 bytes and a test random record 13. The first part
 * covers opening, scanning, changing and packing. The second opens files while the process has no
 * descriptor left, on a clock that moves only when told to, and the last lets the step of a first
 * opener fail. Clock, hooks, descriptor limit and static counters belong to the whole process, so
 * guards or the tests themselves set them back.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <cstring>
#include <functional>
#include <fcntl.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "TestKinds.h"
#include "platform/Clock.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/StringTable.h"
#include "records/Global.h"
#include "records/RecordKind.h"

using records::ECannotOpenFile;
using records::OpenFileStreamWithRetry;
using records::OpenRetryTimeoutMs;
using records::TFileCheckResult;
using records::TKindFile;
using records::TManyRecordsDataFileHeader;
using records::TRandomDataFile;
using records::TryOpenFileStream;

using namespace platform;
using testsupport::ReadWholeFile;
using testsupport::TempFolder;
using testsupport::WriteWholeFile;

namespace {

// Shows the order a scan needs: First, then Eof before each Read, Next after it, and EndScan once
// at the end. The ids come back in file order, not sorted.
std::vector<int32_t> ActiveIds(TTestRandomFile& f, bool includeDeleted = false) {
    std::vector<int32_t> ids;
    TTestRandomRecord r;
    includeDeleted ? f.FirstIncludingDeleted() : f.First();
    while (!f.Eof()) {
        f.Read(r);
        ids.push_back(r.Id);
        f.Next();
    }
    f.EndScan();
    return ids;
}

// Append keeps the id given here, unlike AddRecord, which hands out its own. A failed ASSERT
// leaves only this helper; the calling test goes on.
void AddWithId(TTestRandomFile& f, int32_t id, int32_t value = 0) {
    TTestRandomRecord r;
    r.Id = id;
    r.Value = value;
    ASSERT_TRUE(f.Append(r));
}

}  // namespace

TEST(DataFile, NewFileHoldsOnlyTheHeaderAndIsNotClosedUntilTheLastCloserLeaves) {
    TempFolder dir;
    const std::string name = dir / "a.dat";
    {
        TProtocolFile f(name);
        EXPECT_TRUE(f.IsNew);
        EXPECT_TRUE(f.IsEmpty());
        EXPECT_EQ(ReadWholeFile(name).size(), 29u);
        // Byte 20 is the closed flag. It stays 0 while the file is in use, so a program that dies
        // leaves a file the next opener recognises.
        EXPECT_EQ(ReadWholeFile(name)[20], 0);
        {
            TProtocolFile second(name);
            EXPECT_FALSE(second.IsNew);
        }
        EXPECT_EQ(ReadWholeFile(name)[20], 0) << "another object still holds the file";
    }
    // Both objects are gone, and the last one to leave has set the flag.
    EXPECT_EQ(ReadWholeFile(name)[20], 1);
}

TEST(DataFile, FirstOpenerRepairsAFileLeftOpenAndLaterOpenersCheckNothing) {
    TempFolder dir;
    const std::string name = dir / "a.dat";
    {
        TTestRandomFile f(name);  // no protocol: leaves the closed flag at 0
        AddWithId(f, 1);
        AddWithId(f, 2);
        // Deleting only marks the record. It stays in the file until a pack, which makes the
        // repair below visible.
        ASSERT_TRUE(f.DeleteById(1));
    }
    // The counter is static and shared by the tests of this program, so it is set back right
    // before the part it measures.
    TProtocolFile::repairs = 0;
    {
        TProtocolFile first(name);
        EXPECT_EQ(TProtocolFile::repairs, 1);
        EXPECT_EQ(ActiveIds(first, true), std::vector<int32_t>{2}) << "the pack dropped the deleted record";
        // Opened while the first object holds the file, so the closed flag is 0 here too. That
        // must not be taken for a crash.
        TProtocolFile second(name);
        EXPECT_EQ(TProtocolFile::repairs, 1);
    }
    TProtocolFile again(name);
    EXPECT_EQ(TProtocolFile::repairs, 1) << "closed cleanly: nothing to repair";
}

TEST(DataFile, OlderVersionIsPackedToTheProgramsVersion) {
    TempFolder dir;
    const std::string name = dir / "a.dat";
    {
        // Writes a header of version 0.9 with the current record layout.
        TTestRandomFile old(name, 0, 9);
        AddWithId(old, 5);
        // Marks the file as closed, so that the old version is the only reason left for a repair.
        ASSERT_TRUE(old.SetClosedFlag(1));
    }
    TProtocolFile::repairs = 0;
    TProtocolFile f(name);
    EXPECT_EQ(TProtocolFile::repairs, 1);
    TFileCheckResult r;
    // The file is open now and its closed flag is 0, so the header check may fail for that reason
    // alone.
    EXPECT_TRUE(f.ReadHeader(r) || r.NotClosedCleanly);
    EXPECT_EQ(r.FileMajor, 1);
    EXPECT_EQ(r.FileMinor, 0);
    EXPECT_EQ(ActiveIds(f), std::vector<int32_t>{5});
}

TEST(DataFile, TmpTwinOfAnInterruptedPackIsTakenBack) {
    TempFolder dir;
    {
        TTestRandomFile f(dir / "a.dat");
        AddWithId(f, 3);
    }
    // Leaves the state of a pack that stopped half way: the data exists only under the .tmp name.
    // Opening a.dat has to take it back instead of starting an empty file.
    ASSERT_TRUE(RenameFile(dir / "a.dat", dir / "a.tmp"));
    TTestRandomFile f(dir / "a.dat");
    EXPECT_FALSE(f.IsNew);
    EXPECT_FALSE(FileExists(dir / "a.tmp"));
    EXPECT_EQ(ActiveIds(f), std::vector<int32_t>{3});
}

TEST(DataFile, ScansPassOverDeletedAndDamagedRecords) {
    TempFolder dir;
    const std::string name = dir / "a.dat";
    {
        TTestRandomFile f(name);
        for (int id = 1; id <= 4; ++id) AddWithId(f, id);
        ASSERT_TRUE(f.DeleteById(2));
    }
    std::string bytes = ReadWholeFile(name);
    // Record 3 starts at 29 + 2 * 13 = 55, and its last byte is 12 further on, at 67.
    bytes[29 + 2 * 13 + 12] = 'X';  // end marker of record 3
    WriteWholeFile(name, bytes);
    TTestRandomFile f(name);
    EXPECT_EQ(ActiveIds(f), (std::vector<int32_t>{1, 4}));
    // Including deleted records brings back number 2 but not number 3: a damaged record is left
    // out of both scans.
    EXPECT_EQ(ActiveIds(f, true), (std::vector<int32_t>{1, 2, 4}));
    EXPECT_FALSE(f.DeleteById(2)) << "only present as a deleted record";
    // Still 1: the refused second delete has not counted the same record again.
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadDeletedCount(f.Stream), 1u);
}

TEST(DataFile, AStrayByteHidesNoLaterRecord) {
    TempFolder dir;
    const std::string name = dir / "a.dat";
    {
        TTestRandomFile f(name);
        for (int id = 1; id <= 4; ++id) AddWithId(f, id);
    }
    std::string bytes = ReadWholeFile(name);
    bytes.insert(29 + 13, 1, '\x63');  // between records 1 and 2, half a begin marker
    // The 1 makes up for the byte inserted just before, which moved record 4 from 68 to 69.
    bytes.insert(29 + 3 * 13 + 1, 3, 'Z');  // and a few more before record 4
    WriteWholeFile(name, bytes);
    TTestRandomFile f(name);
    // The records no longer lie at multiples of 13 bytes, so a scan has to search for the next
    // begin marker after a stray byte instead of stepping by the record size.
    EXPECT_EQ(ActiveIds(f), (std::vector<int32_t>{1, 2, 3, 4}));
    TTestRandomRecord r;
    EXPECT_TRUE(f.FindById(r, 4));
    // The delete has to mark the record where it was really found. A position worked out from the
    // record number would hit the wrong bytes.
    EXPECT_TRUE(f.DeleteById(3));
    EXPECT_EQ(ActiveIds(f), (std::vector<int32_t>{1, 2, 4}));
}

TEST(DataFile, AnAppendThatDoesNotReachTheFileFailsAndKeepsFileAndCountTrue) {
    TempFolder dir;
    const std::string name = dir / "a.dat";
    TTestRandomFile f(name);
    AddWithId(f, 1);
    AddWithId(f, 2);
    const std::string before = ReadWholeFile(name);
    {
        // The file holds 55 bytes and may grow to 60, so the 13-byte record breaks off after 5
        // bytes.
        testsupport::FileSizeLimit full(before.size() + 5);
        TTestRandomRecord r;
        r.Id = 3;
        EXPECT_FALSE(f.Append(r));
        EXPECT_TRUE(f.Stream.Failed()) << "the failure is left for the caller";
    }
    EXPECT_EQ(ReadWholeFile(name), before) << "no piece of the record, the count as it was";
    // The failure does not stick: once there is room, the same object appends again, directly
    // behind record 2.
    AddWithId(f, 4);
    // A second object reads what really reached the file, not what the first one holds in memory.
    TTestRandomFile again(name);
    EXPECT_EQ(ActiveIds(again), (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadRecordCount(again.Stream), 3u);
}

TEST(DataFile, FindUpdateAndDeleteById) {
    TempFolder dir;
    TTestRandomFile f(dir / "a.dat");
    TTestRandomRecord r;
    for (int v : {10, 20, 30}) {
        r.Value = v;
        // AddRecord gives each record the next id and writes it back into r, which is reused here
        // with the id of the record before.
        ASSERT_TRUE(f.AddRecord(r));
    }
    EXPECT_EQ(r.Id, 3);
    EXPECT_EQ(f.FindPositionById(2), 29 + 13);
    r.Value = 99;
    // r still carries id 3 from the last add. The record is found under 2 afterwards, so the id
    // passed as an argument is the one stored.
    EXPECT_TRUE(f.UpdateById(r, 2));
    TTestRandomRecord found;
    ASSERT_TRUE(f.FindById(found, 2));
    EXPECT_EQ(found.Value, 99);
    EXPECT_TRUE(f.DeleteById(2));
    EXPECT_FALSE(f.FindById(found, 2));
    EXPECT_FALSE(f.UpdateById(r, 2));
    // A deleted record still counts as a record; the count falls only when a pack removes it.
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadRecordCount(f.Stream), 3u);
}

TEST(DataFile, NextFreeId) {
    TempFolder dir;
    TTestRandomFile f(dir / "a.dat");
    int32_t id = 0;
    ASSERT_TRUE(f.NextFreeId(id));
    EXPECT_EQ(id, 1) << "an empty file starts at the first id";
    for (int i : {1, 2, 5}) AddWithId(f, i);
    ASSERT_TRUE(f.DeleteById(5));
    ASSERT_TRUE(f.NextFreeId(id));
    // The highest id is 5, and although its record is deleted, the next one is 6. Giving out 5
    // again would put two records with one id into the file.
    EXPECT_EQ(id, 6) << "a deleted record still holds its id";
    // One more than INT32_MAX would overflow, so the search goes back to the start: 1 and 2 are
    // taken, which leaves 3.
    AddWithId(f, INT32_MAX);
    ASSERT_TRUE(f.NextFreeId(id));
    EXPECT_EQ(id, 3) << "past the largest id: the smallest free one";
}

TEST(DataFile, NeedsPackByRatio) {
    TempFolder dir;
    TTestRandomFile f(dir / "a.dat");
    // Sets the counts directly, without records. With a record count of 0 there is no ratio to
    // form, and the answer has to be no.
    TManyRecordsDataFileHeader::WriteDeletedCount(f.Stream, 4);
    EXPECT_FALSE(f.NeedsPack()) << "no records at all";
    TManyRecordsDataFileHeader::WriteRecordCount(f.Stream, 10);
    TManyRecordsDataFileHeader::WriteDeletedCount(f.Stream, 3);
    // 3 deleted of 10 is 0.3, above the 0.2 set here and below the 0.35 tried next.
    f.PackRatio = 0.2;
    EXPECT_TRUE(f.NeedsPack());
    f.PackRatio = 0.35;
    EXPECT_FALSE(f.NeedsPack());
}

TEST(DataFile, PackKeepsGoodRecordsAroundADamagedOne) {
    TempFolder dir;
    const std::string name = dir / "t.dat";
    {
        TTestTextFile f(name);
        TTestTextRecord r;
        for (const char* t : {"one", "two", "three", "four"}) {
            r.Text = t;
            ASSERT_TRUE(f.Append(r));
        }
    }
    // Damage the status byte of "two": the record reads but fails its check.
    std::string bytes = ReadWholeFile(name);
    size_t two = bytes.find("two");
    ASSERT_NE(two, std::string::npos);
    // Two length bytes stand before the text and the status byte before those, so it lies three
    // bytes ahead of the "t".
    bytes[two - 3] = 9;
    WriteWholeFile(name, bytes);

    TTestTextFile f(name);
    ASSERT_TRUE(f.PackNow());
    std::vector<std::string> texts;
    TTestTextRecord r;
    f.First();
    while (!f.Eof()) {
        f.Read(r);
        texts.push_back(r.Text);
        f.Next();
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "three", "four"}));
    // The counts are those of the records copied: the damaged one is gone from the total as well.
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadRecordCount(f.Stream), 3u);
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadDeletedCount(f.Stream), 0u);
    EXPECT_FALSE(FileExists(dir / "t.tmp"));
}

TEST(DataFile, FailedPackKeepsTheOriginal) {
    TempFolder dir;
    const std::string name = dir / "a.dat";
    TTestRandomFile f(name);
    for (int id = 1; id <= 200; ++id) AddWithId(f, id, id);
    // Brings buffered writes to the disk, so the bytes read next are the complete file to compare
    // with later.
    ASSERT_TRUE(f.Flush());
    const std::string before = ReadWholeFile(name);

    // Let the copy run out of room half way.
    bool packed;
    {
        // 200 records make 29 + 2600 = 2629 bytes, and the copy may reach only 1314. The braces
        // lift the limit again before the checks.
        testsupport::FileSizeLimit full(before.size() / 2);
        packed = f.PackNow();
    }

    EXPECT_FALSE(packed);
    EXPECT_EQ(ReadWholeFile(name), before);
    EXPECT_FALSE(FileExists(dir / "a.tmp"));
    EXPECT_EQ(ActiveIds(f).size(), 200u) << "the object still works on the original";
}

TEST(DataFile, SingleRecordFileStartsWithDefaultsAndRebuildsADamagedRecord) {
    TempFolder dir;
    const std::string name = dir / "s.dat";
    {
        TTestSingleFile f(name);
        TTestSingleRecord r;
        // A new single-record file can be read at once: it gives the default value 42 without
        // anything having been written by the test.
        f.ReadRecord(r);
        EXPECT_EQ(r.Value, 42);
        r.Value = 7;
        ASSERT_TRUE(f.WriteRecord(r));
    }
    std::string bytes = ReadWholeFile(name);
    // The header of a single-record file ends after the closed flag, at 21, because it has no
    // counts. The record is the 8 bytes behind it.
    EXPECT_EQ(bytes.size(), 21u + 8u);
    bytes[21] = 0;  // break the begin marker
    WriteWholeFile(name, bytes);
    TTestSingleFile f(name);
    TFileCheckResult result;
    // The stored 7 cannot be trusted without its begin marker, so the rebuild puts a valid record
    // with the default back.
    ASSERT_TRUE(f.Rebuild(result));
    TTestSingleRecord r;
    f.ReadRecord(r);
    EXPECT_TRUE(r.IsValid());
    EXPECT_EQ(r.Value, 42);
}

// ---------------------------------------------------------------------------
// Opening with retries, measured on a clock the test drives.

namespace {

// Time stands still between sleeps, so a wait of many seconds takes none and its length can be
// checked exactly.
class TFakeClock : public TTickClock {
public:
    explicit TFakeClock(uint32_t start) : now(start) {}
    uint32_t GetTickCount() override { return now; }
    // The counter moves before the callback runs, and the callback gets the total slept so far.
    // That lets a test change the world at a chosen moment of a wait, on the thread that is
    // waiting.
    void Sleep(uint32_t ms) override {
        now += ms;
        slept += ms;
        if (onSleep) onSleep(slept);
    }
    // 32 bits wide like the real tick counter, so it wraps; the total in slept is wider and does
    // not.
    uint32_t now;
    uint64_t slept = 0;
    std::function<void(uint64_t)> onSleep;
};

// No descriptor left for this process until Lift() or the end of the scope.
// The sanitizer checks an object's dynamic type through a pipe the first time
// it meets the type: the clock, the hooks and the exception are met first.
class NoDescriptorsLeft {
public:
    NoDescriptorsLeft() {
        GetTickCount();
        UiHooks().SetBusyCursor(false);
        {
            ECannotOpenFile met("x");
            static_cast<const std::exception&>(met).what();
            TFileStream stream;
            static_cast<TStream&>(stream).Clear();
            stream.Clear();
            stream.Size();
        }
        // Kept for Lift, which has to restore exactly these limits.
        getrlimit(RLIMIT_NOFILE, &old_);
        int probe = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // the lowest free descriptor
        ::close(probe);
        struct rlimit none = old_;
        // open returns the lowest free number, so every number below it is in use. If the probe
        // was 7, a limit of 7 allows 0 to 6 and the next open fails with EMFILE. Only the soft
        // limit is lowered, because raising a hard limit again needs privileges.
        none.rlim_cur = static_cast<rlim_t>(probe);
        setrlimit(RLIMIT_NOFILE, &none);
    }
    ~NoDescriptorsLeft() { Lift(); }
    // May run twice, early from a test and again from the destructor; the second call sets the
    // same limits once more.
    void Lift() { setrlimit(RLIMIT_NOFILE, &old_); }

private:
    struct rlimit old_ {};
};

// Keeps all calls in one list, so a test can check their order as well as their number. Of a
// message only the text is kept.
class TRecordingHooks : public TUiHooks {
public:
    void StopAllChecks() override { events.push_back("stop"); }
    void ShowMessage(TMessageKind, const std::string&, const std::string& text) override { events.push_back(text); }
    void CloseMainWindow() override { events.push_back("close"); }
    std::vector<std::string> events;
};

// Does not own the clock, which has to outlive it: the pointer stays set until the guard goes.
struct ClockGuard {
    explicit ClockGuard(TTickClock* c) { SetTickClock(c); }
    ~ClockGuard() { SetTickClock(nullptr); }
};
// Setting hooks also begins a new run for the fatal error, which is otherwise reported once.
struct HooksGuard {
    explicit HooksGuard(TUiHooks* h) { SetUiHooks(h); }
    ~HooksGuard() { SetUiHooks(nullptr); }
};

}  // namespace

// A worker thread (only workers retry). The sanitizer meets the thread's
// types when it starts and ends, so it starts before the descriptors run
// out and ends (when the object goes) after they are back; Run lets the body
// go and waits for it.
class TWorker {
public:
    // Returns only when the thread is running and waiting for go_, so whatever the caller does
    // next happens before the body.
    explicit TWorker(std::function<void()> body)
        : thread_([this, body = std::move(body)] {
              started_ = true;
              while (!go_) std::this_thread::yield();
              body();
              done_ = true;
              while (!finish_) std::this_thread::yield();
          }) {
        while (!started_) std::this_thread::yield();
    }
    // Also sets go_, because a worker that was not run would otherwise wait for ever and block the
    // join. Its body then runs here.
    ~TWorker() {
        go_ = finish_ = true;
        thread_.join();
    }
    // Returns when the body has finished but while the thread still exists, so the caller can read
    // what the body wrote.
    void Run() {
        go_ = true;
        while (!done_) std::this_thread::yield();
    }

private:
    std::atomic<bool> started_{false}, go_{false}, done_{false}, finish_{false};
    // Declared after the flags because members are initialised in that order and the thread reads
    // the flags at once.
    std::thread thread_;
};

// The fake clock and the recording hooks in place, and a file to open.
class OpenWithRetry : public ::testing::Test {
protected:
    void SetUp() override { WriteWholeFile(there, "x"); }

    // The cause the open of the file fails with; "" when it opened.
    static std::string CauseOfOpen(const std::string& name) {
        TFileStream s;
        try {
            OpenFileStreamWithRetry(s, name, TOpenMode::ReadWrite);
        } catch (const ECannotOpenFile& e) {
            return e.Cause;
        }
        return "";
    }
    // The cause a worker's open fails with while no descriptor is left.
    std::string CauseOfOpenOnAWorkerWithoutDescriptors() {
        std::string cause;
        // The worker is declared before the limit, so it is destroyed after it: the descriptors
        // are back when the thread ends.
        TWorker worker([&] { cause = CauseOfOpen(there); });
        NoDescriptorsLeft exhausted;
        worker.Run();
        return cause;
    }

    TempFolder dir;
    // Built from dir and therefore declared after it.
    const std::string there = dir / "there.dat";
    TFakeClock clock{1000};
    // Each guard follows the object it installs. Members are destroyed in reverse order, so the
    // pointer is taken out before its object goes.
    ClockGuard cg{&clock};
    TRecordingHooks hooks;
    HooksGuard hg{&hooks};
};

TEST_F(OpenWithRetry, AWorkerOpensAtOnceOrByARetryWithoutReporting) {
    TFileStream s;
    OpenFileStreamWithRetry(s, there, TOpenMode::ReadWrite);
    EXPECT_EQ(clock.slept, 0u);

    TFileStream later;
    {
        TWorker worker([&] { OpenFileStreamWithRetry(later, there, TOpenMode::ReadWrite); });
        NoDescriptorsLeft exhausted;
        // Gives the descriptors back once 300 ms have been slept, in the middle of the worker's
        // retries.
        clock.onSleep = [&](uint64_t slept) {
            if (slept >= 300) exhausted.Lift();
        };
        worker.Run();
    }
    EXPECT_TRUE(later.IsOpen());
    // Exactly 300: the first attempt after the limit was lifted succeeded and no further sleep
    // followed.
    EXPECT_EQ(clock.slept, 300u);
    EXPECT_TRUE(hooks.events.empty());
}

// The workers that hold the descriptors wait on the main thread: it never
// sleeps in a retry, it fails at once with the cause and the fatal error.
TEST_F(OpenWithRetry, RunningOutOfDescriptorsOnTheMainThreadFailsAtOnce) {
    std::string cause;
    {
        // The scope ends before the checks, so these run with descriptors available again.
        NoDescriptorsLeft exhausted;
        cause = CauseOfOpen(there);
    }
    EXPECT_EQ(cause, std::strerror(EMFILE));
    EXPECT_EQ(clock.slept, 0u);
    // The order counts: checks are stopped first, then the user is told, then the window closes.
    ASSERT_EQ(hooks.events.size(), 3u);
    EXPECT_EQ(hooks.events[0], "stop");
    EXPECT_EQ(hooks.events[1], LoadStr(1317)) << "the advice about limits";
    EXPECT_EQ(hooks.events[2], "close");
}

TEST_F(OpenWithRetry, AWorkerOutOfDescriptorsGivesUpAfterItsRetriesWithoutReporting) {
    EXPECT_EQ(CauseOfOpenOnAWorkerWithoutDescriptors(), std::strerror(EMFILE));
    // The worker used the whole retry time and did not sleep beyond it.
    EXPECT_EQ(clock.slept, OpenRetryTimeoutMs);
    EXPECT_TRUE(hooks.events.empty()) << "no fatal error off the main thread";
}

TEST_F(OpenWithRetry, AFileThatCannotHealFailsAtOnceWithItsCause) {
    struct TCase {
        std::string name;
        int error;
    } cases[] = {{dir / "missing.dat", ENOENT}, {dir / "a-folder", EISDIR}};
    // The folder exists, so opening it for writing fails with EISDIR and not with ENOENT.
    ASSERT_EQ(::mkdir(cases[1].name.c_str(), 0700), 0);
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each file, so the second round can show that no new box appears.
        hooks.events.clear();
        TFileStream s;
        try {
            OpenFileStreamWithRetry(s, c.name, TOpenMode::ReadWrite);
            ADD_FAILURE() << "no exception";
        } catch (const ECannotOpenFile& e) {
            EXPECT_EQ(e.Cause, std::strerror(c.error));
            EXPECT_EQ(std::string(e.what()), "Cannot open file '" + c.name + "': " + std::strerror(c.error));
            // True in the second round as well, where no box is shown: the user already knows that
            // the program is ending.
            EXPECT_TRUE(e.Reported);
            if (first) {
                ASSERT_EQ(hooks.events.size(), 3u);
                // The path ends with a separator, which the message leaves out, hence the
                // shortened text.
                EXPECT_EQ(hooks.events[1], records::AppInfo.ProductName + " cannot use its data folder " +
                                               dir.Path().substr(0, dir.Path().size() - 1) + ": " +
                                               std::strerror(c.error) + " (the file '" + c.name +
                                               "' could not be opened).\r\n\r\nThe program ends now; its files are left as they are.")
                    << "the folder, the cause and the file, not advice about limits";
            } else {
                // One cause, one box: the program is ending already.
                EXPECT_TRUE(hooks.events.empty());
            }
        }
        first = false;
        // Waiting cannot make a missing file or a folder openable, so no retry is spent on it.
        EXPECT_EQ(clock.slept, 0u);

        std::string cause;
        // This way of opening returns false with the cause and throws nothing, so the caller
        // decides what a failure means.
        EXPECT_FALSE(TryOpenFileStream(s, c.name, TOpenMode::ReadWrite, cause)) << "a file the user picked";
        EXPECT_EQ(cause, std::strerror(c.error));
    }

    hooks.events.clear();
    bool raised = false;
    // A plain thread is enough here, because descriptors are available and nothing has to be
    // timed.
    std::thread worker([&] { raised = !CauseOfOpen(dir / "missing.dat").empty(); });
    worker.join();
    EXPECT_TRUE(raised);
    EXPECT_TRUE(hooks.events.empty()) << "no fatal error off the main thread";

    // Another run (hooks set again) is told its own fatal error.
    TRecordingHooks next;
    // When this guard ends it leaves no hooks set, not those of the fixture, so it comes last in
    // the test.
    HooksGuard again{&next};
    EXPECT_FALSE(CauseOfOpen(dir / "missing.dat").empty());
    EXPECT_EQ(next.events.size(), 3u);
}

TEST_F(OpenWithRetry, AWrappingTickCounterRestartsTheMeasure) {
    // The counter passes zero after 2001 ms. In steps of 10 that is at 2010 ms, when it reads 9.
    // Comparing that with the start time without care would look like a huge wait or a negative
    // one.
    clock.now = 0xFFFFFFFFu - 2000;
    EXPECT_FALSE(CauseOfOpenOnAWorkerWithoutDescriptors().empty());
    // 2000 ms up to the wrap (rounded to the 10 ms steps), then the whole
    // retry time from it.
    EXPECT_GE(clock.slept, 2000u + OpenRetryTimeoutMs);
    EXPECT_LE(clock.slept, 2020u + OpenRetryTimeoutMs);
}

namespace {
// A kind on the shared open protocol whose first-open step can fail.
class TFirstOpenStepFile
    : public TKindFile<TFirstOpenStepFile, TRandomDataFile, TTestRandomHeader, TTestRandomRecord> {
public:
    // Static because the step runs inside the constructor, before the test has an object to set it
    // on.
    static inline bool fail = false;
    static inline int steps = 0;

    explicit TFirstOpenStepFile(const std::string& name) : TKindFile(name) {
        OpenKind(false, [] {
            // Counted before the throw, so a failed run counts too. That is why the test sets the
            // counter back before its second half.
            ++steps;
            if (fail) throw std::runtime_error("first-open step failed");
        });
    }
};
}  // namespace

TEST(KindFile, AFailedFirstOpenStepIsTakenBackAndRunAgainByTheNextFirstOpener) {
    TempFolder dir;
    const std::string name = dir / "a.dat";
    TFirstOpenStepFile::fail = true;
    EXPECT_THROW(TFirstOpenStepFile failed(name), std::runtime_error);
    // The constructor threw, so the object's own destructor does not run. A count left at 1 would
    // make the next opener believe it is not the first, and the step would be skipped.
    EXPECT_EQ(TFirstOpenStepFile::OpenCount(), 0);
    EXPECT_EQ(ReadWholeFile(name)[20], 1) << "the open was taken back: the file is marked closed";

    TFirstOpenStepFile::fail = false;
    TFirstOpenStepFile::steps = 0;
    {
        // Runs the step that failed before, now as first opener again; the second object finds the
        // file in use and goes without it.
        TFirstOpenStepFile first(name);
        TFirstOpenStepFile second(name);
        EXPECT_EQ(TFirstOpenStepFile::steps, 1) << "only the first opener runs the step";
        EXPECT_EQ(TFirstOpenStepFile::OpenCount(), 2);
        EXPECT_EQ(ReadWholeFile(name)[20], 0);
    }
    // Both have left, so the count is back at 0 and the closed flag is set again.
    EXPECT_EQ(TFirstOpenStepFile::OpenCount(), 0);
    EXPECT_EQ(ReadWholeFile(name)[20], 1);
}
