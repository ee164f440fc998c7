/*
 * Converts stored 8-bit texts to Qt strings and maps or compares their case. Each case function
 * tests for valid UTF-8 first: valid text goes through Qt's Unicode rules, anything else falls
 * back to the ASCII helpers. Bidirectional control characters can be made visible as marks and
 * turned back.
 */
#include "platform/TextCase.h"

#include <QString>
#include <algorithm>
#include <QStringDecoder>
#include <string_view>

#include "platform/AsciiText.h"
#include "platform/QtText.h"
#include "platform/Utf8.h"

namespace platform {

bool Utf8ToQString(const std::string& text, QString& out) {
    // Stateless makes a sequence cut off by the text's end an error at once, instead of bytes held
    // over for a next call.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    out = decoder.decode(QByteArrayView(text.data(), static_cast<qsizetype>(text.size())));
    return !decoder.hasError();
}

QString StoredTextToQString(const std::string& text) {
    const auto size = static_cast<qsizetype>(text.size());
    // Latin-1 gives every byte a character, so text that is not UTF-8 still shows in full.
    return IsValidUtf8(text) ? QString::fromUtf8(text.data(), size) : QString::fromLatin1(text.data(), size);
}

namespace {
bool IsBidiControl(char16_t u) { return (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069); }
}  // namespace

QString ShowBidiControls(const QString& text) {
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return IsBidiControl(c.unicode()); })) return text;
    QString shown;
    shown.reserve(text.size() + 16);
    for (QChar c : text) {
        // U+202E, which would reverse the display of what follows, becomes the eight characters
        // [U+202E].
        if (IsBidiControl(c.unicode()))
            shown += QStringLiteral("[U+%1]").arg(QString::number(c.unicode(), 16).toUpper());
        else
            shown += c;
    }
    return shown;
}

QString ShownText(const std::string& text) { return ShowBidiControls(StoredTextToQString(text)); }

QString RestoreBidiControls(const QString& text) {
    if (!text.contains(QStringLiteral("[U+"))) return text;
    QString restored = text;
    // The same nine code points that IsBidiControl accepts; a change to one list needs the other
    // changed too.
    for (char16_t u : {0x202A, 0x202B, 0x202C, 0x202D, 0x202E, 0x2066, 0x2067, 0x2068, 0x2069})
        restored.replace(QStringLiteral("[U+%1]").arg(QString::number(u, 16).toUpper()), QString(QChar(u)));
    return restored;
}

bool AnsiSameText(const std::string& a, const std::string& b) {
    QString x, y;
    // One invalid side is enough to send the pair to the ASCII comparison.
    if (Utf8ToQString(a, x) && Utf8ToQString(b, y)) return x.compare(y, Qt::CaseInsensitive) == 0;
    return SameText(a, b);
}

std::string AnsiUpperCase(const std::string& text) {
    QString u;
    if (!Utf8ToQString(text, u)) return UpperCase(text);
    // The result can be longer than the input: "ß" becomes "SS".
    return u.toUpper().toStdString();
}

std::string AnsiLowerCase(const std::string& text) {
    // Mail is mostly ASCII: only the runs of other characters go through
    // Qt's Unicode tables. Lower-casing maps each character on its own, so
    // the runs give what the whole text would.
    if (!IsValidUtf8(text)) return LowerCase(text);
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        size_t end = at;
        // Every byte of a multi-byte sequence is 0x80 or above, so a run never splits one: "AÉB"
        // (41 C3 89 42) gives runs of 1, 2 and 1 bytes.
        if (static_cast<unsigned char>(text[at]) < 0x80) {
            while (end < text.size() && static_cast<unsigned char>(text[end]) < 0x80) ++end;
            for (size_t i = at; i < end; ++i) out.push_back(LowerChar(text[i]));
        } else {
            while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) ++end;
            static constexpr std::string_view kMark = "\xEF\xBB\xBF";
            size_t from = at;
            // A byte-order mark opening the text is dropped, as in every
            // reading of UTF-8 here; any other stays (Qt would drop one
            // opening a run).
            if (at == 0 && text.compare(0, kMark.size(), kMark) == 0) from += kMark.size();
            // All three mark bytes are above 0x7F, so a mark found here lies inside the run and
            // `from` cannot pass `end`.
            while (end - from >= kMark.size() && text.compare(from, kMark.size(), kMark) == 0) {
                out += kMark;
                from += kMark.size();
            }
            const QString run = QString::fromUtf8(text.data() + from, static_cast<qsizetype>(end - from));
            out += run.toLower().toStdString();
        }
        at = end;
    }
    return out;
}

std::string AnsiFoldCase(const std::string& text) {
    QString u;
    // Texts that differ only in ASCII case are both valid or both invalid, so they take the same
    // branch and get equal keys.
    if (!Utf8ToQString(text, u)) return LowerCase(text);
    return u.toCaseFolded().toStdString();
}

}  // namespace platform
