#pragma once
// What a word is, written once. Every reading of a text takes its rules
// from the functions below: the tables the character-wise code looks bytes
// up in, the byte ranges the sixteen-byte passes test and the table the
// 64-byte passes permute are all made from them when the program is
// compiled, so a change to a rule is made here alone.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace filtering {

// The plain C classes, ASCII only: bytes from 128 on belong to none.
constexpr bool IsAsciiDigitByte(uint8_t c) { return c >= '0' && c <= '9'; }
constexpr bool IsCapitalByte(uint8_t c) { return c >= 'A' && c <= 'Z'; }
constexpr bool IsAsciiLetterByte(uint8_t c) { return IsCapitalByte(c) || (c >= 'a' && c <= 'z'); }
constexpr bool IsBlankByte(uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool IsPunctuationByte(uint8_t c) {
    return c > ' ' && c < 127 && !IsAsciiLetterByte(c) && !IsAsciiDigitByte(c);
}
// What separates words: a blank or a punctuation character. Everything else
// (letters, digits, control characters, bytes beyond ASCII) is part of one.
constexpr bool IsSeparatorByte(uint8_t c) { return IsBlankByte(c) || IsPunctuationByte(c); }
// A capital's lower case is the byte with 0x20 added.
constexpr uint8_t AsciiLowerByte(uint8_t c) { return IsCapitalByte(c) ? static_cast<uint8_t>(c + 0x20) : c; }

using TByteRule = bool (*)(uint8_t);

// A rule for every byte value, looked up.
template <TByteRule kRule>
struct TByteTable {
    bool is[256] = {};
    constexpr TByteTable() {
        for (int b = 0; b < 256; ++b) is[b] = kRule(static_cast<uint8_t>(b));
    }
    constexpr bool operator()(uint8_t c) const { return is[c]; }
    bool operator()(char c) const { return is[static_cast<unsigned char>(c)]; }
};
template <TByteRule kRule>
inline constexpr TByteTable<kRule> kByteTable{};
inline constexpr const TByteTable<IsSeparatorByte>& kSeparatorBytes = kByteTable<IsSeparatorByte>;

// The runs of ASCII bytes a rule holds for, in order.
struct TByteRange {
    uint8_t from = 0, to = 0;
};
template <TByteRule kRule>
struct TByteRanges {
    TByteRange range[64] = {};
    size_t count = 0;
    constexpr TByteRanges() {
        for (int b = 0; b < 128; ++b) {
            if (!kRule(static_cast<uint8_t>(b))) continue;
            if (count > 0 && range[count - 1].to + 1 == b)
                range[count - 1].to = static_cast<uint8_t>(b);
            else
                range[count++] = {static_cast<uint8_t>(b), static_cast<uint8_t>(b)};
        }
    }
};
template <TByteRule kRule>
inline constexpr TByteRanges<kRule> kByteRanges{};

// Sixteen bytes of a text at a time, in the compiler's own vectors: plain
// C++ that every processor runs, compiled to the vector instructions its
// architecture always has (SSE2 on x86-64, NEON on arm64) or to plain
// arithmetic where it has none. Byte k of a block is byte k of the text; a
// mark is 0xFF in a block of marks, or bit k in a mask.
namespace blockwise {

constexpr unsigned kBytes = 16;
using TBlock = uint8_t __attribute__((vector_size(kBytes)));

inline TBlock Load(const uint8_t* p) {
    TBlock block;
    std::memcpy(&block, p, kBytes);
    return block;
}
// The bytes at p, at most sixteen, zeros after the text's end (nothing past
// it is read), and how many of them are the text's.
inline TBlock LoadUpTo(const uint8_t* p, const uint8_t* end, unsigned& length) {
    const auto left = static_cast<size_t>(end - p);
    if (left >= kBytes) {
        length = kBytes;
        return Load(p);
    }
    length = static_cast<unsigned>(left);
    TBlock block{};
    std::memcpy(&block, p, left);
    return block;
}
inline void Store(char* to, TBlock block) { std::memcpy(to, &block, kBytes); }

// The high bit of each of eight bytes, as bits 0 to 7 (byte k of the text
// is byte k of the word, counted from the least significant).
inline unsigned HighBits(uint64_t word) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return static_cast<unsigned>(((word & 0x8080808080808080u) * 0x0002040810204081u) >> 56);
}
// The mask of the block's bytes whose high bit is set: of a block of marks,
// its marks; of a block of text, its bytes beyond ASCII.
inline unsigned Bits(TBlock block) {
#if defined(__SSE2__)
    // One instruction that every x86-64 processor has.
    using TCharBlock = char __attribute__((vector_size(kBytes)));
    return static_cast<unsigned>(__builtin_ia32_pmovmskb128(reinterpret_cast<TCharBlock>(block)));
#else
    uint64_t halves[2];
    std::memcpy(halves, &block, kBytes);
    return HighBits(halves[0]) | (HighBits(halves[1]) << 8);
#endif
}
// The mask of the first `count` bytes.
inline unsigned FirstBytes(unsigned count) { return (1u << count) - 1; }
// How many bytes stand before the first mark (16 when there is none).
inline unsigned BytesBefore(unsigned mask) {
    return mask ? static_cast<unsigned>(std::countr_zero(mask)) : kBytes;
}

using TSignedBlock = int8_t __attribute__((vector_size(kBytes)));
// The marks of the bytes from `from` to `to`: one addition moves that range
// to the bottom of the signed bytes (and every other byte above it), one
// comparison finds it.
inline TBlock InRange(TBlock block, uint8_t from, uint8_t to) {
    const auto moved = reinterpret_cast<TSignedBlock>(block + static_cast<uint8_t>(0x80 - from));
    return reinterpret_cast<TBlock>(moved <= static_cast<int8_t>(-128 + (to - from)));
}
template <TByteRule kRule, size_t... k>
inline TBlock InRanges(TBlock block, std::index_sequence<k...>) {
    constexpr const TByteRanges<kRule>& ranges = kByteRanges<kRule>;
    return (TBlock{} | ... | InRange(block, ranges.range[k].from, ranges.range[k].to));
}
// The marks of the bytes that follow the rule (ASCII ones only: the ranges
// end below 0x80).
template <TByteRule kRule>
inline TBlock Where(TBlock block) {
    return InRanges<kRule>(block, std::make_index_sequence<kByteRanges<kRule>.count>());
}
// The block's ASCII capitals lowered.
inline TBlock Lowered(TBlock block) { return block | (Where<IsCapitalByte>(block) & 0x20); }
// The marked bytes made blanks.
inline TBlock Blanked(TBlock block, TBlock marks) { return (block & ~marks) | (marks & ' '); }

// The first `count` (at most 8) bytes of a word less those whose bits are
// set in `drop`, written one after another at `to` (eight bytes are
// written); how many. Each dropped byte, from the last, has the bytes after
// it moved onto it.
inline size_t PutKeptOfWord(char* to, uint64_t word, unsigned drop, unsigned count) {
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    size_t n = count;
    while (drop) {
        const auto k = static_cast<unsigned>(31 - std::countl_zero(drop));
        const uint64_t before = (uint64_t{1} << (8 * k)) - 1;
        word = (word & before) | ((word >> 8) & ~before);
        drop &= ~(1u << k);
        --n;
    }
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    std::memcpy(to, &word, 8);
    return n;
}
// The first `count` bytes of the block less those whose bits are set in
// `drop`, written one after another at `to` (sixteen bytes are written);
// how many.
inline size_t PutKept(char* to, TBlock block, unsigned drop, unsigned count) {
    if (drop == 0) {
        Store(to, block);
        return count;
    }
    uint64_t halves[2];
    std::memcpy(halves, &block, kBytes);
    const size_t first = PutKeptOfWord(to, halves[0], drop & 0xFF, count < 8 ? count : 8);
    return count <= 8 ? first : first + PutKeptOfWord(to + first, halves[1], drop >> 8, count - 8);
}

}  // namespace blockwise

}  // namespace filtering
