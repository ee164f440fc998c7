#include "plugin/HeaderFieldGetter.h"

#include <iterator>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace plugin {

namespace {

bool SameTextAscii(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool IsContinuation(std::string_view line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

// Where the first CR or LF at or after `from` stands (the text's size
// without one): sixteen bytes at a time where that many are left.
size_t LineBreakFrom(std::string_view text, size_t from) {
    const char* p = text.data() + from;
    const char* const end = text.data() + text.size();
#ifdef __SSE2__
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const auto breaks = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf))));
        if (breaks) return static_cast<size_t>(p - text.data()) + static_cast<size_t>(__builtin_ctz(breaks));
    }
#endif
    for (; p < end; ++p)
        if (*p == '\r' || *p == '\n') break;
    return static_cast<size_t>(p - text.data());
}

// The lines of a header text, read one at a time: CR LF, CR alone and LF
// alone each end a line; a text that ends with a line break has no empty
// line after it.
class TLineReader {
public:
    explicit TLineReader(std::string_view text) : text_(text) {}
    bool Next(std::string_view& line) {
        if (pending_) {
            line = held_;
            pending_ = false;
            return true;
        }
        if (pos_ >= text_.size()) return false;
        const size_t end = LineBreakFrom(text_, pos_);
        line = text_.substr(pos_, end - pos_);
        pos_ = end;
        if (pos_ < text_.size() && text_[pos_++] == '\r' && pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        return true;
    }
    // Gives the line back: the next Next answers it again.
    void PutBack(std::string_view line) {
        held_ = line;
        pending_ = true;
    }

private:
    std::string_view text_;
    size_t pos_ = 0;
    std::string_view held_;
    bool pending_ = false;
};

// Whether the line opens a field, as the program's header list reads one:
// a line that does not begin with a blank or a tab (those continue a field)
// and holds a colon. The field's name is the text before the first colon
// trimmed of blanks and control characters ("Subject :" is an old form of
// "Subject:"), so it never holds a colon; `value` is the text after it.
bool ReadFieldLine(std::string_view line, std::string_view& name, std::string_view& value) {
    if (line.empty() || IsContinuation(line)) return false;
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return false;
    name = TrimText(line.substr(0, colon));
    value = line.substr(colon + 1);
    return true;
}

// The value of a field, joined to the result as the program's own header
// list joins the fields of a name: after CR LF when a field came before
// (`found`), even an empty one; the text after the colon (`value`) and each
// continuation line (read from the reader, the first other line
// given back) trimmed, the pieces that are not empty joined by one blank.
void AddField(std::string_view value, TLineReader& lines, bool& found, std::string& result) {
    if (found) result += "\r\n";
    found = true;
    const size_t start = result.size();
    result += TrimText(value);
    std::string_view next;
    while (lines.Next(next)) {
        if (!IsContinuation(next)) {
            lines.PutBack(next);
            break;
        }
        const std::string_view piece = TrimText(next);
        if (piece.empty()) continue;
        if (result.size() > start) result += ' ';
        result += piece;
    }
}

}  // namespace

std::string_view TrimText(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

THeaderFieldGetter::THeaderFieldGetter(std::string_view headerText, bool readCommonFields) : HeaderList(headerText) {
    if (!readCommonFields) return;
    // The three names in one walk over the lines. No continuation line opens
    // a field, so a line read as a continuation of one is never a field of
    // another.
    const std::string_view names[] = {"Content-Type", "Subject", "X-Mailer"};
    std::string* const values[] = {&ContentType, &Subject, &XMailer};
    bool found[std::size(names)] = {};
    TLineReader lines(HeaderList);
    std::string_view line, name, value;
    while (lines.Next(line)) {
        if (!ReadFieldLine(line, name, value)) continue;
        for (size_t k = 0; k < std::size(names); ++k) {
            if (!SameTextAscii(name, names[k])) continue;
            AddField(value, lines, found[k], *values[k]);
            break;
        }
    }
}

std::string THeaderFieldGetter::GetField(std::string_view name) const {
    if (name.empty() || name.find(':') != std::string_view::npos) return {};
    std::string result;
    bool found = false;
    TLineReader lines(HeaderList);
    std::string_view line, lineName, value;
    while (lines.Next(line))
        if (ReadFieldLine(line, lineName, value) && SameTextAscii(lineName, name))
            AddField(value, lines, found, result);
    return result;
}

}  // namespace plugin
