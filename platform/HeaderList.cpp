/*
 * Splits a header text into lines and finds field values by name, ignoring case. Assign keeps the
 * text and records offsets into it, chaining the lines that open a field into hash buckets;
 * Collect walks one chain and builds the values, and Value, ValueInto, FirstValue and Contains are
 * thin forms of it. ValueIn gives the same kind of answer for a text that was never assigned,
 * scanning it line by line without an index. Both ways share AppendFieldValue, so folded and
 * repeated fields are joined alike.
 */
#include "platform/HeaderList.h"

#include <string_view>

#include "platform/AsciiText.h"

namespace platform {

void THeaderList::Assign(std::string text) {
    text_ = std::move(text);
    // Keeps every offset below kNoLine. Each line takes at least one character, so no line index
    // can equal that end mark either.
    if (text_.size() >= kNoLine) text_.resize(kNoLine - 1);
    lines_.clear();
    firstInBucket_ = NoLines();
    // Left unset on purpose: an entry is read only after its bucket has a first line, and it is
    // written in that same step.
    std::array<uint32_t, kBuckets> lastInBucket;
    size_t start = 0;
    while (start < text_.size()) {
        size_t lf = text_.find('\n', start);
        size_t end = lf == std::string::npos ? text_.size() : lf;
        size_t len = end - start;
        if (len > 0 && text_[start + len - 1] == '\r') --len;
        TLine& line = lines_.emplace_back();
        line.start = static_cast<uint32_t>(start);
        line.length = static_cast<uint32_t>(len);
        const std::string_view here = std::string_view(text_).substr(start, len);
        // A line starting with a blank continues the field before it, so a colon in it opens no
        // field.
        const size_t colon = here.empty() || here[0] == ' ' || here[0] == '\t' ? std::string_view::npos : here.find(':');
        if (colon != std::string_view::npos) {
            // "Subject :" (blanks before the colon) is an old form of "Subject:".
            const std::string_view name = TrimmedView(here.substr(0, colon));
            // nameStart counts from the start of the whole text, while colon below counts from the
            // start of its line; Collect relies on both.
            line.nameStart = static_cast<uint32_t>(name.data() - text_.data());
            line.nameLength = static_cast<uint32_t>(name.size());
            line.colon = static_cast<uint32_t>(colon);
            line.key = FieldKey(name);
            const auto index = static_cast<uint32_t>(lines_.size() - 1);
            const size_t bucket = BucketOf(line.key);
            // New lines go to the end of the chain, so repeated fields are later found in the
            // order of the text.
            if (firstInBucket_[bucket] == kNoLine) firstInBucket_[bucket] = index;
            else lines_[lastInBucket[bucket]].next = index;
            lastInBucket[bucket] = index;
        }
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
}

// Only hints to the processor, one per 64 bytes of the text and of the line table; no result
// depends on them.
void THeaderList::Prefetch() const {
    constexpr size_t kCacheLine = 64;
    for (size_t at = 0; at < text_.size(); at += kCacheLine) __builtin_prefetch(text_.data() + at);
    const auto* lines = reinterpret_cast<const char*>(lines_.data());
    for (size_t at = 0; at < lines_.size() * sizeof(TLine); at += kCacheLine) __builtin_prefetch(lines + at);
}

std::string THeaderList::Line(size_t index) const {
    if (index >= lines_.size()) return std::string();
    return text_.substr(lines_[index].start, lines_[index].length);
}

uint32_t THeaderList::FieldKey(std::string_view name) {
    // The length and the first and last characters ignoring case; never 0.
    if (name.empty()) return 1u << 31;
    const auto first = static_cast<unsigned char>(LowerChar(name.front()));
    const auto last = static_cast<unsigned char>(LowerChar(name.back()));
    // Bit 31 is the mark that keeps the key from being 0, then come 15 bits of length and two
    // characters: "Subject" gives 0x80077374. Different names can share a key, so a match must
    // still be confirmed by comparing the names.
    return 1u << 31 | static_cast<uint32_t>(name.size() & 0x7FFF) << 16 | static_cast<uint32_t>(first) << 8 | last;
}

namespace {

bool IsContinuation(std::string_view line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

// Appends one field's value to the values collected so far (after a CR LF
// when there are any): the text after its colon and each continuation line
// that `continuation` gives (false when the next line is none), each
// trimmed, the pieces joined by one blank.
template <class TContinuation>
void AppendFieldValue(std::string_view afterColon, TContinuation continuation, bool& found, std::string& result) {
    // `found`, not the length of the result, decides on the separator, so an empty first value
    // still keeps its place before the second.
    if (found) result += "\r\n";
    found = true;
    const size_t start = result.size();
    result += TrimmedView(afterColon);
    std::string_view next;
    while (continuation(next)) {
        std::string_view piece = TrimmedView(next);
        if (piece.empty()) continue;
        // Nothing collected for this field yet means no blank: a field whose text starts on its
        // second line gets no leading one.
        if (result.size() > start) result += ' ';
        result += piece;
    }
}

}  // namespace

bool THeaderList::Collect(std::string_view name, bool firstOnly, std::string& result) const {
    // Read in place: this runs for every field a filter or the check asks for.
    auto line = [this](size_t index) {
        return std::string_view(text_).substr(lines_[index].start, lines_[index].length);
    };
    bool found = false;
    const uint32_t key = FieldKey(name);
    for (uint32_t opening = firstInBucket_[BucketOf(key)]; opening != kNoLine; opening = lines_[opening].next) {
        const TLine& field = lines_[opening];
        // The cheap comparisons come first; the full length is checked because the key holds only
        // its low 15 bits.
        if (field.key != key || field.nameLength != name.size()) continue;
        if (!SameText(std::string_view(text_).substr(field.nameStart, field.nameLength), name)) continue;
        size_t i = opening;
        AppendFieldValue(
            line(i).substr(field.colon + 1),
            [&](std::string_view& next) {
                // Takes following lines until one does not start with a blank; an empty line ends
                // the field too.
                if (i + 1 >= lines_.size() || !IsContinuation(line(i + 1))) return false;
                next = line(++i);
                return true;
            },
            found, result);
        if (firstOnly) break;
    }
    return found;
}

std::string THeaderList::ValueIn(std::string_view text, std::string_view name) {
    // The lines as Assign splits them, read one at a time.
    size_t at = 0;
    bool more = !text.empty();
    // Gives the next line without its line end, false when none is left. A line feed at the very
    // end opens no further empty line, as in Assign.
    auto nextLine = [&](std::string_view& line) {
        if (!more) return false;
        const size_t lf = text.find('\n', at);
        line = text.substr(at, lf == std::string_view::npos ? std::string_view::npos : lf - at);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        at = lf == std::string_view::npos ? text.size() : lf + 1;
        more = lf != std::string_view::npos && at < text.size();
        return true;
    };
    std::string result;
    bool found = false;
    std::string_view line;
    bool pending = false;  // `line` is read already and not looked at yet
    while (pending || nextLine(line)) {
        pending = false;
        if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !SameText(TrimmedView(line.substr(0, colon)), name)) continue;
        AppendFieldValue(
            line.substr(colon + 1),
            [&](std::string_view& next) {
                if (!nextLine(next)) return false;
                if (IsContinuation(next)) return true;
                // The line that ends this field may open the next one of the same name, so it is
                // handed back to the outer loop: "To: a", "To: b" gives both values.
                line = next;
                pending = true;
                return false;
            },
            found, result);
    }
    return result;
}

std::string THeaderList::Value(const std::string& name) const {
    std::string result;
    Collect(name, false, result);
    return result;
}

void THeaderList::ValueInto(std::string_view name, std::string& value) const {
    // Collect appends to what it is given, so old content has to go first.
    value.clear();
    Collect(name, false, value);
}

std::string THeaderList::FirstValue(const std::string& name) const {
    std::string result;
    Collect(name, true, result);
    return result;
}

bool THeaderList::Contains(const std::string& name) const {
    std::string ignored;
    // Tells whether the field is there, also when its value is empty.
    return Collect(name, true, ignored);
}

}  // namespace platform
