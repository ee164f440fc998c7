#include "platform/IniFile.h"

#include <cerrno>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "platform/AsciiText.h"
#include "platform/AtomicFile.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/IntParse.h"
#include "platform/PlatformTexts.h"
#include "platform/ProgramFolder.h"
#include "platform/StringTable.h"
#include "platform/Utf8.h"
#include "platform/Locks.h"

namespace platform {

namespace {

platform::TRecursiveMutex& IniLock() {
    static platform::TRecursiveMutex lock;
    return lock;
}

// The file's lines, and whether it was there to be read: a missing file is
// an empty one, a file that exists but cannot be read (permissions, an I/O
// error, no descriptors left) is not.
struct TIniText {
    std::vector<std::string> lines;
    bool unreadable = false;
    int error = 0;
};

// Which file a path named when it was read: a file replaced, rewritten,
// truncated or given other permissions differs in at least one field.
struct TFileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    explicit TFileStamp(const struct stat& st)
        : device(st.st_dev), inode(st.st_ino), size(st.st_size), modified(st.st_mtim), changed(st.st_ctim) {}
    bool operator==(const TFileStamp& other) const {
        return device == other.device && inode == other.inode && size == other.size &&
               modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec &&
               changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

struct TCachedLines {
    TFileStamp stamp;
    std::vector<std::string> lines;
};

// The lines of the files read last, by path; a file is read again only when
// its stamp changed. Guarded by IniLock.
//
// File times come from a clock that ticks every few milliseconds, so a file
// rewritten in place within the tick of its last change may keep its size
// and times. Lines are therefore kept only for a file whose times lie before
// the moment the read began: any later change gets a later time.
constexpr size_t MaxCachedFiles = 32;
std::map<std::string, TCachedLines>& LineCache() {
    static std::map<std::string, TCachedLines> cache;
    return cache;
}

bool Before(const timespec& a, const timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

// Under IniLock.
TIniText ReadLines(const std::string& path) {
    TIniText result;
    auto& cache = LineCache();
    const auto cached = cache.find(path);
    if (cached != cache.end()) {
        struct stat st {};
        if (StatPath(path, st) && TFileStamp(st) == cached->second.stamp) {
            result.lines = cached->second.lines;
            return result;
        }
        cache.erase(cached);
    }
    timespec began{};
    clock_gettime(CLOCK_REALTIME_COARSE, &began);
    const int fd = OpenPath(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            result.unreadable = true;
            result.error = errno;
        }
        return result;
    }
    struct stat st {};
    const bool stamped = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    std::string text;
    char buffer[8192];
    for (;;) {
        ssize_t r = read(fd, buffer, sizeof buffer);
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) {
            result.unreadable = true;
            result.error = errno;
            break;
        }
        if (r == 0) break;
        text.append(buffer, static_cast<size_t>(r));
    }
    close(fd);
    if (result.unreadable) return result;
    result.lines = SplitLines(text);
    // Bytes read while the file grew belong to no stamp.
    if (stamped && static_cast<off_t>(text.size()) == st.st_size && Before(st.st_mtim, began) &&
        Before(st.st_ctim, began)) {
        if (cache.size() >= MaxCachedFiles) cache.clear();
        cache.insert_or_assign(path, TCachedLines{TFileStamp(st), result.lines});
    }
    return result;
}

// Tells the user once that a file could not be read (its values are taken
// as their defaults and it is not written); again only after it was read
// once more.
void NoteReadResult(const std::string& path, const TIniText& text) {
    static platform::TMutex lock;
    static std::set<std::string> reported;
    {
        std::lock_guard<platform::TMutex> guard(lock);
        if (!text.unreadable) {
            reported.erase(path);
            return;
        }
        if (!reported.insert(path).second) return;
    }
    UiHooks().ShowMessage(TMessageKind::Error, BuildVersionInfo().productName,
                          FmtLoadStr(sCannotReadSettings, {path, std::strerror(text.error)}));
}

// Reads the file for a reader: under the lock, reporting outside it.
TIniText Load(const std::string& path) {
    TIniText text;
    {
        std::lock_guard<platform::TRecursiveMutex> guard(IniLock());
        text = ReadLines(path);
    }
    NoteReadResult(path, text);
    return text;
}

// Under IniLock.
bool WriteLines(const std::string& path, const std::vector<std::string>& lines, int& error) {
    // The next read takes the file from the disk, whatever became of it.
    LineCache().erase(path);
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return ReplaceFileContents(path, text, {}, &error);
}

std::optional<std::string> SectionName(const std::string& line) {
    std::string t = Trim(line);
    if (t.size() >= 2 && t.front() == '[') {
        size_t close = t.find(']');
        if (close != std::string::npos) return Trim(t.substr(1, close - 1));
    }
    return std::nullopt;
}

bool SplitKeyValue(const std::string& line, std::string& key, std::string& value) {
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#') return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos) return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    return true;
}

// Range [begin, end) of the section's body lines; begin = index of the header.
struct TRange {
    size_t header;
    size_t end;
};

std::optional<TRange> FindSection(const std::vector<std::string>& lines, const std::string& section) {
    for (size_t i = 0; i < lines.size(); ++i) {
        auto name = SectionName(lines[i]);
        if (name && SameText(*name, section)) {
            size_t j = i + 1;
            while (j < lines.size() && !SectionName(lines[j])) ++j;
            return TRange{i, j};
        }
    }
    return std::nullopt;
}

std::optional<size_t> FindKey(const std::vector<std::string>& lines, const TRange& r, const std::string& key) {
    for (size_t i = r.header + 1; i < r.end; ++i) {
        std::string k, v;
        if (SplitKeyValue(lines[i], k, v) && SameText(k, key)) return i;
    }
    return std::nullopt;
}

// The shortest text that reads back as the same value, with a '.' whatever
// the locale.
std::string FormatDouble(double v) {
    char buf[64];
    auto result = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, result.ptr);
}

}  // namespace

std::string TIniFile::ReadString(const std::string& section, const std::string& key, const std::string& fallback) const {
    auto lines = CurrentLines();
    auto r = FindSection(lines, section);
    if (!r) return fallback;
    auto k = FindKey(lines, *r, key);
    if (!k) return fallback;
    std::string name, value;
    SplitKeyValue(lines[*k], name, value);
    return value;
}

bool TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    return Change([&](std::vector<std::string>& lines) {
        // Line breaks inside a value would start new lines: keep them out.
        std::string v;
        for (char c : value) v += (c == '\r' || c == '\n') ? ' ' : c;
        std::string line = key + "=" + v;
        auto r = FindSection(lines, section);
        if (!r) {
            if (!lines.empty() && !Trim(lines.back()).empty()) lines.push_back("");
            lines.push_back("[" + section + "]");
            lines.push_back(line);
        } else if (auto k = FindKey(lines, *r, key)) {
            lines[*k] = line;
        } else {
            // After the section's last non-blank line.
            size_t at = r->end;
            while (at > r->header + 1 && Trim(lines[at - 1]).empty()) --at;
            lines.insert(lines.begin() + static_cast<long>(at), line);
        }
        return true;
    });
}

int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key, int32_t fallback) const {
    int32_t value;
    return TryStrToInt(ReadString(section, key, ""), value) ? value : fallback;
}

bool TIniFile::WriteInteger(const std::string& section, const std::string& key, int32_t value) {
    return WriteString(section, key, std::to_string(value));
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool fallback) const {
    return ReadInteger(section, key, fallback ? 1 : 0) != 0;
}

bool TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    return WriteString(section, key, value ? "1" : "0");
}

double TIniFile::ReadFloat(const std::string& section, const std::string& key, double fallback) const {
    std::string s = ReadString(section, key, "");
    if (s.empty()) return fallback;
    std::istringstream in(s);
    in.imbue(std::locale::classic());
    double v = 0;
    in >> v;
    if (in.fail()) return fallback;
    char extra;
    if (in >> extra) return fallback;
    return v;
}

bool TIniFile::WriteFloat(const std::string& section, const std::string& key, double value) {
    return WriteString(section, key, FormatDouble(value));
}

std::string TIniFile::ReadBinary(const std::string& section, const std::string& key) const {
    std::string hex = ReadString(section, key, "");
    std::string bytes;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    for (size_t i = 0; i + 1 < hex.size(); i += 2) {
        int hi = digit(hex[i]), lo = digit(hex[i + 1]);
        if (hi < 0 || lo < 0) break;
        bytes += static_cast<char>(hi * 16 + lo);
    }
    return bytes;
}

bool TIniFile::WriteBinary(const std::string& section, const std::string& key, const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string hex;
    for (unsigned char c : bytes) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    return WriteString(section, key, hex);
}

bool TIniFile::SectionExists(const std::string& section) const {
    auto lines = CurrentLines();
    return FindSection(lines, section).has_value();
}

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    auto lines = CurrentLines();
    auto r = FindSection(lines, section);
    return r && FindKey(lines, *r, key);
}

std::vector<std::string> TIniFile::ReadSection(const std::string& section) const {
    auto lines = CurrentLines();
    std::vector<std::string> keys;
    auto r = FindSection(lines, section);
    if (!r) return keys;
    for (size_t i = r->header + 1; i < r->end; ++i) {
        std::string k, v;
        if (SplitKeyValue(lines[i], k, v)) keys.push_back(k);
    }
    return keys;
}

std::vector<std::string> TIniFile::ReadSections() const {
    std::vector<std::string> names;
    for (const auto& l : CurrentLines())
        if (auto n = SectionName(l)) names.push_back(*n);
    return names;
}

bool TIniFile::DeleteKey(const std::string& section, const std::string& key) {
    return Change([&](std::vector<std::string>& lines) {
        auto r = FindSection(lines, section);
        if (!r) return false;
        auto k = FindKey(lines, *r, key);
        if (!k) return false;
        lines.erase(lines.begin() + static_cast<long>(*k));
        return true;
    });
}

bool TIniFile::EraseSection(const std::string& section) {
    return Change([&](std::vector<std::string>& lines) {
        auto r = FindSection(lines, section);
        if (!r) return false;
        lines.erase(lines.begin() + static_cast<long>(r->header), lines.begin() + static_cast<long>(r->end));
        return true;
    });
}

std::vector<std::string> TIniFile::CurrentLines() const {
    return updateDepth_ > 0 ? held_ : Load(path_).lines;
}

void TIniFile::BeginUpdate() {
    if (updateDepth_ == 0) {
        Load(path_);  // tells the user about an unreadable file, outside the lock
        IniLock().lock();
        // Read again under the lock held until the end.
        TIniText text = ReadLines(path_);
        held_ = std::move(text.lines);
        heldUnreadable_ = text.unreadable;
        if (text.unreadable) lastError_ = text.error;
        changed_ = false;
    } else {
        IniLock().lock();
    }
    ++updateDepth_;
}

bool TIniFile::EndUpdate() {
    if (updateDepth_ == 0) return true;
    bool ok = true;
    if (--updateDepth_ == 0) {
        if (heldUnreadable_) ok = false;
        else if (changed_) ok = WriteLines(path_, held_, lastError_);
        held_.clear();
        changed_ = false;
        heldUnreadable_ = false;
    }
    IniLock().unlock();
    return ok;
}

void TIniFile::CancelUpdate() {
    while (updateDepth_ > 0) {
        --updateDepth_;
        IniLock().unlock();
    }
    held_.clear();
    changed_ = false;
    heldUnreadable_ = false;
}

bool TIniFile::Change(const std::function<bool(std::vector<std::string>& lines)>& change) {
    if (updateDepth_ > 0) {
        // A file that could not be read is never replaced.
        if (heldUnreadable_) return false;
        if (change(held_)) changed_ = true;
        return true;
    }
    TIniText text;
    bool ok = true;
    {
        std::lock_guard<platform::TRecursiveMutex> guard(IniLock());
        text = ReadLines(path_);
        // A file that could not be read is never replaced: what it holds
        // would be lost.
        if (!text.unreadable && change(text.lines)) ok = WriteLines(path_, text.lines, lastError_);
        if (text.unreadable) lastError_ = text.error;
    }
    NoteReadResult(path_, text);
    return ok && !text.unreadable;
}

}  // namespace platform
