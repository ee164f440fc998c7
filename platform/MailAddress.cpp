/*
 * Turns address text from header fields into name and address pairs and back. ParseAddressList
 * first tries a hand-written scanner that accepts the plain forms; when it refuses, whatever it
 * gathered is dropped and the whole text goes to GMime, whose result AddMailboxes flattens into
 * the same list type. The scanner's helpers share one index, passed by reference, and move it past
 * what they read. ParseAddress takes the front entry of that result, and AddressListText joins
 * what Text gives for each entry.
 */
#include "platform/MailAddress.h"

#include "platform/MimeLibrary.h"
#include "platform/Utf8.h"

#include <string_view>

namespace platform {

namespace {

std::string Clean(const char* text) {
    // A null from the library counts as an empty text.
    std::string s = text ? text : "";
    mime::BlankControls(s);
    return s;
}

// Appends in reading order. A group at the top gives its members; a group met inside a group
// (depth 1) is passed over, so the recursion goes one level deep at most.
void AddMailboxes(InternetAddressList* list, TMailAddressList& out, int depth) {
    int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* item = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(item)) {
            TMailAddress a;
            a.name = Clean(internet_address_get_name(item));
            a.address = Clean(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(item)));
            // A mailbox with a name but no address is dropped.
            if (!a.address.empty()) out.push_back(std::move(a));
        } else if (INTERNET_ADDRESS_IS_GROUP(item) && depth == 0) {
            AddMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(item)), out, depth + 1);
        }
    }
}

bool NeedsQuoting(const std::string& name) {
    for (char c : name)
        if (std::string("()<>[]:;@\\,.\"").find(c) != std::string::npos) return true;
    return false;
}

}  // namespace

std::string TMailAddress::Text() const {
    if (name.empty()) return address;
    std::string shown = name;
    if (NeedsQuoting(name)) {
        shown.assign(1, '"');
        for (char c : name) {
            // Inside the quotes a quote or backslash needs a backslash before it: the name A "B"
            // comes out as "A \"B\"".
            if (c == '"' || c == '\\') shown += '\\';
            shown += c;
        }
        shown += '"';
    }
    if (address.empty()) return shown;
    return shown + " <" + address + ">";
}

namespace {

bool IsAtomChar(char c) {
    // The characters of an atom, but "=" and "?" (which open encoded words).
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    switch (c) {
        case '!': case '#': case '$': case '%': case '&': case '\'': case '*': case '+': case '-':
        case '/': case '^': case '_': case '`': case '{': case '|': case '}': case '~':
            return true;
        default:
            return false;
    }
}

bool IsDomainChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// A name's characters: an atom's, and the bytes beyond ASCII.
bool IsNameChar(char c) { return IsAtomChar(c) || static_cast<unsigned char>(c) >= 0x80; }

// Reads runs of allowed characters joined by single `joint` characters at
// text[i]; false when none is there.
bool ReadJoined(std::string_view text, size_t& i, bool (*allowed)(char), char joint) {
    const size_t n = text.size();
    for (;;) {
        const size_t piece = i;
        while (i < n && allowed(text[i])) ++i;
        // Can fail on the first run only: a joint is stepped over just when an allowed character
        // follows it.
        if (i == piece) return false;
        // A joint with nothing allowed behind it stays unread: "a.b." stops at the second dot, and
        // the caller then finds that dot where it wants something else.
        if (i + 1 < n && text[i] == joint && allowed(text[i + 1])) {
            ++i;
            continue;
        }
        return true;
    }
}

// Reads "local@domain" at text[i]: atoms joined by single dots, "@", labels
// of letters, digits and hyphens joined by single dots.
bool ReadAddrSpec(std::string_view text, size_t& i, std::string& address) {
    const size_t start = i;
    // On failure the index may already have moved, so a caller that wants to try another reading
    // must set it back itself.
    if (!ReadJoined(text, i, IsAtomChar, '.') || i >= text.size() || text[i] != '@') return false;
    ++i;
    if (!ReadJoined(text, i, IsDomainChar, '.')) return false;
    address.assign(text.substr(start, i - start));
    return true;
}

}  // namespace

// On false the list may still hold the entries read before the refusal, so the result counts only
// with true.
bool ParseCommonAddressList(std::string_view text, TMailAddressList& list) {
    list.clear();
    size_t i = 0;
    const size_t n = text.size();
    auto blanks = [&] {
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
    };
    blanks();
    for (;;) {
        TMailAddress entry;
        if (i < n && text[i] == '"') {
            // A quoted name of printable ASCII, single blanks inside.
            const size_t start = ++i;
            while (i < n && ((text[i] >= ' ' && text[i] <= '~') || static_cast<unsigned char>(text[i]) >= 0x80) &&
                   text[i] != '"' && text[i] != '\\') {
                // Refuses a leading blank and two blanks in a row. A tab ends the loop and is
                // refused below.
                if (text[i] == ' ' && (i == start || text[i - 1] == ' ')) return false;
                ++i;
            }
            if (i >= n || text[i] != '"' || i == start || text[i - 1] == ' ') return false;
            entry.name.assign(text.substr(start, i - start));
            // This path decodes nothing, so a name with an encoded word has to go to the library.
            if (entry.name.find("=?") != std::string::npos || !IsValidUtf8(entry.name)) return false;
            ++i;
            blanks();
            if (i >= n || text[i] != '<') return false;
        } else if (i < n && text[i] != '<') {
            // An address alone, or a name of atoms joined by single blanks.
            const size_t start = i;
            std::string address;
            if (ReadAddrSpec(text, i, address) && (i == n || text[i] == ' ' || text[i] == '\t' || text[i] == ',')) {
                blanks();
                if (i == n || text[i] == ',') {
                    entry.address = std::move(address);
                    list.push_back(std::move(entry));
                    if (i == n) return true;
                    ++i;
                    blanks();
                    continue;
                }
                return false;
            }
            // The failed attempt moved the index; the name starts at the same place.
            i = start;
            if (!ReadJoined(text, i, IsNameChar, ' ')) return false;
            entry.name.assign(text.substr(start, i - start));
            if (!IsValidUtf8(entry.name)) return false;
            blanks();
            if (i >= n || text[i] != '<') return false;
        }
        // Reached at the end of the text too, so an empty text or one that ends with a comma is
        // refused here.
        if (i >= n || text[i] != '<') return false;
        ++i;
        if (!ReadAddrSpec(text, i, entry.address) || i >= n || text[i] != '>') return false;
        ++i;
        list.push_back(std::move(entry));
        blanks();
        if (i == n) return true;
        if (text[i] != ',') return false;
        ++i;
        blanks();
    }
}

TMailAddressList ParseAddressListByLibrary(const std::string& text) {
    TMailAddressList result;
    std::string t = text;
    // The library gets a C string, which a NUL would cut short.
    mime::BlankControls(t);
    InternetAddressList* list = internet_address_list_parse(mime::ParserOptions(), t.c_str());
    if (!list) return result;
    AddMailboxes(list, result, 0);
    // The list is owned here; the addresses inside it were borrowed and copied into strings before
    // this.
    g_object_unref(list);
    return result;
}

TMailAddressList ParseAddressList(const std::string& text) {
    TMailAddressList result;
    if (ParseCommonAddressList(text, result)) return result;
    return ParseAddressListByLibrary(text);
}

bool ParseAddress(const std::string& text, TMailAddress& address) {
    TMailAddressList list = ParseAddressList(text);
    // The caller's address stays as it was when nothing is found.
    if (list.empty()) return false;
    address = std::move(list.front());
    return true;
}

std::string AddressListText(const TMailAddressList& list) {
    std::string out;
    for (const TMailAddress& a : list) {
        if (!out.empty()) out += ", ";
        out += a.Text();
    }
    return out;
}

}  // namespace platform
