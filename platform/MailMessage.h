#pragma once
// A mail message: read from the text a POP3 server returned (the whole
// message, its header only, or its header and first lines as TOP gives them),
// or filled by hand and turned into text for sending.
//
// Where a text part ends and an attachment begins. A message is walked down
// through its multipart containers (every multipart kind alike, parts in
// order); each part that is not a container is either a text part or an
// attachment. It is a text part when all of these hold:
//   - its type is text/plain or text/html (a part without Content-Type is
//     text/plain, as the standard says);
//   - its Content-Disposition is not "attachment";
//   - it names no file (no "filename" in Content-Disposition, no "name" in
//     Content-Type).
// Everything else is an attachment: other text types (calendar, vcard, csv,
// ...), images, applications, embedded messages (message/rfc822, saved as
// their whole text), and text that comes as a named file or an attachment.
// A message that is not multipart has no parts when its one body is text by
// that rule (the text is the message's body); otherwise its body is its one
// attachment.
//
// Text is decoded from its transfer encoding and converted to UTF-8 from its
// declared charset (Latin-1 read as Windows Latin, as browsers do;
// undeclared or unknown: kept when it is UTF-8 already, else read as Windows
// Latin); NUL bytes become blanks, line breaks become
// CRLF and the final line break is dropped (the text's lines joined with
// CRLF). Attachments hold their decoded bytes unchanged.
#include <string>
#include <vector>

#include "platform/HeaderList.h"
#include "platform/MailAddress.h"

namespace platform {

enum class TMessagePartKind { Text, Attachment };

struct TMessagePart {
    TMessagePartKind kind = TMessagePartKind::Text;
    // The part's own header lines as they came (encoded words not decoded).
    THeaderList header;
    // The Content-Type value ("" when the part has none). For sending: the
    // type of a text part ("text/html..." makes an HTML part, anything else
    // plain text) or of an attachment (its type when given, else one guessed
    // from the file name).
    std::string contentType;
    // The file name the part gives, decoded; "" when none. For sending: the
    // attachment's name in the message (the source file's name when empty).
    std::string fileName;
    // Text parts: the text (see above). Attachments: the decoded content.
    std::string body;
    // For sending: the file an attachment is read from when it is built; when
    // empty the body is sent.
    std::string sourcePath;

    bool IsText() const { return kind == TMessagePartKind::Text; }
    // Writes an attachment's content (a text part's text) to a new file
    // (mode 0600), replacing one of that name. False, with errno set, when it
    // cannot be made or written.
    [[nodiscard]] bool SaveToFile(const std::string& path) const;
};

class TMailMessage {
public:
    // Read from a retrieved message. Not used when sending, where the header
    // is made from the fields below.
    THeaderList header;

    TMailAddressList from;
    TMailAddressList sender;
    TMailAddressList replyTo;
    TMailAddressList to;
    TMailAddressList cc;
    std::string subject;      // decoded
    int priority = 2;         // 0 highest ... 4 lowest (HeaderPriority)
    std::string contentType;  // the message's own Content-Type value
    std::string body;         // the text of a message that has no parts
    std::vector<TMessagePart> parts;

    // Empties every field.
    void Clear();
    // Reads a retrieved message. Never fails: damaged or cut-off structure
    // gives what can be read; text that has no MIME structure at all gives its
    // header lines and the rest as body.
    void Parse(const std::string& raw);
    // A header value of the received header (THeaderList::Value).
    std::string HeaderValue(const std::string& name) const { return header.Value(name); }

    // For sending.
    void AddTextPart(const std::string& text, const std::string& contentType);
    void AddAttachment(const std::string& sourcePath, const std::string& fileName = std::string());
    // The message in its sending form, CRLF line breaks: From, Reply-To, To,
    // Cc, Subject, Date (now), Message-Id, the priority (X-Priority and
    // Importance, only when not normal), and the content: the body as one
    // text part (contentType chooses plain or HTML; UTF-8) when there are no
    // parts; with parts, a multipart/mixed of the body (when not empty), the
    // text parts and the attachments in order (a single text part alone is
    // the message's content). Attachments whose file cannot be read are left
    // out. Control characters in header fields become blanks.
    std::string ToText() const;
    // The bare addresses of To and Cc, in order.
    std::vector<std::string> Recipients() const;
};

}  // namespace platform
