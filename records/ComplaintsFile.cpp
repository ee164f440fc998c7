/*
 * Reads, writes and fills in complaint mail templates. LoadFromFile splits a file at its first
 * empty line into header values and message text, and SaveToFile writes the same layout back, both
 * going by one key table. The Get methods then build the mail's parts from the loaded fields
 * without changing them, with ExpandPlaceholders putting in the account's values.
 * GetComplaintsFileInfos lists the templates through ReadDescription, which picks out just the
 * description.
 */
#include "records/ComplaintsFile.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <iterator>

#include "platform/AsciiText.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"
#include "records/Settings.h"

namespace records {

namespace {

const char* const VersionLine = "Version=1.0";

// The header keys in the order they are written and matched.
enum THeaderKey { kDescription, kSubject, kFrom, kCc, kAppendSubject, kIncludeHeaders, kIncludeMessage, kKeyCount };
// Indexed by THeaderKey: the names here, the enum and the values array in SaveToFile must keep one
// order, or values land under the wrong key.
const char* const HeaderKeys[kKeyCount] = {"Description",   "Subject",        "From",          "Cc",
                                           "AppendSubject", "IncludeHeaders", "IncludeMessage"};

// Longest file name the folder takes (in bytes), and the room kept for the
// number and ".txt" of a unique name.
constexpr size_t MaxFileNameBytes = 255;
// Five digits for MaxNameNumber and four for ".txt", which leaves 255 - 9 = 246 bytes for the
// description. A larger MaxNameNumber needs more room here.
constexpr size_t NameSuffixRoom = 5 + 4;
constexpr int MaxNameNumber = 99999;

std::vector<std::string> ReadLines(const std::string& path, bool& opened) {
    std::string bytes;
    int error = 0;
    opened = platform::ReadWholeFile(path, bytes, error);
    if (!opened) return {};
    return platform::SplitLines(bytes);
}

// The index of the header key the line sets (its value after the first
// "="), or -1.
int MatchHeaderKey(const std::string& line, std::string& value) {
    size_t eq = line.find('=');
    if (eq == std::string::npos) return -1;
    std::string lower = platform::LowerCase(line);
    for (int k = 0; k < kKeyCount; ++k) {
        // With its "=" added, a key matches only whole and from the start of the line, whatever
        // its case. No key holds an "=", so the first one in the line is the one matched:
        // "subject=a=b" gives "a=b", while "Subject =a" matches nothing.
        std::string key = platform::LowerCase(HeaderKeys[k]) + "=";
        if (lower.compare(0, key.size(), key) == 0) {
            value = line.substr(eq + 1);
            return k;
        }
    }
    return -1;
}

// Only "y" or "Y" sets a flag; "yes" or an empty value leaves it false.
bool ParseFlag(const std::string& value) { return platform::LowerCase(value) == "y"; }

// A header value stays on its line.
std::string OneLine(const std::string& text) {
    // A line break left in a value would cut it off on loading, and two in a row would end the
    // header early. CR LF becomes two blanks.
    std::string out = text;
    for (char& c : out)
        if (c == '\r' || c == '\n') c = ' ';
    return out;
}

// CR LF, CR and LF alike as CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace

void TComplaintsFile::Clear() {
    Description.clear();
    Subject.clear();
    From.clear();
    Cc.clear();
    AppendSubject = IncludeHeaders = IncludeMessage = false;
    MessageText.clear();
}

bool TComplaintsFile::LoadFromFile() {
    if (FileName.empty() || !platform::FileExists(FileName)) return false;
    bool opened = false;
    std::vector<std::string> lines = ReadLines(FileName, opened);
    if (!opened) return false;
    // The clearing waits until the read has succeeded. Keys the file lacks end up empty or false
    // rather than keeping values of an earlier load.
    Clear();
    bool body = false;
    std::vector<std::string> bodyLines;
    for (const std::string& line : lines) {
        if (body) {
            bodyLines.push_back(line);
            continue;
        }
        // The first empty line only parts header and text and belongs to neither; later empty
        // lines are text.
        if (line.empty()) {
            body = true;
            continue;
        }
        std::string value;
        switch (MatchHeaderKey(line, value)) {
            case kDescription: Description = value; break;
            case kSubject: Subject = value; break;
            case kFrom: From = value; break;
            case kCc: Cc = value; break;
            case kAppendSubject: AppendSubject = ParseFlag(value); break;
            case kIncludeHeaders: IncludeHeaders = ParseFlag(value); break;
            case kIncludeMessage: IncludeMessage = ParseFlag(value); break;
            default: break;  // the version line, unknown keys
        }
    }
    for (size_t i = 0; i < bodyLines.size(); ++i) {
        if (i > 0) MessageText += "\r\n";
        MessageText += bodyLines[i];
    }
    return true;
}

std::string TComplaintsFile::MakeFileName(const std::string& description) {
    // The cut comes first; each replacement below swaps one byte for one, so the name stays within
    // its room. Without the cast to unsigned, UTF-8 bytes from 0x80 up would count as below 0x20
    // where char is signed, and become "_".
    std::string name = platform::Utf8Truncate(description, MaxFileNameBytes - NameSuffixRoom);
    for (char& c : name)
        if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '_';
    if (name.empty()) name.assign(1, '_');
    if (name[0] == '.') name[0] = '_';
    return name;
}

bool TComplaintsFile::SaveToFile() {
    if (FileName.empty()) {
        std::string base = TemplatesFolder() + MakeFileName(Description);
        std::string path = base + ".txt";
        // The number follows the name directly: "Spam.txt", "Spam1.txt", "Spam2.txt". The loop can
        // end with the last name, number 99999, taken as well, which the check after it catches.
        for (int n = 1; platform::FileExists(path) && n <= MaxNameNumber; ++n)
            path = base + std::to_string(n) + ".txt";
        if (platform::FileExists(path)) return false;
        if (!platform::CreateEmptyFileIfMissing(path) || !platform::FileExists(path)) return false;
        // Set only once the file exists. Later saves go to this file, even when Description has
        // changed since.
        FileName = path;
    }
    const std::string values[kKeyCount] = {Description,
                                           Subject,
                                           From,
                                           Cc,
                                           AppendSubject ? "y" : "n",
                                           IncludeHeaders ? "y" : "n",
                                           IncludeMessage ? "y" : "n"};
    std::string text = std::string(VersionLine) + "\r\n";
    for (int k = 0; k < kKeyCount; ++k) text += std::string(HeaderKeys[k]) + "=" + OneLine(values[k]) + "\r\n";
    text += "\r\n";
    // Every line of the text ends with a line end, and the text itself with
    // one more, so that loading gives back the text as it was: an empty line
    // at its end included.
    if (!MessageText.empty()) text += WithCrLf(MessageText) + "\r\n";
    return platform::WriteFileReplacing(FileName, text);
}

std::string TComplaintsFile::ReadDescription() const {
    if (FileName.empty() || !platform::FileExists(FileName)) return "";
    // The last description of the header, as loading keeps it.
    bool opened = false;
    std::string description;
    for (const std::string& line : ReadLines(FileName, opened)) {
        // Stopping here keeps a "Description=" line in the message text from being taken for the
        // header's.
        if (line.empty()) break;
        std::string value;
        if (MatchHeaderKey(line, value) == kDescription) description = value;
    }
    return description;
}

std::string TComplaintsFile::GetSubject(const std::string& spamSubject) const {
    std::string subject = AppendSubject ? Subject + " (" + spamSubject + ")" : Subject;
    // Done after the spam's subject is added, since that text may hold line breaks too.
    return platform::ControlCharactersAsBlanks(subject);
}

std::string TComplaintsFile::GetFrom(const std::string& pop3Server, const std::string& emailAddress,
                                     const std::string& displayName) const {
    if (!From.empty()) return ExpandPlaceholders(From, pop3Server, emailAddress, displayName);
    if (!displayName.empty()) return "\"" + displayName + "\" <" + emailAddress + ">";
    return emailAddress;
}

std::string TComplaintsFile::GetMessageText(const std::string& spamHeader, const std::string& spamText,
                                            const std::string& pop3Server, const std::string& emailAddress,
                                            const std::string& displayName) const {
    // Filled before the spam is appended, so a "%EMAIL%" inside the spam's own header or text
    // stays as it is.
    std::string text = ExpandPlaceholders(MessageText, pop3Server, emailAddress, displayName);
    if (IncludeHeaders) text += "\r\n\r\n" + spamHeader;
    if (IncludeMessage) text += "\r\n\r\n" + spamText;
    return text;
}

std::string TComplaintsFile::ExpandPlaceholders(const std::string& text, const std::string& pop3Server,
                                                const std::string& emailAddress, const std::string& displayName) {
    // The positions are the case numbers of the switch below, and the loop's 6 is their count. The
    // closing "%" keeps "%EMAIL%" from matching the start of "%EMAILUSERNAME%", so the order sets
    // no precedence.
    static const char* const placeholders[] = {"%DATETIME%",      "%POP3%",          "%EMAIL%",
                                               "%EMAILUSERNAME%", "%EMAILDOMAINNAME%", "%REALNAME%"};
    size_t at = emailAddress.find('@');
    std::string out;
    for (size_t i = 0; i < text.size();) {
        int found = -1;
        if (text[i] == '%') {
            for (int p = 0; p < 6 && found < 0; ++p)
                if (text.compare(i, std::char_traits<char>::length(placeholders[p]), placeholders[p]) == 0) found = p;
        }
        if (found < 0) {
            out += text[i++];
            continue;
        }
        switch (found) {
            case 0: out += FormatInternetDate(static_cast<int64_t>(std::time(nullptr))); break;
            case 1: out += pop3Server; break;
            case 2: out += emailAddress; break;
            case 3: out += at == std::string::npos ? std::string() : emailAddress.substr(0, at); break;
            case 4: out += at == std::string::npos ? std::string() : emailAddress.substr(at + 1); break;
            case 5: out += displayName; break;
        }
        // Steps over the placeholder in the source text, not over the value put in. In "%%EMAIL%"
        // the first "%" is copied alone and the second starts the placeholder.
        i += std::char_traits<char>::length(placeholders[found]);
    }
    return out;
}

std::vector<TComplaintsFileInfo> GetComplaintsFileInfos() {
    std::vector<TComplaintsFileInfo> infos;
    std::string folder = TemplatesFolder();
    std::vector<std::string> names = platform::ListFiles(folder);
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        if (!platform::SameText(platform::ExtractFileExt(name), ".txt")) continue;
        TComplaintsFileInfo info;
        info.FileName = folder + name;
        info.Description = TComplaintsFile(info.FileName).ReadDescription();
        infos.push_back(std::move(info));
    }
    return infos;
}

std::string FormatInternetDate(int64_t unixSeconds) {
    // The date format needs English names whatever the locale, which strftime would not ensure.
    // The tables follow the numbering of tm_wday and tm_mon.
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (!localtime_r(&t, &local)) return "";
    // tm_gmtoff is in seconds east of UTC. The sign is split off before hours and minutes are
    // divided, so both come out positive: -12600 gives -210 minutes, then 210, printed as "-0330".
    long offset = local.tm_gmtoff / 60;
    char sign = offset < 0 ? '-' : '+';
    if (offset < 0) offset = -offset;
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday],
                  local.tm_mday, months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, sign, offset / 60, offset % 60);
    return buffer;
}

}  // namespace records
