#include "plugin/HeaderFieldGetter.h"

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

}  // namespace

std::string_view TrimText(std::string_view text) {
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
    return text.substr(begin, end - begin);
}

THeaderFieldGetter::THeaderFieldGetter(std::string_view headerText, bool readCommonFields) : text_(headerText) {
    const std::string_view text(text_);
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r') {
            HeaderList.push_back(text.substr(start, i - start));
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        } else if (text[i] == '\n') {
            HeaderList.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size()) HeaderList.push_back(text.substr(start));

    if (readCommonFields) {
        ContentType = GetField("Content-Type");
        Subject = GetField("Subject");
        XMailer = GetField("X-Mailer");
    }
}

std::string THeaderFieldGetter::GetField(std::string_view name) const {
    if (name.empty()) return {};
    std::string result;
    size_t i = 0;
    while (i < HeaderList.size()) {
        const std::string_view line = HeaderList[i++];
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos || !SameTextAscii(line.substr(0, colon), name)) continue;

        std::string value(TrimText(line.substr(colon + 1)));
        for (; i < HeaderList.size() && IsContinuation(HeaderList[i]); ++i) {
            std::string folded(TrimText(value));
            folded += ' ';
            folded += TrimText(HeaderList[i]);
            value = std::move(folded);
        }
        if (result.empty()) {
            result = std::move(value);
        } else {
            result += "\r\n";
            result += value;
        }
    }
    return result;
}

}  // namespace plugin
