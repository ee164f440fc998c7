#include "platform/TextCase.h"

#include <QString>
#include <QStringDecoder>

#include "platform/AsciiText.h"
#include "platform/QtText.h"

namespace platform {

bool Utf8ToQString(const std::string& text, QString& out) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

bool AnsiSameText(const std::string& a, const std::string& b) {
    QString x, y;
    if (Utf8ToQString(a, x) && Utf8ToQString(b, y)) return x.compare(y, Qt::CaseInsensitive) == 0;
    return SameText(a, b);
}

std::string AnsiUpperCase(const std::string& text) {
    QString u;
    if (!Utf8ToQString(text, u)) return UpperCase(text);
    return u.toUpper().toStdString();
}

std::string AnsiLowerCase(const std::string& text) {
    QString u;
    if (!Utf8ToQString(text, u)) return LowerCase(text);
    return u.toLower().toStdString();
}

std::string AnsiFoldCase(const std::string& text) {
    QString u;
    if (!Utf8ToQString(text, u)) return LowerCase(text);
    return u.toCaseFolded().toStdString();
}

}  // namespace platform
