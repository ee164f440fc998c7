#include "platform/HeaderList.h"

#include <string_view>

namespace platform {

namespace {
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= ' '; }
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string TrimText(const std::string& text) {
    size_t b = 0, e = text.size();
    while (b < e && IsTrimmed(text[b])) ++b;
    while (e > b && IsTrimmed(text[e - 1])) --e;
    return text.substr(b, e - b);
}

bool SameTextAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

void THeaderList::Assign(std::string text) {
    text_ = std::move(text);
    lines_.clear();
    size_t start = 0;
    while (start < text_.size()) {
        size_t lf = text_.find('\n', start);
        size_t end = lf == std::string::npos ? text_.size() : lf;
        size_t len = end - start;
        if (len > 0 && text_[start + len - 1] == '\r') --len;
        lines_.emplace_back(start, len);
        if (lf == std::string::npos) break;
        start = lf + 1;
    }
}

std::string THeaderList::Line(size_t index) const {
    if (index >= lines_.size()) return std::string();
    return text_.substr(lines_[index].first, lines_[index].second);
}

bool THeaderList::Collect(const std::string& name, bool firstOnly, std::string& result) const {
    // Read in place: this runs for every field a filter or the check asks for.
    auto trimmed = [](std::string_view text) {
        size_t b = 0, e = text.size();
        while (b < e && IsTrimmed(text[b])) ++b;
        while (e > b && IsTrimmed(text[e - 1])) --e;
        return text.substr(b, e - b);
    };
    auto line = [this](size_t index) {
        return std::string_view(text_).substr(lines_[index].first, lines_[index].second);
    };
    bool found = false;
    for (size_t i = 0; i < lines_.size(); ++i) {
        std::string_view here = line(i);
        if (here.empty() || here[0] == ' ' || here[0] == '\t') continue;
        size_t colon = here.find(':');
        if (colon == std::string_view::npos) continue;
        // "Subject :" (blanks before the colon) is an old form of "Subject:".
        std::string_view field = trimmed(here.substr(0, colon));
        if (field.size() != name.size()) continue;
        bool same = true;
        for (size_t k = 0; k < field.size() && same; ++k) same = AsciiLower(field[k]) == AsciiLower(name[k]);
        if (!same) continue;
        if (found) result += "\r\n";
        found = true;
        const size_t start = result.size();
        result += trimmed(here.substr(colon + 1));
        while (i + 1 < lines_.size()) {
            std::string_view next = line(i + 1);
            if (next.empty() || (next[0] != ' ' && next[0] != '\t')) break;
            ++i;
            std::string_view piece = trimmed(next);
            if (piece.empty()) continue;
            if (result.size() > start) result += ' ';
            result += piece;
        }
        if (firstOnly) break;
    }
    return found;
}

std::string THeaderList::Value(const std::string& name) const {
    std::string result;
    Collect(name, false, result);
    return result;
}

std::string THeaderList::FirstValue(const std::string& name) const {
    std::string result;
    Collect(name, true, result);
    return result;
}

bool THeaderList::Contains(const std::string& name) const {
    std::string ignored;
    return Collect(name, true, ignored);
}

}  // namespace platform
