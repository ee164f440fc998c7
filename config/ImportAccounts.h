#pragma once
// The account import: readers that find mail accounts other mail programs
// keep and turn them into POP3 accounts of "Accounts.dat". A reader keeps the
// accounts file open for its whole life. No password is imported.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Hooks.h"
#include "records/AccountsFile.h"

namespace platform {
struct TRegistryKey;
class TRegistryView;
}  // namespace platform

namespace config {

class TImportAccounts {
public:
    TImportAccounts() = default;
    virtual ~TImportAccounts() = default;
    TImportAccounts(const TImportAccounts&) = delete;
    TImportAccounts& operator=(const TImportAccounts&) = delete;

    // Finds the accounts and adds each under a name no account holds;
    // returns the number added.
    virtual int Import(const std::string& fileName, bool& includesPasswords);
    // The accounts found that "Accounts.dat" does not hold yet.
    virtual int GetAccounts(const std::string& fileName, std::vector<records::TAccountRecord>& accounts,
                            bool& includesPasswords) = 0;
    // Whether the caller must ask for a file before reading.
    virtual bool NeedsFile() const { return false; }
    virtual void SetupOpenDialog(platform::TFileChoice& choice) const;
    // Asks for the source file through the file chooser; false when cancelled.
    bool AskFileName(std::string& fileName);

    bool IncludesPasswords = false;
    // The accounts the last GetAccounts left out because a text of theirs
    // (a server, a user name, an address, a name) holds a control character
    // or NUL, which would reach a server as more than one command or be cut
    // in its fixed field, or is longer than its field: their names as the
    // user can read them.
    std::vector<std::string> RefusedAccounts;

protected:
    records::TAccountsFile Accounts;
};

// The accounts of the Internet Account Manager in the registry of the
// current user, read from the Wine prefix ($WINEPREFIX, else ~/.wine); the
// file name is not used.
class TImportAccountsFromInternetAccount : public TImportAccounts {
public:
    // Reads the prefix's registry; a test gives its own prefix.
    explicit TImportAccountsFromInternetAccount(std::string prefix = DefaultPrefix());
    ~TImportAccountsFromInternetAccount() override;

    int Import(const std::string& fileName, bool& includesPasswords) override;
    int GetAccounts(const std::string& fileName, std::vector<records::TAccountRecord>& accounts,
                    bool& includesPasswords) override;
    // One account key into a record with the new-account defaults; false
    // when a required value is missing, empty or too long, a value has the
    // wrong kind, or a text holds a control character.
    static bool ReadAccount(const platform::TRegistryKey& key, records::TAccountRecord& record);
    enum class TAccountRead { Unreadable, ControlCharacter, TooLong, Read };
    // ReadAccount, telling an account refused for a control character or an
    // over-long text apart.
    static TAccountRead ReadAccountChecked(const platform::TRegistryKey& key, records::TAccountRecord& record);

    static std::string DefaultPrefix();
    static constexpr const char* AccountsKey = "Software\\Microsoft\\Internet Account Manager\\Accounts";

private:
    std::string prefix_;
};

}  // namespace config
