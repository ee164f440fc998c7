/*
 * Reads and changes the accounts file, whose header holds the program password and whose records
 * each hold one mail account. A field routine per record type fixes the byte layout, and the file
 * class searches, adds, changes and deletes on top of the generic record file. All of its
 * operations share one stream with a sticky failure state, so they clear it before seeking and
 * again after a read that may have failed. Name and host-with-user are checked for duplicates
 * before a record is stored, and an account's own files are deleted only after its record was
 * added or removed.
 */
#include "records/AccountsFile.h"

#include <climits>

#include "platform/FileSystem.h"
#include "platform/PasswordHash.h"
#include "platform/TextCase.h"
#include "platform/StringTable.h"
#include "records/CommonProcs.h"
#include "records/DefaultAccountPropertiesFile.h"
#include "records/Global.h"
#include "records/ProgramsFile.h"
#include "records/RecordTexts.h"
#include "records/SharedProcs.h"
#include "records/Scrambler.h"
#include "records/UidlFile.h"

using namespace platform;

namespace records {

namespace {

constexpr const char* kSignature = "bwkmkaccounts";

}  // namespace

// ---------------------------------------------------------------------------
// TAccountRecord

void TAccountSchedule::Fields(TRecordFields& io) {
    io(UseOwnCheckingSettings)(TimeCheck)(IntervalMinutes)(CheckAtSpecifiedTime)(SpecifiedTime)(CheckOnStartup);
}

// The order and widths of these calls are the disk layout, so a field moved or resized makes
// existing files unreadable. For example, the name starts at 2123 and takes 256 bytes, which puts
// the host at 2379; its 128 bytes put the port at 2507. The fields must add up to PayloadSize: 7 +
// 3413 = 3420, where the end marker stands.
void TAccountRecord::Fields(TRecordFields& io) {
    // The texts' field widths in bytes.
    constexpr int kNameWidth = 256, kHostWidth = 128, kUserWidth = 128, kPasswordWidth = 64;
    constexpr int kRealNameWidth = 128, kAddressWidth = 192, kReservedWidth = 47;
    io.Block(General);
    io(Active);
    io.Text(AccountName, kNameWidth);
    io.Text(IncomingHost, kHostWidth);
    io(IncomingPort);
    io.Text(IncomingUserName, kUserWidth);
    io.ScrambledText(IncomingPassword, kPasswordWidth);
    io(IncomingUseSecurePasswordAuth)(IncomingSecureConnection)(OutgoingSecureConnection);
    io(OutgoingServerRequiresAuthentication)(OutgoingSameAsIncoming);
    io.Text(OutgoingHost, kHostWidth);
    io(OutgoingPort);
    io.Text(OutgoingUserName, kUserWidth);
    io.ScrambledText(OutgoingPassword, kPasswordWidth);
    ProgramReferenceField(io, ProgramTypeWebpage, WebpageId, WebpageUrl, WebpageName);
    io.Text(RealName, kRealNameWidth);
    io.Text(EmailAddress, kAddressWidth);
    io.Text(Reserved, kReservedWidth);
    TAccountSchedule::Fields(io);
    io(Reserved1)(Reserved2)(UseOwnConnectionSettings);
}

bool TAccountRecord::IsValid() const { return TRandomDataFileRecord::IsValid() && General.IsValid(); }

void TAccountRecord::SetNewAccountDefaults() {
    // The built-in defaults go in first because the result of reading the defaults file is not
    // checked. The inner scope closes that file before the rest is set.
    TDefaultAccountPropertiesRecord defaults;
    defaults.SetDefaults();
    {
        TDefaultAccountPropertiesFile file;
        file.ReadRecord(defaults);
    }
    // AssignGeneralProperties keeps the reserved text already in General, so this call decides
    // that one field.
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
    // 1 asks for a log-in, and the flag after it reuses the incoming user and password, which is
    // why the outgoing ones can start empty.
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

// Copies the whole block, then puts the old reserved text back. The sound files are taken from the
// source's GetSoundPath, since the plain copy would bring them over as stored there.
void TAccountRecord::AssignGeneralProperties(const TGeneralAccountProperties& general) {
    std::string reserved = General.Reserved;
    General = general;
    General.Reserved = reserved;
    for (int i = 0; i < AccountEventCount; ++i) General.Events[i].SoundFile = general.GetSoundPath(i);
}

// The whole-object copy overwrites everything, so what must survive it is saved first and restored
// after. The general block is saved only after AssignGeneralProperties has merged it; saved
// earlier, the old properties would come back.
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

void TAccountRecord::WriteActiveFlag(TStream& stream, bool active) { WriteFieldHere(stream, ActiveOffset, active); }

void TAccountRecord::WriteActiveFlagAt(TStream& stream, bool active, int64_t offset) {
    WriteFieldAt(stream, offset, ActiveOffset, active);
}

// ---------------------------------------------------------------------------
// TAccountsFileHeader

TAccountsFileHeader::TAccountsFileHeader() : THeaderKind(1, 0, kSignature, PasswordWidth) {}

void TAccountsFileHeader::Fields(TRecordFields& io) { io.ScrambledText(ProgramPassword, PasswordWidth); }

// A failed read leaves the stream failed, and the empty result then looks the same as no password
// set.
std::string TAccountsFileHeader::ReadPassword(TStream& stream) {
    stream.Clear();
    stream.Seek(PasswordOffset);
    std::string stored = ReadScrambledString(stream, PasswordWidth);
    return stream.Good() ? stored : std::string();
}

// Writes without flushing; the caller flushes and judges success by that.
void TAccountsFileHeader::WritePassword(TStream& stream, const std::string& stored) {
    stream.Clear();
    stream.Seek(PasswordOffset);
    WriteScrambledString(stream, stored, PasswordWidth);
}

// ---------------------------------------------------------------------------
// TAccountsFile

std::string GetAccountsFileName() { return AppInfo.Folder + DataFolderName + AccountsFileName; }

std::string GetAccountInboxFileName(int32_t id) {
    return AppInfo.Folder + MailFolderName + InboxFilePrefix + std::to_string(id) + InboxFileExtension;
}

std::string GetAccountAttachmentsFolder(int32_t id) {
    return AppInfo.Folder + AttachmentsFolderName + std::to_string(id) + "/";
}

TAccountsFile::TAccountsFile() : TKindFile(GetAccountsFileName()) {
    // Asked for before the file is opened, so that no change made through this object goes without
    // the journal.
    JournalChanges();
    OpenKind();
}

std::string TAccountsFile::DamageReport(bool repaired, const std::string& copy) {
    if (!repaired) return TKindFile::DamageReport(repaired, copy);
    // The count comes from the repaired file's header. The stream is cleared on both sides, so
    // neither an earlier failure nor one of this read carries over.
    Stream.Clear();
    const uint32_t kept = TManyRecordsDataFileHeader::ReadRecordCount(Stream);
    Stream.Clear();
    if (kept > 0) return TKindFile::DamageReport(repaired, copy);
    return FmtLoadStr(sDamagedAccountsNoneRead, {FileName, copy, AppInfo.ProductName});
}

namespace {

// The id is written only on a match; otherwise the caller's value stays as it was.
template <typename Match>
bool FindFirstAccount(TAccountsFile& file, int32_t& id, Match match) {
    TAccountRecord record;
    if (file.FindRecord(record, match) < 0) return false;
    id = record.Id;
    return true;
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
    // Only a scratch variable for the searches; the new id arrives in the record from AddRecord,
    // so the leftover files can be deleted only after it.
    int32_t id;
    if (FindByName(record.AccountName, id) || FindByServerAndUser(record.IncomingHost, record.IncomingUserName, id))
        return false;
    if (!AddRecord(record)) return false;
    DeleteAccountFiles(record.Id);
    return true;
}

bool TAccountsFile::UpdateAccount(TAccountRecord& record, int32_t id) {
    int32_t found;
    // Finding the account itself is no conflict: saving account 3 under its own name finds 3 and
    // passes, while a name held by account 5 is refused. The searches give one match, so this
    // relies on names and host-user pairs being unique already.
    if (FindByName(record.AccountName, found) && found != id) return false;
    if (FindByServerAndUser(record.IncomingHost, record.IncomingUserName, found) && found != id) return false;
    return UpdateById(record, id);
}

bool TAccountsFile::DeleteAccount(int32_t id) {
    // The record goes first; if that fails, the account keeps its mail files.
    if (!DeleteById(id)) return false;
    DeleteAccountFiles(id);
    return true;
}

void TAccountsFile::DeleteAccountFiles(int32_t id) {
    // With the copies an interrupted pack may have left, which the next
    // opener would otherwise take for the file, and the notes of clean closes.
    for (const std::string& name : {GetAccountInboxFileName(id), GetUidlFileName(id)}) {
        // Missing files are passed over, and a deletion that fails is not reported.
        for (const std::string& file : {name, TempFileName(name, false), CleanCloseNoteName(name)})
            if (FileExists(file)) DeleteFile(file);
    }
    std::string attachments = GetAccountAttachmentsFolder(id);
    if (DirectoryExists(attachments)) DeleteFolder(attachments);
}

bool TAccountsFile::ClearProgramReferences(int32_t programId) {
    TAccountRecord record;
    bool written = true;
    ForEachRecord(record, [&](TAccountRecord& account, int64_t position) {
        if (account.General.MailProgramId == programId)
            account.General.MailProgramPath.clear();
        else if (account.WebpageId == programId)
            account.WebpageUrl.clear();
        else
            return;
        // The record has already been read, so the stream must go back to its start to overwrite
        // it in place. Flushing per record catches each failure; the loop still goes on to the
        // remaining accounts.
        Stream.Clear();
        Stream.Seek(position);
        account.Write(Stream);
        if (!Stream.Flush()) written = false;
    });
    Stream.Clear();
    return written;
}

bool TAccountsFile::SetAccountActive(bool active, int32_t id) {
    int32_t position = FindPositionById(id);
    if (position < 0) return false;
    return WriteInPlace(position, TAccountRecord::ActiveOffset, active);
}

std::string TAccountsFile::GetProgramPassword() {
    std::string stored = TAccountsFileHeader::ReadPassword(Stream);
    Stream.Clear();
    return stored;
}

bool TAccountsFile::SetProgramPassword(const std::string& password) {
    // After a failed flush the failure is left on the stream for the caller to clear, as
    // VerifyProgramPassword does.
    TAccountsFileHeader::WritePassword(Stream, HashPassword(password));
    return Stream.Flush();
}

bool TAccountsFile::VerifyProgramPassword(const std::string& password) {
    std::string stored = GetProgramPassword();
    if (!stored.empty() && !IsPasswordHash(stored)) {
        // A field written before passwords were hashed holds the password
        // itself: it lets its owner in once and is hashed from then on.
        if (password != stored) return false;
        // Hashed at the next log-on when it cannot be written now.
        if (!SetProgramPassword(password)) Stream.Clear();
        return true;
    }
    return VerifyPassword(password, stored);
}

// A free name is returned unchanged. Otherwise the new name is built from the account holding it:
// its e-mail address, or its incoming host when it has none. With the host "mailhost" the tries
// are "mailhost", "mailhost1", "mailhost2" and so on. The empty text means no name was found.
std::string TAccountsFile::MakeUniqueAccountName(const std::string& name) {
    int32_t id;
    if (!FindByName(name, id)) return name;
    TAccountRecord holder;
    std::string base;
    if (FindById(holder, id)) base = holder.EmailAddress.empty() ? holder.IncomingHost : holder.EmailAddress;
    std::string candidate = base;
    int32_t n = 0;
    // The bound of 256 is the width of the name field, so a candidate has at most 255 bytes. The
    // length is tested before the search, and the limit on n keeps the increment from overflowing.
    while (candidate.size() < 256 && FindByName(candidate, id) && n < INT32_MAX) {
        ++n;
        candidate = base + std::to_string(n);
    }
    if (candidate.size() >= 256 || n == INT32_MAX) return "";
    return candidate;
}

// The password is read before the base pack and written back after it, even when the pack itself
// reports failure. With a wrong signature the header is not believed and nothing is carried over.
bool TAccountsFile::Pack(TFileCheckResult& result) {
    std::string kept;
    if (!result.SignatureMismatch) {
        kept = GetProgramPassword();
        if (!kept.empty() && !IsEmpty()) {
            Stream.Clear();
            Stream.Seek(Header->DataOffset);
            // When there are records, the first must start with its begin marker where the header
            // ends. If it does not, the bytes read as the password may be displaced data, so they
            // are dropped.
            uint16_t marker = ReadU16(Stream);
            if (Stream.Failed() || marker != TDataFileRecord::BeginMarkerValue) kept.clear();
            Stream.Clear();
        }
    }
    bool packed = TRandomDataFile::Pack(result);
    if (!kept.empty()) {
        TAccountsFileHeader::WritePassword(Stream, kept);
        // A password that could not be written back makes the whole pack fail, even if the records
        // were packed.
        if (!Stream.Flush()) {
            Stream.Clear();
            return false;
        }
    }
    return packed;
}

}  // namespace records
