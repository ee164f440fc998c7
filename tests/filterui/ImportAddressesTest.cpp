// The friends import readers: CSV column finding, text tokens, address-book
// files (sound and damaged), the address book named in a Wine prefix's
// registry, the friends backup; counts with the add flag on and off, and a
// fixed-seed mutation loop over each file format.
#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <random>
#include <unistd.h>

#include "FilterUiTestSupport.h"
#include "TempFolder.h"
#include "filtering/ImportAddresses.h"
#include "platform/FileSystem.h"
#include "platform/Stream.h"
#include "platform/TestSeam.h"
#include "records/ChangeJournal.h"
#include "records/SharedProcs.h"

using filtering::FriendFilterTypes;
using filtering::FriendsBackupPath;
using filtering::TFilterRecord;
using filtering::TFiltersFile;
using filtering::TImportAddressesFromBackupFile;
using filtering::TImportAddressesFromCSVFile;
using filtering::TImportAddressesFromOutlookExpress;
using filtering::TImportAddressesFromTXTFile;
using filtering::TImportAddressesFromWABFile;
using filtering::ctEquals;
using filtering::faAccept;
using filtering::ftFriendAddress;
using filtering::ftFriendDomain;
using filtering::ftMailingList;

using records::IsEmailAddress;

using namespace filteruitest;

namespace {

// Opens in binary, so "\r\n" and control bytes reach the disk unchanged. An existing file is
// emptied first, which lets the tests reuse one path for case after case, and the stream closes on
// return, before a reader opens the path.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// An address book: table at offset 200, entries of 68 bytes in 16-bit characters.
std::string MakeWab(const std::vector<std::string>& addresses, uint32_t count, uint32_t table = 200) {
    // With no addresses the result is a bare 104-byte header, whatever table offset is given.
    // Otherwise it runs to the end of the last entry: two addresses at table 200 make 200 + 2 * 68
    // = 336 bytes, the second entry starting at 268.
    std::string bytes(addresses.empty() ? 104 : table + 68 * addresses.size(), '\0');
    // Stores the low byte first on any machine: 200 becomes C8 00 00 00.
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    put32(96, table);
    // The count is written as given, not taken from the list, so that a case can claim more
    // entries than the file holds.
    put32(100, count);
    // Characters go to the even bytes and the odd ones stay zero. At most 33 are copied, the last
    // at byte 64 of the entry, which leaves bytes 66 and 67 as a zero terminator.
    for (size_t k = 0; k < addresses.size(); ++k)
        for (size_t i = 0; i < addresses[k].size() && i < 33; ++i) bytes[table + 68 * k + 2 * i] = addresses[k][i];
    return bytes;
}

// Opens the filters file anew on each call, so it sees what an import has left there and not a
// reader's own state. The values come in the order the file walks them, and the tests compare that
// order too.
std::vector<std::string> FriendValues() {
    std::vector<std::string> values;
    TFiltersFile file;
    TFilterRecord record;
    file.SelectCategories(FriendFilterTypes, true, true);
    for (file.First(); !file.Eof(); file.Next()) {
        file.Read(record);
        values.push_back(record.Definition.ConditionText1);
    }
    return values;
}

class ImportAddressesTest : public FilterUiTest {
protected:
    // Joins the two texts as they are and adds no separator.
    std::string Path(const char* name) { return ProgramFolder() + name; }
};

TEST_F(ImportAddressesTest, CsvFindsTheAddressColumn) {
    struct TCase {
        const char* name;
        const char* text;
        std::vector<std::string> found;
    } cases[] = {
        {"last column", "Name,E-mail\nAnn,ann@a.example\nBob,bob@b.example\n", {"ann@a.example", "bob@b.example"}},
        {"one column", "head@er.example\nann@a.example\nbob@b.example", {"ann@a.example", "bob@b.example"}},
        {"columns differ", "h\nAnn,ann@a.example\nbob@b.example,y\ncid,cid@c.example\n",
         {"ann@a.example", "cid@c.example"}},
        {"quoted", "h\n  \"ann@a.example\" ,x\n\"bob@b.example\",y\r\n", {"ann@a.example", "bob@b.example"}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::DeleteFile(TFiltersFile::GetFileName());
        WriteFile(Path("a.csv"), c.text);
        TImportAddressesFromCSVFile reader;
        EXPECT_EQ(reader.Import(Path("a.csv"), true), static_cast<int>(c.found.size()));
        EXPECT_EQ(FriendValues(), c.found);
    }
    TImportAddressesFromCSVFile reader;
    // A file that can't be opened gives -1, which keeps it apart from the 0 of an empty but
    // readable one.
    EXPECT_EQ(reader.Import(Path("missing.csv"), true), -1);
    EXPECT_TRUE(reader.NeedsFile());
}

TEST_F(ImportAddressesTest, AddFlagDuplicatesCaseAndUnstorableAddresses) {
    // This address has 60 + 13 = 73 characters and is left out as too long to store. The address
    // with a control character and the one of 10 MiB are left out as well, so only ann, bob, ANN
    // and cid can count.
    const std::string longAddress = std::string(60, 'x') + "@long.example";
    WriteFile(Path("a.txt"), "Ann <ann@a.example>, bob@b.example\nANN@A.EXAMPLE x=cid@c.example\n" + longAddress +
                                 "\nbad\x01@c.example\n" + std::string(10 * 1024 * 1024, 'y') + "@huge.example\n");
    {
        TImportAddressesFromTXTFile reader;
        // Without adding, the repeated address is counted twice.
        EXPECT_EQ(reader.Import(Path("a.txt"), false), 4);
        EXPECT_EQ(FriendValues(), std::vector<std::string>{});
        EXPECT_EQ(reader.Import(Path("a.txt"), true), 3);
        EXPECT_EQ(reader.Import(Path("a.txt"), true), 0);
    }
    EXPECT_EQ(FriendValues(), (std::vector<std::string>{"ann@a.example", "bob@b.example", "cid@c.example"}));
    // Reads the first stored record back to check the whole filter an import builds, not just its
    // address.
    TFilterRecord stored;
    {
        TFiltersFile file;
        file.First();
        file.Read(stored);
    }
    EXPECT_EQ(stored.Definition.FilterType, ftFriendAddress);
    EXPECT_EQ(stored.Definition.ConditionType1, ctEquals);
    EXPECT_EQ(stored.Definition.FilterActionType, faAccept);
    EXPECT_EQ(stored.Definition.Options, 0);
    TImportAddressesFromTXTFile reader;
    EXPECT_EQ(reader.Import(Path("missing.txt"), true), -1);
}

// An import adds its friends as one change: the filters file is copied
// whole (synced) before the first, they are written in place, and the file
// is synced once at the end (no journal and sync per address). A power cut
// before that sync, with the new pages partly on the disk, leaves the next
// open the file as it was before the import; after it, every friend.
TEST_F(ImportAddressesTest, AnImportIsOneChangeWholeAtACut) {
    std::string list;
    for (int i = 0; i < 40; ++i) list += "friend" + std::to_string(i) + "@a.example\n";
    WriteFile(Path("a.txt"), list);
    const std::string name = TFiltersFile::GetFileName();
    const std::string copy = name + ".before";
    { TFiltersFile file; }
    // Taken after the file has been opened and closed once, so there is an existing file to
    // compare the copy with.
    const std::string before = testsupport::ReadWholeFile(name);
    std::vector<std::string> syncs;
    std::string cached, copied;
    {
        // The hook sees the path of each sync. At the first sync of the filters file it reads both
        // files, while the copy still exists and the new pages are written but not yet synced: the
        // very state a power cut could leave behind.
        const platform::TTestSeamScope seam([&](platform::TTestSeam& with) {
            with.SyncFailure = [&](const std::string& path) {
                syncs.push_back(path);
                if (path == name && cached.empty()) {
                    cached = testsupport::ReadWholeFile(name);
                    copied = testsupport::ReadWholeFile(copy);
                }
                // Zero reports no failure, so the hook only watches and the import runs to its
                // end.
                return 0;
            };
        });
        TImportAddressesFromTXTFile reader;
        EXPECT_EQ(reader.Import(Path("a.txt"), true), 40);
    }
    EXPECT_EQ(std::count(syncs.begin(), syncs.end(), name), 1);
    EXPECT_EQ(std::count(syncs.begin(), syncs.end(), records::ChangeJournalName(name)), 0);
    // The copy must reach the disk before the file it protects. A copy that was never synced fails
    // here too, because find then gives end(), which is not below the other position.
    ASSERT_LT(std::find(syncs.begin(), syncs.end(), copy), std::find(syncs.begin(), syncs.end(), name));
    // The file as it was, but for its flag: in use while the import ran.
    ASSERT_EQ(copied.size(), before.size());
    // The flag lies within the first 21 bytes, so the comparison starts after them.
    EXPECT_EQ(copied.substr(21), before.substr(21));
    // Once the import is complete the copy must be gone, or the next open would take the finished
    // file for a broken one and undo it.
    EXPECT_FALSE(platform::FileExists(copy));
    ASSERT_EQ(FriendValues().size(), 40u);

    // The cut: the import's first new page on the disk, the rest not.
    std::string torn = cached.substr(0, std::min<size_t>(cached.size(), 4096));
    // Rebuilds the cut by hand: the filters file holds at most its first 4096 bytes, and the copy,
    // deleted by the finished import, is put back beside it.
    WriteFile(name, torn);
    WriteFile(copy, copied);
    // Opening the file inside FriendValues does the recovery: it finds the copy, restores the
    // state without friends and removes the copy.
    EXPECT_EQ(FriendValues(), std::vector<std::string>{});
    EXPECT_FALSE(platform::FileExists(copy));
}

TEST_F(ImportAddressesTest, AddressesAreComparedAndCheckedInTheFormTheyAreStoredIn) {
    // The length is checked after lower-casing: 50 + 1 + 4 * 2 + 3 = 62 bytes become 50 + 1 + 4 *
    // 3 + 3 = 66, which no longer fit. A byte-order mark is no part of an address, so one followed
    // directly by the at sign leaves no name. The literal before "ann" is split because the hex
    // escape would otherwise take the "a" as another digit.
    struct TCase {
        const char* name;
        std::string text;
        std::vector<std::string> stored;
    } cases[] = {
        // Lower-cased, the dotted capital I takes three bytes for two.
        {"lower-cased longer", "ali@\xC4\xB0stanbul.example", {"ali@i\xCC\x87stanbul.example"}},
        {"longer than the field once lower-cased",
         std::string(50, 'x') + "@\xC4\xB0\xC4\xB0\xC4\xB0\xC4\xB0.ex", {}},
        {"a byte-order mark before the at sign", "\xEF\xBB\xBF@a.example", {}},
        {"a byte-order mark before an address", "\xEF\xBB\xBF" "ann@a.example", {"ann@a.example"}},
        {"a control character", "ann\x7F@a.example", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::DeleteFile(TFiltersFile::GetFileName());
        WriteFile(Path("a.txt"), c.text + "\n");
        // The address stands in two rows below the heading, so the CSV reader has to recognise it
        // twice.
        WriteFile(Path("a.csv"), "Mail\n" + c.text + "\n" + c.text + "\n");
        TImportAddressesFromTXTFile text;
        EXPECT_EQ(text.Import(Path("a.txt"), true), static_cast<int>(c.stored.size()));
        EXPECT_EQ(FriendValues(), c.stored);
        // Holds only if the address is lower-cased before it is looked up. The text as written has
        // two bytes where the stored one has three, and the two would never match.
        EXPECT_EQ(text.Import(Path("a.txt"), true), 0) << "the second import adds nothing";
        TImportAddressesFromCSVFile csv;
        // The text import has already stored the address, so the CSV reader must find it under the
        // same stored form and add nothing.
        EXPECT_EQ(csv.Import(Path("a.csv"), true), 0);
        EXPECT_EQ(FriendValues(), c.stored);
        for (const std::string& value : FriendValues()) EXPECT_TRUE(IsEmailAddress(value)) << value;
    }
}

TEST_F(ImportAddressesTest, AddressBookFiles) {
    // A book whose first entry is no address counts as unreadable, -1, but a bad later entry just
    // ends the reading: "third bad" keeps its two. A count beyond the file's end stops at the last
    // entry present. The filters file is kept from case to case, so each address expected to count
    // must be new; a repeated one would lower the result.
    struct TCase {
        const char* name;
        std::string bytes;
        int result;
    } cases[] = {
        {"none", MakeWab({}, 0), 0},
        {"three", MakeWab({"a@a.example", "b@b.example", "c@c.example"}, 3), 3},
        {"first bad", MakeWab({"nobody", "b@b.example"}, 2), -1},
        {"third bad", MakeWab({"d@d.example", "e@e.example", "nobody"}, 3), 2},
        {"huge count", MakeWab({"f@f.example"}, 0xFFFFFFFFu), 1},
        {"table past end", MakeWab({}, 5, 0xFFFFFF00u), -1},
        {"cut header", std::string(90, '\0'), -1},
        {"high byte", MakeWab({"g\xE9@g.example"}, 1), -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Path("a.wab"), c.bytes);
        TImportAddressesFromWABFile reader;
        EXPECT_EQ(reader.Import(Path("a.wab"), true), c.result);
        // Read again, every address is a friend by now: nothing found, but
        // the book is no less readable than before.
        EXPECT_EQ(reader.Import(Path("a.wab"), true), c.result < 0 ? -1 : 0);
    }
    TImportAddressesFromWABFile reader;
    EXPECT_EQ(reader.Import(Path("missing.wab"), true), -1);
}

TEST_F(ImportAddressesTest, AddressBookNamedInTheRegistry) {
    const char* saved = std::getenv("WINEPREFIX");
    // Copies the text, since the pointer from getenv may not outlive the setenv below. After that
    // the pointer serves only to tell an unset variable from a set one.
    const std::string keep = saved ? saved : "";
    const std::string prefix = ProgramFolder() + "wine";
    platform::ForceDirectories(prefix + "/dosdevices/c:/users/me");
    WriteFile(prefix + "/dosdevices/c:/users/me/me.wab", MakeWab({"h@h.example"}, 1));
    // The registry file doubles its backslashes and the C++ literal doubles them again. The "@"
    // line is the key's default value, which names the address book.
    WriteFile(prefix + "/user.reg",
              "WINE REGISTRY Version 2\n[Software\\\\Microsoft\\\\WAB\\\\WAB4\\\\Wab File Name] 1\n"
              "@=\"C:\\\\users\\\\me\\\\me.wab\"\n");
    setenv("WINEPREFIX", prefix.c_str(), 1);
    {
        TImportAddressesFromOutlookExpress reader;
        EXPECT_FALSE(reader.NeedsFile());
        // The path argument has no effect here: the book comes from the registry.
        EXPECT_EQ(reader.Import("ignored", true), 1);
    }
    // A prefix without a registry file names no address book, and the import fails with -1.
    setenv("WINEPREFIX", (prefix + "/none").c_str(), 1);
    {
        TImportAddressesFromOutlookExpress reader;
        EXPECT_EQ(reader.Import("", true), -1);
    }
    // The environment belongs to the whole process, so later tests would otherwise look in this
    // test's folder.
    if (saved) setenv("WINEPREFIX", keep.c_str(), 1);
    else unsetenv("WINEPREFIX");
    EXPECT_EQ(FriendValues(), std::vector<std::string>{"h@h.example"});
}

TEST_F(ImportAddressesTest, FriendsBackupBringsEveryKindBackOnce) {
    Store(MakeDefinition(ftFriendAddress, ctEquals, "a@a.example", faAccept));
    Store(MakeDefinition(ftFriendDomain, ctEquals, "b.example", faAccept));
    Store(MakeDefinition(ftMailingList, ctEquals, "list@c.example", faAccept));
    {
        TFiltersFile file;
        // Runs in its own scope so that the filters file is closed before it is deleted below.
        ASSERT_TRUE(file.ExportFile(FriendsBackupPath(), FriendFilterTypes));
    }
    platform::DeleteFile(TFiltersFile::GetFileName());
    TImportAddressesFromBackupFile reader;
    EXPECT_FALSE(reader.NeedsFile());
    // All three kinds come back from the backup. The second run finds each of them stored already
    // and adds none.
    EXPECT_EQ(reader.Import("", true), 3);
    EXPECT_EQ(reader.Import("", true), 0);
    EXPECT_EQ(FriendValues().size(), 3u);
    platform::DeleteFile(FriendsBackupPath());
    // A missing backup gives 0, unlike the readers of a file the user picks, which give -1.
    EXPECT_EQ(reader.Import("", true), 0);
}

TEST_F(ImportAddressesTest, MutatedSourcesNeverCrash) {
    const std::string csv = "Name,Mail\nAnn,ann@a.example\n\"Bob\",\"bob@b.example\"\nCid,cid@c.example\n";
    const std::string txt = "Ann <ann@a.example>, bob@b.example\n(cid@c.example) 'dan@d.example'\n";
    const std::string wab = MakeWab({"ann@a.example", "bob@b.example", "cid@c.example"}, 3);
    // The fixed seed makes each run produce the same files, so a failure can be repeated. An added
    // or moved call to random() changes all the inputs after it.
    std::mt19937 random(1214);
    // Takes the text by value, so each round starts again from the sound original.
    auto mutate = [&](std::string text) {
        const int edits = 1 + static_cast<int>(random() % 6);
        // A cut at position 0 leaves nothing, and the next edit would then divide by a size of
        // zero; the loop ends first.
        for (int e = 0; e < edits && !text.empty(); ++e) {
            const size_t at = random() % text.size();
            switch (random() % 4) {
                case 0: text[at] = static_cast<char>(random()); break;
                case 1: text.erase(at, 1 + random() % 8); break;
                // Picks one of eight characters that matter to the parsers, a zero byte among
                // them. The index stops at 7, before the literal's own terminator.
                case 2: text.insert(at, 1, ",\"@.\n\0\xFF<"[random() % 8]); break;
                default: text.resize(at); break;
            }
        }
        return text;
    };
    TImportAddressesFromCSVFile csvReader;
    TImportAddressesFromTXTFile txtReader;
    TImportAddressesFromWABFile wabReader;
    for (int round = 0; round < 1000; ++round) {
        WriteFile(Path("m.csv"), mutate(csv));
        // With the add flag off nothing is stored, so rounds don't influence each other through
        // the filters file. Damaged text is still readable text and gives 0 or more; a damaged
        // address book may also give -1.
        EXPECT_GE(csvReader.Import(Path("m.csv"), false), 0);
        WriteFile(Path("m.txt"), mutate(txt));
        EXPECT_GE(txtReader.Import(Path("m.txt"), false), 0);
        WriteFile(Path("m.wab"), mutate(wab));
        EXPECT_GE(wabReader.Import(Path("m.wab"), false), -1);
    }
}

}  // namespace

namespace {
// The largest single allocation made while watched, as the sanitizers'
// allocator sees it (the test build's; without it the test is skipped).
std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};
// Runs inside the allocator, so it must not allocate itself; it uses atomics only. When the
// exchange fails, seen is reloaded with the current value, and the loop ends as soon as another
// thread has stored one at least as large.
void OnMalloc(const volatile void*, size_t size) {
    if (!watching.load(std::memory_order_relaxed)) return;
    size_t seen = largest.load(std::memory_order_relaxed);
    while (size > seen && !largest.compare_exchange_weak(seen, size)) {
    }
}
// The two hooks are installed as a pair; frees are of no interest here.
void OnFree(const volatile void*) {}
}  // namespace

// Being weak, the symbol is null when no sanitizer runtime is linked. The test program still
// links, and the test can check for it and skip.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                         void (*)(const volatile void*)) __attribute__((weak));

// A huge file the user picks is read as it goes: no allocation during the
// import comes near the file's size, and the addresses at its start and at
// its end are both found. Each file is mostly a hole of 32 MiB (zero bytes,
// no address) between them.
TEST_F(ImportAddressesTest, AHugeFileIsReadAsAStreamNotWholeIntoMemory) {
    if (!__sanitizer_install_malloc_and_free_hooks) GTEST_SKIP() << "no allocator hooks in this build";
    // Static, so a repeated run of the test in one process does not install the hooks a second
    // time.
    static bool installed = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
    ASSERT_TRUE(installed);
    constexpr off_t kHole = 32 << 20;
    // Bytes at the start, the hole, bytes at the end (the end's offset, when
    // given, is where they go).
    const auto sparse = [](const std::string& path, const std::string& head, const std::string& tail, off_t at) {
        // Writing far past the end leaves a hole that reads as zeros without being written.
        // ASSERT_ returns from the enclosing function without a value, so the lambda must return
        // void, and a failure ends the lambda alone.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), at), static_cast<ssize_t>(tail.size()));
        close(fd);
    };
    std::string wabHead = MakeWab({}, 0);
    for (int i = 0; i < 4; ++i) {
        // Replaces the header's table offset with 33554432, bytes 00 00 00 02, and its count with
        // 1, so the only entry lies beyond the hole.
        wabHead[96 + i] = static_cast<char>((static_cast<uint32_t>(kHole) >> (8 * i)) & 0xFF);
        wabHead[100 + i] = static_cast<char>(i == 0 ? 1 : 0);
    }
    std::string wabEntry(68, '\0');
    const std::string wabAddress = "w@w.example";
    for (size_t i = 0; i < wabAddress.size(); ++i) wabEntry[2 * i] = wabAddress[i];
    // The tail starts with a line break, which ends the run of zero bytes and puts the last
    // address on a line of its own.
    sparse(Path("huge.txt"), "a@a.example\n", "\nz@z.example\n", kHole);
    sparse(Path("huge.csv"), "Name,E-mail\nAnn,b@b.example\nBob,c@c.example\n", "\nCy,y@y.example\n", kHole);
    sparse(Path("huge.wab"), wabHead, wabEntry, kHole);
    const struct {
        const char* what;
        std::function<int()> import;
        std::vector<std::string> found;
    } cases[] = {
        {"text", [&] { return TImportAddressesFromTXTFile().Import(Path("huge.txt"), true); },
         {"a@a.example", "z@z.example"}},
        {"comma-separated", [&] { return TImportAddressesFromCSVFile().Import(Path("huge.csv"), true); },
         {"b@b.example", "c@c.example", "y@y.example"}},
        {"address book (its table after the hole)",
         [&] { return TImportAddressesFromWABFile().Import(Path("huge.wab"), true); }, {"w@w.example"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> before = FriendValues();
        largest = 0;
        // Watches the import alone; the allocations of FriendValues and of the checks don't count.
        watching = true;
        const int found = c.import();
        watching = false;
        EXPECT_EQ(found, static_cast<int>(c.found.size()));
        // The limit is 1 MiB, a thirty-second of the hole, so a reader that loads the file whole
        // can't pass.
        EXPECT_LT(largest.load(), size_t{1} << 20) << "the largest allocation while reading";
        std::vector<std::string> added = FriendValues();
        // Friends from the earlier cases are still in the filters file. They are taken out to
        // leave what this import added, then sorted to match the expected lists.
        for (const auto& value : before) added.erase(std::find(added.begin(), added.end(), value));
        std::sort(added.begin(), added.end());
        EXPECT_EQ(added, c.found);
    }
}
