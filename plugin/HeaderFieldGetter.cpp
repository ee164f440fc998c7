#include "plugin/HeaderFieldGetter.h"

#include <cstring>
#include <iterator>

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
        const char* const begin = text_.data() + pos_;
        const size_t rest = text_.size() - pos_;
        const void* lf = std::memchr(begin, '\n', rest);
        const size_t limit = lf ? static_cast<size_t>(static_cast<const char*>(lf) - begin) : rest;
        const void* cr = limit ? std::memchr(begin, '\r', limit) : nullptr;
        if (cr) {
            const size_t length = static_cast<size_t>(static_cast<const char*>(cr) - begin);
            line = text_.substr(pos_, length);
            pos_ += length + 1;
            if (pos_ < text_.size() && text_[pos_] == '\n') ++pos_;
        } else {
            line = text_.substr(pos_, limit);
            pos_ += lf ? limit + 1 : limit;
        }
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

// Whether the line opens a field of the name: the name is the text before
// the line's first colon (a name holding a colon never matches).
bool OpensField(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line[name.size()] == ':' && SameTextAscii(line.substr(0, name.size()), name);
}

// The value of the field opened by the line (its continuation lines read
// from the reader, the first other line given back), joined to the result
// as GetField joins the lines of a name.
void AddField(std::string_view line, size_t nameLength, TLineReader& lines, std::string& result) {
    const std::string_view first = TrimText(line.substr(nameLength + 1));
    std::string value(first);
    std::string_view next;
    while (lines.Next(next)) {
        if (!IsContinuation(next)) {
            lines.PutBack(next);
            break;
        }
        // The value so far trimmed, one blank, the continuation trimmed.
        const std::string_view trimmed = TrimText(value);
        const size_t begin = static_cast<size_t>(trimmed.data() - value.data());
        value.resize(begin + trimmed.size());
        value.erase(0, begin);
        value += ' ';
        value += TrimText(next);
    }
    if (result.empty()) {
        result = std::move(value);
    } else {
        result += "\r\n";
        result += value;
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

THeaderFieldGetter::THeaderFieldGetter(std::string_view headerText, bool readCommonFields) : text_(headerText) {
    if (!readCommonFields) return;
    // The three names in one walk over the lines. None begins with a blank,
    // so no continuation line can open one of them, and a line read as a
    // continuation of one is never a field of another.
    const std::string_view names[] = {"Content-Type", "Subject", "X-Mailer"};
    std::string* const values[] = {&ContentType, &Subject, &XMailer};
    TLineReader lines(text_);
    std::string_view line;
    while (lines.Next(line)) {
        for (size_t k = 0; k < std::size(names); ++k) {
            if (!OpensField(line, names[k])) continue;
            AddField(line, names[k].size(), lines, *values[k]);
            break;
        }
    }
}

std::string THeaderFieldGetter::GetField(std::string_view name) const {
    if (name.empty() || name.find(':') != std::string_view::npos) return {};
    std::string result;
    TLineReader lines(text_);
    std::string_view line;
    while (lines.Next(line))
        if (OpensField(line, name)) AddField(line, name.size(), lines, result);
    return result;
}

}  // namespace plugin
