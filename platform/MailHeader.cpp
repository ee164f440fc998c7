/*
 * Reads decoded text, dates and a priority out of mail headers. Words and dates try a cheap way
 * first: ASCII text without "=?" comes back with just its control characters blanked, and a date
 * in the usual form is computed by hand, so GMime is called for the rest alone. DecodeHeaderText
 * groups lines into fields and passes those that need it to DecodeHeaderWords. Both ways of
 * reading a date give seconds since 1970 in UTC, which UnixToLocalDateTime turns into local time.
 */
#include "platform/MailHeader.h"

#include <cstdint>
#include <string_view>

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
    // Lower case first, since the scan below takes only small letters and hyphens: "High (urgent)"
    // gives the word "high", and "Non-Urgent" stays whole.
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
        // Stops once the number has reached three digits, so a long row of digits cannot overflow:
        // "12345" ends as 123, which is out of range like the full number.
        for (size_t i = 0; i < v.size() && v[i] >= '0' && v[i] <= '9' && n < 100; ++i) n = n * 10 + (v[i] - '0');
        // A value that starts with a digit is judged by its number alone; words after it are not
        // looked at, so "7 high" gives -1.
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
            // An empty line also ends the field, so it is never joined to the one before it.
            if (next.empty() || (next[0] != ' ' && next[0] != '\t')) break;
            ++end;
        }
        std::string unfolded;
        // Just the line breaks go; the blank or tab that starts a continuation line stays in the
        // text.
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

namespace {

// Days from 1970-01-01 to the date (proleptic Gregorian calendar).
int64_t DaysFromCivil(int64_t year, int month, int day) {
    // The year is counted from March, which puts the leap day at its end: January and February
    // belong to the year before.
    year -= month <= 2;
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    // With March as month 0, (153 * m + 2) / 5 is the number of days before month m: 0, 31, 61, 92
    // and so on.
    const int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years have 146097 days. For 1970-01-01 the year is 1969, era 4, year of era 369, day of
    // year 306 and day of era 135080; 4 * 146097 + 135080 - 719468 is 0.
    return era * 146097 + dayOfEra - 719468;
}

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // The month must be 1 to 12, as it indexes the table; the caller takes it from the month
    // names.
    return month == 2 && leap ? 29 : days[month - 1];
}

}  // namespace

namespace {

// Three characters as one number, for comparing names of days and months.
constexpr uint32_t ThreeCharacters(const char* p) {
    // The table and the text are packed the same way, so one comparison of numbers checks all
    // three letters. Case counts: "JAN" matches nothing here and goes to the library.
    return static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
           static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 16;
}

constexpr uint32_t kDayNames[] = {ThreeCharacters("Mon"), ThreeCharacters("Tue"), ThreeCharacters("Wed"),
                                  ThreeCharacters("Thu"), ThreeCharacters("Fri"), ThreeCharacters("Sat"),
                                  ThreeCharacters("Sun")};
constexpr uint32_t kMonthNames[] = {ThreeCharacters("Jan"), ThreeCharacters("Feb"), ThreeCharacters("Mar"),
                                    ThreeCharacters("Apr"), ThreeCharacters("May"), ThreeCharacters("Jun"),
                                    ThreeCharacters("Jul"), ThreeCharacters("Aug"), ThreeCharacters("Sep"),
                                    ThreeCharacters("Oct"), ThreeCharacters("Nov"), ThreeCharacters("Dec")};

}  // namespace

bool ParseCommonMailDate(std::string_view text, int64_t& unixSeconds) {
    size_t i = 0;
    const size_t n = text.size();
    auto blanks = [&] {
        const size_t start = i;
        while (i < n && (text[i] == ' ' || text[i] == '\t')) ++i;
        return i > start;
    };
    auto digit = [&](size_t at) { return at < n && text[at] >= '0' && text[at] <= '9'; };
    // Exactly `count` digits.
    auto number = [&](size_t count, int& value) __attribute__((always_inline)) {
        // On failure the index may stand in the middle of the digits; the callers give up at once.
        value = 0;
        for (size_t k = 0; k < count; ++k, ++i) {
            if (!digit(i)) return false;
            value = value * 10 + (text[i] - '0');
        }
        return true;
    };
    auto name = [&](const uint32_t* names, size_t count, int& index) {
        // Both tests are needed: with i beyond n the unsigned n - i would wrap to a huge number.
        // On failure the index stays put, which lets the weekday be optional.
        if (i > n || n - i < 3) return false;
        const uint32_t here = ThreeCharacters(text.data() + i);
        for (size_t k = 0; k < count; ++k)
            if (names[k] == here) {
                index = static_cast<int>(k);
                i += 3;
                return true;
            }
        return false;
    };
    blanks();
    int weekday = 0;
    if (name(kDayNames, 7, weekday)) {
        if (i >= n || text[i] != ',') return false;
        ++i;
        blanks();
    }
    int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0, zone = 0;
    // Looks one character ahead to take "1" as well as "01".
    if (!number(digit(i + 1) ? 2 : 1, day) || !blanks()) return false;
    if (!name(kMonthNames, 12, month) || !blanks()) return false;
    // From the table's index (0 to 11) to the calendar month that the day functions use.
    ++month;
    if (!number(4, year) || !blanks()) return false;
    // Each character is read only after the bounds test to its left has passed.
    if (!number(2, hour) || i >= n || text[i++] != ':' || !number(2, minute) || i >= n || text[i++] != ':' ||
        !number(2, second) || !blanks())
        return false;
    if (i >= n || (text[i] != '+' && text[i] != '-')) return false;
    const bool west = text[i++] == '-';
    if (!number(4, zone)) return false;
    blanks();
    // Anything behind the zone, such as "(CET)", leaves the date to the library.
    if (i != n) return false;
    if (year < 1970 || day < 1 || day > DaysInMonth(year, month) || hour > 23 || minute > 59 || second > 59 ||
        zone / 100 > 14 || zone % 100 > 59)
        return false;
    // The zone was read as one number: "+0130" is 130, so 1 * 3600 + 30 * 60 = 5400 seconds.
    const int64_t offset = (zone / 100 * 3600 + zone % 100 * 60) * (west ? -1 : 1);
    // The offset is taken off to reach UTC: 1 Jan 1970 10:00:00 +0100 gives 36000 - 3600 = 32400.
    unixSeconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - offset;
    return true;
}

bool ParseMailDateByLibrary(const std::string& text, TDateTime& local) {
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

bool ParseMailDate(const std::string& text, TDateTime& local) {
    int64_t seconds = 0;
    if (ParseCommonMailDate(text, seconds)) {
        local = UnixToLocalDateTime(seconds);
        return true;
    }
    return ParseMailDateByLibrary(text, local);
}

int HeaderPriority(const THeaderList& header) {
    // A useless value falls through like a missing one: X-Priority "9" with Importance "high"
    // gives 1.
    int p = XPriority(header.FirstValue("X-Priority"));
    if (p < 0) p = PriorityWord(header.FirstValue("Importance"));
    if (p < 0) p = PriorityWord(header.FirstValue("X-MSMail-Priority"));
    if (p < 0) p = PriorityWord(header.FirstValue("Priority"));
    return p < 0 ? 2 : p;
}

}  // namespace platform
