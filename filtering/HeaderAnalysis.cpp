/*
 * Reads facts out of mail header values: dates, addresses or their user and domain halves, and the
 * hosts and countries named in Received lines. Extraction by type or by name clears the list, then
 * parses From, Sender, Reply-To, To and Cc as addresses and scans the other address-bearing kinds
 * for tokens around an "@". Received values go through a chain: pick lines by kind code, cut each
 * at its first ";", split the rest into tokens and sort those into addresses, hosts and countries.
 * SplitReceivedLines gives the same lines and addresses as views, so the caller's text must stay
 * alive. The functions share only constant tables and keep no state between calls.
 */
#include "filtering/HeaderAnalysis.h"

#include <cctype>
#include <cstring>
#include <string_view>

#include "platform/AsciiText.h"
#include "platform/MailAddress.h"
#include "platform/MailHeader.h"
#include "platform/Utf8.h"
#include "records/SharedProcs.h"

using records::GetEmailDomain;
using records::GetEmailUser;
using records::IsEmailAddress;

using namespace platform;

namespace filtering {

namespace {

// The position in this table is the kind code minus one, so "From" at index 9 is code 10.
// Reordering or inserting a name shifts the codes after it and breaks the HeaderType constants and
// the bare numbers in HeaderTypeHasAddresses.
const char* const kHeaderTypeNames[HeaderTypeCount] = {
    "Cc", "Comments", "Content-Length", "Content-Type", "Content-Transfer-Encoding", "Date", "Delivered-To",
    "Encrypted", "Errors-To", "From", "In-Reply-To", "Keywords", "Message-Id", "MIME-Version", "Organization",
    "Priority", "Received", "Received(Only First)", "Received(Except First)", "References", "Reply-To",
    "Return-Path", "Sender", "Status", "Subject", "To", "X-Complain-To", "X-Advertisement",
    "X-Authentication-Warning", "X-BulkEmail", "X-Distribution", "X-Info", "X-Loop", "X-Mailer",
    "X-MIME-Autoconverted", "X-Removal", "X-Sender", "X-Uidl"};

// The characters that separate the tokens of a header text.
struct TDelimiters {
    // Indexed by byte value, hence the unsigned char casts at each lookup: a plain char above 127
    // may be negative. "@", "." and ";" are not in the set, so they stay inside tokens.
    bool is[256] = {};
    constexpr TDelimiters() {
        for (const char* c = "<>()[]/,: \t\r\n\"'="; *c; ++c) is[static_cast<unsigned char>(*c)] = true;
    }
};
constexpr TDelimiters kDelimiters;

// Calls visit(token) for each run of characters that are no delimiters, in
// order, without copying them.
template <class TVisit>
void ForEachToken(std::string_view text, TVisit visit) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p < end) {
        while (p < end && kDelimiters.is[static_cast<unsigned char>(*p)]) ++p;
        const char* start = p;
        while (p < end && !kDelimiters.is[static_cast<unsigned char>(*p)]) ++p;
        // Delimiters at the end of the text leave an empty run here, which is not reported.
        if (p > start) visit(std::string_view(start, static_cast<size_t>(p - start)));
    }
}

// Adds at most one entry: the whole address when both parts are wanted, one half when only one
// flag is set, nothing when neither is. An address that fails IsEmailAddress is dropped silently.
void AddAddress(const std::string& address, TStringList& list, bool user, bool domain) {
    if (!IsEmailAddress(address)) return;
    if (user && domain) list.push_back(address);
    else if (user) list.push_back(GetEmailUser(address));
    else if (domain) list.push_back(GetEmailDomain(address));
}

void FromAddressList(const std::string& value, TStringList& list, bool user, bool domain) {
    for (const auto& a : ParseAddressList(value)) AddAddress(a.address, list, user, domain);
}

void FromSingleAddress(const std::string& value, TStringList& list, bool user, bool domain) {
    TMailAddress a;
    if (ParseAddress(value, a)) AddAddress(a.address, list, user, domain);
}

}  // namespace

// A result of 0 counts as no date, even when ParseMailDate reports success.
bool IsValidDateField(std::string_view text) {
    // The common form has a year from 1970, whose local time is never 0:
    // it needs no conversion to local time.
    int64_t seconds = 0;
    if (platform::ParseCommonMailDate(text, seconds)) return true;
    TDateTime dt = 0;
    return ParseMailDate(std::string(text), dt) && dt != 0;
}

// The caller can't tell a failed parse from a message dated now; IsValidDateField applies the same
// test for zero and gives that answer.
TDateTime DateFieldToLocalTime(const std::string& text) {
    TDateTime dt = 0;
    if (ParseMailDate(text, dt) && dt != 0) return dt;
    return Now();
}

// The list is cleared first, so an empty value or a kind without addresses leaves it empty rather
// than holding an earlier result.
void ExtractAddressesByType(uint8_t code, const std::string& value, TStringList& list, bool user, bool domain) {
    list.clear();
    if (value.empty()) return;
    switch (code) {
        case HeaderTypeCc:
        case HeaderTypeTo:
            FromAddressList(value, list, user, domain);
            return;
        case HeaderTypeFrom:
        case HeaderTypeReplyTo:
        case HeaderTypeSender:
            FromSingleAddress(value, list, user, domain);
            return;
        default: {
            bool hasAddresses, hasDomains;
            // The flags are narrowed to what the kind can offer. For Message-Id, hasAddresses is
            // false and hasDomains true, so a request for users alone yields nothing and a request
            // for both yields the domains.
            if (HeaderTypeHasAddresses(code, hasAddresses, hasDomains))
                ExtractAddressesFromText(hasAddresses, value, list, user && hasAddresses, domain && hasDomains);
        }
    }
}

void ExtractAddressesByName(const std::string& name, const std::string& value, TStringList& list, bool user,
                            bool domain) {
    list.clear();
    if (value.empty()) return;
    // The comparisons below are against lower-case literals, so the name has to be lowered first.
    std::string n = LowerCase(name);
    if (n == "from" || n == "sender" || n == "reply-to") {
        FromSingleAddress(value, list, user, domain);
    } else if (n == "to" || n == "cc") {
        FromAddressList(value, list, user, domain);
    } else {
        bool hasAddresses, hasDomains;
        if (HeaderNameHasAddresses(n, hasAddresses, hasDomains))
            ExtractAddressesFromText(hasAddresses, value, list, user && hasAddresses, domain && hasDomains);
    }
}

void ExtractAddressesFromText(bool kindHasAddresses, const std::string& text, TStringList& list, bool user,
                              bool domain) {
    ForEachToken(text, [&](std::string_view token) {
        size_t at = token.find('@');
        if (at == std::string_view::npos || token.find('.', at + 1) == std::string_view::npos) return;
        const std::string_view u = token.substr(0, at), d = token.substr(at + 1);
        if (kindHasAddresses) {
            if (user && domain) list.emplace_back(token);
            else if (user) list.emplace_back(u);
            else if (domain) list.emplace_back(d);
        } else if (domain) {
            // Kinds such as Message-Id have an identifier before the "@", not a mailbox, so only
            // the right half is given out, whatever the user flag says.
            list.emplace_back(d);
        }
    });
}

bool GetReceivedTypeCode(const std::string& name, uint8_t& code) {
    if (SameText(name, "received")) code = HeaderTypeReceived;
    else if (SameText(name, "received(only first)")) code = HeaderTypeReceivedOnlyFirst;
    else if (SameText(name, "received(except first)")) code = HeaderTypeReceivedExceptFirst;
    else {
        // The code is set on failure too, so it never keeps a stale value.
        code = NotAReceivedType;
        return false;
    }
    return true;
}

bool HeaderTypeHasAddresses(uint8_t code, bool& hasAddresses, bool& hasDomains) {
    hasAddresses = hasDomains = false;
    switch (code) {
        // These codes are the same kinds that HeaderNameHasAddresses lists by name, with 0
        // standing for "messagetext". A kind added to one must be added to the other, or
        // extraction by type and by name will disagree.
        case 0: case 1: case 7: case 9: case 10: case 17: case 18: case 19: case 21: case 22: case 23: case 26:
        case 27:
            hasAddresses = hasDomains = true;
            return true;
        case HeaderTypeMessageId:
            hasDomains = true;
            return true;
        default:
            return false;
    }
}

bool HeaderNameHasAddresses(const std::string& name, bool& hasAddresses, bool& hasDomains) {
    static const char* const both[] = {"messagetext", "cc", "delivered-to", "errors-to", "from", "received",
                                       "received(only first)", "received(except first)", "reply-to",
                                       "return-path", "sender", "to", "x-complain-to"};
    hasAddresses = hasDomains = false;
    std::string n = LowerCase(name);
    for (const char* b : both) {
        if (n == b) {
            hasAddresses = hasDomains = true;
            return true;
        }
    }
    if (n == "message-id") {
        hasDomains = true;
        return true;
    }
    return false;
}

void FillHeaderTypeNames(TStringList& list) {
    list.assign(std::begin(kHeaderTypeNames), std::end(kHeaderTypeNames));
}

std::string HeaderTypeName(uint8_t code) {
    // Codes start at 1 while the table starts at 0. The lower bound also keeps code 0, the message
    // text, from reading before the table.
    return code >= 1 && code <= HeaderTypeCount ? kHeaderTypeNames[code - 1] : "";
}

std::string SelectReceivedLines(uint8_t code, const std::string& text) {
    return std::string(SelectReceivedText(code, text));
}

// The first hop is the bottom line, since each relay puts its Received line on top. For
// "A\r\nB\r\nC", only-first gives "C" and except-first gives "A\r\nB". A text of one line is
// returned whole for either code. The view is valid only as long as the text behind it.
std::string_view SelectReceivedText(uint8_t code, std::string_view text) {
    if (code != HeaderTypeReceivedOnlyFirst && code != HeaderTypeReceivedExceptFirst) return text;
    size_t lf = text.rfind('\n');
    if (lf == std::string_view::npos) return text;
    if (code == HeaderTypeReceivedOnlyFirst) return text.substr(lf + 1);
    size_t end = lf;
    // Cutting at the LF alone would leave the CR of a CRLF pair on the last kept line.
    if (end > 0 && text[end - 1] == '\r') --end;
    return text.substr(0, end);
}

bool ReceivedLineDateValid(std::string_view line) {
    const size_t semicolon = line.find(';');
    return semicolon == std::string_view::npos || IsValidDateField(TrimmedView(line.substr(semicolon + 1)));
}

namespace {

// Visits each line of the text (CRLF or LF ends a line; a text that ends
// with one has an empty last line) without copying it; a visit that answers
// false ends the walk.
template <class TVisit>
void ForEachLine(std::string_view text, TVisit visit) {
    size_t start = 0;
    // "<=" rather than "<" lets an empty text, or the end after a final LF, still count as one
    // empty line. This keeps the line count in step with SelectReceivedText, which also takes what
    // follows the last LF as a line.
    while (start <= text.size()) {
        const size_t lf = text.find('\n', start);
        std::string_view line = text.substr(start, lf == std::string_view::npos ? std::string_view::npos : lf - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!visit(line) || lf == std::string_view::npos) break;
        start = lf + 1;
    }
}

// StripReceivedDates; the dates are read only with checkDates (else the
// result is true).
bool StripReceivedDates(const std::string& text, std::string& stripped, bool checkDates) {
    bool valid = true;
    stripped.clear();
    bool first = true;
    ForEachLine(text, [&](std::string_view line) {
        // Once one date has failed, the later ones are no longer parsed, but the walk goes on
        // because every line is still needed in the stripped text.
        if (checkDates && valid && !ReceivedLineDateValid(line)) valid = false;
        line = line.substr(0, line.find(';'));
        // Lines are joined again with CRLF even if the input used a bare LF. The break also keeps
        // the last token of one line apart from the first of the next.
        if (!first) stripped += "\r\n";
        first = false;
        stripped += line;
        return true;
    });
    return valid;
}

}  // namespace

bool StripReceivedDates(const std::string& text, std::string& stripped) {
    return StripReceivedDates(text, stripped, true);
}

void ReceivedDatesValid(uint8_t code, const std::string& text, bool& valid) {
    // What StripReceivedDates answers, without making the stripped text:
    // every line's date after its first ";" is read until one is no date.
    const bool all = code != HeaderTypeReceivedOnlyFirst && code != HeaderTypeReceivedExceptFirst;
    // The copy must live as long as the view taken of it below, so it is a named local. When all
    // lines count, no copy is made.
    const std::string selected = all ? std::string() : SelectReceivedLines(code, text);
    const std::string_view lines = all ? std::string_view(text) : std::string_view(selected);
    valid = true;
    ForEachLine(lines, [&valid](std::string_view line) {
        // Plain assignment is enough: a false ends the walk at once, so the final value is true
        // only if each line passed.
        valid = ReceivedLineDateValid(line);
        return valid;
    });
}

bool IsDigitsAndDots(const std::string& token) {
    if (token.empty()) return false;
    for (char c : token)
        if (c != '.' && !std::isdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

bool IsIpAddressToken(const std::string& token) {
    // The first four dot-separated fields must be numbers 0-255; what
    // follows a fourth field is not looked at.
    size_t start = 0;
    for (int field = 0; field < 4; ++field) {
        size_t dot = token.find('.', start);
        std::string part = token.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // The limit of three digits also keeps std::stoi within range. An empty field, as in
        // "1..2.3", is refused here.
        if (part.empty() || part.size() > 3) return false;
        for (char c : part)
            if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        if (std::stoi(part) > 255) return false;
        if (field < 3) {
            // Fewer than four fields is no address: "8.12.9" fails at its third field, where no
            // dot follows.
            if (dot == std::string::npos) return false;
            start = dot + 1;
        }
    }
    return true;
}

namespace {

// Whether a token (one with an "@") is what the Received analysis takes for
// an address: a "." follows its "@".
bool IsReceivedAddress(std::string_view token) {
    const size_t at = token.find('@');
    return at != std::string_view::npos && token.find('.', at + 1) != std::string_view::npos;
}

}  // namespace

// Sorts each token by shape. One with an "@" is an address, whose domain also becomes a host, or
// is dropped if no "." follows the "@". One without a "." is ignored. Digits and dots count as a
// host only if they form an IP address, so "8.12.9" is discarded. What remains is a host name.
// Repeated values are kept.
void AnalyzeReceivedText(const std::string& text, TStringList& addresses, TStringList& hosts, TStringList& countries) {
    addresses.clear();
    hosts.clear();
    countries.clear();
    ForEachToken(text, [&](std::string_view view) {
        if (view.find('@') != std::string_view::npos) {
            if (IsReceivedAddress(view)) {
                hosts.emplace_back(view.substr(view.find('@') + 1));
                addresses.emplace_back(view);
            }
            return;
        }
        if (view.find('.') == std::string_view::npos) return;
        const std::string token(view);
        if (IsDigitsAndDots(token)) {
            if (IsIpAddressToken(token)) hosts.push_back(token);
            return;
        }
        hosts.push_back(token);
        size_t n = token.size();
        // A dot followed by two ASCII letters at the end is read as a country: "mail.example.de"
        // adds "de", while "example.com" adds none. The checks against 128 keep out bytes that the
        // current locale may class as letters.
        if (n >= 3 && token[n - 3] == '.' && std::isalpha(static_cast<unsigned char>(token[n - 2])) &&
            std::isalpha(static_cast<unsigned char>(token[n - 1])) &&
            static_cast<unsigned char>(token[n - 2]) < 128 && static_cast<unsigned char>(token[n - 1]) < 128)
            countries.push_back(LowerCase(token.substr(n - 2)));
    });
}

void AnalyzeReceivedField(uint8_t code, const std::string& text, TStringList& addresses, TStringList& hosts,
                          TStringList& countries) {
    std::string stripped;
    // The lines are chosen before the dates are cut, and the date check is off because its result
    // is not used here.
    StripReceivedDates(SelectReceivedLines(code, text), stripped, false);
    AnalyzeReceivedText(stripped, addresses, hosts, countries);
}

void SplitReceivedLines(std::string_view value, std::vector<TReceivedLine>& lines,
                        std::vector<std::string_view>& addresses) {
    lines.clear();
    addresses.clear();
    ForEachLine(value, [&](std::string_view text) {
        TReceivedLine& line = lines.emplace_back();
        line.Text = text;
        const size_t semicolon = text.find(';');
        // The tokens end at line breaks, so the lines' tokens are those of
        // the text with the dates stripped. Only a token with an "@" can be
        // an address: the tokens around each "@", in order, each once.
        line.FirstAddress = addresses.size();
        const std::string_view before = text.substr(0, semicolon);
        size_t from = 0;
        for (size_t at = before.find('@'); at != std::string_view::npos; at = before.find('@', from)) {
            size_t start = at, end = at + 1;
            while (start > 0 && !kDelimiters.is[static_cast<unsigned char>(before[start - 1])]) --start;
            while (end < before.size() && !kDelimiters.is[static_cast<unsigned char>(before[end])]) ++end;
            const std::string_view token = before.substr(start, end - start);
            if (IsReceivedAddress(token)) addresses.push_back(token);
            from = end;
        }
        line.EndAddress = addresses.size();
        return true;
    });
}

// Gives a half-open range. With three lines, only-first is 2 to 3 and except-first is 0 to 2.
// Fewer than two lines are kept whole, matching SelectReceivedText.
void SelectReceivedLineRange(uint8_t code, size_t lineCount, size_t& first, size_t& end) {
    first = 0;
    end = lineCount;
    if (lineCount < 2) return;
    if (code == HeaderTypeReceivedOnlyFirst) first = lineCount - 1;
    else if (code == HeaderTypeReceivedExceptFirst) end = lineCount - 1;
}

// Reads the top line, the one added by the most recent relay. A line without a ";" or with an
// unreadable date gives the current time.
TDateTime GetReceivedDate(const std::string& value) {
    std::string first = value.substr(0, value.find('\n'));
    size_t semicolon = first.find(';');
    if (semicolon == std::string::npos) return Now();
    return DateFieldToLocalTime(Trim(first.substr(semicolon + 1)));
}

std::string GetFileNameParameter(const std::string& text) {
    size_t at = LowerCase(text).find("filename=");
    if (at == std::string::npos) return "";
    // The offset was found in the lower-cased copy but is applied to the original to keep the
    // name's case, so LowerCase must not change the length. 9 is the length of "filename=".
    std::string value = text.substr(at + 9);
    // The parameter ends at its semicolon, or at the end of its line when the
    // text holds further header lines.
    value = Trim(value.substr(0, value.find_first_of(";\r\n")));
    // Each end is tested separately, so an unpaired quote is removed too. A value that is one lone
    // quote is empty after the first step, hence the second empty check.
    if (!value.empty() && (value.front() == '"' || value.front() == '\'')) value.erase(0, 1);
    if (!value.empty() && (value.back() == '"' || value.back() == '\'')) value.pop_back();
    value = Trim(value);
    if (value.empty()) return value;
    size_t cut = value.find_last_of("\\:");
    // Forward slashes name folders as well, so a name never carries a path.
    size_t slash = value.rfind('/');
    if (slash != std::string::npos && (cut == std::string::npos || slash > cut)) cut = slash;
    // Cuts after whichever separator comes last: "C:\docs\a.txt" gives "a.txt", and a value that
    // ends in a separator gives an empty name.
    return cut == std::string::npos ? value : value.substr(cut + 1);
}

}  // namespace filtering
