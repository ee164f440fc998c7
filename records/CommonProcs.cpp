/*
 * Small helpers that mostly stand alone: a nested busy-cursor count, file and folder routines over
 * the platform layer, and text routines for versions, numbers, line lists, replacing and
 * searching. The only state kept between calls is the cursor count, shared by SetBusyCursor and
 * BusyCursorDepth.
 */
#include "records/CommonProcs.h"

#include <climits>
#include <cstdio>

#include "platform/Format.h"
#include "platform/FileSystem.h"
#include "platform/Hooks.h"
#include "platform/IntParse.h"

namespace records {

namespace {
int busyDepth = 0;  // main thread only
}

void SetBusyCursor(bool on) {
    if (on) {
        // The count changes before the hook runs, here and in the off branch, so a hook that asks
        // BusyCursorDepth sees the new level. The hook is called at each level, not just the
        // outermost.
        ++busyDepth;
        platform::UiHooks().SetBusyCursor(true);
    } else if (busyDepth > 0) {
        --busyDepth;
        platform::UiHooks().SetBusyCursor(false);
    }
}

int BusyCursorDepth() { return busyDepth; }

void CreateEmptyFile(const std::string& path) {
    // Every caller opens or writes the file next, and that step tells a file
    // that could not be made.
    static_cast<void>(platform::CreateEmptyFileIfMissing(path));
}

void DeleteFolder(const std::string& folder) {
    std::string f = folder;
    if (f.empty() || f.back() != '/') f += '/';
    for (const auto& name : platform::ListFiles(f)) platform::DeleteFile(f + name);
    platform::RemoveDir(f);
}

std::string GetFullPathUpper(const std::string& name) {
    if (name.empty()) return "";
    return platform::ExpandFileName(name);
}

std::string GetProgramFilesFolder() { return ""; }

std::string MakeUniqueFileName(const std::string& folder, const std::string& name) {
    std::string path = folder + name;
    if (!platform::FileExists(path) && !platform::DirectoryExists(path)) return path;
    // A counter wider than int can step past INT_MAX and end the loop. The number goes after the
    // extension: a taken "a.txt" gives "a.txt_1". Nothing is created, so a second call before the
    // file exists gives the same name.
    for (long long n = 1; n <= INT_MAX; ++n) {
        std::string candidate = path + "_" + std::to_string(n);
        if (!platform::FileExists(candidate) && !platform::DirectoryExists(candidate)) return candidate;
    }
    return "";
}

std::string FormatVersion(uint16_t major, uint16_t minor, uint16_t release) {
    char buf[64];
    if (release != 0) std::snprintf(buf, sizeof buf, "%u.%02u.%04u", major, minor, release);
    else std::snprintf(buf, sizeof buf, "%u.%02u", major, minor);
    return buf;
}

int32_t StrToIntOrRaise(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    size_t end = i;
    while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
    uint32_t value = 0;
    if (end > i) {
        // Too big even for 64 bits gives the fallback, too big for 32 all bits set.
        const auto magnitude = platform::ParseIntLenient<uint64_t>(std::string_view(text).substr(i, end - i), UINT64_MAX);
        value = magnitude > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(magnitude);
        // Negation is done unsigned, where it wraps: "-5" gives 4294967291, which the cast below
        // turns into -5. The all-bits-set value is left alone, since negating it would turn the -1
        // for too big a number into 1.
        if (negative && value != UINT32_MAX) value = 0u - value;
    }
    const auto result = static_cast<int32_t>(value);
    if (result != 0) return result;
    // No digits: the parse stopped at the first character.
    if (end > i && end == text.size()) return 0;
    if (text.empty()) return 0;
    throw EConvertError(platform::Format("'%s' is not a valid integer value", {text}));
}

std::string StringsTextWithoutLastBreak(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\r\n";
    // Only one break goes: {"a", ""} gives "a\r\n".
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    return text;
}

std::string ReplaceListedStrings(const std::string& text, const std::vector<std::string>& search,
                                 const std::vector<std::string>& replacement) {
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        bool replaced = false;
        for (size_t k = 0; k < search.size() && k < replacement.size(); ++k) {
            const std::string& s = search[k];
            // An empty search string would match everywhere without moving i, so it is skipped.
            // List order decides, not length: with "a" before "ab", the text "ab" has only its "a"
            // replaced.
            if (!s.empty() && text.compare(i, s.size(), s) == 0) {
                out += replacement[k];
                i += s.size();
                replaced = true;
                break;
            }
        }
        if (!replaced) out += text[i++];
    }
    return out;
}

int PosFrom(const std::string& sub, const std::string& text, int start) {
    if (start < 1 || start > static_cast<int>(text.size()) + 1 || sub.empty()) return 0;
    // find counts from 0, the callers from 1: "b" in "abcb" from 3 is sought from index 2, found
    // at 3 and returned as 4.
    size_t at = text.find(sub, static_cast<size_t>(start - 1));
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace records
