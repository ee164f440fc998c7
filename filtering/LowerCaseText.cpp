#include "filtering/LowerCaseText.h"

#include <emmintrin.h>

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
    TLowerCaseTable() : index_(0x10000, 0) {
        lowered_.emplace_back();  // entry 0: the character itself
        for (char32_t cp = 0x80; cp < 0x10000; ++cp) {
            if ((cp >= 0xD800 && cp <= 0xDFFF) || cp == 0xFEFF) continue;
            const std::string bytes = Utf8Of(cp);
            std::string lower = platform::AnsiLowerCase(bytes);
            if (lower == bytes) continue;
            index_[cp] = static_cast<uint16_t>(lowered_.size());
            lowered_.push_back(std::move(lower));
        }
    }
    const std::string* Lower(char32_t cp) const {
        const uint16_t entry = index_[cp];
        return entry ? &lowered_[entry] : nullptr;
    }

private:
    std::vector<uint16_t> index_;
    std::vector<std::string> lowered_;
};

const TLowerCaseTable& Table() {
    static const TLowerCaseTable table;
    return table;
}

}  // namespace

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
    // Room for the rest of the text as it is and a zero; a character whose
    // lower case is longer makes more.
    MakeRoom(out, static_cast<size_t>(end - p) + 1);
    size_t used = 0;
    while (p < end) {
        if (end - p >= 16) {
            // Sixteen bytes at a time: those before the first byte beyond
            // ASCII are taken (all sixteen are stored, the rest written
            // over). The run of ASCII blocks is read without leaving the
            // loop, the room's start kept at hand.
            char* const room = out.data();
            unsigned count = 16;
            do {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                const unsigned beyond = static_cast<unsigned>(_mm_movemask_epi8(bytes));
                count = beyond ? static_cast<unsigned>(__builtin_ctz(beyond)) : 16;
                // The capitals: one addition moves them to the bottom of the
                // signed bytes, one comparison finds them.
                const __m128i shifted = _mm_add_epi8(bytes, _mm_set1_epi8(static_cast<char>(-128 - 'A')));
                const __m128i capitals = _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(-128 + 26)), shifted);
                const __m128i lowered = _mm_or_si128(bytes, _mm_and_si128(capitals, _mm_set1_epi8(0x20)));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(room + used), lowered);
                used += count;
                p += count;
            } while (count == 16 && end - p >= 16);
            if (count > 0) continue;
        }
        const uint8_t c = *p;
        if (c < 0x80) {
            out[used++] = static_cast<char>(AsciiLowerByte(c));
            ++p;
            continue;
        }
        char32_t cp = 0;
        const size_t length = Utf8Sequence(p, end, cp);
        // A text that is not UTF-8 has only its ASCII letters lowered.
        if (length == 0) {
            const std::string lowered = platform::LowerCase(std::string(text));
            MakeRoom(out, lowered.size() + 1);
            std::memcpy(out.data(), lowered.data(), lowered.size());
            out[lowered.size()] = '\0';
            return lowered.size();
        }
        const std::string* lower = cp < 0x10000 ? table.Lower(cp) : LowerCaseOf(cp, p, length);
        if (!lower) {
            CopyCharacterBytes(out.data() + used, reinterpret_cast<const char*>(p), length);
            used += length;
        } else {
            const size_t needed = used + lower->size() + static_cast<size_t>(end - p) - length + 1;
            if (needed > out.size()) out.resize(needed);
            CopyCharacterBytes(out.data() + used, lower->data(), lower->size());
            used += lower->size();
        }
        p += length;
    }
    out[used] = '\0';
    return used;
}

}  // namespace filtering
