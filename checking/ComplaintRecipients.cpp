/*
 * Turns a message's header addresses into recipients in two stages: OfRecord parses the headers,
 * then ComplaintRecipients picks from the parsed lists by kind. Each address or domain must pass a
 * character check before it enters the result; one that fails is left out without an error.
 */
#include "checking/ComplaintRecipients.h"

#include <algorithm>

#include "filtering/MessageRecord.h"
#include "records/SharedProcs.h"

using filtering::TMessageRecord;

using records::GetEmailDomain;
using records::IsEmailAddress;

namespace checking {

namespace {

constexpr size_t MaxReplyToRecipients = 10;

// A mailbox an automatic mail may go to: a plain address without blanks,
// controls or address punctuation.
bool UsableAddress(const platform::TMailAddress& a) {
    if (!IsEmailAddress(a.address)) return false;
    return std::none_of(a.address.begin(), a.address.end(), [](unsigned char c) {
        // Taken as unsigned, bytes above 127 do not compare below the blank, so they pass.
        return c <= ' ' || c == 127 || c == '<' || c == '>' || c == ',' || c == ';' || c == '"';
    });
}

bool UsableDomain(const std::string& d) {
    // An empty domain, as from a missing source address, stops here, so no bare "abuse@" results.
    if (d.empty() || d.size() > 253) return false;
    return std::all_of(d.begin(), d.end(), [](unsigned char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.';
    });
}

}  // namespace

TSpamAddresses TSpamAddresses::OfRecord(const TMessageRecord& record) {
    return {platform::ParseAddressList(record.GetHeaderValue("Sender")),
            platform::ParseAddressList(record.GetHeaderValue("From")),
            platform::ParseAddressList(record.GetHeaderValue("Reply-To"))};
}

platform::TMailAddressList ComplaintRecipients(const TSpamAddresses& spam, uint16_t kind) {
    platform::TMailAddressList to;
    // Only an empty Sender list falls back to From; an unusable first Sender address yields
    // nothing, even when From holds a good one.
    const platform::TMailAddressList& source = spam.sender.empty() ? spam.from : spam.sender;
    if (kind == 1) {
        if (!source.empty() && UsableAddress(source.front())) to.push_back(source.front());
    } else if (kind == 2) {
        for (const auto& a : spam.replyTo) {
            // Counts accepted addresses, so unusable ones take no place; duplicates do.
            if (to.size() >= MaxReplyToRecipients) break;
            if (UsableAddress(a)) to.push_back(a);
        }
    } else if (kind == 4 || kind == 8 || kind == 16) {
        // The spam domain: of the Sender address when there is one, else of the From address.
        const std::string domain = source.empty() ? std::string() : GetEmailDomain(source.front().address);
        if (UsableDomain(domain)) {
            const char* box = kind == 4 ? "abuse@" : (kind == 8 ? "postmaster@" : "webmaster@");
            to.push_back({std::string(), box + domain});
        }
    }
    return to;
}

}  // namespace checking
