#pragma once
// One message seen on a POP3 server, as an inbox keeps it: when it was
// fetched, whether it was read, its mark and the reason for it, priority,
// date, size, UIDL, the decoded header, the text parts and the attachments
// (saved to files). A sequential record: its id is the file position it was
// last read from or written to, and its status byte is its folder.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/DateTime.h"
#include "platform/HeaderList.h"
#include "records/DataFileRecord.h"
#include "records/RecordFields.h"

namespace filtering {

// Folders of a message (its status byte).
constexpr uint8_t MessageStatusInbox = 0;
constexpr uint8_t MessageStatusDeleted = 1;
constexpr uint8_t MessageStatusKilled = 2;

// Bits of the mark word.
constexpr uint16_t MessageKindFriend = 1;
constexpr uint16_t MessageKindPossibleSpam = 2;
constexpr uint16_t MessageKindSpam = 4;
constexpr uint16_t MessageKindComplaintSent = 8;
constexpr uint16_t MessageKindErrorSent = 16;

// A kill on the server that has not been committed yet, kept in the high
// bits of the mark word (the marks above use only the low five): set before
// the DELE goes out, cleared when the message is marked killed, so that a
// kill cut short (the program ended, the server refused) is tried again by
// the next check of the account. Beside the pending bit: whether the user
// asked for the kill (a filter's otherwise), the action (3 kill, 4 after
// complaining, 5 after an error message) and the complaint recipients.
constexpr uint16_t MessageKindKillPending = 0x8000;
constexpr uint16_t MessageKindKillByUser = 0x4000;
constexpr uint16_t MessageKindKillActionMask = 0x3000;  // the action - 3
constexpr int MessageKindKillActionShift = 12;
constexpr uint16_t MessageKindKillRecipientMask = 0x03E0;  // the recipient bits 1 to 16
constexpr int MessageKindKillRecipientShift = 5;
constexpr uint16_t MessageKindKillBits =
    MessageKindKillPending | MessageKindKillByUser | MessageKindKillActionMask | MessageKindKillRecipientMask;

// The bits of a pending kill (action 3, 4 or 5; any other is taken as 3).
constexpr uint16_t PendingKillBits(uint8_t action, uint16_t recipients, bool byUser) {
    const unsigned a = action >= 3 && action <= 5 ? action - 3u : 0u;
    return static_cast<uint16_t>(MessageKindKillPending | (byUser ? MessageKindKillByUser : 0) |
                                 (a << MessageKindKillActionShift) |
                                 ((recipients & 0x1Fu) << MessageKindKillRecipientShift));
}
constexpr bool IsKillPending(uint16_t kind) { return (kind & MessageKindKillPending) != 0; }
constexpr uint8_t PendingKillAction(uint16_t kind) {
    const unsigned a = (kind & MessageKindKillActionMask) >> MessageKindKillActionShift;
    return static_cast<uint8_t>(3u + (a > 2u ? 0u : a));
}
constexpr uint16_t PendingKillRecipients(uint16_t kind) {
    return static_cast<uint16_t>((kind & MessageKindKillRecipientMask) >> MessageKindKillRecipientShift);
}
constexpr bool PendingKillByUser(uint16_t kind) { return (kind & MessageKindKillByUser) != 0; }

// What ReadSelectedTexts loads.
constexpr uint8_t ReadUidlText = 1;
constexpr uint8_t ReadHeaderText = 2;
constexpr uint8_t ReadChosenPartText = 4;
constexpr uint8_t ReadAllPartTexts = 8;
constexpr uint8_t ReadAttachmentTexts = 16;
// The sets callers pass.
constexpr uint8_t ReadHeaderOnly = ReadHeaderText;
constexpr uint8_t ReadHeaderAndChosenPart = ReadHeaderText | ReadChosenPartText;
constexpr uint8_t ReadHeaderAndParts = ReadHeaderText | ReadChosenPartText | ReadAllPartTexts;
constexpr uint8_t ReadEverything = ReadUidlText | ReadHeaderText | ReadChosenPartText | ReadAllPartTexts | ReadAttachmentTexts;
constexpr uint8_t ReadUidlOnly = ReadUidlText;

constexpr size_t MaxReasonLength = 127;
constexpr size_t MaxHeaderLength = 65534;  // also the UIDL and part headers
// The size stored for a message whose size is not known.
constexpr uint32_t UnknownMessageSize = 0xFFFFFFFFu;

struct TTextPartInfo {
    uint16_t headerLength = 1;
    uint32_t bodyLength = 1;
    std::string header;  // the part's own header lines, CRLF-separated, decoded
    std::string body;
};

struct TAttachmentPartInfo {
    uint16_t headerLength = 1;
    uint16_t pathLength = 1;
    std::string header;
    std::string path;  // where the attachment was saved
};

class TMessageRecord : public records::TSequentialDataFileRecord {
public:
    // Offsets of the fixed fields from the record's first byte.
    static constexpr int DownloadTimeOffset = 3;
    static constexpr int ReadFlagOffset = 11;
    static constexpr int KindOffset = 12;
    static constexpr int ReasonOffset = 14;
    static constexpr int ReasonWidth = 128;
    static constexpr int ChosenPartOffset = 161;
    static constexpr int FixedSize = 165;

    std::unique_ptr<records::TDataFileRecord> CreateEmpty() const override;
    void Read(platform::TStream& stream) override;
    void Write(platform::TStream& stream) override;
    bool IsStatusValid() const override;
    // The fixed fields and length tables; the texts are skipped.
    void ReadForScan(platform::TStream& stream) override { ReadSkippingTexts(stream); }
    // Read whole, the record is whole when each of its counted texts ends in
    // its one zero byte (the writer stores none inside a text) at the length
    // it is stored with, and both its times are dates: a torn write's zeros
    // or older bytes inside a text cut it short.
    bool ReadWhole(platform::TStream& stream) override;
    void ReadSkippingTexts(platform::TStream& stream);
    void ReadSelectedTexts(platform::TStream& stream, uint8_t flags);

    // Field patchers for the record that starts at the stream's position.
    static void WriteDownloadTimeAt(platform::TStream& stream, platform::TDateTime time);
    static bool ReadReadFlagAt(platform::TStream& stream);
    static void WriteReadFlagAt(platform::TStream& stream, uint8_t flag);
    static uint16_t ReadKindAt(platform::TStream& stream);
    static void WriteKindAt(platform::TStream& stream, uint16_t kind);
    static void WriteReasonAt(platform::TStream& stream, const std::string& reason);
    static void WriteChosenPartAt(platform::TStream& stream, uint16_t part);

    void SetStatus(uint8_t status) { Status = status; }
    uint8_t GetStatus() const { return Status; }
    void SetReason(const std::string& text);
    void SetUidl(const std::string& text);
    void SetHeaderText(const std::string& text);
    void AssignHeader(const std::string& text);
    void AddPart(TTextPartInfo part);
    void AddAttachment(TAttachmentPartInfo attachment);
    int GetPartCount() const { return static_cast<int>(textParts.size()); }
    int GetAttachmentCount() const { return static_cast<int>(attachments.size()); }
    // Clears every text and list and the fixed fields (status 0).
    void Clear();

    // Every header line of the name (ignoring case), unfolded and trimmed,
    // joined with CRLF in header order; "" when there is none.
    std::string GetHeaderValue(const std::string& name) const;
    std::string GetFrom() const { return GetHeaderValue("From"); }
    std::string GetTo() const { return GetHeaderValue("To"); }
    std::string GetCc() const { return GetHeaderValue("Cc"); }
    std::string GetSubject() const { return GetHeaderValue("Subject"); }
    std::string GetContentType() const { return GetHeaderValue("Content-Type"); }
    // Part is 0-based.
    std::string GetPartContentType(int part, const std::string& defaultType) const;
    bool IsPartCompressible(int part, const std::string& defaultType) const;
    bool IsPartFormattable(int part, const std::string& defaultType) const;
    bool HasCompressiblePart() const;
    bool HasFormattablePart() const;

    std::string GetAllPartsText() const;
    std::string GetAllPartsCompressedText() const;
    std::string GetChosenPartText() const;
    std::string GetChosenPartFormattedText() const;
    std::string GetFullText() const;
    std::string GetFullFormattedText() const;

    const platform::THeaderList& HeaderList() const { return headerList; }

    platform::TDateTime downloadTime = 0;
    bool read = false;
    uint16_t kind = 0;
    std::string reason;
    uint8_t priority = 2;
    platform::TDateTime messageDate = 0;
    uint32_t size = 0;
    uint16_t uidlLength = 1;
    uint16_t headerLength = 1;
    uint16_t chosenPart = 0;  // 1-based; 0 none
    std::string uidl;
    std::string header;
    std::vector<TTextPartInfo> textParts;
    std::vector<TAttachmentPartInfo> attachments;

private:
    // The fixed fields and both length tables (after marker and status);
    // false when the stream failed.
    bool FixedPart(records::TRecordFields& io);
    std::string FullText(bool formatted) const;

    platform::THeaderList headerList;
};

// The folder index (0 inbox, 1 deleted, 2 killed) of a status.
uint8_t MessageStatusToFolder(uint8_t status);
// The lines joined with CRLF (none after the last), encoded words decoded.
std::string DecodeHeaderLines(const std::vector<std::string>& lines);
// The same decoding of one header text.
std::string DecodeHeaderText(const std::string& text);

}  // namespace filtering
