#include "records/AccountsFile.h"

#include <climits>

#include "platform/FileSystem.h"
#include "platform/PasswordHash.h"
#include "platform/TextCase.h"
#include "records/CommonProcs.h"
#include "records/DefaultAccountPropertiesFile.h"
#include "records/Global.h"
#include "records/ProgramsFile.h"
#include "records/SharedProcs.h"
#include "records/Scrambler.h"
#include "records/UidlFile.h"

using namespace platform;

namespace {

constexpr const char* kSignature = "bwkmkaccounts";
constexpr int kNameWidth = 256;
constexpr int kHostWidth = 128;
constexpr int kUserWidth = 128;
constexpr int kPasswordWidth = 64;
constexpr int kRealNameWidth = 128;
constexpr int kAddressWidth = 192;
constexpr int kReservedWidth = 47;

void ReadScrambled(TStream& stream, int width, std::string& target) {
    if (!stream.Good()) return;
    std::string text = ReadScrambledString(stream, width);
    if (stream.Good()) target = text;
}

}  // namespace

// ---------------------------------------------------------------------------
// TAccountRecord

TAccountRecord::TAccountRecord() {
    FirstId = 1;
    RecordSize += PayloadSize;
}

std::unique_ptr<TDataFileRecord> TAccountRecord::CreateEmpty() const { return std::make_unique<TAccountRecord>(); }

void TAccountRecord::Read(TStream& stream) {
    TRandomDataFileRecord::Read(stream);
    if (!stream.Good()) return;
    General.Read(stream);
    platform::Read(stream, Active);
    ReadFixedString(stream, kNameWidth, AccountName);
    ReadFixedString(stream, kHostWidth, IncomingHost);
    platform::Read(stream, IncomingPort);
    ReadFixedString(stream, kUserWidth, IncomingUserName);
    ReadScrambled(stream, kPasswordWidth, IncomingPassword);
    platform::Read(stream, IncomingUseSecurePasswordAuth);
    platform::Read(stream, IncomingSecureConnection);
    platform::Read(stream, OutgoingSecureConnection);
    platform::Read(stream, OutgoingServerRequiresAuthentication);
    platform::Read(stream, OutgoingSameAsIncoming);
    ReadFixedString(stream, kHostWidth, OutgoingHost);
    platform::Read(stream, OutgoingPort);
    ReadFixedString(stream, kUserWidth, OutgoingUserName);
    ReadScrambled(stream, kPasswordWidth, OutgoingPassword);
    platform::Read(stream, WebpageId);
    if (stream.Good()) {
        WebpageUrl.clear();
        WebpageName.clear();
        if (WebpageId != -1) {
            TProgramsFile programs;
            TProgramRecord entry;
            if (programs.FindById(entry, WebpageId)) {
                WebpageUrl = entry.Path;
                WebpageName = entry.Name;
            }
        }
    }
    ReadFixedString(stream, kRealNameWidth, RealName);
    ReadFixedString(stream, kAddressWidth, EmailAddress);
    ReadFixedString(stream, kReservedWidth, Reserved);
    platform::Read(stream, UseOwnCheckingSettings);
    platform::Read(stream, TimeCheck);
    uint16_t interval = static_cast<uint16_t>(IntervalMinutes);
    platform::Read(stream, interval);
    IntervalMinutes = static_cast<int16_t>(interval);
    platform::Read(stream, CheckAtSpecifiedTime);
    platform::Read(stream, SpecifiedTime);
    platform::Read(stream, CheckOnStartup);
    platform::Read(stream, Reserved1);
    platform::Read(stream, Reserved2);
    platform::Read(stream, UseOwnConnectionSettings);
    ReadEndMarker(stream);
}

void TAccountRecord::Write(TStream& stream) {
    TRandomDataFileRecord::Write(stream);
    if (!stream.Good()) return;
    General.Write(stream);
    WriteBool(stream, Active);
    WriteFixedString(stream, AccountName, kNameWidth);
    WriteFixedString(stream, IncomingHost, kHostWidth);
    WriteI32(stream, IncomingPort);
    WriteFixedString(stream, IncomingUserName, kUserWidth);
    WriteScrambledString(stream, IncomingPassword, kPasswordWidth);
    WriteBool(stream, IncomingUseSecurePasswordAuth);
    WriteBool(stream, IncomingSecureConnection);
    WriteBool(stream, OutgoingSecureConnection);
    WriteU8(stream, OutgoingServerRequiresAuthentication);
    WriteBool(stream, OutgoingSameAsIncoming);
    WriteFixedString(stream, OutgoingHost, kHostWidth);
    WriteI32(stream, OutgoingPort);
    WriteFixedString(stream, OutgoingUserName, kUserWidth);
    WriteScrambledString(stream, OutgoingPassword, kPasswordWidth);
    if (stream.Good()) {
        if (WebpageUrl.empty()) {
            WebpageId = -1;
        } else {
            TProgramsFile programs;
            WebpageId = programs.FindOrAddProgram(ProgramTypeWebpage, WebpageUrl);
        }
    }
    WriteI32(stream, WebpageId);
    WriteFixedString(stream, RealName, kRealNameWidth);
    WriteFixedString(stream, EmailAddress, kAddressWidth);
    WriteFixedString(stream, Reserved, kReservedWidth);
    WriteBool(stream, UseOwnCheckingSettings);
    WriteBool(stream, TimeCheck);
    WriteU16(stream, static_cast<uint16_t>(IntervalMinutes));
    WriteBool(stream, CheckAtSpecifiedTime);
    WriteDouble(stream, SpecifiedTime);
    WriteBool(stream, CheckOnStartup);
    WriteU8(stream, Reserved1);
    WriteU8(stream, Reserved2);
    WriteBool(stream, UseOwnConnectionSettings);
    WriteEndMarker(stream);
}

bool TAccountRecord::IsValid() const { return TRandomDataFileRecord::IsValid() && General.IsValid(); }

void TAccountRecord::SetNewAccountDefaults() {
    TDefaultAccountPropertiesRecord defaults;
    defaults.SetDefaults();
    {
        TDefaultAccountPropertiesFile file;
        file.ReadRecord(defaults);
    }
    General.SetDefaults();
    AssignGeneralProperties(defaults.General);
    Active = true;
    AccountName.clear();
    IncomingHost.clear();
    IncomingPort = 110;
    IncomingUserName.clear();
    IncomingPassword.clear();
    IncomingUseSecurePasswordAuth = false;
    IncomingSecureConnection = false;
    OutgoingSecureConnection = false;
    OutgoingServerRequiresAuthentication = 1;
    OutgoingSameAsIncoming = true;
    OutgoingHost.clear();
    OutgoingPort = 25;
    OutgoingUserName.clear();
    OutgoingPassword.clear();
    WebpageId = -1;
    WebpageUrl.clear();
    WebpageName.clear();
    RealName.clear();
    EmailAddress.clear();
    Reserved.clear();
    UseOwnCheckingSettings = false;
    TimeCheck = false;
    IntervalMinutes = 10;
    CheckAtSpecifiedTime = false;
    SpecifiedTime = 0;
    CheckOnStartup = true;
    Reserved1 = 0;
    Reserved2 = 0;
    UseOwnConnectionSettings = false;
}

void TAccountRecord::AssignGeneralProperties(const TGeneralAccountProperties& general) {
    std::string reserved = General.Reserved;
    General = general;
    General.Reserved = reserved;
    for (int i = 0; i < AccountEventCount; ++i) General.Events[i].SoundFile = general.GetSoundPath(i);
}

void TAccountRecord::Assign(const TAccountRecord& other) {
    AssignGeneralProperties(other.General);
    std::string reserved = Reserved;
    int32_t id = Id;
    uint8_t status = Status;
    TGeneralAccountProperties general = General;
    *this = other;
    General = general;
    Reserved = reserved;
    Id = id;
    Status = status;
}

void TAccountRecord::WriteActiveFlag(TStream& stream, bool active) {
    stream.Clear();
    stream.SeekRelative(ActiveOffset);
    WriteBool(stream, active);
}

void TAccountRecord::WriteActiveFlagAt(TStream& stream, bool active, int64_t offset) {
    stream.Clear();
    stream.Seek(offset);
    WriteActiveFlag(stream, active);
}

// ---------------------------------------------------------------------------
// TAccountsFileHeader

TAccountsFileHeader::TAccountsFileHeader() : TManyRecordsDataFileHeader(1, 0, kSignature) { DataOffset += PasswordWidth; }

bool TAccountsFileHeader::Check(TFileCheckResult& result) { return CheckKind(result); }

std::unique_ptr<TDataFileHeader> TAccountsFileHeader::CreateEmpty() const {
    return std::make_unique<TAccountsFileHeader>();
}

void TAccountsFileHeader::Read(TStream& stream) {
    TManyRecordsDataFileHeader::Read(stream);
    ReadScrambled(stream, PasswordWidth, ProgramPassword);
}

void TAccountsFileHeader::Write(TStream& stream) {
    TManyRecordsDataFileHeader::Write(stream);
    if (stream.Good()) WriteScrambledString(stream, ProgramPassword, PasswordWidth);
}

std::string TAccountsFileHeader::ReadPassword(TStream& stream) {
    stream.Clear();
    stream.Seek(PasswordOffset);
    std::string stored = ReadScrambledString(stream, PasswordWidth);
    return stream.Good() ? stored : std::string();
}

void TAccountsFileHeader::WritePassword(TStream& stream, const std::string& stored) {
    stream.Clear();
    stream.Seek(PasswordOffset);
    WriteScrambledString(stream, stored, PasswordWidth);
}

// ---------------------------------------------------------------------------
// TAccountsFile

TOpenRegistry& TAccountsFile::Registry() {
    static TOpenRegistry registry;
    return registry;
}

std::string GetAccountsFileName() { return AppInfo.Folder + DataFolderName + AccountsFileName; }

std::string GetAccountInboxFileName(int32_t id) {
    return AppInfo.Folder + MailFolderName + InboxFilePrefix + std::to_string(id) + InboxFileExtension;
}

std::string GetAccountAttachmentsFolder(int32_t id) {
    return AppInfo.Folder + AttachmentsFolderName + std::to_string(id) + "/";
}

TAccountsFile::TAccountsFile()
    : TOpenLockHolder(Registry()),
      TRandomDataFile(GetAccountsFileName(), std::make_unique<TAccountsFileHeader>(),
                      std::make_unique<TAccountRecord>()) {
    Registry().Open(*this, 0, [this](TFileCheckResult& result) { Pack(result); });
    ReleaseOpenLock();
}

TAccountsFile::~TAccountsFile() { Registry().Close(*this, 0); }

namespace {

template <typename Match>
bool FindFirstAccount(TAccountsFile& file, int32_t& id, Match match) {
    TAccountRecord record;
    file.First();
    while (!file.Eof()) {
        file.Read(record);
        if (file.Stream.Good() && record.IsValid() && match(record)) {
            file.EndScan();
            id = record.Id;
            return true;
        }
        file.Next();
    }
    file.EndScan();
    return false;
}

}  // namespace

bool TAccountsFile::AccountExists(int32_t id) { return FindPositionById(id) >= 0; }

bool TAccountsFile::FindByName(const std::string& name, int32_t& id) {
    return FindFirstAccount(*this, id, [&](const TAccountRecord& r) { return AnsiSameText(r.AccountName, name); });
}

bool TAccountsFile::FindByServerAndUser(const std::string& host, const std::string& user, int32_t& id) {
    return FindFirstAccount(*this, id, [&](const TAccountRecord& r) {
        return AnsiSameText(r.IncomingHost, host) && AnsiSameText(r.IncomingUserName, user);
    });
}

bool TAccountsFile::AddAccount(TAccountRecord& record) {
    int32_t id;
    if (FindByName(record.AccountName, id) || FindByServerAndUser(record.IncomingHost, record.IncomingUserName, id))
        return false;
    if (!AddRecord(record)) return false;
    DeleteAccountFiles(record.Id);
    return true;
}

bool TAccountsFile::UpdateAccount(TAccountRecord& record, int32_t id) {
    int32_t found;
    if (FindByName(record.AccountName, found) && found != id) return false;
    if (FindByServerAndUser(record.IncomingHost, record.IncomingUserName, found) && found != id) return false;
    return UpdateById(record, id);
}

bool TAccountsFile::DeleteAccount(int32_t id) {
    if (!DeleteById(id)) return false;
    DeleteAccountFiles(id);
    return true;
}

void TAccountsFile::DeleteAccountFiles(int32_t id) {
    // With the copies an interrupted pack may have left, which the next
    // opener would otherwise take for the file.
    for (const std::string& name : {GetAccountInboxFileName(id), GetUidlFileName(id)}) {
        for (const std::string& file : {name, TempFileName(name, false)})
            if (FileExists(file)) DeleteFile(file);
    }
    std::string attachments = GetAccountAttachmentsFolder(id);
    if (DirectoryExists(attachments)) DeleteFolder(attachments);
}

void TAccountsFile::ClearProgramReferences(int32_t programId) {
    TAccountRecord record;
    First();
    while (!Eof()) {
        int64_t position = Stream.Position();
        Read(record);
        if (Stream.Good() && record.IsValid()) {
            bool changed = false;
            if (record.General.MailProgramId == programId) {
                record.General.MailProgramPath.clear();
                changed = true;
            } else if (record.WebpageId == programId) {
                record.WebpageUrl.clear();
                changed = true;
            }
            if (changed) {
                Stream.Clear();
                Stream.Seek(position);
                record.Write(Stream);
                Stream.Flush();
            }
        }
        Next();
    }
    EndScan();
}

bool TAccountsFile::SetAccountActive(bool active, int32_t id) {
    int32_t position = FindPositionById(id);
    if (position < 0) return false;
    TAccountRecord::WriteActiveFlagAt(Stream, active, position);
    return Stream.Flush();
}

std::string TAccountsFile::GetProgramPassword() {
    std::string stored = TAccountsFileHeader::ReadPassword(Stream);
    Stream.Clear();
    return stored;
}

bool TAccountsFile::SetProgramPassword(const std::string& password) {
    TAccountsFileHeader::WritePassword(Stream, HashPassword(password));
    return Stream.Flush();
}

bool TAccountsFile::VerifyProgramPassword(const std::string& password) {
    std::string stored = GetProgramPassword();
    if (!stored.empty() && !IsPasswordHash(stored)) {
        // A field written before passwords were hashed holds the password
        // itself: it lets its owner in once and is hashed from then on.
        if (password != stored) return false;
        SetProgramPassword(password);
        Flush();
        return true;
    }
    return VerifyPassword(password, stored);
}

std::string TAccountsFile::MakeUniqueAccountName(const std::string& name) {
    int32_t id;
    if (!FindByName(name, id)) return name;
    TAccountRecord holder;
    std::string base;
    if (FindById(holder, id)) base = holder.EmailAddress.empty() ? holder.IncomingHost : holder.EmailAddress;
    std::string candidate = base;
    int32_t n = 0;
    while (candidate.size() < 256 && FindByName(candidate, id) && n < INT32_MAX) {
        ++n;
        candidate = base + std::to_string(n);
    }
    if (candidate.size() >= 256 || n == INT32_MAX) return "";
    return candidate;
}

bool TAccountsFile::Pack(TFileCheckResult& result) {
    std::string kept;
    if (!result.SignatureMismatch) {
        kept = GetProgramPassword();
        if (!kept.empty() && !IsEmpty()) {
            Stream.Clear();
            Stream.Seek(Header->DataOffset);
            uint16_t marker = ReadU16(Stream);
            if (Stream.Failed() || marker != TDataFileRecord::BeginMarkerValue) kept.clear();
            Stream.Clear();
        }
    }
    bool packed = TRandomDataFile::Pack(result);
    if (!kept.empty()) {
        TAccountsFileHeader::WritePassword(Stream, kept);
        Stream.Flush();
    }
    return packed;
}
