#pragma once
// A read-only view of the registry of a Wine prefix: the text files
// "user.reg" (the current user's keys) and "system.reg" (the machine's, the
// classes under "Software\Classes"), and Windows paths mapped to this
// system's through the prefix's "dosdevices/" folder.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

enum class TRegistryRoot { CurrentUser, LocalMachine, ClassesRoot };

// One value of a key: a text (plain or expandable string, escapes decoded to
// UTF-8), a 32-bit number (dword) or anything else (binary, multi-string...).
struct TRegistryValue {
    enum class TKind { Text, Number, Other };
    TKind Kind = TKind::Other;
    std::string Text;
    uint32_t Number = 0;
};

// A key with its own values (not those of its sub-keys).
struct TRegistryKey {
    std::string Name;  // the last part of the key's path
    std::vector<std::pair<std::string, TRegistryValue>> Values;
    // The value of that name, compared ignoring case; nullptr when none.
    const TRegistryValue* Find(const std::string& name) const;
};

class TRegistryView {
public:
    // $WINEPREFIX, else ~/.wine; "" when there is neither.
    static std::string DefaultPrefix();

    explicit TRegistryView(std::string prefix) : prefix_(std::move(prefix)) {}

    // A string value (REG_SZ or REG_EXPAND_SZ, unexpanded) of the key; the
    // empty name reads the key's default value. False when there is no
    // prefix, file, key or string value of that name.
    bool ReadString(TRegistryRoot root, const std::string& key, const std::string& name, std::string& value) const;

    // The sub-keys right under the key, with their values, sorted by name
    // ignoring case; a sub-key that only has sub-keys of its own comes
    // without values. The file is read once, keeping nothing but these. False
    // when there is no prefix, file or key.
    bool ReadSubKeys(TRegistryRoot root, const std::string& key, std::vector<TRegistryKey>& subKeys) const;

    // "C:\Users\x.wab" as "<prefix>/dosdevices/c:/Users/x.wab"; "" for a path
    // that names no drive or without a prefix.
    std::string MapWindowsPath(const std::string& path) const;

    // Reads a string value out of one registry file's text (keys relative to
    // the file's root). Bounded: lines are read up to a fixed length.
    static bool ReadStringFromFile(const std::string& fileName, const std::string& key, const std::string& name,
                                   std::string& value);
    static bool ReadSubKeysFromFile(const std::string& fileName, const std::string& key,
                                    std::vector<TRegistryKey>& subKeys);

private:
    // The file that holds the root's keys, and the key's path in it.
    std::string FileOf(TRegistryRoot root, const std::string& key, std::string& keyInFile) const;

    std::string prefix_;
};

}  // namespace platform
