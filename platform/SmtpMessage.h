#pragma once
// A mail message to send by SMTP: its header fields and a plain-text body,
// turned into RFC 5322 text by the MIME library; or a complete message text
// that is sent as it is.
#include <string>
#include <utility>
#include <vector>

namespace platform {

struct TSmtpMessage {
    std::string From;                  // address text, "Name <addr>" or "addr"
    std::vector<std::string> To;       // address texts; an entry may hold a list
    std::vector<std::string> Cc;
    std::vector<std::string> Bcc;      // envelope only, never in the header
    std::string ReplyTo;
    std::string Subject;
    std::string Body;                  // plain text, UTF-8, lines ended by LF or CR LF
    int Priority = 3;                  // 1 highest .. 5 lowest; 3 writes no header
    std::vector<std::pair<std::string, std::string>> ExtraHeaders;
    // When not empty: the complete message text (header and body) to send
    // instead of one built from the fields; the envelope still comes from
    // From, To, Cc and Bcc.
    std::string RawText;

    // The message text to send (LF line ends).
    std::string ToText() const;
    // Envelope: the bare sender address and every bare recipient address
    // (To, Cc, Bcc; later duplicates left out).
    std::string SenderAddress() const;
    std::vector<std::string> RecipientAddresses() const;
    // The bare addresses of the To list alone.
    std::vector<std::string> ToAddresses() const;
};

}  // namespace platform
