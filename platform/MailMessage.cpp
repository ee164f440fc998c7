/*
 * Converts raw mail text to a TMailMessage and back by way of GMime. Parse splits off the header,
 * fills the address, subject and priority fields from it and lets the MIME parser build a tree,
 * which ends up either as the body or as a flat list of parts. ToText builds the opposite way: one
 * GMime object for each text or attachment, wrapped in multipart/mixed when there are several,
 * then encoded and written with CRLF. Objects made here are released here once their new owner
 * holds a reference, while pointers asked from a parent object are borrowed.
 */
#include "platform/MailMessage.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <iterator>

#include "platform/AsciiText.h"
#include "platform/Charset.h"
#include "platform/FileSystem.h"
#include "platform/MailHeader.h"
#include "platform/MimeLibrary.h"

namespace platform {

namespace {

// Containers nested deeper than this are not walked further.
constexpr int kMaxNesting = 50;

// Lines of a text (CRLF, LF or CR apart) joined with CRLF; the final line
// break dropped.
std::string CrLfLines(const std::string& text) {
    std::string out;
    // A bare LF grows by one byte; the spare room covers one such break in 32 bytes without a new
    // allocation.
    out.reserve(text.size() + text.size() / 32);
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\r\n";
        } else if (c == '\n') {
            out += "\r\n";
        } else {
            out += c;
        }
    }
    // One break goes, not all: "a\n\n" becomes "a\r\n".
    if (out.size() >= 2 && out.compare(out.size() - 2, 2, "\r\n") == 0) out.resize(out.size() - 2);
    return out;
}

// The same for a text given up by its owner: in place when every line break
// is CRLF already (as mail text comes), so a large text is not copied.
std::string CrLfLines(std::string&& text) {
    const char* data = text.data();
    const size_t size = text.size();
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        if (c == '\r') {
            // A CR or LF on its own: the copying version starts over from the beginning, which
            // works because nothing has been changed so far.
            if (i + 1 >= size || data[i + 1] != '\n') return CrLfLines(static_cast<const std::string&>(text));
            ++i;
        } else if (c == '\n') {
            return CrLfLines(static_cast<const std::string&>(text));
        }
    }
    if (size >= 2 && text.compare(size - 2, 2, "\r\n") == 0) text.resize(size - 2);
    return std::move(text);
}

// Line breaks as bare LF (what the library expects of text it encodes).
std::string LfLines(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            // CRLF and a lone CR each become one LF. Unlike CrLfLines, this keeps the final line
            // break.
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += '\n';
        } else {
            out += text[i];
        }
    }
    return out;
}

// Decoded bytes of a text as the program keeps text: UTF-8, no NUL, CRLF.
// Takes the bytes, so that a text kept as it came is never held twice.
std::string TextFromBytes(std::string bytes, const char* charset) {
    std::string text = CharsetToUtf8(std::move(bytes), charset ? charset : "");
    // NULs are replaced after the conversion, because in a charset such as UTF-16 zero bytes are
    // half of ordinary characters.
    std::replace(text.begin(), text.end(), '\0', ' ');
    return CrLfLines(std::move(text));
}

std::string StreamBytes(GMimeStream* stream) {
    GByteArray* array = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(stream));
    if (!array || array->len == 0) return std::string();
    // The array belongs to the stream, so the bytes are copied out before the caller releases it.
    return std::string(reinterpret_cast<const char*>(array->data), array->len);
}

// The decoded content of a part that is not a container. A part's content
// is decoded straight into the text, so that a large attachment is not held
// twice on its way.
std::string PartContent(GMimeObject* object) {
    if (GMIME_IS_PART(object)) {
        GMimeDataWrapper* content = g_mime_part_get_content(GMIME_PART(object));
        GMimeStream* source = content ? g_mime_data_wrapper_get_stream(content) : nullptr;
        if (!source) return std::string();
        // The stream may have been read before; decoding has to start at its first byte.
        g_mime_stream_reset(source);
        GMimeStream* decoded = g_mime_stream_filter_new(source);
        GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(content);
        // The other encodings (7bit, 8bit, binary) leave the bytes as they are and need no filter.
        if (encoding == GMIME_CONTENT_ENCODING_BASE64 || encoding == GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE ||
            encoding == GMIME_CONTENT_ENCODING_UUENCODE) {
            GMimeFilter* filter = g_mime_filter_basic_new(encoding, FALSE);
            g_mime_stream_filter_add(GMIME_STREAM_FILTER(decoded), filter);
            // The filter stream holds its own reference from here on.
            g_object_unref(filter);
        }
        // Room for the whole content at once: growing step by step would
        // hold a large text twice while it moves.
        std::string bytes;
        const gint64 length = g_mime_stream_length(source);
        // Base64 makes 3 bytes of 4 characters; the extra 3 cover the remainder that the division
        // drops: 78 characters reserve 19 * 3 + 3 = 60 bytes. The other encodings do not grow when
        // decoded. A length that is unknown or zero reserves nothing.
        if (length > 0) bytes.reserve(static_cast<size_t>(encoding == GMIME_CONTENT_ENCODING_BASE64 ? length / 4 * 3 + 3 : length));
        char buf[65536];
        ssize_t n;
        while ((n = g_mime_stream_read(decoded, buf, sizeof buf)) > 0) bytes.append(buf, static_cast<size_t>(n));
        g_object_unref(decoded);
        // The source belongs to the part, so it is rewound for the next reader and not released.
        g_mime_stream_reset(source);
        return bytes;
    }
    GMimeStream* mem = g_mime_stream_mem_new();
    // An attached message is given whole, as text with its own header. Any other kind of object
    // leaves the stream empty and gives an empty string.
    if (GMIME_IS_MESSAGE_PART(object)) {
        GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
        if (inner) g_mime_object_write_to_stream(GMIME_OBJECT(inner), nullptr, mem);
    }
    std::string bytes = StreamBytes(mem);
    g_object_unref(mem);
    return bytes;
}

// The part's header lines as they came, joined with CRLF.
std::string PartHeaderText(GMimeObject* object) {
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    std::string text;
    int count = list ? g_mime_header_list_get_count(list) : 0;
    for (int i = 0; i < count; ++i) {
        GMimeHeader* h = g_mime_header_list_get_header_at(list, i);
        const char* name = g_mime_header_get_raw_name(h);
        const char* value = g_mime_header_get_raw_value(h);
        std::string line = std::string(name ? name : "") + ":" + (value ? value : "");
        // Normalizes the breaks of a folded value and drops one at its end, which would otherwise
        // make an empty line between two fields once they are joined.
        line = CrLfLines(line);
        if (!text.empty()) text += "\r\n";
        text += line;
    }
    return text;
}

std::string PartFileName(GMimeObject* object) {
    const char* name = nullptr;
    if (GMIME_IS_PART(object)) {
        name = g_mime_part_get_filename(GMIME_PART(object));
    } else {
        name = g_mime_object_get_content_disposition_parameter(object, "filename");
        // The name parameter of the content type is the fallback when the disposition has no file
        // name or an empty one.
        if (!name || !*name) name = g_mime_object_get_content_type_parameter(object, "name");
    }
    std::string s = name ? name : "";
    mime::BlankControls(s);
    return s;
}

// The rule of the header comment: text/plain or text/html, not an
// attachment by disposition, no file name.
bool HeaderOnlyHasNoParts(const THeaderList& header) {
    if (!header.FirstValue("Content-Disposition").empty()) return false;
    const std::string type = LowerCase(header.FirstValue("Content-Type"));
    // A loose test on purpose of caution: "name" anywhere in the value answers false, which costs
    // no more than a run of the full parser.
    if (type.find("name") != std::string::npos) return false;
    const std::string_view media = TrimmedView(std::string_view(type).substr(0, type.find(';')));
    // A missing type counts as plain text, the MIME default. A multipart without a body has no
    // parts to find. For "text/plain; charset=utf-8" the view holds "text/plain".
    return media.empty() || media == "text/plain" || media == "text/html" || media.starts_with("multipart/");
}

bool IsTextLeaf(GMimeObject* object) {
    if (!GMIME_IS_PART(object)) return false;
    GMimeContentType* type = g_mime_object_get_content_type(object);
    // Without a content type the part is taken for text, and the tests below still apply.
    if (type) {
        const char* media = g_mime_content_type_get_media_type(type);
        const char* sub = g_mime_content_type_get_media_subtype(type);
        if (!media || !SameText(media, "text")) return false;
        if (!sub || (!SameText(sub, "plain") && !SameText(sub, "html"))) return false;
    }
    const char* disposition = g_mime_object_get_disposition(object);
    if (disposition && SameText(disposition, "attachment")) return false;
    const char* file = g_mime_part_get_filename(GMIME_PART(object));
    // A text with a file name is an attachment, even when its disposition is inline or absent.
    return !file || !*file;
}

std::string PartText(GMimeObject* object) {
    return TextFromBytes(PartContent(object), g_mime_object_get_content_type_parameter(object, "charset"));
}

TMessagePart MakeLeaf(GMimeObject* object) {
    TMessagePart part;
    part.header.Assign(PartHeaderText(object));
    // Read from the header just assigned, so it is the field's value with its parameters, not the
    // bare media type.
    part.contentType = part.header.FirstValue("Content-Type");
    part.fileName = PartFileName(object);
    if (IsTextLeaf(object)) {
        part.kind = TMessagePartKind::Text;
        part.body = PartText(object);
    } else {
        part.kind = TMessagePartKind::Attachment;
        // Attachments keep their decoded bytes untouched, without the charset and line break
        // conversion that a text gets.
        part.body = PartContent(object);
    }
    return part;
}

void Walk(GMimeObject* object, int depth, std::vector<TMessagePart>& parts) {
    if (GMIME_IS_MULTIPART(object)) {
        // A container at the limit is left out with all it holds, which bounds the recursion on
        // hostile nesting.
        if (depth >= kMaxNesting) return;
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        int count = g_mime_multipart_get_count(multipart);
        // Depth first, so the flat list has the order of the message. An attached message is no
        // multipart: it becomes a single leaf and its inner parts are not listed.
        for (int i = 0; i < count; ++i) Walk(g_mime_multipart_get_part(multipart, i), depth + 1, parts);
        return;
    }
    parts.push_back(MakeLeaf(object));
}

// Where the header ends (before the empty line) and the body begins.
void SplitHeader(const std::string& raw, size_t& headerEnd, size_t& bodyStart) {
    // For "A: b\r\n\r\nhi" headerEnd is 6 and bodyStart is 8: the header keeps its last line
    // break, and the empty line belongs to neither side.
    size_t pos = 0;
    while (pos < raw.size()) {
        size_t lf = raw.find('\n', pos);
        size_t end = lf == std::string::npos ? raw.size() : lf;
        // Empty means nothing before the LF, or a single CR, so both CRLF and LF mail is split.
        bool empty = end == pos || (end == pos + 1 && raw[pos] == '\r');
        if (empty) {
            headerEnd = pos;
            bodyStart = lf == std::string::npos ? raw.size() : lf + 1;
            return;
        }
        if (lf == std::string::npos) break;
        pos = lf + 1;
    }
    // No empty line was found: all of it is header and the body is empty.
    headerEnd = bodyStart = raw.size();
}

TMailAddressList AddressField(const THeaderList& header, const char* name) {
    TMailAddressList result;
    std::string values = header.Value(name);
    size_t start = 0;
    // The last round sets start to two past the size, which ends the loop. With no value at all it
    // runs once on an empty text and adds nothing.
    while (start <= values.size()) {
        size_t end = values.find("\r\n", start);
        if (end == std::string::npos) end = values.size();
        // Each value between CRLFs is parsed alone, so one that cannot be read does not affect the
        // others.
        for (TMailAddress& a : ParseAddressList(values.substr(start, end - start))) result.push_back(std::move(a));
        start = end + 2;
    }
    return result;
}

// ---- Building for sending ----

std::string CleanHeaderText(const std::string& text) {
    // With CR and LF blanked, a name or subject cannot begin a header line of its own when the
    // message is written.
    std::string s = text;
    mime::BlankControls(s);
    return s;
}

void AddAddresses(GMimeMessage* message, GMimeAddressType type, const TMailAddressList& list) {
    InternetAddressList* target = g_mime_message_get_addresses(message, type);
    for (const TMailAddress& a : list) {
        std::string address = CleanHeaderText(a.address);
        // An entry without an address is left out, even when it has a name.
        if (address.empty()) continue;
        std::string name = CleanHeaderText(a.name);
        InternetAddress* item = internet_address_mailbox_new(name.empty() ? nullptr : name.c_str(), address.c_str());
        internet_address_list_add(target, item);
        // The address list keeps its own reference; target is borrowed from the message and is not
        // released.
        g_object_unref(item);
    }
}

bool IsHtmlType(const std::string& contentType) {
    return LowerCase(contentType).find("text/html") != std::string::npos;
}

GMimeObject* MakeTextPart(const std::string& text, const std::string& contentType) {
    GMimeTextPart* part = g_mime_text_part_new_with_subtype(IsHtmlType(contentType) ? "html" : "plain");
    std::string t = CharsetToUtf8(text, "");  // the program's texts declare no charset
    for (char& c : t)
        if (c == '\0') c = ' ';
    g_mime_text_part_set_text(part, LfLines(t).c_str());
    return GMIME_OBJECT(part);
}

// The media type and subtype an attachment is sent as.
void AttachmentType(const TMessagePart& part, const std::string& name, const std::string& bytes,
                    std::string& media, std::string& sub) {
    // These stay in force on each early return below: an unreadable type, one without both halves,
    // or a container.
    media = "application";
    sub = "octet-stream";
    std::string type;
    // A declared type is never replaced by a guess, not even when it cannot be parsed; the guess
    // is for parts that declare none.
    if (!part.contentType.empty()) {
        GMimeContentType* parsed = g_mime_content_type_parse(mime::ParserOptions(), part.contentType.c_str());
        if (parsed) {
            type = mime::TakeString(g_mime_content_type_get_mime_type(parsed));
            g_object_unref(parsed);
        }
    } else {
        // Guesses from the file name and at most the first 4096 bytes.
        char* guessed = g_content_type_guess(name.c_str(), reinterpret_cast<const guchar*>(bytes.data()),
                                             bytes.size() < 4096 ? bytes.size() : 4096, nullptr);
        if (guessed) {
            type = mime::TakeString(g_content_type_get_mime_type(guessed));
            g_free(guessed);
        }
    }
    size_t slash = type.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 >= type.size()) return;
    std::string m = LowerCase(type.substr(0, slash));
    // Containers and messages cannot travel base64-encoded.
    if (m == "multipart" || m == "message") return;
    media = m;
    sub = LowerCase(type.substr(slash + 1));
}

GMimeObject* MakeAttachment(const TMessagePart& part) {
    std::string bytes = part.body;
    int error = 0;
    // With a source path the file's content takes the place of the body. It is read now, when the
    // message is built, and a file that cannot be read gives null.
    if (!part.sourcePath.empty() && !ReadWholeFile(part.sourcePath, bytes, error)) return nullptr;
    std::string name = CleanHeaderText(part.fileName.empty() ? ExtractFileName(part.sourcePath) : part.fileName);
    std::string media, sub;
    AttachmentType(part, name, bytes, media, sub);
    GMimePart* mimePart = g_mime_part_new_with_type(media.c_str(), sub.c_str());
    g_mime_object_set_disposition(GMIME_OBJECT(mimePart), GMIME_DISPOSITION_ATTACHMENT);
    if (!name.empty()) g_mime_part_set_filename(mimePart, name.c_str());
    // The stream copies the buffer, which it must, since bytes ends with this function while the
    // part lives on.
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    // The default encoding says that the stream holds plain bytes. Base64 is set on the part below
    // and is applied when the message is written.
    GMimeDataWrapper* content = g_mime_data_wrapper_new_with_stream(stream, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content(mimePart, content);
    g_object_unref(content);
    g_object_unref(stream);
    g_mime_part_set_content_encoding(mimePart, GMIME_CONTENT_ENCODING_BASE64);
    return GMIME_OBJECT(mimePart);
}

}  // namespace

bool TMessagePart::SaveToFile(const std::string& path) const {
    // A new file written once from where the body is: no stream, buffer or
    // read cache is needed for it.
    const int fd = OpenPath(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    bool ok = WriteWhole(fd, body);
    // The write's errno stands for a failure, not the close's success.
    const int error = errno;
    // A failed close counts as a failed save too, because some file systems report a lost write
    // only there; errno is then the close's own.
    if (::close(fd) != 0)
        ok = false;
    else if (!ok)
        errno = error;
    return ok;
}

// Assigning a new message puts each field back to its default, so fields added later are covered
// too.
void TMailMessage::Clear() { *this = TMailMessage(); }

void TMailMessage::Parse(const std::string& raw) {
    // The object may hold an earlier message, and the parts below are appended.
    Clear();
    size_t headerEnd, bodyStart;
    SplitHeader(raw, headerEnd, bodyStart);
    header.Assign(CrLfLines(raw.substr(0, headerEnd)));
    // The header's charsets are held open before any of its fields is decoded.
    mime::Init();
    mime::HoldConverters(std::string_view(raw).substr(0, headerEnd));
    from = AddressField(header, "From");
    sender = AddressField(header, "Sender");
    replyTo = AddressField(header, "Reply-To");
    to = AddressField(header, "To");
    cc = AddressField(header, "Cc");
    subject = DecodeHeaderWords(header.FirstValue("Subject"));
    contentType = header.FirstValue("Content-Type");
    priority = HeaderPriority(header);
    // A header alone (as TOP n 0 brings it) of a text or multipart message
    // has neither text nor parts: the MIME parser has nothing to add.
    if (bodyStart >= raw.size() && HeaderOnlyHasNoParts(header)) return;

    // The parser reads the text where it is: a memory stream over it that
    // neither copies nor owns it (nothing writes to it, and the stream and
    // everything that refers to it are gone before this returns).
    GByteArray text;
    text.data = reinterpret_cast<guint8*>(const_cast<char*>(raw.data()));
    // The length field is a guint; capping it keeps a larger size from wrapping round to a small
    // one.
    text.len = static_cast<guint>(std::min<size_t>(raw.size(), G_MAXUINT));
    GMimeStream* stream = g_mime_stream_mem_new_with_byte_array(&text);
    g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream), FALSE);
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    // The parser holds the stream from here, and the message keeps what it needs after the parser
    // is gone.
    g_object_unref(stream);
    g_mime_parser_set_format(parser, GMIME_FORMAT_MESSAGE);
    GMimeMessage* message = g_mime_parser_construct_message(parser, mime::ParserOptions());
    g_object_unref(parser);
    GMimeObject* top = message ? g_mime_message_get_mime_part(message) : nullptr;
    if (!top) {
        // Without a parsed message or content the rest of the raw text serves as the body, with no
        // charset declared.
        body = TextFromBytes(raw.substr(bodyStart), nullptr);
    } else if (GMIME_IS_MULTIPART(top)) {
        // A multipart fills just the parts and leaves body empty, a lone text fills just the body,
        // and anything else becomes a single attachment.
        Walk(top, 0, parts);
    } else if (IsTextLeaf(top)) {
        body = PartText(top);
    } else {
        parts.push_back(MakeLeaf(top));
    }
    // Released last: top and all that was walked are borrowed from the message.
    if (message) g_object_unref(message);
}

void TMailMessage::AddTextPart(const std::string& text, const std::string& type) {
    TMessagePart part;
    part.kind = TMessagePartKind::Text;
    part.body = text;
    part.contentType = type;
    parts.push_back(std::move(part));
}

void TMailMessage::AddAttachment(const std::string& sourcePath, const std::string& fileName) {
    TMessagePart part;
    part.kind = TMessagePartKind::Attachment;
    // Just the path is stored; the file is read when ToText runs, so it has to be there until
    // then.
    part.sourcePath = sourcePath;
    part.fileName = fileName;
    parts.push_back(std::move(part));
}

std::string TMailMessage::ToText() const {
    mime::Init();
    GMimeMessage* message = g_mime_message_new(TRUE);
    AddAddresses(message, GMIME_ADDRESS_TYPE_FROM, from);
    AddAddresses(message, GMIME_ADDRESS_TYPE_REPLY_TO, replyTo);
    AddAddresses(message, GMIME_ADDRESS_TYPE_TO, to);
    AddAddresses(message, GMIME_ADDRESS_TYPE_CC, cc);
    g_mime_message_set_subject(message, CleanHeaderText(subject).c_str(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message, now);
    g_date_time_unref(now);
    char* id = g_mime_utils_generate_message_id(g_get_host_name());
    g_mime_message_set_message_id(message, id);
    g_free(id);
    static const char* const kXPriority[] = {"1 (Highest)", "2 (High)", nullptr, "4 (Low)", "5 (Lowest)"};
    // Normal priority writes no field, and the range test guards the table, whose middle entry is
    // null. Priority 1 writes "2 (High)" and "high", which HeaderPriority reads back as 1.
    if (priority >= 0 && priority <= 4 && priority != 2) {
        g_mime_object_set_header(GMIME_OBJECT(message), "X-Priority", kXPriority[priority], nullptr);
        g_mime_object_set_header(GMIME_OBJECT(message), "Importance", priority < 2 ? "high" : "low", nullptr);
    }

    std::vector<GMimeObject*> items;
    // The body comes first. An empty one is left out when there are parts, so that no blank text
    // stands before them.
    if (!body.empty() || parts.empty()) items.push_back(MakeTextPart(body, contentType));
    for (const TMessagePart& part : parts) {
        GMimeObject* item = part.IsText() ? MakeTextPart(part.body, part.contentType) : MakeAttachment(part);
        if (item) items.push_back(item);
    }
    // The message always gets some content, if need be an empty text.
    if (items.empty()) items.push_back(MakeTextPart(std::string(), contentType));
    GMimeObject* content;
    // A single item is the content itself, without a container around it.
    if (items.size() == 1) {
        content = items.front();
    } else {
        GMimeMultipart* mixed = g_mime_multipart_new_with_subtype("mixed");
        for (GMimeObject* item : items) {
            g_mime_multipart_add(mixed, item);
            // The container has taken its own reference.
            g_object_unref(item);
        }
        content = GMIME_OBJECT(mixed);
    }
    g_mime_message_set_mime_part(message, content);
    g_object_unref(content);
    // Runs once the content is in place, as it goes through the parts and picks transfer encodings
    // that keep the output in 7 bits.
    g_mime_object_encode(GMIME_OBJECT(message), GMIME_ENCODING_CONSTRAINT_7BIT);

    GMimeFormatOptions* format = g_mime_format_options_new();
    // The text parts were given bare LF; this option makes each written line end with CRLF.
    g_mime_format_options_set_newline_format(format, GMIME_NEWLINE_FORMAT_DOS);
    std::string text = mime::TakeString(g_mime_object_to_string(GMIME_OBJECT(message), format));
    g_mime_format_options_free(format);
    g_object_unref(message);
    return text;
}

std::vector<std::string> TMailMessage::Recipients() const {
    std::vector<std::string> result;
    // To comes before Cc, and an address that stands in both is returned twice.
    for (const TMailAddressList* list : {&to, &cc})
        for (const TMailAddress& a : *list)
            if (!a.address.empty()) result.push_back(a.address);
    return result;
}

}  // namespace platform
