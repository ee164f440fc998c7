#pragma once
// Free routines of the library: versions, duplicate lines, e-mail address
// parts, SQL literals, temporary files, file sizes, names, the busy cursor
// and the connected state. The widget routines are in widgets/BWKWidgetUtils.h.
#include <cstdint>
#include <string>
#include <vector>

#include "netlib/DnsDiscovery.h"
#include "platform/DateTime.h"
#include "platform/SmtpMessage.h"

namespace netlib {

// 1 when version 1 is higher, 0 when equal, -1 when lower.
int CompareVersion(int major1, int minor1, int major2, int minor2);
int CompareVersion(int major1, int minor1, int release1, int major2, int minor2, int release2);

// The target is cleared, then gets the source's sender, reply-to address,
// priority, subject and body; recipients and other header fields are not copied.
void CopyIDMessage(const platform::TSmtpMessage& source, platform::TSmtpMessage& target);

// Removes every line equal to an earlier one (exact comparison); the rest
// keep their order.
void DeleteUnsortedStringsDupItems(std::vector<std::string>& lines);

// Nested busy periods: the first on shows the busy cursor, the last off
// restores the normal one. Calls must be paired.
void DoBusy(bool busy);

std::string ExtractFileNameNoExt(const std::string& path);
// Below 1024: the number alone; else kilobytes with one or two decimals and "KB".
std::string FileSizeToStr(int64_t size);
// 0 when the file cannot be opened or its size read.
int64_t GetFileSize(const std::string& path);

std::string GetEmailAddressItemAddress(const std::string& text);
std::string GetEmailAddressItemName(const std::string& text);
std::string GetEmailAddressItemText(const std::string& name, const std::string& address);
bool IsValidEmailAddress(const std::string& text);

// Both parts trimmed; one alone when the other is empty; East Asian names
// (the last name ending or the first name beginning with a wide character)
// as last name then first name without a blank.
std::string GetFullName(const std::string& firstName, const std::string& lastName);
std::string GetInIntegerCondition(const std::vector<int>& values);

// Creates a new empty file (mode 0600) with a unique name in the temporary
// folder and returns its path; the prefix defaults to the program's name.
// "" when no file could be made.
std::string GetTemporaryFileName(const std::string& prefix = "");

// Whether the internet can be reached (NetworkManager's connectivity, else an
// interface that is up and not loopback).
bool InternetConnectionOnline();

std::string LocalBoolToStr(bool value);
int64_t MakeInt64(uint32_t low, int32_t high);

// SQL literals: currency with four decimals; a date as #m/d/yyyy#; a text
// quoted with its quotes doubled; a flag as True or False.
std::string SQLCurrStr(double value);
std::string SQLStr(platform::TDateTime date);
std::string SQLStr(const std::string& text);
std::string SQLStr(const char* text);
std::string SQLStr(bool value);

}  // namespace netlib
