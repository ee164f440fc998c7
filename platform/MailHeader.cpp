#include "platform/MailHeader.h"

#include "platform/AsciiText.h"
#include "platform/HeaderList.h"
#include "platform/MimeLibrary.h"

namespace platform {

namespace {

bool NeedsDecoding(const std::string& text) {
    if (text.find("=?") != std::string::npos) return true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

// The priority that the first word of a value names, -1 for none.
int PriorityWord(const std::string& value) {
    std::string v = LowerCase(Trim(value));
    size_t end = 0;
    while (end < v.size() && ((v[end] >= 'a' && v[end] <= 'z') || v[end] == '-')) ++end;
    std::string word = v.substr(0, end);
    if (word == "highest") return 0;
    if (word == "high" || word == "urgent") return 1;
    if (word == "normal") return 2;
    if (word == "low" || word == "non-urgent") return 3;
    if (word == "lowest") return 4;
    return -1;
}

int XPriority(const std::string& value) {
    std::string v = Trim(value);
    if (v.empty()) return -1;
    if (v[0] >= '0' && v[0] <= '9') {
        int n = 0;
        for (size_t i = 0; i < v.size() && v[i] >= '0' && v[i] <= '9' && n < 100; ++i) n = n * 10 + (v[i] - '0');
        return (n >= 1 && n <= 5) ? n - 1 : -1;
    }
    return PriorityWord(v);
}

}  // namespace

std::string DecodeHeaderWords(const std::string& value) {
    std::string text = value;
    mime::BlankControls(text);  // a raw NUL would cut the text handed to the library
    if (!NeedsDecoding(text)) return text;
    mime::HoldConverters(text);
    std::string decoded = mime::TakeString(g_mime_utils_header_decode_text(mime::ParserOptions(), text.c_str()));
    mime::BlankControls(decoded);
    return decoded;
}

std::string DecodeHeaderText(const std::string& header) {
    THeaderList lines(header);
    std::string out;
    auto addLine = [&out](const std::string& line) {
        if (!out.empty()) out += "\r\n";
        out += line;
    };
    size_t i = 0;
    while (i < lines.Count()) {
        // One field: a line and the lines that continue it.
        size_t end = i + 1;
        while (end < lines.Count()) {
            std::string next = lines.Line(end);
            if (next.empty() || (next[0] != ' ' && next[0] != '\t')) break;
            ++end;
        }
        std::string unfolded;
        for (size_t k = i; k < end; ++k) unfolded += lines.Line(k);
        if (!NeedsDecoding(unfolded)) {
            for (size_t k = i; k < end; ++k) {
                std::string line = lines.Line(k);
                mime::BlankControls(line);
                addLine(line);
            }
        } else {
            size_t colon = unfolded.find(':');
            if (colon == std::string::npos) {
                addLine(DecodeHeaderWords(unfolded));
            } else {
                std::string name = unfolded.substr(0, colon);
                mime::BlankControls(name);
                addLine(name + ":" + DecodeHeaderWords(unfolded.substr(colon + 1)));
            }
        }
        i = end;
    }
    return out;
}

bool ParseMailDate(const std::string& text, TDateTime& local) {
    std::string t = text;
    mime::BlankControls(t);
    mime::Init();
    GDateTime* date = g_mime_utils_header_decode_date(t.c_str());
    if (!date) return false;
    gint64 seconds = g_date_time_to_unix(date);
    g_date_time_unref(date);
    local = UnixToLocalDateTime(seconds);
    return true;
}

int HeaderPriority(const THeaderList& header) {
    int p = XPriority(header.FirstValue("X-Priority"));
    if (p < 0) p = PriorityWord(header.FirstValue("Importance"));
    if (p < 0) p = PriorityWord(header.FirstValue("X-MSMail-Priority"));
    if (p < 0) p = PriorityWord(header.FirstValue("Priority"));
    return p < 0 ? 2 : p;
}

}  // namespace platform
