/*
 * Turns the account keys of a registry into account records and, on request, adds them to the
 * accounts file. GetAccounts walks the keys, ReadAccountChecked judges each one by its values and
 * texts, and only readable accounts whose server and user are not yet on file are handed out.
 * Accounts refused for their texts leave just a name in RefusedAccounts. The base class's Import
 * builds on the virtual GetAccounts, so a reader for another source mainly has to supply that.
 * Looking up and adding share the Accounts member.
 */
#include "config/ImportAccounts.h"

#include "platform/AsciiText.h"
#include "platform/Registry.h"
#include "platform/Utf8.h"

using records::TAccountRecord;

namespace config {

using platform::TRegistryKey;
using platform::TRegistryValue;

int TImportAccounts::Import(const std::string& fileName, bool& includesPasswords) {
    std::vector<TAccountRecord> accounts;
    GetAccounts(fileName, accounts, includesPasswords);
    int count = 0;
    for (TAccountRecord& account : accounts) {
        // Each account is added before the next is named, so two found under the same name end up
        // with different ones. An empty result is taken as no usable name, and the account is
        // skipped.
        account.AccountName = Accounts.MakeUniqueAccountName(account.AccountName);
        // Two accounts found with the same server and user: the second is refused.
        if (!account.AccountName.empty() && Accounts.AddAccount(account)) ++count;
    }
    return count;
}

void TImportAccounts::SetupOpenDialog(platform::TFileChoice&) const {}

// SetupOpenDialog is virtual, so a derived reader can prepare the choice before the chooser opens;
// the base leaves it as constructed.
bool TImportAccounts::AskFileName(std::string& fileName) {
    platform::TFileChoice choice;
    SetupOpenDialog(choice);
    return platform::ChooseOpenFileInto(choice, fileName);
}

TImportAccountsFromInternetAccount::TImportAccountsFromInternetAccount(std::string prefix)
    : prefix_(std::move(prefix)) {}

TImportAccountsFromInternetAccount::~TImportAccountsFromInternetAccount() = default;

std::string TImportAccountsFromInternetAccount::DefaultPrefix() { return platform::TRegistryView::DefaultPrefix(); }

// Adds nothing of its own: the base method calls back into GetAccounts of this class.
int TImportAccountsFromInternetAccount::Import(const std::string& fileName, bool& includesPasswords) {
    return TImportAccounts::Import(fileName, includesPasswords);
}

namespace {

// Missing and wrong kind are kept apart because an optional value may be absent, while one of the
// wrong kind makes the account unreadable.
enum TReadResult { rrMissing, rrRead, rrWrongKind };

// The texts of an account key that become fields of the account.
const char* const AccountTexts[] = {"Account Name",      "POP3 Server", "POP3 User Name", "SMTP Email Address",
                                    "Connectoid",        "SMTP Display Name", "SMTP Server", "SMTP User Name"};

// Looks at the key rather than the record, so texts that ReadAccountValues leaves out, such as an
// over-long SMTP server, are checked too. Missing values and numbers are passed over.
bool HoldsControlCharacter(const TRegistryKey& key) {
    for (const char* name : AccountTexts) {
        const TRegistryValue* value = key.Find(name);
        if (value && value->Kind == TRegistryValue::TKind::Text && platform::HasControlCharacter(value->Text))
            return true;
    }
    return false;
}

// The account's name for a message: its "Account Name" with each control
// character shown as a blank, else the key's own name; a name longer than a
// line of the message is cut and ends in "...".
std::string ReadableAccountName(const TRegistryKey& key) {
    constexpr size_t kShownBytes = 64;
    const TRegistryValue* value = key.Find("Account Name");
    const std::string name = platform::ControlCharactersAsBlanks(
        value && value->Kind == TRegistryValue::TKind::Text ? value->Text : std::string());
    // A missing name, an empty one and one made up of blanks or control characters all end here as
    // nothing visible, so the key's name takes over. A name of exactly 64 bytes stays whole; one
    // of 65 is cut.
    const std::string shown = name.find_first_not_of(' ') == std::string::npos ? key.Name : name;
    return shown.size() > kShownBytes ? platform::Utf8Truncate(shown, kShownBytes) + "..." : shown;
}

// Lengths are counted in bytes of the stored (UTF-8) form.
TReadResult ReadText(const TRegistryKey& key, const char* name, std::string& text) {
    const TRegistryValue* value = key.Find(name);
    if (!value) return rrMissing;
    if (value->Kind != TRegistryValue::TKind::Text) return rrWrongKind;
    text = value->Text;
    return rrRead;
}

// As in ReadText, the output is written only on rrRead, so the result must be tested before the
// value is used.
TReadResult ReadNumber(const TRegistryKey& key, const char* name, uint32_t& number) {
    const TRegistryValue* value = key.Find(name);
    if (!value) return rrMissing;
    if (value->Kind != TRegistryValue::TKind::Number) return rrWrongKind;
    number = value->Number;
    return rrRead;
}

enum class TValues { Unreadable, TooLong, Read };

// The account's values into the record.
TValues ReadAccountValues(const TRegistryKey& key, TAccountRecord& record) {
    struct TRequired {
        const char* name;
        size_t limit;  // the text must be shorter
        std::string text;
    } required[] = {{"Account Name", 256, {}},
                    {"POP3 Server", 128, {}},
                    {"POP3 User Name", 128, {}},
                    {"SMTP Email Address", 192, {}}};
    // Too long does not end the reading, because a value of the wrong kind further on still has to
    // make the account unreadable. With a limit of 128, a text of 127 bytes passes and one of 128
    // is too long.
    bool tooLong = false;
    for (TRequired& value : required) {
        if (ReadText(key, value.name, value.text) != rrRead || value.text.empty()) return TValues::Unreadable;
        tooLong = tooLong || value.text.size() >= value.limit;
    }
    // GetAccounts uses one record for all keys; without the defaults, optional values of the
    // previous account would carry over into this one.
    record.SetNewAccountDefaults();
    record.AccountName = required[0].text;
    record.IncomingHost = required[1].text;
    record.IncomingUserName = required[2].text;
    record.EmailAddress = required[3].text;

    // The optional values in their order; a value of the wrong kind makes
    // the account unreadable.
    uint32_t number;
    std::string text;
    TReadResult read = ReadNumber(key, "Connection Type", number);
    if (read == rrWrongKind) return TValues::Unreadable;
    // Connectoid is read for this value only, so its kind does not matter to other accounts.
    if (read == rrRead && number == 2) {
        read = ReadText(key, "Connectoid", text);
        if (read == rrWrongKind) return TValues::Unreadable;
        if (read == rrRead && text.size() <= 256) {
            record.UseOwnConnectionSettings = true;
            record.General.ConnectionType = 1;
            record.General.DialUpIfNotConnected = true;
            record.General.DialUpEntry = text;
            record.General.UseOwnDialUpCredentials = false;
        }
    }
    // Both helpers answer false only for a wrong kind. A missing value counts as success and
    // leaves the default in place.
    auto number32 = [&](const char* name, auto apply) {
        read = ReadNumber(key, name, number);
        if (read == rrRead) apply(number);
        return read != rrWrongKind;
    };
    // An optional text of 128 bytes or more is dropped, and the account is kept: an SMTP Server of
    // 130 bytes leaves OutgoingHost at its default.
    auto shortText = [&](const char* name, std::string& field) {
        read = ReadText(key, name, text);
        if (read == rrRead && text.size() < 128) field = text;
        return read != rrWrongKind;
    };
    const bool optionalRead =
        number32("POP3 Port", [&](uint32_t n) { record.IncomingPort = static_cast<int32_t>(n); }) &&
        number32("POP3 Secure Connection", [&](uint32_t n) { record.IncomingSecureConnection = n != 0; }) &&
        number32("POP3 Skip Account", [&](uint32_t n) { record.Active = n == 0; }) &&
        number32("POP3 Timeout", [&](uint32_t n) { record.General.ServerTimeout = static_cast<int32_t>(n); }) &&
        shortText("SMTP Display Name", record.RealName) &&
        number32("SMTP Port", [&](uint32_t n) { record.OutgoingPort = static_cast<int32_t>(n); }) &&
        number32("SMTP Secure Connection", [&](uint32_t n) { record.OutgoingSecureConnection = n != 0; }) &&
        shortText("SMTP Server", record.OutgoingHost) &&
        number32("SMTP Use Sicily",
                 [&](uint32_t n) {
                     // 2 gives authentication with OutgoingSameAsIncoming true, 3 gives it with
                     // false; other numbers leave both fields at their defaults.
                     if (n == 2 || n == 3) {
                         record.OutgoingServerRequiresAuthentication = 1;
                         record.OutgoingSameAsIncoming = n == 2;
                     }
                 }) &&
        shortText("SMTP User Name", record.OutgoingUserName);
    if (!optionalRead) return TValues::Unreadable;
    return tooLong ? TValues::TooLong : TValues::Read;
}

}  // namespace

// Folds the three kinds of refusal into false. The record may already be partly or fully filled
// then, so it must not be used.
bool TImportAccountsFromInternetAccount::ReadAccount(const TRegistryKey& key, TAccountRecord& record) {
    return ReadAccountChecked(key, record) == TAccountRead::Read;
}

TImportAccountsFromInternetAccount::TAccountRead TImportAccountsFromInternetAccount::ReadAccountChecked(
    const TRegistryKey& key, TAccountRecord& record) {
    // The order of the tests decides the verdict: an over-long server that also holds a NUL counts
    // as ControlCharacter, and a missing required value outweighs both.
    const TValues values = ReadAccountValues(key, record);
    if (values == TValues::Unreadable) return TAccountRead::Unreadable;
    // A text that would reach a server as more than one command, or be cut
    // at a NUL in its fixed field, refuses the whole account.
    if (HoldsControlCharacter(key)) return TAccountRead::ControlCharacter;
    // A server, user name, address or name longer than its field.
    if (values == TValues::TooLong) return TAccountRead::TooLong;
    return TAccountRead::Read;
}

int TImportAccountsFromInternetAccount::GetAccounts(const std::string&, std::vector<TAccountRecord>& accounts,
                                                    bool& includesPasswords) {
    // The results of an earlier call are cleared first, so a registry that cannot be read leaves
    // empty lists and a return of 0.
    accounts.clear();
    RefusedAccounts.clear();
    IncludesPasswords = false;
    includesPasswords = false;
    std::vector<TRegistryKey> keys;
    if (!platform::TRegistryView(prefix_).ReadSubKeys(platform::TRegistryRoot::CurrentUser, AccountsKey, keys))
        return 0;
    TAccountRecord record;
    for (const TRegistryKey& key : keys) {
        const TAccountRead read = ReadAccountChecked(key, record);
        if (read == TAccountRead::ControlCharacter || read == TAccountRead::TooLong)
            RefusedAccounts.push_back(ReadableAccountName(key));
        // The lookup runs only for accounts that were read, as the record is not reliable
        // otherwise. Two keys with the same server and user both pass if the file holds neither;
        // the second is turned down only when added.
        int32_t id;
        if (read != TAccountRead::Read ||
            Accounts.FindByServerAndUser(record.IncomingHost, record.IncomingUserName, id))
            continue;
        accounts.push_back(record);
    }
    return static_cast<int>(accounts.size());
}

}  // namespace config
