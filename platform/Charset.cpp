/*
 * Turns bytes of a named charset into UTF-8. CharsetToUtf8 lowers the name and picks a way:
 * without a real declaration, valid UTF-8 is kept and anything else is read as Windows-1252; the
 * Latin-1 names go through the built-in table; other names go to an iconv converter kept open per
 * thread. A name that iconv does not know is treated like a missing one. Bytes that cannot be
 * converted become U+FFFD, so a bad text never fails as a whole.
 */
#include "platform/Charset.h"

#include <cerrno>
#include <string>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/MimeLibrary.h"
#include "platform/Utf8.h"

namespace platform {

namespace {

// What iconv_open returns on failure; a null test would not catch it.
const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// Converters to UTF-8 open on one thread, by charset name in lower case,
// and the names that cannot be converted. A thread meets few charsets;
// past kMaxOpen the oldest converter is closed.
class TConverters {
public:
    TConverters() = default;
    // A copy would close the same converters a second time.
    TConverters(const TConverters&) = delete;
    TConverters& operator=(const TConverters&) = delete;
    ~TConverters() {
        for (const TEntry& entry : entries_) Close(entry.converter);
    }

    // Names are compared exactly, so callers pass them in lower case. The result stays owned here
    // and may be closed by a later Get for a new name, so it is to be used at once and not stored.
    iconv_t Get(const std::string& charset) {
        for (const TEntry& entry : entries_)
            if (entry.charset == charset) return entry.converter;
        for (const std::string& name : unknown_)
            if (name == charset) return kNoConverter;
        mime::Init();
        iconv_t converter = g_mime_iconv_open("UTF-8", charset.c_str());
        if (converter == kNoConverter) {
            // Kept apart: made-up names must not push the real converters out.
            if (unknown_.size() == kMaxUnknown) unknown_.erase(unknown_.begin());
            unknown_.push_back(charset);
            return converter;
        }
        // The entry opened first goes, however recently it was used: the 17th charset closes the
        // 1st.
        if (entries_.size() == kMaxOpen) {
            Close(entries_.front().converter);
            entries_.erase(entries_.begin());
        }
        entries_.push_back({charset, converter});
        return converter;
    }

private:
    static constexpr size_t kMaxOpen = 16;
    static constexpr size_t kMaxUnknown = 32;
    struct TEntry {
        std::string charset;
        iconv_t converter;
    };
    static void Close(iconv_t converter) {
        if (converter != kNoConverter) g_mime_iconv_close(converter);
    }
    std::vector<TEntry> entries_;
    std::vector<std::string> unknown_;
};

// One set per thread, because a converter carries state from call to call and must not be shared;
// it is closed when the thread ends.
thread_local TConverters converters;

bool IsUndeclared(const std::string& charset) {
    return charset.empty() || charset == "us-ascii" || charset == "ascii";
}

// Latin-1 names count as Windows-1252, which differs from it just in 0x80 to 0x9F, where Latin-1
// has control characters.
bool IsWindowsLatin(const std::string& charset) {
    for (const char* latin : {"iso-8859-1", "iso_8859-1", "iso8859-1", "latin1", "l1", "windows-1252", "cp1252"})
        if (charset == latin) return true;
    return false;
}

std::string Windows1252ToUtf8(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    for (char c : text) AppendUtf8(out, Windows1252ToUnicode(static_cast<unsigned char>(c)));
    return out;
}

std::string Utf8OrWindowsLatin(const std::string& bytes) {
    return IsValidUtf8(bytes) ? bytes : Windows1252ToUtf8(bytes);
}

std::string Convert(iconv_t converter, const std::string& bytes) {
    // Puts the converter back in its initial state, as the text before may have left it in the
    // middle of a shift.
    iconv(converter, nullptr, nullptr, nullptr, nullptr);
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char buf[4096];
    while (inLeft > 0) {
        char* o = buf;
        size_t oLeft = sizeof buf;
        size_t rc = iconv(converter, &in, &inLeft, &o, &oLeft);
        out.append(buf, static_cast<size_t>(o - buf));
        if (rc != static_cast<size_t>(-1)) continue;
        // The buffer was full; its contents are already in out, so the loop goes on with it empty.
        if (errno == E2BIG) continue;
        // Skips one byte and tries again at the next, so "a", a bad byte and "b" give "a", U+FFFD
        // and "b".
        if (errno == EILSEQ) {
            out += "\xEF\xBF\xBD";
            ++in;
            --inLeft;
            continue;
        }
        // A sequence cut off at the end of the text.
        out += "\xEF\xBF\xBD";
        break;
    }
    // A call without input writes out what the converter still holds back.
    char* o = buf;
    size_t oLeft = sizeof buf;
    iconv(converter, nullptr, nullptr, &o, &oLeft);
    out.append(buf, static_cast<size_t>(o - buf));
    return out;
}

}  // namespace

std::string CharsetToUtf8(const std::string& bytes, const std::string& charset) {
    const std::string name = LowerCase(charset);
    if (IsUndeclared(name)) return Utf8OrWindowsLatin(bytes);
    if (IsWindowsLatin(name)) return Windows1252ToUtf8(bytes);
    // A text wrongly declared as UTF-8 goes on to the converter, which keeps its valid parts.
    if ((name == "utf-8" || name == "utf8") && IsValidUtf8(bytes)) return bytes;
    iconv_t converter = converters.Get(name);
    if (converter == kNoConverter) return Utf8OrWindowsLatin(bytes);
    return Convert(converter, bytes);
}

std::string CharsetToUtf8(std::string&& bytes, const std::string& charset) {
    const std::string name = LowerCase(charset);
    // The cases in which the other overload would return valid UTF-8 unchanged; here the string is
    // moved instead of copied.
    const bool kept = IsUndeclared(name) || (name == "utf-8" || name == "utf8") ||
                      (!IsWindowsLatin(name) && converters.Get(name) == kNoConverter);
    if (kept && IsValidUtf8(bytes)) return std::move(bytes);
    // The cast selects the const overload; without it the name bytes would still be an lvalue, but
    // the choice is then plain to see.
    return CharsetToUtf8(static_cast<const std::string&>(bytes), charset);
}

char32_t Windows1252ToUnicode(unsigned char byte) {
    static const char32_t kHigh[32] = {
        0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
        0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
        0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
        0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
    };
    // Outside this range byte and code point are equal: 0xE9 gives U+00E9, while 0x85 takes
    // kHigh[5], U+2026.
    if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
    return byte;
}

// Opens the converter ahead of its use, for the calling thread alone, and tells whether the
// charset can be converted.
bool HoldConverter(const std::string& charset) {
    if (charset.empty()) return false;
    return converters.Get(LowerCase(charset)) != kNoConverter;
}

}  // namespace platform
