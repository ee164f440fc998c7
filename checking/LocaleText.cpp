/*
 * Compares two texts ignoring case, with the locale deciding the order.
 */
#include "checking/LocaleText.h"

#include <QString>

#include "platform/QtText.h"

namespace checking {

int LocaleCompareText(const std::string& a, const std::string& b) {
    if (a == b) return 0;
    QString qa = platform::StoredTextToQString(a), qb = platform::StoredTextToQString(b);
    int byFold = QString::compare(qa, qb, Qt::CaseInsensitive);
    if (byFold == 0) return 0;
    int byLocale = QString::localeAwareCompare(qa.toCaseFolded(), qb.toCaseFolded());
    // If the locale ties texts that differ after folding, the fold order decides, so they never
    // compare as equal.
    return byLocale != 0 ? byLocale : byFold;
}

}  // namespace checking
