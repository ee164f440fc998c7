#include "filtering/LowerCaseText.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "platform/AsciiText.h"
#include "platform/TextCase.h"

namespace filtering {
namespace {

std::string Utf8Of(char32_t cp) {
    std::string bytes;
    if (cp < 0x800) {
        bytes += static_cast<char>(0xC0 | (cp >> 6));
    } else {
        bytes += static_cast<char>(0xE0 | (cp >> 12));
        bytes += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    }
    bytes += static_cast<char>(0x80 | (cp & 0x3F));
    return bytes;
}

// Per character of the Basic Multilingual Plane beyond ASCII: its lower case
// where that differs.
class TLowerCaseTable {
public:
    TLowerCaseTable() : index_(0x10000, 0), own_(0x10000 / 64, 0) {
        lowered_.emplace_back();  // entry 0: the character itself
        for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
            if (cp >= 0xD800 && cp <= 0xDFFF) continue;
            const std::string bytes = Utf8Of(cp);
            std::string lower = cp == 0xFEFF ? bytes : platform::AnsiLowerCase(bytes);
            if (lower == bytes) {
                own_[cp >> 6] |= uint64_t{1} << (cp & 63);
                continue;
            }
            index_[cp] = static_cast<uint16_t>(lowered_.size());
            lowered_.push_back(std::move(lower));
        }
    }
    const std::string* Lower(char32_t cp) const {
        const uint16_t entry = index_[cp];
        return entry ? &lowered_[entry] : nullptr;
    }
    const uint64_t* Own() const { return own_.data(); }

private:
    std::vector<uint16_t> index_;
    std::vector<std::string> lowered_;
    std::vector<uint64_t> own_;
};

const TLowerCaseTable& Table() {
    static const TLowerCaseTable table;
    return table;
}

std::atomic<bool> wideAllowed{true};

// The lower case of the character beyond ASCII at p into out + used on, the
// room grown to keep `margin` bytes beyond what is left of the text; false
// when p begins no valid UTF-8 sequence.
inline bool PutLowerBeyondAscii(const TLowerCaseTable& table, const uint8_t*& p, const uint8_t* end,
                                std::string& out, size_t& used, size_t margin) {
    char32_t cp = 0;
    const size_t length = Utf8Sequence(p, end, cp);
    if (length == 0) return false;
    const std::string* lower = cp < 0x10000 ? table.Lower(cp) : LowerCaseOf(cp, p, length);
    if (!lower) {
        CopyCharacterBytes(out.data() + used, reinterpret_cast<const char*>(p), length);
        used += length;
    } else {
        const size_t needed = used + lower->size() + static_cast<size_t>(end - p) - length + margin;
        if (needed > out.size()) out.resize(needed);
        CopyCharacterBytes(out.data() + used, lower->data(), lower->size());
        used += lower->size();
    }
    p += length;
    return true;
}

// A text that is not UTF-8 has only its ASCII letters lowered.
size_t LowerAsciiLettersInto(std::string_view text, std::string& out) {
    const std::string lowered = platform::LowerCase(std::string(text));
    MakeRoom(out, lowered.size() + 1);
    std::memcpy(out.data(), lowered.data(), lowered.size());
    out[lowered.size()] = '\0';
    return lowered.size();
}

#if MAILKEEP_X86_TEXT
// LowerCaseTextInto 64 bytes at a time: those before the first character
// beyond ASCII that needs more than a copy are taken (all 64 stored, the
// rest written over), so the room keeps 64 bytes beyond what is left of the
// text.
MAILKEEP_WIDE_TEXT size_t LowerCaseTextIntoWide(std::string_view text, const uint8_t* p, std::string& out) {
    const TLowerCaseTable& table = Table();
    const uint8_t* const end = reinterpret_cast<const uint8_t*>(text.data()) + text.size();
    MakeRoom(out, static_cast<size_t>(end - p) + kWideMargin);
    size_t used = 0;
    const __m512i caseBit = _mm512_set1_epi8(0x20);
    const uint64_t* const own = table.Own();
    ReadAheadFirst(text);
    while (p < end) {
        const auto [length, inText, whole] = NextWideSpan(p, end);
        const __m512i bytes = whole ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8(inText, p);
        const uint64_t beyond = _mm512_movepi8_mask(bytes);
        const unsigned count = beyond ? OwnLowerCasePrefix(p, length, beyond, end, own) : length;
        if (count) {
            const uint64_t capitals = WideBytesWhere<IsCapitalByte>(bytes);
            _mm512_storeu_si512(out.data() + used, _mm512_mask_add_epi8(bytes, capitals, bytes, caseBit));
            used += count;
            p += count;
            continue;
        }
        if (!PutLowerBeyondAscii(table, p, end, out, used, kWideMargin)) return LowerAsciiLettersInto(text, out);
    }
    out[used] = '\0';
    return used;
}
#endif

}  // namespace

bool ProcessorHasWidePasses() {
#if MAILKEEP_X86_TEXT
    static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                            __builtin_cpu_supports("avx512vbmi") && __builtin_cpu_supports("avx512vbmi2") &&
                            __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2") &&
                            __builtin_cpu_supports("popcnt");
    return has;
#else
    return false;
#endif
}

bool WideTextPasses() { return ProcessorHasWidePasses() && wideAllowed.load(std::memory_order_relaxed); }

void SetWideTextPasses(bool allowed) { wideAllowed.store(allowed, std::memory_order_relaxed); }

const uint64_t* OwnLowerCaseBits() { return Table().Own(); }

const std::string* LowerCaseOf(char32_t cp, const uint8_t* p, size_t length) {
    if (cp < 0x10000) return Table().Lower(cp);
    thread_local std::string lowered;
    const std::string bytes(reinterpret_cast<const char*>(p), length);
    lowered = platform::AnsiLowerCase(bytes);
    return lowered == bytes ? nullptr : &lowered;
}

std::string LowerCaseText(const std::string& text) {
    std::string out;
    LowerCaseText(text, out);
    return out;
}

void LowerCaseText(const std::string& text, std::string& out) { out.resize(LowerCaseTextInto(text, out)); }

size_t LowerCaseTextInto(std::string_view text, std::string& out) {
    const TLowerCaseTable& table = Table();
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = p + text.size();
    // A byte-order mark opening the text is dropped.
    if (text.size() >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) p += 3;
#if MAILKEEP_X86_TEXT
    if (WideTextPasses()) return LowerCaseTextIntoWide(text, p, out);
#endif
    // Sixteen bytes at a time: those before the first byte beyond ASCII are
    // taken (all sixteen stored, the rest written over), so the room keeps
    // sixteen bytes beyond what is left of the text; a character whose lower
    // case is longer makes more.
    using namespace blockwise;
    MakeRoom(out, static_cast<size_t>(end - p) + kBytes);
    size_t used = 0;
    while (p < end) {
        unsigned length = 0;
        const TBlock block = LoadUpTo(p, end, length);
        const unsigned count = std::min(BytesBefore(Bits(block)), length);
        Store(out.data() + used, Lowered(block));
        used += count;
        p += count;
        if (count == kBytes || p == end) continue;
        if (!PutLowerBeyondAscii(table, p, end, out, used, kBytes)) return LowerAsciiLettersInto(text, out);
    }
    out[used] = '\0';
    return used;
}

}  // namespace filtering
