/*
 * Checks that a message record keeps its stored byte layout, can be read whole or in part, and can
 * be patched in place. A sample record is written to a memory stream, its bytes are compared at
 * fixed offsets, and the stream is read back into another record. Reads and patches begin at the
 * stream's current position, so a stream already used is moved back to 0 before the next one. The
 * closing tests need no stream and cover header lookup, joining of parts and decoding of header
 * text.
 */
#include "filtering/MessageRecord.h"

#include <gtest/gtest.h>

#include "platform/Stream.h"

using filtering::DecodeHeaderLines;
using filtering::DecodeHeaderText;
using filtering::MessageKindComplaintSent;
using filtering::MessageKindSpam;
using filtering::MessageStatusDeleted;
using filtering::MessageStatusToFolder;
using filtering::ReadHeaderAndChosenPart;
using filtering::ReadUidlOnly;
using filtering::TMessageRecord;

using namespace platform;

namespace {

// The offsets and lengths expected below are worked out from these texts, so changing one here
// means recounting them there. The zeros in front of each part's texts are not what gets stored:
// the first part is written with lengths 25 and 11, taken from its texts.
TMessageRecord Sample() {
    TMessageRecord r;
    r.SetStatus(MessageStatusDeleted);
    r.downloadTime = 38000.5;
    r.read = true;
    r.kind = MessageKindSpam | MessageKindComplaintSent;
    r.SetReason("Subject contains 'offer'");
    r.priority = 1;
    r.messageDate = 37999.25;
    r.size = 12345;
    r.chosenPart = 2;
    r.SetUidl("UID-1");
    r.SetHeaderText("From: a@example.com\r\nSubject: Hello\r\nContent-Type: multipart/alternative");
    r.AddPart({0, 0, "Content-Type: text/plain", "plain body"});
    r.AddPart({0, 0, "Content-Type: text/html", "<p>html &amp; body</p>"});
    r.AddAttachment({0, 0, "Content-Disposition: attachment; filename=a.bin", "/tmp/a.bin"});
    return r;
}

}  // namespace

TEST(MessageRecord, StoredFormRoundTrips) {
    TMessageRecord r = Sample();
    TMemoryStream s;
    r.Write(s);
    const std::string& b = s.Data();
    ASSERT_GT(b.size(), 165u);
    EXPECT_EQ(b.substr(0, 3), std::string("\x79\x63\x01", 3));
    // The mark word is stored low byte first: 0C 00 is 12, the two kind flags combined.
    EXPECT_EQ(b.substr(11, 3), std::string("\x01\x0C\x00", 3)) << "read flag and mark word";
    EXPECT_EQ(b.substr(14, 24), "Subject contains 'offer'");
    EXPECT_EQ(b[14 + 24], '\0');
    // Five 16-bit numbers, low byte first. Text lengths count the closing zero: "UID-1" gives 6,
    // and the 72 characters of the header give 73, which is 0x49.
    EXPECT_EQ(b.substr(155, 10), std::string("\x06\x00\x49\x00\x02\x00\x02\x00\x01\x00", 10))
        << "uidl and header lengths, part count, chosen part, attachment count";
    // The header length takes two bytes and the body length four: 24 characters plus a zero make
    // 0x19, and 10 plus a zero make 0x0B.
    EXPECT_EQ(b.substr(165, 6), std::string("\x19\x00\x0B\x00\x00\x00", 6)) << "first part's length pair";
    EXPECT_EQ(b.substr(b.size() - 2), std::string("\x7A\x63", 2));

    s.Seek(0);
    TMessageRecord back;
    back.Read(s);
    ASSERT_TRUE(s.Good());
    EXPECT_TRUE(back.IsValid());
    EXPECT_EQ(back.Status, MessageStatusDeleted);
    EXPECT_EQ(back.downloadTime, r.downloadTime);
    EXPECT_TRUE(back.read);
    EXPECT_EQ(back.kind, r.kind);
    EXPECT_EQ(back.reason, r.reason);
    EXPECT_EQ(back.priority, 1);
    EXPECT_EQ(back.size, 12345u);
    EXPECT_EQ(back.uidl, "UID-1");
    EXPECT_EQ(back.header, r.header);
    ASSERT_EQ(back.GetPartCount(), 2);
    EXPECT_EQ(back.textParts[1].body, "<p>html &amp; body</p>");
    ASSERT_EQ(back.GetAttachmentCount(), 1);
    EXPECT_EQ(back.attachments[0].path, "/tmp/a.bin");
    EXPECT_EQ(back.GetSubject(), "Hello");
    EXPECT_EQ(back.Id, 0);
}

TEST(MessageRecord, SelectiveReadsSkipWhatIsNotAsked) {
    TMessageRecord r = Sample();
    TMemoryStream s;
    r.Write(s);
    TMessageRecord back;
    s.Seek(0);
    // The full read comes first so that the object already holds a header and bodies. The
    // selective read after it can then show what it keeps and what it clears.
    back.Read(s);
    s.Seek(0);
    back.ReadSelectedTexts(s, ReadUidlOnly);
    EXPECT_TRUE(s.Good());
    EXPECT_EQ(back.header, r.header) << "a skipped header keeps what the object held";
    EXPECT_EQ(back.textParts[0].body, "");
    EXPECT_EQ(back.textParts[1].body, "");
    s.Seek(0);
    // The chosen part is counted from 1, so the stored 2 selects textParts[1] and leaves
    // textParts[0] empty.
    back.ReadSelectedTexts(s, ReadHeaderAndChosenPart);
    EXPECT_EQ(back.textParts[0].body, "");
    EXPECT_EQ(back.textParts[1].body, r.textParts[1].body);
    EXPECT_EQ(back.GetChosenPartText(), r.textParts[1].body);
    EXPECT_EQ(back.GetChosenPartFormattedText().find("<p>"), std::string::npos);
    s.Seek(0);
    TMessageRecord scan;
    scan.ReadSkippingTexts(s);
    EXPECT_TRUE(scan.IsValid());
    // Skipped texts must still be stepped over: the position has to end exactly behind the record,
    // where a following one would start.
    EXPECT_EQ(s.Position(), static_cast<int64_t>(s.Data().size()));
}

TEST(MessageRecord, DamagedLengthFailsTheReadWithoutAllocatingIt) {
    TMessageRecord r = Sample();
    TMemoryStream s;
    r.Write(s);
    std::string bytes = s.Data();
    // Offset 167 follows the two-byte header length at 165. With FF 7F in its low bytes the body
    // length reads 32767, far more than the stream holds, so the read has to end in a failed
    // stream.
    bytes[167] = '\xFF';  // first part's body length: gigabytes
    bytes[168] = '\x7F';
    TMemoryStream damaged(bytes);
    TMessageRecord back;
    back.Read(damaged);
    EXPECT_TRUE(damaged.Failed());
}

TEST(MessageRecord, LimitsAndPatchers) {
    TMessageRecord r;
    r.SetReason(std::string(200, 'r'));
    EXPECT_EQ(r.reason.size(), 127u);
    // The stored length has 16 bits and includes the closing zero, so 65534 characters are the
    // most that fit: 65534 + 1 = 65535.
    r.SetHeaderText(std::string(70000, 'h'));
    EXPECT_EQ(r.header.size(), 65534u);
    EXPECT_EQ(r.headerLength, 65535);
    // There are no parts here, so a chosen part out of range must give an empty text.
    r.chosenPart = 3;
    EXPECT_EQ(r.GetChosenPartText(), "");

    TMessageRecord small;
    TMemoryStream s;
    small.Write(s);
    const size_t size = s.Data().size();
    EXPECT_EQ(size, 165u + 1 + 1 + 2) << "fixed fields, empty UIDL and header, end marker";
    s.Seek(0);
    // The reason has a fixed room of 128 bytes from offset 14. A longer text is cut to 127
    // characters with a zero at offset 141, so the fields behind it do not move.
    TMessageRecord::WriteReasonAt(s, std::string(200, 'x'));
    EXPECT_EQ(s.Data().size(), size);
    EXPECT_EQ(s.Data()[14 + 127], '\0');
    s.Seek(0);
    TMessageRecord::WriteKindAt(s, 6);
    s.Seek(0);
    EXPECT_EQ(TMessageRecord::ReadKindAt(s), 6);
    s.Seek(0);
    TMessageRecord::WriteReadFlagAt(s, 1);
    s.Seek(0);
    EXPECT_TRUE(TMessageRecord::ReadReadFlagAt(s));
    s.Seek(0);
    TMessageRecord::WriteChosenPartAt(s, 1);
    s.SetFailed();  // patchers work after a scan ran to the end
    s.Seek(0);
    TMessageRecord::WriteDownloadTimeAt(s, 1.5);
    s.Seek(0);
    TMessageRecord back;
    back.Read(s);
    EXPECT_EQ(back.downloadTime, 1.5);
    EXPECT_EQ(back.chosenPart, 1);
    EXPECT_EQ(back.reason, std::string(127, 'x'));
}

TEST(MessageRecord, HeaderValuesAndTexts) {
    TMessageRecord r;
    r.SetHeaderText(
        "Received: from a.example.com\r\n\tby b.example.net\r\nSubject: Hi\r\nreceived: from c.example.org\r\n"
        "Content-Type: text/plain");
    // Names match in any letter case, a folded line is joined with one blank, and repeated fields
    // are joined by line breaks in their order.
    EXPECT_EQ(r.GetHeaderValue("RECEIVED"), "from a.example.com by b.example.net\r\nfrom c.example.org");
    EXPECT_EQ(r.GetHeaderValue("X-None"), "");
    EXPECT_EQ(r.GetFullText(), "Message text:\r\n\r\nHeader:\r\n\r\n" + r.header);
    EXPECT_EQ(r.GetAllPartsText(), "");
    EXPECT_FALSE(r.HasCompressiblePart());

    r.AddPart({0, 0, "", "one"});
    r.AddPart({0, 0, "Content-Type: text/html", "<b>two</b>"});
    EXPECT_EQ(r.GetPartContentType(0, r.GetContentType()), "text/plain") << "the message's type by default";
    EXPECT_TRUE(r.IsPartFormattable(1, r.GetContentType()));
    EXPECT_TRUE(r.HasFormattablePart());
    EXPECT_EQ(r.GetAllPartsText(), "one\r\n<b>two</b>");
    EXPECT_EQ(r.GetAllPartsCompressedText(), "one\r\ntwo");
    r.AddAttachment({0, 0, "Content-Type: image/png", "/x.png"});
    // A part without a header shows only its body, and an attachment shows its header but not its
    // path.
    EXPECT_EQ(r.GetFullText(), "Message text:\r\n\r\none\r\n\r\nContent-Type: text/html\r\n<b>two</b>\r\n\r\nHeader:\r\n\r\n" +
                                   r.header + "\r\n\r\nAttachment:\r\n\r\nContent-Type: image/png");
    TMessageRecord none;
    none.AddPart({0, 0, "", "x"});
    EXPECT_EQ(none.GetPartContentType(0, none.GetContentType()), "");
}

TEST(MessageRecord, HeaderDecoding) {
    EXPECT_EQ(DecodeHeaderLines({"Subject: =?UTF-8?B?SGVsbG8=?=", "From: a@b.c"}), "Subject: Hello\r\nFrom: a@b.c");
    // Encoded CR and LF each become a blank, so an encoded word cannot start a new header line.
    EXPECT_EQ(DecodeHeaderText("Subject: =?UTF-8?Q?a=0D=0Ab?="), "Subject: a  b");
    EXPECT_EQ(MessageStatusToFolder(2), 2);
}
