/*
 * Turns a message into the bytes of one inbox record and back, patches single fields of a stored
 * record in place, and builds the texts shown from a record in memory. A record is the base
 * class's part, fields of fixed width, a table of lengths for the parts and attachments, then the
 * texts in the order of their lengths, and an end marker. Writing, reading and the patch offsets
 * all depend on this one order. Failure travels in the stream: once it has failed, the remaining
 * steps of a read do nothing, and the caller tests the stream. The questions about the message
 * look at memory alone, so a part whose text was skipped in reading counts as empty.
 */
#include "filtering/MessageRecord.h"

#include <algorithm>
#include <cstring>

#include "filtering/FilterTexts.h"
#include "filtering/MessageTextCompressor.h"
#include "filtering/MessageTextFormatter.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/MailHeader.h"
#include "platform/StringTable.h"
#include "platform/Utf8.h"
#include "records/CommonProcs.h"
#include "records/DataFileHeader.h"
#include "records/RecordFields.h"

using records::ReadFieldHere;
using records::StringsTextWithoutLastBreak;
using records::TDataFileRecord;
using records::TRecordFields;
using records::TSequentialDataFileRecord;
using records::WriteFieldHere;
using records::WriteFixedString;

using namespace platform;

namespace filtering {

namespace {

// The stored length counts a closing zero byte, so "abc" gives 4 and an empty text 1. A text
// longer than MaxHeaderLength gets the length of its cut form, and WriteCounted cuts it to match.
uint16_t Length16(const std::string& text) { return static_cast<uint16_t>(std::min(text.size(), MaxHeaderLength) + 1); }

// Writes exactly `length` bytes: the text (cut to fit) and zero bytes.
// Written from the text itself: a copy would hold a long text twice more.
void WriteCounted(TStream& s, const std::string& text, uint32_t length) {
    // Without this test, length - 1 below would wrap round to a huge number.
    if (length == 0) return;
    // The last byte is kept for the closing zero: a length of 4 takes at most 3 bytes of a 10-byte
    // text.
    const size_t kept = std::min<size_t>(text.size(), length - 1);
    s.WriteBytes(text.data(), kept);
    static const char zeros[256] = {};
    // Fills up to the promised length, in pieces of at most 256 bytes: 600 missing bytes go out as
    // 256, 256 and 88. At least one zero is written, since kept is below length.
    for (size_t left = length - kept; left > 0;) {
        const size_t n = std::min(left, sizeof zeros);
        s.WriteBytes(zeros, n);
        left -= n;
    }
}

// Reads a text stored in `length` bytes (up to its first zero byte). A length
// beyond the end of the stream fails the read without allocating it.
bool ReadCounted(TStream& s, uint32_t length, std::string& target) {
    if (s.Failed()) return false;
    if (length == 0) {
        target.clear();
        return true;
    }
    if (static_cast<int64_t>(length) > s.Size() - s.Position()) {
        s.SetFailed();
        return false;
    }
    std::string bytes(length, '\0');
    if (!s.ReadBytes(bytes.data(), length)) return false;
    // The search for the zero byte is bounded by the length, so damaged bytes without one are
    // taken whole. On a failed read the target keeps what it held.
    target.assign(bytes.data(), strnlen(bytes.data(), length));
    return true;
}

// Moves past a text by its stored length, so that the next one is read from its own start. On a
// failed stream the position is left alone.
void SkipCounted(TStream& s, uint32_t length) {
    if (s.Good()) s.SeekRelative(length);
}

}  // namespace

std::unique_ptr<TDataFileRecord> TMessageRecord::CreateEmpty() const { return std::make_unique<TMessageRecord>(); }

// DeletedStatus is accepted beside the three folders, so a record carrying it can still be read
// through to its end marker. Any other value makes ReadSelectedTexts fail the stream.
bool TMessageRecord::IsStatusValid() const {
    return Status == MessageStatusInbox || Status == MessageStatusDeleted || Status == MessageStatusKilled ||
           Status == DeletedStatus;
}

void TMessageRecord::Clear() {
    Status = 0;
    downloadTime = 0;
    read = false;
    kind = 0;
    reason.clear();
    priority = 2;
    messageDate = 0;
    size = 0;
    chosenPart = 0;
    uidl.clear();
    // An empty text has length 1, not 0, for its closing zero byte.
    uidlLength = 1;
    header.clear();
    headerLength = 1;
    headerList.Clear();
    textParts.clear();
    attachments.clear();
}

void TMessageRecord::Write(TStream& s) {
    TSequentialDataFileRecord::Write(s);
    if (s.Failed()) return;
    // The lengths stand in the file before the texts, so they are all worked out from the present
    // texts first. Values left from an earlier read would not match texts changed since.
    uidlLength = Length16(uidl);
    headerLength = Length16(header);
    for (auto& p : textParts) {
        p.headerLength = Length16(p.header);
        // A body has a 32-bit length and is not cut, unlike the headers and paths.
        p.bodyLength = static_cast<uint32_t>(p.body.size() + 1);
    }
    for (auto& a : attachments) {
        a.headerLength = Length16(a.header);
        a.pathLength = Length16(a.path);
    }
    TRecordFields io(s, TRecordFields::ToStream);
    FixedPart(io);
    WriteCounted(s, uidl, uidlLength);
    WriteCounted(s, header, headerLength);
    for (const auto& p : textParts) {
        WriteCounted(s, p.header, p.headerLength);
        WriteCounted(s, p.body, p.bodyLength);
    }
    for (const auto& a : attachments) {
        WriteCounted(s, a.header, a.headerLength);
        WriteCounted(s, a.path, a.pathLength);
    }
    WriteEndMarker(s);
}

// Serves both directions, so that reader and writer cannot drift apart. The two counts are locals:
// in writing they come from the lists, in reading the stream overwrites them and the lists are
// made to fit.
bool TMessageRecord::FixedPart(TRecordFields& io) {
    auto partCount = static_cast<uint16_t>(textParts.size());
    auto attachmentCount = static_cast<uint16_t>(attachments.size());
    io(downloadTime)(read)(kind);
    io.Text(reason, ReasonWidth);
    // The patchers reach these fields by fixed offsets, so a field added, moved or widened here
    // shifts the offsets of those after it and changes the file format.
    io(priority)(messageDate)(size)(uidlLength)(headerLength)(partCount)(chosenPart)(attachmentCount);
    if (!io.Good()) return false;
    if (io.Reading()) {
        // The length tables must fit in what is left of the stream: counts
        // read from damaged bytes make no lists (a scan meets them at every
        // stray begin marker).
        const int64_t tables = int64_t{partCount} * 6 + int64_t{attachmentCount} * 4;
        // A part takes 6 bytes (a 16-bit and a 32-bit length), an attachment 4 (two 16-bit ones):
        // 3 parts and 2 attachments need 26 bytes.
        if (tables > io.Stream.Size() - io.Stream.Position()) {
            io.Stream.SetFailed();
            return false;
        }
        // Replaces the whole lists, so a record reused in a scan keeps no parts or attachments of
        // the message before. Their texts stay empty until read.
        textParts.assign(partCount, TTextPartInfo{});
        attachments.assign(attachmentCount, TAttachmentPartInfo{});
    }
    for (auto& p : textParts) io(p.headerLength)(p.bodyLength);
    for (auto& a : attachments) io(a.headerLength)(a.pathLength);
    return io.Good();
}

void TMessageRecord::Read(TStream& s) { ReadSelectedTexts(s, ReadEverything); }

// The fixed fields, the length tables and the end marker are still read, which is enough for a
// scan that needs only state and dates.
void TMessageRecord::ReadSkippingTexts(TStream& s) { ReadSelectedTexts(s, 0); }

// Stricter than Read: besides a good stream it asks for plausible dates and for texts that fill
// their stored lengths.
bool TMessageRecord::ReadWhole(TStream& s) {
    Read(s);
    if (!s.Good() || !IsValid() || !IsDateInRange(downloadTime) || !IsDateInRange(messageDate)) return false;
    // A text read stops at its first zero byte.
    auto whole = [](const std::string& text, uint32_t length) { return text.size() + 1 == length; };
    // A zero byte inside a text shows damage: 6 stored bytes holding "ab", a zero, "cd" and a zero
    // read as "ab", and 2 + 1 is not 6. A stored length of 0 is refused as well.
    if (!whole(uidl, uidlLength) || !whole(header, headerLength)) return false;
    for (const auto& p : textParts)
        if (!whole(p.header, p.headerLength) || !whole(p.body, p.bodyLength)) return false;
    for (const auto& a : attachments)
        if (!whole(a.header, a.headerLength) || !whole(a.path, a.pathLength)) return false;
    // A kept copy whose kill is still pending, with an attachment that did
    // not reach the disk (a cut before its check synced what it saved) is
    // no whole copy. Its message is still on the server, since a check
    // syncs what it saved before any QUIT: dropped here, it is fetched and
    // judged again, and its kill goes out with a whole copy. (A record
    // whose attachment folder is not there at all, after the program folder
    // moved, says nothing of the disk.)
    if (GetStatus() == MessageStatusInbox && IsKillPending(kind))
        for (const auto& a : attachments)
            if (!a.path.empty() && !platform::FileExists(a.path) &&
                platform::DirectoryExists(platform::FolderOf(a.path)))
                return false;
    return true;
}

// The results of most text reads are not looked at, because a failure stays in the stream: later
// reads return at once, skips do not move, and the end marker is not tried.
void TMessageRecord::ReadSelectedTexts(TStream& s, uint8_t flags) {
    TSequentialDataFileRecord::Read(s);
    if (s.Failed()) return;
    // A status that is no folder is no record (a scan meets such bytes at
    // every stray begin marker in damage): nothing more is read.
    if (!IsStatusValid()) {
        s.SetFailed();
        return;
    }
    TRecordFields io(s, TRecordFields::FromStream);
    if (!FixedPart(io)) return;
    if (flags & ReadUidlText) ReadCounted(s, uidlLength, uidl);
    else SkipCounted(s, uidlLength);
    if (flags & ReadHeaderText) {
        std::string text;
        // The header list is built only from a header that was read, so text and list stay in
        // step.
        if (ReadCounted(s, headerLength, text)) AssignHeader(text);
    } else {
        SkipCounted(s, headerLength);
    }
    for (size_t k = 0; k < textParts.size(); ++k) {
        auto& p = textParts[k];
        // chosenPart counts from 1 while k counts from 0: chosenPart 1 picks textParts[0], and 0
        // picks none.
        bool wanted = (flags & ReadAllPartTexts) || ((flags & ReadChosenPartText) && k + 1 == chosenPart);
        if (wanted) {
            ReadCounted(s, p.headerLength, p.header);
            ReadCounted(s, p.bodyLength, p.body);
        } else {
            SkipCounted(s, p.headerLength);
            SkipCounted(s, p.bodyLength);
        }
    }
    for (auto& a : attachments) {
        if (flags & ReadAttachmentTexts) {
            ReadCounted(s, a.headerLength, a.header);
            ReadCounted(s, a.pathLength, a.path);
        } else {
            SkipCounted(s, a.headerLength);
            SkipCounted(s, a.pathLength);
        }
    }
    // The marker follows the last text directly, so the position is right only if the lengths of
    // all texts, read or skipped, were right.
    if (s.Good()) ReadEndMarker(s);
}

// ---------------------------------------------------------------------------
// Patchers

void TMessageRecord::WriteDownloadTimeAt(TStream& s, TDateTime time) { WriteFieldHere(s, DownloadTimeOffset, time); }

bool TMessageRecord::ReadReadFlagAt(TStream& s) { return ReadFieldHere<bool>(s, ReadFlagOffset); }

void TMessageRecord::WriteReadFlagAt(TStream& s, uint8_t flag) { WriteFieldHere(s, ReadFlagOffset, flag); }

uint16_t TMessageRecord::ReadKindAt(TStream& s) { return ReadFieldHere<uint16_t>(s, KindOffset); }

void TMessageRecord::WriteKindAt(TStream& s, uint16_t kind) { WriteFieldHere(s, KindOffset, kind); }

// The offset counts from where the stream stands, so the caller must first place it at the record.
// The field has a fixed width, so a longer or shorter reason moves nothing behind it.
void TMessageRecord::WriteReasonAt(TStream& s, const std::string& reason) {
    s.Clear();
    s.SeekRelative(ReasonOffset);
    WriteFixedString(s, reason, ReasonWidth);
}

// This field lies behind the reason but before the length tables, so its offset is the same in
// records with any number of parts.
void TMessageRecord::WriteChosenPartAt(TStream& s, uint16_t part) { WriteFieldHere(s, ChosenPartOffset, part); }

// ---------------------------------------------------------------------------
// Setters

void TMessageRecord::SetReason(const std::string& text) { reason = Utf8Truncate(text, MaxReasonLength); }

// The text is cut here by Utf8Truncate, which leaves nothing for the plain byte cut in
// WriteCounted.
void TMessageRecord::SetUidl(const std::string& text) {
    uidl = Utf8Truncate(text, MaxHeaderLength);
    uidlLength = static_cast<uint16_t>(uidl.size() + 1);
}

void TMessageRecord::SetHeaderText(const std::string& text) {
    AssignHeader(Utf8Truncate(text, MaxHeaderLength));
    headerLength = static_cast<uint16_t>(header.size() + 1);
}

// Sets text and parsed list together. Changing header alone would leave GetHeaderValue answering
// from the old header.
void TMessageRecord::AssignHeader(const std::string& text) {
    header = text;
    headerList.Assign(header);
}

// Takes the part by value and moves it into the list, so a caller that moves its part in avoids
// copying a large body.
void TMessageRecord::AddPart(TTextPartInfo part) {
    part.header = Utf8Truncate(part.header, MaxHeaderLength);
    part.headerLength = static_cast<uint16_t>(part.header.size() + 1);
    part.bodyLength = static_cast<uint32_t>(part.body.size() + 1);
    textParts.push_back(std::move(part));
}

void TMessageRecord::AddAttachment(TAttachmentPartInfo attachment) {
    attachment.header = Utf8Truncate(attachment.header, MaxHeaderLength);
    attachment.path = Utf8Truncate(attachment.path, MaxHeaderLength);
    attachment.headerLength = static_cast<uint16_t>(attachment.header.size() + 1);
    attachment.pathLength = static_cast<uint16_t>(attachment.path.size() + 1);
    attachments.push_back(std::move(attachment));
}

// ---------------------------------------------------------------------------
// Questions about the message

std::string TMessageRecord::GetHeaderValue(const std::string& name) const { return headerList.Value(name); }

// Here part counts from 0, unlike chosenPart. Callers in this class pass the message's own content
// type as the default, so a part that names none takes the message's.
std::string TMessageRecord::GetPartContentType(int part, const std::string& defaultType) const {
    if (part < 0 || part >= GetPartCount()) return defaultType;
    std::string type = THeaderList::ValueIn(textParts[static_cast<size_t>(part)].header, "Content-Type");
    return type.empty() ? defaultType : type;
}

bool TMessageRecord::IsPartCompressible(int part, const std::string& defaultType) const {
    return filtering::IsCompressibleContentType(GetPartContentType(part, defaultType));
}

bool TMessageRecord::IsPartFormattable(int part, const std::string& defaultType) const {
    return filtering::IsFormattableContentType(GetPartContentType(part, defaultType));
}

bool TMessageRecord::HasCompressiblePart() const {
    std::string type = GetContentType();
    for (int i = 0; i < GetPartCount(); ++i)
        if (IsPartCompressible(i, type)) return true;
    return false;
}

bool TMessageRecord::HasFormattablePart() const {
    std::string type = GetContentType();
    for (int i = 0; i < GetPartCount(); ++i)
        if (IsPartFormattable(i, type)) return true;
    return false;
}

std::string TMessageRecord::GetAllPartsText() const {
    std::string text;
    for (size_t i = 0; i < textParts.size(); ++i) {
        // The break stands between parts only: bodies "a" and "b" give "a", a line break and "b",
        // with none at the end.
        if (i) text += "\r\n";
        text += textParts[i].body;
    }
    return text;
}

std::string TMessageRecord::GetAllPartsCompressedText() const {
    std::string type = GetContentType();
    std::string text;
    for (size_t i = 0; i < textParts.size(); ++i) {
        if (i) text += "\r\n";
        // Each part is compressed by its own content type before joining, since an HTML part and a
        // plain one may stand side by side.
        text += filtering::CompressMessageText(textParts[i].body, GetPartContentType(static_cast<int>(i), type));
    }
    return text;
}

std::string TMessageRecord::GetChosenPartText() const {
    // Tested before the subtraction, since a chosenPart of 0 would otherwise index far outside the
    // list.
    if (chosenPart < 1 || chosenPart > textParts.size()) return "";
    return textParts[chosenPart - 1u].body;
}

std::string TMessageRecord::GetChosenPartFormattedText() const {
    if (chosenPart < 1 || chosenPart > textParts.size()) return "";
    return filtering::FormatMessageText(textParts[chosenPart - 1u].body,
                                        GetPartContentType(chosenPart - 1, GetContentType()));
}

std::string TMessageRecord::FullText(bool formatted) const {
    // The message's type is looked up only for the formatted text, the one form that uses it.
    std::string type = formatted ? GetContentType() : std::string();
    std::string text = LoadStr(sMessageTextHeading);
    for (size_t i = 0; i < textParts.size(); ++i) {
        const auto& p = textParts[i];
        text += "\r\n\r\n" + p.header;
        // A part without a header starts its body right after the blank line, with no further
        // break.
        if (!p.header.empty()) text += "\r\n";
        text += formatted ? filtering::FormatMessageText(p.body, GetPartContentType(static_cast<int>(i), type)) : p.body;
    }
    text += "\r\n\r\n" + LoadStr(sHeaderHeading) + "\r\n\r\n" + header;
    if (!attachments.empty()) {
        text += "\r\n\r\n" + LoadStr(sAttachmentHeading) + "\r\n";
        // Attachments are listed by their headers; the paths of the saved files are left out.
        for (const auto& a : attachments) text += "\r\n" + a.header;
    }
    return text;
}

std::string TMessageRecord::GetFullText() const { return FullText(false); }

std::string TMessageRecord::GetFullFormattedText() const { return FullText(true); }

// Keeps the result within 0 to 2, the range of the three folder counters: 2 stays 2, while 7
// becomes 0.
uint8_t MessageStatusToFolder(uint8_t status) { return status <= 2 ? status : 0; }

std::string DecodeHeaderLines(const std::vector<std::string>& lines) {
    return platform::DecodeHeaderText(StringsTextWithoutLastBreak(lines));
}

// The platform qualifier is needed: without it the call would find this function itself and never
// end.
std::string DecodeHeaderText(const std::string& text) { return platform::DecodeHeaderText(text); }

}  // namespace filtering
