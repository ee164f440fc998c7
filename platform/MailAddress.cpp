#include "platform/MailAddress.h"

#include "platform/MimeLibrary.h"

namespace platform {

namespace {

std::string Clean(const char* text) {
    std::string s = text ? text : "";
    mime::BlankControls(s);
    return s;
}

void AddMailboxes(InternetAddressList* list, TMailAddressList& out, int depth) {
    int count = internet_address_list_length(list);
    for (int i = 0; i < count; ++i) {
        InternetAddress* item = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_MAILBOX(item)) {
            TMailAddress a;
            a.name = Clean(internet_address_get_name(item));
            a.address = Clean(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(item)));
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
        shown = "\"";
        for (char c : name) {
            if (c == '"' || c == '\\') shown += '\\';
            shown += c;
        }
        shown += '"';
    }
    if (address.empty()) return shown;
    return shown + " <" + address + ">";
}

TMailAddressList ParseAddressList(const std::string& text) {
    TMailAddressList result;
    std::string t = text;
    mime::BlankControls(t);
    InternetAddressList* list = internet_address_list_parse(mime::ParserOptions(), t.c_str());
    if (!list) return result;
    AddMailboxes(list, result, 0);
    g_object_unref(list);
    return result;
}

bool ParseAddress(const std::string& text, TMailAddress& address) {
    TMailAddressList list = ParseAddressList(text);
    if (list.empty()) return false;
    address = list.front();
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
