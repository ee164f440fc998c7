#include "platform/MailAddress.h"

#include <gmime/gmime.h>

#include "platform/GMimeInit.h"

namespace platform {

namespace {

void Collect(InternetAddressList* list, std::vector<TMailAddress>& out) {
    int n = internet_address_list_length(list);
    for (int i = 0; i < n; ++i) {
        InternetAddress* ia = internet_address_list_get_address(list, i);
        if (INTERNET_ADDRESS_IS_GROUP(ia)) {
            Collect(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(ia)), out);
        } else if (INTERNET_ADDRESS_IS_MAILBOX(ia)) {
            TMailAddress a;
            const char* name = internet_address_get_name(ia);
            const char* addr = internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(ia));
            a.Name = name ? name : "";
            a.Address = addr ? addr : "";
            if (!a.Address.empty()) out.push_back(std::move(a));
        }
    }
}

}  // namespace

std::vector<TMailAddress> ParseMailAddressList(const std::string& text) {
    EnsureGMimeInitialized();
    std::vector<TMailAddress> out;
    InternetAddressList* list = internet_address_list_parse(nullptr, text.c_str());
    if (!list) return out;
    Collect(list, out);
    g_object_unref(list);
    return out;
}

bool ParseMailAddress(const std::string& text, TMailAddress& out) {
    auto list = ParseMailAddressList(text);
    if (list.empty()) return false;
    out = list.front();
    return true;
}

std::string FormatMailAddress(const std::string& name, const std::string& address) {
    EnsureGMimeInitialized();
    InternetAddress* ia = internet_address_mailbox_new(name.empty() ? nullptr : name.c_str(), address.c_str());
    char* s = internet_address_to_string(ia, nullptr, FALSE);
    std::string out = s ? s : "";
    g_free(s);
    g_object_unref(ia);
    return out;
}

}  // namespace platform
