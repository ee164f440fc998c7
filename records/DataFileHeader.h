#pragma once
// The common header of every record file:
//   0  signature, 16 bytes, zero-padded text
//   16 major version, 16-bit
//   18 minor version, 16-bit
//   20 closed-cleanly flag, 1 byte
//   21 many-record files: record count, 32-bit   25: deleted count, 32-bit
// followed by the file kind's own extra fields.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Stream.h"

namespace records {

// What a header check found; the file's repair operation receives it.
struct TFileCheckResult {
    bool SignatureMismatch = false;
    bool OlderVersion = false;
    bool NotClosedCleanly = false;
    // The file ends inside a record (cut short) or in bytes that are no record.
    bool DamagedTail = false;
    uint16_t FileMajor = 0;
    uint16_t FileMinor = 0;
};

class TFileHeader {
public:
    TFileHeader(uint16_t major, uint16_t minor)
        : ProgramMajor(major), ProgramMinor(minor), FileMajor(major), FileMinor(minor) {}
    virtual ~TFileHeader() = default;

    // Passes when the file's version is not newer than the program's; sets
    // OlderVersion for an older one and reports the file's version.
    virtual bool Check(TFileCheckResult& result);

    uint16_t ProgramMajor;  // the version this program writes
    uint16_t ProgramMinor;
    uint16_t FileMajor;     // the version read from the file
    uint16_t FileMinor;
};

class TDataFileHeader : public TFileHeader {
public:
    static constexpr int SignatureWidth = 16;
    static constexpr int64_t ClosedFlagOffset = 20;

    TDataFileHeader(uint16_t major, uint16_t minor, std::string signature)
        : TFileHeader(major, minor), Signature(signature), kindSignature_(std::move(signature)) {}

    // Fails (setting NotClosedCleanly) for a file left open, then the
    // version check; both always run.
    bool Check(TFileCheckResult& result) override;
    // A new header of the same kind as its constructor leaves it.
    virtual std::unique_ptr<TDataFileHeader> CreateEmpty() const = 0;
    virtual void Read(platform::TStream& stream);
    virtual void Write(platform::TStream& stream);

    static void WriteClosedFlag(platform::TStream& stream, uint8_t flag);

    std::string Signature;
    bool ClosedCleanly = false;
    int DataOffset = 21;

protected:
    // The kind's own check: the signature read must be the kind's, compared
    // case-sensitively; then the checks below, all of them.
    bool CheckKind(TFileCheckResult& result);

private:
    std::string kindSignature_;
};

class TManyRecordsDataFileHeader : public TDataFileHeader {
public:
    static constexpr int64_t RecordCountOffset = 21;
    static constexpr int64_t DeletedCountOffset = 25;

    TManyRecordsDataFileHeader(uint16_t major, uint16_t minor, std::string signature)
        : TDataFileHeader(major, minor, std::move(signature)) {
        DataOffset += 8;
    }
    void Read(platform::TStream& stream) override;
    void Write(platform::TStream& stream) override;
    // Writes the header of a new copy that holds `count` records, none deleted.
    void WriteForCopy(platform::TStream& stream, uint32_t count);

    // The counts kept in the file itself, read and written in place.
    static uint32_t ReadRecordCount(platform::TStream& stream);
    static void WriteRecordCount(platform::TStream& stream, uint32_t count);
    static uint32_t ReadDeletedCount(platform::TStream& stream);
    static void WriteDeletedCount(platform::TStream& stream, uint32_t count);

    uint32_t RecordCount = 0;
    uint32_t DeletedCount = 0;
};

// Fixed-width text: the text's bytes and zero bytes up to `width`; at most
// width - 1 bytes of text are kept (never splitting a UTF-8 sequence).
void WriteFixedString(platform::TStream& stream, const std::string& text, int width);
// What WriteFixedString keeps of a text.
std::string StoredFixedString(const std::string& text, int width);
// Reads `width` bytes and takes the text up to the first zero byte in the
// form WriteFixedString stores it (a text that fills the field is cut as a
// write would cut it); on a failed read the result is the fallback.
std::string ReadFixedString(platform::TStream& stream, int width, const std::string& fallback = "");
void ReadFixedString(platform::TStream& stream, int width, std::string& target);

// Length-prefixed text: 16-bit N = length + 1, then the text and a zero byte.
// Texts longer than 65534 bytes are cut.
void WriteLengthPrefixedString(platform::TStream& stream, const std::string& text);
// Leaves the target alone when the read fails.
void ReadLengthPrefixedString(platform::TStream& stream, std::string& target);

// The integer value of a decimal text by StrToIntOrRaise, or the fallback
// when it does not convert.
int32_t StrToIntDefault(const std::string& text, int32_t fallback);

}  // namespace records
