#pragma once
// A Wine prefix in a test's folder, named by $WINEPREFIX while the object
// lives: its user.reg holds the internet accounts given, and optionally the
// address book's path with the book itself.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "TempFolder.h"
#include "platform/FileSystem.h"

namespace configtest {

// A registry line "name"="text" or "name"=dword:hex.
inline std::string Text(const std::string& name, const std::string& text) {
    return "\"" + name + "\"=\"" + text + "\"\n";
}
inline std::string Number(const std::string& name, uint32_t value) {
    char digits[9];
    std::snprintf(digits, sizeof digits, "%08x", value);
    return "\"" + name + "\"=dword:" + digits + "\n";
}
// The four values every account needs.
inline std::string Required(const std::string& name, const std::string& host, const std::string& user) {
    return Text("Account Name", name) + Text("POP3 Server", host) + Text("POP3 User Name", user) +
           Text("SMTP Email Address", user + "@" + host);
}

class TWinePrefix {
public:
    explicit TWinePrefix(const std::string& folder) : folder_(folder) {
        if (const char* saved = std::getenv("WINEPREFIX")) saved_ = saved, hadSaved_ = true;
        platform::ForceDirectories(folder_);
        setenv("WINEPREFIX", folder_.c_str(), 1);
        Write();
    }
    ~TWinePrefix() {
        if (hadSaved_) setenv("WINEPREFIX", saved_.c_str(), 1);
        else unsetenv("WINEPREFIX");
    }
    TWinePrefix(const TWinePrefix&) = delete;
    TWinePrefix& operator=(const TWinePrefix&) = delete;

    // One account key under the Internet Account Manager's accounts.
    void AddAccount(const std::string& key, const std::string& values) {
        accounts_ += "[Software\\\\Microsoft\\\\Internet Account Manager\\\\Accounts\\\\" + key + "] 1700000000\n" +
                     "#time=1d9e1c2a3b4c5d6\n" + values + "\n";
        Write();
    }
    // An address book with these addresses, named in the registry.
    void SetAddressBook(const std::vector<std::string>& addresses) {
        const std::string table(200, '\0');
        std::string bytes = table + std::string(68 * addresses.size(), '\0');
        auto put32 = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
        };
        put32(96, 200);
        put32(100, static_cast<uint32_t>(addresses.size()));
        for (size_t k = 0; k < addresses.size(); ++k)
            for (size_t i = 0; i < addresses[k].size() && i < 33; ++i) bytes[200 + 68 * k + 2 * i] = addresses[k][i];
        platform::ForceDirectories(folder_ + "/dosdevices/c:/users/me");
        testsupport::WriteWholeFile(folder_ + "/dosdevices/c:/users/me/me.wab", bytes);
        addressBook_ = "[Software\\\\Microsoft\\\\WAB\\\\WAB4\\\\Wab File Name] 1\n@=\"C:\\\\users\\\\me\\\\me.wab\"\n\n";
        Write();
    }

private:
    void Write() {
        testsupport::WriteWholeFile(folder_ + "/user.reg",
                                    "WINE REGISTRY Version 2\n;; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n" +
                                        addressBook_ + accounts_);
    }

    std::string folder_;
    std::string saved_;
    bool hadSaved_ = false;
    std::string accounts_;
    std::string addressBook_;
};

}  // namespace configtest
