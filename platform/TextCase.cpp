#include "platform/TextCase.h"

#include <QString>
#include <QStringDecoder>

#include "platform/AsciiText.h"
#include "platform/Utf8.h"

namespace platform {

namespace {

bool ToUnicode(const std::string& text, QString& out) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

}  // namespace

bool AnsiSameText(const std::string& a, const std::string& b) {
    QString x, y;
    if (ToUnicode(a, x) && ToUnicode(b, y)) return x.compare(y, Qt::CaseInsensitive) == 0;
    return SameText(a, b);
}

std::string AnsiUpperCase(const std::string& text) {
    QString u;
    if (!ToUnicode(text, u)) return UpperCase(text);
    return u.toUpper().toStdString();
}

std::string AnsiLowerCase(const std::string& text) {
    QString u;
    if (!ToUnicode(text, u)) return LowerCase(text);
    return u.toLower().toStdString();
}

std::string AnsiFoldCase(const std::string& text) {
    QString u;
    if (!ToUnicode(text, u)) return LowerCase(text);
    return u.toCaseFolded().toStdString();
}

}  // namespace platform
