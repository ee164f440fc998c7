#pragma once
// "Accounts.dat": one record per POP3 account, and the program password in
// the header.
//
// Header extras: offset 29, 32 bytes: the program password's stored form as a
// scrambled text field ("" = no password). The stored form is a salted hash
// (platform/PasswordHash.h), never the password itself.
//
// Record (3422 bytes): marker, status, id (first id 1), then
//   7 general properties (2115)  2122 active      2123 account name (256)
//   2379 POP3 host (128)         2507 POP3 port   2511 POP3 user (128)
//   2639 POP3 password (64, scrambled)            2703 APOP
//   2704 POP3 secure connection  2705 SMTP secure connection
//   2706 SMTP authentication (raw byte)           2707 SMTP log-on as POP3
//   2708 SMTP host (128)         2836 SMTP port   2840 SMTP user (128)
//   2968 SMTP password (64, scrambled)            3032 web-page id (-1 none)
//   3036 full name (128)         3164 e-mail address (192)
//   3356 reserved text (47)      3403 own checking settings
//   3404 check every interval    3405 interval minutes (i16)
//   3407 check at specified time 3408 specified time (double)
//   3416 check on start-up       3417, 3418 reserved
//   3419 own connection settings 3420 end marker
#include <cstdint>
#include <string>

#include "records/GeneralAccountProperties.h"
#include "records/RecordKind.h"

namespace records {

// An account's own check schedule, as the record stores it.
struct TAccountSchedule {
    bool UseOwnCheckingSettings = false;
    bool TimeCheck = false;
    int16_t IntervalMinutes = 0;
    bool CheckAtSpecifiedTime = false;
    double SpecifiedTime = 0;  // only the time of day counts
    bool CheckOnStartup = false;

    void Fields(TRecordFields& io);
};

class TAccountRecord : public TRecordKind<TAccountRecord, TRandomDataFileRecord>, public TAccountSchedule {
public:
    static constexpr int FirstRecordId = 1;
    static constexpr int PayloadSize = 3413;
    static constexpr int64_t ActiveOffset = 2122;

    // The fields after the id. Reading resolves the web-page id to its URL
    // and name through the programs file; writing stores the web page as the
    // id of its programs-file entry, adding one for a URL not listed yet
    // (WebpageId becomes the id written).
    void Fields(TRecordFields& io);
    bool IsValid() const override;

    // The default account properties and every other member's default.
    void SetNewAccountDefaults();
    // The block with its sound files as full paths; not its reserved text.
    void AssignGeneralProperties(const TGeneralAccountProperties& general);
    // Everything from the general block on, except the reserved texts; id
    // and status stay.
    void Assign(const TAccountRecord& other);

    // With the position at the start of a record: its active byte.
    static void WriteActiveFlag(platform::TStream& stream, bool active);
    static void WriteActiveFlagAt(platform::TStream& stream, bool active, int64_t offset);

    TGeneralAccountProperties General;
    bool Active = false;
    std::string AccountName;
    std::string IncomingHost;
    int32_t IncomingPort = 0;
    std::string IncomingUserName;
    std::string IncomingPassword;
    bool IncomingUseSecurePasswordAuth = false;  // APOP
    bool IncomingSecureConnection = false;
    bool OutgoingSecureConnection = false;
    uint8_t OutgoingServerRequiresAuthentication = 0;  // 0 none, 1 log-in
    bool OutgoingSameAsIncoming = false;
    std::string OutgoingHost;
    int32_t OutgoingPort = 0;
    std::string OutgoingUserName;
    std::string OutgoingPassword;
    int32_t WebpageId = -1;   // as stored
    std::string WebpageUrl;   // from the programs file
    std::string WebpageName;  // from the programs file
    std::string RealName;
    std::string EmailAddress;
    std::string Reserved;
    // The schedule (TAccountSchedule) follows here.
    uint8_t Reserved1 = 0;
    uint8_t Reserved2 = 0;
    bool UseOwnConnectionSettings = false;
};

class TAccountsFileHeader : public THeaderKind<TAccountsFileHeader, TManyRecordsDataFileHeader> {
public:
    static constexpr int64_t PasswordOffset = 29;
    static constexpr int PasswordWidth = 32;

    TAccountsFileHeader();
    void Fields(TRecordFields& io);

    // The password field in place; "" when the read fails.
    static std::string ReadPassword(platform::TStream& stream);
    static void WritePassword(platform::TStream& stream, const std::string& stored);

    std::string ProgramPassword;  // the stored form
};

class TAccountsFile : public TKindFile<TAccountsFile, TRandomDataFile, TAccountsFileHeader, TAccountRecord> {
public:
    TAccountsFile();
    // A repair that kept no account says what that costs the user.
    std::string DamageReport(bool repaired, const std::string& copy) override;

    // Searches look at every account that is not deleted, switched on or off.
    bool AccountExists(int32_t id);
    // Names are compared ignoring case.
    bool FindByName(const std::string& name, int32_t& id);
    bool FindByServerAndUser(const std::string& host, const std::string& user, int32_t& id);
    // False (nothing written) when an account has the record's name or its
    // host and user; else the record receives its id, and files left under
    // that id by an earlier account are deleted.
    [[nodiscard]] bool AddAccount(TAccountRecord& record);
    // False when another account has the record's name or host and user.
    [[nodiscard]] bool UpdateAccount(TAccountRecord& record, int32_t id);
    // Deletes the record, then the account's inbox, UIDL store and
    // attachment folder.
    [[nodiscard]] bool DeleteAccount(int32_t id);
    void DeleteAccountFiles(int32_t id);
    // Every account that refers to the program or web page loses the reference.
    // False when a record could not be changed.
    [[nodiscard]] bool ClearProgramReferences(int32_t programId);
    // Changes only the account's active byte; false (nothing written) for an
    // id no account has.
    [[nodiscard]] bool SetAccountActive(bool active, int32_t id);

    // The program password's stored form ("" when none is set or the
    // header cannot be read).
    std::string GetProgramPassword();
    bool IsProgramPasswordSet() { return !GetProgramPassword().empty(); }
    // Stores the password's salted hash; the empty text removes the password.
    [[nodiscard]] bool SetProgramPassword(const std::string& password);
    // True when the password is the one set (the empty one when none is). A
    // field that holds a password in place of its hash is replaced by the
    // hash when it matches.
    bool VerifyProgramPassword(const std::string& password);

    std::string MakeUniqueAccountName(const std::string& name);

    // Keeps the program password over the pack.
    [[nodiscard]] bool Pack(TFileCheckResult& result) override;
};

// The program folder, "Data/" and "Accounts.dat".
std::string GetAccountsFileName();
// The account's inbox file and attachment folder (with its "/").
std::string GetAccountInboxFileName(int32_t id);
std::string GetAccountAttachmentsFolder(int32_t id);

}  // namespace records
