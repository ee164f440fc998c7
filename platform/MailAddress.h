#pragma once
// Mail addresses as header fields carry them ("John Doe <john@example.com>").
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct TMailAddress {
    std::string name;     // display name, encoded words decoded (UTF-8); may be empty
    std::string address;  // the bare address

    // The text form: the address alone without a name, else the name (quoted
    // when it holds special characters) and the address in angle brackets.
    std::string Text() const;
    bool operator==(const TMailAddress&) const = default;
};

using TMailAddressList = std::vector<TMailAddress>;

// The mailboxes of an address list ("a@b.c, Name <d@e.f>, Group: g@h.i;"):
// groups give their members, entries that are no address are skipped, what
// can be read is kept. Control characters in names and addresses become
// blanks. Never fails.
TMailAddressList ParseAddressList(const std::string& text);
// The lists nearly every header has, read without the MIME library:
// entries "local@domain", "<local@domain>", "Name Of Atoms <local@domain>"
// or "\"Quoted Name\" <local@domain>" (ASCII addresses; names of ASCII or
// UTF-8 with single blanks inside and no encoded word) separated by commas. False for anything else, which
// ParseAddressList leaves to the library; where it is true, the library
// reads the same list.
bool ParseCommonAddressList(std::string_view text, TMailAddressList& list);
// ParseAddressList by the MIME library alone.
TMailAddressList ParseAddressListByLibrary(const std::string& text);
// The first mailbox of the text; false when there is none.
bool ParseAddress(const std::string& text, TMailAddress& address);
// The text forms joined with ", ".
std::string AddressListText(const TMailAddressList& list);

}  // namespace platform
