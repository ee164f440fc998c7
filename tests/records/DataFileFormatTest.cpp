/*
 * Pins the stored form of headers, records and text fields by writing them to memory streams and
 * comparing the bytes with literals. Existing files depend on these widths, offsets and markers,
 * so a failure here means that files already written would be read wrongly. The tests also flip
 * single bytes to see which damage is noticed.
 */
#include <gtest/gtest.h>

#include "TestKinds.h"

using records::ReadFixedString;
using records::ReadLengthPrefixedString;
using records::TDataFileHeader;
using records::TFileCheckResult;
using records::TManyRecordsDataFileHeader;
using records::WriteFixedString;

using namespace platform;

namespace {
// Builds a header by hand, apart from the class under test: 16 bytes of signature, two 2-byte
// version numbers, the closed flag at offset 20, then two 4-byte counts at 21 and 25, 29 bytes
// together.
std::string HeaderBytes(const std::string& signature, uint16_t major, uint16_t minor, uint8_t closed) {
    TMemoryStream s;
    WriteFixedString(s, signature, 16);
    WriteU16(s, major);
    WriteU16(s, minor);
    WriteU8(s, closed);
    WriteU32(s, 0);
    WriteU32(s, 0);
    return s.Data();
}
}  // namespace

TEST(HeaderCheck, ChainSetsEveryFlagThatApplies) {
    struct Case {
        std::string signature;
        uint16_t major, minor;
        uint8_t closed;
        // The program's version is 1.0. The flags are set independently of each other, and a newer
        // file fails without any flag, so a caller has to look at the result and not just at the
        // flags.
        bool passes, mismatch, older, notClosed;
    } cases[] = {
        {kRandomSignature, 1, 0, 1, true, false, false, false},   // same version
        {kRandomSignature, 0, 9, 1, true, false, true, false},    // older passes, flagged
        {kRandomSignature, 1, 1, 1, false, false, false, false},  // newer minor: no flag
        {kRandomSignature, 2, 0, 1, false, false, false, false},  // newer major
        {"testrandomfile", 1, 0, 1, false, true, false, false},   // signature case differs
        {kRandomSignature, 1, 0, 0, false, false, false, true},   // left open
        {"Other", 0, 5, 0, false, true, true, true},              // all three at once
    };
    for (const auto& c : cases) {
        TMemoryStream s(HeaderBytes(c.signature, c.major, c.minor, c.closed));
        TTestRandomHeader header;
        header.Read(s);
        ASSERT_TRUE(s.Good());
        TFileCheckResult r;
        EXPECT_EQ(header.Check(r), c.passes) << c.signature << " " << c.major << "." << c.minor;
        EXPECT_EQ(r.SignatureMismatch, c.mismatch);
        EXPECT_EQ(r.OlderVersion, c.older);
        EXPECT_EQ(r.NotClosedCleanly, c.notClosed);
        // The file's version is reported even when the check fails.
        EXPECT_EQ(r.FileMajor, c.major);
        EXPECT_EQ(r.FileMinor, c.minor);
    }
}

TEST(HeaderCheck, HeaderLayoutAndInPlaceFields) {
    TMemoryStream s;
    TTestRandomHeader header;
    header.RecordCount = 3;
    header.Write(s);
    // The first 21 bytes run up to and including the closed flag, which a fresh header writes as
    // 0. The record count 3 follows with its low byte first, then a deleted count of 0.
    EXPECT_EQ(s.Data(), HeaderBytes(kRandomSignature, 1, 0, 0).substr(0, 21) + std::string("\x03\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(header.DataOffset, 29);
    // Each in-place write may touch only its own field: the record count read at the end is still
    // 3, although the fields on both sides of it were overwritten.
    TDataFileHeader::WriteClosedFlag(s, 1);
    TManyRecordsDataFileHeader::WriteDeletedCount(s, 0x01020304);
    EXPECT_EQ(s.Data()[20], 1);
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadDeletedCount(s), 0x01020304u);
    EXPECT_EQ(TManyRecordsDataFileHeader::ReadRecordCount(s), 3u);
}

TEST(RecordFraming, RandomRecordBytesAndScanValidity) {
    TMemoryStream s;
    TTestRandomRecord r;
    r.Id = 7;
    r.Value = 0x11223344;
    r.Write(s);
    // 13 bytes: begin marker 79 63, status 0, id and value as 4 bytes each with the low byte
    // first, end marker 7A 63.
    EXPECT_EQ(s.Data(), std::string("\x79\x63\x00\x07\x00\x00\x00\x44\x33\x22\x11\x7A\x63", 13));

    // The scan judges a random record by its markers and status alone.
    std::string damaged = s.Data();
    // Byte 12 is the second half of the end marker. All bytes are still there, so the stream stays
    // good and only IsValid reports the damage.
    damaged[12] = 0x00;
    TMemoryStream d(damaged);
    TTestRandomRecord scan;
    scan.ReadForScan(d);
    EXPECT_TRUE(d.Good());
    EXPECT_FALSE(scan.IsValid());

    std::string status5 = s.Data();
    // Byte 2 is the status. With both markers intact, a value of 5 alone makes the record invalid.
    status5[2] = 5;
    TMemoryStream five(status5);
    TTestRandomRecord statusRecord;
    statusRecord.Read(five);
    EXPECT_FALSE(statusRecord.IsValid());
}

TEST(RecordFraming, SequentialIdIsThePosition) {
    TMemoryStream s;
    // A position other than 0 makes it visible that the id is taken from where the record starts.
    s.Seek(40);
    TTestTextRecord r;
    r.Text = "abc";
    r.Write(s);
    // The id is not stored. The text field begins at 43, which is 40 plus two marker bytes and one
    // status byte, and Read finds the id again from the position.
    EXPECT_EQ(r.Id, 40);
    // "abc" is stored as 4, 'a', 'b', 'c', 0.
    EXPECT_EQ(s.Data().substr(43, 6), std::string("\x04\x00" "abc\x00", 6));
    TTestTextRecord back;
    s.Seek(40);
    back.Read(s);
    EXPECT_EQ(back.Id, 40);
    EXPECT_EQ(back.Text, "abc");
    EXPECT_TRUE(back.IsValid());
    s.SetFailed();
    r.Write(s);
    // A write to a failed stream has no position to take an id from, so the old 40 is replaced by
    // -1.
    EXPECT_EQ(r.Id, -1);
}

TEST(TextFields, FixedAndLengthPrefixedForms) {
    TMemoryStream s;
    WriteFixedString(s, "", 8);
    EXPECT_EQ(s.Data(), std::string(8, '\0'));
    TMemoryStream sig;
    // 15 characters are the most a 16-byte field holds, since one zero byte has to remain.
    WriteFixedString(sig, "123456789012345", 16);
    sig.Seek(0);
    EXPECT_EQ(ReadFixedString(sig, 16), "123456789012345");
    // Too long: cut so a zero byte stays, never inside a UTF-8 sequence.
    TMemoryStream cut;
    // One byte is kept for the zero, which leaves five. The fifth would be the first half of a
    // two-byte character, so the text ends after "abcd" and two zeros fill the field.
    WriteFixedString(cut, "abcd\xC3\xA9", 6);
    EXPECT_EQ(cut.Data(), std::string("abcd\0\0", 6));
    TMemoryStream empty(std::string("\0\0", 2));
    std::string text = "old";
    ReadLengthPrefixedString(empty, text);
    EXPECT_EQ(text, "");
    // The prefix promises 5 bytes but 2 follow. The stream fails and the target keeps its old text
    // instead of a piece of the new one.
    TMemoryStream shortText(std::string("\x05\x00" "ab", 4));
    text = "kept";
    ReadLengthPrefixedString(shortText, text);
    EXPECT_EQ(text, "kept");
    EXPECT_TRUE(shortText.Failed());
}
