#pragma once
// Shared procedures: comparisons for list sorting and update checks, e-mail
// address and header-line pieces, the program's folders and its plug-in
// update, record-file temporary names, a text-line reader, the
// single-instance lock and the date format of the update files.
#include <cstdint>
#include <string>

#include "platform/DateTime.h"
#include "platform/InstanceLock.h"
#include "platform/Stream.h"

namespace records {

int CompareInt(int32_t a, int32_t b);
int CompareAsDateTime(const std::string& a, const std::string& b);
int CompareAsInteger(const std::string& a, const std::string& b);
int CompareAsUnsigned(const std::string& a, const std::string& b);
int CompareVersion2(uint16_t major1, uint16_t minor1, uint16_t major2, uint16_t minor2);
int CompareVersion3(uint16_t major1, uint16_t minor1, uint16_t release1, uint16_t major2, uint16_t minor2,
                    uint16_t release2);
void SplitVersion(const std::string& text, uint16_t& major, uint16_t& minor, uint16_t& release, char separator);

bool IsEmailAddress(const std::string& text);
std::string GetEmailUser(const std::string& address);
std::string GetEmailDomain(const std::string& address);
std::string GetHeaderLineName(const std::string& line);
std::string GetHeaderLineValue(const std::string& line);

// Creates the program's folders below AppInfo.Folder (and the program folder
// itself) when missing; throws std::runtime_error naming a folder that cannot
// be made.
void CreateDataFolders();
// The longest path (in bytes) that a stored path field keeps.
constexpr size_t MaxStoredPathLength = 259;
// True when the path fits its stored field; otherwise tells the user so
// (a path cut short would name another file) and is false.
bool StoredPathFits(const std::string& path);
// What the user is told of a path too long for its stored field.
std::string StoredPathTooLongText(const std::string& path);
// The name with its extension replaced by ".tmp" (appended when it has
// none); an existing such file is deleted first when asked.
std::string TempFileName(const std::string& fileName, bool deleteExisting);
// One line of a text stream without its line feed (a carriage return before
// it stays); false at the end of the stream or after a read error.
bool ReadTextLine(platform::TStream& stream, std::string& line);
// The date of an "YYYYMMDD" text; 0 for anything else.
platform::TDateTime ParseDateYYYYMMDD(const std::string& text);

// The program's single-instance lock, taken by the start-up routine.
platform::TInstanceLock& InstanceMutexHandle();
// The single-instance lock file of a program folder (with its trailing "/"):
// "Mailkeep.lock" in its data folder, so one program runs on a folder
// whatever path or session names it.
std::string InstanceLockFile(const std::string& programFolder);
// The folders the program holds (platform/HeldFolder): what the program's
// file calls reach below them goes through them, wherever they are moved.
// First the program folder (AppInfo.Folder), opened by its name before
// anything in it is made, locked or read; the data folder is then made,
// reached and locked through it (ForceDirectories, TInstanceLock::Acquire),
// so both holds are of one tree.
void HoldProgramFolder();
// Once the lock is taken: the data folder it locked, held inside the program
// folder.
void HoldDataFolder();
// Lets go of the held folders and of the lock.
void ReleaseInstanceMutex();

// The folders the program holds whose move from under it ends the program,
// as held (without a trailing "/"): the data folder, then its mail folder.
// The mail folder's inboxes and UIDL stores are kept open by the checks and
// the window, and their counters and clean-close marks vouch for each other:
// they are to stay one set. What else lies below the data folder is read or
// written whole when it is used, and named by nothing kept elsewhere: the
// attachments (below the mail folder, named by its inboxes; a copy put at
// their name serves as they did) and the complaint templates.
std::string HeldDataFolderName();
std::string HeldMailFolderName();
// The data folder or the mail folder held was deleted (the records in it go
// with it): what a check stored there is no record any more.
bool HeldRecordsFolderDeleted();
// Once the data folder is held and its folders made: the mail folder is held
// too (platform/HeldFolder), so that every file below it is reached through
// the folder the start found, wherever it is moved meanwhile.
void HoldMailFolder();

}  // namespace records
