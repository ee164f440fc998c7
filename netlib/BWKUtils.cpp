/*
 * Mostly independent helpers that turn values into text or take text apart: version comparison,
 * mail address parts, SQL literals, file sizes and person names. The number formatters pass their
 * output through the locale's decimal separator, and the name builder decodes UTF-8 at the joining
 * edges to choose a word order. The one piece of changing state kept here is the busy counter,
 * which DoBusy guards with a mutex.
 */
#include "netlib/BWKUtils.h"

#include <atomic>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

#include "netlib/BWKResource.h"
#include "platform/AsciiText.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/MailAddress.h"
#include "platform/NetInterfaces.h"
#include "platform/ProgramFolder.h"
#include "platform/StringTable.h"
#include "platform/Locks.h"

namespace netlib {

namespace {

// Falls back to a dot when the locale gives no separator.
char DecimalSeparator() {
    const lconv* lc = std::localeconv();
    return lc && lc->decimal_point && lc->decimal_point[0] ? lc->decimal_point[0] : '.';
}

// Only dots are replaced, so text that was already formatted with another separator passes through
// unchanged.
std::string WithSeparator(std::string s) {
    char sep = DecimalSeparator();
    for (char& c : s)
        if (c == '.') c = sep;
    return s;
}

// Whether a code point is shown as a wide (double-width) East Asian character.
bool IsWide(uint32_t cp) {
    // For example 0x4E2D falls in 0x2E80 to 0xA4CF and is wide, while the replacement value 0xFFFD
    // is in none of the ranges, so malformed text counts as narrow.
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF) || (cp >= 0xAC00 && cp <= 0xD7A3) ||
           (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
           (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// Decodes the UTF-8 sequence at s[i..]; 0xFFFD when it is not valid.
uint32_t DecodeAt(const std::string& s, size_t i) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    // The high bits of the lead byte give the sequence length: 0xE4 >> 4 is 14, so three bytes. A
    // continuation byte matches no pattern and yields 0.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0xFFFD;
    if (len == 1) return c;
    // The mask keeps the payload bits of the lead byte, and each further byte adds six. E4 B8 AD
    // gives 4, then 0x138, then 0x4E2D.
    uint32_t cp = c & (0x7F >> len);
    for (int k = 1; k < len; ++k) {
        unsigned char cc = static_cast<unsigned char>(s[i + k]);
        if ((cc & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (cc & 0x3F);
    }
    return cp;
}

bool StartsWide(const std::string& s) { return !s.empty() && IsWide(DecodeAt(s, 0)); }

bool EndsWide(const std::string& s) {
    if (s.empty()) return false;
    // Steps back over continuation bytes (binary 10xxxxxx) to the lead byte of the last character;
    // the check on i stops the walk at the start of malformed text.
    size_t i = s.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
    return IsWide(DecodeAt(s, i));
}

// A function-local static is built on first use, so the lock is ready even for a call made during
// static initialization.
platform::TMutex& BusyLock() {
    static platform::TMutex m;
    return m;
}
// Open busy periods, guarded by BusyLock(). It never drops below zero, because DoBusy ignores an
// off without a matching on.
int busyCount = 0;

}  // namespace

int CompareVersion(int major1, int minor1, int major2, int minor2) {
    if (major1 != major2) return major1 > major2 ? 1 : -1;
    if (minor1 != minor2) return minor1 > minor2 ? 1 : -1;
    return 0;
}

int CompareVersion(int major1, int minor1, int release1, int major2, int minor2, int release2) {
    // The release counts only when major and minor are both equal.
    int c = CompareVersion(major1, minor1, major2, minor2);
    if (c != 0) return c;
    if (release1 != release2) return release1 > release2 ? 1 : -1;
    return 0;
}

void CopyIDMessage(const platform::TSmtpMessage& source, platform::TSmtpMessage& target) {
    // Clearing comes first, so source and target must be different objects.
    target = platform::TSmtpMessage{};
    target.From = source.From;
    target.ReplyTo = source.ReplyTo;
    target.Priority = source.Priority;
    target.Subject = source.Subject;
    target.Body = source.Body;
}

void DeleteUnsortedStringsDupItems(std::vector<std::string>& lines) {
    std::vector<std::string> out;
    // Each line is compared with the ones already kept, so a, b, a becomes a, b. The time grows
    // with the square of the number of distinct lines, which matters for long lists.
    for (auto& l : lines) {
        bool seen = false;
        for (const auto& o : out)
            if (o == l) {
                seen = true;
                break;
            }
        if (!seen) out.push_back(std::move(l));
    }
    lines = std::move(out);
}

void DoBusy(bool busy) {
    bool show = false, restore = false;
    {
        // The decision is taken under the lock, but the hooks run after it is released, so a slow
        // cursor hook does not hold up the counter.
        std::lock_guard<platform::TMutex> lock(BusyLock());
        if (busy) {
            show = ++busyCount == 1;
        } else if (busyCount > 0) {
            restore = --busyCount == 0;
        }
    }
    if (show) platform::UiHooks().SetBusyCursor(true);
    if (restore) platform::UiHooks().SetBusyCursor(false);
}

std::string ExtractFileNameNoExt(const std::string& path) {
    std::string name = platform::ExtractFileName(path);
    std::string ext = platform::ExtractFileExt(name);
    return name.substr(0, name.size() - ext.size());
}

std::string FileSizeToStr(int64_t size) {
    if (size < 1024) return std::to_string(size);
    char buf[64];
    // 1536 gives "1.50" and is shortened to "1.5"; 1280 keeps both decimals as "1.25"; 1024 ends
    // as "1.0", because at most one zero is removed.
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(size) / 1024.0);
    std::string s = buf;
    if (s.size() > 1 && s.back() == '0') s.pop_back();  // "0.0#": the second decimal only when not 0
    return platform::FmtLoadStr(Bwkresource::KBFileSizeFormat, {WithSeparator(s)});
}

int64_t GetFileSize(const std::string& path) {
    const int fd = platform::OpenPath(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    // The size is read from the open descriptor, so it belongs to the file that was opened even if
    // the path is replaced meanwhile.
    struct stat st {};
    int64_t size = ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : 0;
    ::close(fd);
    return size;
}

std::string GetEmailAddressItemAddress(const std::string& text) {
    platform::TMailAddress a;
    return platform::ParseAddress(text, a) ? a.address : std::string();
}

std::string GetEmailAddressItemName(const std::string& text) {
    platform::TMailAddress a;
    return platform::ParseAddress(text, a) ? a.name : std::string();
}

std::string GetEmailAddressItemText(const std::string& name, const std::string& address) {
    // A name without an address gives an empty text, not a half-filled item.
    if (address.empty()) return "";
    return platform::TMailAddress{name, address}.Text();
}

bool IsValidEmailAddress(const std::string& text) {
    size_t at = text.find('@');
    if (at == std::string::npos || at == 0 || at == text.size() - 1) return false;
    size_t dot = text.find('.');
    return dot != std::string::npos && dot >= at + 2 && dot != text.size() - 1;
}

std::string GetFullName(const std::string& firstName, const std::string& lastName) {
    std::string first = platform::Trim(firstName), last = platform::Trim(lastName);
    if (first.empty()) return last;
    if (last.empty()) return first;
    // Only the two characters that decide the order are examined: the end of the last name and the
    // start of the first. One wide character at either place is enough.
    int fmt = EndsWide(last) || StartsWide(first) ? Bwkresource::ChineseNameFormat : Bwkresource::EnglishNameFormat;
    return platform::FmtLoadStr(fmt, {first, last});
}

// Builds the comma list for an SQL IN condition, without parentheses: 3, 5, 8 gives "3,5,8". No
// values give an empty text, which the caller has to handle.
std::string GetInIntegerCondition(const std::vector<int>& values) {
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) out += ",";
        out += std::to_string(values[i]);
    }
    return out;
}

std::string GetTemporaryFileName(const std::string& prefix) {
    std::string p = prefix;
    // The prefix falls back to the program's name, and to the process id when that is empty too.
    if (p.empty()) p = ExtractFileNameNoExt(platform::ExecutablePath());
    if (p.empty()) p = std::to_string(::getpid());
    // A slash in the prefix would point into another folder, so each becomes an underscore.
    for (char& c : p)
        if (c == '/') c = '_';
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = tmp && *tmp ? tmp : "/tmp";
    if (dir.back() != '/') dir += '/';
    std::string templ = dir + p + "XXXXXX";
    // mkstemp overwrites the six X characters in place and needs a writable, null-terminated
    // buffer.
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    int fd = ::mkstemp(buf.data());
    if (fd < 0) return "";
    ::close(fd);
    // The file stays on disk, which keeps the name taken; removing it is up to the caller.
    return buf.data();
}

bool InternetConnectionOnline() { return platform::NetworkConnected(); }

std::string LocalBoolToStr(bool value) {
    return platform::LoadStr(value ? Bwkresource::LocalYes : Bwkresource::LocalNo);
}

int64_t MakeInt64(uint32_t low, int32_t high) {
    // The high half goes through unsigned types so that a negative value is shifted as plain bits.
    // Low 1 with high -1 gives 0xFFFFFFFF00000001, which is -4294967295.
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | low);
}

std::string SQLCurrStr(double value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.4f", value);
    return WithSeparator(buf);
}

std::string SQLStr(platform::TDateTime date) {
    int y = 0, m = 0, d = 0;
    platform::DecodeDate(date, y, m, d);
    // Month comes first and nothing is padded: 5 March 2024 becomes #3/5/2024#.
    std::string text(1, '#');
    text += std::to_string(m) + "/" + std::to_string(d) + "/" + std::to_string(y) + "#";
    return text;
}

std::string SQLStr(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // Doubling keeps a quote inside the literal: O'Brien becomes 'O''Brien'.
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

// Without this overload a string literal would pick the bool version, since pointer to bool is a
// standard conversion and beats the one to std::string. A null pointer is treated as empty text.
std::string SQLStr(const char* text) { return SQLStr(std::string(text ? text : "")); }

std::string SQLStr(bool value) { return value ? "True" : "False"; }

}  // namespace netlib
