#pragma once
// The texts the message list and the preview show for a stored message.
#include <cstdint>
#include <string>

#include <QString>

#include "platform/DateTime.h"

namespace app::models {

namespace messagetexts {

// The size a record keeps when the server gave none.
constexpr uint32_t UnknownSize = 0xFFFFFFFFu;

// Sender display modes ("ShowEmailAddressItemType").
enum TSenderMode : uint8_t { smName = 0, smAddress = 1, smWhole = 2 };

// The From value shown by the mode: its display name, its address or the
// whole value; the whole value stands in for an empty part (and for a value
// that holds no address at all).
std::string SenderText(const std::string& from, int mode);
// The size in bytes, or "Unknown".
QString SizeText(uint32_t size);
// The system's short date format, a blank and its short time format.
QString DateText(platform::TDateTime date);
// The time of day in the system's short time format ("9:15 AM", "09:15").
QString ShortTimeText(platform::TDateTime time);
// The date-time cut to the minute that DateText shows, as a number that
// orders like the date (0001-01-01 00:00 is 0).
int64_t DateMinute(platform::TDateTime date);

}  // namespace messagetexts

}  // namespace app::models
