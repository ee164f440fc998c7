#pragma once
// E-mail address texts ("Name <user@host>", "user@host", lists separated by
// commas), parsed and written by the MIME library.
#include <string>
#include <vector>

namespace platform {

struct TMailAddress {
    std::string Name;     // display name, decoded; may be empty
    std::string Address;  // bare address (user@host)
};

// Every mailbox of an address-list text (groups are flattened); texts that
// hold no mailbox give an empty list.
std::vector<TMailAddress> ParseMailAddressList(const std::string& text);
// The first mailbox of the text; false when there is none.
bool ParseMailAddress(const std::string& text, TMailAddress& out);
// The address as a header would carry it: "Name <addr>", or "addr" alone.
std::string FormatMailAddress(const std::string& name, const std::string& address);

}  // namespace platform
