#include "platform/QtText.h"
#include "app/models/MessageTexts.h"

#include <QDateTime>
#include <QLocale>

#include "app/AppTexts.h"
#include "platform/MailAddress.h"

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
QDateTime ToQDateTime(platform::TDateTime date) {
    int year, month, day, hour, minute, second, msec;
    platform::DecodeDate(date, year, month, day);
    platform::DecodeTime(date, hour, minute, second, msec);
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}
}  // namespace

QString DateText(platform::TDateTime date) {
    const QDateTime value = ToQDateTime(date);
    const QLocale locale;
    return locale.toString(value.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           locale.toString(value.time(), QLocale::ShortFormat);
}

QString ShortTimeText(platform::TDateTime time) {
    return QLocale().toString(ToQDateTime(time).time(), QLocale::ShortFormat);
}

int64_t DateMinute(platform::TDateTime date) {
    int year, month, day, hour, minute, second, msec;
    platform::DecodeDate(date, year, month, day);
    platform::DecodeTime(date, hour, minute, second, msec);
    return ((static_cast<int64_t>(year) * 13 + month) * 32 + day) * 1440 + hour * 60 + minute;
}

}  // namespace messagetexts
