/*
 * Turns a message's fields into mail text with GMime and works out its SMTP envelope. The two are
 * independent: ToText builds the header and body or returns RawText, while the address methods
 * parse From, To, Cc and Bcc in either case. Each built text gets the current time and a new
 * message id, so two calls on the same message give different texts.
 */
#include "platform/SmtpMessage.h"

#include <gmime/gmime.h>
#include <set>
#include <unistd.h>

#include "platform/MimeLibrary.h"
#include "platform/MailAddress.h"

namespace platform {

namespace {

// The target list belongs to the message, so only the parsed list is released here. A text that
// cannot be parsed adds nothing and does not stop the others.
void AddList(GMimeMessage* msg, GMimeAddressType type, const std::vector<std::string>& texts) {
    InternetAddressList* target = g_mime_message_get_addresses(msg, type);
    for (const auto& t : texts) {
        InternetAddressList* parsed = internet_address_list_parse(nullptr, t.c_str());
        if (!parsed) continue;
        internet_address_list_append(target, parsed);
        g_object_unref(parsed);
    }
}

// An entry that lists two addresses gives two results, so the output can be longer than the input.
std::vector<std::string> Bare(const std::vector<std::string>& texts) {
    std::vector<std::string> out;
    for (const auto& t : texts)
        for (const auto& a : ParseAddressList(t)) out.push_back(a.address);
    return out;
}

std::string HostNameForIds() {
    char buf[256] = {};
    if (gethostname(buf, sizeof buf - 1) != 0 || buf[0] == '\0') return "localhost";
    return buf;
}

}  // namespace

std::string TSmtpMessage::ToText() const {
    // Raw text goes out untouched: no date, id or other header is added to it.
    if (!RawText.empty()) return RawText;
    mime::Init();
    GMimeMessage* msg = g_mime_message_new(TRUE);
    AddList(msg, GMIME_ADDRESS_TYPE_FROM, {From});
    AddList(msg, GMIME_ADDRESS_TYPE_TO, To);
    AddList(msg, GMIME_ADDRESS_TYPE_CC, Cc);
    if (!ReplyTo.empty()) AddList(msg, GMIME_ADDRESS_TYPE_REPLY_TO, {ReplyTo});
    g_mime_message_set_subject(msg, Subject.c_str(), "utf-8");
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(msg, now);
    g_date_time_unref(now);
    char* id = g_mime_utils_generate_message_id(HostNameForIds().c_str());
    g_mime_message_set_message_id(msg, id);
    g_free(id);
    // 1 writes "X-Priority: 1"; 3 and values outside 1 to 5, such as 0 or 9, write no header.
    if (Priority != 3 && Priority >= 1 && Priority <= 5)
        g_mime_object_set_header(GMIME_OBJECT(msg), "X-Priority", std::to_string(Priority).c_str(), nullptr);
    // Appended rather than set, so several extra headers of the same name all stay.
    for (const auto& h : ExtraHeaders)
        g_mime_object_append_header(GMIME_OBJECT(msg), h.first.c_str(), h.second.c_str(), "utf-8");

    GMimeTextPart* part = g_mime_text_part_new_with_subtype("plain");
    g_mime_text_part_set_text(part, Body.c_str());
    // Chosen after the text is set, because the choice depends on the content: short ASCII lines
    // can stay as they are, while UTF-8 letters beyond ASCII need an encoding that fits 7 bits.
    g_mime_part_set_content_encoding(
        GMIME_PART(part), g_mime_part_get_best_content_encoding(GMIME_PART(part), GMIME_ENCODING_CONSTRAINT_7BIT));
    g_mime_message_set_mime_part(msg, GMIME_OBJECT(part));
    // The message holds its own reference to the part, which is released along with the message
    // below.
    g_object_unref(part);

    char* text = g_mime_object_to_string(GMIME_OBJECT(msg), nullptr);
    std::string out = text ? text : "";
    g_free(text);
    g_object_unref(msg);
    return out;
}

// Gives an empty string when From cannot be parsed.
std::string TSmtpMessage::SenderAddress() const {
    TMailAddress a;
    return ParseAddress(From, a) ? a.address : std::string();
}

std::vector<std::string> TSmtpMessage::ToAddresses() const { return Bare(To); }

std::vector<std::string> TSmtpMessage::RecipientAddresses() const {
    std::vector<std::string> all = Bare(To), out;
    for (auto* list : {&Cc, &Bcc})
        for (auto& a : Bare(*list)) all.push_back(a);
    std::set<std::string> seen;
    // insert reports true only the first time, which keeps the order: To with a and b, then Cc
    // with b and c, gives a, b, c. The comparison is exact, so addresses that differ in case both
    // stay.
    for (auto& a : all)
        if (seen.insert(a).second) out.push_back(a);
    return out;
}

}  // namespace platform
