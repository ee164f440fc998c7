#pragma once
// Date-times as the stored data keeps them: a double counting days since
// 1899-12-30, its fraction giving the time of day (for days before that date
// the fraction still counts forward from midnight).
#include <cstdint>
#include <ctime>
#include <string>

namespace platform {

using TDateTime = double;

constexpr TDateTime kMinDate = -693593.0;   // 0001-01-01
constexpr TDateTime kMaxDate = 2958465.0;   // 9999-12-31

// Whether the value is a date-time of a day from kMinDate to kMaxDate.
// Every decoding below takes any other value (a damaged stored date, not a
// number, an infinity) as no date: its parts are 0, never cast.
bool IsDateInRange(TDateTime dt);

// False (and dt unchanged) when the parts do not form a date or time.
bool TryEncodeDate(int year, int month, int day, TDateTime& dt);
bool TryEncodeTime(int hour, int minute, int second, int msec, TDateTime& dt);
TDateTime EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
// Out of range: 0, 0, 0.
void DecodeDate(TDateTime dt, int& year, int& month, int& day);
// Out of range: 0, 0, 0, 0.
void DecodeTime(TDateTime dt, int& hour, int& minute, int& second, int& msec);
// 1 = Sunday ... 7 = Saturday; 0 out of range.
int DayOfWeek(TDateTime dt);

// Local wall-clock time now.
TDateTime Now();
TDateTime Date();  // today, midnight

// Conversions between seconds since the Unix epoch and local or UTC date-times.
TDateTime UnixToLocalDateTime(int64_t seconds);
TDateTime UnixToUtcDateTime(int64_t seconds);
int64_t LocalDateTimeToUnix(TDateTime dt);

// The program's date and time texts: "yyyy-mm-dd hh:nn:ss", "yyyy-mm-dd", "hh:nn:ss".
std::string DateTimeToStr(TDateTime dt);
std::string DateToStr(TDateTime dt);
std::string TimeToStr(TDateTime dt);
// The short time of day: "hh:nn".
std::string ShortTimeToStr(TDateTime dt);
// Parses the forms DateTimeToStr, DateToStr and TimeToStr write (and "hh:nn").
bool TryStrToDateTime(const std::string& text, TDateTime& dt);

}  // namespace platform
