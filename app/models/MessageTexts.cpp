#include "platform/QtText.h"
#include "app/models/MessageTexts.h"

#include <QDate>
#include <QTime>
#include <QLocale>

#include "app/AppTexts.h"
#include "platform/MailAddress.h"

namespace app::models {

namespace messagetexts {

std::string SenderText(const std::string& from, int mode) {
    if (mode == smWhole) return from;
    platform::TMailAddress address;
    std::string part;
    if (platform::ParseAddress(from, address)) part = mode == smAddress ? address.address : address.name;
    return part.empty() ? from : part;
}

QString SizeText(uint32_t size) {
    if (size == UnknownSize) return platform::LoadQStr(sUnknownSize);
    return QString::number(size);
}

namespace {
// The date and the time of day as they stand: no zone is looked up (a
// QDateTime of local time takes the C library's time-zone lock, which a
// check thread may hold while others keep it from the processor).
QDate ToQDate(platform::TDateTime date) {
    int year, month, day;
    platform::DecodeDate(date, year, month, day);
    return QDate(year, month, day);
}

QTime ToQTime(platform::TDateTime time) {
    int hour, minute, second, msec;
    platform::DecodeTime(time, hour, minute, second, msec);
    return QTime(hour, minute, second);
}
}  // namespace

QString DateText(platform::TDateTime date) {
    const QLocale locale;
    return locale.toString(ToQDate(date), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(ToQTime(date), QLocale::ShortFormat);
}

QString ShortTimeText(platform::TDateTime time) { return QLocale().toString(ToQTime(time), QLocale::ShortFormat); }

int64_t DateMinute(platform::TDateTime date) {
    int year, month, day, hour, minute, second, msec;
    platform::DecodeDate(date, year, month, day);
    platform::DecodeTime(date, hour, minute, second, msec);
    return ((static_cast<int64_t>(year) * 13 + month) * 32 + day) * 1440 + hour * 60 + minute;
}

}  // namespace messagetexts

}  // namespace app::models
