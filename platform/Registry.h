#pragma once
// A read-only view of the registry of a Wine prefix: the text files
// "user.reg" (the current user's keys) and "system.reg" (the machine's, the
// classes under "Software\Classes"), and Windows paths mapped to this
// system's through the prefix's "dosdevices/" folder.
#include <string>

namespace platform {

enum class TRegistryRoot { CurrentUser, LocalMachine, ClassesRoot };

class TRegistryView {
public:
    // $WINEPREFIX, else ~/.wine; "" when there is neither.
    static std::string DefaultPrefix();

    explicit TRegistryView(std::string prefix) : prefix_(std::move(prefix)) {}

    // A string value (REG_SZ or REG_EXPAND_SZ, unexpanded) of the key; the
    // empty name reads the key's default value. False when there is no
    // prefix, file, key or string value of that name.
    bool ReadString(TRegistryRoot root, const std::string& key, const std::string& name, std::string& value) const;

    // "C:\Users\x.wab" as "<prefix>/dosdevices/c:/Users/x.wab"; "" for a path
    // that names no drive or without a prefix.
    std::string MapWindowsPath(const std::string& path) const;

    // Reads a string value out of one registry file's text (keys relative to
    // the file's root). Bounded: lines are read up to a fixed length.
    static bool ReadStringFromFile(const std::string& fileName, const std::string& key, const std::string& name,
                                   std::string& value);

private:
    std::string prefix_;
};

}  // namespace platform
