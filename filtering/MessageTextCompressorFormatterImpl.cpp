#include "filtering/MessageTextCompressorFormatterImpl.h"

#include <cstring>

#include "filtering/LowerCaseText.h"
#include "filtering/TextRules.h"
#include "platform/AsciiText.h"
#include "platform/Charset.h"
#include "platform/Utf8.h"

namespace filtering {

namespace {

// Tag names keep at most this many characters.
constexpr size_t kMaxTagName = 255;
// A reference whose name grows past this without a ";" is plain text. The
// longest real character reference name is shorter.
constexpr size_t kMaxReferenceName = 32;

const char kCrLf[] = "\r\n";
const char kCrLfCrLf[] = "\r\n\r\n";

constexpr bool IsBlank(char c) { return IsBlankByte(static_cast<uint8_t>(c)); }
constexpr bool IsAsciiLetter(char c) { return IsAsciiLetterByte(static_cast<uint8_t>(c)); }
constexpr bool IsAsciiDigit(char c) { return IsAsciiDigitByte(static_cast<uint8_t>(c)); }

// A character that can stand at the given index of a reference name.
bool IsReferenceNameChar(char c, size_t index) {
    return IsAsciiLetter(c) || IsAsciiDigit(c) || (c == '#' && index == 0);
}

// A tag name as the table knows it: lower case, without the "/" of the
// self-closing form ("<br/>").
std::string NormalTagName(const std::string& name) {
    std::string n = platform::LowerCase(name);
    if (!n.empty() && n.back() == '/') n.pop_back();
    return n;
}

// The characters of a conversion: queued replacement text first, then the
// input. Queued characters never open a tag or a reference.
class TCharSource {
public:
    explicit TCharSource(const std::string& text) : text_(text) {}

    bool Next(char& c, bool& fromInput) {
        if (queuePos_ < queue_.size()) {
            c = queue_[queuePos_++];
            fromInput = false;
            return true;
        }
        if (pos_ < text_.size()) {
            c = text_[pos_++];
            fromInput = true;
            return true;
        }
        return false;
    }
    // Replacement text to be read before the next input character. Called only
    // when everything queued earlier has been read.
    void Queue(std::string text) {
        queue_ = std::move(text);
        queuePos_ = 0;
    }
    // Puts the input character just read back, to be read again after the queue.
    void Unread() { --pos_; }
    // The input from the current position starts with "/" + name (any case)
    // followed by ">" or a blank: a closing tag of that name.
    bool ClosingTagFollows(const std::string& name) const {
        size_t p = pos_;
        if (p >= text_.size() || text_[p] != '/') return false;
        ++p;
        for (char n : name) {
            if (p >= text_.size() || platform::LowerChar(text_[p]) != n) return false;
            ++p;
        }
        return p < text_.size() && (text_[p] == '>' || IsBlank(text_[p]));
    }
    void Skip(size_t n) { pos_ += n; }
    // The position in the input of the next input character.
    size_t Position() const { return pos_; }
    // The input not read yet, when nothing is queued (else empty).
    std::string_view RestOfInput() const {
        return queuePos_ < queue_.size() ? std::string_view() : std::string_view(text_).substr(pos_);
    }

private:
    const std::string& text_;
    size_t pos_ = 0;
    std::string queue_;
    size_t queuePos_ = 0;
};

// Collects the name of a character reference. Returns true when the reference
// is finished: then either the decoded replacement or the literal text has
// been queued.
bool ReferenceStep(TCharSource& src, std::string& name, char c, bool namedTable) {
    if (c == ';') {
        src.Queue(DecodeHtmlEntity(name, namedTable));
        return true;
    }
    if (IsReferenceNameChar(c, name.size()) && name.size() < kMaxReferenceName) {
        name += c;
        return false;
    }
    // Not a reference after all: the "&" and the name are text, and the
    // character that ended them is read again as input.
    src.Queue("&" + name);
    src.Unread();
    return true;
}

// The next character of a conversion. A text that ends inside a reference
// ends with plain text: the "&" and the name are read again from the state
// the reference was opened in.
template <class TState>
bool NextChar(TCharSource& src, char& c, bool& fromInput, TState& state, TState referenceReturn,
              const std::string& name) {
    while (!src.Next(c, fromInput)) {
        if (state != TState::Reference) return false;
        src.Queue("&" + name);
        state = referenceReturn;
    }
    return true;
}

}  // namespace

bool IsBlankOrPunctuation(char c) { return kSeparatorBytes(c); }

std::string DecodeHtmlEntity(const std::string& name, bool namedTable) {
    if (!name.empty() && name[0] == '#') {
        size_t i = 1;
        int base = 10;
        if (i < name.size() && (name[i] == 'x' || name[i] == 'X')) {
            base = 16;
            ++i;
        }
        if (i >= name.size()) return " ";
        char32_t code = 0;
        for (; i < name.size(); ++i) {
            char c = name[i];
            unsigned digit;
            if (IsAsciiDigit(c))
                digit = static_cast<unsigned>(c - '0');
            else if (base == 16 && platform::LowerChar(c) >= 'a' && platform::LowerChar(c) <= 'f')
                digit = static_cast<unsigned>(platform::LowerChar(c) - 'a' + 10);
            else
                return " ";
            code = code * static_cast<char32_t>(base) + digit;
            if (code > 0x10FFFF) return " ";
        }
        if (code == 0) return " ";
        // 128-159 name Windows Latin characters in mail as on the web.
        if (code >= 0x80 && code <= 0x9F) code = platform::Windows1252ToUnicode(static_cast<unsigned char>(code));
        std::string out;
        if (!platform::AppendUtf8(out, code)) return " ";
        return out;
    }
    if (namedTable) {
        if (name == "lt") return "<";
        if (name == "gt") return ">";
        if (name == "quot") return "\"";
        if (name == "amp") return "&";
        if (name == "copy") return "\xC2\xA9";
        if (name == "reg") return "\xC2\xAE";
        if (name == "pound") return "\xC2\xA3";
        if (name == "yen") return "\xC2\xA5";
    }
    return " ";
}

std::string LookUpHtmlTag(const std::string& name, bool& isBlock) {
    static const char* const kParagraphTags[] = {"blockquote", "body", "dl", "h1", "h2", "h3", "h4",
                                                 "h5",         "h6",   "ol", "p",  "pre", "table", "ul"};
    static const char* const kLineTags[] = {"br", "caption", "div", "hr", "li", "tr"};
    std::string n = platform::LowerCase(name);
    isBlock = true;
    for (const char* t : kParagraphTags)
        if (n == t) return kCrLfCrLf;
    for (const char* t : kLineTags)
        if (n == t) return kCrLf;
    isBlock = false;
    if (n == "td" || n == "th") return " ";
    return "";
}

std::string CompressPlainText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // Words copied whole, each run of separators between two words as one blank.
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        while (p < end && kSeparatorBytes(*p)) ++p;
        if (p == end) break;
        const char* word = p;
        while (p < end && !kSeparatorBytes(*p)) ++p;
        if (!out.empty()) out += ' ';
        out.append(word, static_cast<size_t>(p - word));
    }
    return out;
}

namespace {
constexpr uint8_t kMark[] = {0xEF, 0xBB, 0xBF};  // a byte-order mark
}  // namespace



namespace {

// LowerAndCompressPlainText with either of the compressed texts left out
// (kWords, kWordsLower: made); `words` and `wordsLower` are used only when
// they are made.
// One text a pass writes, its room and the bytes used of it kept at hand
// (stores through a char pointer could change the string's own fields, so
// the compiler would read them again after each).
struct TPassOutput {
    std::string* text = nullptr;
    char* data = nullptr;
    size_t room = 0, used = 0;
    void Open(std::string& out, size_t size) {
        MakeRoom(out, size);
        text = &out;
        data = out.data();
        room = out.size();
    }
    void Grow(size_t needed) {
        if (needed <= room) return;
        text->resize(std::max(needed, room + room / 4));
        data = text->data();
        room = text->size();
    }
    // A zero after the text; the room beyond is left as it is.
    size_t Close() {
        Grow(used + 1);
        data[used] = '\0';
        return used;
    }
};

// Puts the text into the room as a pass leaves it (from the start, a zero
// after it); its length.
size_t PutInto(std::string& room, std::string_view text) {
    MakeRoom(room, text.size() + 1);
    std::memcpy(room.data(), text.data(), text.size());
    room[text.size()] = '\0';
    return text.size();
}

// One character beyond ASCII at p (or a byte that begins none: then the
// text is not `valid`) into the texts of a plain pass, always inside a word;
// room kept beyond what is left of the text: `lowMargin` bytes in the lower
// case (at least one, for its zero), `margin` in the compressed ones.
// Inlined into the passes, as FinishPlainTexts is, so that the outputs'
// fields stay in registers.
template <bool kWords, bool kWordsLower, bool kLower>
[[gnu::always_inline]] inline void PutBeyondAscii(const uint8_t*& p, const uint8_t* end, size_t lowMargin,
                                                  size_t margin, TPassOutput& low, TPassOutput& words,
                                                  TPassOutput& wordsLower, bool& valid) {
    char32_t cp = 0;
    size_t length = Utf8Sequence(p, end, cp);
    const std::string* lowerChar = nullptr;
    if (length == 0) {
        valid = false;  // lowered again at the end, as a whole
        length = 1;
    } else {
        lowerChar = LowerCaseOf(cp, p, length);
    }
    const char* lowerBytes = lowerChar ? lowerChar->data() : reinterpret_cast<const char*>(p);
    const size_t lowerLength = lowerChar ? lowerChar->size() : length;
    if (kLower) {
        low.Grow(low.used + lowerLength + static_cast<size_t>(end - p) - length + lowMargin);
        CopyCharacterBytes(low.data + low.used, lowerBytes, lowerLength);
    }
    low.used += lowerLength;
    if constexpr (kWords) {
        CopyCharacterBytes(words.data + words.used, reinterpret_cast<const char*>(p), length);
        words.used += length;
    }
    if constexpr (kWordsLower) {
        wordsLower.Grow(wordsLower.used + lowerLength + static_cast<size_t>(end - p) - length + margin);
        CopyCharacterBytes(wordsLower.data + wordsLower.used, lowerBytes, lowerLength);
        wordsLower.used += lowerLength;
    }
    p += length;
}

// What a plain pass ends with: the blank after the last word dropped, a zero
// after each text, and what the character-by-character reading cannot give.
template <bool kWords, bool kWordsLower, bool kLower>
[[gnu::always_inline]] inline TPlainTextLengths FinishPlainTexts(const std::string& text, std::string* lower,
                                                                 std::string* wordsOut, std::string* wordsLowerOut,
                                                                 TPassOutput& low, TPassOutput& words,
                                                                 TPassOutput& wordsLower, bool blank, bool valid) {
    if (blank && !(words.used == 0 && wordsLower.used == 0)) {
        if constexpr (kWords) --words.used;
        if constexpr (kWordsLower) --wordsLower.used;
    }
    TPlainTextLengths lengths;
    if constexpr (kWords) lengths.words = words.Close();
    if constexpr (kWordsLower) lengths.wordsLower = wordsLower.Close();
    if (kLower) lengths.lower = low.Close();
    // What the character-by-character reading cannot give: a text that is
    // not UTF-8 (lowered by its ASCII letters as a whole) and a byte-order
    // mark opening a text (dropped).
    auto opensWithMark = [](std::string_view t) { return t.size() >= 3 && std::memcmp(t.data(), kMark, 3) == 0; };
    if constexpr (kWordsLower) {
        const std::string_view written = kWords ? std::string_view(wordsOut->data(), lengths.words)
                                                : std::string_view(wordsLowerOut->data(), lengths.wordsLower);
        if (!valid || opensWithMark(written))
            lengths.wordsLower = PutInto(*wordsLowerOut, LowerCaseText(kWords ? std::string(written) : CompressPlainText(text)));
    }
    if (kLower && (!valid || opensWithMark(text))) lengths.lower = PutInto(*lower, LowerCaseText(text));
    return lengths;
}

template <bool kWords, bool kWordsLower, bool kLower>
TPlainTextLengths LowerAndCompress(const std::string& text, std::string* lower, std::string* wordsOut,
                                   std::string* wordsLowerOut) {
    // Sixteen bytes at a time, of which those before the first byte beyond
    // ASCII are taken (all sixteen stored, the rest written over); that
    // character on its own. Each output has room for the text as it is and
    // sixteen bytes beyond; a character whose lower case is longer makes more.
    using namespace blockwise;
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = p + text.size();
    TPassOutput low, words, wordsLower;
    if (kLower) low.Open(*lower, text.size() + kBytes);
    if constexpr (kWords) words.Open(*wordsOut, text.size() + kBytes);
    if constexpr (kWordsLower) wordsLower.Open(*wordsLowerOut, text.size() + kBytes);
    // Words are written as they come, each run of separators after a word
    // as one blank (dropped again at the end); true before the first word.
    bool blank = true;
    bool valid = true;
    while (p < end) {
        unsigned length = 0;
        const TBlock block = LoadUpTo(p, end, length);
        const unsigned count = std::min(BytesBefore(Bits(block)), length);
        if (count > 0) {
            const TBlock separators = Where<IsSeparatorByte>(block);
            const unsigned s = Bits(separators) & FirstBytes(count);
            const TBlock lowered = Lowered(block);
            if (kLower) Store(low.data + low.used, lowered);
            low.used += count;
            // Each separator is a blank, except one right after another or
            // after a blank already written: those are dropped.
            const unsigned drop = s & ((s << 1) | (blank ? 1u : 0u));
            if constexpr (kWords)
                words.used += PutKept(words.data + words.used, Blanked(block, separators), drop, count);
            if constexpr (kWordsLower)
                wordsLower.used +=
                    PutKept(wordsLower.data + wordsLower.used, Blanked(lowered, separators), drop, count);
            blank = (s >> (count - 1)) & 1;
            p += count;
            continue;
        }
        PutBeyondAscii<kWords, kWordsLower, kLower>(p, end, kBytes, kBytes, low, words, wordsLower, valid);
        blank = false;
    }
    return FinishPlainTexts<kWords, kWordsLower, kLower>(text, lower, wordsOut, wordsLowerOut, low, words, wordsLower,
                                                         blank, valid);
}

#if MAILKEEP_X86_TEXT

// 64 bytes of a text read at once: the bytes (zero beyond the text's end),
// which are separators and which capitals (both among ASCII bytes only).
struct TWideBlock {
    __m512i bytes;
    uint64_t separators, capitals;
};

MAILKEEP_WIDE_TEXT inline TWideBlock ReadWideBlock(const uint8_t* p, uint64_t inText, bool whole) {
    TWideBlock block;
    block.bytes = whole ? _mm512_loadu_si512(p) : _mm512_maskz_loadu_epi8(inText, p);
    block.separators = WideBytesWhere<IsSeparatorByte>(block.bytes) & inText;
    block.capitals = WideBytesWhere<IsCapitalByte>(block.bytes);
    return block;
}

// LowerAndCompress 64 bytes at a time: the bytes before the first character
// beyond ASCII that needs more than a copy are taken, the kept ones of each
// compressed text packed by one instruction and stored at once (64 bytes,
// the rest written over), so each text keeps 64 bytes of room beyond what
// is left of the input.
template <bool kWords, bool kWordsLower, bool kLower>
MAILKEEP_WIDE_TEXT TPlainTextLengths LowerAndCompressWide(const std::string& text, std::string* lower,
                                                           std::string* wordsOut, std::string* wordsLowerOut) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = p + text.size();
    TPassOutput low, words, wordsLower;
    if (kLower) low.Open(*lower, text.size() + kWideMargin);
    if constexpr (kWords) words.Open(*wordsOut, text.size() + kWideMargin);
    if constexpr (kWordsLower) wordsLower.Open(*wordsLowerOut, text.size() + kWideMargin);
    bool blank = true;
    bool valid = true;
    const __m512i blanks = _mm512_set1_epi8(' '), caseBit = _mm512_set1_epi8(0x20);
    const uint64_t* const own = OwnLowerCaseBits();
    ReadAheadFirst(text);
    while (p < end) {
        const auto [length, inText, whole] = NextWideSpan(p, end);
        const TWideBlock block = ReadWideBlock(p, inText, whole);
        const uint64_t beyond = _mm512_movepi8_mask(block.bytes);
        const unsigned count = beyond ? OwnLowerCasePrefix(p, length, beyond, end, own) : length;
        if (count) {
            const uint64_t taken = _bzhi_u64(~uint64_t{0}, count);
            const uint64_t s = block.separators & taken;
            // Each separator is a blank, except one right after another or
            // after a blank already written.
            const uint64_t keep = taken & ~(s & ((s << 1) | (blank ? 1u : 0u)));
            const __m512i lowered = _mm512_mask_add_epi8(block.bytes, block.capitals, block.bytes, caseBit);
            if (kLower) _mm512_storeu_si512(low.data + low.used, lowered);
            low.used += count;
            if constexpr (kWords) {
                const __m512i blanked = _mm512_mask_blend_epi8(s, block.bytes, blanks);
                _mm512_storeu_si512(words.data + words.used, _mm512_maskz_compress_epi8(keep, blanked));
                words.used += static_cast<size_t>(_mm_popcnt_u64(keep));
            }
            if constexpr (kWordsLower) {
                const __m512i blanked = _mm512_mask_blend_epi8(s, lowered, blanks);
                _mm512_storeu_si512(wordsLower.data + wordsLower.used, _mm512_maskz_compress_epi8(keep, blanked));
                wordsLower.used += static_cast<size_t>(_mm_popcnt_u64(keep));
            }
            blank = (s >> (count - 1)) & 1;
            p += count;
            continue;
        }
        PutBeyondAscii<kWords, kWordsLower, kLower>(p, end, kWideMargin, kWideMargin, low, words, wordsLower, valid);
        blank = false;
    }
    return FinishPlainTexts<kWords, kWordsLower, kLower>(text, lower, wordsOut, wordsLowerOut, low, words, wordsLower,
                                                         blank, valid);
}

#endif

// The same with whether the lower-cased body is made (a given `lower`)
// known when the pass is compiled: the eight-byte steps test nothing for it.
template <bool kWords, bool kWordsLower>
TPlainTextLengths LowerAndCompress(const std::string& text, std::string* lower, std::string* wordsOut,
                                   std::string* wordsLowerOut) {
#if MAILKEEP_X86_TEXT
    if (WideTextPasses())
        return lower ? LowerAndCompressWide<kWords, kWordsLower, true>(text, lower, wordsOut, wordsLowerOut)
                     : LowerAndCompressWide<kWords, kWordsLower, false>(text, lower, wordsOut, wordsLowerOut);
#endif
    return lower ? LowerAndCompress<kWords, kWordsLower, true>(text, lower, wordsOut, wordsLowerOut)
                 : LowerAndCompress<kWords, kWordsLower, false>(text, lower, wordsOut, wordsLowerOut);
}

}  // namespace

void LowerAndCompressPlainText(const std::string& text, std::string* lower, std::string& words,
                               std::string& wordsLower) {
    LowerAndCompressPlainText(text, lower, &words, &wordsLower);
}

void LowerAndCompressPlainText(const std::string& text, std::string* lower, std::string* words,
                               std::string* wordsLower) {
    const TPlainTextLengths lengths = LowerAndCompressPlainTextInto(text, lower, words, wordsLower);
    if (lower) lower->resize(lengths.lower);
    if (words) words->resize(lengths.words);
    if (wordsLower) wordsLower->resize(lengths.wordsLower);
}

TPlainTextLengths LowerAndCompressPlainTextInto(const std::string& text, std::string* lower, std::string* words,
                                                std::string* wordsLower) {
    if (words && wordsLower) return LowerAndCompress<true, true>(text, lower, words, wordsLower);
    if (words) return LowerAndCompress<true, false>(text, lower, words, nullptr);
    if (wordsLower) return LowerAndCompress<false, true>(text, lower, nullptr, wordsLower);
    return LowerAndCompress<false, false>(text, lower, nullptr, nullptr);
}

std::string CompressHtmlText(const std::string& text) {
    std::string out;
    CompressHtmlText(text, out);
    return out;
}

void CompressHtmlText(const std::string& text, std::string& out) { out.resize(CompressHtmlTextInto(text, out)); }

namespace {

// Ends the markup as every text of a pass ends: a zero after its `used`
// bytes (its string grown for it where needed); its length to the caller.
void EndMarkup(std::string* markup, size_t used, size_t* markupLength) {
    if (markup) {
        if (markup->size() <= used) markup->resize(used + 1);
        (*markup)[used] = '\0';
    }
    if (markupLength) *markupLength = used;
}

// The end (">") of the tag that opens at `tag`, or null when it has none
// before `end`; the tag and a blank after it are written to `markup` from
// `used` on when it has an end.
const uint8_t* CopyTag(const uint8_t* tag, const uint8_t* end, std::string& markup, size_t& used) {
    const auto* close = static_cast<const uint8_t*>(std::memchr(tag, '>', static_cast<size_t>(end - tag)));
    if (!close) return nullptr;
    const auto n = static_cast<size_t>(close + 1 - tag);
    if (used + n + 1 > markup.size()) markup.resize(std::max(markup.size() + markup.size() / 2, used + n + 1));
    std::memcpy(markup.data() + used, tag, n);
    used += n;
    markup[used++] = ' ';
    return close;
}

}  // namespace

namespace {

// CompressHtmlTextInto from the input's byte `from` on, `used` bytes of
// `out` and `markupUsed` of `markup` written already, and a blank (or
// nothing) written last when `blank`.
// What stops the reading of the text between tags: a tag or a reference.
constexpr bool OpensMarkupByte(uint8_t c) { return c == '<' || c == '&'; }

size_t CompressHtmlFrom(const std::string& text, size_t from, bool blank, std::string& out, size_t used,
                        std::string* markup, size_t markupUsed, size_t* markupLength) {
    // Start and Separator: a blank (or nothing) is written last. The blank
    // after a word is written as soon as a separator follows it, and dropped
    // again at the end.
    enum TState { Start, Word, Separator, Tag, Reference };
    TState state = blank ? (used == 0 ? Start : Separator) : Word, tagReturn = Start, referenceReturn = Start;
    // What is left out, when it is asked for: the input from `from` on.
    auto leaveOut = [&text, markup, &markupUsed](size_t from, size_t to) {
        if (!markup) return;
        const size_t n = to - from;
        if (markupUsed + n + 2 > markup->size())
            markup->resize(std::max(markup->size() + markup->size() / 2, markupUsed + n + 2));
        std::memcpy(markup->data() + markupUsed, text.data() + from, n);
        markupUsed += n;
        (*markup)[markupUsed++] = ' ';
    };
    size_t tagStart = 0;
    // Never longer than the input (a reference is never shorter than what
    // it gives); room for one store of sixteen bytes beyond.
    MakeRoom(out, text.size() + 32);
    auto put = [&out, &used](char c) {
        if (used + 32 > out.size()) out.resize(out.size() * 2);
        out[used++] = c;
    };
    std::string name;
    TCharSource src(text);
    src.Skip(from);
    char c;
    bool fromInput;
    while (NextChar(src, c, fromInput, state, referenceReturn, name)) {
        switch (state) {
            case Tag:
                if (c == '>') {
                    state = tagReturn;
                } else {
                    // The rest of the tag at once.
                    const std::string_view rest = src.RestOfInput();
                    const size_t close = rest.find('>');
                    src.Skip(close == std::string_view::npos ? rest.size() : close + 1);
                    if (close != std::string_view::npos) state = tagReturn;
                }
                if (state != Tag || src.RestOfInput().empty()) leaveOut(tagStart, src.Position());
                break;
            case Reference:
                if (c == ';') leaveOut(src.Position() - name.size() - 2, src.Position());
                if (ReferenceStep(src, name, c, false)) state = referenceReturn;
                break;
            default: {
                if (fromInput && c == '<') {
                    tagReturn = state;
                    state = Tag;
                    tagStart = src.Position() - 1;
                    if (src.RestOfInput().empty()) leaveOut(tagStart, text.size());
                    break;
                }
                if (fromInput && c == '&') {
                    referenceReturn = state;
                    state = Reference;
                    name.clear();
                    break;
                }
                if (IsBlankOrPunctuation(c)) {
                    if (state == Word) {
                        put(' ');
                        state = Separator;
                    }
                } else {
                    put(c);
                    state = Word;
                }
                // The input up to the next tag or reference at once ("<" and
                // "&" are separators): sixteen bytes at a time, of which those
                // before the first "<", "&" or byte beyond ASCII are taken;
                // that byte itself on its own.
                const std::string_view rest = src.RestOfInput();
                const auto* p = reinterpret_cast<const uint8_t*>(rest.data());
                const uint8_t* const end = p + rest.size();
                while (p < end) {
                    using namespace blockwise;
                    unsigned length = 0;
                    const TBlock block = LoadUpTo(p, end, length);
                    const unsigned count = std::min(BytesBefore(Bits(block | Where<OpensMarkupByte>(block))), length);
                    if (count > 0) {
                        const TBlock separators = Where<IsSeparatorByte>(block);
                        const unsigned s = Bits(separators) & FirstBytes(count);
                        const unsigned drop = s & ((s << 1) | (state != Word ? 1u : 0u));
                        if (used + 32 > out.size()) out.resize(out.size() * 2);
                        used += PutKept(out.data() + used, Blanked(block, separators), drop, count);
                        // A blank last, or nothing yet and only separators read.
                        if ((s >> (count - 1)) & 1) {
                            if (state == Word || drop != s) state = Separator;
                        } else {
                            state = Word;
                        }
                        p += count;
                        continue;
                    }
                    const uint8_t b = *p;
                    if (kSeparatorBytes(b)) {
                        if (b == '<') {
                            // A tag gives nothing: passed over here, where
                            // the state it leaves is the one it found.
                            // Left out, it is copied while its end is looked for.
                            const uint8_t* const close = markup ? CopyTag(p, end, *markup, markupUsed)
                                                                : static_cast<const uint8_t*>(std::memchr(
                                                                      p + 1, '>', static_cast<size_t>(end - p - 1)));
                            if (!close) break;  // the rest is an open tag
                            p = close + 1;
                            continue;
                        }
                        if (b == '&') break;
                        if (state == Word) {
                            put(' ');
                            state = Separator;
                        }
                    } else {
                        put(static_cast<char>(b));
                        state = Word;
                    }
                    ++p;
                }
                src.Skip(static_cast<size_t>(p - reinterpret_cast<const uint8_t*>(rest.data())));
                break;
            }
        }
    }
    if (used > 0 && out[used - 1] == ' ') --used;
    out[used] = '\0';
    EndMarkup(markup, markupUsed, markupLength);
    return used;
}

#if MAILKEEP_X86_TEXT
// What an HTML text's 64-byte reading leaves out, when it is asked for:
// its room and use kept at hand.
struct TWideMarkup {
    std::string* text;
    char* data;
    size_t room, used = 0;
    explicit TWideMarkup(std::string* markup)
        : text(markup), data(markup ? markup->data() : nullptr), room(markup ? markup->size() : 0) {}
    // The bytes of the block from `first` on (`count` of them), and a blank
    // after them when the tag ends there.
    MAILKEEP_WIDE_TEXT void Put(__m512i bytes, unsigned first, size_t count, bool closed) {
        if (!text) return;
        if (used + kWideMargin + 1 > room) {
            text->resize(std::max(room + room / 2, used + kWideMargin + 1));
            data = text->data();
            room = text->size();
        }
        _mm512_storeu_si512(data + used, _mm512_maskz_compress_epi8(~_bzhi_u64(~uint64_t{0}, first), bytes));
        used += count;
        if (closed) data[used++] = ' ';
    }
};

// CompressHtmlTextInto 64 bytes at a time up to the first reference (the
// rest is read as above): the tags of a block found from its "<" and ">"
// bytes, the words between them packed as in the plain pass, where a
// separator is dropped when the byte kept before it, across tags, is not a
// word's. The compressed text keeps 64 bytes of room beyond the input's
// length, the markup 64 beyond what it holds.
MAILKEEP_WIDE_TEXT size_t CompressHtmlWide(const std::string& text, std::string& out, std::string* markup,
                                           size_t* markupLength) {
    const auto* const begin = reinterpret_cast<const uint8_t*>(text.data());
    const uint8_t* const end = begin + text.size();
    MakeRoom(out, text.size() + kWideMargin);
    char* const room = out.data();
    size_t used = 0;
    TWideMarkup leftOut(markup);
    bool blank = true;   // nothing or a blank written last
    bool inTag = false;  // the last block ended inside a tag
    const __m512i blanks = _mm512_set1_epi8(' ');
    ReadAheadFirst(text);
    for (const uint8_t* p = begin; p < end;) {
        const auto [length, inText, whole] = NextWideSpan(p, end);
        const TWideBlock block = ReadWideBlock(p, inText, whole);
        const uint64_t opens = _mm512_cmpeq_epi8_mask(block.bytes, _mm512_set1_epi8('<')) & inText;
        const uint64_t closes = _mm512_cmpeq_epi8_mask(block.bytes, _mm512_set1_epi8('>')) & inText;
        const uint64_t references = _mm512_cmpeq_epi8_mask(block.bytes, _mm512_set1_epi8('&')) & inText;
        uint64_t tags = 0;
        unsigned next = 0;  // where the bytes not looked at yet begin
        if (inTag) {
            if (!closes) {
                leftOut.Put(block.bytes, 0, length, false);
                p += length;
                continue;
            }
            next = static_cast<unsigned>(_tzcnt_u64(closes)) + 1;
            tags = _bzhi_u64(~uint64_t{0}, next);
            leftOut.Put(block.bytes, 0, next, true);
            inTag = false;
        }
        // The tags opened in this block, and where a reference stops it.
        unsigned stop = length;
        while (next < length) {
            const uint64_t ahead = ~_bzhi_u64(~uint64_t{0}, next);
            const uint64_t open = opens & ahead, reference = references & ahead;
            if (reference && (!open || _tzcnt_u64(reference) < _tzcnt_u64(open))) {
                stop = static_cast<unsigned>(_tzcnt_u64(reference));
                break;
            }
            if (!open) break;
            const auto first = static_cast<unsigned>(_tzcnt_u64(open));
            const uint64_t close = closes & ~_bzhi_u64(~uint64_t{0}, first);
            if (!close) {
                tags |= inText & ~_bzhi_u64(~uint64_t{0}, first);
                leftOut.Put(block.bytes, first, length - first, false);
                inTag = true;
                break;
            }
            next = static_cast<unsigned>(_tzcnt_u64(close)) + 1;
            tags |= _bzhi_u64(~uint64_t{0}, next) & ~_bzhi_u64(~uint64_t{0}, first);
            leftOut.Put(block.bytes, first, next - first, true);
        }
        // The bytes kept: a separator where the byte kept before it (tags
        // passed over, the carry of an addition running through each run
        // of them) is a word's.
        const uint64_t kept = _bzhi_u64(~uint64_t{0}, stop) & ~tags;
        const uint64_t separators = block.separators & kept, words = kept & ~separators;
        const uint64_t afterWord = (words << 1) | (blank ? 0u : 1u);
        const uint64_t afterWordAcrossTags = afterWord | ((tags + (afterWord & tags)) ^ tags);
        const uint64_t keep = words | (separators & afterWordAcrossTags);
        const __m512i blanked = _mm512_mask_blend_epi8(separators, block.bytes, blanks);
        _mm512_storeu_si512(room + used, _mm512_maskz_compress_epi8(keep, blanked));
        used += static_cast<size_t>(_mm_popcnt_u64(keep));
        if (kept) blank = (separators >> (63 - __builtin_clzll(kept))) & 1;
        if (stop < length)
            return CompressHtmlFrom(text, static_cast<size_t>(p - begin) + stop, blank, out, used, markup, leftOut.used,
                                    markupLength);
        p += length;
    }
    if (inTag && markup) leftOut.data[leftOut.used++] = ' ';  // room for it kept by Put
    if (used > 0 && room[used - 1] == ' ') --used;
    room[used] = '\0';
    EndMarkup(markup, leftOut.used, markupLength);
    return used;
}

#endif

}  // namespace

size_t CompressHtmlTextInto(const std::string& text, std::string& out, std::string* markup, size_t* markupLength) {
#if MAILKEEP_X86_TEXT
    if (WideTextPasses()) return CompressHtmlWide(text, out, markup, markupLength);
#endif
    return CompressHtmlFrom(text, 0, true, out, 0, markup, 0, markupLength);
}

std::string HtmlToText(const std::string& text) {
    enum TState {
        Start, Word, Space, Block,
        TagBegin,  // just after "<": "/" makes it a closing tag
        OpenName, OpenRest, CloseName, CloseRest,
        Reference, Pre, Title, Style, Script,
    };
    TState state = Start, tagReturn = Start, referenceReturn = Start;
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    std::string pendingBreak;  // a block tag's break waiting for the next stored character
    bool suppress = false;     // the break of <body> was just written: the next block adds none
    std::string name;
    TCharSource src(text);

    auto store = [&](char c) {
        out += c;
        suppress = false;
    };
    auto emitPendingBreak = [&] {
        if (!out.empty() && !suppress) out += pendingBreak;
        pendingBreak.clear();
    };
    auto openTag = [&](TState from) {
        tagReturn = from;
        state = TagBegin;
        name.clear();
    };
    auto openReference = [&](TState from) {
        referenceReturn = from;
        state = Reference;
        name.clear();
    };
    auto finishOpeningTag = [&] {
        std::string n = NormalTagName(name);
        bool block;
        std::string replacement = LookUpHtmlTag(n, block);
        if (n == "pre")
            state = Pre;
        else if (n == "title")
            state = Title;
        else if (n == "style")
            state = Style;
        else if (n == "script")
            state = Script;
        else
            state = block ? Block : tagReturn;
        if (block) {
            if (!out.empty() && !suppress) {
                out += replacement;
                if (n == "body") suppress = true;
            }
            pendingBreak.clear();
        } else if (n != "title" && n != "style" && n != "script") {
            src.Queue(replacement);
        }
    };
    auto finishClosingTag = [&] {
        std::string n = NormalTagName(name);
        bool block;
        std::string replacement = LookUpHtmlTag(n, block);
        if (block) {
            state = Block;
            pendingBreak = replacement;
        } else {
            state = tagReturn;
            if (n != "pre" && n != "style" && n != "script") src.Queue(replacement);
        }
    };
    // A tag's name ends at ">" or at a blank (the rest of the tag is skipped).
    auto tagNameStep = [&](char c, TState rest, const auto& finish) {
        if (c == '>')
            finish();
        else if (IsBlank(c))
            state = rest;
        else if (name.size() < kMaxTagName)
            name += c;
    };
    // Inside pre, title, style and script only the element's own closing tag
    // counts as a tag.
    auto closingTagFollows = [&](const char* element) {
        if (!src.ClosingTagFollows(element)) return false;
        name = element;
        src.Skip(1 + name.size());
        state = CloseRest;
        return true;
    };

    char c;
    bool fromInput;
    while (NextChar(src, c, fromInput, state, referenceReturn, name)) {
        switch (state) {
            case Start:
            case Word:
            case Space:
            case Block:
                if (fromInput && c == '<') {
                    openTag(state);
                } else if (fromInput && c == '&') {
                    openReference(state);
                } else if (IsBlank(c)) {
                    if (state == Word) state = Space;
                } else if (state == Start) {
                    store(c);
                    state = Word;
                } else if (state == Space) {
                    if (!pendingBreak.empty())
                        emitPendingBreak();
                    else if (!out.empty())
                        out += ' ';
                    store(c);
                    state = Word;
                } else {  // Word, Block
                    if (!pendingBreak.empty()) emitPendingBreak();
                    store(c);
                    state = Word;
                }
                break;
            case TagBegin:
                if (c == '/') {
                    state = CloseName;
                    break;
                }
                state = OpenName;
                [[fallthrough]];
            case OpenName:
                tagNameStep(c, OpenRest, finishOpeningTag);
                break;
            case OpenRest:
                if (c == '>') finishOpeningTag();
                break;
            case CloseName:
                tagNameStep(c, CloseRest, finishClosingTag);
                break;
            case CloseRest:
                if (c == '>') finishClosingTag();
                break;
            case Reference:
                if (ReferenceStep(src, name, c, true)) state = referenceReturn;
                break;
            case Pre:
                if (fromInput && c == '&')
                    openReference(Pre);
                else if (!(fromInput && c == '<' && closingTagFollows("pre")))
                    store(c);
                break;
            case Title:
            case Style:
            case Script:
                if (fromInput && c == '<')
                    closingTagFollows(state == Title ? "title" : state == Style ? "style" : "script");
                break;
        }
    }
    return out;
}

}  // namespace filtering
