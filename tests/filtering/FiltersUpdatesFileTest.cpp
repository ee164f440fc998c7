/*
 * Builds update files byte by byte in memory, writes them to a test's own folder and checks how
 * they are validated, repaired and merged into a filters file. UpdateFileBytes turns a list of
 * entries into a header plus records; a test may then damage those bytes before opening them.
 * Apply opens such a file, merges it and closes it on return, so later checks see the finished
 * file. The serials in the filters file tell how far updating has come, so most merge tests end by
 * reading them back.
 */
#include <gtest/gtest.h>

#include "FiltersTestSupport.h"
#include "filtering/FiltersUpdatesFile.h"

using filtering::IsValidFiltersUpdatesFile;
using filtering::TFilterRecord;
using filtering::TFilterUpdateRecord;
using filtering::TFiltersFile;
using filtering::TFiltersUpdatesFile;
using filtering::TFiltersUpdatesFileHeader;
using filtering::cmpAbuse;
using filtering::ctContains;
using filtering::ctEquals;
using filtering::faKill;
using filtering::faKillAfterComplaining;
using filtering::faSpam;
using filtering::ffDeleteEntry;
using filtering::ffKillByForce;
using filtering::ffStandard;
using filtering::ftHeader;
using filtering::ftSender;
using filtering::ftSubject;

using namespace platform;
using testsupport::ReadWholeFile;
using testsupport::WriteWholeFile;

using FiltersUpdates = FiltersFolderTest;

namespace {

// One record of an update file. With remove left false it adds or replaces a filter; with true it
// asks for the matching filter to be deleted.
struct TUpdateEntry {
    TFilterRecord filter;
    bool remove = false;
};

// The bytes of an update file as the update site delivers it.
std::string UpdateFileBytes(uint32_t serial, uint32_t number, const std::vector<TUpdateEntry>& entries,
                            bool closed = true) {
    TMemoryStream s;
    TFiltersUpdatesFileHeader header;
    header.ClosedCleanly = closed;
    header.UpdateSerial = serial;
    header.UpdateSerial2 = number;
    // The counts stand in the header, ahead of the records, so they must be known before anything
    // is written. The conditional picks one of the two counters and the increment applies to that
    // one.
    for (const auto& e : entries) (e.remove ? header.DeleteCount : header.AddCount)++;
    header.Write(s);
    for (const auto& e : entries) {
        TFilterUpdateRecord record;
        record.Definition = e.filter.Definition;
        // A delete is an ordinary record with one more flag bit; the other flags stay as they
        // were.
        if (e.remove) record.Definition.Flags |= ffDeleteEntry;
        record.Write(s);
    }
    return s.Data();
}

// Reads a little-endian number, starting with its highest byte at offset 3: the bytes 3A 00 00 00
// give 58. The cast keeps a byte above 127 from being sign-extended into the higher bits. The
// caller must make sure that four bytes exist from that offset.
uint32_t U32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

void Apply(const std::string& path, TFiltersFile& filters, bool expectApplied = true) {
    TFiltersUpdatesFile update(path);
    // Starts as the opposite of the expected answer, so the check passes only if ApplyTo really
    // sets it.
    bool applied = !expectApplied;
    EXPECT_TRUE(update.ApplyTo(filters, applied)) << path;
    EXPECT_EQ(applied, expectApplied) << path;
}

}  // namespace

// Pins the layout on disk: a 37-byte header, then 144 bytes per record. The header holds the
// signature in bytes 0 to 15, version and closed flag up to byte 20, then add count, delete count
// and the two serials at 21, 25, 29 and 33.
TEST_F(FiltersUpdates, StoredLayout) {
    const TFilterRecord sale = MakeFilter(ftSubject, ctContains, "sale", faKill, ffStandard);
    const std::string bytes = UpdateFileBytes(2004050601u, 58, {{sale}, {sale, true}});
    ASSERT_EQ(bytes.size(), 37u + 2 * 144u);
    EXPECT_EQ(bytes.substr(0, 16), std::string("bwkmkfu") + std::string(9, '\0'));
    // The length is given because the text holds zero bytes, where a plain literal would end
    // early.
    EXPECT_EQ(bytes.substr(16, 5), std::string("\x01\x00\x14\x00\x01", 5)) << "version 1.20, closed";
    EXPECT_EQ(U32At(bytes, 21), 1u);
    EXPECT_EQ(U32At(bytes, 25), 1u);
    EXPECT_EQ(U32At(bytes, 29), 2004050601u);
    EXPECT_EQ(U32At(bytes, 33), 58u);
    EXPECT_EQ(bytes.substr(37, 2), "\x79\x63");
    // Byte 3 of the second record, which begins at 37 + 144 = 181, holds its flags.
    EXPECT_EQ(static_cast<uint8_t>(bytes[37 + 144 + 3]), ffStandard | ffDeleteEntry);
    EXPECT_EQ(bytes.substr(37 + 142, 2), "\x7a\x63");
}

TEST_F(FiltersUpdates, ValidityOfDownloadedFiles) {
    const TFilterRecord sale = MakeFilter(ftSubject, ctContains, "sale", faKill, ffStandard);
    const std::string three = UpdateFileBytes(1, 1, {{sale}, {sale}, {sale}});
    std::string wrongSignature = three;
    wrongSignature[0] = 'B';
    std::string newer = three;
    newer[16] = 2;
    // Each case breaks one rule. Offset 21 is the low byte of the add count, so writing 3 there
    // claims one record too many. The five-byte replacement makes the counts 2 adds and 0 deletes:
    // the total still fits two records, but the kinds don't. Three equal records are valid, so
    // duplicates are no reason to refuse a file.
    struct Case {
        const char* name;
        std::string bytes;
        bool valid;
    } cases[] = {
        {"header only", UpdateFileBytes(1, 1, {}), false},
        {"three records", three, true},
        {"cut short", three.substr(0, three.size() - 1), false},
        {"not closed", UpdateFileBytes(1, 1, {{sale}}, false), false},
        {"wrong signature", wrongSignature, false},
        {"counts more adds than it holds", UpdateFileBytes(1, 1, {{sale}, {sale}}).replace(21, 1, "\x03"), false},
        {"counts a delete as an add", UpdateFileBytes(1, 1, {{sale}, {sale, true}}).replace(21, 5, std::string("\x02\0\0\0\0", 5)),
         false},
        {"a record without its end marker", three.substr(0, three.size() - 1) + "x", false},
        {"newer version", newer, false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        const std::string path = dir / "update.dat";
        WriteWholeFile(path, c.bytes);
        EXPECT_EQ(IsValidFiltersUpdatesFile(path), c.valid) << c.name;
    }
    EXPECT_FALSE(IsValidFiltersUpdatesFile(dir / "missing.dat"));
}

TEST_F(FiltersUpdates, MergeReplacesAddsAndDeletes) {
    TFiltersFile filters;
    TFilterRecord mine = MakeFilter(ftSubject, ctContains, "cheap", faSpam);
    mine.HitCount = 11;
    TFilterRecord old = MakeFilter(ftSubject, ctContains, "casino", faSpam, ffStandard);
    old.HitCount = 3;
    old.UpdateNumber = 56;
    TFilterRecord doomed = MakeFilter(ftSender, ctEquals, "spammer", faKill, ffStandard);
    ASSERT_TRUE(filters.Append(mine));
    ASSERT_TRUE(filters.Append(old));
    ASSERT_TRUE(filters.Append(doomed));

    // Differs from the stored filter in case, action and flags, yet must be taken as the same
    // filter. The stored spelling "cheap" survives the merge.
    TFilterRecord mineAgain = MakeFilter(ftSubject, ctContains, "Cheap", faKill, ffStandard);
    TFilterRecord casinoKill = MakeFilter(ftSubject, ctContains, "casino", faKillAfterComplaining,
                                          ffStandard | ffKillByForce);
    casinoKill.Definition.ActionExtInfo = cmpAbuse;
    TFilterRecord added = MakeFilter(ftHeader, ctContains, "bulk", faSpam, ffStandard);
    added.Definition.ConditionText2 = "X-Mailer";
    // Deleting a filter that isn't stored must not stop the merge or count as a failure.
    TFilterRecord notThere = MakeFilter(ftSubject, ctContains, "never stored", faKill, ffStandard);
    const std::string path = DataPath("update57.dat");
    WriteWholeFile(path, UpdateFileBytes(2004050601u, 57,
                                         {{mineAgain}, {casinoKill}, {added}, {doomed, true}, {notThere, true}}));
    Apply(path, filters);

    auto records = ScanAll(filters);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].Definition.ConditionText1, "cheap");
    EXPECT_EQ(records[0].Definition.FilterActionType, faKill) << "the user's filter becomes the standard one";
    EXPECT_EQ(records[0].Definition.Flags, ffStandard);
    EXPECT_EQ(records[0].HitCount, 11) << "with the user's hit count";
    // A replaced or added record takes the update's number, here 57, in place of the one it had,
    // such as 56 for "casino".
    EXPECT_EQ(records[0].UpdateNumber, 57);
    EXPECT_EQ(records[1].Definition.FilterActionType, faKillAfterComplaining);
    EXPECT_EQ(records[1].Definition.Flags, ffStandard | ffKillByForce);
    EXPECT_EQ(records[1].Definition.ActionExtInfo, cmpAbuse);
    EXPECT_EQ(records[1].HitCount, 3);
    EXPECT_EQ(records[1].UpdateNumber, 57);
    EXPECT_EQ(records[2].Definition.ConditionText2, "X-Mailer");
    EXPECT_EQ(records[2].HitCount, 0);
    EXPECT_EQ(records[2].UpdateNumber, 57);
    EXPECT_EQ(filters.FindEqual(doomed), -1);
    EXPECT_EQ(filters.GetUpdateSerial(), 2004050601u);
    EXPECT_EQ(filters.GetUpdateSerial2(), 57u);
}

// The update counts as applied although no filter changed. Otherwise the serials would stay
// behind.
TEST_F(FiltersUpdates, DeleteOfAMissingFilterStillSetsTheSerials) {
    TFiltersFile filters;
    const std::string path = DataPath("update1.dat");
    WriteWholeFile(path, UpdateFileBytes(2004010101u, 1, {{MakeFilter(ftSubject, ctContains, "x", faKill), true}}));
    Apply(path, filters);
    EXPECT_TRUE(ScanAll(filters).empty());
    EXPECT_EQ(filters.GetUpdateSerial2(), 1u);
    EXPECT_EQ(filters.GetUpdateSerial(), 2004010101u);
}

TEST_F(FiltersUpdates, UpdatesAppliedInTurnLeaveTheLastSerials) {
    TFiltersFile filters;
    for (uint32_t number : {56u, 57u, 58u}) {
        const std::string path = DataPath("update" + std::to_string(number) + ".dat");
        TFilterRecord r = MakeFilter(ftSubject, ctContains, "u" + std::to_string(number), faSpam, ffStandard);
        WriteWholeFile(path, UpdateFileBytes(2004050500u + number, number, {{r}}));
        ASSERT_TRUE(IsValidFiltersUpdatesFile(path));
        Apply(path, filters);
        // Apply has already destroyed its update object here, so this looks at the file as closing
        // left it.
        EXPECT_TRUE(IsValidFiltersUpdatesFile(path)) << "closed cleanly again";
    }
    EXPECT_EQ(filters.GetUpdateSerial2(), 58u);
    EXPECT_EQ(filters.GetUpdateSerial(), 2004050558u);
    EXPECT_EQ(Values(ScanAll(filters)), (std::vector<std::string>{"u56", "u57", "u58"}));
}

// The file isn't marked as closed and its last record is broken. Opening it keeps the two whole
// records and writes new counts, but the serials are lost and become 0.
TEST_F(FiltersUpdates, DamagedFileIsRebuiltAndItsMergeNeverLowersTheSerials) {
    const TFilterRecord a = MakeFilter(ftSubject, ctContains, "a", faKill, ffStandard);
    const TFilterRecord b = MakeFilter(ftSubject, ctContains, "b", faKill, ffStandard);
    const TFilterRecord c = MakeFilter(ftSubject, ctContains, "c", faKill, ffStandard);
    std::string bytes = UpdateFileBytes(2004050601u, 58, {{a}, {b, true}, {c}}, false);
    // 37 + 288 + 143 = 468 is the last byte of the 469-byte file.
    bytes[37 + 2 * 144 + 143] = 0;  // the third record's end marker
    const std::string path = DataPath("update59.dat");
    WriteWholeFile(path, bytes);

    TFiltersFile filters;
    ASSERT_TRUE(filters.SetUpdateSerial(2004050601u));
    ASSERT_TRUE(filters.SetUpdateSerial2(58));
    {
        TFiltersUpdatesFile update(path);
        // Read before ApplyTo is called, which shows that the constructor does the rebuilding and
        // that the result is already on disk.
        const std::string rebuilt = ReadWholeFile(path);
        EXPECT_EQ(rebuilt.size(), 37u + 2 * 144u) << "records up to the damaged one";
        EXPECT_EQ(U32At(rebuilt, 21), 1u);
        EXPECT_EQ(U32At(rebuilt, 25), 1u);
        EXPECT_EQ(U32At(rebuilt, 29), 0u);
        EXPECT_EQ(U32At(rebuilt, 33), 0u);
        bool applied = false;
        EXPECT_TRUE(update.ApplyTo(filters, applied));
        EXPECT_TRUE(applied);
    }
    // The rebuilt header carries 0 for both serials, and the merge must keep the higher values
    // already stored.
    EXPECT_EQ(filters.GetUpdateSerial(), 2004050601u);
    EXPECT_EQ(filters.GetUpdateSerial2(), 58u);
    auto records = ScanAll(filters);
    // Only "a" remains: the delete of "b" finds nothing, and "c" went with the damaged record.
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].UpdateNumber, 0);
    EXPECT_TRUE(IsValidFiltersUpdatesFile(path));
}

TEST_F(FiltersUpdates, ANewUpdateFileStartsWithAFreshHeader) {
    // The inner block ends the update object's life before the file is read back.
    const std::string path = DataPath("new.dat");
    {
        TFiltersUpdatesFile update(path);
        EXPECT_TRUE(update.IsNew);
    }
    const std::string bytes = ReadWholeFile(path);
    ASSERT_EQ(bytes.size(), 37u);
    // Byte 20 is the closed flag, set once the object is gone.
    EXPECT_EQ(bytes[20], 1);
    EXPECT_FALSE(IsValidFiltersUpdatesFile(path)) << "no record";
}

// Here the header does say closed, but the data stops early. The return value tells whether the
// whole file was read, while applied tells whether anything was merged, so a caller needs both.
TEST_F(FiltersUpdates, AMergeThatCannotReadToTheEndFailsAndKeepsTheSerials) {
    const TFilterRecord a = MakeFilter(ftSubject, ctContains, "a", faKill, ffStandard);
    const TFilterRecord b = MakeFilter(ftSubject, ctContains, "b", faKill, ffStandard);
    const std::string bytes = UpdateFileBytes(2004050601u, 58, {{a}, {b}});
    const std::string path = DataPath("update58.dat");
    // 325 - 50 leaves 275 bytes: the header, the first record up to 181, and 94 of the second
    // record's 144 bytes.
    WriteWholeFile(path, bytes.substr(0, bytes.size() - 50));  // ends inside the second record
    TFiltersFile filters;
    ASSERT_TRUE(filters.SetUpdateSerial2(57));
    TFiltersUpdatesFile update(path);
    bool applied = false;
    EXPECT_FALSE(update.ApplyTo(filters, applied));
    EXPECT_TRUE(applied) << "the whole first record was merged";
    EXPECT_EQ(filters.GetUpdateSerial2(), 57u) << "so that the update is fetched again";
    EXPECT_EQ(filters.GetUpdateSerial(), 0u);
}
