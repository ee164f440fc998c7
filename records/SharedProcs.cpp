/*
 * Holds the helpers the record code leans on: three-way comparisons for text columns and versions,
 * splitting of addresses, header lines and dates, and the folder handling around the instance
 * lock. The parsers report bad input through a neutral result such as 0, an empty string or an
 * untouched output, not by raising. The folder part shares state: the process-wide instance lock
 * and the folders registered with HoldFolder. HoldDataFolder and HoldMailFolder do nothing until
 * that lock is held, and the mail folder is opened by way of the data folder, so the order is
 * program folder, lock, data folder, mail folder.
 */
#include "records/SharedProcs.h"

#include "platform/HeldFolder.h"

#include <cctype>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "platform/AsciiText.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/StringTable.h"
#include "platform/IntParse.h"
#include "platform/Utf8.h"
#include "records/RecordTexts.h"
#include "records/Global.h"

namespace records {

namespace {

// Reduces a CompareText result to -1, 0 or 1, so the text fallback answers in the same form as the
// numeric comparisons.
int Sign(long long v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

// Reads leading blanks, one sign and digits, stopping at the first other character: "12 KB" gives
// 12 and text without digits gives 0. It never fails, so CompareAsUnsigned needs no text fallback.
uint32_t ParseUnsigned(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    uint64_t v = 0;
    bool overflow = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        v = v * 10 + static_cast<uint64_t>(text[i] - '0');
        // The flag stays set once raised, so a digit run long enough to wrap the 64-bit sum still
        // ends as the maximum.
        if (v > 0xFFFFFFFFull) overflow = true;
        ++i;
    }
    if (overflow) return 0xFFFFFFFFu;
    auto r = static_cast<uint32_t>(v);
    // A minus wraps modulo 2^32: "-1" becomes 4294967295 and so sorts after the small numbers.
    return negative ? 0u - r : r;
}

}  // namespace

// Compares instead of subtracting, since a difference such as INT32_MIN - 1 would overflow.
int CompareInt(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Both texts must parse for a comparison by time; if either does not, the pair is compared as
// text.
int CompareAsDateTime(const std::string& a, const std::string& b) {
    platform::TDateTime x, y;
    if (platform::TryStrToDateTime(a, x) && platform::TryStrToDateTime(b, y)) return x < y ? -1 : (x > y ? 1 : 0);
    return Sign(platform::CompareText(a, b));
}

int CompareAsInteger(const std::string& a, const std::string& b) {
    int32_t x, y;
    if (platform::TryStrToInt(a, x) && platform::TryStrToInt(b, y)) return CompareInt(x, y);
    return Sign(platform::CompareText(a, b));
}

int CompareAsUnsigned(const std::string& a, const std::string& b) {
    uint32_t x = ParseUnsigned(a), y = ParseUnsigned(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

int CompareVersion2(uint16_t major1, uint16_t minor1, uint16_t major2, uint16_t minor2) {
    if (major1 != major2) return major1 > major2 ? 1 : -1;
    if (minor1 != minor2) return minor1 > minor2 ? 1 : -1;
    return 0;
}

int CompareVersion3(uint16_t major1, uint16_t minor1, uint16_t release1, uint16_t major2, uint16_t minor2,
                    uint16_t release2) {
    int c = CompareVersion2(major1, minor1, major2, minor2);
    if (c != 0) return c;
    if (release1 != release2) return release1 > release2 ? 1 : -1;
    return 0;
}

// Outputs are written only as separators are found, so the caller sets them beforehand. "2.5.1"
// gives 2, 5, 1; "2.5" sets major alone; "2" changes nothing.
void SplitVersion(const std::string& text, uint16_t& major, uint16_t& minor, uint16_t& release, char separator) {
    // A part outside the 16 bits of a version part ("-1", "70000") is no
    // number of one either.
    auto value = [](const std::string& t) -> uint16_t {
        int32_t v;
        return platform::TryStrToInt(t, v) && v >= 0 && v <= UINT16_MAX ? static_cast<uint16_t>(v) : 0;
    };
    size_t first = text.find(separator);
    if (first == std::string::npos) return;
    major = value(text.substr(0, first));
    std::string rest = text.substr(first + 1);
    size_t second = rest.find(separator);
    if (second == std::string::npos) return;
    minor = value(rest.substr(0, second));
    release = value(rest.substr(second + 1));
}

bool IsEmailAddress(const std::string& text) {
    size_t at = text.find('@');
    if (at == std::string::npos || at < 1 || at + 1 >= text.size()) return false;
    std::string domain = text.substr(at + 1);
    size_t dot = domain.find('.');
    return dot != std::string::npos && dot >= 1 && dot + 1 < domain.size();
}

std::string GetEmailUser(const std::string& address) {
    size_t at = address.find('@');
    return at == std::string::npos ? std::string() : address.substr(0, at);
}

std::string GetEmailDomain(const std::string& address) {
    size_t at = address.find('@');
    return at == std::string::npos ? std::string() : address.substr(at + 1);
}

std::string GetHeaderLineName(const std::string& line) {
    size_t p = line.find(": ");
    return p == std::string::npos ? std::string() : line.substr(0, p);
}

std::string GetHeaderLineValue(const std::string& line) {
    size_t p = line.find(": ");
    if (p == std::string::npos) return "";
    // The value after the name's colon, unfolded: each line of a folded field
    // trimmed and joined to the others with one blank.
    size_t colon = line.find(':');
    std::string value;
    size_t start = colon + 1;
    // With "Subject: one\n two" the pieces "one" and "two" give "one two". The last piece sets
    // start to size + 1, which ends the loop; blank pieces are skipped so that no double blanks
    // arise.
    while (start <= line.size()) {
        size_t end = line.find('\n', start);
        if (end == std::string::npos) end = line.size();
        std::string piece = platform::Trim(line.substr(start, end - start));
        if (!piece.empty()) {
            if (!value.empty()) value += ' ';
            value += piece;
        }
        start = end + 1;
    }
    return value;
}

// The first folder that cannot be made raises with its path and the system's reason, and the names
// after it are not tried.
void CreateDataFolders() {
    for (const std::string* name : {&DataFolderName, &MailFolderName, &AttachmentsFolderName, &ComplaintsFolderName,
                                    &SoundsFolderName, &UpdatesFolderName}) {
        // Every missing level: on a first start the program folder itself
        // (~/.local/share/Mailkeep/) may not exist yet.
        const std::string path = AppInfo.Folder + *name;
        if (!platform::ForceDirectories(path))
            throw std::runtime_error(platform::FmtLoadStr(sCannotCreateFolder, {path, std::strerror(errno)}));
    }
}

// Tells the user itself when the path is too long, so a caller only has to stop on false. The
// limit counts bytes, and a path of exactly MaxStoredPathLength fits.
bool StoredPathFits(const std::string& path) {
    if (path.size() <= MaxStoredPathLength) return true;
    platform::UiHooks().ShowMessage(platform::TMessageKind::Error, AppInfo.ProductName, StoredPathTooLongText(path));
    return false;
}

std::string StoredPathTooLongText(const std::string& path) {
    return platform::FmtLoadStr(sPathTooLong, {static_cast<int>(MaxStoredPathLength), path});
}

// The extension is replaced, not appended: "a.ini" and "a.dat" in one folder share "a.tmp".
std::string TempFileName(const std::string& fileName, bool deleteExisting) {
    std::string temp = platform::ChangeFileExt(fileName, ".tmp");
    if (deleteExisting && platform::FileExists(temp)) platform::DeleteFile(temp);
    return temp;
}

// Returns true for a last line without a newline, and false on the call after it: "a\nb" gives
// "a", "b", then false. A "\r" before the newline stays in the line.
bool ReadTextLine(platform::TStream& stream, std::string& line) {
    // A stream whose last read hit its end is left failed: that is the end
    // mark the next call sees.
    line.clear();
    if (stream.Failed()) return false;
    std::string chunk;
    for (;;) {
        char c;
        if (!stream.ReadBytes(&c, 1) || c == '\n') {
            line += chunk;
            return true;
        }
        chunk += c;
        // Full chunks are moved into the line and reading goes on, so 1023 does not limit a line's
        // length.
        if (chunk.size() == 1023) {
            line += chunk;
            chunk.clear();
        }
    }
}

// Only the first eight characters count, so a time may follow the date. Too short a text, a
// non-digit or an impossible date such as "20230230" gives 0.
platform::TDateTime ParseDateYYYYMMDD(const std::string& text) {
    if (text.size() < 8) return 0;
    auto number = [&](size_t from, size_t n, int& v) {
        v = 0;
        for (size_t i = from; i < from + n; ++i) {
            if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
            v = v * 10 + (text[i] - '0');
        }
        return true;
    };
    int y, m, d;
    if (!number(0, 4, y) || !number(4, 2, m) || !number(6, 2, d)) return 0;
    platform::TDateTime dt = 0;
    return platform::TryEncodeDate(y, m, d, dt) ? dt : 0;
}

// Built at the first call and shared by the whole process; every function here that asks about the
// lock goes through this one object.
platform::TInstanceLock& InstanceMutexHandle() {
    static platform::TInstanceLock lock;
    return lock;
}

std::string InstanceLockFile(const std::string& programFolder) {
    return programFolder + DataFolderName + InstanceLockFileName;
}

void HoldProgramFolder() {
    // Made when missing (a first start in the user's data folder), then the
    // one look-up of the program folder by its name: everything after it,
    // the data folder and its lock included, is reached through this.
    platform::ForceDirectories(AppInfo.Folder);
    // O_DIRECTORY refuses anything but a folder, and O_CLOEXEC keeps the descriptor out of
    // programs started later.
    const int folder = open(AppInfo.Folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return;
    platform::HoldFolder(AppInfo.Folder, folder);
    close(folder);
}

// Registers the folder by the lock's own path and descriptor, so the folder held is the one the
// lock was taken in. The descriptor stays the lock's and is not closed here.
void HoldDataFolder() {
    const platform::TInstanceLock& lock = InstanceMutexHandle();
    if (!lock.Held()) return;
    platform::HoldFolder(lock.Folder(), lock.FolderDescriptor());
}

// The folder hold ends before the lock does, so it does not outlast the lock that another instance
// may then take.
void ReleaseInstanceMutex() {
    platform::LetGoHeldFolder();
    InstanceMutexHandle().Release();
}

std::string HeldDataFolderName() { return platform::LexicalPath(AppInfo.Folder + DataFolderName); }

// HoldMailFolder registers the folder under this text and HeldRecordsFolderDeleted looks it up by
// the same text, so both have to take it from here.
std::string HeldMailFolderName() { return platform::LexicalPath(AppInfo.Folder + MailFolderName); }

// One deleted folder of the two is enough for true; any other state of a folder does not count.
bool HeldRecordsFolderDeleted() {
    for (const std::string& folder : {HeldDataFolderName(), HeldMailFolderName()})
        if (platform::HeldFolderPlace(folder).kind == platform::THeldFolderPlace::Deleted) return true;
    return false;
}

void HoldMailFolder() {
    if (!InstanceMutexHandle().Held()) return;
    // Opened through the data folder held, whatever its name leads to now.
    const platform::TFolderPath mail(HeldMailFolderName());
    // Dir and Name come from the TFolderPath object, which therefore has to live until this call
    // is done. A failed open leaves the mail folder unregistered, with no error raised.
    const int fd = openat(mail.Dir(), mail.Name(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    platform::HoldFolder(HeldMailFolderName(), fd);
    close(fd);
}

}  // namespace records
