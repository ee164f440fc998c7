#pragma once
// Who an automatic complaint or error message about a spam goes to, taken
// from the spam's own Sender, From and Reply-To addresses. Only plain
// mailboxes pass (an address, never a raw header value), so nothing a sender
// writes into a header can add recipients or change the envelope.
#include <cstdint>

#include "platform/MailAddress.h"

namespace filtering {
class TMessageRecord;
}  // namespace filtering

namespace checking {

struct TSpamAddresses {
    platform::TMailAddressList sender, from, replyTo;

    // Parsed from a stored message's header.
    static TSpamAddresses OfRecord(const filtering::TMessageRecord& record);
};

// The mailboxes of one recipient kind: 1 the sender (the Sender address,
// else the From address), 2 each reply address (at most 10), 4, 8 and 16
// "abuse@", "postmaster@" and "webmaster@" at the sender's domain (letters,
// digits, "-" and "." only). Empty when the kind yields nothing usable.
platform::TMailAddressList ComplaintRecipients(const TSpamAddresses& spam, uint16_t kind);

}  // namespace checking
