#pragma once
// Meaning read out of header values: dates, addresses by header kind, the
// header kinds the header filters offer, what Received lines say (relays,
// hosts and IP addresses, country domains, the last hop's date) and the file
// name of a "filename=" parameter. Pure functions.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/DateTime.h"

namespace filtering {

using TStringList = std::vector<std::string>;

// Header kind codes: 0 the message text, 1-38 the names of FillHeaderTypeNames.
constexpr uint8_t HeaderTypeMessageText = 0;
constexpr uint8_t HeaderTypeCc = 1;
constexpr uint8_t HeaderTypeComments = 2;
constexpr uint8_t HeaderTypeFrom = 10;
constexpr uint8_t HeaderTypeMessageId = 13;
constexpr uint8_t HeaderTypeReceived = 17;
constexpr uint8_t HeaderTypeReceivedOnlyFirst = 18;
constexpr uint8_t HeaderTypeReceivedExceptFirst = 19;
constexpr uint8_t HeaderTypeReplyTo = 21;
constexpr uint8_t HeaderTypeSender = 23;
constexpr uint8_t HeaderTypeTo = 26;
constexpr uint8_t HeaderTypeCount = 38;
constexpr uint8_t NotAReceivedType = 255;

bool IsValidDateField(std::string_view text);
// The local time of an RFC 822 date; the current time when it does not parse.
platform::TDateTime DateFieldToLocalTime(const std::string& text);

void ExtractAddressesByType(uint8_t code, const std::string& value, TStringList& list, bool user, bool domain);
void ExtractAddressesByName(const std::string& name, const std::string& value, TStringList& list, bool user,
                            bool domain);
void ExtractAddressesFromText(bool kindHasAddresses, const std::string& text, TStringList& list, bool user,
                              bool domain);

bool GetReceivedTypeCode(const std::string& name, uint8_t& code);
bool HeaderTypeHasAddresses(uint8_t code, bool& hasAddresses, bool& hasDomains);
bool HeaderNameHasAddresses(const std::string& name, bool& hasAddresses, bool& hasDomains);
void FillHeaderTypeNames(TStringList& list);
// The name of a kind code 1-38 ("" for others).
std::string HeaderTypeName(uint8_t code);

std::string SelectReceivedLines(uint8_t code, const std::string& text);
// The same as a view into the text.
std::string_view SelectReceivedText(uint8_t code, std::string_view text);
bool StripReceivedDates(const std::string& text, std::string& stripped);
void ReceivedDatesValid(uint8_t code, const std::string& text, bool& valid);
// Whether one Received line's date (what follows its first ";") is valid; a
// line without a ";" has no date to check.
bool ReceivedLineDateValid(std::string_view line);
void AnalyzeReceivedText(const std::string& text, TStringList& addresses, TStringList& hosts, TStringList& countries);
void AnalyzeReceivedField(uint8_t code, const std::string& text, TStringList& addresses, TStringList& hosts,
                          TStringList& countries);
platform::TDateTime GetReceivedDate(const std::string& value);

// One line of a Received value as the analysis reads it (CR LF or LF ends
// a line): a view of it without its line break, and its addresses, which
// are the addresses AnalyzeReceivedText finds in it before its date (what
// follows its first ";").
struct TReceivedLine {
    std::string_view Text;
    size_t FirstAddress = 0, EndAddress = 0;  // in the address list
};
// The lines of the value, and the addresses of each in one list, as views
// into the value (which must outlive them).
void SplitReceivedLines(std::string_view value, std::vector<TReceivedLine>& lines,
                        std::vector<std::string_view>& addresses);
// The lines SelectReceivedLines(code) keeps, as a range of the lines above:
// every line unless the code takes the first hop only (the last line) or
// all but the first hop (all but the last line) of a value of several.
void SelectReceivedLineRange(uint8_t code, size_t lineCount, size_t& first, size_t& end);
bool IsDigitsAndDots(const std::string& token);
bool IsIpAddressToken(const std::string& token);

std::string GetFileNameParameter(const std::string& text);

}  // namespace filtering
