#include <gtest/gtest.h>

#include <chrono>
#include <algorithm>
#include <filesystem>
#include <cstdlib>
#include <future>
#include <limits>
#include <set>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>

#include "FilesFixture.h"
#include "TestKinds.h"
#include "platform/Hooks.h"
#include "platform/Locks.h"
#include "records/DataFile.h"
#include "records/UidlFile.h"

using records::AppInfo;
using records::MailFilesOpenLock;
using records::MailFolderName;
using records::SetUidlInboxLookupFactory;
using records::TFileCheckResult;
using records::TLock;
using records::TManyRecordsDataFileHeader;
using records::TOpenRegistry;
using records::TUidlFile;
using records::TUidlInboxLookup;
using records::TUidlRecord;

using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

namespace {

class UidlFileTest : public ProgramFolderTest {
protected:
    void TearDown() override {
        SetUidlInboxLookupFactory(nullptr);
        ProgramFolderTest::TearDown();
    }
    std::string Store(int32_t id) const { return Mail("Uidl" + std::to_string(id) + ".dat"); }
};

std::vector<std::string> Uidls(TUidlFile& f) {
    std::vector<std::string> all;
    TUidlRecord r;
    f.First();
    while (!f.Eof()) {
        f.Read(r);
        all.push_back(r.Uidl);
        f.Next();
    }
    f.EndScan();
    return all;
}

// An inbox stand-in that keeps the given UIDLs.
class KeepLookup : public TUidlInboxLookup {
public:
    explicit KeepLookup(std::set<std::string> keep) : keep_(std::move(keep)) {}
    bool FindByUidl(const std::string& uidl) override { return keep_.count(uidl) > 0; }

private:
    std::set<std::string> keep_;
};

void LeaveOpen(const std::string& path) {
    std::string bytes = ReadWholeFile(path);
    bytes[20] = 0;
    WriteWholeFile(path, bytes);
}

}  // namespace

TEST_F(UidlFileTest, StoredFormOfAUidl) {
    {
        TUidlFile f(7);
        EXPECT_TRUE(f.IsNew);
        EXPECT_TRUE(SameBytes(Bytes().header("bwkmkuidl", 0).i32(0).i32(0).str(), ReadWholeFile(Store(7))));
        EXPECT_EQ(f.AddUidl("abc"), 29);
        EXPECT_EQ(f.AddUidl(""), 40);
    }
    Bytes expected;
    expected.header("bwkmkuidl", 1).i32(2).i32(0);
    expected.raw(std::string("\x79\x63\x00\x04\x00" "abc\x00" "\x7A\x63", 11));
    expected.begin().u8(0).u16(1).u8(0).end();
    EXPECT_TRUE(SameBytes(expected.str(), ReadWholeFile(Store(7))));
    EXPECT_EQ(Mode(Store(7)), 0600);

    // A record whose length is 0 reads as the empty UIDL.
    platform::TMemoryStream s(std::string("\x79\x63\x00\x00\x00\x7A\x63", 7));
    TUidlRecord r;
    r.Uidl = "old";
    r.Read(s);
    EXPECT_TRUE(s.Good());
    EXPECT_TRUE(r.IsValid());
    EXPECT_EQ(r.Uidl, "");
}

TEST_F(UidlFileTest, FindIsExactAndSkipsDeletedUidls) {
    TUidlFile f(1);
    int32_t a = f.AddUidl("Msg-1");
    int32_t b = f.AddUidl("msg-2");
    f.AddUidl("msg-2");
    EXPECT_EQ(f.FindUidl("Msg-1"), a);
    EXPECT_EQ(f.FindUidl("msg-1"), -1);
    EXPECT_EQ(f.FindUidl("Msg-"), -1);
    EXPECT_EQ(f.FindUidl("msg-2"), b);
    ASSERT_TRUE(f.DeleteAt(a));
    EXPECT_EQ(f.FindUidl("Msg-1"), -1);
    ASSERT_TRUE(f.DeleteAt(b));
    EXPECT_GT(f.FindUidl("msg-2"), b) << "the later copy";
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadDeletedCount(f.Stream), 2u);
}

TEST_F(UidlFileTest, ClearLeavesAnEmptyStoreUntouched) {
    {
        TUidlFile f(1);
        ASSERT_TRUE(f.Clear());
        EXPECT_TRUE(f.IsEmpty());
    }
    std::string before = ReadWholeFile(Store(1));
    {
        TUidlFile f(1);
        ASSERT_TRUE(f.Clear());
    }
    EXPECT_EQ(ReadWholeFile(Store(1)), before);

    TUidlFile f(1);
    f.AddUidl("a");
    f.AddUidl("b");
    ASSERT_TRUE(f.Clear());
    EXPECT_EQ(ReadWholeFile(Store(1)).size(), 29u);
    EXPECT_EQ(f.FindUidl("a"), -1);
    EXPECT_EQ(f.AddUidl("c"), 29) << "the store goes on after a clear";
}

TEST_F(UidlFileTest, StoresOfTwoAccountsAreCountedApart) {
    auto* one = new TUidlFile(1);
    auto* oneAgain = new TUidlFile(1);
    TUidlFile two(2);
    EXPECT_EQ(TUidlFile::Registry().OpenCount(1), 2);
    EXPECT_EQ(TUidlFile::Registry().OpenCount(2), 1);
    delete one;
    EXPECT_EQ(ReadWholeFile(Store(1))[20], 0);
    delete oneAgain;
    EXPECT_EQ(ReadWholeFile(Store(1))[20], 1);
    EXPECT_EQ(ReadWholeFile(Store(2))[20], 0);
    EXPECT_EQ(TUidlFile::Registry().OpenCount(1), 0);
}

TEST_F(UidlFileTest, PackKeepsWhatTheInboxHoldsAndEverythingWithoutAnInbox) {
    {
        TUidlFile f(3);
        for (const char* u : {"a", "b", "c", "d"}) f.AddUidl(u);
        ASSERT_TRUE(f.DeleteAt(f.FindUidl("c")));
    }
    {
        TUidlFile f(3, true);  // forced: packed though it is sound, with no inbox to ask
        EXPECT_EQ(Uidls(f), (std::vector<std::string>{"a", "b", "d"}));
        EXPECT_EQ(ReadWholeFile(Store(3)).size(), 29u + 3 * 9);
    }
    int asked = 0;
    SetUidlInboxLookupFactory([&](int32_t account) -> std::unique_ptr<TUidlInboxLookup> {
        ++asked;
        EXPECT_EQ(account, 3);
        return std::make_unique<KeepLookup>(std::set<std::string>{"d", "a"});
    });
    {
        TUidlFile holder(3);
        TUidlFile f(3, true);
        EXPECT_EQ(asked, 0) << "a forced open while the store is open checks nothing";
    }
    {
        TUidlFile f(3, true);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(Uidls(f), (std::vector<std::string>{"a", "d"}));
        EXPECT_EQ(TManyRecordsDataFileHeader::ReadRecordCount(f.Stream), 2u);
    }
    // A store left open is packed by its first opener.
    LeaveOpen(Store(3));
    SetUidlInboxLookupFactory([](int32_t) { return std::make_unique<KeepLookup>(std::set<std::string>{"d"}); });
    TUidlFile f(3);
    EXPECT_EQ(Uidls(f), std::vector<std::string>{"d"});
}

TEST_F(UidlFileTest, AnInboxThatCannotBeAskedLeavesTheStoreAsItWas) {
    {
        TUidlFile f(4);
        f.AddUidl("a");
    }
    std::string before = ReadWholeFile(Store(4));
    SetUidlInboxLookupFactory([](int32_t) -> std::unique_ptr<TUidlInboxLookup> {
        throw std::runtime_error("inbox cannot be opened");
    });
    EXPECT_THROW(TUidlFile(4, true), std::runtime_error);
    EXPECT_EQ(ReadWholeFile(Store(4)), before);
    EXPECT_FALSE(testsupport::FileExists(Mail("Uidl4.tmp")));
    EXPECT_EQ(TUidlFile::Registry().OpenCount(4), 0);
}

TEST_F(UidlFileTest, ManyUidls) {
    constexpr int kCount = 5000;
    std::vector<int32_t> offsets;
    {
        TUidlFile f(5);
        for (int i = 0; i < kCount; ++i) offsets.push_back(f.AddUidl("UID" + std::to_string(i) + "-" + std::string(i % 70, 'x')));
        for (int i = 0; i < kCount; i += 2) ASSERT_TRUE(f.DeleteAt(offsets[i]));
        EXPECT_EQ(f.FindUidl("UID0-"), -1);
        EXPECT_EQ(f.FindUidl("UID4999-" + std::string(4999 % 70, 'x')), offsets[4999]);
        EXPECT_EQ(f.FindUidl("UID5000-"), -1);
        auto all = f.ReadAllUidls();
        EXPECT_EQ(all.size(), static_cast<size_t>(kCount / 2));
        EXPECT_EQ(all.count("UID0-"), 0u);
        EXPECT_EQ(all.at("UID4999-" + std::string(4999 % 70, 'x')), offsets[4999]);
        EXPECT_TRUE(f.NeedsPack());
    }
    std::set<std::string> keep;
    for (int i = 0; i < kCount; i += 3) keep.insert("UID" + std::to_string(i) + "-" + std::string(i % 70, 'x'));
    SetUidlInboxLookupFactory([&](int32_t) { return std::make_unique<KeepLookup>(keep); });
    TUidlFile f(5, true);
    std::vector<std::string> left = Uidls(f);
    std::vector<std::string> expected;
    for (int i = 3; i < kCount; i += 6) expected.push_back("UID" + std::to_string(i) + "-" + std::string(i % 70, 'x'));
    EXPECT_EQ(left, expected);
    EXPECT_FALSE(f.NeedsPack());
}

namespace {

// An inbox stand-in with the inbox's open protocol: its first-open repair
// forces a check of the account's UIDL store.
class FakeInbox : public TTestRandomFile {
public:
    static TOpenRegistry& Registry() {
        static TOpenRegistry registry;
        return registry;
    }
    static std::string Name(int32_t id) { return AppInfo.Folder + MailFolderName + "Fake" + std::to_string(id) + ".dat"; }

    explicit FakeInbox(int32_t id) : TTestRandomFile(Name(id)), id_(id) {
        std::lock_guard<TLock> guard(MailFilesOpenLock());
        Registry().Open(*this, id, [this](TFileCheckResult&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            TUidlFile uidl(id_, true);
            return true;
        });
    }
    ~FakeInbox() override {
        std::lock_guard<TLock> guard(MailFilesOpenLock());
        Registry().Close(*this, id_);
    }

private:
    int32_t id_;
};

class InboxLookup : public TUidlInboxLookup {
public:
    explicit InboxLookup(int32_t id) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        inbox_ = std::make_unique<FakeInbox>(id);
    }
    bool FindByUidl(const std::string&) override { return true; }

private:
    std::unique_ptr<FakeInbox> inbox_;
};

}  // namespace

TEST_F(UidlFileTest, FirstOpensOfAnInboxAndAnotherAccountsStoreDoNotWaitOnEachOther) {
    for (int32_t id : {1, 2}) {
        { TTestRandomFile inbox(FakeInbox::Name(id)); }  // left open
        { TUidlFile uidl(id); uidl.AddUidl("u"); }
        LeaveOpen(Store(id));
    }
    SetUidlInboxLookupFactory([](int32_t id) { return std::make_unique<InboxLookup>(id); });
    // The store of account 1 (whose pack opens inbox 1) and inbox 2 (whose
    // repair opens store 2), at once.
    auto a = std::async(std::launch::async, [] { TUidlFile uidl(1); });
    auto b = std::async(std::launch::async, [] { FakeInbox inbox(2); });
    bool done = a.wait_for(std::chrono::minutes(2)) == std::future_status::ready &&
                b.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    if (!done) {
        ADD_FAILURE() << "the two first opens wait on each other";
        std::_Exit(1);
    }
    a.get();
    b.get();
    EXPECT_EQ(ReadWholeFile(Store(1))[20], 1);
    EXPECT_EQ(ReadWholeFile(Store(2))[20], 1);
    EXPECT_EQ(ReadWholeFile(FakeInbox::Name(1))[20], 1);
    EXPECT_EQ(ReadWholeFile(FakeInbox::Name(2))[20], 1);
}

TEST_F(UidlFileTest, AStrayByteHidesNoLaterUidl) {
    {
        TUidlFile f(1);
        for (const char* u : {"a", "b", "c"}) f.AddUidl(u);
    }
    std::string bytes = ReadWholeFile(Store(1));
    bytes.insert(29 + 9, 1, 'Z');  // between "a" and "b"
    WriteWholeFile(Store(1), bytes);
    TUidlFile f(1);
    EXPECT_EQ(Uidls(f), (std::vector<std::string>{"a", "b", "c"}));
    // The first open kept a copy of the damaged store and repaired it without the byte.
    EXPECT_EQ(f.FindUidl("c"), 29 + 9 + 9);
    EXPECT_EQ(f.ReadAllUidls().size(), 3u);
}

TEST_F(UidlFileTest, ARecordCutAtTheEndNeverSwallowsTheNextUidl) {
    // Cut by exactly the size of the next append (16 bytes for "new-uidl"),
    // and by other lengths; the store was closed cleanly all the same.
    for (size_t cut : {16u, 1u, 5u, 15u}) {
        SCOPED_TRACE(cut);
        std::filesystem::remove(Store(1));
        {
            TUidlFile f(1);
            f.AddUidl("uid-1");
            f.AddUidl("uid-2-and-then-some");
        }
        std::string bytes = ReadWholeFile(Store(1));
        WriteWholeFile(Store(1), bytes.substr(0, bytes.size() - cut));
        {
            TUidlFile f(1);
            EXPECT_GT(f.AddUidl("new-uidl"), 0);
        }
        TUidlFile f(1);
        EXPECT_EQ(Uidls(f), (std::vector<std::string>{"uid-1", "new-uidl"}));
        EXPECT_GE(f.FindUidl("new-uidl"), 0);
    }
}

// A cut left the tail of a UIDL as zeros with its end marker in place: read
// as before, the store held "11000" for "110001234". The start's repair
// drops the record and keeps the others.
TEST_F(UidlFileTest, AUidlTornAtACutIsDroppedNotKeptCutShort) {
    {
        TUidlFile f(1);
        for (const char* u : {"uid-1", "110001234", "uid-3"}) f.AddUidl(u);
    }
    std::string bytes = ReadWholeFile(Store(1));
    // The second record starts at 29 + 13; its text 5 bytes in.
    std::fill(bytes.begin() + 42 + 5 + 5, bytes.begin() + 42 + 5 + 9, '\0');
    bytes[records::TDataFileHeader::ClosedFlagOffset] = '\0';
    WriteWholeFile(Store(1), bytes);
    std::filesystem::remove(records::CleanCloseNoteName(Store(1)));
    TUidlFile f(1);
    EXPECT_EQ(Uidls(f), (std::vector<std::string>{"uid-1", "uid-3"}));
}

namespace {
// An inbox stand-in that holds these messages, in this order.
class HeldLookup : public TUidlInboxLookup {
public:
    explicit HeldLookup(std::vector<std::string> held) : held_(std::move(held)) {}
    bool FindByUidl(const std::string& uidl) override { return std::count(held_.begin(), held_.end(), uidl) != 0; }
    std::vector<std::string> HeldUidls() override { return held_; }

private:
    std::vector<std::string> held_;
};
}  // namespace

TEST_F(UidlFileTest, ARepairMakesTheStoreHoldExactlyTheInboxsUidls) {
    {
        TUidlFile f(2);
        for (const char* u : {"gone", "b", "a", "b"}) f.AddUidl(u);
    }
    LeaveOpen(Store(2));  // as a program killed in the middle of a check leaves it
    SetUidlInboxLookupFactory([](int32_t) { return std::make_unique<HeldLookup>(std::vector<std::string>{"a", "b", "c", "d"}); });
    TUidlFile f(2);
    // Known ones in their order and once each, then the ones the store had lost.
    EXPECT_EQ(Uidls(f), (std::vector<std::string>{"b", "a", "c", "d"}));
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadRecordCount(f.Stream), 4u);
}

TEST_F(UidlFileTest, AUidlThatDoesNotReachTheFileIsReportedAndHidesNoLaterOne) {
    TUidlFile f(1);
    f.AddUidl("first");
    const std::string before = ReadWholeFile(Store(1));
    {
        testsupport::FileSizeLimit full(before.size() + 5);
        EXPECT_EQ(f.AddUidl("second"), -1);
    }
    EXPECT_EQ(ReadWholeFile(Store(1)), before);
    EXPECT_GT(f.AddUidl("third"), 0);
    TUidlFile again(1);
    EXPECT_EQ(Uidls(again), (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadRecordCount(again.Stream), 2u);
}

// UIDLs added together are all written and counted, in order, or none is.
TEST_F(UidlFileTest, UidlsAddedTogetherAreAllOrNone) {
    TUidlFile f(1);
    f.AddUidl("first");
    const std::string one = "a", two = "b", three = "c";
    const std::vector<int32_t> positions = f.AddUidls({&one, &two, &three});
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(Uidls(f), (std::vector<std::string>{"first", "a", "b", "c"}));
    EXPECT_EQ(positions, (std::vector<int32_t>{f.FindUidl("a"), f.FindUidl("b"), f.FindUidl("c")}));
    const std::string before = ReadWholeFile(Store(1));
    {
        // Room for one more record of a one-letter UIDL, not for two.
        const size_t record = static_cast<size_t>(positions[1] - positions[0]);
        testsupport::FileSizeLimit full(before.size() + record + 2);
        const std::string d = "d", e = "e";
        EXPECT_TRUE(f.AddUidls({&d, &e}).empty());
    }
    EXPECT_EQ(ReadWholeFile(Store(1)), before) << "no piece of either, the count as it was";
    EXPECT_GT(f.AddUidl("f"), 0);
    TUidlFile again(1);
    EXPECT_EQ(Uidls(again), (std::vector<std::string>{"first", "a", "b", "c", "f"}));
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadRecordCount(again.Stream), 5u);
}

TEST_F(UidlFileTest, ClearThatCannotWriteItsCopyKeepsTheStoreAndSaysSo) {
    TUidlFile f(1);
    f.AddUidl("kept");
    const std::string before = ReadWholeFile(Store(1));
    {
        testsupport::FileSizeLimit full(10);  // not even the fresh header fits
        EXPECT_FALSE(f.Clear());
    }
    EXPECT_EQ(ReadWholeFile(Store(1)), before);
    EXPECT_EQ(f.FindUidl("kept"), 29);
}

// Records are found by a 32-bit position: a store grown past that range
// takes no more, rather than storing one that could never be found again.
TEST_F(UidlFileTest, AStorePastTheRangeOfPositionsTakesNoMoreRecords) {
    TUidlFile f(3);
    ASSERT_GE(f.AddUidl("first"), 0);
    ASSERT_TRUE(f.Stream.Flush());
    const int64_t limit = std::numeric_limits<int32_t>::max();
    // Sparse: the file takes no room on the disk.
    ASSERT_EQ(::truncate(Store(3).c_str(), limit + 1), 0);
    EXPECT_EQ(f.AddUidl("past the range"), -1);
    EXPECT_EQ(f.Stream.Size(), limit + 1) << "nothing written";
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadRecordCount(f.Stream), 1u);
}

namespace {
// Notes, at each box, whether this thread holds an open lock and whether a
// worker's store closes while the box shows (its close takes the open lock
// that the inbox and UIDL stores share).
class WorkerClosesDuringTheBox : public platform::TUiHooks {
public:
    std::function<bool()> workerCloses;
    std::vector<bool> lockHeld, closed;
    void ShowMessage(platform::TMessageKind, const std::string&, const std::string&) override {
        lockHeld.push_back(platform::AnyLockHeld());
        closed.push_back(workerCloses());
    }
};

// Notes what the fatal file error does, in order, and whether a lock is held
// at its box.
class FatalErrorSteps : public platform::TUiHooks {
public:
    std::vector<std::string> steps;
    void StopAllChecks() override { steps.push_back("stop all checks"); }
    void ShowMessage(platform::TMessageKind, const std::string&, const std::string&) override {
        steps.push_back(platform::AnyLockHeld() ? "box under a lock" : "box");
    }
    void CloseMainWindow() override { steps.push_back("close the window"); }
};
}  // namespace

// A store that cannot be opened is fatal: its box is raised under the file
// class's open lock, and shown from the event loop once the open that raised
// it has returned (with its exception), never while the exception unwinds.
TEST_F(UidlFileTest, AFatalErrorUnderTheOpenLockShowsOnlyAfterTheCallerReturned) {
    ASSERT_EQ(::mkdir(Store(2).c_str(), 0700), 0);
    records::ShowWaitingBoxes();  // what earlier tests left waiting
    FatalErrorSteps hooks;
    platform::SetUiHooks(&hooks);
    bool reported = false;
    try {
        TUidlFile unusable(2);
    } catch (const records::ECannotOpenFile& e) {
        reported = e.Reported;
        hooks.steps.push_back("caller returned");
    }
    EXPECT_TRUE(reported);
    QCoreApplication::processEvents();
    platform::SetUiHooks(nullptr);
    EXPECT_EQ(hooks.steps,
              (std::vector<std::string>{"caller returned", "stop all checks", "box", "close the window"}));
}

TEST_F(UidlFileTest, ADamageNoticeWaitsUntilTheOpenLockIsLetGo) {
    {
        TUidlFile f(2);
        f.AddUidl("a");
        f.AddUidl("b");
    }
    const std::string bytes = ReadWholeFile(Store(2));
    WriteWholeFile(Store(2), bytes.substr(0, bytes.size() - 3));
    // A check worker's store of another account, open until the box shows.
    std::promise<void> opened, close;
    auto worker = std::async(std::launch::async, [&opened, closing = close.get_future()] {
        TUidlFile uidls(1);
        opened.set_value();
        closing.wait();
    });
    opened.get_future().wait();
    records::ShowWaitingBoxes();  // what earlier tests left waiting
    WorkerClosesDuringTheBox hooks;
    hooks.workerCloses = [&] {
        close.set_value();
        return worker.wait_for(std::chrono::minutes(2)) == std::future_status::ready;
    };
    platform::SetUiHooks(&hooks);
    { TUidlFile damaged(2); }
    EXPECT_TRUE(hooks.lockHeld.empty()) << "the notice waits for the event loop";
    QCoreApplication::processEvents();
    platform::SetUiHooks(nullptr);
    worker.get();
    EXPECT_EQ(hooks.lockHeld, std::vector<bool>{false});
    EXPECT_EQ(hooks.closed, std::vector<bool>{true}) << "the worker waited for the box";
}
