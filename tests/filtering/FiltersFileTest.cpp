/*
 * Exercises the filter file on real files in temporary folders, both through TFiltersFile and byte
 * by byte. A file is a 38-byte header followed by records of 153 bytes, and a record's Id is its
 * offset in the file. The tests follow a file's life: the first opener creates it, merges the
 * user's filters or packs a file that wasn't closed, records are then appended, changed in place,
 * selected, exported, imported and sorted, and the last closer marks it clean. UseFolder decides
 * which data folder the next TFiltersFile opens, so it has to come before the object is made.
 * Several tests damage the bytes between two opens to see what survives.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <limits>
#include <thread>

#include "TempFolder.h"
#include "FiltersTestSupport.h"
#include "platform/DateTime.h"

using filtering::AllFilterTypes;
using filtering::FriendFilterTypes;
using filtering::IgnoreActionTypes;
using filtering::KillActionTypes;
using filtering::NonFriendFilterTypes;
using filtering::TFilterRecord;
using filtering::TFilterTypeSet;
using filtering::TFiltersFile;
using filtering::TGeneralFilterRecord;
using filtering::cmpAbuse;
using filtering::cmpPostmaster;
using filtering::ctBetween;
using filtering::ctContains;
using filtering::ctEquals;
using filtering::ctGreater;
using filtering::ctLess;
using filtering::ctNone;
using filtering::faAccept;
using filtering::faIgnore;
using filtering::faKill;
using filtering::faKillAfterComplaining;
using filtering::faKillAfterErrorMessage;
using filtering::faPossibleSpam;
using filtering::faSpam;
using filtering::ffKillByForce;
using filtering::ffStandard;
using filtering::foCaseSensitive;
using filtering::foWildcard;
using filtering::ftCountry;
using filtering::ftDate;
using filtering::ftFriendAddress;
using filtering::ftFriendDomain;
using filtering::ftInvalidDateField;
using filtering::ftInvalidSenderAddress;
using filtering::ftMessageText;
using filtering::ftSender;
using filtering::ftSize;
using filtering::ftSubject;

using records::MinDate;

using namespace platform;
using testsupport::ReadWholeFile;
using testsupport::TempFolder;
using testsupport::WriteWholeFile;

using FiltersFile = FiltersFolderTest;

namespace {
// Reads four bytes with the lowest first, going from the highest down: 3A 00 00 00 gives 58. The
// cast to uint8_t matters because a signed char of 0x80 or more would fill the upper bits with
// ones.
uint32_t U32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(bytes[at + i]);
    return v;
}
}  // namespace

TEST_F(FiltersFile, NewFileHeaderAndRecordLayout) {
    const std::string name = DataPath("Filters.dat");
    {
        TFiltersFile f;
        EXPECT_EQ(f.FileName, name);
        // Read while f is still open: making the object alone has already written the header.
        const std::string empty = ReadWholeFile(name);
        ASSERT_EQ(empty.size(), 38u);
        EXPECT_EQ(empty.substr(0, 16), std::string("bwkmkfilters") + std::string(4, '\0'));
        // Two 16-bit numbers, low byte first: 1 and 0x1e, which is 30. The length 4 is given
        // because a plain literal would end at its first zero byte.
        EXPECT_EQ(empty.substr(16, 4), std::string("\x01\x00\x1e\x00", 4)) << "version 1.30";
        // The other 18 bytes are zero, among them byte 20, which stays 0 as long as the file is
        // open.
        EXPECT_EQ(empty.substr(20), std::string(18, '\0'));

        TFilterRecord r = MakeFilter(ftSubject, ctContains, "sale", faKill);
        r.HitCount = 7;
        r.UpdateNumber = 56;
        ASSERT_TRUE(f.Append(r));
        ASSERT_TRUE(f.Flush());
        // Append writes the Id back into the caller's record. The first record starts right after
        // the header, at 38.
        EXPECT_EQ(r.Id, 38);
        ASSERT_TRUE(f.SetUpdateSerial(2004050601u));
        ASSERT_TRUE(f.SetUpdateSerial2(58));
        ASSERT_TRUE(f.SetUserFiltersMerged(true));
        ASSERT_TRUE(f.Flush());
    }
    const std::string bytes = ReadWholeFile(name);
    ASSERT_EQ(bytes.size(), 38u + 153u);
    EXPECT_EQ(bytes[20], 1) << "closed cleanly by the last closer";
    // Header numbers after the clean-close byte: the record count at 21, the update serial at 29,
    // the merged flag at 33 and the second serial at 34.
    EXPECT_EQ(U32At(bytes, 21), 1u);
    EXPECT_EQ(U32At(bytes, 29), 2004050601u);
    EXPECT_EQ(bytes[33], 1);
    EXPECT_EQ(U32At(bytes, 34), 58u);
    // A record starts with the marker 79 63 and a status byte, which is 0 for a live record.
    EXPECT_EQ(bytes.substr(38, 3), std::string("\x79\x63\x00", 3));
    EXPECT_EQ(bytes.substr(41, 3), std::string("\x01\x00\x01", 3)) << "the definition, Flags at record offset 4";
    EXPECT_EQ(bytes.substr(44, 5), std::string("sale\0", 5));
    // The tail of a record: hit count at 143, update number at 147 and the end marker at 151,
    // which makes 153 bytes.
    EXPECT_EQ(U32At(bytes, 38 + 143), 7u);
    EXPECT_EQ(U32At(bytes, 38 + 147), 56u);
    EXPECT_EQ(bytes.substr(38 + 151), std::string("\x7a\x63", 2));
}

TEST_F(FiltersFile, SelectionByTypesAndByActions) {
    TFiltersFile f;
    // Takes the record by value, so that Append has an object of its own to write the Id into and
    // temporaries can be passed.
    auto add = [&](TFilterRecord r) { EXPECT_TRUE(f.Append(r)); };
    add(MakeFilter(ftSubject, ctContains, "user subject", faKill));
    add(MakeFilter(ftSender, ctEquals, "standard sender", faSpam, ffStandard));
    add(MakeFilter(ftFriendAddress, ctEquals, "friend", faAccept));
    add(MakeFilter(ftInvalidSenderAddress, ctNone, "check", faKill, ffStandard));
    add(MakeFilter(ftCountry, ctNone, "country", faKill));
    add(MakeFilter(ftSubject, ctContains, "forced", faKillAfterComplaining, ffKillByForce));
    add(MakeFilter(ftInvalidDateField, ctNone, "ignored check", faIgnore));

    EXPECT_EQ(Values(ScanSelected(f)), (std::vector<std::string>{"user subject", "standard sender", "friend", "check",
                                                            "forced", "ignored check"}))
        << "the default selection shows every type but country";

    // The two switches let the user's own and the standard filters through, in that order.
    f.SelectCategories(FriendFilterTypes, true, false);
    EXPECT_EQ(Values(ScanSelected(f)), (std::vector<std::string>{"friend"}));
    f.SelectCategories(NonFriendFilterTypes, true, false);
    EXPECT_EQ(Values(ScanSelected(f)), (std::vector<std::string>{"user subject", "check", "forced", "ignored check"}))
        << "fixed checks pass the user/standard step even when standard";
    f.SelectCategories(NonFriendFilterTypes, false, true);
    // "ignored check" has no standard bit but appears here all the same: fixed checks pass
    // whichever switch is on.
    EXPECT_EQ(Values(ScanSelected(f)), (std::vector<std::string>{"standard sender", "check", "ignored check"}));

    // The last two switches pick kill filters without and with ffKillByForce. Here just the forced
    // one remains; the next call gives the other three.
    f.SelectActions(KillActionTypes, true, true, false, true);
    EXPECT_EQ(Values(ScanSelected(f)), (std::vector<std::string>{"forced"}));
    f.SelectActions(KillActionTypes, true, true, true, false);
    // "country" shows up although the type selections above hid it: selecting by action replaces
    // the selection by type and doesn't narrow it.
    EXPECT_EQ(Values(ScanSelected(f)), (std::vector<std::string>{"user subject", "check", "country"}));
    f.SelectActions(IgnoreActionTypes, true, true, true, true);
    EXPECT_EQ(Values(ScanSelected(f)), (std::vector<std::string>{"ignored check"}));
}

TEST_F(FiltersFile, FindEqualSkipsDeletedRecordsAndIgnoresTheAction) {
    TFiltersFile f;
    TFilterRecord first = MakeFilter(ftSubject, ctContains, "sale", faAccept);
    TFilterRecord other = MakeFilter(ftSubject, ctContains, "cheap", faAccept);
    ASSERT_TRUE(f.Append(first));
    ASSERT_TRUE(f.Append(other));
    // The probe differs from the stored filter in letter case, action and flags. None of these
    // counts for equality, so it must still be found.
    TFilterRecord probe = MakeFilter(ftSubject, ctContains, "SALE", faKill);
    probe.Definition.Flags = ffKillByForce;
    EXPECT_EQ(f.FindEqual(probe), first.Id);
    EXPECT_EQ(f.FindEqual(MakeFilter(ftSubject, ctContains, "nothing", faKill)), -1);

    ASSERT_TRUE(f.DeleteAt(first.Id));
    EXPECT_EQ(f.FindEqual(probe), -1);
    ASSERT_TRUE(f.Append(probe));
    // The search works in both directions and finds the new copy, not the deleted record, whose
    // bytes still come first in the file.
    EXPECT_EQ(f.FindEqual(first), probe.Id);
    EXPECT_EQ(f.ReadFlagsAt(probe.Id), ffKillByForce);
    // "sale" now follows "cheap": a new record goes to the end and doesn't take the deleted one's
    // place.
    EXPECT_EQ(Values(ScanAll(f)), (std::vector<std::string>{"cheap", "sale"}));
}

TEST_F(FiltersFile, HitCountersAreKeptInPlace) {
    TFiltersFile f;
    TFilterRecord a = MakeFilter(ftSubject, ctContains, "a", faKill);
    TFilterRecord b = MakeFilter(ftSubject, ctContains, "b", faKill);
    b.HitCount = 10;
    ASSERT_TRUE(f.Append(a));
    ASSERT_TRUE(f.Append(b));
    // The calls alternate between the two records, so each has to seek its own place. b ends at 10
    // + 5 + 1 = 16, which also shows that the count stored by Append is added to, not replaced.
    ASSERT_TRUE(f.AddHits(b.Id, 5));
    ASSERT_TRUE(f.AddHits(a.Id, 2));
    ASSERT_TRUE(f.AddHits(b.Id, 1));
    EXPECT_EQ(f.ReadHitCountAt(a.Id), 2);
    EXPECT_EQ(f.ReadHitCountAt(b.Id), 16);
    auto records = ScanAll(f);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].HitCount, 16);
    EXPECT_EQ(records[1].Definition.ConditionText1, "b") << "nothing else of the record moved";
}

TEST_F(FiltersFile, UpdateDateComesFromTheSerial) {
    TFiltersFile f;
    // The first eight of ten digits are the date and the last two a counter, so 2004053199 is 31
    // May 2004. A serial of 0 means no update and gives MinDate, while digits that form no date,
    // such as month 13, give 0.
    struct Case {
        uint32_t serial;
        TDateTime date;
    } cases[] = {
        {0, MinDate},
        {2004050601u, EncodeDateTime(2004, 5, 6)},
        {2004053199u, EncodeDateTime(2004, 5, 31)},
        {2004130101u, 0},
        {123u, 0},  // "0000000123": no date
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(f.SetUpdateSerial(c.serial));
        // The serial is stored as given even when no date can be read from it.
        EXPECT_EQ(f.GetUpdateSerial(), c.serial);
        EXPECT_EQ(f.GetUpdateDate(), c.date) << c.serial;
    }
}

TEST_F(FiltersFile, SetComplainToForActionChangesOnlyThatAction) {
    TFiltersFile f;
    TFilterRecord complain1 = MakeFilter(ftSubject, ctContains, "one", faKillAfterComplaining);
    TFilterRecord kill = MakeFilter(ftSubject, ctContains, "two", faKill);
    // A value of its own on a filter with another action, to show that the change passes it by.
    kill.Definition.ActionExtInfo = 1;
    TFilterRecord complain2 = MakeFilter(ftSender, ctEquals, "three", faKillAfterComplaining);
    // The second condition and the hit count are filled in so that a rewrite that damages the rest
    // of the record is noticed.
    complain2.Definition.ConditionType2 = ctEquals;
    complain2.Definition.ConditionText2 = "example.com";
    complain2.HitCount = 4;
    ASSERT_TRUE(f.Append(complain1));
    ASSERT_TRUE(f.Append(kill));
    ASSERT_TRUE(f.Append(complain2));
    ASSERT_TRUE(f.SetComplainToForAction(faKillAfterComplaining, cmpAbuse | cmpPostmaster));
    auto records = ScanAll(f);
    ASSERT_EQ(records.size(), 3u);
    // The abuse and postmaster bits join to 12, which replaces the old value in both complaining
    // filters.
    EXPECT_EQ(records[0].Definition.ActionExtInfo, 12);
    EXPECT_EQ(records[1].Definition.ActionExtInfo, 1);
    EXPECT_EQ(records[2].Definition.ActionExtInfo, 12);
    EXPECT_EQ(records[2].Definition.ConditionText2, "example.com");
    EXPECT_EQ(records[2].HitCount, 4);
}

TEST_F(FiltersFile, ExportAndImportRoundTrip) {
    const std::string backup = dir / "Filters.bak";
    std::vector<TFilterRecord> mine;
    {
        TFiltersFile f;
        TFilterRecord wildcard = MakeFilter(ftMessageText, ctContains, "", faSpam);
        wildcard.Definition.Options = foWildcard;
        // The wildcard text goes through CompilePattern, so this filter carries a compiled Pattern
        // as well; the import must bring it over unchanged.
        ASSERT_TRUE(TGeneralFilterRecord::CompilePattern(wildcard.Definition, "v?agra*now"));
        TFilterRecord size = MakeFilter(ftSize, ctGreater, "", faPossibleSpam);
        size.Definition.Size1From = 500000;
        TFilterRecord user = MakeFilter(ftSubject, ctContains, "mine", faKill);
        user.HitCount = 9;
        user.UpdateNumber = 3;
        // r is a copy for each round, and it is stored after Append, so mine holds the records
        // with their Ids.
        for (auto r : {user, wildcard, size}) {
            ASSERT_TRUE(f.Append(r));
            mine.push_back(r);
        }
        // Two records that the export must leave out: one has the standard bit, the other a type
        // outside NonFriendFilterTypes.
        TFilterRecord standard = MakeFilter(ftSubject, ctContains, "standard", faKill, ffStandard);
        TFilterRecord friendEntry = MakeFilter(ftFriendAddress, ctEquals, "a@b.c", faAccept);
        ASSERT_TRUE(f.Append(standard));
        ASSERT_TRUE(f.Append(friendEntry));
        ASSERT_TRUE(f.SetUpdateSerial2(42));
        // Exported while f is open and without a Flush call before it, so writes still pending
        // must be in the copy too.
        EXPECT_TRUE(f.ExportFile(backup, NonFriendFilterTypes));
    }
    const std::string exported = ReadWholeFile(backup);
    EXPECT_EQ(exported.size(), 38u + 3 * 153u) << "only the user's own records of those types";
    EXPECT_EQ(U32At(exported, 21), 3u);
    EXPECT_EQ(U32At(exported, 34), 42u) << "the header travels with the backup";
    // Read-only from here on: for an ordinary user, an import that asked for write access would
    // fail.
    ASSERT_EQ(chmod(backup.c_str(), 0400), 0);

    TempFolder other;
    // Moves to an empty data folder, so g starts with a new file and the backup is its one source
    // of filters.
    UseFolder(other);
    TFiltersFile g;
    TFilterRecord sameOtherAction = MakeFilter(ftSubject, ctContains, "mine", faAccept);
    ASSERT_TRUE(g.Append(sameOtherAction));
    // The third argument decides whether filters are added, the fourth whether the file is sorted
    // afterwards. Of the three in the backup one is here already, so the count is 2.
    EXPECT_EQ(g.ImportFile(backup, NonFriendFilterTypes, false, false), 2) << "counting without adding";
    EXPECT_EQ(ScanAll(g).size(), 1u);
    EXPECT_EQ(g.ImportFile(backup, NonFriendFilterTypes, true, false), 2)
        << "the equal filter with another action is neither added nor counted";
    EXPECT_EQ(g.ImportFile(backup, NonFriendFilterTypes, true, false), 0);
    // A file that doesn't exist counts as nothing to import and gives 0, unlike a file that exists
    // but can't be opened, which gives -1.
    EXPECT_EQ(g.ImportFile(dir / "missing.bak", AllFilterTypes, true, true), 0);
    EXPECT_EQ(ReadWholeFile(backup), exported) << "the backup is only read";

    auto records = ScanAll(g);
    ASSERT_EQ(records.size(), 3u);
    // Record 0 is the filter that was here before. The imported ones follow in the backup's order,
    // so index 1 matches mine[1].
    EXPECT_TRUE(TGeneralFilterRecord::IsEqual(records[1].Definition, mine[1].Definition));
    EXPECT_EQ(records[1].Definition.Pattern, mine[1].Definition.Pattern);
    EXPECT_EQ(records[1].Definition.FilterActionType, faSpam);
    EXPECT_EQ(records[2].Definition.Size1From, 500000);
    EXPECT_EQ(records[2].HitCount, 0) << "imported filters start counting again";
}

TEST_F(FiltersFile, ImportFindsEqualFiltersWhateverTheirLetterCase) {
    const std::string backup = dir / "Filters.bak";
    {
        // The block closes f before its folder is removed. The backup lies in dir and outlives
        // both.
        TempFolder source;
        UseFolder(source);
        TFiltersFile f;
        TFilterRecord shouting = MakeFilter(ftSubject, ctContains, "FREE MONEY", faKill);
        TFilterRecord exact = MakeFilter(ftSender, ctContains, "Boss@Work", faAccept);
        // With this bit set, letter case counts, so "Boss@Work" and "boss@work" are two filters.
        // Without it "FREE MONEY" equals "free money".
        exact.Definition.Options = foCaseSensitive;
        // One letter shorter than the user's own text, so a comparison that stops at the shorter
        // length would wrongly call them equal.
        TFilterRecord other = MakeFilter(ftSubject, ctContains, "free mone", faKill);
        // shouting is stored twice, so the backup contains a duplicate of itself as well as of a
        // filter that is already here.
        for (auto r : {shouting, exact, other, shouting}) ASSERT_TRUE(f.Append(r));
        ASSERT_TRUE(f.ExportFile(backup, AllFilterTypes));
    }
    UseFolder(dir);
    TFiltersFile f;
    TFilterRecord quiet = MakeFilter(ftSubject, ctContains, "free money", faSpam);
    TFilterRecord exactOtherCase = MakeFilter(ftSender, ctContains, "boss@work", faAccept);
    exactOtherCase.Definition.Options = foCaseSensitive;
    ASSERT_TRUE(f.Append(quiet));
    ASSERT_TRUE(f.Append(exactOtherCase));
    EXPECT_EQ(f.ImportFile(backup, AllFilterTypes, true, false), 2)
        << "the case-sensitive sender and the shorter subject; the shouting one is here already, once";
    EXPECT_EQ(ScanAll(f).size(), 4u);
    EXPECT_EQ(f.ImportFile(backup, AllFilterTypes, true, false), 0);
}

TEST_F(FiltersFile, RecordsAreReadAfreshAndInTheirStoredFormSoAnImportAddsThemOnce) {
    // A backup of a sender with a domain, a sender with the wildcard bit
    // (no domain text), and a subject and a domain that fill their 64-byte
    // areas (written by another program: this one keeps at most 63 bytes).
    const std::string backup = dir / "Filters.bak";
    TFilterRecord domain = MakeFilter(ftSender, ctEquals, "alice", faSpam);
    domain.Definition.ConditionType2 = ctEquals;
    domain.Definition.ConditionText2 = "a.example";
    TFilterRecord wildcardBit = MakeFilter(ftSender, ctEquals, "bob", faKill);
    wildcardBit.Definition.ConditionType2 = ctEquals;
    wildcardBit.Definition.Options = foWildcard;
    // 63 characters are the most this program stores, which leaves the 64th byte of the area as
    // the closing zero. The patch further down overwrites that zero.
    TFilterRecord fullSubject = MakeFilter(ftSubject, ctContains, std::string(63, 's'), faKill);
    TFilterRecord fullDomain = MakeFilter(ftSender, ctContains, "carol", faKill);
    fullDomain.Definition.ConditionType2 = ctEquals;
    fullDomain.Definition.ConditionText2 = std::string(63, 'd');
    {
        TempFolder source;
        UseFolder(source);
        TFiltersFile f;
        for (auto r : {domain, wildcardBit, fullSubject, fullDomain}) ASSERT_TRUE(f.Append(r));
        ASSERT_TRUE(f.ExportFile(backup, AllFilterTypes));
    }
    std::string bytes = ReadWholeFile(backup);
    // Record k starts at 38 + k * 153. The patched bytes are therefore 344 + 6 + 63 = 413 in the
    // subject and 497 + 71 + 63 = 631 in the domain.
    constexpr size_t Data = 38, Size = 153, FirstArea = 6, SecondArea = 71;
    bytes[Data + 2 * Size + FirstArea + 63] = 's';
    bytes[Data + 3 * Size + SecondArea + 63] = 'd';
    WriteWholeFile(backup, bytes);

    UseFolder(dir);
    TFiltersFile f;
    // The user's own copy of the wildcard-bit filter, read after no other.
    ASSERT_TRUE(f.Append(wildcardBit));
    // In the backup the wildcard-bit sender follows one with the domain "a.example". If the reader
    // kept that text from the record before, the two copies of "bob" would differ and the count
    // would be 4.
    EXPECT_EQ(f.ImportFile(backup, AllFilterTypes, true, false), 3) << "the wildcard-bit sender is here already";
    // The full areas are cut to 63 characters when they are stored. Unless the same cut is made
    // before comparing, each further import would add them again.
    EXPECT_EQ(f.ImportFile(backup, AllFilterTypes, true, false), 0) << "nothing twice";
    const auto records = ScanAll(f);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].Definition.ConditionText2, "");
    EXPECT_EQ(records[1].Definition.ConditionText2, "a.example");
    EXPECT_EQ(records[2].Definition.ConditionText1, std::string(63, 's'));
    EXPECT_EQ(records[3].Definition.ConditionText2, std::string(63, 'd'));
}

TEST_F(FiltersFile, ImportOfADamagedBackupKeepsEveryRecordThatCanBeRead) {
    // A backup of four filters, damaged in the ways a copy or a disk damages
    // a file; every record still whole is imported.
    const std::string backup = dir / "Filters.bak";
    const std::vector<std::string> all{"one", "two", "three", "four"};
    std::string clean;
    {
        TempFolder source;
        UseFolder(source);
        TFiltersFile f;
        for (const std::string& value : all) {
            TFilterRecord r = MakeFilter(ftSubject, ctContains, value, faKill);
            ASSERT_TRUE(f.Append(r));
        }
        ASSERT_TRUE(f.ExportFile(backup, AllFilterTypes));
        clean = ReadWholeFile(backup);
    }
    constexpr size_t Data = 38, Size = 153;
    // Offset of record k, counted from 0: record(1) is 191.
    auto record = [&](int k) { return Data + k * Size; };
    struct Case {
        const char* damage;
        std::string bytes;
        std::vector<std::string> kept;
    };
    std::string endMarker = clean;
    // Breaks the first byte of the second record's end marker; its text stays readable, but the
    // record no longer counts as whole.
    endMarker[record(1) + 151] = 0;
    std::string status = clean;
    // Byte 2 of a record is its status, and 5 isn't a value the reader accepts.
    status[record(2) + 2] = 5;
    // After damage the reader has to find the next begin marker by itself. A false start must not
    // cost the record behind it: with a lone 79 63 before the last record, skipping a full 153
    // bytes from there would lose "four". The last case repeats the marker's first byte 700 times
    // and never completes it.
    const Case cases[] = {
        {"a stray byte after the header", clean.substr(0, Data) + "x" + clean.substr(Data), all},
        {"a stray byte between records", clean.substr(0, record(1)) + "\x79" + clean.substr(record(1)), all},
        {"a lone begin marker before the last", clean.substr(0, record(3)) + "\x79\x63" + clean.substr(record(3)),
         all},
        {"a broken end marker", endMarker, {"one", "three", "four"}},
        {"a bad status", status, {"one", "two", "four"}},
        {"a cut record in the middle", clean.substr(0, record(1) + 100) + clean.substr(record(2)),
         {"one", "three", "four"}},
        {"the last record cut", clean.substr(0, record(3) + 20), {"one", "two", "three"}},
        {"the header cut", clean.substr(0, 20), {}},
        {"random bytes", std::string(700, '\x79'), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.damage);
        // A new folder for each case, so nothing imported in one round can hide as a duplicate in
        // the next.
        TempFolder target;
        UseFolder(target);
        WriteWholeFile(backup, c.bytes);
        TFiltersFile f;
        EXPECT_EQ(f.ImportFile(backup, AllFilterTypes, true, false), static_cast<int>(c.kept.size()));
        EXPECT_EQ(Values(ScanAll(f)), c.kept);
        // The second import reads the same damaged bytes and must recognise each record it rescued
        // the first time.
        EXPECT_EQ(f.ImportFile(backup, AllFilterTypes, true, false), 0) << "nothing twice";
    }
    // The case folders are gone by now, so the data folder goes back to the one that the fixture
    // keeps.
    UseFolder(dir);
}

TEST_F(FiltersFile, TheFirstOpenMergesADamagedUserFileWhole) {
    {
        TempFolder source;
        UseFolder(source);
        TFiltersFile f;
        for (const char* value : {"mine 1", "mine 2", "mine 3"}) {
            TFilterRecord r = MakeFilter(ftSubject, ctContains, value, faKill);
            ASSERT_TRUE(f.Append(r));
        }
        // Sorting with true also writes Filters.usr, which is how the user file to be damaged is
        // made.
        ASSERT_EQ(f.Sort(true), filtering::TSortResult::Sorted);
        std::string user = ReadWholeFile(source / "Data/Filters.usr");
        user.insert(38 + 153, "?");  // one stray byte after the first record
        // Put in place before anything is opened in dir, because the merge happens at the first
        // open.
        WriteWholeFile(dir / "Data/Filters.usr", user);
    }
    UseFolder(dir);
    TFiltersFile f;
    // The stray byte doesn't stop the merge from being recorded as done, so it isn't tried again
    // at the next first open.
    EXPECT_TRUE(f.GetUserFiltersMerged());
    EXPECT_EQ(Values(ScanAll(f)), (std::vector<std::string>{"mine 1", "mine 2", "mine 3"}));
}

TEST_F(FiltersFile, ADateFilterWithDatesOutOfRangeIsRefused) {
    const std::string name = DataPath("Filters.dat");
    // Far too large, far too small, not a number, and just one past the limit. NaN fails every
    // ordered comparison, so a test that merely looks for values outside the range would let it
    // through.
    const double bad[] = {1e300, -1e300, std::numeric_limits<double>::quiet_NaN(), platform::kMaxDate + 1};
    {
        TFiltersFile f;
        TFilterRecord before = MakeFilter(ftSubject, ctContains, "before", faKill);
        ASSERT_TRUE(f.Append(before));
        for (double date : bad) {
            TFilterRecord r = MakeFilter(ftDate, ctLess, "", faKill);
            r.Definition.Date1From = r.Definition.Date1To = date;
            // Appending still succeeds with such a date; it is the reading side that refuses the
            // record.
            ASSERT_TRUE(f.Append(r));
        }
        // Just the upper end is out of range, so both dates have to be checked.
        TFilterRecord to = MakeFilter(ftDate, ctBetween, "", faKill);
        to.Definition.Date1From = 1000;
        to.Definition.Date1To = 1e300;
        ASSERT_TRUE(f.Append(to));
        TFilterRecord good = MakeFilter(ftDate, ctLess, "", faKill);
        // The limit itself is a valid date, and this filter must survive.
        good.Definition.Date1From = good.Definition.Date1To = platform::kMaxDate;
        ASSERT_TRUE(f.Append(good));
        TFilterRecord after = MakeFilter(ftSubject, ctContains, "after", faKill);
        ASSERT_TRUE(f.Append(after));
        ASSERT_TRUE(f.ExportFile(dir / "Filters.bak", AllFilterTypes));
    }
    TFiltersFile f;
    auto records = ScanAll(f);
    // Eight records were appended and five are refused. "after" shows that the scan goes on behind
    // them.
    ASSERT_EQ(records.size(), 3u) << "scans pass the refused filters over";
    EXPECT_EQ(records[1].Definition.Date1From, platform::kMaxDate);
    EXPECT_EQ(records[2].Definition.ConditionText1, "after");
    TempFolder other;
    UseFolder(other);
    TFiltersFile g;
    // An import applies the same rule as a scan and counts three filters, not eight.
    EXPECT_EQ(g.ImportFile(dir / "Filters.bak", AllFilterTypes, true, false), 3);
    UseFolder(dir);
}

TEST_F(FiltersFile, AFileTheUserPickedThatCannotBeOpenedIsAFailureForTheCaller) {
    const std::string backup = dir / "Filters.bak";
    {
        TFiltersFile f;
        TFilterRecord r = MakeFilter(ftSubject, ctContains, "x", faKill);
        ASSERT_TRUE(f.Append(r));
        ASSERT_TRUE(f.ExportFile(backup, AllFilterTypes));
        // A target that can't be created is reported by the return value, and the open filter file
        // isn't affected.
        EXPECT_FALSE(f.ExportFile(dir / "no such folder/Filters.bak", AllFilterTypes));
    }
    ASSERT_EQ(chmod(backup.c_str(), 0), 0);
    // Lets other users into the folder, so that the child fails at the file itself and not on the
    // way to it.
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
    // Opened before the fork, so the child inherits the open filter file and doesn't need the
    // rights to open it.
    TFiltersFile f;
    // Root reads anything: the import runs in a child that is "nobody".
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user id is given up, the process may no longer change its
        // group. Without root rights these calls fail, and code 100 tells the parent to skip the
        // test.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        const int count = f.ImportFile(backup, AllFilterTypes, true, false);
        const bool told = f.ImportError.find("Permission denied") != std::string::npos;
        // _exit leaves without destructors or exit handlers, so the child neither closes the
        // shared filter file nor removes the temporary folder or runs further tests. The result is
        // 0 just when the import gave -1 and the error text names the reason.
        _exit(count == -1 && told ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Checked before the exit code is read, since that code means something only after a normal
    // exit.
    ASSERT_TRUE(WIFEXITED(status)) << "no fatal end, no exception: status " << status;
    if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot become nobody";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(FiltersFile, ImportWithSortPutsTheNewFiltersIntoTheirGroups) {
    const std::string backup = dir / "Friends.bak";
    {
        TempFolder source;
        UseFolder(source);
        TFiltersFile f;
        TFilterRecord friendDomain = MakeFilter(ftFriendDomain, ctEquals, "friends.org", faAccept);
        ASSERT_TRUE(f.Append(friendDomain));
        ASSERT_TRUE(f.ExportFile(backup, FriendFilterTypes));
    }
    UseFolder(dir);
    TFiltersFile f;
    TFilterRecord kill = MakeFilter(ftSubject, ctContains, "kill", faKill);
    ASSERT_TRUE(f.Append(kill));
    EXPECT_EQ(f.ImportFile(backup, FriendFilterTypes, true, true), 1);
    // The import appends the friend domain behind "kill", and the sort then moves it in front,
    // because accepting filters come before kill filters.
    EXPECT_EQ(Values(ScanAll(f)), (std::vector<std::string>{"friends.org", "kill"}));
    EXPECT_FALSE(FileExists(DataPath("Filters.usr"))) << "an import's sort leaves the user file alone";
}

TEST_F(FiltersFile, SortWritesTheGroupsAndTheUserFile) {
    TFiltersFile f;
    // The entries are in no group order, so the expected sequence can come only from the sort.
    struct Entry {
        const char* value;
        uint8_t action;
        uint8_t flags;
    } entries[] = {
        {"possible", faPossibleSpam, 0},
        {"kill", faKill, ffStandard},
        {"spam", faSpam, 0},
        {"accept", faAccept, 0},
        {"forced", faKillAfterErrorMessage, ffKillByForce},
        {"ignored", faIgnore, 0},
        {"complain", faKillAfterComplaining, 0},
        {"deleted", faAccept, 0},
        {"friend", faAccept, 0},
        {"standard spam", faSpam, ffStandard},
    };
    int64_t deletedId = 0;
    for (const auto& e : entries) {
        // Just the "friend" entry gets an address type. It shares the accept action and so must
        // land in the same group as the subject filter.
        TFilterRecord r = MakeFilter(std::string(e.value) == "friend" ? ftFriendAddress : ftSubject, ctContains,
                                     e.value, e.action, e.flags);
        ASSERT_TRUE(f.Append(r));
        if (std::string(e.value) == "deleted") deletedId = r.Id;
    }
    ASSERT_TRUE(f.DeleteAt(deletedId));
    // true asks for the user file as well; the sorted main file is written either way.
    ASSERT_EQ(f.Sort(true), filtering::TSortResult::Sorted);
    // The groups are forced, accept, kill, spam and possible spam, and within a group the old
    // order stays, so "accept" is before "friend". Ten entries become eight: the deleted one goes,
    // and so does "ignored", since no group takes its action.
    EXPECT_EQ(Values(ScanAll(f)), (std::vector<std::string>{"forced", "accept", "friend", "kill", "complain", "spam",
                                                            "standard spam", "possible"}));
    const std::string dat = ReadWholeFile(DataPath("Filters.dat"));
    EXPECT_EQ(dat.size(), 38u + 8 * 153u);
    // The header's count matches the records that were written, not the ten that were appended.
    EXPECT_EQ(U32At(dat, 21), 8u);
    EXPECT_EQ(U32At(dat, 25), 0u);

    const std::string usr = ReadWholeFile(DataPath("Filters.usr"));
    EXPECT_EQ(usr.substr(0, 12), "bwkmkfilters");
    // Six of the eight: "kill" and "standard spam" carry the standard bit and stay out.
    EXPECT_EQ(U32At(usr, 21), 6u);
    ASSERT_EQ(usr.size(), 38u + 6 * 153u) << "exactly the records without the standard bit";
    std::vector<std::string> userValues;
    // Walks record by record and takes the first text, which starts at offset 6 and ends at the
    // first zero byte.
    for (size_t at = 38; at < usr.size(); at += 153) userValues.push_back(usr.substr(at + 6, usr.find('\0', at + 6) - at - 6));
    EXPECT_EQ(userValues, (std::vector<std::string>{"forced", "accept", "friend", "complain", "spam", "possible"}));
}

TEST_F(FiltersFile, SortDoesNothingWhileAnotherObjectHasTheFileOpenOrTheCopyCannotBeWritten) {
    TFiltersFile f;
    TFilterRecord spam = MakeFilter(ftSubject, ctContains, "spam", faSpam);
    TFilterRecord accept = MakeFilter(ftSubject, ctContains, "accept", faAccept);
    ASSERT_TRUE(f.Append(spam));
    ASSERT_TRUE(f.Append(accept));
    ASSERT_TRUE(f.Flush());
    {
        // A second object on the same file. Ids are offsets, and a sort moves records, so Ids held
        // by the other object would point at the wrong ones; the sort answers Busy and changes
        // nothing.
        TFiltersFile second;
        EXPECT_EQ(TFiltersFile::OpenCount(), 2);
        EXPECT_EQ(f.Sort(true), filtering::TSortResult::Busy);
    }
    EXPECT_EQ(Values(ScanAll(f)), (std::vector<std::string>{"spam", "accept"}));
    {
        // 16 bytes are less than the 38-byte header, so the copy fails at its start. The limit
        // ends with the block, and the sort after it works again.
        testsupport::FileSizeLimit full(16);  // a copy that cannot be written is another answer
        EXPECT_EQ(f.Sort(false), filtering::TSortResult::WriteFailed);
    }
    // The original order shows that a failed copy leaves the filter file as it was.
    EXPECT_EQ(Values(ScanAll(f)), (std::vector<std::string>{"spam", "accept"}));
    EXPECT_EQ(f.Sort(false), filtering::TSortResult::Sorted);
    EXPECT_EQ(Values(ScanAll(f)), (std::vector<std::string>{"accept", "spam"}));
}

TEST_F(FiltersFile, UserFiltersAreMergedOnceByTheFirstOpener) {
    // A "Filters.usr" with five user filters, written by a sort elsewhere.
    {
        TempFolder source;
        UseFolder(source);
        TFiltersFile f;
        for (int i = 0; i < 5; ++i) {
            // Even numbers accept and odd ones kill, so the sort regroups them as 0, 2, 4, 1, 3,
            // the order expected after the merge.
            TFilterRecord r = MakeFilter(ftSubject, ctContains, "user " + std::to_string(i), i % 2 ? faKill : faAccept);
            ASSERT_TRUE(f.Append(r));
        }
        ASSERT_EQ(f.Sort(true), filtering::TSortResult::Sorted);
        // Copied while no file is open in dir yet; the first opener there will find it.
        ASSERT_TRUE(platform::CopyFileReplacing(source / "Data/Filters.usr", dir / "Data/Filters.usr"));
    }
    UseFolder(dir);
    {
        TFiltersFile f;
        EXPECT_TRUE(f.GetUserFiltersMerged());
        EXPECT_EQ(Values(ScanSelected(f)), (std::vector<std::string>{"user 0", "user 2", "user 4", "user 1", "user 3"}));
        // Deletes a merged filter on purpose: a second merge would find it missing, add it again
        // and bring the count back to 5.
        ASSERT_TRUE(f.DeleteAt(ScanAll(f)[0].Id));
    }
    {
        TFiltersFile f;
        EXPECT_EQ(ScanAll(f).size(), 4u) << "the next first opener imports nothing";
    }
}

// The user's filters are merged by a first opener on the main thread only
// (where a failure may be told in a box): workers that open the file first,
// even several at once, leave the merge pending, and the main thread's next
// first open merges it once.
TEST_F(FiltersFile, WorkersOpeningFirstLeaveTheMergeToTheMainThread) {
    {
        TempFolder source;
        UseFolder(source);
        TFiltersFile f;
        for (int i = 0; i < 5; ++i) {
            TFilterRecord r = MakeFilter(ftSubject, ctContains, "user " + std::to_string(i), faKill);
            ASSERT_TRUE(f.Append(r));
        }
        ASSERT_EQ(f.Sort(true), filtering::TSortResult::Sorted);
        ASSERT_TRUE(platform::CopyFileReplacing(source / "Data/Filters.usr", dir / "Data/Filters.usr"));
    }
    UseFolder(dir);
    std::vector<std::thread> threads;
    // One slot for each thread, made in advance. No two threads write the same element and the
    // vector never grows, so no lock is needed, and the values are read after the joins.
    std::vector<size_t> seen(4);
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&seen, k] {
            TFiltersFile f;
            seen[k] = ScanAll(f).size();
        });
    for (auto& t : threads) t.join();
    // The workers see an empty filter file: they neither merge the user's filters nor wait for a
    // merge.
    for (size_t n : seen) EXPECT_EQ(n, 0u);
    // The count must be back at 0, otherwise the object made below wouldn't be a first opener and
    // would merge nothing.
    EXPECT_EQ(TFiltersFile::OpenCount(), 0);
    {
        TFiltersFile f;
        EXPECT_EQ(ScanAll(f).size(), 5u);
    }
    {
        TFiltersFile f;
        EXPECT_EQ(ScanAll(f).size(), 5u) << "merged once";
    }
    const std::string bytes = ReadWholeFile(DataPath("Filters.dat"));
    EXPECT_EQ(bytes.size(), 38u + 5 * 153u);
    // Byte 20 tells that the last closer finished cleanly, byte 33 that the merge is done.
    EXPECT_EQ(bytes[20], 1);
    EXPECT_EQ(bytes[33], 1);
}

TEST_F(FiltersFile, FirstOpenerPacksAFileLeftOpenAndKeepsTheSerialsWhenNothingWasLost) {
    const std::string name = DataPath("Filters.dat");
    {
        TFiltersFile f;
        TFilterRecord spam = MakeFilter(ftSubject, ctContains, "spam", faSpam);
        TFilterRecord accept = MakeFilter(ftSubject, ctContains, "accept", faAccept);
        // The default selection hides this type, so it shows whether the pack copies by what a
        // scan would display or by what can be read.
        TFilterRecord country = MakeFilter(ftCountry, ctNone, "country", faKill);
        TFilterRecord gone = MakeFilter(ftSubject, ctContains, "gone", faKill);
        ASSERT_TRUE(f.Append(spam));
        ASSERT_TRUE(f.Append(accept));
        ASSERT_TRUE(f.Append(country));
        ASSERT_TRUE(f.Append(gone));
        ASSERT_TRUE(f.DeleteAt(gone.Id));
        ASSERT_TRUE(f.SetUpdateSerial(2004050601u));
        ASSERT_TRUE(f.SetUpdateSerial2(58));
        ASSERT_TRUE(f.SetUserFiltersMerged(true));
    }
    std::string bytes = ReadWholeFile(name);
    // The last closer set this byte to 1. With 0 the next first opener takes the file for one that
    // was never closed and packs it.
    bytes[20] = 0;  // left open
    WriteWholeFile(name, bytes);
    {
        TFiltersFile f;
        // The deleted record is dropped by the pack but doesn't count as a loss, so both serials
        // and the merged flag carry over.
        EXPECT_EQ(f.GetUpdateSerial(), 2004050601u);
        EXPECT_EQ(f.GetUpdateSerial2(), 58u);
        EXPECT_TRUE(f.GetUserFiltersMerged());
        // 3 is the country type, which has to be named for the scan to show it.
        f.SelectCategories(TFilterTypeSet{0, 1, 2, 3}, true, true);
        EXPECT_EQ(Values(ScanSelected(f)), (std::vector<std::string>{"accept", "country", "spam"}))
            << "packed and sorted; a pack keeps records the scan would not show";
    }
    // Four records were written and one was deleted; the pack leaves three and no gap.
    EXPECT_EQ(ReadWholeFile(name).size(), 38u + 3 * 153u);
    // The pack writes the user file too, as a sort with true does.
    EXPECT_TRUE(FileExists(DataPath("Filters.usr")));
}

TEST_F(FiltersFile, PackThatDropsADamagedRecordStartsTheSerialsAgain) {
    const std::string name = DataPath("Filters.dat");
    {
        TFiltersFile f;
        for (const char* value : {"one", "two", "three"}) {
            TFilterRecord r = MakeFilter(ftSubject, ctContains, value, faKill);
            ASSERT_TRUE(f.Append(r));
        }
        ASSERT_TRUE(f.SetUpdateSerial(2004050601u));
        ASSERT_TRUE(f.SetUpdateSerial2(58));
    }
    std::string bytes = ReadWholeFile(name);
    // Both bytes are needed: this one makes the next opener pack the file, and the broken marker
    // makes the pack lose a record.
    bytes[20] = 0;
    bytes[38 + 153 + 151] = 0;  // the second record's end marker
    WriteWholeFile(name, bytes);
    TFiltersFile f;
    // Had both serials been kept, the file would claim an update level whose filters may no longer
    // all be there. At 0 it counts as never updated.
    EXPECT_EQ(f.GetUpdateSerial(), 0u);
    EXPECT_EQ(f.GetUpdateSerial2(), 0u);
    // The damaged record costs just itself; the one behind it is found again.
    EXPECT_EQ(Values(ScanAll(f)), (std::vector<std::string>{"one", "three"}));
}

TEST_F(FiltersFile, FileWithAWrongSignatureIsPackedWithFreshSerials) {
    const std::string name = DataPath("Filters.dat");
    {
        TFiltersFile f;
        TFilterRecord r = MakeFilter(ftSubject, ctContains, "kept", faKill);
        ASSERT_TRUE(f.Append(r));
        ASSERT_TRUE(f.SetUpdateSerial2(58));
    }
    std::string bytes = ReadWholeFile(name);
    // A change of letter case is enough, since the signature must match exactly. Byte 20 still
    // says the file was closed cleanly, so the signature alone causes the pack.
    bytes[0] = 'B';
    WriteWholeFile(name, bytes);
    TFiltersFile f;
    EXPECT_EQ(ReadWholeFile(name).substr(0, 12), "bwkmkfilters");
    // No record was lost here, yet the serial restarts: with a wrong signature the header's
    // numbers aren't carried over, while the records are still read.
    EXPECT_EQ(f.GetUpdateSerial2(), 0u);
    EXPECT_EQ(Values(ScanAll(f)), (std::vector<std::string>{"kept"}));
}
