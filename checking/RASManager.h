#pragma once
// Dial-up networking for the rest of the program: whether the machine is
// online, the phonebook entries with their stored credentials, dialling an
// entry and hanging up the connection dialled here. It speaks to
// NetworkManager through its command-line client; without a running
// NetworkManager the manager is not usable: not connected, no entries, no
// dialling.
#include <string>
#include <vector>

namespace checking {

class TRASEntry {
public:
    TRASEntry() = default;
    TRASEntry(std::string entryName, std::string userName, std::string password);

    bool operator==(const TRASEntry&) const = default;

    std::string entryName;
    std::string userName;
    std::string password;
};

// A connection this manager brought up: the profile's name; empty for none.
using TRASConnection = std::string;

class TRASManager {
public:
    // Longest phonebook entry name passed on.
    static constexpr size_t MaxEntryName = 256;

    // queryTimeoutMs bounds every question to NetworkManager, dialTimeoutMs a dial.
    explicit TRASManager(int queryTimeoutMs = 5000, int dialTimeoutMs = 90000);
    ~TRASManager() = default;
    TRASManager(const TRASManager&) = delete;
    TRASManager& operator=(const TRASManager&) = delete;

    bool IsUsable() const { return usable; }
    bool IsConnected() const;

    // The name with empty credentials, then those stored with the entry.
    void GetDialParams(const std::string& entryName, TRASEntry& entry) const;
    // The dial-up profiles in the order NetworkManager lists them; ok is true
    // when at least one was found.
    std::vector<TRASEntry> GetEntries(bool& ok) const;

    // Brings the entry's connection up. True when it is up; handle is the
    // connection to hang up later (empty when it was up before the call).
    [[nodiscard]] bool DialEntry(const TRASEntry& entry, TRASConnection& handle);
    [[nodiscard]] bool Dial(const TRASEntry& entry) { return DialEntry(entry, connection); }
    [[nodiscard]] bool DialByName(const std::string& entryName);
    // Takes the connection down; on success the handle becomes empty.
    bool HangUpConnection(TRASConnection& handle);
    bool HangUp() { return HangUpConnection(connection); }

    const TRASConnection& Connection() const { return connection; }

private:
    bool RunNmcli(const std::vector<std::string>& args, std::string& output, int timeoutMs) const;
    // The profile's "setting.property:value" lines, secrets included.
    bool ReadProfile(const std::string& entryName, std::vector<std::pair<std::string, std::string>>& fields) const;
    bool IsActive(const std::string& entryName) const;

    int queryTimeoutMs;
    int dialTimeoutMs;
    bool usable = false;
    TRASConnection connection;
};

// The program's one dial-up manager, made at start-up and freed at the end.
extern TRASManager* DialUpManager;

// Builds DialUpManager (freeing one built before), and frees it. Main thread.
void CreateDialUpManager();
void FreeDialUpManager();

}  // namespace checking
