/*
 * Loads, stores and checks the header at the start of a record file, and holds the text codecs for
 * fixed-width and length-prefixed fields. A header object is filled by Read, after which the
 * checks compare its members with what the program expects and note their findings in a shared
 * TFileCheckResult. Derived headers call the base version first and then handle their own fields,
 * so the stored order follows the class order. The static methods bypass the object and touch a
 * single field in the file.
 */
#include "records/DataFileHeader.h"

#include <cstring>
#include <vector>

#include "platform/Utf8.h"
#include "records/CommonProcs.h"
#include "records/SharedProcs.h"

using namespace platform;

namespace records {

bool TFileHeader::Check(TFileCheckResult& result) {
    result.FileMajor = FileMajor;
    result.FileMinor = FileMinor;
    // A file at 1.0 under a program at 1.1 sets OlderVersion and still passes; a file at 2.0
    // fails.
    int c = CompareVersion2(FileMajor, FileMinor, ProgramMajor, ProgramMinor);
    if (c < 0) result.OlderVersion = true;
    return c <= 0;
}

bool TDataFileHeader::Check(TFileCheckResult& result) {
    bool ok = true;
    if (!ClosedCleanly) {
        result.NotClosedCleanly = true;
        ok = false;
    }
    // Kept in its own variable so the version check runs even when ok is already false. Folded
    // into the return after ok, it would be skipped and the file's version never reported.
    bool below = TFileHeader::Check(result);
    return ok && below;
}

bool TDataFileHeader::CheckKind(TFileCheckResult& result) {
    bool ok = true;
    if (Signature != kindSignature_) {
        result.SignatureMismatch = true;
        ok = false;
    }
    bool below = TDataFileHeader::Check(result);
    return ok && below;
}

void TDataFileHeader::Read(TStream& stream) {
    stream.Clear();
    stream.Seek(0);
    ReadFixedString(stream, SignatureWidth, Signature);
    platform::Read(stream, FileMajor);
    platform::Read(stream, FileMinor);
    ClosedCleanly = ReadBool(stream, ClosedCleanly);
}

void TDataFileHeader::Write(TStream& stream) {
    stream.Clear();
    stream.Seek(0);
    WriteFixedString(stream, Signature, SignatureWidth);
    // The file's version goes out, not the program's. They are equal after construction, but once
    // Read has run a rewrite keeps the version the file had.
    WriteU16(stream, FileMajor);
    WriteU16(stream, FileMinor);
    WriteBool(stream, ClosedCleanly);
}

void TDataFileHeader::WriteClosedFlag(TStream& stream, uint8_t flag) { WriteU8At(stream, ClosedFlagOffset, flag); }

void TManyRecordsDataFileHeader::Read(TStream& stream) {
    TDataFileHeader::Read(stream);
    // After a failed base read the counts keep their earlier values.
    if (stream.Good()) {
        platform::Read(stream, RecordCount);
        platform::Read(stream, DeletedCount);
    }
}

void TManyRecordsDataFileHeader::Write(TStream& stream) {
    TDataFileHeader::Write(stream);
    if (stream.Good()) {
        WriteU32(stream, RecordCount);
        WriteU32(stream, DeletedCount);
    }
}

void TManyRecordsDataFileHeader::WriteForCopy(TStream& stream, uint32_t count) {
    // The counts are set in the object itself, so it describes the copy afterwards. The other
    // fields are written as they stand.
    RecordCount = count;
    DeletedCount = 0;
    Write(stream);
}

uint32_t TManyRecordsDataFileHeader::ReadRecordCount(TStream& stream) { return ReadU32At(stream, RecordCountOffset); }

void TManyRecordsDataFileHeader::WriteRecordCount(TStream& stream, uint32_t count) {
    WriteU32At(stream, RecordCountOffset, count);
}

uint32_t TManyRecordsDataFileHeader::ReadDeletedCount(TStream& stream) { return ReadU32At(stream, DeletedCountOffset); }

void TManyRecordsDataFileHeader::WriteDeletedCount(TStream& stream, uint32_t count) {
    WriteU32At(stream, DeletedCountOffset, count);
}

std::string StoredFixedString(const std::string& text, int width) {
    if (width <= 0) return {};
    // Without a zero byte, find gives npos and substr takes the whole text. One byte is kept back
    // for the terminator: at width 8, "abcdefghij" becomes "abcdefg".
    return Utf8Truncate(text.substr(0, text.find('\0')), static_cast<size_t>(width - 1));
}

void WriteFixedString(TStream& stream, const std::string& text, int width) {
    if (width <= 0) return;
    std::vector<char> buffer(static_cast<size_t>(width), '\0');
    const std::string t = StoredFixedString(text, width);
    // The copy is at most width - 1 bytes, so it fits and the zeros after it pad the field.
    std::memcpy(buffer.data(), t.data(), t.size());
    stream.WriteBytes(buffer.data(), buffer.size());
}

std::string ReadFixedString(TStream& stream, int width, const std::string& fallback) {
    std::string target = fallback;
    ReadFixedString(stream, width, target);
    return target;
}

void ReadFixedString(TStream& stream, int width, std::string& target) {
    if (width <= 0) return;
    std::vector<char> buffer(static_cast<size_t>(width));
    if (!stream.ReadBytes(buffer.data(), buffer.size())) return;
    // The field may hold no zero byte, so strnlen stops at its end. Sixteen filled bytes at width
    // 16 come back as at most 15.
    target = StoredFixedString(std::string(buffer.data(), strnlen(buffer.data(), buffer.size())), width);
}

void WriteLengthPrefixedString(TStream& stream, const std::string& text) {
    // 65534 bytes plus the zero byte make 65535, the largest length the 16-bit prefix can hold.
    std::string t = Utf8Truncate(text.substr(0, text.find('\0')), 65534);
    WriteU16(stream, static_cast<uint16_t>(t.size() + 1));
    t.push_back('\0');
    stream.WriteBytes(t.data(), t.size());
}

void ReadLengthPrefixedString(TStream& stream, std::string& target) {
    uint16_t n = ReadU16(stream);
    if (stream.Failed()) return;
    // The writer stores at least 1, even for an empty text. A zero prefix is read as empty, with
    // no terminator after it.
    if (n == 0) {
        target.clear();
        return;
    }
    std::vector<char> buffer(n);
    if (!stream.ReadBytes(buffer.data(), buffer.size())) return;
    target.assign(buffer.data(), strnlen(buffer.data(), buffer.size()));
}

int32_t StrToIntDefault(const std::string& text, int32_t fallback) {
    try {
        return StrToIntOrRaise(text);
    } catch (const EConvertError&) {
        return fallback;
    }
}

}  // namespace records
