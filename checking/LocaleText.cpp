#include "checking/LocaleText.h"

#include <QString>

#include "platform/QtText.h"

namespace checking {

namespace {
QString ToQString(const std::string& s) {
    QString text;
    if (platform::Utf8ToQString(s, text)) return text;
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
}  // namespace

int LocaleCompareText(const std::string& a, const std::string& b) {
    if (a == b) return 0;
    QString qa = ToQString(a), qb = ToQString(b);
    int byFold = QString::compare(qa, qb, Qt::CaseInsensitive);
    if (byFold == 0) return 0;
    int byLocale = QString::localeAwareCompare(qa.toCaseFolded(), qb.toCaseFolded());
    return byLocale != 0 ? byLocale : byFold;
}

}  // namespace checking
