#pragma once
// Lower-casing of stored texts (UTF-8) as platform::AnsiLowerCase does it,
// character by character from a table made once for the process, so that a
// large body costs one pass and no conversion to Unicode strings.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "filtering/TextRules.h"

namespace filtering {

// platform::AnsiLowerCase(text), the same bytes.
std::string LowerCaseText(const std::string& text);
// The same into `out` (not the text itself), reusing its room.
void LowerCaseText(const std::string& text, std::string& out);
// The same into kept room: written from the start of `out` with a zero
// after it, `out` grown where it is too short but never cut (what lies
// beyond is left as it was); the length is returned.
size_t LowerCaseTextInto(std::string_view text, std::string& out);

// Whether the passes over whole texts (lower-casing, a plain text's words,
// an HTML text's words) read 64 bytes at a time, where the processor has
// the instructions for it (AVX-512 with byte compression). On by default;
// tests turn it off to compare the two readings, which give the same bytes.
bool WideTextPasses();
void SetWideTextPasses(bool allowed);
// The one place that tells whether this processor runs the 64-byte passes
// (the text passes above and the literal scan's classes made ahead): x86-64
// with AVX-512 (F, BW, VBMI, VBMI2) and BMI1, BMI2 and POPCNT, and a system
// that saves the wide registers, which the compiler's processor check looks
// at too. False on every other processor.
bool ProcessorHasWidePasses();
// Each pass over whole texts has two readings: the plain one, sixteen bytes
// at a time in the compiler's own vectors (filtering/TextRules.h), which
// every processor runs, and on x86-64 the 64-byte one with AVX-512, where
// ProcessorHasWidePasses finds it. Both take their rules from TextRules.h
// and give the same bytes.
#if defined(__x86_64__)
#define MAILKEEP_X86_TEXT 1
#else
#define MAILKEEP_X86_TEXT 0
#endif
// What the 64-byte passes are compiled for, and the room they keep beyond
// what is left of a text for their last store.
#if MAILKEEP_X86_TEXT
#include <immintrin.h>
#define MAILKEEP_WIDE_TEXT __attribute__((target("avx512f,avx512bw,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")))
#endif
constexpr size_t kWideMargin = 64;
#if MAILKEEP_X86_TEXT
// A rule's marks for the 128 ASCII bytes (0xFF where it holds), which the
// 64-byte passes look a block's bytes up in, all 64 in one step.
template <TByteRule kRule>
struct alignas(64) TWideByteTable {
    uint8_t marks[128] = {};
    constexpr TWideByteTable() {
        for (int b = 0; b < 128; ++b) marks[b] = kRule(static_cast<uint8_t>(b)) ? 0xFF : 0;
    }
};
template <TByteRule kRule>
inline constexpr TWideByteTable<kRule> kWideByteTable{};
// A bit per byte of the block that is ASCII and follows the rule.
template <TByteRule kRule>
MAILKEEP_WIDE_TEXT inline uint64_t WideBytesWhere(__m512i bytes) {
    const __m512i low = _mm512_load_si512(kWideByteTable<kRule>.marks);
    const __m512i high = _mm512_load_si512(kWideByteTable<kRule>.marks + 64);
    return _mm512_movepi8_mask(_mm512_permutex2var_epi8(low, bytes, high)) &
           ~static_cast<uint64_t>(_mm512_movepi8_mask(bytes));
}
#endif
// The 64-byte passes ask for a text's bytes this far ahead of where they
// read, and for the first stretch all at once as they begin: a text judged
// after others has mostly left the processor's caches, and the memory
// answers many requests side by side faster than one after another.
constexpr size_t kReadAhead = 2048;
inline void ReadAheadFirst(std::string_view text) {
    for (size_t k = 0; k < kReadAhead && k < text.size(); k += 64) __builtin_prefetch(text.data() + k);
}
inline void ReadAhead(const void* at) {
    __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<uintptr_t>(at) + kReadAhead));
}
// The block a 64-byte pass reads next from p (asked for ahead first): its
// length, a bit per byte of it, and whether it is 64 bytes whole.
struct TWideSpan {
    unsigned length;
    uint64_t inText;
    bool whole;
};
inline TWideSpan NextWideSpan(const uint8_t* p, const uint8_t* end) {
    ReadAhead(p);
    const auto left = static_cast<size_t>(end - p);
    const unsigned length = left >= 64 ? 64 : static_cast<unsigned>(left);
    return {length, length == 64 ? ~uint64_t{0} : (uint64_t{1} << length) - 1, length == 64};
}

// The length of the valid UTF-8 sequence of one character beyond ASCII at p
// (as platform::IsValidUtf8 takes them) and its value; 0 when there is none.
inline size_t Utf8Sequence(const uint8_t* p, const uint8_t* end, char32_t& cp) {
    const uint8_t c = *p;
    size_t length;
    if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        length = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        length = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (static_cast<size_t>(end - p) < length) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((p[k] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[k] & 0x3F);
    }
    if ((length == 3 && cp < 0x800) || (length == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return length;
}

// The lower case of one character beyond ASCII in UTF-8 (the `length`
// bytes at p, value cp), or null when it is its own lower case. A byte-order
// mark is its own (only one opening a whole text is dropped). The text
// returned for a character beyond the Basic Multilingual Plane lasts until
// the thread's next call.
const std::string* LowerCaseOf(char32_t cp, const uint8_t* p, size_t length);

// Per character of the Basic Multilingual Plane beyond ASCII (bit cp): set
// where it is its own lower case.
const uint64_t* OwnLowerCaseBits();

// The length of the character beyond ASCII at p when it is valid UTF-8 of
// two or three bytes and its own lower case (`own` from OwnLowerCaseBits);
// else 0.
inline size_t OwnLowerCaseLength(const uint8_t* p, const uint8_t* end, const uint64_t* own) {
    char32_t cp = 0;
    const size_t length = Utf8Sequence(p, end, cp);
    if (length == 0 || length == 4) return 0;
    return (own[cp >> 6] >> (cp & 63)) & 1 ? length : 0;
}

// How many of the `length` bytes of a block at p a 64-byte pass takes at
// once, the bytes beyond ASCII at the set bits of `beyond`: those before the
// first character beyond ASCII that is not its own lower case, not valid
// UTF-8 of two or three bytes or not whole in the block. The characters
// taken are copied as they are, into the lower-cased texts too.
inline unsigned OwnLowerCasePrefix(const uint8_t* p, unsigned length, uint64_t beyond, const uint8_t* end,
                                   const uint64_t* own) {
    while (beyond) {
        const auto at = static_cast<unsigned>(__builtin_ctzll(beyond));
        const size_t n = OwnLowerCaseLength(p + at, end, own);
        if (n == 0 || at + n > length) return at;
        beyond &= ~(((uint64_t{1} << n) - 1) << at);
    }
    return length;
}

// Makes `out` at least `size` bytes long for a pass that writes it from the
// start and then cuts it to what it wrote: the bytes it holds already are
// not cleared first, so a buffer kept from the thread's last message costs
// no pass of its own.
inline void MakeRoom(std::string& out, size_t size) {
    if (out.size() < size) out.resize(size);
}

// Copies the bytes of one character (or its lower case): a few, mostly,
// copied without a call.
inline void CopyCharacterBytes(char* to, const char* from, size_t n) {
    switch (n) {
        case 2: std::memcpy(to, from, 2); break;
        case 3: std::memcpy(to, from, 3); break;
        case 4: std::memcpy(to, from, 4); break;
        default: std::memcpy(to, from, n); break;
    }
}

}  // namespace filtering
