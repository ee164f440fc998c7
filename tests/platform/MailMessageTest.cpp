/*
 * Tests TMailMessage in both directions: Parse turns raw mail into a header, decoded fields, a
 * body and parts, and ToText turns a filled message into text that Parse must read back. The text
 * of a message that is a single text stands in its body and leaves the parts empty; with multipart
 * mail or a lone attachment the body is empty and the content is in the parts. The header is kept
 * as received, so it has to go through DecodeHeaderText before it is shown. One sample message is
 * used whole, cut short, damaged at random and on several threads at once.
 */
#include "platform/MailHeader.h"
#include "platform/MailMessage.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <thread>

#include "TempFolder.h"

using namespace platform;

namespace {

const std::string kGruesse = "Gr\xC3\xBC\xC3\x9F" "e";  // "Gruesse" with u-umlaut and sharp s

// A message as mail programs send it: plain and HTML alternatives, a base64
// attachment, an encoded-word subject and sender, a folded Received line.
const std::string kMultipart =
    "Return-Path: <sender@example.org>\r\n"
    "Received: from mx.example.de (mx.example.de [192.0.2.1])\r\n"
    "\tby pop.example.com; Tue, 1 Jan 2002 10:00:00 +0100\r\n"
    "From: =?ISO-8859-1?Q?J=F6rg_Sender?= <sender@example.org>\r\n"
    "To: \"Doe, John\" <john@example.com>, jane@example.com\r\n"
    "Cc: team@example.com\r\n"
    "Reply-To: replies@example.org\r\n"
    "Subject: =?UTF-8?B?R3LDvMOfZSBhdXMgS8O2bG4=?=\r\n"
    "Date: Tue, 1 Jan 2002 10:00:00 +0100\r\n"
    "X-Priority: 1 (Highest)\r\n"
    "MIME-Version: 1.0\r\n"
    "Content-Type: multipart/mixed; boundary=\"outer\"\r\n"
    "\r\n"
    "This is a multi-part message in MIME format.\r\n"
    "--outer\r\n"
    "Content-Type: multipart/alternative; boundary=\"inner\"\r\n"
    "\r\n"
    "--inner\r\n"
    "Content-Type: text/plain; charset=ISO-8859-1\r\n"
    "Content-Transfer-Encoding: quoted-printable\r\n"
    "\r\n"
    "Gr=FC=DFe,\r\n"
    "this is the plain text.\r\n"
    "--inner\r\n"
    "Content-Type: text/html; charset=UTF-8\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "\r\n"
    "PGh0bWw+PGJvZHk+PHA+R3LDvMOfZSw8L3A+PHA+dGhpcyBpcyA8Yj5IVE1MPC9iPi48L3A+PC9ib2R5PjwvaHRtbD4=\r\n"
    "--inner--\r\n"
    "--outer\r\n"
    "Content-Type: application/octet-stream;\r\n"
    " name=\"report.bin\"\r\n"
    "Content-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"report.bin\"\r\n"
    "\r\n"
    "AAECAwQFBgcICQ==\r\n"
    "--outer--\r\n";

// The length is needed because the first byte is a NUL, at which a string made from the bare
// literal would already end.
const std::string kAttachmentBytes("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09", 10);

// Gives the place just after the line break of the last header line, where the empty line begins.
// Two less leaves out that line break, two more is the first byte of the body. The text must
// contain an empty line: otherwise find gives npos, and adding 2 wraps round to 1.
size_t HeaderEnd(const std::string& raw) { return raw.find("\r\n\r\n") + 2; }

}  // namespace

TEST(MailMessage, MultipartMessageParsedAndWalked) {
    TMailMessage m;
    m.Parse(kMultipart);

    EXPECT_EQ(m.subject, kGruesse + " aus K\xC3\xB6ln");
    EXPECT_EQ(m.priority, 0);
    ASSERT_EQ(m.from.size(), 1u);
    EXPECT_EQ(m.from[0], (TMailAddress{"J\xC3\xB6rg Sender", "sender@example.org"}));
    ASSERT_EQ(m.to.size(), 2u);
    EXPECT_EQ(m.to[0].name, "Doe, John");
    EXPECT_EQ(m.to[1].address, "jane@example.com");
    EXPECT_EQ(AddressListText(m.cc), "team@example.com");
    EXPECT_EQ(AddressListText(m.replyTo), "replies@example.org");
    // The message has no Sender field, and the address in From is not put in its place.
    EXPECT_TRUE(m.sender.empty());
    EXPECT_EQ(m.contentType, "multipart/mixed; boundary=\"outer\"");
    EXPECT_EQ(m.body, "") << "a multipart message keeps its text in its parts";

    // The header as received, line for line, and its lookups.
    EXPECT_EQ(m.header.Text(), kMultipart.substr(0, HeaderEnd(kMultipart) - 2));
    // The name is found whatever its case, and the fold, a line break and a tab, is read as one
    // blank.
    EXPECT_EQ(m.HeaderValue("received"),
              "from mx.example.de (mx.example.de [192.0.2.1]) by pop.example.com; Tue, 1 Jan 2002 10:00:00 +0100");
    THeaderList decoded(DecodeHeaderText(m.header.Text()));
    // Decoding changes the text of lines but not their number, so the folded Received field still
    // counts as two.
    EXPECT_EQ(decoded.Count(), m.header.Count());
    EXPECT_EQ(decoded.Value("Subject"), m.subject);
    EXPECT_EQ(decoded.Value("From"), "J\xC3\xB6rg Sender <sender@example.org>");

    // Only the innermost parts are listed, in the order of the mail: the multipart/alternative
    // around the two texts is no entry of its own.
    ASSERT_EQ(m.parts.size(), 3u);
    const TMessagePart& plain = m.parts[0];
    EXPECT_TRUE(plain.IsText());
    // The bytes FC and DF of ISO-8859-1 have become UTF-8. The line break before the next boundary
    // belongs to the boundary, so the text ends without one.
    EXPECT_EQ(plain.body, kGruesse + ",\r\nthis is the plain text.");
    EXPECT_EQ(plain.contentType, "text/plain; charset=ISO-8859-1");
    EXPECT_EQ(plain.header.Text(),
              "Content-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: quoted-printable");

    const TMessagePart& html = m.parts[1];
    EXPECT_TRUE(html.IsText());
    EXPECT_EQ(html.body, "<html><body><p>" + kGruesse + ",</p><p>this is <b>HTML</b>.</p></body></html>");

    const TMessagePart& attachment = m.parts[2];
    EXPECT_FALSE(attachment.IsText());
    EXPECT_EQ(attachment.fileName, "report.bin");
    // An attachment gets its transfer encoding undone and nothing else; a charset or line break
    // conversion would damage it.
    EXPECT_EQ(attachment.body, kAttachmentBytes);
    EXPECT_EQ(attachment.header.Count(), 4u) << "the folded Content-Type stays two lines";
    EXPECT_EQ(attachment.header.Value("Content-Type"), "application/octet-stream; name=\"report.bin\"");

    testsupport::TempFolder folder;
    ASSERT_TRUE(attachment.SaveToFile(folder / "2201011000"));
    EXPECT_EQ(testsupport::ReadWholeFile(folder / "2201011000"), kAttachmentBytes);
    struct stat st {};
    ASSERT_EQ(stat((folder / "2201011000").c_str(), &st), 0);
    // The file may be read and written by its owner alone. The mask removes the bits for the file
    // type, which st_mode holds as well.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // A missing folder is not created; saving fails and says so.
    EXPECT_FALSE(attachment.SaveToFile(folder / "missing-folder/file"));
}

TEST(MailMessage, HeaderOnlyAndFirstLinesAsTopGivesThem) {
    TMailMessage headerOnly;
    // The header with its empty line and nothing after it.
    headerOnly.Parse(kMultipart.substr(0, HeaderEnd(kMultipart)) + "\r\n");
    EXPECT_EQ(headerOnly.subject, kGruesse + " aus K\xC3\xB6ln");
    // Eleven fields, one of them folded, make twelve lines.
    EXPECT_EQ(headerOnly.header.Count(), 12u);
    EXPECT_TRUE(headerOnly.parts.empty());
    EXPECT_EQ(headerOnly.body, "");

    // A header alone gives what the whole message's parse gives: nothing for
    // text and multipart, the attachment of any other part.
    struct HeaderCase {
        // Each non-empty value ends in its own line break, so the one added in the loop makes the
        // empty line that closes the header.
        const char* fields;
        size_t parts;
    };
    for (const HeaderCase& c : std::initializer_list<HeaderCase>{
             {"", 0},
             {"Content-Type: text/plain; charset=utf-8\r\n", 0},
             {"Content-Type: Text/HTML\r\n", 0},
             {"Content-Type: multipart/alternative; boundary=\"x\"\r\n", 0},
             {"Content-Type: application/pdf\r\n", 1},
             {"Content-Type: text/plain; name=\"a.txt\"\r\n", 1},
             {"Content-Type: text/plain\r\nContent-Disposition: attachment\r\n", 1},
         }) {
        SCOPED_TRACE(c.fields);
        TMailMessage m;
        m.Parse(std::string("From: Ann <ann@example.org>\r\nSubject: =?utf-8?q?K=C3=B6ln?=\r\n") + c.fields + "\r\n");
        EXPECT_EQ(m.subject, "K\xC3\xB6ln");
        ASSERT_EQ(m.from.size(), 1u);
        EXPECT_EQ(m.from[0].address, "ann@example.org");
        EXPECT_EQ(m.body, "");
        // A file name or an attachment disposition turns even text/plain into a part, although
        // there is no content to put into it yet.
        EXPECT_EQ(m.parts.size(), c.parts);
    }

    TMailMessage noBlankLine;
    // Neither an empty line nor a final line break is there, and the last line still counts.
    noBlankLine.Parse("Subject: only\r\nFrom: a@b.example");
    EXPECT_EQ(noBlankLine.subject, "only");
    EXPECT_EQ(noBlankLine.header.Count(), 2u);

    // TOP with 12 lines: cut inside the HTML part, before the attachment.
    size_t cut = HeaderEnd(kMultipart) + 2;
    // The start value is the first byte of the body, and each round moves past one line. The
    // twelfth is the Content-Type line of the HTML part, so the plain text before it is complete.
    for (int line = 0; line < 12; ++line) cut = kMultipart.find("\r\n", cut) + 2;
    TMailMessage top;
    top.Parse(kMultipart.substr(0, cut));
    // Whether the HTML part that was cut off is listed is left open; the check below demands only
    // that whatever is listed is text.
    ASSERT_GE(top.parts.size(), 1u);
    EXPECT_EQ(top.parts[0].body, kGruesse + ",\r\nthis is the plain text.");
    for (const TMessagePart& p : top.parts) EXPECT_TRUE(p.IsText());
}

TEST(MailMessage, SinglePartMessages) {
    TMailMessage text;
    // The lines end in a bare LF here, in the header as well as in the body.
    text.Parse(
        "Subject: plain\n"
        "Content-Type: text/plain; charset=windows-1251\n"
        "Content-Transfer-Encoding: quoted-printable\n"
        "\n"
        "=CF=F0=E8=E2=E5=F2\n"
        "second line\n"
        "\n");
    EXPECT_TRUE(text.parts.empty());
    // Of the two line breaks at the end only the last is dropped, so the empty line leaves one
    // CRLF behind.
    EXPECT_EQ(text.body, "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82\r\nsecond line\r\n")
        << "converted to UTF-8, CRLF, the final line break dropped";

    TMailMessage latin1;
    // In ISO-8859-1 the bytes 93 and 94 are control characters; in Windows-1252 they are the curly
    // quotes expected below.
    latin1.Parse("Content-Type: text/plain; charset=iso-8859-1\r\n\r\n\x93quoted\x94 caf\xE9\r\n");
    EXPECT_EQ(latin1.body, "\xE2\x80\x9Cquoted\xE2\x80\x9D caf\xC3\xA9") << "Latin-1 label read as Windows Latin";

    TMailMessage noMime;
    // An array keeps the NUL inside the text, and sizeof counts the one that ends the literal too,
    // hence the 1 taken off.
    const char noMimeText[] = "Subject: old\r\n\r\ncaf\xE9 and a NUL: \0!\r\n";
    noMime.Parse(std::string(noMimeText, sizeof noMimeText - 1));
    EXPECT_EQ(noMime.body, "caf\xC3\xA9 and a NUL:  !");

    TMailMessage pdf;
    pdf.Parse(
        "Subject: scan\r\n"
        "Content-Type: application/pdf; name=scan.pdf\r\n"
        "Content-Transfer-Encoding: base64\r\n"
        "\r\n"
        "JVBERi0=\r\n");
    EXPECT_EQ(pdf.body, "");
    // A message that is no text becomes its own single part, and that part shows the Content-Type
    // of the message.
    ASSERT_EQ(pdf.parts.size(), 1u);
    EXPECT_FALSE(pdf.parts[0].IsText());
    EXPECT_EQ(pdf.parts[0].body, "%PDF-");
    EXPECT_EQ(pdf.parts[0].fileName, "scan.pdf");
    EXPECT_EQ(pdf.parts[0].header.Value("Content-Type"), "application/pdf; name=scan.pdf");
}

// A text whose lines all end in CRLF and that is UTF-8 already is taken as
// it came; any other text is converted: both give the same kind of result.
TEST(MailMessage, TextTakenAsItCameOrConverted) {
    struct Case {
        const char* charset;
        std::string body;
        std::string expected;
    };
    // CRLF, a bare LF and a bare CR each count as one line break and come out as CRLF, and the
    // last one is dropped: the lone CR at the end of the fifth text vanishes. A wrong or unknown
    // charset loses no text. The E9 labelled us-ascii is read as Latin, and valid UTF-8 under an
    // unknown name stays as it is.
    const Case cases[] = {
        {"utf-8", "caf\xC3\xA9\r\nsecond\r\n", "caf\xC3\xA9\r\nsecond"},
        {"us-ascii", std::string("a NUL \0 here\r\nend", 17), "a NUL   here\r\nend"},
        {"utf-8", "bare lf\nbare cr\rcrlf\r\n", "bare lf\r\nbare cr\r\ncrlf"},
        {"us-ascii", "not utf-8: caf\xE9\r\n", "not utf-8: caf\xC3\xA9"},
        {"x-unknown", "caf\xC3\xA9 ends in cr\r", "caf\xC3\xA9 ends in cr"},
    };
    for (const Case& c : cases) {
        TMailMessage m;
        m.Parse(std::string("Content-Type: text/plain; charset=") + c.charset + "\r\n\r\n" + c.body);
        EXPECT_EQ(m.body, c.expected) << c.charset << ": " << c.body;
    }
}

TEST(MailMessage, WhereTextEndsAndAttachmentsBegin) {
    // A part is text when it is plain or HTML, with neither a file name nor an attachment
    // disposition. A missing Content-Type counts as plain text, while text/calendar is an
    // attachment although its type starts with text.
    struct {
        const char* partHeader;
        bool text;
    } cases[] = {
        {"Content-Type: text/plain", true},
        {"Content-Type: TEXT/HTML; charset=us-ascii", true},
        {"Content-Disposition: inline", true},
        {"X-No-Content-Type: 1", true},
        {"Content-Type: text/plain\r\nContent-Disposition: attachment", false},
        {"Content-Type: text/plain\r\nContent-Disposition: inline; filename=notes.txt", false},
        {"Content-Type: text/html; name=page.html", false},
        {"Content-Type: text/calendar", false},
        {"Content-Type: image/png", false},
        {"Content-Type: message/rfc822", false},
    };
    for (const auto& c : cases) {
        TMailMessage m;
        // The content looks like a small mail itself, so that the message/rfc822 row has something
        // to hold. It must remain one part and not be opened up.
        m.Parse(std::string("Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\n") + c.partHeader +
                "\r\n\r\nSubject: inner\r\n\r\nbody\r\n--b--\r\n");
        ASSERT_EQ(m.parts.size(), 1u) << c.partHeader;
        EXPECT_EQ(m.parts[0].IsText(), c.text) << c.partHeader;
        EXPECT_NE(m.parts[0].body.find("body"), std::string::npos) << c.partHeader;
    }
}

TEST(MailMessage, EncodedLineBreakInSubjectForgesNothing) {
    TMailMessage m;
    m.Parse(
        "Subject: =?UTF-8?B?SGVsbG8NCkJjYzogZXZpbEBleGFtcGxlLmNvbQ==?=\r\n"
        "From: =?UTF-8?B?TmFtZQ0KWDogeQ==?= <a@example.org>\r\n"
        "\r\n"
        "text\r\n");
    EXPECT_EQ(m.subject, "Hello  Bcc: evil@example.com");
    ASSERT_EQ(m.from.size(), 1u);
    EXPECT_EQ(m.from[0].name.find_first_of("\r\n"), std::string::npos);
    // The header kept in the message is still encoded, so its decoded form is a second place where
    // a forged line could appear.
    THeaderList decoded(DecodeHeaderText(m.header.Text()));
    EXPECT_EQ(decoded.Count(), 2u);
    EXPECT_FALSE(decoded.Contains("Bcc"));
    EXPECT_FALSE(decoded.Contains("X"));
}

TEST(MailMessage, MalformedMailNeverCrashes) {
    // Three hundred multiparts, each inside the one before and none of them closed: the part
    // behind boundary b0 announces b1, and so on up to b300. Code that calls itself for each level
    // has to cope with this depth.
    std::string deep = "Content-Type: multipart/mixed; boundary=b0\r\n\r\n";
    for (int i = 0; i < 300; ++i)
        deep += "--b" + std::to_string(i) + "\r\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i + 1) +
                "\r\n\r\n";
    deep += "--b300\r\n\r\ndeepest\r\n";
    const std::string inputs[] = {
        "",
        "\r\n",
        "\r\n\r\nbody without header",
        "garbage without any colon",
        "Content-Type: multipart/mixed\r\n\r\n--x\r\nno boundary given\r\n",
        "Content-Type: multipart/mixed; boundary=x\r\n\r\n--x\r\nContent-Type: text/plain; charset=bogus\r\n\r\n"
        "\xFF\xFE\r\n",
        "Content-Type: text/plain; charset=utf-16\r\n\r\n\xFF\xFE" "a",
        "Content-Transfer-Encoding: base64\r\nContent-Type: image/gif\r\n\r\n!!!@@@====",
        "Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n=\r\n=4\r\n=ZZ",
        std::string("Subject: a\0b\r\nFrom: <\0@\0>\r\n\r\n\0\0\0", 33),
        "Subject: " + std::string(100000, 'x') + "\r\n\r\n",
        "From: " + std::string(5000, '<') + "\r\nTo: \"unclosed\r\n\r\n",
        "Subject: =?UTF-8?B?====?= =?bogus?Q?=ZZ?= =?UTF-8?X?a?=\r\n\r\n",
        "Content-Type: message/rfc822\r\n\r\nContent-Type: multipart/mixed; boundary=q\r\n\r\n--q\r\n",
        deep,
    };
    // Nothing is expected of the results; the test passes by getting to its end. The headers are
    // decoded as well, since that runs over the same damaged bytes a second time.
    for (const std::string& raw : inputs) {
        TMailMessage m;
        m.Parse(raw);
        DecodeHeaderText(m.header.Text());
        for (const TMessagePart& p : m.parts) DecodeHeaderText(p.header.Text());
    }

    // Damaged copies of a real message: bytes changed, lines dropped, cut off.
    std::mt19937 random(4711);
    // The C++ standard fixes the numbers this generator gives for a seed, so a round that fails
    // can be repeated.
    for (int round = 0; round < 300; ++round) {
        std::string raw = kMultipart;
        int edits = 1 + static_cast<int>(random() % 8);
        // An edit can cut the text down to nothing; the loop must stop then, as the next position
        // would be a division by zero.
        for (int e = 0; e < edits && !raw.empty(); ++e) {
            size_t at = random() % raw.size();
            switch (random() % 3) {
                case 0: raw[at] = static_cast<char>(random() % 256); break;
                // Erases up to 39 bytes, fewer where the text ends sooner. The position is always
                // below the size, so erase does not throw.
                case 1: raw.erase(at, random() % 40); break;
                default: raw.resize(at); break;
            }
        }
        TMailMessage m;
        m.Parse(raw);
        DecodeHeaderText(m.header.Text());
    }
}

TEST(MailMessage, BuiltForSendingAndReadBack) {
    TMailMessage out;
    out.from = {{"Mail Keeper", "me@example.com"}};
    out.to = {{"", "a@example.org"}, {"B, Person", "b@example.org"}};
    out.cc = {{"", "c@example.org"}};
    out.replyTo = {{"", "spammer@example.net"}};
    // The line break in the subject would start a Bcc field of its own if it were written out as
    // it stands.
    out.subject = kGruesse + "\r\nBcc: evil@example.com";
    out.priority = 1;
    out.body = "Line 1\r\nLine 2 " + kGruesse;
    std::string text = out.ToText();

    for (size_t i = text.find('\n'); i != std::string::npos; i = text.find('\n', i + 1))
        ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "every line ends with CRLF";
    // Where char is signed, a byte from 0x80 up is negative and would pass the comparison without
    // the cast.
    for (char c : text) ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "7-bit on the wire";
    // The bare addresses of To and then Cc; Reply-To receives nothing and is not among them.
    EXPECT_EQ(out.Recipients(), (std::vector<std::string>{"a@example.org", "b@example.org", "c@example.org"}));

    TMailMessage back;
    back.Parse(text);
    EXPECT_FALSE(back.header.Contains("Bcc"));
    EXPECT_EQ(back.subject.find_first_of("\r\n"), std::string::npos);
    // rfind with position 0 asks whether the subject starts with this text. What becomes of the
    // rest is left open, except that it holds no line break.
    EXPECT_EQ(back.subject.rfind(kGruesse, 0), 0u);
    EXPECT_EQ(back.priority, 1);
    EXPECT_EQ(back.from, out.from);
    // The second recipient has a comma in the name, so equality here also proves that the name was
    // quoted or encoded on the way out.
    EXPECT_EQ(back.to, out.to);
    EXPECT_EQ(back.cc, out.cc);
    EXPECT_EQ(back.replyTo, out.replyTo);
    EXPECT_TRUE(back.parts.empty());
    EXPECT_EQ(back.body, out.body);
    TDateTime date = 0;
    // The test sets neither a date nor an id; ToText adds both, and the date has to be one that
    // ParseMailDate reads.
    EXPECT_TRUE(ParseMailDate(back.HeaderValue("Date"), date));
    EXPECT_FALSE(back.HeaderValue("Message-Id").empty());

    TMailMessage normal;
    normal.to = {{"", "a@example.org"}};
    normal.body = "x";
    TMailMessage normalBack;
    normalBack.Parse(normal.ToText());
    // The normal priority, 2, is not written out, and a message without the field is read as 2
    // again.
    EXPECT_FALSE(normalBack.header.Contains("X-Priority"));
    EXPECT_EQ(normalBack.priority, 2);
}

TEST(MailMessage, PartsAndAttachmentsForSending) {
    testsupport::TempFolder folder;
    testsupport::WriteWholeFile(folder / "2201011000", kAttachmentBytes);

    TMailMessage out;
    out.from = {{"", "me@example.com"}};
    out.to = {{"", "a@example.org"}};
    out.subject = "Forwarded";
    // The text is handed over in UTF-8 whatever charset the type names, and it must come back as
    // the same UTF-8.
    out.AddTextPart("plain " + kGruesse, "text/plain; charset=iso-8859-1");
    out.AddTextPart("<p>html</p>", "text/html");
    out.AddAttachment(folder / "2201011000", "report.bin");
    out.AddAttachment(folder / "gone", "gone.txt");
    TMailMessage back;
    back.Parse(out.ToText());
    ASSERT_EQ(back.parts.size(), 3u) << "the missing file is left out";
    EXPECT_EQ(back.parts[0].body, "plain " + kGruesse);
    EXPECT_NE(back.parts[0].contentType.find("text/plain"), std::string::npos);
    EXPECT_EQ(back.parts[1].body, "<p>html</p>");
    EXPECT_NE(back.parts[1].contentType.find("text/html"), std::string::npos);
    EXPECT_FALSE(back.parts[2].IsText());
    // The recipient sees the name given as the second argument, not the name the file has on disk.
    EXPECT_EQ(back.parts[2].fileName, "report.bin");
    EXPECT_EQ(back.parts[2].body, kAttachmentBytes);

    // One text part alone is the message's content.
    TMailMessage single;
    single.to = {{"", "a@example.org"}};
    single.AddTextPart("<b>only</b>", "text/html; charset=windows-1252");
    TMailMessage singleBack;
    singleBack.Parse(single.ToText());
    // It is sent without a multipart around it, so Parse puts the text into the body and lists no
    // parts.
    EXPECT_TRUE(singleBack.parts.empty());
    EXPECT_EQ(singleBack.body, "<b>only</b>");
    EXPECT_NE(singleBack.contentType.find("text/html"), std::string::npos);
}

// Check workers read messages at the same time, the first of them starting
// the library, each with the charset converters it keeps open.
TEST(MailMessage, ParsedOnSeveralThreadsAtOnce) {
    const std::string koi8 =  // "privet mir" in the subject, "privet" in the body
        "Subject: =?KOI8-R?B?0NLJ18XUIM3J0g==?=\r\nContent-Type: text/plain; charset=koi8-r\r\n\r\n"
        "\xD0\xD2\xC9\xD7\xC5\xD4";
    const std::string privet = "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    std::vector<std::thread> threads;
    // Each thread counts in an element of its own, and the vector has its full size before the
    // first thread starts, so no lock is needed.
    std::vector<int> good(4, 0);
    for (int t = 0; t < 4; ++t) {
        // The number t is copied because the loop goes on changing it while the thread runs. The
        // references stay valid because all threads are joined before the test ends.
        threads.emplace_back([t, &good, &koi8, &privet] {
            for (int i = 0; i < 25; ++i) {
                TMailMessage m;
                m.Parse(kMultipart);
                TMailMessage russian;
                russian.Parse(koi8);
                // The threads only count their good rounds, and the one expectation follows after
                // the join.
                if (m.parts.size() == 3 && m.parts[2].body == kAttachmentBytes &&
                    DecodeHeaderWords("=?UTF-8?Q?x=C3=A9?=") == "x\xC3\xA9" && russian.body == privet &&
                    russian.subject == privet + " \xD0\xBC\xD0\xB8\xD1\x80")
                    ++good[t];
            }
        });
    }
    // The counts may be read only after this, and destroying a thread that was not joined would
    // end the program.
    for (std::thread& th : threads) th.join();
    // One bad round in any thread leaves its count below 25 and fails the test.
    EXPECT_EQ(good, std::vector<int>(4, 25));
}
